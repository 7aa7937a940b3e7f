// The readers' working atom and bond rows and their conversion into model
// rows at the end of a read.
//
// A working row is a model row plus an optional pending query (an atom list,
// a query symbol, a count test, a query bond type). A molblock without any
// pending query becomes a concrete molecule, whose rows drop the (absent)
// queries; otherwise it becomes a query graph: rows with a pending query keep
// it as their file-given ("explicit") predicate, the others get one built
// from their own fields ("generated").
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/molfile_errors.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/query.hpp"
#include "model/query_predicate.hpp"

namespace tarvex::molfile {

// The rows are made one per line with `emplace_back()`: their constructors
// are written out so that a new row sets its fields alone, where
// value-initialising an aggregate first clears the whole row (the absent
// query included, over a hundred bytes that are never read).
struct MolfileAtomRow {
  MolfileAtomRow() {}
  model::Atom atom;
  std::optional<model::AtomPredicate> query;
};

struct MolfileBondRow {
  MolfileBondRow() {}
  model::Bond bond;
  std::optional<model::BondPredicate> query;
};

// A property store's refusal as the error of the owner's kind.
model::AtomPropertyError atom_property_error(model::PropertyStoreError error);
model::BondPropertyError bond_property_error(model::PropertyStoreError error);

// Property setters of the readers; the store's refusal comes back as the
// atom-property, bond-value or molecule-property error of the read.
std::expected<void, errors::MolfileReadError> set_atom_property(MolfileAtomRow& row,
                                                                std::string_view key,
                                                                model::PropertyValue value);
std::expected<void, errors::MolfileReadError> set_atom_text(MolfileAtomRow& row,
                                                            std::string_view key,
                                                            std::string_view value);
std::expected<void, errors::MolfileReadError> set_bond_text(MolfileBondRow& row,
                                                            std::string_view key,
                                                            std::string_view value);
std::expected<void, errors::MolfileReadError> set_molecule_text(model::PropertyStore& props,
                                                                std::string_view key,
                                                                std::string_view value);

// The properties a V2000 bond line gives most bonds: "_MolFileBondType"
// (0 to 9) and, when the line has one, "_MolFileBondStereo" (0 to 9), the
// store `set_bond_text` would fill. One store per combination is made once
// and shared: a bond takes a count instead of an allocation, and a later
// write copies the store first. Assigning the shared store to a bond's own
// (rather than taking a copy and moving it) costs the count alone.
const model::PropertyStore& bond_line_properties(std::uint32_t type,
                                                 std::optional<std::uint32_t> stereo);
// The same stores as one table, taken once by a reader of many bond lines:
// entry `type * 11` without a stereo field, `type * 11 + 1 + stereo` with one.
std::span<const model::PropertyStore> bond_line_property_table();

// Whether any row carries a pending query.
bool any_pending_query(const std::vector<MolfileAtomRow>& atoms,
                       const std::vector<MolfileBondRow>& bonds);

// Model rows with ids counted from `first_id`; pending queries are dropped.
// These take the rows' contents and leave the caller their (moved-from)
// rows and buffer, which a reader keeps for the next record.
std::vector<model::Atom> atom_rows_to_atom_data(std::vector<MolfileAtomRow>&& rows,
                                                std::uint64_t first_id = 0);
std::vector<model::Bond> bond_rows_to_bond_data(std::vector<MolfileBondRow>&& rows,
                                                std::uint64_t first_id = 0);

// Query rows: a pending query becomes the explicit predicate (and the atom
// gains `_MolFileAtomQuery` = "1"); otherwise the predicate is generated:
// the atom's atomic number, the bond's order (any bond for an unspecified
// order).
std::expected<std::vector<model::QueryAtom>, errors::MolfileReadError> atom_rows_to_query_atoms(
    std::vector<MolfileAtomRow>&& rows, std::uint64_t first_id = 0);
std::vector<model::QueryBond> bond_rows_to_query_bonds(std::vector<MolfileBondRow>&& rows,
                                                       std::uint64_t first_id = 0);

// The predicate generated from a bond order: any bond for an unspecified
// order, else the order itself.
model::BondPredicate bond_order_predicate(model::BondOrder order);

}  // namespace tarvex::molfile
