/*
 * Carries a molblock's atom and bond rows from line reading to finished model rows. While a row is
 * being filled, the property setters store its texts through two lookups that reuse shared keys
 * and digit values, and turn a store's refusal into a read error; `apply_bond_type_code` settles a
 * bond's order or its pending query. At the end a table is converted by one of two routes: the
 * plain one hands over the whole buffer and drops queries, the query one moves row by row and
 * gives each row a predicate. The shared texts and the table of ready-made bond stores are built
 * on first use and only read afterwards.
 */
#include "molfile/rows.hpp"

#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvex::molfile {

using errors::MolfileReadError;

// Only a computed-list refusal carries its source across; whatever else the store reports comes
// out as the empty-key error, so a further kind of store error would need its own branch here and
// in the bond version.
model::AtomPropertyError atom_property_error(model::PropertyStoreError error) {
  if (const auto* kind = error.get_if<model::PropertyStoreError::ComputedListKind>()) {
    return model::AtomPropertyError::ComputedListKind{kind->source};
  }
  return model::AtomPropertyError::EmptyKey{};
}

model::BondPropertyError bond_property_error(model::PropertyStoreError error) {
  if (const auto* kind = error.get_if<model::PropertyStoreError::ComputedListKind>()) {
    return model::BondPropertyError::ComputedListKind{kind->source};
  }
  return model::BondPropertyError::EmptyPropertyKey{};
}

namespace {

// The keys the reader stores on nearly every atom and bond, and the small
// numbers they hold, made once: a copy of a shared text costs a count where
// a new one costs an allocation (a drug record stores several per bond).
struct SharedTexts {
  // Position links this table to `keys`: the constructor fills `keys` in the same order, and
  // `key_text` uses the index found here to read there.
  static constexpr std::string_view kKeys[] = {
      "_MolFileBondType", "_MolFileBondStereo", "molStereoCare",   "molParity",
      "molReactStatus",   "molTotValence",      "molRxnRole",      "molRxnComponent",
      "molRxnExachg",     "_MolFileInfo",       "_MolFileComments", "_MolFileChiralFlag"};
  std::vector<model::PropertyText> keys;
  std::vector<model::PropertyValue> digits;  // "0" to "9"
  SharedTexts() {
    for (const std::string_view key : kKeys) keys.emplace_back(key);
    // Filled in ascending order so that the index is the digit itself: `digits[7]` holds the value
    // of "7".
    for (char digit = '0'; digit <= '9'; ++digit) {
      digits.push_back(model::property_value_from_str(std::string_view(&digit, 1)));
    }
  }
};

// The function-local static is built by the first call, and the language makes that safe when
// several threads arrive together.
const SharedTexts& shared_texts() {
  static const SharedTexts texts;
  return texts;
}

model::PropertyText key_text(std::string_view key) {
  // The names are matched against the constant table (lengths first, so
  // most names are passed over without comparing bytes); the shared store
  // is touched only for a hit.
  constexpr std::size_t kCount = std::size(SharedTexts::kKeys);
  // For "molParity" (9 characters) the names of 16, 18 and 13 characters are passed over by length
  // and `keys[3]` is returned. A key outside the table, such as "_MolFileAtomQuery", gets a text
  // of its own on each call.
  for (std::size_t k = 0; k < kCount; ++k) {
    const std::string_view name = SharedTexts::kKeys[k];
    if (name.size() == key.size() && name == key) return shared_texts().keys[k];
  }
  return model::PropertyText(key);
}

model::PropertyValue value_text(std::string_view value) {
  // The size test comes first, so an empty value never has its first character read. Only a lone
  // digit is shared: "7" gives index 7, while "10", "-1" and "" take the general path below.
  if (value.size() == 1 && value[0] >= '0' && value[0] <= '9') {
    return shared_texts().digits[static_cast<std::size_t>(value[0] - '0')];
  }
  return model::property_value_from_str(value);
}

}  // namespace

std::expected<void, MolfileReadError> set_atom_property(AtomRowView row, std::string_view key,
                                                        model::PropertyValue value) {
  if (auto stored = row.atom.body.props.insert(key_text(key), std::move(value));
      !stored) {
    return std::unexpected(
        MolfileReadError::AtomProperty{atom_property_error(std::move(stored.error()))});
  }
  return {};
}

std::expected<void, MolfileReadError> set_atom_text(AtomRowView row, std::string_view key,
                                                    std::string_view value) {
  return set_atom_property(row, key, value_text(value));
}

std::expected<void, MolfileReadError> set_bond_text(BondRowView row, std::string_view key,
                                                    std::string_view value) {
  if (auto stored =
          row.bond.properties.insert(key_text(key), value_text(value));
      !stored) {
    return std::unexpected(
        MolfileReadError::BondValue{bond_property_error(std::move(stored.error()))});
  }
  return {};
}

std::expected<void, MolfileReadError> set_molecule_text(model::PropertyStore& props,
                                                        std::string_view key,
                                                        std::string_view value) {
  return set_molecule_property(props, key, value_text(value));
}

std::expected<void, MolfileReadError> set_molecule_property(model::PropertyStore& props,
                                                            std::string_view key,
                                                            model::PropertyValue value) {
  // The molecule's own error kind wraps the store error as it is, so no translation is needed as
  // for atoms and bonds.
  if (auto stored = props.insert(key_text(key), std::move(value)); !stored) {
    return std::unexpected(MolfileReadError::MoleculeProperty{std::move(stored.error())});
  }
  return {};
}

std::span<const model::PropertyStore> bond_line_property_table() {
  // Row `type`, column 0 without a stereo field, else 1 + the stereo value.
  // Never destroyed: the lasting blocks stay reachable from it until the
  // process ends (a destroyed table would leave them unreachable, a leak).
  static const std::vector<model::PropertyStore>& stores = *new std::vector<model::PropertyStore>([] {
    const SharedTexts& shared = shared_texts();
    std::vector<model::PropertyStore> out(10 * 11);
    for (std::size_t t = 0; t < 10; ++t) {
      for (std::size_t column = 0; column < 11; ++column) {
        // Type 2 with stereo 1 lies in column 2, at 2 * 11 + 2 = 24; type 2 without a stereo field
        // lies at 22.
        model::PropertyStore& store = out[t * 11 + column];
        // Neither key is empty or a computed list: the inserts succeed.
        (void)store.insert(key_text("_MolFileBondType"), shared.digits[t]);
        // Column 0 keeps the stereo key absent, which differs from column 1, where it is present
        // with the value "0".
        if (column > 0) (void)store.insert(key_text("_MolFileBondStereo"), shared.digits[column - 1]);
        // Every bond read holds one of these: it takes and drops it uncounted.
        store.make_lasting();
      }
    }
    return out;
  }());
  return stores;
}

// Both numbers must be 0 to 9, since the index is not checked: type 1 with stereo 10 would give
// 22, the entry of type 2 without stereo.
const model::PropertyStore& bond_line_properties(std::uint32_t type,
                                                 std::optional<std::uint32_t> stereo) {
  return bond_line_property_table()[type * 11 + (stereo ? *stereo + 1 : 0)];
}

// To be asked before either table is converted to plain rows, because `take_rows` clears the
// queries this looks for.
bool any_pending_query(const MolfileAtomRows& atoms, const MolfileBondRows& bonds) {
  return atoms.any_query() || bonds.any_query();
}

std::vector<model::Atom> atom_rows_to_atom_data(MolfileAtomRows&& rows, std::uint64_t first_id) {
  std::vector<model::Atom> atoms = rows.take_rows();
  // The table numbered its rows from 0 as they were added, so a zero `first_id` needs no pass.
  // With `first_id` 5, three rows become 5, 6 and 7.
  if (first_id != 0) {
    for (std::size_t i = 0; i < atoms.size(); ++i) atoms[i].id = model::AtomId(first_id + i);
  }
  return atoms;
}

std::vector<model::Bond> bond_rows_to_bond_data(MolfileBondRows&& rows, std::uint64_t first_id) {
  std::vector<model::Bond> bonds = rows.take_rows();
  if (first_id != 0) {
    // Only the bond's own id is rewritten; its other fields stay as read.
    for (std::size_t i = 0; i < bonds.size(); ++i) bonds[i].id = model::BondId(first_id + i);
  }
  return bonds;
}

// Contents are moved out one row at a time, so the table keeps its size but holds spent rows
// afterwards, also when an error ends the loop early. It is not to be converted again.
std::expected<std::vector<model::QueryAtom>, MolfileReadError> atom_rows_to_query_atoms(
    MolfileAtomRows&& rows, std::uint64_t first_id) {
  std::vector<model::QueryAtom> atoms;
  atoms.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const AtomRowView row = rows[i];
    model::QueryAtom query;
    query.id = model::AtomId(first_id + atoms.size());
    query.atomic_number = row.atom.atomic_number;
    if (row.query) {
      // The mark is written into the row's body, so it has to come before that body is moved into
      // the query atom below.
      if (auto marked = set_atom_text(row, "_MolFileAtomQuery", "1"); !marked) {
        return std::unexpected(std::move(marked.error()));
      }
      query.predicate = std::move(*row.query);
      query.predicate_origin = model::PredicateOrigin::Explicit;
    } else {
      // A row read as carbon, without a query, gets a predicate on atomic number 6.
      query.predicate = model::AtomPredicate::of(model::AtomicNumberLeaf{row.atom.atomic_number});
      query.predicate_origin = model::PredicateOrigin::CarrierDerived;
    }
    query.body = std::move(row.atom.body);
    atoms.push_back(std::move(query));
  }
  return atoms;
}

// Codes for an order leave `row.query` alone and codes for a query leave `bond.order` alone. The
// row is therefore expected to be fresh: code 1 applied after code 5 would still leave the
// single-or-double query pending.
void apply_bond_type_code(BondRowView row, std::uint32_t type, bool hydrogen_code) {
  using model::BondOrder;
  const auto order_in = [](BondOrder a, BondOrder b) {
    return model::BondPredicate::of(model::BondOrderInLeaf{{a, b}});
  };
  model::Bond& bond = row.bond;
  switch (type) {
    case 0:
      // Not a query by itself, so code 0 does not turn the molecule into a query graph. If another
      // row does, `bond_order_predicate` makes this bond an any-bond predicate marked as derived.
      bond.order = BondOrder::Unspecified;
      return;
    case 1:
      bond.order = BondOrder::Single;
      return;
    case 2:
      bond.order = BondOrder::Double;
      return;
    case 3:
      bond.order = BondOrder::Triple;
      return;
    case 4:
      bond.order = BondOrder::Aromatic;
      bond.is_aromatic = true;
      return;
    case 5:
      row.query = order_in(BondOrder::Single, BondOrder::Double);
      return;
    case 6:
      row.query = order_in(BondOrder::Single, BondOrder::Aromatic);
      return;
    case 7:
      row.query = order_in(BondOrder::Double, BondOrder::Aromatic);
      return;
    case 9:
      bond.order = BondOrder::Dative;
      return;
    case 10:
      // Without `hydrogen_code`, 10 is treated like 8 or 11 and reaches the any-bond query after
      // the switch.
      if (hydrogen_code) {
        bond.order = BondOrder::Hydrogen;
        return;
      }
      break;
    default:
      break;
  }
  row.query = model::BondPredicate::of(model::BondAnyLeaf{});
}

model::BondPredicate bond_order_predicate(model::BondOrder order) {
  if (order == model::BondOrder::Unspecified) return model::BondPredicate::of(model::BondAnyLeaf{});
  return model::BondPredicate::of(model::BondOrderLeaf{order});
}

// Unlike the atom version this stores no marker property, so nothing here can be refused and the
// rows are returned without an error type.
std::vector<model::QueryBond> bond_rows_to_query_bonds(MolfileBondRows&& rows,
                                                       std::uint64_t first_id) {
  std::vector<model::QueryBond> bonds;
  bonds.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const BondRowView row = rows[i];
    model::QueryBond query;
    // The id sits in the model bond that the query row takes over, so it is set there, before the
    // move.
    row.bond.id = model::BondId(first_id + bonds.size());
    if (row.query) {
      query.predicate = std::move(*row.query);
      query.predicate_origin = model::PredicateOrigin::Explicit;
    } else {
      // Reads the order while the bond is still in the row; it must stay ahead of the move below.
      query.predicate = bond_order_predicate(row.bond.order);
      query.predicate_origin = model::PredicateOrigin::CarrierDerived;
    }
    query.bond = std::move(row.bond);
    bonds.push_back(std::move(query));
  }
  return bonds;
}

}  // namespace tarvex::molfile
