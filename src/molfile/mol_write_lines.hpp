// Pieces the V2000 and V3000 block writers share: fixed-column numbers,
// property reads with the writer's errors, the atom facts both blocks
// print (valence field, parity, radical code), the query rows of an atom or
// bond and each bond's stereo mark. Internal to the molblock writer.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stereo/bond_stereo_marking.hpp"
#include "errors/io/mol_write_errors.hpp"
#include "molfile/mol_write.hpp"

namespace tarvex::molfile::write_detail {

// Appends the text [first, end) right-aligned in `width` columns, in one
// append: the `room` bytes before `first` are free for the blanks.
inline void append_right_aligned(std::string& out, char* first, const char* end,
                                 std::size_t room, std::size_t width) {
  const auto length = static_cast<std::size_t>(end - first);
  if (length < width) {
    const std::size_t pad = width - length;
    if (pad > room) {
      out.append(pad, ' ');
    } else {
      first -= pad;
      std::fill(first, first + pad, ' ');
    }
  }
  out.append(first, static_cast<std::size_t>(end - first));
}

// I(w): the decimal value right-aligned in `width` columns (wider values
// whole).
template <class Integer>
void append_int(std::string& out, Integer value, std::size_t width) {
  constexpr std::size_t kPadRoom = 32;
  char buffer[kPadRoom + 24];
  char* const digits = buffer + kPadRoom;
  const auto [end, ec] = std::to_chars(digits, buffer + sizeof buffer, value);
  (void)ec;
  append_right_aligned(out, digits, end, kPadRoom, width);
}

// The value in fixed notation with `decimals` digits after the point,
// correctly rounded, right-aligned in `width` columns (0: no padding).
// A value that rounds to zero is written as zero, without a sign.
void append_fixed(std::string& out, double value, int decimals, std::size_t width);
// The same with the sign of the value kept ("-0.000" for -0.0).
void append_exact_fixed(std::string& out, double value, int decimals, std::size_t width);

// T(w): the text cut to `width` bytes or padded with blanks to it.
void append_padded(std::string& out, std::string_view text, std::size_t width);

// The text of a property value (never fails).
std::string property_text(const model::PropertyValue& value);

// A property read as an unsigned 32-bit number (UnsignedProperty on failure).
std::expected<std::uint32_t, errors::MolWriteError> read_u32(const model::PropertyValue& value);

// An atom or bond property read as a signed 32-bit number; 0 when absent. A
// UInt beyond the signed range is `UnsignedPropertyOverflow`.
std::expected<std::int32_t, errors::MolWriteError> read_i32_property(
    const model::PropertyStore& store, std::string_view key, std::optional<std::uint64_t> atom,
    std::optional<std::uint64_t> bond);

// The same read of a value already looked up (null: absent).
std::expected<std::int32_t, errors::MolWriteError> read_i32_value(
    const model::PropertyValue* value, std::string_view key, std::optional<std::uint64_t> atom,
    std::optional<std::uint64_t> bond);

// The atom properties the V2000 lines read, found in one pass over the store.
struct AtomWriteKeys {
  const model::PropertyValue* rlabel = nullptr;     // "_MolFileRLabel"
  const model::PropertyValue* role = nullptr;       // "molRxnRole"
  const model::PropertyValue* component = nullptr;  // "molRxnComponent"
  const model::PropertyValue* value = nullptr;      // "molFileValue"
  const model::PropertyValue* alias = nullptr;      // "molFileAlias"
  const model::PropertyValue* pxa = nullptr;        // "_MolFile_PXA"
};
AtomWriteKeys atom_write_keys(const model::PropertyStore& store);

// A detached line-writer failure as the writer's error.
errors::MolWriteError detached(errors::DetachedWriteError error);

// The query row of an atom or bond, when the molecule is a query record and
// the row is a query (not a plain row).
const model::QueryAtom* query_atom_of(const PreparedMolBlock& prepared, std::uint64_t atom);
const model::QueryBond* query_bond_of(const PreparedMolBlock& prepared, std::uint64_t bond);

// Neighbours plus stored and implicit hydrogens (negative counts as 0).
std::int64_t total_degree(const PreparedMolBlock& prepared, std::uint64_t atom);

// The V2000 valence field (0 for none; 15 for a valence of zero).
std::expected<std::uint32_t, errors::MolWriteError> valence_field(const PreparedMolBlock& prepared,
                                                                  std::uint64_t atom);

// The parity of every atom from 3D coordinates, or all 0 without them.
std::vector<std::uint8_t> atom_parities(const PreparedMolBlock& prepared);

// 2 for an odd, 3 for an even number of radical electrons; 0 when the atom
// has none or stands alone with no hydrogens.
std::uint32_t radical_code(const PreparedMolBlock& prepared, std::uint64_t atom);

// The molecule's chiral flag ("_MolFileChiralFlag", 0 when absent).
std::expected<std::uint32_t, errors::MolWriteError> chiral_flag(const PreparedMolBlock& prepared);

// The three header lines, each ending in a line feed.
void append_header(std::string& out, const PreparedMolBlock& prepared);

// Each bond's mark without the wedge choice: only its failure matters.
std::expected<void, errors::MolWriteError> check_bond_directions(const PreparedMolBlock& prepared);

// The stereo mark of every bond, in bond order.
std::expected<std::vector<core::BondStereoMarking>, errors::MolWriteError> bond_marks(
    const PreparedMolBlock& prepared);

// Whether the bond was aromatic in the input.
bool was_aromatic(const PreparedMolBlock& prepared, std::uint64_t bond);

// A query bond's ring test: 1 ring, 2 chain, 0 none.
std::uint32_t bond_topology_code(const model::BondPredicate& predicate);

// A query bond's type code (5 to 8), or 0 when the order decides.
std::uint32_t query_bond_type_code(const model::BondPredicate& predicate);

// The element symbol of an atomic number, or `Value` "Atomic number not found".
std::expected<std::string_view, errors::MolWriteError> element_symbol(std::uint32_t atomic_number);

// The atom's query row is one of the symbol forms A, Q or R (its own element
// or an And led by an element).
bool is_symbol_query(const model::QueryAtom& query);

// The atom's query row is "A" (any heavy atom) or "Q" (any hetero atom).
bool is_a_or_q_query(const model::QueryAtom& query);

// Collects the atomic numbers of an Or of element tests (false for any other
// child).
bool collect_numbers(const model::AtomPredicate& predicate, std::vector<std::uint8_t>& out);
bool is_any_heavy(const model::AtomPredicate& predicate);
bool is_hetero(const model::AtomPredicate& predicate);

}  // namespace tarvex::molfile::write_detail
