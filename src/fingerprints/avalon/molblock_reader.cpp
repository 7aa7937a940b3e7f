// The Avalon molblock reader: header, counts line, atom, bond, atom-list and
// S-text blocks and the property lines of a V2000 block, in one forward
// pass over the text.
#include "fingerprints/avalon/molblock_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "fingerprints/avalon/reader_fields.hpp"
#include "fingerprints/avalon/symbol_codes.hpp"
#include "model/element.hpp"
#include "model/errors.hpp"

namespace tarvex::fingerprints::avalon {

namespace {

constexpr char kEnd[] = "unexpected end of MolBlock";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Integer field of `n` bytes at most starting at `at` (sign and digits);
// advances `at` past what it read.
template <class T>
std::optional<T> scan_integer(std::string_view s, std::size_t& at, std::size_t width) {
  while (at < s.size() && is_ascii_space(s[at])) ++at;
  const std::size_t start = at;
  std::size_t end = std::min(s.size(), start + width);
  std::size_t i = start;
  if (i < end && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t digits = i;
  while (i < end && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == digits) return std::nullopt;
  at = i;
  return parse_signed<T>(s.substr(start, i - start));
}

std::optional<float> scan_float(std::string_view s, std::size_t& at, std::size_t width) {
  while (at < s.size() && is_ascii_space(s[at])) ++at;
  const std::size_t start = at;
  const std::size_t end = std::min(s.size(), start + width);
  std::size_t i = start;
  if (i < end && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < end && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < end && s[i] == '.') {
    ++i;
    while (i < end && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < end && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t exp_digits = j;
    while (j < end && s[j] >= '0' && s[j] <= '9') ++j;
    if (j > exp_digits) i = j;
  }
  at = i;
  return parse_float(s.substr(start, i - start)).value_or(0.0f);
}

void read_header_line_2(std::string_view line, AvalonMolecule& m) {
  m.user_initials = std::string(column(line, 0, 1));
  m.program_name = line.size() < 3 ? "DUMMY" : std::string(column(line, 2, 9));
  m.date = line.size() < 11 ? "" : std::string(column(line, 10, 15));
  m.time = line.size() < 17 ? "" : std::string(column(line, 16, 19));
  m.dimensionality = line.size() < 21 ? "2D" : std::string(column(line, 20, 21));
  if (line.size() <= 22) return;
  std::string tail(line);
  for (std::size_t i = 22; i < tail.size(); ++i) {
    if (tail[i] == ' ') tail[i] = '0';
  }
  std::size_t at = 22;
  const auto scale1 = scan_integer<std::int32_t>(tail, at, 2);
  if (!scale1) return;
  m.scale1 = *scale1;
  const auto scale2 = scan_float(tail, at, 10);
  if (!scale2) return;
  m.scale2 = *scale2;
  const auto energy = scan_float(tail, at, 12);
  if (!energy) return;
  m.energy = *energy;
  if (const auto registry = scan_integer<std::int64_t>(tail, at, 6)) m.registry_number = *registry;
}

bool is_field_digit(char c) { return c >= '0' && c <= '9'; }

// A field of blank-padded digits ("  7", " 12", "123", or " 7", "12" for
// two columns), which every field the MOL writer writes is: its value, or
// false for anything else (read by the general field reader instead).
[[gnu::always_inline]] inline bool padded_digits3(const char* p, std::int32_t& value) {
  if (!is_field_digit(p[2])) return false;
  if (p[0] == ' ' && p[1] == ' ') return value = p[2] - '0', true;
  if (p[0] == ' ' && is_field_digit(p[1])) return value = 10 * (p[1] - '0') + (p[2] - '0'), true;
  if (is_field_digit(p[0]) && is_field_digit(p[1])) {
    return value = 100 * (p[0] - '0') + 10 * (p[1] - '0') + (p[2] - '0'), true;
  }
  return false;
}

[[gnu::always_inline]] inline bool padded_digits2(const char* p, std::int32_t& value) {
  if (!is_field_digit(p[1])) return false;
  if (p[0] == ' ') return value = p[1] - '0', true;
  if (is_field_digit(p[0])) return value = 10 * (p[0] - '0') + (p[1] - '0'), true;
  return false;
}

std::expected<std::int32_t, std::string> integer_field(std::string_view text, std::string_view name) {
  // A count as the MOL writer writes it reads on the spot.
  if (std::int32_t value = 0; text.size() == 3 && padded_digits3(text.data(), value)) return value;
  if (auto value = parse_signed<std::int32_t>(trim(text))) return *value;
  return fail("invalid " + std::string(name));
}

std::expected<float, std::string> float_field(std::string_view text, std::string_view name) {
  if (auto value = parse_float(trim(text))) return *value;
  return fail("invalid " + std::string(name));
}

void read_atom_fields(std::string_view line, AvalonAtom& atom);

// An atom line as the MOL writer writes it for a molecule without
// coordinates: zero coordinates, an ASCII symbol, blank-padded mass and
// charge fields and zeros after them. Fills `atom` as the general reader
// would and answers true; false (leaving `atom` alone) for any other line.
[[gnu::always_inline]] inline bool read_written_atom_line(std::string_view line,
                                                          AvalonAtom& atom) {
  if (line.size() != 69) return false;
  const char* p = line.data();
  if (std::memcmp(p, "    0.0000    0.0000    0.0000", 30) != 0 ||
      std::memcmp(p + 39, "  0  0  0  0  0  0  0  0  0  0", 30) != 0) {
    return false;
  }
  // Most atoms are a blank, an element symbol of one capital and at most
  // one small letter, and zero mass and charge fields: the symbol's
  // characters are all there is to read.
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  if (p[30] == ' ' && upper(p[31]) && (p[32] == ' ' || lower(p[32])) && p[33] == ' ' &&
      p[34] == ' ' && p[35] == '0' && p[36] == ' ' && p[37] == ' ' && p[38] == '0') {
    atom.symbol.push_back(p[31]);
    if (p[32] != ' ') atom.symbol.push_back(p[32]);
    return true;
  }
  // The blank and the symbol's columns: ASCII, and no line end (a line
  // taken ahead of its cut is checked for one here; every other byte is
  // checked above or below).
  for (std::size_t i = 30; i < 34; ++i) {
    if (static_cast<unsigned char>(p[i]) >= 0x80 || p[i] == '\n') return false;
  }
  std::int32_t mass = 0, charge_code = 0;
  if (!padded_digits2(p + 34, mass) || !padded_digits3(p + 36, charge_code)) return false;
  // The symbol's three columns, blanks trimmed at both ends, appended to
  // the fresh (empty) symbol a character at a time.
  std::size_t first = 31, last = 34;
  while (first < last && is_ascii_space(p[first])) ++first;
  while (last > first && is_ascii_space(p[last - 1])) --last;
  if (first == last) {
    atom.symbol.push_back('?');
  } else {
    for (std::size_t i = first; i < last; ++i) atom.symbol.push_back(p[i]);
  }
  atom.mass_difference = mass;
  atom.charge = (charge_code == 0 || charge_code == 4) ? 0 : 4 - charge_code;
  atom.radical = charge_code == 4 ? 2 : 0;
  return true;
}

// A bond line as the MOL writer writes it: four fields of blank-padded
// digits (so no line end). Fills `bond` as `read_bond_line` would; false
// for any other line.
[[gnu::always_inline]] inline bool read_written_bond_line(std::string_view line,
                                                          AvalonBond& bond) {
  if (line.size() != 12) return false;
  std::int32_t fields[4];
  for (std::size_t k = 0; k < 4; ++k) {
    if (!padded_digits3(line.data() + 3 * k, fields[k])) return false;
  }
  bond.atoms[0] = fields[0];
  bond.atoms[1] = fields[1];
  bond.bond_type = fields[2];
  bond.stereo_symbol = fields[3];
  return true;
}

// The bond lines as the MOL writer writes them at the head of `count`
// bond lines, read straight from the text ahead into `bonds` (empty): how
// many, every one taken from `lines` as `read_written_bond_line` would.
std::int32_t read_written_bond_run(AvalonLineReader& lines, std::vector<AvalonBond>& bonds,
                                   std::int32_t count) {
  constexpr std::size_t kStride = 13;  // twelve columns and the LF
  const std::string_view text = lines.ahead();
  const std::size_t fit = text.size() / kStride;
  const std::size_t most = std::min(fit, static_cast<std::size_t>(count));
  bonds.resize(most);
  const char* p = text.data();
  std::size_t read = 0;
  for (; read < most; ++read, p += kStride) {
    std::int32_t a = 0, b = 0, type = 0, stereo = 0;
    if (p[12] != '\n' || !padded_digits3(p, a) || !padded_digits3(p + 3, b) ||
        !padded_digits3(p + 6, type) || !padded_digits3(p + 9, stereo)) {
      break;
    }
    AvalonBond& bond = bonds[read];
    bond.atoms[0] = a;
    bond.atoms[1] = b;
    bond.bond_type = type;
    bond.stereo_symbol = stereo;
  }
  bonds.resize(read);
  if (read > 0) lines.skip(read * kStride - 1);
  return static_cast<std::int32_t>(read);
}

// The atom lines as the MOL writer writes them at the head of `count` atom
// lines, read straight from the text ahead into `atoms` (empty): how many,
// every one taken from `lines` as `read_written_atom_line` would.
std::int32_t read_written_atom_run(AvalonLineReader& lines, std::vector<AvalonAtom>& atoms,
                                   std::int32_t count) {
  constexpr std::size_t kLength = 69, kStride = kLength + 1;
  const std::string_view text = lines.ahead();
  const std::size_t most = std::min(text.size() / kStride, static_cast<std::size_t>(count));
  const char* p = text.data();
  std::size_t read = 0;
  for (; read < most; ++read, p += kStride) {
    if (p[kLength] != '\n') break;
    if (!read_written_atom_line(std::string_view(p, kLength), atoms.emplace_back())) {
      atoms.pop_back();
      break;
    }
  }
  if (read > 0) lines.skip(read * kStride - 1);
  return static_cast<std::int32_t>(read);
}

// Fills `atom`, fresh in the record (a large object, so never moved).
std::expected<void, std::string> read_atom_line(std::string_view line, AvalonAtom& atom) {
  // Coordinates written as zeros (a molecule without any) read as zeros.
  if (line.size() > 30 && std::memcmp(line.data(), "    0.0000    0.0000    0.0000", 30) == 0 &&
      !is_continuation(line[30])) {
    read_atom_fields(line, atom);
    return {};
  }
  auto x = float_field(column(line, 0, 9), "V2000 atom x");
  if (!x) return std::unexpected(x.error());
  auto y = float_field(column(line, 10, 19), "V2000 atom y");
  if (!y) return std::unexpected(y.error());
  auto z = float_field(column(line, 20, 29), "V2000 atom z");
  if (!z) return std::unexpected(z.error());
  atom.x = *x, atom.y = *y, atom.z = *z;
  read_atom_fields(line, atom);
  return {};
}

// The fields of an atom line after its coordinates.
void read_atom_fields(std::string_view line, AvalonAtom& atom) {
  const std::string_view symbol = trim(column(line, 31, 33));
  atom.symbol.assign(symbol.empty() ? std::string_view("?") : symbol);
  atom.mass_difference = column_integer_or_0(line, 34, 35);
  const std::int32_t charge_code = column_integer_or_0(line, 36, 38);
  atom.charge = (charge_code == 0 || charge_code == 4) ? 0 : 4 - charge_code;
  atom.radical = charge_code == 4 ? 2 : 0;
  // The ten fields after the charge are nearly always zeros, as `atom` has them.
  if (line.size() >= 69 &&
      std::memcmp(line.data() + 39, "  0  0  0  0  0  0  0  0  0  0", 30) == 0 &&
      (line.size() == 69 || !is_continuation(line[69]))) {
    return;
  }
  atom.stereo_parity = column_integer_or_0(line, 39, 41);
  atom.query_h_count = column_integer_or_0(line, 42, 44);
  atom.stereo_care = column_integer_or_0(line, 45, 47);
  atom.valence = column_integer_or_0(line, 48, 50);
  atom.h0_designator = column_integer_or_0(line, 51, 53);
  atom.reserved_rrr = column_integer_or_0(line, 54, 56);
  atom.reserved_iii = column_integer_or_0(line, 57, 59);
  atom.mapping = column_integer_or_0(line, 60, 62);
  atom.inversion_retention = column_integer_or_0(line, 63, 65);
  atom.exact_change = column_integer_or_0(line, 66, 68);
}

std::expected<AvalonBond, std::string> read_bond_line(std::string_view line) {
  const std::size_t fields = (line.size() + 2) / 3;
  if (fields < 3) return fail("V2000 bond line has fewer than three fields");
  AvalonBond bond;
  bond.atoms[0] = column_integer_or_0(line, 0, 2);
  bond.atoms[1] = column_integer_or_0(line, 3, 5);
  bond.bond_type = column_integer_or_0(line, 6, 8);
  if (fields >= 4) bond.stereo_symbol = column_integer_or_0(line, 9, 11);
  if (fields >= 5) bond.reserved_xxx = column_integer_or_0(line, 12, 14);
  if (fields >= 6) bond.topology = column_integer_or_0(line, 15, 17);
  if (fields >= 7) bond.reacting_center = column_integer_or_0(line, 18, 20);
  return bond;
}

std::expected<AvalonAtomList, std::string> read_atom_list_line(std::string_view line) {
  const std::vector<std::string_view> tokens = split_tokens(line);
  AvalonAtomList list;
  if (tokens.empty()) return fail("atom list is missing atom index");
  const auto atom = parse_signed<std::int32_t>(tokens[0]);
  if (!atom) return fail("invalid atom-list index");
  list.atom = *atom;
  list.is_inclusion_list = tokens.size() > 1 && tokens[1] == "F";
  if (tokens.size() < 3) return fail("atom list is missing element count");
  const auto count = parse_unsigned(tokens[2]);
  if (!count) return fail("invalid atom-list element count");
  std::string symbols;
  for (std::uint64_t k = 0; k < *count; ++k) {
    const std::int32_t z = column_integer_or_0(line, 11 + 4 * k, 14 + 4 * k);
    if (z < 0 || z > 255) return fail("invalid atom-list atomic number");
    if (z > 118) {
      return fail(model::AtomValenceError(model::AtomValenceError::PeriodicTableLookup{
                                              static_cast<std::uint8_t>(z), "symbol"})
                      .message());
    }
    if (k > 0) symbols += ',';
    symbols += z == 0 ? std::string_view("*")
                      : model::Element::from_atomic_number(static_cast<std::uint8_t>(z))->symbol();
  }
  list.symbols = std::move(symbols);
  return list;
}

struct EntryPair {
  std::uint64_t atom;
  std::int32_t value;
};

// The (atom number, value) pairs of an "M  CHG"-style line.
std::expected<std::vector<EntryPair>, std::string> entry_list(std::string_view line) {
  const std::vector<std::string_view> tokens = split_tokens(line.size() > 6 ? line.substr(6) : "");
  if (tokens.empty()) return fail("property line has no entry count");
  const auto n = parse_unsigned(tokens[0]);
  if (!n) return fail("invalid property entry count");
  if (*n > 8 || tokens.size() < 2 * *n + 1) {
    return fail("property line entry count exceeds its source fields");
  }
  std::vector<EntryPair> pairs;
  for (std::uint64_t i = 0; i < *n; ++i) {
    const auto atom = parse_unsigned(tokens[1 + 2 * i]);
    if (!atom) return fail("invalid property atom index");
    const auto value = parse_signed<std::int32_t>(tokens[2 + 2 * i]);
    if (!value) return fail("invalid property value");
    pairs.push_back({*atom, *value});
  }
  return pairs;
}

constexpr std::string_view kDropped[] = {"M  ALS", "M  STY", "M  SLB", "M  SAL", "M  SBL",
                                         "M  SDI", "M  SMT", "M  SBV", "M  SCL", "M  SAP",
                                         "M  SDT", "M  SDD", "M  SED", "M  SDS"};

std::string kept(std::string_view line) { return std::string(utf8_prefix(line, 200)); }

std::string iso_line(std::uint64_t atom, std::int32_t mass) {
  char text[64];
  std::snprintf(text, sizeof text, "M  ISO  1 %3llu %3d", static_cast<unsigned long long>(atom),
                mass);
  return text;
}

std::expected<void, std::string> read_property_lines(AvalonLineReader& lines, AvalonMolecule& m,
                                                     std::int32_t budget) {
  const std::uint64_t atom_count = m.atoms.size();
  const auto check_atom = [&](std::uint64_t atom) -> std::expected<void, std::string> {
    if (atom < 1 || atom > atom_count) return fail("property atom index is outside the atom table");
    return {};
  };
  for (std::int32_t used = 0; used < budget; ++used) {
    const auto line = lines.next();
    if (!line) return fail(kEnd);
    const std::string_view head = line->substr(0, std::min<std::size_t>(6, line->size()));
    if (head == "M  END") return {};
    if (head == "M  CHG" || head == "M  RAD" || head == "M  SUB" || head == "M  ISO") {
      auto pairs = entry_list(*line);
      if (!pairs) return std::unexpected(pairs.error());
      for (const EntryPair& pair : *pairs) {
        if (auto ok = check_atom(pair.atom); !ok) return ok;
        AvalonAtom& atom = m.atoms[pair.atom - 1];
        if (head == "M  CHG") {
          atom.charge = pair.value;
        } else if (head == "M  RAD") {
          atom.radical = pair.value;
        } else if (head == "M  SUB") {
          atom.substitution_count = pair.value;
        } else if (const auto difference = avalon_isotope_difference(atom.symbol, pair.value)) {
          atom.mass_difference = *difference;
        } else {
          m.property_lines.push_back(iso_line(pair.atom, pair.value));
        }
      }
      continue;
    }
    if (line->starts_with("V  ")) {
      const std::vector<std::string_view> tokens = split_tokens(line->substr(3));
      if (tokens.size() < 2) continue;
      const auto atom = parse_unsigned(tokens[0]);
      if (!atom) return fail("invalid value atom index");
      auto value = float_field(tokens[1], "atom value");
      if (!value) return std::unexpected(value.error());
      if (auto ok = check_atom(*atom); !ok) return ok;
      m.atoms[*atom - 1].atom_value = *value;
      continue;
    }
    if (head == "M  RGP") {
      m.property_lines.push_back(kept(*line));
      continue;
    }
    if (line->starts_with("G  ") || line->starts_with("A  ")) {
      const bool atom_text = line->starts_with("A  ");
      const std::string first = kept(*line);
      std::optional<std::uint64_t> atom;
      if (atom_text) {
        atom = parse_unsigned(trim(line->substr(3)));
        if (!atom) return fail("invalid atom-text index");
      }
      const auto second = lines.next();
      if (!second) return fail(kEnd);
      ++used;
      if (atom_text) {
        if (auto ok = check_atom(*atom); !ok) return ok;
        AvalonAtom& target = m.atoms[*atom - 1];
        if (target.symbol == "R") {
          target.atom_text = std::string(utf8_prefix(*second, 200));
          continue;
        }
      }
      m.property_lines.push_back(first);
      m.property_lines.push_back(kept(*second));
      continue;
    }
    if (std::find(std::begin(kDropped), std::end(kDropped), head) != std::end(kDropped)) continue;
    m.property_lines.push_back(kept(*line));
  }
  return {};
}

}  // namespace

AvalonLineReader::AvalonLineReader(std::string_view text)
    : text_(text),
      has_cr_(!text.empty() && std::memchr(text.data(), '\r', text.size()) != nullptr) {}

std::optional<std::string_view> AvalonLineReader::next_in_general() {
  if (ended_ || at_ >= text_.size()) return std::nullopt;
  const std::size_t start = at_;
  std::size_t end = start;
  const auto terminator = [&](std::size_t i) { return text_[i] == '\n' || text_[i] == '\r'; };
  const std::size_t window = std::min(text_.size() - start, kMaxLine);
  const void* lf = std::memchr(text_.data() + start, '\n', window);
  end = start + window;
  if (lf != nullptr) end = static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data());
  // A CR can only end the line before the LF: look no further.
  if (has_cr_) {
    const void* cr = std::memchr(text_.data() + start, '\r', end - start);
    if (cr != nullptr) end = static_cast<std::size_t>(static_cast<const char*>(cr) - text_.data());
  }
  if (end < text_.size() && !terminator(end)) {
    // A long line is cut; its rest is the next line, unless the cut would
    // split a character.
    if ((static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) {
      ended_ = true;
      return std::nullopt;
    }
    at_ = end;
    return text_.substr(start, end - start);
  }
  at_ = end;
  if (at_ < text_.size() && text_[at_] == '\r') {
    ++at_;
    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
  } else if (at_ < text_.size()) {
    ++at_;  // LF
  }
  return text_.substr(start, end - start);
}

namespace {

// Fills `m`, fresh, from the block.
std::expected<void, std::string> read_record(std::string_view text, AvalonMolecule& m) {
  AvalonLineReader lines(text);
  const auto line1 = lines.next();
  if (!line1) return fail(kEnd);
  if (line1->starts_with(">") && line1->find('<') != std::string_view::npos) return {};
  m.name = std::string(utf8_prefix(*line1, 80));
  const auto line2 = lines.next();
  if (!line2) return fail(kEnd);
  read_header_line_2(*line2, m);
  const auto line3 = lines.next();
  if (!line3) return fail(kEnd);
  m.comment = std::string(utf8_prefix(*line3, 200));
  const auto counts = lines.next();
  if (!counts) return fail(kEnd);
  if (counts->size() >= 35) {
    m.version = std::string(utf8_prefix(column(*counts, 34, 39), 5));
    if (m.version.find("V200") != std::string::npos) m.version = "V2000";
  }
  if (m.version == "V3000") {
    return read_avalon_v3000_body(lines, m);
  }
  auto atom_count = integer_field(column(*counts, 0, 2), "V2000 atom count");
  if (!atom_count) return std::unexpected(atom_count.error());
  if (*atom_count < 0) return fail("negative V2000 atom count");
  auto bond_count = integer_field(column(*counts, 3, 5), "V2000 bond count");
  if (!bond_count) return std::unexpected(bond_count.error());
  if (*bond_count < 0) return fail("negative V2000 bond count");
  const std::int32_t list_count = std::max(0, column_integer_or_0(*counts, 6, 8));
  m.obsolete_count = column_integer_or_0(*counts, 9, 11);
  m.chiral_flag = column_integer_or_0(*counts, 12, 14);
  const std::int32_t stext_count = column_integer_or_0(*counts, 15, 17);
  const std::int32_t budget = std::max(0, column_integer_or_0(*counts, 30, 32));
  if (m.version.empty()) m.version = " ";

  m.atoms.reserve(static_cast<std::size_t>(*atom_count));
  // A line as the writer writes it is read from the bytes ahead before any
  // search for its end: its checks leave no room for an LF inside it.
  constexpr std::size_t kWrittenAtomLine = 69, kWrittenBondLine = 12;
  for (std::int32_t i = read_written_atom_run(lines, m.atoms, *atom_count); i < *atom_count; ++i) {
    AvalonAtom& atom = m.atoms.emplace_back();
    if (read_written_atom_line(lines.upcoming(kWrittenAtomLine), atom)) {
      lines.skip(kWrittenAtomLine);
      continue;
    }
    const auto line = lines.next();
    if (!line) return fail(kEnd);
    if (read_written_atom_line(*line, atom)) continue;
    if (auto read = read_atom_line(*line, atom); !read) return std::unexpected(read.error());
  }
  m.bonds.reserve(static_cast<std::size_t>(*bond_count));
  for (std::int32_t i = read_written_bond_run(lines, m.bonds, *bond_count); i < *bond_count; ++i) {
    if (read_written_bond_line(lines.upcoming(kWrittenBondLine), m.bonds.emplace_back())) {
      lines.skip(kWrittenBondLine);
      continue;
    }
    m.bonds.pop_back();
    const auto line = lines.next();
    if (!line) return fail(kEnd);
    if (read_written_bond_line(*line, m.bonds.emplace_back())) continue;
    m.bonds.pop_back();
    auto bond = read_bond_line(*line);
    if (!bond) return std::unexpected(bond.error());
    m.bonds.push_back(*bond);
  }
  for (std::int32_t i = 0; i < list_count; ++i) {
    const auto line = lines.next();
    if (!line) return fail(kEnd);
    auto list = read_atom_list_line(*line);
    if (!list) return std::unexpected(list.error());
    m.atom_lists.push_back(std::move(*list));
  }
  std::reverse(m.atom_lists.begin(), m.atom_lists.end());
  for (std::int32_t i = 0; i < stext_count; ++i) {
    const auto place = lines.next();
    if (!place) return fail(kEnd);
    const std::vector<std::string_view> tokens = split_tokens(*place);
    AvalonSText entry;
    if (!tokens.empty()) {
      auto x = float_field(tokens[0], "S-text x");
      if (!x) return std::unexpected(x.error());
      entry.x = *x;
    }
    if (tokens.size() > 1) {
      auto y = float_field(tokens[1], "S-text y");
      if (!y) return std::unexpected(y.error());
      entry.y = *y;
    }
    const auto text_line = lines.next();
    if (!text_line) return fail(kEnd);
    entry.text = std::string(utf8_prefix(*text_line, 200));
    m.stext.push_back(std::move(entry));
  }
  return read_property_lines(lines, m, budget);
}

}  // namespace

std::expected<AvalonMolecule, std::string> read_avalon_mol_block(std::string_view text) {
  // The record is filled where it is returned: moving its dozen strings and
  // vectors out of a local costs as much as reading a few of its lines.
  std::expected<AvalonMolecule, std::string> result;
  if (auto read = read_record(text, *result); !read) result = std::unexpected(std::move(read.error()));
  return result;
}

}  // namespace tarvex::fingerprints::avalon
