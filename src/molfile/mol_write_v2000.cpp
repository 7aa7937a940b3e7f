// The V2000 connection table: header, counts line, atom and bond blocks,
// the property lines and "M  END".
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/values/property_numeric.hpp"
#include "errors/property_errors.hpp"
#include "smarts/smarts_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/adjacency.hpp"
#include "molfile/mol_write.hpp"
#include "molfile/mol_write_lines.hpp"
#include "molfile/mol_write_sgroups.hpp"
#include "smarts/smarts_write_atoms.hpp"

namespace tarvex::molfile {

using errors::MolWriteError;
using namespace write_detail;

namespace {

std::unexpected<MolWriteError> v2000_write_fail(MolWriteError error) { return std::unexpected(std::move(error)); }

// The name an `UnwritableText` refusal gives a property line of the atom at
// `index`: its alias, value or PXA line.
std::string atom_line_name(std::string_view kind, std::uint64_t index) {
  return std::string(kind) + " line of atom " + std::to_string(index);
}

bool needs_v3000(const PreparedMolBlock& prepared) {
  const model::TopologyBlock& topology = prepared.topology();
  if (std::ranges::any_of(topology.bonds, [](const model::Bond& bond) {
        return bond.order == model::BondOrder::Dative;
      })) {
    return true;
  }
  if (topology.atoms.size() > 999 || topology.bonds.size() > 999 ||
      topology.substance_groups.size() > 999) {
    return true;
  }
  if (!topology.stereo_groups.empty()) return true;
  // The values of M  CHG and M  ISO entries have three columns, which a
  // charge below -99 or an isotope above 999 would overrun into a value
  // that reads back otherwise.
  if (std::ranges::any_of(topology.atoms, [](const model::Atom& atom) {
        return atom.body.formal_charge < -99 ||
               (atom.body.isotope && *atom.body.isotope > 999);
      })) {
    return true;
  }
  return prepared.has_coordinates && (coordinates_exceed_v2000_range(prepared.rows_2d) ||
                                      coordinates_exceed_v2000_range(prepared.rows_3d));
}

// The write keys of every atom. Most atoms have none: the rows are made
// only once an atom has one.
class AtomKeyRows {
 public:
  explicit AtomKeyRows(const std::vector<model::Atom>& atoms) {
    for (std::size_t a = 0, count = atoms.size(); a < count; ++a) {
      if (atoms[a].body.props.empty() || !may_hold_atom_write_keys(atoms[a].body.props)) continue;
      const AtomWriteKeys keys = atom_write_keys(atoms[a].body.props);
      if (keys.empty()) continue;
      if (rows_.empty()) rows_.resize(atoms.size());
      rows_[a] = keys;
      line_keys_ = line_keys_ || keys.value != nullptr || keys.alias != nullptr || keys.pxa != nullptr;
    }
  }
  const AtomWriteKeys& operator[](std::size_t atom) const {
    static constexpr AtomWriteKeys kNone{};
    return rows_.empty() ? kNone : rows_[atom];
  }
  // Whether no atom has a key.
  [[nodiscard]] bool empty() const { return rows_.empty(); }
  // Whether some atom has one of the keys the value, alias and PXA lines
  // write.
  [[nodiscard]] bool any_line_keys() const { return line_keys_; }

 private:
  std::vector<AtomWriteKeys> rows_;
  bool line_keys_ = false;
};

// A value below 1000 right-aligned in three columns at `at`, followed by a
// blank: in the atom lines below each field is followed by one, and four
// bytes are one move where three are two.
void put_three_columns(char* at, std::uint64_t value) {
  std::memcpy(at, LineWriter::three_columns(value), 4);
}

// Lines of (number, value) entries, 8 per line.
void append_entry_lines(std::string& out, std::string_view tag,
                        const std::vector<std::pair<std::uint64_t, std::int64_t>>& entries) {
  for (std::size_t start = 0; start < entries.size(); start += 8) {
    const std::size_t end = std::min(entries.size(), start + 8);
    out.append("M  ");
    out.append(tag);
    append_int(out, end - start, 3);
    for (std::size_t i = start; i < end; ++i) {
      out.push_back(' ');
      append_int(out, entries[i].first, 3);
      out.push_back(' ');
      append_int(out, entries[i].second, 3);
    }
    out.push_back('\n');
  }
}

// The line of the most common atom of a molecule written without
// coordinates, made whole and put at once: an element without R-group label,
// reaction role or component, whose valence is left implied (the test of
// `valence_field`'s inline part) and whose atom map fits its columns. False,
// with nothing put, for any other atom: `append_atom_line` writes it (the
// same line where it is one of these).
bool put_plain_atom_line(LineWriter& line, const PreparedMolBlock& prepared, std::uint64_t a,
                         std::uint8_t parity, const AtomWriteKeys& keys) {
  if (keys.rlabel != nullptr || keys.role != nullptr || keys.component != nullptr) return false;
  const model::Atom& atom = prepared.topology().atoms[a];
  if (atom.body.radical_electrons != 0 || prepared.query != nullptr || atom.body.no_implicit ||
      !in_organic_subset(atom.atomic_number)) {
    return false;
  }
  const char* element = element_symbol_columns(atom.atomic_number);
  const std::uint32_t map = atom.body.atom_map.value_or(0);
  if (element == nullptr || map >= 1000) return false;
  static constexpr char kRow[] =
      "    0.0000    0.0000    0.0000 xxx 0  0ppp  0  0  0  0  0  0mmm  0  0\n";
  static_assert(sizeof kRow == 71);
  char* const row = line.extend(sizeof kRow - 1);
#if defined(__SSE2__)
  // Five moves of 16 bytes (the last overlapping the fourth): a copy of 64
  // bytes becomes a string instruction that costs as much as the rest of
  // the line.
  for (const std::size_t at : {0, 16, 32, 48, 54}) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + at),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRow + at)));
  }
#else
  // Two fixed-size copies (the second overlaps the first by two bytes):
  // plain moves, where one copy of 70 bytes becomes a byte-wise loop.
  std::memcpy(row, kRow, 64);
  std::memcpy(row + 62, kRow + 62, 8);
#endif
  std::memcpy(row + 31, element, 4);  // the symbol's blank-padded row and a blank
  put_three_columns(row + 39, parity);
  put_three_columns(row + 60, map);
  return true;
}

// The three coordinate fields of an atom line into the first 30 columns of
// `row`, which hold "    0.0000" each, as LineWriter::fixed writes them;
// false when one needs more than the fast conversion or its ten columns
// (the general path writes those lines). A value's text, at least the six
// bytes of "0.0001", covers the digits of the zero before it.
bool put_coordinate_columns(char* row, const std::array<double, 3>& xyz) {
  std::optional<FastFixed> parts[3];
  for (std::size_t k = 0; k < 3; ++k) {
    if (std::fabs(xyz[k]) < half_unit(4)) continue;  // the zero already there
    parts[k] = fast_fixed(xyz[k], 4);
    if (!parts[k] || !parts[k]->fits(10)) return false;
  }
  for (std::size_t k = 0; k < 3; ++k) {
    if (parts[k]) parts[k]->write_backwards(row + 10 * k + 10);
  }
  return true;
}

std::expected<void, MolWriteError> append_atom_line(LineWriter& line,
                                                    const PreparedMolBlock& prepared,
                                                    std::uint64_t a, std::uint8_t parity,
                                                    const AtomWriteKeys& keys,
                                                    std::string& scratch) {
  const model::Atom& atom = prepared.topology().atoms[a];
  const std::uint64_t id = atom.id.value;
  std::array<double, 3> xyz{0, 0, 0};
  if (prepared.has_coordinates && id < prepared.row_count()) xyz = prepared.row(id);
  // An element without an R-group label is its table symbol; the rest are
  // made (and may fail) by the general path.
  const char* element =
      keys.rlabel == nullptr ? element_symbol_columns(atom.atomic_number) : nullptr;
  std::string_view symbol;
  if (element == nullptr) {
    auto made =
        atom_symbol_view(atom, query_atom_of(prepared, id), keys.rlabel != nullptr, scratch);
    if (!made) return std::unexpected(std::move(made.error()));
    symbol = *made;
  }
  auto valence = valence_field(prepared, a);
  if (!valence) return std::unexpected(std::move(valence.error()));
  std::int32_t role = 0;
  if (keys.role != nullptr) {
    auto read = read_i32_value(keys.role, "molRxnRole", id, std::nullopt);
    if (!read) return std::unexpected(std::move(read.error()));
    role = *read;
  }
  std::int32_t component = 0;
  if (keys.component != nullptr) {
    auto read = read_i32_value(keys.component, "molRxnComponent", id, std::nullopt);
    if (!read) return std::unexpected(std::move(read.error()));
    component = *read;
  }
  const std::uint32_t map = atom.body.atom_map.value_or(0);
  if (element != nullptr && role == 0 && component == 0 && *valence < 1000 && map < 1000) {
    // The common line, made whole and put at once: every field the general
    // path writes, in its columns, the coordinates among them when each
    // takes the fast conversion and fits its ten columns.
    char row[71] = "    0.0000    0.0000    0.0000 xxx 0  0ppp  0  0vvv  0  0  0mmm  0  0\n";
    if (!prepared.has_coordinates || put_coordinate_columns(row, xyz)) {
      std::memcpy(row + 31, element, 4);
      put_three_columns(row + 39, parity);
      put_three_columns(row + 48, *valence);
      put_three_columns(row + 60, map);
      line.put(row);  // as a literal: the 70 bytes are copied as one block
      return {};
    }
  }
  const std::size_t start = line.position();
  if (!prepared.has_coordinates) {
    // What the three fields give for a molecule written without coordinates.
    line.put("    0.0000    0.0000    0.0000 ");
  } else {
    line.fixed(xyz[0], 4, 10);
    line.fixed(xyz[1], 4, 10);
    line.fixed(xyz[2], 4, 10);
    line.put(' ');
  }
  if (element != nullptr) {
    line.columns3(element);
  } else {
    line.put(symbol);
    if (symbol.size() < 3) line.blanks(3 - symbol.size());
  }
  line.put(" 0  0");
  line.integer(parity, 3);
  line.put("  0  0");
  line.integer(*valence, 3);
  line.put("  0");
  line.integer(role, 3);
  line.integer(component, 3);
  line.integer(map, 3);
  line.put("  0  0");
  if (line.position() - start > 127) line.truncate(start + 127);
  line.put('\n');
  return {};
}

// The atom block. Apart from the writer's other work, as the bond block.
[[gnu::noinline]] std::expected<void, MolWriteError> put_atom_lines(
    LineWriter& line, const PreparedMolBlock& prepared, const AtomKeyRows& keys) {
  const std::vector<std::uint8_t> parities = atom_parities(prepared);
  const bool has_coordinates = prepared.has_coordinates;
  std::string scratch;
  for (std::uint64_t a = 0, count = prepared.topology().atoms.size(); a < count; ++a) {
    const std::uint8_t parity = parity_of(parities, a);
    if (!has_coordinates && put_plain_atom_line(line, prepared, a, parity, keys[a])) continue;
    if (auto done = append_atom_line(line, prepared, a, parity, keys[a], scratch); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return {};
}

// The bond block. Apart from the writer's other work, so that the common
// line's few values stay in registers.
[[gnu::noinline]] void put_bond_lines(LineWriter& line, const PreparedMolBlock& prepared,
                                      const std::vector<core::BondStereoMarking>& marks) {
  // The rows are reached through locals: the line's bytes are written
  // through char pointers, after which anything else read through memory
  // would be read again.
  const model::Bond* const bonds = prepared.topology().bonds.data();
  const core::BondStereoMarking* const mark_rows = marks.data();
  for (std::uint64_t b = 0, count = marks.size(); b < count; ++b) {
    const model::Bond& bond = bonds[b];
    const core::BondStereoMarking& mark = mark_rows[b];
    std::uint32_t stereo = 0;
    switch (mark.direction) {
      case model::BondDirection::BeginWedge: stereo = 1; break;
      case model::BondDirection::BeginDash: stereo = 6; break;
      case model::BondDirection::EitherDouble: stereo = was_aromatic(prepared, b) ? 0 : 3; break;
      case model::BondDirection::Unknown: stereo = 4; break;
      default: break;
    }
    const BondLineFields fields =
        bond_line_fields(prepared, bond, b, mark, plain_bond_type(bond, false));
    if (fields.topology == 0 && fields.first + 1 < 1000 && fields.second + 1 < 1000 &&
        fields.type < 1000 && stereo < 100) {
      // The common line made whole in place, in the columns below: each
      // table row's fourth byte, a blank, is overwritten by the next row,
      // the last one's left as the blank before the stereo field.
      char* const row = line.extend(13);
      std::memcpy(row, LineWriter::three_columns(fields.first + 1), 4);
      std::memcpy(row + 3, LineWriter::three_columns(fields.second + 1), 4);
      std::memcpy(row + 6, LineWriter::three_columns(fields.type), 4);
      row[10] = stereo >= 10 ? static_cast<char>('0' + stereo / 10) : ' ';
      row[11] = static_cast<char>('0' + stereo % 10);
      row[12] = '\n';
      continue;
    }
    line.integer(fields.first + 1, 3);
    line.integer(fields.second + 1, 3);
    line.integer(fields.type, 3);
    line.put(' ');
    line.integer(stereo, 2);
    if (fields.topology != 0) {
      line.put("  0 ");
      line.integer(fields.topology, 2);
    }
    line.put('\n');
  }
}

std::expected<void, MolWriteError> append_property_lines(
    std::string& out, const PreparedMolBlock& prepared, const AtomKeyRows& keys) {
  const auto& atoms = prepared.topology().atoms;
  const auto& bonds = prepared.topology().bonds;
  std::vector<std::pair<std::uint64_t, std::int64_t>> charges, radicals, isotopes, zero_orders,
      hydrogens, zero_charges;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> rlabels;
  // Whether any atom has one of the properties the later lines write.
  const bool any_keys = keys.any_line_keys();
  // Most molecules have no atom with a key: their atoms' rows are not read.
  const bool any_rlabel_rows = !keys.empty();
  for (std::uint64_t a = 0, count = atoms.size(); a < count; ++a) {
    const model::Atom& atom = atoms[a];
    if (atom.body.formal_charge != 0) charges.emplace_back(a + 1, atom.body.formal_charge);
    if (atom.body.radical_electrons != 0) {
      auto valence = valence_field(prepared, a);
      if (!valence) return std::unexpected(std::move(valence.error()));
      if (const std::uint32_t code = radical_code(prepared, a, *valence); code != 0) {
        radicals.emplace_back(a + 1, code);
      }
    }
    const model::PropertyValue* rlabel = any_rlabel_rows ? keys[a].rlabel : nullptr;
    if (atom.body.isotope && !(atom.atomic_number == 0 && rlabel != nullptr)) {
      isotopes.emplace_back(a + 1, *atom.body.isotope);
    }
    if (rlabel != nullptr) {
      auto label = read_u32(*rlabel);
      if (!label) return std::unexpected(std::move(label.error()));
      rlabels.emplace_back(a + 1, *label);
    }
  }
  // A read record's bonds carry a few keys of their own: the marker is
  // looked for by length first.
  const auto zero_order_marker = [](const model::PropertyStore& store) {
    return std::ranges::any_of(store.pairs(), [](const model::PropertyStore::Entry& entry) {
      return entry.first.size() == 4 && entry.first.view() == "_ZBO";
    });
  };
  std::vector<std::uint8_t> zero_ends;
  for (std::uint64_t b = 0, count = bonds.size(); b < count; ++b) {
    const model::Bond& bond = bonds[b];
    if (bond.order == model::BondOrder::Zero || zero_order_marker(bond.properties)) {
      zero_orders.emplace_back(b + 1, 0);
      if (zero_ends.empty()) zero_ends.assign(atoms.size(), 0);
      if (bond.begin.index() < atoms.size()) zero_ends[bond.begin.index()] = 1;
      if (bond.end.index() < atoms.size()) zero_ends[bond.end.index()] = 1;
    } else if (prepared.query == nullptr) {
      // The reader sets the order from the entry as it reads the block,
      // before it reads the valence fields: the atoms need nothing more.
      if (const std::uint32_t code = unheld_order_code(bond, false); code != 0) {
        zero_orders.emplace_back(b + 1, code);
      }
    }
  }
  if (!zero_ends.empty()) {
    for (std::uint64_t a = 0; a < atoms.size(); ++a) {
      if (zero_ends[a] == 0) continue;
      std::int64_t count = atoms[a].body.explicit_hydrogens;
      if (!atoms[a].body.no_implicit && a < prepared.valence_rows().implicit_hydrogens.size()) {
        count += prepared.valence_rows().implicit_hydrogens[a];
      }
      hydrogens.emplace_back(a + 1, count);
      if (atoms[a].body.formal_charge != 0) {
        zero_charges.emplace_back(a + 1, atoms[a].body.formal_charge);
      }
    }
  }
  append_entry_lines(out, "CHG", charges);
  append_entry_lines(out, "RAD", radicals);
  append_entry_lines(out, "ISO", isotopes);
  if (!rlabels.empty()) {
    out.append("M  RGP");
    append_int(out, rlabels.size(), 3);
    for (const auto& [atom, label] : rlabels) {
      out.push_back(' ');
      append_int(out, atom, 3);
      out.push_back(' ');
      append_int(out, label, 3);
    }
    out.push_back('\n');
  }
  // Value lines: a query that no symbol or list can hold goes out as SMARTS.
  const bool any_query = prepared.query != nullptr;
  for (std::uint64_t a = 0; (any_query || any_keys) && a < atoms.size(); ++a) {
    const model::QueryAtom* query = query_atom_of(prepared, a);
    if (query != nullptr && !is_a_or_q_query(*query) && !is_symbol_query(*query) &&
        !atom_list_of_query(*query)) {
      bool chirality_written = false;
      auto smarts = smarts::write_atom_query_smarts(*query, {}, chirality_written, true);
      if (!smarts) {
        return v2000_write_fail(MolWriteError::QuerySmarts{std::move(smarts.error())});
      }
      out.append("V  ");
      append_int(out, a + 1, 3);
      out.push_back(' ');
      out.append(*smarts);
      out.push_back('\n');
    } else if (const model::PropertyValue* value = keys[a].value) {
      out.append("V  ");
      append_int(out, a + 1, 3);
      out.push_back(' ');
      if (auto done = append_text_line(out, property_text(*value), atom_line_name("value", a),
                                       prepared.check_texts);
          !done) {
        return done;
      }
    }
  }
  for (std::uint64_t a = 0; any_query && a < atoms.size(); ++a) {
    const model::QueryAtom* query = query_atom_of(prepared, a);
    if (query == nullptr || is_a_or_q_query(*query)) continue;
    auto list = atom_list_of_query(*query);
    if (!list) continue;
    out.append("M  ALS ");
    append_int(out, a + 1, 3);
    out.push_back(' ');
    append_int(out, list->atomic_numbers.size(), 2);
    out.append(list->negated ? " T " : " F ");
    for (const std::uint8_t number : list->atomic_numbers) {
      auto symbol = element_symbol(number);
      if (!symbol) return std::unexpected(std::move(symbol.error()));
      append_padded(out, *symbol, 4);
    }
    out.push_back('\n');
  }
  for (std::uint64_t a = 0; any_keys && a < atoms.size(); ++a) {
    const model::PropertyValue* alias = keys[a].alias;
    if (alias == nullptr) continue;
    std::string text = property_text(*alias);
    if (text.empty()) continue;
    out.append("A  ");
    append_int(out, a + 1, 3);
    out.push_back('\n');
    if (auto done = append_text_line(out, text, atom_line_name("alias", a), prepared.check_texts);
        !done) {
      return done;
    }
  }
  append_entry_lines(out, "ZBO", zero_orders);
  append_entry_lines(out, "HYD", hydrogens);
  append_entry_lines(out, "ZCH", zero_charges);
  for (std::uint64_t a = 0; any_keys && a < atoms.size(); ++a) {
    const model::PropertyValue* pxa = keys[a].pxa;
    if (pxa == nullptr) continue;
    out.append("M  PXA ");
    append_int(out, a + 1, 3);
    if (auto done = append_text_line(out, property_text(*pxa), atom_line_name("PXA", a),
                                     prepared.check_texts);
        !done) {
      return done;
    }
  }
  auto groups =
      write_v2000_sgroup_lines(prepared.topology().substance_groups, prepared.check_texts);
  if (!groups) return v2000_write_fail(std::move(groups.error()));
  out.append(*groups);
  return {};
}

}  // namespace

std::expected<std::string, MolWriteError> write_v2000_mol_block(const MolWriteSource& source,
                                                                const CoordinateRequest& request,
                                                                const MolBlockWriteParams& params) {
  auto prepared_or = prepare_mol_block(source, params.include_stereo, params.kekulize, request);
  if (!prepared_or) return std::unexpected(std::move(prepared_or.error()));
  const PreparedMolBlock& prepared = *prepared_or;
  if (needs_v3000(prepared)) {
    return write_v3000_mol_block(prepared, params.precision, params.include_stereo);
  }
  const model::TopologyBlock& topology = prepared.topology();
  const BondMarks marks = bond_marks(prepared);
  if (params.include_stereo && !topology.bonds.empty() && marks.check_failure) {
    return std::unexpected(*marks.check_failure);
  }
  auto chiral = chiral_flag(prepared);
  if (!chiral) return std::unexpected(std::move(chiral.error()));
  // The counts line holds the flag in three columns; a larger one (a V3000
  // COUNTS line reads any) goes to V3000, as counts beyond 999 do.
  if (*chiral > 999) {
    return write_v3000_mol_block(prepared, params.precision, params.include_stereo);
  }

  std::string out;
  out.reserve(128 + topology.atoms.size() * 70 + topology.bonds.size() * 22);
  if (auto header = append_header(out, prepared); !header) {
    return std::unexpected(std::move(header.error()));
  }
  append_int(out, topology.atoms.size(), 3);
  append_int(out, topology.bonds.size(), 3);
  out.append("  0");
  append_int(out, topology.substance_groups.size(), 3);
  append_int(out, *chiral, 3);
  out.append("  0  0  0  0  0999 V2000\n");

  const AtomKeyRows keys(topology.atoms);
  {
    LineWriter line(out);
    if (auto done = put_atom_lines(line, prepared, keys); !done) {
      return std::unexpected(std::move(done.error()));
    }
    if (marks.failure) return std::unexpected(*marks.failure);
    put_bond_lines(line, prepared, marks.marks);
  }
  if (auto lines = append_property_lines(out, prepared, keys); !lines) {
    return std::unexpected(std::move(lines.error()));
  }
  out.append("M  END\n");
  return out;
}

}  // namespace tarvex::molfile
