#include "molfile/molblock.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/values/float_text.hpp"
#include "model/element.hpp"
#include "molfile/atom_queries.hpp"
#include "molfile/property_block.hpp"
#include "molfile/query_graph.hpp"
#include "molfile/v3000.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileReadError;
using model::AtomPredicate;

bool molblock_is_digit(char c) { return c >= '0' && c <= '9'; }

// A three-byte count field of blanks then digits (then blanks), as nearly
// every count and bond field is: read in place. None for anything else,
// which `read_count_field` then reads or refuses.
[[gnu::always_inline]] inline std::optional<std::uint32_t> plain_count_field(std::string_view line,
                                                                            std::size_t pos) {
  if (line.size() < pos + 3) return std::nullopt;
  const char* field = line.data() + pos;
  std::size_t i = 0;
  while (i < 3 && field[i] == ' ') ++i;
  std::uint32_t value = 0;
  for (; i < 3 && molblock_is_digit(field[i]); ++i) value = value * 10 + static_cast<std::uint32_t>(field[i] - '0');
  bool plain = true;
  for (; i < 3; ++i) plain = plain && (field[i] == ' ' || molblock_is_digit(field[i]));
  if (!plain) return std::nullopt;
  return value;
}

// `read_count_field` with the plain spelling read inline.
inline ReadResult<std::uint32_t> count_field(std::string_view line, std::size_t pos, std::uint64_t n) {
  if (const auto plain = plain_count_field(line, pos)) return *plain;
  return read_count_field(line, pos, n);
}

std::string_view molblock_cut_at_nul(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') return text.substr(0, i);
  }
  return text;
}

std::string molblock_line_no(std::uint64_t n) { return decimal(static_cast<std::int64_t>(n)); }

// The decimal text of a count: a static digit for 0 to 9, else `storage`.
std::string_view count_text(std::int64_t value, std::string& storage) {
  static constexpr char kDigits[] = "0123456789";
  if (value >= 0 && value < 10) return std::string_view(kDigits + value, 1);
  storage = decimal(value);
  return storage;
}

// A field is read only when the line reaches the end of its range and it is
// not the file's "zero" spelling.
bool field_present(std::string_view line, std::size_t pos, std::size_t width,
                   std::string_view zero) {
  if (line.size() < pos + width) return false;
  for (std::size_t i = 0; i < width; ++i) {
    if (line[pos + i] != zero[i]) return true;
  }
  return false;
}

ReadResult<std::optional<std::int32_t>> optional_int_field(std::string_view line, std::size_t pos,
                                                           std::size_t width, std::uint64_t n) {
  if (!field_present(line, pos, width, width == 2 ? " 0" : "  0")) return std::nullopt;
  auto value = read_int_field(line, pos, width, n);
  if (!value) return std::unexpected(std::move(value.error()));
  return *value;
}

// The value of a ten-byte coordinate field in the usual "%10.4f" spelling
// (blanks, an optional sign, digits, the point in column 6 and four decimals
// after it), as `read_decimal` computes it; none for any other spelling.
// Inline in the atom-line loop: nearly every coordinate is read here.
[[gnu::always_inline]] inline std::optional<double> fixed_coordinate(const char* f) {
  if (f[5] != '.') return std::nullopt;
  // The four decimals as one word (first decimal in the low byte): every
  // byte is a digit when its high nibble and that of the byte plus 6 are
  // both 3; their values then combine pairwise without carries.
  std::uint32_t decimals = 0;
  std::memcpy(&decimals, f + 6, sizeof decimals);
  if (((decimals & 0xF0F0F0F0u) | (((decimals + 0x06060606u) & 0xF0F0F0F0u) >> 4)) != 0x33333333u) {
    return std::nullopt;
  }
  decimals -= 0x30303030u;
  const std::uint32_t pairs = (decimals * 10 + (decimals >> 8)) & 0x00FF00FFu;
  const std::uint64_t fraction = (pairs & 0xFFFFu) * 100 + (pairs >> 16);
  // The leading blanks counted at once: the point ends them at the latest.
  std::uint64_t head = 0;
  std::memcpy(&head, f, sizeof head);
  std::size_t k = static_cast<std::size_t>(std::countr_zero(head ^ 0x2020202020202020ull)) / 8;
  const auto digit = [&](std::size_t i) { return static_cast<unsigned>(f[i] - '0'); };
  bool negative = false;
  if (k < 5 && (f[k] == '-' || f[k] == '+')) negative = f[k++] == '-';
  if (k == 5) return std::nullopt;
  std::uint64_t whole = 0;
  for (; k < 5 && digit(k) < 10; ++k) whole = whole * 10 + digit(k);
  if (k != 5) return std::nullopt;
  const std::uint64_t mantissa = whole * 10000 + fraction;
  // Dividing by the exact 1e4 rounds once, as the general reader does.
  const double value = static_cast<double>(mantissa) / 1e4;
  return negative ? -value : value;
}

ReadResult<double> coordinate(std::string_view line, std::size_t pos, std::uint64_t n) {
  const std::string_view full = field_at(line, pos, 10);
  if (full.size() == 10) {
    if (const auto fixed = fixed_coordinate(full.data())) return *fixed;
  }
  const std::string_view field = molblock_cut_at_nul(full);
  for (char c : field) {
    if (!(molblock_is_digit(c) || c == ' ' || c == '+' || c == ',' || c == '-' || c == '.')) {
      return std::unexpected(
          errors::molfile_parse_error("Cannot process coordinates on line " + molblock_line_no(n)));
    }
  }
  return read_decimal(field);
}

bool is_r_group_symbol(std::string_view symbol) {
  return (symbol.size() == 2 || symbol.size() == 3) && symbol[0] == 'R' && molblock_is_digit(symbol[1]) &&
         symbol <= std::string_view("R99");
}

// The atomic numbers of the one-letter element symbols "A" to "Z", 0 where
// the capital names no element (those keep their own meanings): the bulk
// of a drug's atoms are read from this row, taken once from the element
// lookup, without a call.
const std::array<std::uint8_t, 26>& one_letter_elements() {
  static const std::array<std::uint8_t, 26> by_letter = [] {
    std::array<std::uint8_t, 26> out{};
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      out[static_cast<std::size_t>(letter - 'A')] =
          element_from_symbol(std::string_view(&letter, 1)).value_or(0);
    }
    return out;
  }();
  return by_letter;
}

// The atomic number of a one-letter element symbol, 0 for any other symbol.
inline std::uint8_t one_letter_element(std::string_view symbol) {
  if (symbol.size() != 1 || symbol[0] < 'A' || symbol[0] > 'Z') return 0;
  return one_letter_elements()[static_cast<std::size_t>(symbol[0] - 'A')];
}

// The atom of a symbol: element, isotope, query, labels.
ReadResult<void> interpret_symbol(AtomRowView row, std::string_view symbol, bool strict) {
  model::Atom& atom = row.atom;
  if (const std::uint8_t number = one_letter_element(symbol); number != 0) {
    atom.atomic_number = number;
    return {};
  }
  // Most atoms are elements written as such; no query symbol, label or
  // R-group spelling is an element symbol, so they are taken at once.
  if (symbol.size() != 1 || symbol[0] != '*') {
    if (auto number = element_from_symbol(symbol)) {
      atom.atomic_number = *number;
      return {};
    }
  }
  if (auto query = query_symbol_predicate(symbol)) {
    atom.atomic_number = 0;
    row.query = std::move(*query);
    atom.body.no_implicit = true;
    return {};
  }
  if (symbol.empty()) return std::unexpected(errors::molfile_parse_error("Element '' not found"));
  if (symbol == "*") {
    atom.atomic_number = 0;
    row.query = AtomPredicate::of(model::AtomAnyLeaf{});
    atom.body.no_implicit = true;
    return {};
  }
  if (symbol == "D" || symbol == "T") {
    atom.atomic_number = 1;
    atom.body.isotope = static_cast<std::uint16_t>(symbol == "D" ? 2 : 3);
    return {};
  }
  if (symbol == "L" || symbol == "LP") {
    atom.atomic_number = 0;
    return {};
  }
  if (symbol == "R") {
    atom.atomic_number = 0;
    row.query = AtomPredicate::of(model::AtomAnyLeaf{});
    atom.body.no_implicit = true;
    return set_atom_text(row, "dummyLabel", "R");
  }
  if (is_r_group_symbol(symbol)) {
    atom.atomic_number = 0;
    std::uint32_t label = 0;
    bool digits = true;
    for (char c : symbol.substr(1)) {
      if (!molblock_is_digit(c)) {
        digits = false;
        break;
      }
      label = label * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (digits && label != 0) atom.body.isotope = static_cast<std::uint16_t>(label);
    return set_atom_text(row, "dummyLabel", symbol);
  }
  if (symbol == "R#" || symbol == "Pol" || symbol == "Mod") {
    atom.atomic_number = 0;
    return set_atom_text(row, "dummyLabel", symbol);
  }
  if (is_generic_group_label(symbol)) {
    atom.atomic_number = 0;
    row.query = AtomPredicate::of(model::AtomicNumberLeaf{0});
    return set_atom_text(row, "atomLabel", symbol);
  }
  std::string lookup(symbol);
  if (lookup.size() == 2 && lookup[1] >= 'A' && lookup[1] <= 'Z') {
    lookup[1] = static_cast<char>(lookup[1] - 'A' + 'a');
  }
  if (auto number = element_from_symbol(lookup)) {
    atom.atomic_number = *number;
    return {};
  }
  if (strict) {
    return std::unexpected(
        errors::molfile_parse_error("Element '" + std::string(symbol) + "' not found"));
  }
  atom.atomic_number = 0;
  return set_atom_text(row, "dummyLabel", symbol);
}

ReadResult<void> store_number(AtomRowView row, std::string_view key,
                              std::optional<std::int32_t> value, bool keep_zero) {
  if (!value || (!keep_zero && *value == 0)) return {};
  std::string storage;
  return set_atom_text(row, key, count_text(*value, storage));
}

// Whether every numeric field of an atom line (columns 35 to 69) is
// missing or the file's zero spelling, as in most atom lines: then none of
// them has anything to read or store.
inline bool quiet_atom_fields(std::string_view line) {
  static constexpr std::string_view kZeros = " 0  0  0  0  0  0  0  0  0  0  0  0";
  if (line.size() <= 34) return true;
  const char* fields = line.data() + 34;
  if (line.size() >= 34 + kZeros.size()) {
    // The whole run, as nearly every atom line has it: four words and the
    // last four bytes (overlapping the fourth word), compared without a call
    // (each word loaded on its own, which keeps them in registers).
    const auto word = [](const char* at) {
      std::uint64_t value = 0;
      std::memcpy(&value, at, sizeof value);
      return value;
    };
    const auto tail = [](const char* at) {
      std::uint32_t value = 0;
      std::memcpy(&value, at, sizeof value);
      return value;
    };
    const char* zeros = kZeros.data();
    constexpr std::size_t kTail = kZeros.size() - 4;
    return ((word(fields) ^ word(zeros)) | (word(fields + 8) ^ word(zeros + 8)) |
            (word(fields + 16) ^ word(zeros + 16)) | (word(fields + 24) ^ word(zeros + 24)) |
            (tail(fields + kTail) ^ tail(zeros + kTail))) == 0;
  }
  return std::char_traits<char>::compare(fields, kZeros.data(), line.size() - 34) == 0;
}

// Reads the atom line of nearly every drawn molecule in place: the three
// coordinates in the usual "%10.4f" spelling, a one-letter element symbol
// followed by two blanks and every further field missing or zero, as
// `read_atom_line` reads it. False, with `row` and `point` untouched, for
// any other line, which `read_atom_line` then reads.
[[gnu::always_inline]] inline bool read_plain_atom_line(
    std::string_view line, const std::array<std::uint8_t, 26>& elements, AtomRowView row,
    std::array<double, 3>& point) {
  if (line.size() < 34 || line[32] != ' ' || line[33] != ' ' || line[31] < 'A' || line[31] > 'Z') {
    return false;
  }
  const std::uint8_t number = elements[static_cast<std::size_t>(line[31] - 'A')];
  if (number == 0 || !quiet_atom_fields(line)) return false;
  const auto x = fixed_coordinate(line.data());
  const auto y = fixed_coordinate(line.data() + 10);
  const auto z = fixed_coordinate(line.data() + 20);
  if (!x || !y || !z) return false;
  point = {*x, *y, *z};
  row.atom.atomic_number = number;
  return true;
}

// Reads an atom line into `row` and `point`.
ReadResult<void> read_atom_line(std::string_view line, std::uint64_t n, bool strict,
                                AtomRowView row, std::array<double, 3>& point) {
  if (line.size() < 32 || (strict && line.size() < 34)) {
    return std::unexpected(errors::molfile_parse_error("Atom line too short: '" + std::string(line) +
                                                       "' on line " + molblock_line_no(n)));
  }
  // The line holds the three fields whole (it has at least 32 bytes).
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (const auto fixed = fixed_coordinate(line.data() + 10 * axis)) {
      point[axis] = *fixed;
      continue;
    }
    auto value = coordinate(line, 10 * axis, n);
    if (!value) return std::unexpected(std::move(value.error()));
    point[axis] = *value;
  }
  // A one-letter symbol followed by two blanks, as most atoms have, needs
  // no trimming.
  const std::string_view symbol =
      line.size() >= 34 && line[32] == ' ' && line[33] == ' ' && line[31] >= 'A' && line[31] <= 'Z'
          ? std::string_view(line.data() + 31, 1)
          : trim_ascii(field_at(line, 31, 3));
  if (quiet_atom_fields(line)) {
    if (const std::uint8_t number = one_letter_element(symbol); number != 0) {
      row.atom.atomic_number = number;
      return {};
    }
    return interpret_symbol(row, symbol, strict);
  }
  auto mass = optional_int_field(line, 34, 2, n);
  if (!mass) return std::unexpected(std::move(mass.error()));
  auto charge = optional_int_field(line, 36, 3, n);
  if (!charge) return std::unexpected(std::move(charge.error()));
  auto hydrogens = optional_int_field(line, 42, 3, n);
  if (!hydrogens) return std::unexpected(std::move(hydrogens.error()));

  if (auto interpreted = interpret_symbol(row, symbol, strict); !interpreted) {
    return std::unexpected(std::move(interpreted.error()));
  }
  model::AtomProperties& body = row.atom.body;
  if (*charge && **charge != 0) {
    const std::int32_t code = **charge;
    if (code < -123 || code > 132) {
      return std::unexpected(MolfileReadError::Unsupported{
          "V2000 charge code is outside the detached formal-charge model"});
    }
    body.formal_charge = static_cast<std::int8_t>(4 - code);
  }
  if (*hydrogens && **hydrogens >= 1) {
    const std::int32_t h = **hydrogens;
    body.no_implicit = true;
    AtomPredicate leaf;
    if (h == 1) {
      leaf = AtomPredicate::of(model::ImplicitHydrogenCountLeaf{static_cast<decltype(model::ImplicitHydrogenCountLeaf::value)>(0)});
    } else if (h <= 256) {
      leaf = AtomPredicate::of(
          model::ImplicitHydrogenCountLessEqualLeaf{static_cast<decltype(model::ImplicitHydrogenCountLessEqualLeaf::value)>(static_cast<std::uint32_t>(h - 1))});
    } else {
      return std::unexpected(MolfileReadError::Unsupported{
          "V2000 hydrogen count is outside the detached query model"});
    }
    std::optional<AtomPredicate> base = std::move(row.query);
    if (!base) {
      base = plain_atom_predicate(row.atom.atomic_number, body.isotope, body.formal_charge, 0);
    }
    row.query = and_atom_predicates(std::move(base), std::move(leaf));
  }
  if (*mass && **mass != 0) {
    const std::int64_t isotope =
        static_cast<std::int64_t>(core::element_common_isotope(
            *model::Element::from_atomic_number(row.atom.atomic_number))) +
        **mass;
    if (isotope < 0 || isotope > 65535) {
      return std::unexpected(MolfileReadError::Unsupported{
          "V2000 negative isotope offset is not representable in the detached isotope model"});
    }
    if (isotope == 0) {
      body.isotope.reset();
    } else {
      body.isotope = static_cast<std::uint16_t>(isotope);
    }
  }

  auto parity = optional_int_field(line, 39, 3, n);
  if (!parity) return std::unexpected(std::move(parity.error()));
  if (*parity) {
    body.mol_parity = **parity;
    if (auto set = store_number(row, "molParity", *parity, true); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  struct Column {
    std::size_t pos;
    std::string_view key;
    bool keep_zero;
  };
  static constexpr Column kColumns[] = {{45, "molStereoCare", true},
                                        {48, "molTotValence", false},
                                        {54, "molRxnRole", false},
                                        {57, "molRxnComponent", false},
                                        {66, "molRxnExachg", false}};
  for (const Column& column : kColumns) {
    auto value = optional_int_field(line, column.pos, 3, n);
    if (!value) return std::unexpected(std::move(value.error()));
    if (auto set = store_number(row, column.key, *value, column.keep_zero); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  auto map_number = optional_int_field(line, 60, 3, n);
  if (!map_number) return std::unexpected(std::move(map_number.error()));
  if (*map_number) {
    if (**map_number < 0) {
      return std::unexpected(MolfileReadError::Unsupported{
          "negative V2000 atom-map number is not representable in the detached atom model"});
    }
    if (**map_number > 0) {
      body.atom_map = static_cast<std::uint32_t>(**map_number);
      if (auto set = store_number(row, "molAtomMapNumber", *map_number, false); !set) {
        return std::unexpected(std::move(set.error()));
      }
    }
  }
  auto inversion = optional_int_field(line, 63, 3, n);
  if (!inversion) return std::unexpected(std::move(inversion.error()));
  if (*inversion) body.mol_inversion_flag = **inversion;
  return {};
}

// The wedge, hash, "either" and plain marks of a bond line's stereo field.
void set_bond_direction(model::Bond& bond, std::uint32_t stereo_code) {
  switch (stereo_code) {
    case 0:
      bond.direction = model::BondDirection::None;
      break;
    case 1:
      bond.direction = model::BondDirection::BeginWedge;
      break;
    case 6:
      bond.direction = model::BondDirection::BeginDash;
      break;
    case 4:
      bond.direction = model::BondDirection::Unknown;
      break;
    case 3:
      bond.direction = model::BondDirection::EitherDouble;
      bond.stereo = model::BondStereo::Any;
      break;
    default:
      break;
  }
}

// Whether a bond direction hints at stereo drawn in the block.
bool marks_stereo(model::BondDirection direction) {
  switch (direction) {
    case model::BondDirection::BeginWedge:
    case model::BondDirection::BeginDash:
    case model::BondDirection::EndDownRight:
    case model::BondDirection::EndUpRight:
    case model::BondDirection::EitherDouble:
      return true;
    default:
      return false;
  }
}

// Whether a three-byte field is the file's zero spelling "  0".
inline bool zero_field(const char* field) {
  return field[0] == ' ' && field[1] == ' ' && field[2] == '0';
}

// Reads the bond line of nearly every drawn molecule in place: both ends
// in range, a single, double, triple or aromatic type, a stereo mark of at
// most 9, no topology or reacting-centre field (missing or zero), between
// atoms without stereo-care marks. False, with `row` untouched, for any
// other line: `read_bond_line` reads it, or reports what is wrong with it.
[[gnu::always_inline]] inline bool read_plain_bond_line(std::string_view line,
                                                        std::uint64_t atom_count,
                                                        const MolfileAtomRows& atoms,
                                                        std::span<const model::PropertyStore> stores,
                                                        bool& stereo_hint, BondRowView row) {
  const std::size_t size = line.size();
  if (size < 12 || (size >= 18 && !zero_field(line.data() + 15)) ||
      (size >= 21 && !zero_field(line.data() + 18))) {
    return false;
  }
  const auto first = plain_count_field(line, 0);
  const auto second = plain_count_field(line, 3);
  const auto type = plain_count_field(line, 6);
  const auto stereo = plain_count_field(line, 9);
  if (!first || !second || !type || !stereo || *first < 1 || *first > atom_count || *second < 1 ||
      *second > atom_count || *type < 1 || *type > 4 || *stereo > 9 ||
      !atoms.row(*first - 1).body.props.empty()) {
    return false;
  }
  model::Bond& bond = row.bond;
  bond.begin = model::AtomId(*first - 1);
  bond.end = model::AtomId(*second - 1);
  static constexpr model::BondOrder kOrders[] = {
      model::BondOrder::Unspecified, model::BondOrder::Single, model::BondOrder::Double,
      model::BondOrder::Triple, model::BondOrder::Aromatic};
  bond.order = kOrders[*type];
  bond.is_aromatic = *type == 4;
  // A "  0" field is no stereo field at all; any other spelling of a
  // number is one, zero included. The stores are those of
  // `bond_line_properties`.
  if (zero_field(line.data() + 9)) {
    bond.properties = stores[*type * 11];
  } else {
    bond.properties = stores[*type * 11 + 1 + *stereo];
    set_bond_direction(bond, *stereo);
    stereo_hint = stereo_hint || marks_stereo(bond.direction);
  }
  return true;
}

// Reads a bond line into `row`.
ReadResult<void> read_bond_line(std::string_view line, std::uint64_t n, std::uint64_t atom_count,
                                const MolfileAtomRows& atoms, bool& stereo_hint,
                                BondRowView row) {
  if (line.size() < 9) {
    return std::unexpected(errors::molfile_parse_error("Bond line too short: '" + std::string(line) +
                                                       "' on line " + molblock_line_no(n)));
  }
  std::size_t ends[2] = {0, 0};
  for (std::size_t k = 0; k < 2; ++k) {
    auto number = count_field(line, 3 * k, n);
    if (!number) return std::unexpected(std::move(number.error()));
    if (*number < 1 || *number > atom_count) {
      return std::unexpected(MolfileReadError::Field{"bond endpoint", n, std::string(line)});
    }
    ends[k] = *number - 1;
  }
  auto type = count_field(line, 6, n);
  if (!type) return std::unexpected(std::move(type.error()));
  model::Bond& bond = row.bond;
  bond.begin = model::AtomId(ends[0]);
  bond.end = model::AtomId(ends[1]);
  using model::BondPredicate;
  apply_bond_type_code(row, *type, false);
  // 0-4 and 9: the query, if any, starts from the order
  const bool order_type = *type <= 4 || *type == 9;
  std::optional<std::uint32_t> stereo_code;
  if (field_present(line, 9, 3, "  0")) {
    const CountText stereo = parse_count_text(line.substr(9, 3));
    if (!stereo.bad_character) stereo_code = stereo.value;
  }
  const bool query_type = *type >= 5 && *type <= 7;
  if (*type <= 9 && !query_type && (!stereo_code || *stereo_code <= 9)) {
    bond.properties = bond_line_properties(*type, stereo_code);
  } else {
    std::string storage;
    if (auto set = set_bond_text(row, "_MolFileBondType", count_text(*type, storage)); !set) {
      return std::unexpected(std::move(set.error()));
    }
    if (query_type) {
      if (auto set = set_bond_text(row, "_MolFileBondQuery", "1"); !set) {
        return std::unexpected(std::move(set.error()));
      }
    }
    if (stereo_code) {
      if (auto set = set_bond_text(row, "_MolFileBondStereo", count_text(*stereo_code, storage));
          !set) {
        return std::unexpected(std::move(set.error()));
      }
    }
  }
  if (stereo_code) set_bond_direction(bond, *stereo_code);
  if (field_present(line, 18, 3, "  0")) {
    const LeadingInt status = parse_leading_int(line.substr(18, 3));
    if (!status.bad_character) {
      std::string storage;
      if (auto set = set_bond_text(row, "molReactStatus", count_text(status.value, storage));
          !set) {
        return std::unexpected(std::move(set.error()));
      }
    }
  }
  if (field_present(line, 15, 3, "  0")) {
    const LeadingInt topology = parse_leading_int(line.substr(15, 3));
    if (!topology.bad_character && topology.value != 0) {
      if (topology.value != 1 && topology.value != 2) {
        return std::unexpected(errors::molfile_parse_error(
            "Unrecognized bond topology specifier: " + decimal(topology.value) + " on line " +
            molblock_line_no(n)));
      }
      BondPredicate ring = BondPredicate::of(model::BondIsInRingLeaf{topology.value == 1});
      if (order_type) {
        row.query = BondPredicate::combine(
            model::PredicateNode::And,
            {BondPredicate::of(model::BondOrderLeaf{bond.order}), std::move(ring)});
      } else if (*type >= 5 && *type <= 7) {
        row.query = BondPredicate::combine(model::PredicateNode::And,
                                           {std::move(*row.query), std::move(ring)});
      } else {
        row.query = std::move(ring);
      }
    }
  }
  if (marks_stereo(bond.direction)) stereo_hint = true;
  // The atoms first: their stores are mostly empty, which is seen without a
  // call.
  const model::PropertyStore& first_props = atoms.row(ends[0]).body.props;
  if (!first_props.empty() && stereo_care_of(first_props) &&
      stereo_care_of(atoms.row(ends[1]).body.props) &&
      !bond.properties.contains("molStereoCare")) {
    if (auto set = set_bond_text(row, "molStereoCare", "1"); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  return {};
}

// The working rows of one molblock read: the line views and the atom and
// bond rows. They are leased from the thread, so that a stream of records
// allocates them once instead of once a record (each is larger than the
// allocator's small-block caches).
struct MolBlockRows {
  std::vector<std::string_view> lines;
  MolfileAtomRows atoms;
  MolfileBondRows bonds;
  std::vector<std::array<double, 3>> points;
  // The header lines of the last record and the molecule store they made
  // ("_MolFileInfo", "_MolFileComments", "_MolFileChiralFlag"). The records
  // of one file mostly repeat them, and a repeat shares that store: a count,
  // where a new store costs allocations for its entries and texts. The
  // record's first write gives it a store of its own.
  model::PropertyText program_line;
  model::PropertyText comment_line;
  std::uint32_t chiral_flag = 0;
  model::PropertyStore header;

  // Hands the rows back emptied; rows grown by a huge record are let go
  // rather than kept for the rest of the thread's life.
  void release_large_rows() {
    constexpr std::size_t kKeepLines = 1 << 14;
    constexpr std::size_t kKeepRows = 1 << 12;
    release(lines, kKeepLines);
    atoms.release(kKeepRows);
    bonds.release(kKeepRows);
    release(points, kKeepRows);
  }

 private:
  template <class T>
  static void release(std::vector<T>& rows, std::size_t keep) {
    if (rows.capacity() > keep) {
      std::vector<T>().swap(rows);
    } else {
      rows.clear();
    }
  }
};

}  // namespace

ReadResult<std::uint32_t> read_count_field(std::string_view line, std::size_t pos,
                                           std::uint64_t line_number) {
  if (const auto plain = plain_count_field(line, pos)) return *plain;
  const std::string_view field = field_at(line, pos, 3);
  const CountText read = parse_count_text(field);
  if (read.bad_character) return std::unexpected(unsigned_field_error(field, line_number));
  return read.value;
}

CountText parse_count_text(std::string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '\0') {
      text = text.substr(0, k);
      break;
    }
    if (!(c == ' ' || c == '+' || molblock_is_digit(c))) return {true, 0};
  }
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::uint64_t value = 0;
  for (; i < text.size() && molblock_is_digit(text[i]); ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return {false, 0};
  }
  return {false, static_cast<std::uint32_t>(value)};
}

namespace {

// Whether every z is +0.0 (a drawing, not a flattened 3D structure).
bool all_z_plus_zero(std::span<const std::array<double, 3>> points) {
  for (const auto& point : points) {
    if (std::bit_cast<std::uint64_t>(point[2]) != 0) return false;
  }
  return true;
}

model::CoordinateBlock flat_conformer(std::span<const std::array<double, 3>> points) {
  model::CoordinateBlock block;
  model::Conformer2D conformer;
  conformer.coordinates.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    conformer.coordinates[i] = {points[i][0], points[i][1]};
  }
  block.conformers_2d.push_back(std::move(conformer));
  block.source_coordinate_dim = model::CoordinateDimension::TwoD;
  return block;
}

model::CoordinateBlock deep_conformer(std::vector<std::array<double, 3>> points, bool is_3d) {
  model::CoordinateBlock block;
  model::Conformer3D conformer;
  conformer.coordinates = std::move(points);
  conformer.is_3d = is_3d;
  block.conformers_3d.push_back(std::move(conformer));
  block.source_coordinate_dim = model::CoordinateDimension::ThreeD;
  return block;
}

// `read_conformer` of rows the caller keeps for its next read.
model::CoordinateBlock read_kept_conformer(const std::vector<std::array<double, 3>>& points,
                                           bool is_3d) {
  if (!is_3d && all_z_plus_zero(points)) return flat_conformer(points);
  return deep_conformer(points, is_3d);
}

}  // namespace

model::CoordinateBlock read_conformer(std::vector<std::array<double, 3>> points, bool is_3d) {
  if (!is_3d && all_z_plus_zero(points)) return flat_conformer(points);
  return deep_conformer(std::move(points), is_3d);
}

namespace {

ReadResult<MolBlockParse> parse_split_mol_block(std::string_view text, bool strict,
                                                bool& stereo_hint, LineCursor& cursor,
                                                MolBlockRows& rows) {
  const std::vector<std::string_view>& lines = rows.lines;
  const std::uint64_t line_count = lines.size();
  if (line_count < 4) {
    cursor.consumed = line_count;
    cursor.needs_more_input = true;
    return std::unexpected(MolfileReadError::Empty{});
  }
  cursor.raise_to(4);
  const std::string_view counts = strip_cr(lines[3]);
  if (counts.size() < 6) return std::unexpected(MolfileReadError::Counts{});
  if (counts.size() >= 36) {
    if (counts.size() <= 38 || counts[34] != 'V') {
      if (strict) {
        return std::unexpected(
            errors::molfile_parse_error("CTAB version string invalid at line 4"));
      }
    } else {
      const std::string_view version = counts.substr(34, 5);
      if (version == "V3000") return read_v3000_ctab(text, strict, cursor, stereo_hint);
      if (version != "V2000" && strict) {
        return std::unexpected(errors::molfile_parse_error(
            "Unsupported CTAB version: '" + std::string(version) + "' at line 4"));
      }
    }
  }
  auto atom_count = read_count_field(counts, 0, 4);
  if (!atom_count) return std::unexpected(std::move(atom_count.error()));
  auto bond_count = read_count_field(counts, 3, 4);
  if (!bond_count) return std::unexpected(std::move(bond_count.error()));
  std::uint32_t chiral_flag = 0;
  if (counts.size() >= 15) {
    const CountText flag = parse_count_text(counts.substr(12, 3));
    if (!flag.bad_character) chiral_flag = flag.value;
  }

  MolfileAtomRows& atoms = rows.atoms;
  std::vector<std::array<double, 3>>& points = rows.points;
  // The counts line is not trusted for memory: at most one row per line
  // that follows it.
  const std::size_t row_lines = line_count > 4 ? static_cast<std::size_t>(line_count - 4) : 0;
  atoms.reserve(std::min<std::size_t>(*atom_count, row_lines));
  points.reserve(std::min<std::size_t>(*atom_count, row_lines));
  const std::array<std::uint8_t, 26>& elements = one_letter_elements();
  // The "L" atoms, which an atom list of the property block should reach.
  std::vector<std::size_t> list_atoms;
  for (std::uint64_t i = 0; i < *atom_count; ++i) {
    const std::uint64_t n = i + 5;
    cursor.raise_to(std::min(n, line_count));
    if (n > line_count) {
      cursor.needs_more_input = true;
      return std::unexpected(errors::molfile_parse_error("EOF hit while reading atoms"));
    }
    const std::string_view line = strip_cr(lines[n - 1]);
    const AtomRowView row = atoms.emplace_back();
    std::array<double, 3>& point = points.emplace_back();
    if (read_plain_atom_line(line, elements, row, point)) continue;
    if (auto read = read_atom_line(line, n, strict, row, point); !read) {
      return std::unexpected(std::move(read.error()));
    }
    if (row.atom.atomic_number == 0 && !row.query && trim_ascii(field_at(line, 31, 3)) == "L") {
      list_atoms.push_back(static_cast<std::size_t>(i));
    }
  }
  MolfileBondRows& bonds = rows.bonds;
  bonds.reserve(std::min<std::size_t>(*bond_count, row_lines - std::min(row_lines, atoms.size())));
  const std::span<const model::PropertyStore> bond_stores = bond_line_property_table();
  for (std::uint64_t j = 0; j < *bond_count; ++j) {
    const std::uint64_t n = 5 + *atom_count + j;
    cursor.raise_to(std::min(n, line_count));
    if (n > line_count) {
      cursor.needs_more_input = true;
      return std::unexpected(errors::molfile_parse_error("EOF hit while reading bonds"));
    }
    const std::string_view line = strip_cr(lines[n - 1]);
    const BondRowView row = bonds.emplace_back();
    if (read_plain_bond_line(line, *atom_count, atoms, bond_stores, stereo_hint, row)) continue;
    if (auto read = read_bond_line(line, n, *atom_count, atoms, stereo_hint, row); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }
  auto block = read_property_block(lines, static_cast<std::size_t>(4 + *atom_count + *bond_count),
                                   atoms, bonds, strict, cursor);
  if (!block) return std::unexpected(std::move(block.error()));
  // An "L" atom that no atom list reached still stands for a list of
  // elements, not for a concrete atom: it matches any atom, as "*" does, and
  // is written back as such.
  for (const std::size_t i : list_atoms) {
    const AtomRowView row = atoms[i];
    if (row.query) continue;
    row.query = AtomPredicate::of(model::AtomAnyLeaf{});
    row.atom.body.no_implicit = true;
  }

  const std::string_view name = strip_cr(lines[0]);
  const bool is_3d = conformer_is_3d(strip_cr(lines[1]), points, stereo_hint);
  model::CoordinateBlock coordinates = read_kept_conformer(points, is_3d);

  MolBlockParse result;
  model::MoleculeProperties& properties = result.properties;
  properties.name = model::PropertyText(name);
  const std::string_view program_line = strip_cr(lines[1]);
  const std::string_view comment_line = strip_cr(lines[2]);
  if (rows.header.empty() || rows.program_line.view() != program_line ||
      rows.comment_line.view() != comment_line || rows.chiral_flag != chiral_flag) {
    model::PropertyStore header;
    model::PropertyText program_text(program_line);
    if (auto set = set_molecule_property(header, "_MolFileInfo",
                                         model::PropertyValue::string(program_text));
        !set) {
      return std::unexpected(std::move(set.error()));
    }
    // The values are views of the text: the store copies what it keeps.
    std::string flag_storage;
    for (const auto& [key, value] :
         {std::pair<std::string_view, std::string_view>{"_MolFileComments", comment_line},
          {"_MolFileChiralFlag", count_text(chiral_flag, flag_storage)}}) {
      if (auto set = set_molecule_text(header, key, value); !set) {
        return std::unexpected(std::move(set.error()));
      }
    }
    rows.program_line = std::move(program_text);
    rows.comment_line = model::PropertyText(comment_line);
    rows.chiral_flag = chiral_flag;
    rows.header = std::move(header);
  }
  properties.props = rows.header;
  if (block->ring_bond_count_as_drawn) {
    if (auto set = set_molecule_text(properties.props, "_NeedsQueryScan", "1"); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  for (const auto& [key, value] : block->molecule_text) {
    if (auto set = set_molecule_text(properties.props, key, value); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }

  if (auto set = set_read_graph(result, std::move(atoms), std::move(bonds),
                                std::move(block->substance_groups), {}, std::move(coordinates),
                                name);
      !set) {
    return std::unexpected(std::move(set.error()));
  }
  return result;
}

}  // namespace

ReadResult<void> set_read_graph(MolBlockParse& result, MolfileAtomRows&& atoms,
                                MolfileBondRows&& bonds,
                                std::vector<model::SubstanceGroup>&& substance_groups,
                                std::vector<model::StereoGroup>&& stereo_groups,
                                model::CoordinateBlock&& coordinates, std::string_view name) {
  if (!any_pending_query(atoms, bonds)) {
    auto topology =
        model::topology_from_rows(atom_rows_to_atom_data(std::move(atoms)),
                                  bond_rows_to_bond_data(std::move(bonds)),
                                  std::move(substance_groups), std::move(stereo_groups));
    if (!topology) return std::unexpected(MolfileReadError::Topology{std::move(topology.error())});
    // Made in place: a molecule's blocks are moved once, not through a
    // temporary graph.
    result.graph.emplace<MolGraph>(std::move(*topology), std::move(coordinates));
    return {};
  }
  auto query_atoms = atom_rows_to_query_atoms(std::move(atoms));
  if (!query_atoms) return std::unexpected(std::move(query_atoms.error()));
  model::PropertyStore graph_props;
  if (auto set = set_molecule_text(graph_props, "_Name", name); !set) {
    return std::unexpected(std::move(set.error()));
  }
  auto graph = assemble_query_graph(std::move(*query_atoms),
                                    bond_rows_to_query_bonds(std::move(bonds)), graph_props, {},
                                    std::move(stereo_groups), std::move(coordinates));
  if (!graph) return std::unexpected(MolfileReadError::QueryGraph{std::move(graph.error())});
  if (auto set = model::set_substance_groups(*graph, std::move(substance_groups)); !set) {
    return std::unexpected(MolfileReadError::QueryGraph{std::move(set.error())});
  }
  result.graph = std::move(*graph);
  return {};
}

ReadResult<MolBlockParse> parse_mol_block(std::string_view text, bool strict, bool& stereo_hint,
                                          LineCursor& cursor) {
  const ThreadRows<MolBlockRows> lease;
  std::vector<std::string_view>& lines = lease->lines;
  split_mol_block_lines(text, lines);
  auto parsed = parse_split_mol_block(text, strict, stereo_hint, cursor, *lease);
  if (parsed) {
    // Line k starts right after the k-th line feed, where the split put it.
    cursor.consumed_bytes = cursor.consumed < lines.size()
                                ? static_cast<std::size_t>(lines[cursor.consumed].data() - text.data())
                                : text.size();
  }
  return parsed;
}

ReadResult<MolBlockParse> parse_mol_block_lines(std::string_view text,
                                                std::span<const std::size_t> starts, bool strict,
                                                bool& stereo_hint, LineCursor& cursor) {
  const ThreadRows<MolBlockRows> lease;
  std::vector<std::string_view>& lines = lease->lines;
  // The lines as the split makes them: without the line feed and a carriage
  // return before it; a last line without line feed is kept whole.
  const std::size_t count = starts.size();
  lines.resize(count);
  const char* data = text.data();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t begin = starts[i];
    const std::size_t end = i + 1 < count ? starts[i + 1] : text.size();
    std::size_t size = end - begin;
    if (size > 0 && data[begin + size - 1] == '\n') {
      --size;
      if (size > 0 && data[begin + size - 1] == '\r') --size;
    }
    lines[i] = std::string_view(data + begin, size);
  }
  auto parsed = parse_split_mol_block(text, strict, stereo_hint, cursor, *lease);
  if (parsed) {
    cursor.consumed_bytes = cursor.consumed < starts.size() ? starts[cursor.consumed] : text.size();
  }
  return parsed;
}

}  // namespace tarvex::molfile
