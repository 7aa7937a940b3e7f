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

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "molfile/molfile_errors.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/query.hpp"
#include "model/query_predicate.hpp"

namespace tarvex::molfile {

// One working row held on its own (a V3000 line read before it joins the
// table). The constructors are written out so that a new row sets its fields
// alone, where value-initialising an aggregate first clears the whole row
// (the absent query included, over a hundred bytes that are never read).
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

// A working row where it lies, in a table or on its own: the model row and
// its pending query. Passed by value; valid while the table does not grow.
struct AtomRowView {
  AtomRowView(model::Atom& a, std::optional<model::AtomPredicate>& q) : atom(a), query(q) {}
  AtomRowView(MolfileAtomRow& row) : atom(row.atom), query(row.query) {}
  model::Atom& atom;
  std::optional<model::AtomPredicate>& query;
};

struct BondRowView {
  BondRowView(model::Bond& b, std::optional<model::BondPredicate>& q) : bond(b), query(q) {}
  BondRowView(MolfileBondRow& row) : bond(row.bond), query(row.query) {}
  model::Bond& bond;
  std::optional<model::BondPredicate>& query;
};

// The working rows of a connection table. The model rows and the pending
// queries are kept apart, so that a record without queries hands its model
// rows over whole (a move of the buffer) instead of row by row.
template <class Row, class Predicate, class View, class Single>
class MolfileRowTable {
 public:
  [[nodiscard]] std::size_t size() const { return rows_.size(); }
  [[nodiscard]] bool empty() const { return rows_.empty(); }
  View operator[](std::size_t i) { return View(rows_[i], queries_[i]); }
  [[nodiscard]] const Row& row(std::size_t i) const { return rows_[i]; }
  [[nodiscard]] std::span<Row> rows() { return rows_; }
  [[nodiscard]] std::span<const Row> rows() const { return rows_; }
  // A new row takes its position as its id. Inlined into the readers' line
  // loops, which write the row's other fields right after.
  [[gnu::always_inline]] View emplace_back() {
    const std::size_t index = rows_.size();
    Row& row = rows_.emplace_back();
    row.id = decltype(row.id)(index);
    queries_.emplace_back();
    return View(row, queries_.back());
  }
  void push_back(Single&& single) {
    const std::size_t index = rows_.size();
    Row& row = rows_.emplace_back(std::move(single_row(single)));
    row.id = decltype(row.id)(index);
    queries_.push_back(std::move(single.query));
  }
  void reserve(std::size_t count) {
    rows_.reserve(count);
    queries_.reserve(count);
  }
  [[nodiscard]] bool any_query() const {
    for (const auto& query : queries_) {
      if (query) return true;
    }
    return false;
  }
  // The model rows (each with its position as id), the table left empty:
  // the buffer goes with them.
  std::vector<Row> take_rows() {
    queries_.clear();
    return std::move(rows_);
  }
  // Empties the table; a table grown beyond `keep` rows lets its memory go.
  void release(std::size_t keep) {
    if (rows_.capacity() > keep || queries_.capacity() > keep) {
      *this = MolfileRowTable();
    } else {
      rows_.clear();
      queries_.clear();
    }
  }

 private:
  static Row& single_row(Single& single) {
    if constexpr (requires { single.atom; }) {
      return single.atom;
    } else {
      return single.bond;
    }
  }
  std::vector<Row> rows_;
  std::vector<std::optional<Predicate>> queries_;
};

using MolfileAtomRows =
    MolfileRowTable<model::Atom, model::AtomPredicate, AtomRowView, MolfileAtomRow>;
using MolfileBondRows =
    MolfileRowTable<model::Bond, model::BondPredicate, BondRowView, MolfileBondRow>;

// A property store's refusal as the error of the owner's kind.
model::AtomPropertyError atom_property_error(model::PropertyStoreError error);
model::BondPropertyError bond_property_error(model::PropertyStoreError error);

// Property setters of the readers; the store's refusal comes back as the
// atom-property, bond-value or molecule-property error of the read.
std::expected<void, errors::MolfileReadError> set_atom_property(AtomRowView row,
                                                                std::string_view key,
                                                                model::PropertyValue value);
std::expected<void, errors::MolfileReadError> set_atom_text(AtomRowView row,
                                                            std::string_view key,
                                                            std::string_view value);
std::expected<void, errors::MolfileReadError> set_bond_text(BondRowView row,
                                                            std::string_view key,
                                                            std::string_view value);
std::expected<void, errors::MolfileReadError> set_molecule_text(model::PropertyStore& props,
                                                                std::string_view key,
                                                                std::string_view value);
std::expected<void, errors::MolfileReadError> set_molecule_property(model::PropertyStore& props,
                                                                    std::string_view key,
                                                                    model::PropertyValue value);

// Sets the order, or the pending query, of a bond-type code of either
// dialect: 0 unspecified, 1-3 single to triple, 4 aromatic (flagged so), 9
// dative and, where `hydrogen_code`, 10 hydrogen; 5-7 the order pairs
// single or double, single or aromatic, double or aromatic; any other code
// any bond.
void apply_bond_type_code(BondRowView row, std::uint32_t type, bool hydrogen_code);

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
bool any_pending_query(const MolfileAtomRows& atoms, const MolfileBondRows& bonds);

// Model rows with ids counted from `first_id`; pending queries are dropped.
// The rows and their buffer go with the result; the table is left empty.
std::vector<model::Atom> atom_rows_to_atom_data(MolfileAtomRows&& rows,
                                                std::uint64_t first_id = 0);
std::vector<model::Bond> bond_rows_to_bond_data(MolfileBondRows&& rows,
                                                std::uint64_t first_id = 0);

// Query rows: a pending query becomes the explicit predicate (and the atom
// gains `_MolFileAtomQuery` = "1"); otherwise the predicate is generated:
// the atom's atomic number, the bond's order (any bond for an unspecified
// order).
std::expected<std::vector<model::QueryAtom>, errors::MolfileReadError> atom_rows_to_query_atoms(
    MolfileAtomRows&& rows, std::uint64_t first_id = 0);
std::vector<model::QueryBond> bond_rows_to_query_bonds(MolfileBondRows&& rows,
                                                       std::uint64_t first_id = 0);

// The predicate generated from a bond order: any bond for an unspecified
// order, else the order itself.
model::BondPredicate bond_order_predicate(model::BondOrder order);

}  // namespace tarvex::molfile
