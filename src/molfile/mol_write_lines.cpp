/*
 * Turns a prepared molecule into the pieces of molblock lines: fixed-column numbers and texts,
 * atom symbols, valence, parity and radical codes, bond marks, query codes and the header. The
 * functions read a `PreparedMolBlock` and change nothing in it; results are returned or appended
 * to the caller's string. Several codes depend on one another: the radical code needs the valence
 * field already chosen, and a bond line needs the mark made by `bond_marks`. For a query row,
 * `query_atom_of` and `query_bond_of` first decide whether its predicate counts, and the predicate
 * helpers then translate its shape into a symbol, an atom list or a bond code. Many helpers use 0
 * or an empty result for "nothing to write", so callers have to tell that from a real value.
 */
#include "molfile/mol_write_lines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/thread_rows.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/elements/radicals.hpp"
#include "core/values/property_i32.hpp"
#include "core/values/property_numeric.hpp"
#include "core/values/property_string.hpp"
#include "errors/property_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/adjacency.hpp"
#include "model/element.hpp"

namespace tarvex::molfile::write_detail {

using errors::DetachedWriteError;
using errors::MolWriteError;
using model::AtomPredicate;
using model::PredicateNode;

// Half a unit of the last decimal written: for 4 decimals 0.5 * 10^-4 = 0.00005.
double fixed_detail::half_unit_far(int decimals) { return 0.5 * std::pow(10.0, -decimals); }

void append_fixed(std::string& out, double value, int decimals, std::size_t width) {
  // A value that rounds to zero is written as zero, without a sign.
  if (std::fabs(value) < half_unit(decimals)) value = 0.0;
  // With 4 decimals, -0.00003 lies below 0.00005 and has become 0.0, so the text is "0.0000" and
  // not "-0.0000". `append_exact_fixed` has no such step of its own.
  append_exact_fixed(out, value, decimals, width);
}

// Writes the digits so that they stop just before `end` and returns where they start. Null means
// that the fast conversion did not decide the value and the caller has to use the exact one.
char* fast_fixed_backwards(char* end, double value, int decimals) {
  const auto parts = fast_fixed(value, decimals);
  return parts ? parts->write_backwards(end) : nullptr;
}

namespace {

// The fixed text of `value` when the fast conversion decides it, else
// nothing: near a tie only the exact conversion decides.
bool append_fast_fixed(std::string& out, double value, int decimals, std::size_t width) {
  // The blanks go in front of the field in the same buffer.
  constexpr std::size_t kPadRoom = 32;
  char buffer[kPadRoom + 32];
  char* const end = buffer + sizeof buffer;
  char* const first = fast_fixed_backwards(end, value, decimals);
  if (first == nullptr) return false;
  // `first - buffer` is the room left in front of the digits. A six-character number starts at
  // offset 58 of the 64 bytes, so the 4 blanks of a ten-column field fit there without a second
  // append.
  append_right_aligned(out, first, end, static_cast<std::size_t>(first - buffer), width);
  return true;
}

}  // namespace

// Places a field that is written from the start of the buffer. The flush has to come first: text
// still waiting there would otherwise be overwritten, or end up behind this field.
void LineWriter::field_slow(const char* text, std::size_t length, std::size_t pad) {
  flush();
  // A field larger than the whole buffer goes straight to the output and leaves nothing buffered.
  if (pad + length > kSize) {
    out_.append(pad, ' ');
    out_.append(text, length);
    return;
  }
  std::fill(buffer_, buffer_ + pad, ' ');
  std::copy(text, text + length, buffer_ + pad);
  used_ = pad + length;
}

void LineWriter::exact_fixed_slow(double value, int decimals, std::size_t width) {
  // `append_exact_fixed` writes to `out_` directly, past the buffer, so the text already buffered
  // must go out before the number.
  flush();
  append_exact_fixed(out_, value, decimals, width);
}

// Tries the fast conversion and falls back to `std::to_chars`. `width` is a minimum: a longer
// number is written whole and pushes the following columns to the right, so the caller has to know
// that its values fit.
void append_exact_fixed(std::string& out, double value, int decimals, std::size_t width) {
  if (append_fast_fixed(out, value, decimals, width)) return;
  // Enough room for the integer digits of any double and the decimals; the
  // common precisions fit on the stack.
  char small[400];
  std::string large;
  char* first = small;
  std::size_t room = sizeof small;
  // The largest double has 309 integer digits; sign and point make 311, and 330 leaves some to
  // spare. Up to 70 decimals therefore stay within the 400 bytes on the stack, while the largest
  // precision, 65535, takes a string of 65865.
  if (static_cast<std::size_t>(decimals) + 330 > room) {
    large.resize(static_cast<std::size_t>(decimals) + 330);
    first = large.data();
    room = large.size();
  }
  // The room computed above is enough for any finite value, which is why the error code is not
  // looked at.
  const auto [end, ec] = std::to_chars(first, first + room, value, std::chars_format::fixed, decimals);
  (void)ec;
  const auto length = static_cast<std::size_t>(end - first);
  if (length < width) out.append(width - length, ' ');
  out.append(first, length);
}

// Left-aligned, and exactly `width` bytes in either case: with a width of 3, "C" gets two blanks
// and a five-letter text loses its last two letters. The columns behind it keep their place.
void append_padded(std::string& out, std::string_view text, std::size_t width) {
  if (text.size() >= width) {
    out.append(text.substr(0, width));
    return;
  }
  out.append(text);
  out.append(width - text.size(), ' ');
}

// A string property is taken as stored; the other kinds go through the general formatter.
std::string property_text(const model::PropertyValue& value) {
  if (const auto* text = value.if_string()) return std::string(text->view());
  return core::format_property_value(value);
}

std::expected<std::uint32_t, MolWriteError> read_u32(const model::PropertyValue& value) {
  auto read = core::property_value_as_u32(value);
  if (!read) return std::unexpected(MolWriteError(MolWriteError::UnsignedProperty{std::move(read.error())}));
  return *read;
}

// Built once, on the first call, and shared from then on. A row left at zero bytes, as row 0 is,
// holds no symbol.
const ElementColumnRows& element_symbol_column_rows() {
  static const ElementColumnRows table = [] {
    ElementColumnRows rows{};
    // Rows are indexed by atomic number, so the table needs one for every number from 0 to the
    // maximum.
    static_assert(std::tuple_size_v<ElementColumnRows> == model::Element::max_atomic_number + 1);
    for (std::size_t z = 1; z < rows.size(); ++z) {
      const std::string_view symbol =
          model::Element::from_atomic_number(static_cast<std::uint8_t>(z))->symbol();
      // A longer symbol (none is) would take the general path.
      if (symbol.empty() || symbol.size() > 3) continue;
      // Blanks behind the symbol serve as column padding and also mark its length: chlorine is
      // stored as "Cl" and two blanks, from which `atom_symbol_view` works out 2.
      rows[z] = {' ', ' ', ' ', ' '};
      std::copy(symbol.begin(), symbol.end(), rows[z].begin());
    }
    return rows;
  }();
  return table;
}

// Returns a view, which spares a string for ordinary elements. For the other atoms it points into
// `scratch`, so that string has to outlive the view and must not be reused while the view is in
// use. `has_rlabel` must agree with the atom's properties, since a labelled atom is written "R#"
// even when it has an element.
std::expected<std::string_view, MolWriteError> atom_symbol_view(const model::Atom& atom,
                                                                 const model::QueryAtom* query,
                                                                 bool has_rlabel,
                                                                 std::string& scratch) {
  if (!has_rlabel && atom.atomic_number != 0) {
    if (const char* columns = element_symbol_columns(atom.atomic_number)) {
      return std::string_view(columns, columns[2] != ' ' ? 3 : columns[1] != ' ' ? 2 : 1);
    }
    return element_symbol(atom.atomic_number);
  }
  auto symbol = mol_block_atom_symbol(atom, false, query);
  if (!symbol) return std::unexpected(std::move(symbol.error()));
  scratch = std::move(*symbol);
  return std::string_view(scratch);
}

errors::MolWriteError detached(DetachedWriteError error) {
  return MolWriteError(MolWriteError::Detached{std::move(error)});
}

// Finds the wanted properties in one pass instead of one lookup per key. The pointers borrow from
// `store` and hold only as long as it is unchanged. A further key needs a case for its own length,
// or it is never compared.
AtomWriteKeys atom_write_keys(const model::PropertyStore& store) {
  AtomWriteKeys keys;
  if (store.size() == 0) return keys;
  // By length first: the keys a read record stores on every atom (such as
  // "molStereoCare") have none of these lengths.
  for (const auto& [key, value] : store.pairs()) {
    const std::string_view name = key.view();
    switch (name.size()) {
      case 10:
        if (name == "molRxnRole") keys.role = &value;
        break;
      case 12:
        if (name == "molFileValue") {
          keys.value = &value;
        } else if (name == "molFileAlias") {
          keys.alias = &value;
        } else if (name == "_MolFile_PXA") {
          keys.pxa = &value;
        }
        break;
      case 14:
        if (name == "_MolFileRLabel") keys.rlabel = &value;
        break;
      case 15:
        if (name == "molRxnComponent") keys.component = &value;
        break;
      default:
        break;
    }
  }
  return keys;
}

std::expected<std::int32_t, MolWriteError> read_i32_property(const model::PropertyStore& store,
                                                             std::string_view key,
                                                             std::optional<std::uint64_t> atom,
                                                             std::optional<std::uint64_t> bond) {
  return read_i32_value(store.get(key), key, atom, bond);
}

// A missing property reads as 0, so the caller cannot tell it from a stored 0. `key`, `atom` and
// `bond` do not affect the reading; they only describe the place in an overflow error.
std::expected<std::int32_t, MolWriteError> read_i32_value(const model::PropertyValue* value,
                                                          std::string_view key,
                                                          std::optional<std::uint64_t> atom,
                                                          std::optional<std::uint64_t> bond) {
  if (value == nullptr) return 0;
  auto read = core::property_value_as_i32(*value);
  if (read) return *read;
  if (const auto* overflow = std::get_if<errors::PropertyI32ReadError::UnsignedOverflow>(
          &read.error().variant())) {
    return std::unexpected(detached(DetachedWriteError::UnsignedPropertyOverflow{
        std::string(key), overflow->value, atom, bond}));
  }
  return std::unexpected(detached(DetachedWriteError::IntegerProperty{std::move(read.error())}));
}

// Null tells the caller to write the row as a plain atom. That holds without a query graph, for an
// index beyond its rows, and for a predicate marked `CarrierDerived`. The lookup is by position,
// which works because query rows match the topology's one to one.
const model::QueryAtom* query_atom_of(const PreparedMolBlock& prepared, std::uint64_t atom) {
  if (prepared.query == nullptr || atom >= prepared.query->atoms.size()) return nullptr;
  const model::QueryAtom& row = prepared.query->atoms[atom];
  if (row.predicate_origin == model::PredicateOrigin::CarrierDerived) return nullptr;
  return &row;
}

const model::QueryBond* query_bond_of(const PreparedMolBlock& prepared, std::uint64_t bond) {
  if (prepared.query == nullptr || bond >= prepared.query->bonds.size()) return nullptr;
  const model::QueryBond& row = prepared.query->bonds[bond];
  if (row.predicate_origin == model::PredicateOrigin::CarrierDerived) return nullptr;
  return &row;
}

namespace {

// Negative entries and atoms without a row count as no hydrogens, so the result can be added
// without further checks.
std::int64_t implicit_count(const PreparedMolBlock& prepared, std::uint64_t atom) {
  if (atom >= prepared.valence_rows().implicit_hydrogens.size()) return 0;
  return std::max<std::int64_t>(0, prepared.valence_rows().implicit_hydrogens[atom]);
}

// Unlike `implicit_count` this may return a negative entry as it stands; the callers that do
// arithmetic with it clamp their result.
std::int64_t explicit_valence(const PreparedMolBlock& prepared, std::uint64_t atom) {
  if (atom >= prepared.valence_rows().explicit_valence.size()) return 0;
  return prepared.valence_rows().explicit_valence[atom];
}

std::size_t degree(const PreparedMolBlock& prepared, std::uint64_t atom) {
  return model::adjacency_neighbors(prepared.topology().adjacency, atom).size();
}

}  // namespace

// Drawn neighbours plus hydrogens that are not drawn. A methyl carbon with one neighbour and three
// implicit hydrogens gives 1 + 0 + 3 = 4.
std::int64_t total_degree(const PreparedMolBlock& prepared, std::uint64_t atom) {
  return static_cast<std::int64_t>(degree(prepared, atom)) +
         prepared.topology().atoms[atom].body.explicit_hydrogens + implicit_count(prepared, atom);
}

namespace {

// Whether the reader, given the valence `field` for the atom, works out the
// radicals the atom holds. A valence field marks an atom as taking no
// implicit hydrogens, and the radicals of such an atom are read again from
// its shell, its valence and its charge, not from the RAD lines: a bare
// Bi3+ would come back with its two remaining outer electrons unpaired.
bool field_keeps_radicals(const PreparedMolBlock& prepared, std::uint64_t atom, std::uint32_t field) {
  const model::Atom& row = prepared.topology().atoms[atom];
  // The hydrogens the field stands for come on top of the bonds' valence.
  const std::int64_t bonds = std::max<std::int64_t>(
      0, explicit_valence(prepared, atom) - row.body.explicit_hydrogens);
  // Field 15 stands for a valence of zero and must not be taken as a number, so only the bonds
  // count. Otherwise the larger one counts: a field of 3 on an atom with one single bond gives 3.
  const std::int64_t used = field == 15 ? bonds : std::max<std::int64_t>(field, bonds);
  const auto derived = core::radicals_without_implicit_hydrogens(
      row.atomic_number, row.body.formal_charge, used, degree(prepared, atom) != 0);
  // When no radical count can be derived there is nothing to contradict the atom, and the field is
  // accepted.
  return !derived || *derived == row.body.radical_electrons;
}

}  // namespace

// Chooses the valence column: 0 writes no valence, 15 says zero valence, and anything between is
// the valence itself. A field is given where the element and its charge do not already imply the
// hydrogens.
std::expected<std::uint32_t, MolWriteError> valence_field_in_general(
    const PreparedMolBlock& prepared, std::uint64_t atom) {
  const model::Atom& row = prepared.topology().atoms[atom];
  const auto write_valence = [&]() -> std::uint32_t {
    // An atom with no neighbours and no hydrogens, such as a lone Na+, needs 15, since 0 would
    // mean that nothing is said.
    if (total_degree(prepared, atom) == 0) return 15;
    const std::int64_t valence = explicit_valence(prepared, atom) + implicit_count(prepared, atom);
    // The remainder keeps this result within 0 to 14, so it cannot be mistaken for the 15 above.
    return static_cast<std::uint32_t>(std::max<std::int64_t>(0, valence) % 15);
  };
  // An atom whose hydrogens the valence model gives gets them again on
  // reading without a field, its radicals then taken from the RAD lines:
  // where a field would change its radicals, none is written.
  const auto write_valence_keeping_radicals = [&]() -> std::uint32_t {
    const std::uint32_t field = write_valence();
    // An atom flagged `no_implicit` gets its field whatever happens to the radicals; without one,
    // reading could give it hydrogens that it must not have.
    if (row.body.no_implicit || field_keeps_radicals(prepared, atom, field)) return field;
    return 0;
  };
  // Radicals are tested before the query row, so a query atom with unpaired electrons still gets a
  // field. Other query atoms never do.
  if (row.body.radical_electrons != 0) return write_valence_keeping_radicals();
  if (query_atom_of(prepared, atom) != nullptr) return 0;
  if (!in_organic_subset(row.atomic_number)) return write_valence_keeping_radicals();
  if (!row.body.no_implicit) return 0;
  // The default valence of the isoelectronic element; a charge that leads
  // outside the table (a dummy atom with a positive charge, say) has no
  // default to leave implied, so the valence is written out.
  const int effective = static_cast<int>(row.atomic_number) - row.body.formal_charge;
  if (effective < 0 || effective > model::Element::max_atomic_number) return write_valence();
  auto valences = core::element_valences(static_cast<std::uint8_t>(effective));
  if (!valences || valences->empty()) return write_valence();
  if (explicit_valence(prepared, atom) == (*valences)[0]) return 0;
  return write_valence();
}

// Works out parities from the 3D positions; the chiral tag only selects which atoms are looked at,
// not the result. Without 3D coordinates the vector is empty rather than full of zeros, so check
// its size before indexing.
std::vector<std::uint8_t> atom_parities(const PreparedMolBlock& prepared) {
  if (!prepared.has_coordinates || !prepared.is_3d) return {};
  const std::size_t count = prepared.topology().atoms.size();
  std::vector<std::uint8_t> parities(count, 0);
  for (std::size_t a = 0; a < count; ++a) {
    const model::Atom& atom = prepared.topology().atoms[a];
    const model::ChiralTag tag = atom.body.chiral_tag;
    if (tag == model::ChiralTag::Unspecified || tag == model::ChiralTag::Other) continue;
    const auto neighbours = model::adjacency_neighbors(prepared.topology().adjacency, a);
    // One of the four partners may be a hydrogen that is not drawn; with fewer than three
    // positions there is no volume to take a sign from.
    if (neighbours.size() < 3 || total_degree(prepared, a) != 4) continue;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> keyed;
    keyed.reserve(neighbours.size());
    for (const auto& entry : neighbours) {
      const std::uint64_t n = entry.neighbor.value;
      const bool hydrogen = n < count && prepared.topology().atoms[n].atomic_number == 1;
      // Adding the atom count sorts drawn hydrogens behind all other neighbours, as the parity
      // rule numbers them. Among 10 atoms, hydrogen 2 gets key 12, after any of 0 to 9. The second
      // member keeps the real index.
      keyed.emplace_back(n + (hydrogen ? count : 0), n);
    }
    std::ranges::sort(keyed);
    const auto row = [&](std::uint64_t n) -> std::array<double, 3> {
      // Atoms without a coordinate row give a zero vector, hence a volume of 0 and no parity.
      if (a >= prepared.row_count() || n >= prepared.row_count()) return {0, 0, 0};
      const std::array<double, 3> from = prepared.row(a);
      const std::array<double, 3> to = prepared.row(n);
      return {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    };
    const auto va = row(keyed[0].second);
    const auto vb = row(keyed[1].second);
    const std::array<double, 3> cross = {va[1] * vb[2] - va[2] * vb[1],
                                         va[2] * vb[0] - va[0] * vb[2],
                                         va[0] * vb[1] - va[1] * vb[0]};
    double value = 0;
    // Both branches agree in sign. Around a tetrahedral centre the fourth vector points roughly
    // along -(v1 + v2 + v3), and the cross product is perpendicular to v1 and v2, so its product
    // with v4 is minus that with v3. For three neighbours along x, y and z the cross product is
    // (0, 0, 1) and the value -1, which gives parity 2.
    if (keyed.size() >= 4) {
      const auto vd = row(keyed[3].second);
      value = cross[0] * vd[0] + cross[1] * vd[1] + cross[2] * vd[2];
    } else {
      const auto vc = row(keyed[2].second);
      value = -(cross[0] * vc[0] + cross[1] * vc[1] + cross[2] * vc[2]);
    }
    // A flat centre gives exactly 0 and keeps parity 0, unmarked.
    if (value > 0) parities[a] = 1;
    if (value < 0) parities[a] = 2;
  }
  return parities;
}

// Pass the valence field that is really written: beside a 15 no radical code is given. Otherwise
// only odd or even matters: 1 or 3 electrons give 2 (doublet), 2 or 4 give 3 (triplet).
std::uint32_t radical_code(const PreparedMolBlock& prepared, std::uint64_t atom,
                           std::uint32_t valence_field) {
  const std::uint8_t radicals = prepared.topology().atoms[atom].body.radical_electrons;
  if (radicals == 0 || valence_field == 15) return 0;
  return radicals % 2 == 1 ? 2 : 3;
}

std::expected<std::uint32_t, MolWriteError> chiral_flag(const PreparedMolBlock& prepared) {
  if (prepared.properties == nullptr) return 0;
  const model::PropertyValue* value = prepared.properties->props.get("_MolFileChiralFlag");
  if (value == nullptr) return 0;
  return read_u32(*value);
}

// Only a carriage return at the very end is refused, because together with the line feed written
// after it, it would read as a line ending. One inside the text passes. The reasons are literals,
// so the returned view stays valid.
std::optional<std::string_view> line_text_fault(std::string_view text) {
  if (text.find('\n') != std::string_view::npos) {
    return "it holds a line feed, which would end the line there";
  }
  if (text.ends_with('\r')) return "it ends with a carriage return, which reading drops";
  return std::nullopt;
}

// The test comes before the first append, so a refused text leaves `out` as it was. With `check`
// off the text goes out as it is, and a line feed in it makes more than one line.
std::expected<void, MolWriteError> append_text_line(std::string& out, std::string_view text,
                                                    std::string_view line, bool check) {
  if (const auto fault = check ? line_text_fault(text) : std::nullopt) {
    return std::unexpected(MolWriteError::UnwritableText{std::string(line), std::string(*fault)});
  }
  out.append(text);
  out.push_back('\n');
  return {};
}

// Writes the three header lines: title, program and comment. Readers find them by position, so an
// absent text still gets its empty line. After a failure `out` may already hold the earlier lines.
std::expected<void, MolWriteError> append_header(std::string& out,
                                                 const PreparedMolBlock& prepared) {
  const model::MoleculeProperties* properties = prepared.properties;
  const std::string_view title =
      properties != nullptr && properties->name ? properties->name->view() : std::string_view();
  if (auto done = append_text_line(out, title, "title line", prepared.check_texts); !done) {
    return done;
  }
  // Exactly 20 characters, because the dimension code "2D" or "3D" belongs in columns 21 and 22.
  // Changing the name means adjusting the blanks.
  static constexpr std::string_view kProgram = "    tarvex          ";
  if (prepared.has_coordinates) {
    out.append(kProgram);
    out.append(prepared.is_3d ? "3D\n" : "2D\n");
  } else {
    // A stored program line is used only without coordinates; with them, the line has to state the
    // dimension of what is written now. "_MolFileInfo" takes precedence over "_MolFileInfoLine".
    const model::PropertyValue* info = nullptr;
    if (properties != nullptr) {
      info = properties->props.get("_MolFileInfo");
      if (info == nullptr) info = properties->props.get("_MolFileInfoLine");
    }
    if (info == nullptr) {
      out.append(kProgram);
      out.push_back('\n');
    } else if (auto done = append_text_line(out, property_text(*info), "program line",
                                            prepared.check_texts);
               !done) {
      return done;
    }
  }
  const model::PropertyValue* comments =
      properties != nullptr ? properties->props.get("_MolFileComments") : nullptr;
  if (comments == nullptr) {
    out.push_back('\n');
    return {};
  }
  return append_text_line(out, property_text(*comments), "comment line", prepared.check_texts);
}

namespace {

struct SmallRingBondRows {
  std::vector<std::uint8_t> flags;
  void release_large_rows() { release_if_large(flags); }
};

core::BondStereoMarkingContext marking_context(const PreparedMolBlock& prepared) {
  return core::BondStereoMarkingContext{&prepared.topology(), &prepared.valence_rows(),
                                        &prepared.rings(), false};
}

}  // namespace

// Makes one mark per bond, in bond order. A failing bond does not end the loop: its mark stays
// empty and the first error is kept, so a caller has to look at `failure` or `check_failure`
// before using the marks.
BondMarks bond_marks(const PreparedMolBlock& prepared) {
  BondMarks out;
  const std::vector<model::Bond>& bonds = prepared.topology().bonds;
  const std::size_t count = bonds.size();
  // Every bond unmarked until its mark is made.
  out.marks.resize(count);
  const auto context = marking_context(prepared);
  // Most double bonds of a kekulized molecule lie in small rings, where the
  // ring rows tell at once that they are no stereo candidates.
  const ThreadRows<SmallRingBondRows> small_ring;
  const bool any_double = std::ranges::any_of(
      bonds, [](const model::Bond& bond) { return bond.order == model::BondOrder::Double; });
  // The flags are read below for double bonds alone, so the fill is skipped when there are none.
  if (any_double) core::fill_small_ring_bonds(prepared.rings(), count, small_ring->flags);
  core::BondStereoMarking* const marks = out.marks.data();
  for (std::uint64_t b = 0; b < count; ++b) {
    const model::BondOrder order = bonds[b].order;
    if (order == model::BondOrder::Double &&
        core::small_ring_double_bond_unmarked(context, small_ring->flags, b)) {
      continue;
    }
    auto mark = core::bond_stereo_marking(context, prepared.wedges.wedges, b, prepared.conformer);
    if (mark) {
      // Most bonds have no mark, which the row already holds.
      if (*mark != core::BondStereoMarking{}) marks[b] = *mark;
      continue;
    }
    // Only a single (or aromatic) bond's mark reads the wedge choice, and
    // without one it cannot fail: every other failure is also the check's.
    const bool reads_wedges = order == model::BondOrder::Single || order == model::BondOrder::Aromatic;
    // This has to precede the next line, which moves the error out of `mark`; here it is still
    // copied. One bond may supply both failures.
    if (!reads_wedges && !out.check_failure) out.check_failure.emplace(MolWriteError::Wedge{mark.error()});
    if (!out.failure) out.failure.emplace(MolWriteError::Wedge{std::move(mark.error())});
  }
  return out;
}

BondLineFields query_bond_line_fields(const PreparedMolBlock& prepared, std::uint64_t b,
                                      const core::BondStereoMarking& mark,
                                      std::uint32_t plain_type) {
  const model::Bond& bond = prepared.topology().bonds[b];
  BondLineFields fields;
  // A reversed mark swaps the end atoms, because a wedge is drawn from the first atom of the bond
  // line.
  fields.first = mark.reverse ? bond.end.value : bond.begin.value;
  fields.second = mark.reverse ? bond.begin.value : bond.end.value;
  if (const model::QueryBond* query = query_bond_of(prepared, bond.id.value)) {
    fields.type = query_bond_type_code(query->predicate);
    fields.topology = bond_topology_code(query->predicate);
  }
  // A type of 0 means that the query asks for nothing beyond the plain order, or that the bond has
  // no query row that counts.
  if (fields.type == 0) fields.type = plain_type;
  return fields;
}

// Relies on `aromatic_bonds` being in ascending order.
bool was_aromatic(const PreparedMolBlock& prepared, std::uint64_t bond) {
  return std::ranges::binary_search(prepared.aromatic_bonds, bond);
}

namespace {

const model::BondIsInRingLeaf* ring_leaf(const model::BondPredicate& predicate) {
  if (!predicate.is_leaf()) return nullptr;
  return std::get_if<model::BondIsInRingLeaf>(&predicate.leaf);
}

// 1 ring, 2 chain for a ring test (IsInRing or Not over it); 0 otherwise.
std::uint32_t ring_test_code(const model::BondPredicate& predicate) {
  // A ring test may itself demand false: a leaf with the value false gives 2, and `Not` over that
  // leaf gives 1 again.
  if (const auto* leaf = ring_leaf(predicate)) return leaf->value ? 1 : 2;
  if (predicate.node == PredicateNode::Not && predicate.children.size() == 1) {
    if (const auto* leaf = ring_leaf(predicate.children[0])) return leaf->value ? 2 : 1;
  }
  return 0;
}

}  // namespace

// Besides a bare ring test, accepts an `And` of two parts of which exactly one is a ring test:
// single and in a ring gives 1. With two ring tests, or with three parts, the result is 0.
std::uint32_t bond_topology_code(const model::BondPredicate& predicate) {
  if (const std::uint32_t code = ring_test_code(predicate); code != 0) return code;
  if (predicate.node == PredicateNode::And && predicate.children.size() == 2) {
    const std::uint32_t first = ring_test_code(predicate.children[0]);
    const std::uint32_t second = ring_test_code(predicate.children[1]);
    if ((first != 0) != (second != 0)) return first != 0 ? first : second;
  }
  return 0;
}

namespace {

// The query types of the format: 5 single or double, 6 single or aromatic, 7 double or aromatic,
// in either order. Any other pair becomes 8, any bond.
std::uint32_t order_pair_code(model::BondOrder a, model::BondOrder b) {
  using model::BondOrder;
  const auto is = [&](BondOrder x, BondOrder y) { return (a == x && b == y) || (a == y && b == x); };
  if (is(BondOrder::Single, BondOrder::Double)) return 5;
  if (is(BondOrder::Single, BondOrder::Aromatic)) return 6;
  if (is(BondOrder::Double, BondOrder::Aromatic)) return 7;
  return 8;
}

}  // namespace

// Returns 0 where the caller's plain type is to be used: for a single order, a bare ring test, or
// a ring test joined to one other part, whose ring half goes into the topology column. Single or
// double gives 5; a list of three orders, or a shape not recognised here, gives 8.
std::uint32_t query_bond_type_code(const model::BondPredicate& predicate) {
  if (predicate.is_leaf() && std::holds_alternative<model::BondOrderLeaf>(predicate.leaf)) return 0;
  if (ring_test_code(predicate) != 0) return 0;
  if (predicate.node == PredicateNode::And && predicate.children.size() == 2) {
    const bool first = ring_test_code(predicate.children[0]) != 0;
    const bool second = ring_test_code(predicate.children[1]) != 0;
    if (first != second) return 0;
  }
  if (predicate.is_leaf()) {
    if (const auto* in = std::get_if<model::BondOrderInLeaf>(&predicate.leaf)) {
      if (in->orders.size() == 2) return order_pair_code(in->orders[0], in->orders[1]);
      return 8;
    }
  }
  if (predicate.node == PredicateNode::Or && predicate.children.size() == 2) {
    const auto order_of = [](const model::BondPredicate& child) -> const model::BondOrderLeaf* {
      if (!child.is_leaf()) return nullptr;
      return std::get_if<model::BondOrderLeaf>(&child.leaf);
    };
    const auto* a = order_of(predicate.children[0]);
    const auto* b = order_of(predicate.children[1]);
    if (a != nullptr && b != nullptr) return order_pair_code(a->order, b->order);
  }
  return 8;
}

std::expected<std::string_view, MolWriteError> element_symbol(std::uint32_t atomic_number) {
  // The range has to be tested before the cast to eight bits, where 262 would turn into 6 and be
  // written as carbon.
  if (atomic_number > model::Element::max_atomic_number) {
    return std::unexpected(MolWriteError(MolWriteError::Value{"Atomic number not found"}));
  }
  return model::Element::from_atomic_number(static_cast<std::uint8_t>(atomic_number))->symbol();
}

namespace {

const model::AtomicNumberLeaf* atomic_number_leaf(const AtomPredicate& predicate) {
  if (!predicate.is_leaf()) return nullptr;
  return std::get_if<model::AtomicNumberLeaf>(&predicate.leaf);
}

}  // namespace

bool is_any_heavy(const AtomPredicate& predicate) {
  if (predicate.node != PredicateNode::Not || predicate.children.size() != 1) return false;
  const auto* leaf = atomic_number_leaf(predicate.children[0]);
  return leaf != nullptr && leaf->atomic_number == 1;
}

// The comparison includes the order: {6, 1} is recognised, while {1, 6} is not and is written as a
// negated atom list instead.
bool is_hetero(const AtomPredicate& predicate) {
  if (!predicate.is_leaf()) return false;
  const auto* leaf = std::get_if<model::AtomicNumberNotInLeaf>(&predicate.leaf);
  return leaf != nullptr && leaf->value == std::vector<std::uint8_t>{6, 1};
}

// Flattens nested `Or` nodes into `out`, keeping order and duplicates. On false, `out` may already
// hold some numbers, so the caller must drop it, as `atom_list_of_query` does.
bool collect_numbers(const AtomPredicate& predicate, std::vector<std::uint8_t>& out) {
  if (predicate.is_leaf()) {
    if (const auto* leaf = std::get_if<model::AtomicNumberLeaf>(&predicate.leaf)) {
      out.push_back(leaf->atomic_number);
      return true;
    }
    if (const auto* leaf = std::get_if<model::AtomTypeLeaf>(&predicate.leaf)) {
      out.push_back(leaf->atomic_number);
      return true;
    }
    if (const auto* leaf = std::get_if<model::AtomicNumberInLeaf>(&predicate.leaf)) {
      out.insert(out.end(), leaf->value.begin(), leaf->value.end());
      return true;
    }
    return false;
  }
  if (predicate.node != PredicateNode::Or) return false;
  return std::ranges::all_of(predicate.children,
                             [&](const AtomPredicate& child) { return collect_numbers(child, out); });
}

// For an `And` only the first part is examined, and its number is not compared with the row's own.
bool is_symbol_query(const model::QueryAtom& query) {
  const AtomPredicate& p = query.predicate;
  if (const auto* leaf = atomic_number_leaf(p)) return leaf->atomic_number == query.atomic_number;
  return p.node == PredicateNode::And && !p.children.empty() &&
         atomic_number_leaf(p.children[0]) != nullptr;
}

bool is_a_or_q_query(const model::QueryAtom& query) {
  return is_any_heavy(query.predicate) || is_hetero(query.predicate);
}

}  // namespace tarvex::molfile::write_detail

namespace tarvex::molfile {

using errors::DetachedWriteError;
using errors::MolWriteError;
using write_detail::property_text;

std::optional<AtomListQuery> atom_list_of_query(const model::QueryAtom& query) {
  const model::AtomPredicate& p = query.predicate;
  if (p.is_leaf()) {
    if (const auto* leaf = std::get_if<model::AtomicNumberNotInLeaf>(&p.leaf)) {
      return AtomListQuery{leaf->value, true};
    }
    if (const auto* leaf = std::get_if<model::AtomicNumberInLeaf>(&p.leaf)) {
      return AtomListQuery{leaf->value, false};
    }
    if (const auto* leaf = std::get_if<model::AtomicNumberLeaf>(&p.leaf)) {
      // A lone number equal to the row's own is no list, since the atom's symbol already says it.
      // A different number becomes a list of one.
      if (leaf->atomic_number != query.atomic_number) return AtomListQuery{{leaf->atomic_number}, false};
    }
    return std::nullopt;
  }
  bool negated = false;
  const model::AtomPredicate* inner = &p;
  if (p.node == model::PredicateNode::Not && p.children.size() == 1) {
    negated = true;
    inner = &p.children[0];
  }
  // Or(6, 7) gives {6, 7}, and `Not` around it gives the same numbers negated. One part that is
  // not about atomic numbers makes the whole query no list.
  if (inner->node != model::PredicateNode::Or) return std::nullopt;
  AtomListQuery list;
  list.negated = negated;
  for (const auto& child : inner->children) {
    if (!write_detail::collect_numbers(child, list.atomic_numbers)) return std::nullopt;
  }
  return list;
}

// The order of the tests is the precedence: an R-group label wins over the element, and a dummy
// label over the query. The "Q" test must stay ahead of the list test, because
// `atom_list_of_query` accepts that predicate too and would make it "L".
std::expected<std::string, MolWriteError> mol_block_atom_symbol(const model::Atom& atom, bool pad,
                                                                const model::QueryAtom* query) {
  std::string symbol;
  if (atom.body.props.contains("_MolFileRLabel")) {
    symbol = "R#";
  } else if (atom.atomic_number != 0) {
    auto element = write_detail::element_symbol(atom.atomic_number);
    if (!element) return std::unexpected(std::move(element.error()));
    symbol = *element;
  } else if (const model::PropertyValue* label = atom.body.props.get("dummyLabel")) {
    symbol = property_text(*label);
    if (symbol == "*" || symbol == "X") {
      symbol = "R";
    } else if (symbol.size() == 2 && symbol[0] == 'X' && symbol[1] >= 'a' && symbol[1] <= 'j' &&
               symbol[1] != 'e') {
      // The letter e is left out, so "Xe", also the symbol of xenon, stays as stored. Letters
      // after the gap need no added 1: d gives 3 + 1 = 4 and f gives 5.
      const int number = symbol[1] < 'e' ? symbol[1] - 'a' + 1 : symbol[1] - 'a';
      symbol = "R" + std::to_string(number);
    }
  } else if (query == nullptr) {
    symbol = "R";
  } else if (write_detail::is_any_heavy(query->predicate)) {
    symbol = "A";
  } else if (write_detail::is_hetero(query->predicate)) {
    symbol = "Q";
  } else if (write_detail::is_symbol_query(*query)) {
    symbol = "R";
  } else {
    symbol = atom_list_of_query(*query) ? "L" : "*";
  }
  // Padding only lengthens: a dummy label of more than three characters is returned whole.
  if (pad && symbol.size() < 3) symbol.append(3 - symbol.size(), ' ');
  return symbol;
}

}  // namespace tarvex::molfile
