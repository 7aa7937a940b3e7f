/*
 * Builds the product molecules of a reaction for one combination of template matches. For each
 * product template, the template's atoms and bonds are laid down first; then each reactant in turn
 * has its matched atoms mapped onto product atoms by map number, its values transferred where the
 * template left them open, and its unmatched remainder copied by a breadth-first walk.
 * ProductUnderConstruction is the state shared by these steps, with origin lists paired index by
 * index with its atom and bond rows, while a ReactantAtomMapping lives for one reactant. Template
 * stereo groups, directions, valences and radicals follow after the last reactant.
 */
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "core/elements/radicals.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/bond_dirs.hpp"
#include "core/stereo/legacy_properties.hpp"
#include "core/values/property_i32.hpp"
#include "core/values/property_numeric.hpp"
#include "reactions/product_state.hpp"
#include "reactions/products.hpp"
#include "smarts/query_adjacency.hpp"

namespace tarvex::reactions {

using ProductError = ReactionProductError;

// Keeps four parallel lists in step: atoms, pending_neighbors, removed_atoms and atom_origins each
// gain one entry, so the returned index fits all of them. The incoming id is overwritten with the
// new row number: a copied reactant atom with id 7 becomes atom 12 when twelve rows exist already.
// Template atoms arrive without an origin and may receive one later in transfer_matched_atom.
std::uint64_t ProductUnderConstruction::add_atom(model::Atom atom,
                                                 std::optional<ReactantOrigin> origin) {
  const std::uint64_t index = edit.atoms.size();
  atom.id = model::AtomId{static_cast<std::uint32_t>(index)};
  edit.atoms.push_back(std::move(atom));
  edit.pending_neighbors.emplace_back();
  edit.removed_atoms.push_back(false);
  atom_origins.push_back(origin);
  return index;
}

// Scans only the neighbour row of `a`. An `a` without a row gives none rather than an error.
std::optional<std::uint64_t> ProductUnderConstruction::bond_between(std::uint64_t a,
                                                                    std::uint64_t b) const {
  if (a >= edit.pending_neighbors.size()) return std::nullopt;
  for (const model::AdjacencyEntry& entry : edit.pending_neighbors[a]) {
    if (entry.neighbor.index() == b) return entry.bond.index();
  }
  return std::nullopt;
}

// The bond row is narrowed to the 32-bit id type only when one is given, so an absent bond stays
// distinct from bond 0.
ReactionProductError product_invariant(std::string_view stage, std::string_view detail,
                                       std::optional<std::uint64_t> reactant_atom,
                                       std::optional<std::uint64_t> product_atom,
                                       std::optional<std::uint64_t> bond) {
  std::optional<model::BondId> bond_id;
  if (bond) bond_id = model::BondId{static_cast<std::uint32_t>(*bond)};
  return ProductError::Invariant{stage, detail, reactant_atom, product_atom, bond_id};
}

// The counterpart of bond_between for a reactant: it reads the built adjacency of a finished
// topology, not the pending neighbour rows of the product being edited.
std::optional<std::uint64_t> reactant_bond_between(const model::TopologyBlock& reactant,
                                                   std::uint64_t a, std::uint64_t b) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(reactant.adjacency, a)) {
    if (entry.neighbor.index() == b) return entry.bond.index();
  }
  return std::nullopt;
}

// The typed field wins, and the property is parsed only when that field is empty. An atom with
// neither gives an empty optional, which is a success, whereas a property that does not convert to
// an integer is an error naming the atom.
std::expected<std::optional<std::int32_t>, ReactionProductError> read_inversion_flag(
    const model::Atom& atom) {
  if (atom.body.mol_inversion_flag) return *atom.body.mol_inversion_flag;
  const model::PropertyValue* stored = atom.body.props.get(kInversionFlagKey);
  if (stored == nullptr) return std::nullopt;
  auto value = core::property_value_as_i32(*stored);
  if (!value) {
    return std::unexpected(ProductError::PropertyInt{atom.id, kInversionFlagKey,
                                                     std::move(value.error())});
  }
  return *value;
}

namespace {

// Either key opens a template row to the reactant, even when the atom has an element or the bond
// an order: the atom key lets transfer_matched_atom replace the element, and the bond key lets the
// reactant's bond order replace the template's.
constexpr std::string_view kMolFileAtomQueryKey = "_MolFileAtomQuery";
constexpr std::string_view kMolFileBondQueryKey = "_MolFileBondQuery";

// A missing key counts as success, so callers can clear keys without looking first. The same holds
// for remove_bond_key.
std::expected<void, ProductError> remove_atom_key(model::Atom& atom, std::string_view key) {
  if (!atom.body.props.contains(key)) return {};
  if (auto ok = model::remove_computed_property(atom.body.props, key); !ok) {
    return std::unexpected(ProductError::AtomProperty{core::atom_property_error(ok.error())});
  }
  return {};
}

std::expected<void, ProductError> set_atom_key(model::Atom& atom, std::string_view key,
                                               model::PropertyValue value) {
  if (auto ok = atom.body.props.insert(model::PropertyText(key), std::move(value)); !ok) {
    return std::unexpected(ProductError::AtomProperty{core::atom_property_error(ok.error())});
  }
  return {};
}

std::expected<void, ProductError> set_bond_key(model::Bond& bond, std::string_view key,
                                               model::PropertyValue value) {
  if (auto ok = bond.properties.insert(model::PropertyText(key), std::move(value)); !ok) {
    return std::unexpected(ProductError::BondValue{core::bond_property_error(ok.error())});
  }
  return {};
}

std::expected<void, ProductError> remove_bond_key(model::Bond& bond, std::string_view key) {
  if (!bond.properties.contains(key)) return {};
  if (auto ok = model::remove_computed_property(bond.properties, key); !ok) {
    return std::unexpected(ProductError::BondValue{core::bond_property_error(ok.error())});
  }
  return {};
}

std::uint32_t narrow_id(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

// The bond order's valence contribution used when a template bond takes a
// query reactant bond's order; none for orders without one.
std::optional<double> bond_order_value(model::BondOrder order) {
  using O = model::BondOrder;
  // Only the difference between two of these values is used: double against single gives 1.0,
  // aromatic against single 0.5. Orders that return 0.0 can still be compared, whereas an order
  // that falls to the default makes the caller fail with a bad bond type.
  switch (order) {
    case O::Single:
    case O::DativeOne:
    case O::Dative:
      return 1.0;
    case O::Double:
      return 2.0;
    case O::Triple:
      return 3.0;
    case O::Quadruple:
      return 4.0;
    case O::Quintuple:
      return 5.0;
    case O::Hextuple:
      return 6.0;
    case O::OneAndHalf:
    case O::Aromatic:
      return 1.5;
    case O::TwoAndHalf:
      return 2.5;
    case O::ThreeAndHalf:
      return 3.5;
    case O::FourAndHalf:
      return 4.5;
    case O::FiveAndHalf:
      return 5.5;
    case O::Unspecified:
    case O::Ionic:
    case O::Hydrogen:
    case O::Zero:
      return 0.0;
    default:
      return std::nullopt;
  }
}

// Compares the direction alone and leaves the order to the caller; template_side_directed rules
// out double bonds but accepts other orders.
bool is_directed_single(model::BondDirection direction) {
  return direction == model::BondDirection::EndDownRight ||
         direction == model::BondDirection::EndUpRight;
}

// The map number of a reactant template atom, 0 when it has none.
std::expected<std::int32_t, ProductError> reactant_template_map(const model::QueryAtom& atom,
                                                                std::uint64_t reactant_index) {
  // A missing map number and a stored 0 become the same value here, which is enough for collecting
  // bonded pairs. Code that has to tell the two apart calls template_atom_map_number directly.
  auto map = template_atom_map_number(atom, ReactionRole::Reactant, reactant_index);
  if (!map) return std::unexpected(ProductError::TemplateProperty{std::move(map.error())});
  return map->value_or(0);
}

// ---- the template as the product skeleton ------------------------------------

std::expected<void, ProductError> add_template_atoms(ProductUnderConstruction& product,
                                                     const model::QueryGraph& graph,
                                                     std::uint64_t t) {
  // The product is still empty when this loop starts, so template atom i becomes product atom i.
  // add_template_bonds relies on that when it uses template indices as product atom ids.
  for (std::size_t i = 0; i < graph.atoms.size(); ++i) {
    const model::QueryAtom& source = graph.atoms[i];
    if (source.non_element) {
      return std::unexpected(ProductError::CarrierIdentity{
          model::NonElementAtomicNumber(source.id, source.atomic_number)});
    }
    model::Atom atom;
    atom.atomic_number = source.atomic_number;
    atom.body = source.body;
    // Each atom starts without a chiral tag, even if the template carries one. The template's tag
    // is restored further down only for an inversion flag of 4; other tags have to come from the
    // later steps that look at the matched reactant.
    atom.body.chiral_tag = model::ChiralTag::Unspecified;
    const std::uint64_t p = product.add_atom(std::move(atom), std::nullopt);
    // A reference into the atom list, valid until the next add_atom may move the rows, which
    // happens in the next iteration at the earliest.
    model::Atom& row = product.edit.atoms[p];
    auto map = template_atom_map_number(source, ReactionRole::Product, t);
    if (!map) return std::unexpected(ProductError::TemplateProperty{std::move(map.error())});
    if (*map) {
      // One map number may stand on several product atoms, hence a list: number 3 on atoms 1 and 5
      // gives {1, 5}, and a reactant atom matched under 3 then survives as both. The number itself
      // moves from atom_map to kOldMapKey, so it stops being an active map number but can still be
      // looked up by the neighbour walk and the stereo group step.
      product.map_table[**map].push_back(p);
      if (auto ok = remove_atom_key(row, kAtomMapKey); !ok) return ok;
      row.body.atom_map.reset();
      if (auto ok = set_atom_key(row, kOldMapKey, model::PropertyValue::int32(**map)); !ok) {
        return ok;
      }
    }
    // The same precedence as in read_inversion_flag, but a value that does not convert is reported
    // against the product template and its atom instead of a product row.
    std::optional<std::int32_t> flag = source.body.mol_inversion_flag;
    if (!flag) {
      if (const model::PropertyValue* stored = source.body.props.get(kInversionFlagKey)) {
        auto value = core::property_value_as_i32(*stored);
        if (!value) {
          return std::unexpected(ProductError::TemplateProperty{ReactionValidationError::Property{
              ReactionRole::Product, t, source.id, kInversionFlagKey, std::move(value.error())}});
        }
        flag = *value;
      }
    }
    if (flag == 4) row.body.chiral_tag = source.body.chiral_tag;
    // A charge given as a query property replaces the one in the template atom's body. The key
    // stays on the atom, and update_implicit_atom_properties tests for it so that the reactant's
    // charge does not overwrite this value.
    if (const model::PropertyValue* charge = row.body.props.get("_QueryFormalCharge")) {
      auto value = core::property_value_as_i32(*charge);
      if (!value) {
        return std::unexpected(
            ProductError::PropertyInt{row.id, "_QueryFormalCharge", std::move(value.error())});
      }
      row.body.formal_charge = static_cast<std::int8_t>(*value);
    }
    if (const model::PropertyValue* hydrogens = row.body.props.get("_QueryHCount")) {
      auto value = core::property_value_as_u32(*hydrogens);
      if (!value) {
        return std::unexpected(
            ProductError::PropertyUInt{row.id, "_QueryHCount", std::move(value.error())});
      }
      row.body.explicit_hydrogens = static_cast<std::uint8_t>(*value);
      // The template's hydrogen count is taken as complete, so implicit hydrogens are switched off
      // with it. An atom with an element then also makes set_open_valence_radicals recompute the
      // radicals.
      row.body.no_implicit = true;
    }
    if (const model::PropertyValue* mass = row.body.props.get("_QueryMass")) {
      auto value = core::property_value_as_u32(*mass);
      if (!value) {
        return std::unexpected(
            ProductError::PropertyUInt{row.id, "_QueryMass", std::move(value.error())});
      }
    }
    if (const model::PropertyValue* isotope = row.body.props.get("_QueryIsotope")) {
      auto value = core::property_value_as_u32(*isotope);
      if (!value) {
        return std::unexpected(
            ProductError::PropertyUInt{row.id, "_QueryIsotope", std::move(value.error())});
      }
      // A stated isotope of 0 means no isotope, so the field is emptied instead of holding 0.
      if (*value == 0) {
        row.body.isotope.reset();
      } else {
        row.body.isotope = static_cast<std::uint16_t>(*value);
      }
    }
  }
  return {};
}

// Whether a side of a template double bond has a directed single bond.
std::expected<bool, ProductError> template_side_directed(const model::QueryGraph& graph,
                                                         const smarts::QueryAdjacency& adjacency,
                                                         std::uint64_t atom) {
  for (const smarts::QueryNeighbor& entry : adjacency.row(atom)) {
    if (entry.bond >= graph.bonds.size()) {
      return std::unexpected(
          product_invariant("getNeighboringDirectedBond", "incident bond row out of range",
                            std::nullopt, atom, entry.bond));
    }
    const model::Bond& bond = graph.bonds[entry.bond].bond;
    // Double bonds are left out because the bond under examination is itself incident to this atom
    // and must not answer for its own side.
    if (bond.order != model::BondOrder::Double && is_directed_single(bond.direction)) return true;
  }
  return false;
}

std::expected<void, ProductError> add_template_bonds(ProductUnderConstruction& product,
                                                     const model::QueryGraph& graph) {
  // Degrees and incident bonds are taken from the complete template, because the product's own
  // bonds are still being added while the loop runs.
  const smarts::QueryAdjacency adjacency = smarts::build_query_adjacency(graph);
  for (const model::QueryBond& source : graph.bonds) {
    const std::uint64_t begin = source.bond.begin.index();
    const std::uint64_t end = source.bond.end.index();
    auto added = model::add_bond_with_order(product.edit, model::AtomId{narrow_id(begin)},
                                            model::AtomId{narrow_id(end)}, source.bond.order);
    if (!added) return std::unexpected(ProductError::TopologyEdit{std::move(added.error())});
    // Template bonds start without an origin, but the entry is needed to keep bond_origins the
    // same length as the bond list.
    product.bond_origins.emplace_back(std::nullopt);
    model::Bond& bond = product.edit.bonds.back();
    bond.direction = source.bond.direction;
    if (source.predicate_origin != model::PredicateOrigin::CarrierDerived) {
      const model::BondPredicate* node = &source.predicate;
      // Negations are looked through and only the kind of the node beneath them counts, so an Or
      // under a Not is handled like a bare Or. The test for children stops at an empty Not instead
      // of reading its first child.
      while (node->node == model::PredicateNode::Not && !node->children.empty()) {
        node = &node->children.front();
      }
      // An Or on a bond stored as single leaves single or aromatic open, and the two atoms decide:
      // if both are aromatic the bond becomes aromatic, and if only one is, it stays single.
      if (node->node == model::PredicateNode::Or && source.bond.order == model::BondOrder::Single) {
        const bool aromatic = product.edit.atoms[begin].body.is_aromatic &&
                              product.edit.atoms[end].body.is_aromatic;
        bond.order = aromatic ? model::BondOrder::Aromatic : model::BondOrder::Single;
        bond.is_aromatic = aromatic;
      } else if (node->is_leaf() && std::holds_alternative<model::BondAnyLeaf>(node->leaf)) {
        // A bond that matches anything has no order of its own to offer. The key marks it for
        // set_reactant_bond_properties_to_product, which takes the order from the reactant and
        // then removes the key.
        if (auto ok = set_bond_key(bond, kNullBondKey, model::PropertyValue::int32(1)); !ok) {
          return ok;
        }
      }
    }
    if (source.bond.order == model::BondOrder::Double) {
      if (begin >= graph.atoms.size() || end >= graph.atoms.size()) {
        return std::unexpected(
            product_invariant("convertTemplateToMol", "degree atom row out of range"));
      }
      // A degree of 2 or more at both ends means that each side has a neighbour besides the double
      // bond, so geometry can matter. If either side lacks a directed bond, the template does not
      // fix it and the bond is marked: C/C=C/C gets no key, while CC=CC and C/C=CC do.
      if (adjacency.degree(begin) >= 2 && adjacency.degree(end) >= 2) {
        auto begin_directed = template_side_directed(graph, adjacency, begin);
        if (!begin_directed) return std::unexpected(std::move(begin_directed.error()));
        auto end_directed = template_side_directed(graph, adjacency, end);
        if (!end_directed) return std::unexpected(std::move(end_directed.error()));
        if (!*begin_directed || !*end_directed) {
          if (auto ok = set_bond_key(bond, kUnknownStereoRxnBondKey, model::PropertyValue::int32(1));
              !ok) {
            return ok;
          }
        }
      }
    }
    model::copy_property_store(bond.properties, source.bond.properties, true);
  }
  return {};
}

// ---- one reactant's atoms and bonds ------------------------------------------

std::expected<std::uint64_t, ProductError> append_reactant_bond_copy(
    ProductUnderConstruction& product, const model::Bond& reactant_bond, std::uint64_t begin,
    std::uint64_t end, std::uint64_t reactant_index) {
  const model::AtomId b{narrow_id(begin)};
  const model::AtomId e{narrow_id(end)};
  // A bond with a query is appended as a whole row, because add_bond_with_order is given only the
  // ends and the order and the query would be lost. Neither branch copies the bond's properties;
  // the walk adds them for bonds to newly copied atoms.
  if (reactant_bond.query) {
    model::Bond row;
    row.begin = b;
    row.end = e;
    row.order = reactant_bond.order;
    row.query = reactant_bond.query;
    auto added = model::append_bond_row(product.edit, std::move(row));
    if (!added) return std::unexpected(ProductError::TopologyEdit{std::move(added.error())});
  } else {
    auto added = model::add_bond_with_order(product.edit, b, e, reactant_bond.order);
    if (!added) return std::unexpected(ProductError::TopologyEdit{std::move(added.error())});
  }
  // Pushed directly after the row was added, which keeps both lists equally long and makes the
  // last bond index the one to return.
  product.bond_origins.emplace_back(ReactantOrigin{reactant_index, reactant_bond.id.index()});
  return product.edit.bonds.size() - 1;
}

std::expected<void, ProductError> add_missing_product_bonds(ProductUnderConstruction& product,
                                                            const model::Bond& reactant_bond,
                                                            ReactantAtomMapping& mapping,
                                                            std::uint64_t reactant_index) {
  // Copies are paired by position: begins {4, 9} and ends {5, 10} give the bonds 4-5 and 9-10, not
  // 4-10. The lists therefore have to be equally long and in the same order of copies. An atom
  // without an entry yields an empty list through operator[], so if only one end has copies the
  // length check fails.
  const std::vector<std::uint64_t> begins = mapping.reactant_to_product[reactant_bond.begin.index()];
  const std::vector<std::uint64_t> ends = mapping.reactant_to_product[reactant_bond.end.index()];
  if (begins.size() != ends.size()) {
    return std::unexpected(product_invariant("addMissingProductBonds",
                                             "different number of start-end points",
                                             reactant_bond.begin.index(), std::nullopt,
                                             reactant_bond.id.index()));
  }
  for (std::size_t i = 0; i < begins.size(); ++i) {
    auto added = append_reactant_bond_copy(product, reactant_bond, begins[i], ends[i],
                                           reactant_index);
    if (!added) return std::unexpected(std::move(added.error()));
  }
  return {};
}

void update_implicit_atom_properties(model::Atom& product_atom, const model::Atom& reactant_atom) {
  // When the reaction changes the element, the reactant's charge, isotope and hydrogen count
  // describe a different atom, so the template's values stand.
  if (product_atom.atomic_number != reactant_atom.atomic_number) return;
  const model::PropertyStore& props = product_atom.body.props;
  if (!props.contains("_QueryFormalCharge")) {
    product_atom.body.formal_charge = reactant_atom.body.formal_charge;
  }
  if (!props.contains("_QueryIsotope")) product_atom.body.isotope = reactant_atom.body.isotope;
  // An atom whose degree changes keeps the template's hydrogen values, since the reactant's count
  // belongs to its old set of bonds; a count stated by the template is kept as well.
  // explicit_hydrogens and no_implicit go together, because a count from one source with the flag
  // of the other would mean something else.
  if (props.contains("_ReactionDegreeChanged") || props.contains("_QueryHCount")) return;
  product_atom.body.explicit_hydrogens = reactant_atom.body.explicit_hydrogens;
  product_atom.body.no_implicit = reactant_atom.body.no_implicit;
}

// Step 1: which matched atoms live on, and as which product atoms.
std::expected<ReactantAtomMapping, ProductError> map_reactant_atoms(
    const ProductUnderConstruction& product, const model::QueryGraph& reactant_template,
    const TemplateMatch& match, std::uint64_t reactant_atoms, std::uint64_t reactant_index) {
  constexpr std::string_view kStage = "getAtomMappingsReactantProduct";
  ReactantAtomMapping mapping;
  // The two flags give three kinds of reactant atom: mapped means matched and surviving, skipped
  // means matched but absent from this product, and both zero means not matched at all. The walk
  // copies the last kind and does not enter the second.
  mapping.mapped.assign(reactant_atoms, 0);
  mapping.skipped.assign(reactant_atoms, 0);
  for (const model::QueryBond& bond : reactant_template.bonds) {
    const std::uint64_t b = bond.bond.begin.index();
    const std::uint64_t e = bond.bond.end.index();
    if (b >= reactant_template.atoms.size()) {
      return std::unexpected(product_invariant(kStage, "template bond begin atom out of range"));
    }
    if (e >= reactant_template.atoms.size()) {
      return std::unexpected(product_invariant(kStage, "template bond end atom out of range"));
    }
    auto mb = reactant_template_map(reactant_template.atoms[b], reactant_index);
    if (!mb) return std::unexpected(std::move(mb.error()));
    auto me = reactant_template_map(reactant_template.atoms[e], reactant_index);
    if (!me) return std::unexpected(std::move(me.error()));
    // The smaller number comes first, so a template bond between 5 and 2 is found again when
    // looked up as 2 and 5.
    mapping.template_bond_pairs.emplace(std::min(*mb, *me), std::max(*mb, *me));
  }
  for (std::size_t t = 0; t < match.size(); ++t) {
    const std::uint64_t r = match[t];
    if (r > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(ProductError::RowOverflow{"matched reactant row", r});
    }
    if (t >= reactant_template.atoms.size()) {
      return std::unexpected(product_invariant(kStage, "matched template atom out of range"));
    }
    if (r >= reactant_atoms) {
      return std::unexpected(product_invariant(kStage, "mapped bit index out of range", r));
    }
    auto map = template_atom_map_number(reactant_template.atoms[t], ReactionRole::Reactant,
                                        reactant_index);
    if (!map) return std::unexpected(ProductError::TemplateProperty{std::move(map.error())});
    // Having no map number and having one that this product lacks come to the same: the atom is
    // skipped. Since the walk does not pass through skipped atoms, a substituent attached only to
    // such an atom disappears from the product too.
    const auto found = map->has_value() ? product.map_table.find(**map) : product.map_table.end();
    if (found == product.map_table.end()) {
      mapping.skipped[r] = 1;
      continue;
    }
    // The forward map holds a list and the backward map a single row: when reactant atom 8
    // survives as product atoms 1 and 5, both of them point back to 8.
    for (const std::uint64_t p : found->second) {
      mapping.reactant_to_product[r].push_back(p);
      mapping.mapped[r] = 1;
      mapping.product_to_reactant[p] = r;
    }
  }
  return mapping;
}

// Step 2: product bonds whose order the template left open.
std::expected<void, ProductError> set_reactant_bond_properties_to_product(
    ProductUnderConstruction& product, const model::TopologyBlock& reactant,
    const ReactantAtomMapping& mapping, std::uint64_t reactant_index) {
  for (std::size_t b = 0; b < product.edit.bonds.size(); ++b) {
    const std::uint64_t pb = product.edit.bonds[b].begin.index();
    const std::uint64_t pe = product.edit.bonds[b].end.index();
    const auto rb = mapping.product_to_reactant.find(pb);
    const auto re = mapping.product_to_reactant.find(pe);
    // Both ends have to come from this reactant. A bond that the reaction forms between two
    // reactants fails this test and keeps what the template gave it.
    if (rb == mapping.product_to_reactant.end() || re == mapping.product_to_reactant.end()) continue;
    const auto reactant_bond_index = reactant_bond_between(reactant, rb->second, re->second);
    if (!reactant_bond_index) continue;
    if (*reactant_bond_index >= reactant.bonds.size()) {
      return std::unexpected(product_invariant("setReactantBondPropertiesToProduct",
                                               "reactant edge bond row out of range"));
    }
    const model::Bond& source = reactant.bonds[*reactant_bond_index];
    model::Bond& bond = product.edit.bonds[b];
    // A bond is open to the reactant if it has the null bond key, the query key or a reactant bond
    // that is itself a query. Otherwise the order written in the template stands.
    if (!bond.properties.contains(kNullBondKey) && !bond.properties.contains(kMolFileBondQueryKey) &&
        !source.query) {
      continue;
    }
    if (source.query) {
      const auto new_value = bond_order_value(source.order);
      const auto old_value = bond_order_value(bond.order);
      if (!new_value || !old_value) {
        return std::unexpected(ProductError::Valence{model::AtomValenceError::BadBondType{
            bond.id, new_value ? bond.order : source.order}});
      }
      const double d = *new_value - *old_value;
      // A higher order is paid for with explicit hydrogens at both ends. Template single and
      // reactant double give d = 2.0 - 1.0 = 1, so 2 hydrogens become 1; an aromatic reactant bond
      // gives d = 0.5, and trunc(2 - 0.5) is also 1. A result below zero, such as 1 - 2, is held
      // at 0. A lower order adds no hydrogens back.
      if (d > 0) {
        for (const std::uint64_t end : {pb, pe}) {
          model::AtomProperties& body = product.edit.atoms[end].body;
          if (body.explicit_hydrogens == 0) continue;
          const double reduced = std::trunc(static_cast<double>(body.explicit_hydrogens) - d);
          body.explicit_hydrogens = reduced > 0 ? static_cast<std::uint8_t>(reduced) : 0;
        }
      }
      // The row is built anew, so the template bond's properties and direction go with the old row
      // while the id and the two ends stay.
      model::Bond row;
      row.id = bond.id;
      row.begin = bond.begin;
      row.end = bond.end;
      row.order = source.order;
      row.query = source.query;
      bond = std::move(row);
    } else {
      bond.order = source.order;
    }
    if (source.order == model::BondOrder::Double &&
        source.direction == model::BondDirection::EitherDouble) {
      bond.direction = model::BondDirection::EitherDouble;
    }
    bond.is_aromatic = source.is_aromatic;
    model::copy_property_store(bond.properties, source.properties, false);
    // The order is settled now, so the marker is removed. This comes after the property copy,
    // which writes to the same store.
    if (auto ok = remove_bond_key(bond, kNullBondKey); !ok) return ok;
    product.bond_origins[b] = ReactantOrigin{reactant_index, source.id.index()};
  }
  return {};
}

// Element, aromaticity and bookkeeping of a matched atom's product atom.
std::expected<void, ProductError> transfer_matched_atom(ProductUnderConstruction& product,
                                                        std::uint64_t p,
                                                        const model::Atom& reactant_atom,
                                                        std::uint64_t reactant_index,
                                                        bool implicit_properties) {
  model::Atom& atom = product.edit.atoms[p];
  // Atomic number 0 or the query key means that the matched atom decides the element and the
  // aromatic flag. The isotope is taken here only when implicit_properties is off; when it is on,
  // update_implicit_atom_properties handles the isotope and respects a stated _QueryIsotope.
  if (atom.atomic_number == 0 || atom.body.props.contains(kMolFileAtomQueryKey)) {
    atom.atomic_number = reactant_atom.atomic_number;
    atom.body.is_aromatic = reactant_atom.body.is_aromatic;
    if (!implicit_properties) atom.body.isotope = reactant_atom.body.isotope;
    if (auto ok = remove_atom_key(atom, "dummyLabel"); !ok) return ok;
    if (auto ok = remove_atom_key(atom, "_MolFileRLabel"); !ok) return ok;
    if (auto ok = set_atom_key(atom, kWasDummyKey, model::PropertyValue::boolean(true)); !ok) {
      return ok;
    }
  } else if (auto ok = remove_atom_key(atom, kWasDummyKey); !ok) {
    return ok;
  }
  if (reactant_index > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(ProductError::RowOverflow{"reactant", reactant_index});
  }
  if (auto ok = set_atom_key(atom, kReactAtomIdxKey,
                             model::PropertyValue::uint32(reactant_atom.id.value));
      !ok) {
    return ok;
  }
  if (auto ok = set_atom_key(atom, kReactIdxKey,
                             model::PropertyValue::uint32(static_cast<std::uint32_t>(reactant_index)));
      !ok) {
    return ok;
  }
  // Has to follow the element transfer above: the function compares atomic numbers, and a former
  // dummy still at 0 would be taken for a changed element and keep none of the reactant's values.
  if (implicit_properties) update_implicit_atom_properties(atom, reactant_atom);
  const model::ChiralTag tag = reactant_atom.body.chiral_tag;
  if (tag != model::ChiralTag::Unspecified && tag != model::ChiralTag::Other) {
    auto flag = read_inversion_flag(atom);
    if (!flag) return std::unexpected(std::move(flag.error()));
    // Tests whether a flag is present, not whether it is nonzero, so a stored 0 is also passed on
    // to apply_inversion_flag.
    if (*flag) {
      if (auto ok = apply_inversion_flag(tag, atom); !ok) return ok;
    }
  }
  if (reactant_atom.body.pdb_residue_info) {
    atom.body.pdb_residue_info = reactant_atom.body.pdb_residue_info;
  }
  // Fills in the origin that add_template_atoms left empty; template atoms that no reactant atom
  // maps to keep an empty one.
  product.atom_origins[p] = ReactantOrigin{reactant_index, reactant_atom.id.index()};
  return {};
}

// The breadth-first walk from one surviving matched atom.
std::expected<void, ProductError> add_reactant_neighbours(
    ProductUnderConstruction& product, const model::TopologyBlock& reactant,
    ReactantAtomMapping& mapping, std::vector<std::uint8_t>& visited,
    std::vector<std::uint64_t>& chiral_atoms, std::uint64_t start, std::uint64_t reactant_index) {
  constexpr std::string_view kStage = "addReactantNeighborsToProduct";
  // An atom enters the queue either as the matched start or right after it was copied, so it must
  // have product atoms by the time it is taken out. That is why a missing entry is reported as a
  // broken invariant.
  std::deque<std::uint64_t> queue{start};
  while (!queue.empty()) {
    const std::uint64_t a = queue.front();
    queue.pop_front();
    const auto found = mapping.reactant_to_product.find(a);
    if (found == mapping.reactant_to_product.end()) {
      return std::unexpected(product_invariant(kStage, "traversal atom not present in product", a));
    }
    // Held by value because the loop below inserts new entries into the same map.
    const std::vector<std::uint64_t> copies = found->second;
    visited[a] = 1;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(reactant.adjacency, a)) {
      const std::uint64_t n = entry.neighbor.index();
      if (n >= reactant.atoms.size() || entry.bond.index() >= reactant.bonds.size()) {
        return std::unexpected(
            product_invariant(kStage, "neighbor atom row out of range", n, std::nullopt,
                              entry.bond.index()));
      }
      // A visited neighbour has already dealt with this bond from its own side, as `visited` is
      // shared by all walks over one reactant; without the test the bond would be added twice. A
      // skipped neighbour does not exist in the product.
      if (visited[n] != 0 || mapping.skipped[n] != 0) continue;
      const model::Bond& reactant_bond = reactant.bonds[entry.bond.index()];
      if (mapping.mapped[n] != 0 && mapping.mapped[a] != 0) {
        const std::vector<std::uint64_t>& pas = mapping.reactant_to_product[a];
        const std::vector<std::uint64_t>& pns = mapping.reactant_to_product[n];
        if (pas.empty() || pns.empty()) {
          return std::unexpected(product_invariant(kStage, "atoms should be mapped in product", a));
        }
        // The product template has already joined the two, so its bond is used and no second one
        // is added. The first copy of each atom is checked on behalf of the others.
        if (product.bond_between(pas.front(), pns.front())) continue;
        // The numbers are read from the product atoms, where add_template_atoms stored them under
        // kOldMapKey. Both atoms came from the map table, so a missing number is an error and not
        // an unmapped atom.
        std::int32_t maps[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
          const model::Atom& atom = product.edit.atoms[side == 0 ? pas.front() : pns.front()];
          const model::PropertyValue* stored = atom.body.props.get(kOldMapKey);
          if (stored == nullptr) {
            return std::unexpected(ProductError::MissingProperty{atom.id, kOldMapKey});
          }
          auto value = core::property_value_as_i32(*stored);
          if (!value) {
            return std::unexpected(
                ProductError::PropertyInt{atom.id, kOldMapKey, std::move(value.error())});
          }
          maps[side] = *value;
        }
        // The template joined the two and the product template does not:
        // the reaction breaks that bond.
        if (mapping.template_bond_pairs.contains(
                {std::min(maps[0], maps[1]), std::max(maps[0], maps[1])})) {
          continue;
        }
        // Neither template mentions a bond between these two matched atoms although the reactant
        // has one, so the reaction leaves it alone and it is carried over.
        if (auto ok = add_missing_product_bonds(product, reactant_bond, mapping, reactant_index);
            !ok) {
          return ok;
        }
      } else if (mapping.mapped[n] != 0 || mapping.reactant_to_product.contains(n)) {
        // The neighbour is in the product already, as a matched atom or through another branch of
        // the walk, so only the bond is missing. Copying the atom again would open a ring that the
        // reactant has closed.
        if (auto ok = add_missing_product_bonds(product, reactant_bond, mapping, reactant_index);
            !ok) {
          return ok;
        }
      } else {
        // The neighbour is copied once for each product copy of `a`: with `a` at {1, 5}, two new
        // atoms appear and each copy gets its own substituent. The new rows are recorded in the
        // order of `copies`, which the pairing by position in add_missing_product_bonds depends on
        // when a ring is closed later.
        for (const std::uint64_t pa : copies) {
          model::Atom copy = reactant.atoms[n];
          if (auto ok = set_atom_key(copy, kReactAtomIdxKey,
                                     model::PropertyValue::uint32(reactant.atoms[n].id.value));
              !ok) {
            return ok;
          }
          if (auto ok = set_atom_key(copy, kReactIdxKey,
                                     model::PropertyValue::uint32(
                                         static_cast<std::uint32_t>(reactant_index)));
              !ok) {
            return ok;
          }
          const std::uint64_t added =
              product.add_atom(std::move(copy), ReactantOrigin{reactant_index, n});
          mapping.reactant_to_product[n].push_back(added);
          mapping.product_to_reactant[added] = n;
          // Begin and end stay as they are in the reactant, whichever end the walk came from.
          const bool forward = reactant_bond.begin.index() == a;
          auto bond = append_reactant_bond_copy(product, reactant_bond, forward ? pa : added,
                                                forward ? added : pa, reactant_index);
          if (!bond) return std::unexpected(std::move(bond.error()));
          model::Bond& row = product.edit.bonds[*bond];
          if (reactant_bond.order == model::BondOrder::Double &&
              reactant_bond.direction == model::BondDirection::EitherDouble) {
            row.direction = model::BondDirection::EitherDouble;
          }
          model::copy_property_store(row.properties, reactant_bond.properties, true);
        }
        // Does nothing once a copy was recorded. It only makes sure that an entry exists for the
        // check made when the atom is taken from the queue.
        mapping.reactant_to_product.try_emplace(n);
        queue.push_back(n);
        if (reactant.atoms[n].body.chiral_tag != model::ChiralTag::Unspecified) {
          // Collected for check_copied_atom_chirality, which run_reactant_matches calls after the
          // walks, when the bonds around these atoms are in place.
          chiral_atoms.push_back(n);
        }
      }
    }
  }
  return {};
}

std::expected<void, ProductError> run_reactant_matches(
    ProductUnderConstruction& product, const ReactantInput& input, const TemplateMatch& match,
    const model::QueryGraph& reactant_template, std::uint64_t reactant_index,
    bool implicit_properties, ConformerAccumulator* conformer,
    const ReactionCoordinateSelection& selection) {
  const model::TopologyBlock& reactant = *input.topology;
  if (reactant.atoms.size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(ProductError::RowOverflow{"reactant atom count", reactant.atoms.size()});
  }
  auto mapped = map_reactant_atoms(product, reactant_template, match, reactant.atoms.size(),
                                   reactant_index);
  if (!mapped) return std::unexpected(std::move(mapped.error()));
  ReactantAtomMapping& mapping = *mapped;
  // Runs before the walk, while the template's bonds have not yet been joined by this reactant's
  // copied ones.
  if (auto ok = set_reactant_bond_properties_to_product(product, reactant, mapping, reactant_index);
      !ok) {
    return ok;
  }
  std::vector<std::uint8_t> visited(reactant.atoms.size(), 0);
  std::vector<std::uint64_t> chiral_atoms;
  for (const std::uint64_t r : match) {
    // Indexing by r is within range here, because map_reactant_atoms has already refused a match
    // that points outside the reactant.
    if (mapping.mapped[r] == 0) continue;
    const auto found = mapping.reactant_to_product.find(r);
    if (found == mapping.reactant_to_product.end()) {
      return std::unexpected(product_invariant("addReactantAtomsAndBonds",
                                               "mapped reactant atom not present in product.", r));
    }
    for (const std::uint64_t p : found->second) {
      if (auto ok = transfer_matched_atom(product, p, reactant.atoms[r], reactant_index,
                                          implicit_properties);
          !ok) {
        return ok;
      }
    }
    if (auto ok = add_reactant_neighbours(product, reactant, mapping, visited, chiral_atoms, r,
                                          reactant_index);
        !ok) {
      return ok;
    }
    // Waits for the walk from this atom, which has by now given it the bonds to its copied
    // neighbours.
    if (auto ok = check_matched_atom_chirality(product, reactant, mapping, r); !ok) return ok;
  }
  if (auto ok = check_copied_atom_chirality(product, reactant, mapping, chiral_atoms); !ok) {
    return ok;
  }
  if (auto ok = update_product_stereo_bonds(product, input, mapping); !ok) return ok;
  if (auto ok = relink_ring_stereo_atoms(product, mapping); !ok) return ok;
  if (auto ok = copy_enhanced_stereo_groups(product, reactant, mapping); !ok) return ok;
  if (conformer != nullptr) {
    // The accumulator is shared by all reactants of the product. Growing it keeps the rows of
    // earlier ones: with 8 rows so far and 13 atoms now, rows 8 to 12 start at zero and wait for
    // this reactant's coordinates.
    conformer->rows.resize(product.atom_count(), {0.0, 0.0, 0.0});
    if (auto ok = generate_product_conformer(*conformer, input, mapping, selection); !ok) return ok;
  }
  return {};
}

// Step 9 of a product: the template's stereo groups over the mapped atoms,
// laid over the groups the reactants brought.
std::expected<void, ProductError> copy_template_stereo_groups(ProductUnderConstruction& product,
                                                              const model::QueryGraph& graph,
                                                              std::uint64_t t) {
  constexpr std::string_view kStage = "copyTemplateStereoGroupsToMol";
  std::vector<model::StereoGroup> groups;
  // Marks the product atoms named by template groups, so that the groups brought by reactants can
  // give them up below and an atom does not end up in both.
  std::vector<std::uint8_t> marked(product.atom_count(), 0);
  for (const model::StereoGroup& group : graph.stereo_groups) {
    std::vector<model::AtomId> atoms;
    bool skip = false;
    for (const model::AtomId atom : group.atoms) {
      if (atom.index() >= graph.atoms.size()) {
        return std::unexpected(product_invariant(kStage, "template stereo atom missing"));
      }
      auto map = template_atom_map_number(graph.atoms[atom.index()], ReactionRole::Product, t);
      if (!map) return std::unexpected(ProductError::TemplateProperty{std::move(map.error())});
      // One atom without a map number, or with number 0, drops the whole group instead of
      // shortening it.
      if (!*map || **map == 0) {
        skip = true;
        break;
      }
      // The search does not stop at the first hit, because a map number may stand on several
      // product atoms and each of them joins the group.
      for (std::size_t p = 0; p < product.atom_count(); ++p) {
        const model::PropertyValue* stored = product.edit.atoms[p].body.props.get(kOldMapKey);
        if (stored == nullptr) continue;
        auto value = core::property_value_as_i32(*stored);
        if (!value) {
          return std::unexpected(ProductError::PropertyInt{product.edit.atoms[p].id, kOldMapKey,
                                                           std::move(value.error())});
        }
        if (*value != **map) continue;
        atoms.push_back(model::AtomId{narrow_id(p)});
        marked[p] = 1;
      }
    }
    if (skip || atoms.empty()) continue;
    auto made = model::new_stereo_group(group.kind, std::move(atoms), {});
    if (!made) return std::unexpected(ProductError::StereoGroup{std::move(made.error())});
    if (group.id) made->id = group.id;
    groups.push_back(std::move(*made));
  }
  // With no template group to lay over them, the reactants' groups stay exactly as they are, and
  // the merge at the end is not run either.
  if (groups.empty()) return {};
  for (const model::StereoGroup& existing : product.edit.stereo_groups) {
    std::vector<model::AtomId> unmarked;
    bool any_marked = false;
    for (const model::AtomId atom : existing.atoms) {
      if (atom.index() >= marked.size()) {
        return std::unexpected(product_invariant(kStage, "existing stereo-group atom row missing"));
      }
      if (marked[atom.index()] != 0) {
        any_marked = true;
      } else {
        unmarked.push_back(atom);
      }
    }
    // A group without marked atoms is kept whole, one with some is rebuilt from the rest, and one
    // with nothing left is dropped. If the template claims atom 3, the group {3, 7} becomes {7}
    // and keeps its id and write_id.
    if (!any_marked) {
      groups.push_back(existing);
    } else if (!unmarked.empty()) {
      auto made = model::new_stereo_group(existing.kind, std::move(unmarked), {});
      if (!made) return std::unexpected(ProductError::StereoGroup{std::move(made.error())});
      made->id = existing.id;
      made->write_id = existing.write_id;
      groups.push_back(std::move(*made));
    }
  }
  // Merging comes last because the template and the reactants may each contribute an absolute
  // group.
  auto merged = model::merge_absolute_stereo_groups(std::move(groups));
  if (!merged) return std::unexpected(ProductError::StereoGroup{std::move(merged.error())});
  product.edit.stereo_groups = std::move(*merged);
  return {};
}

std::expected<ReactionProduct, ProductError> build_one_product(
    const Reaction& reaction, const std::vector<ReactantInput>& reactants,
    const std::vector<TemplateMatch>& combination,
    const std::vector<ReactionCoordinateSelection>& selections, std::uint64_t t,
    bool conformers_wanted, bool directions_present) {
  const model::QueryGraph& graph = reaction.product_templates[t];
  ProductUnderConstruction product;
  if (auto ok = add_template_atoms(product, graph, t); !ok) return std::unexpected(ok.error());
  if (auto ok = add_template_bonds(product, graph); !ok) return std::unexpected(ok.error());
  ConformerAccumulator accumulator;
  for (std::size_t r = 0; r < reaction.reactant_templates.size(); ++r) {
    if (r >= reactants.size()) {
      return std::unexpected(product_invariant("generateOneProductSet",
                                               "reactant input index out of range"));
    }
    // Only the reactant list is checked against r above; combination and selections have the same
    // length as that list, which build_reaction_products has verified.
    if (auto ok = run_reactant_matches(product, reactants[r], combination[r],
                                       reaction.reactant_templates[r], r,
                                       reaction.implicit_properties,
                                       conformers_wanted ? &accumulator : nullptr, selections[r]);
        !ok) {
      return std::unexpected(ok.error());
    }
  }
  ReactionProduct result;
  const std::uint64_t atom_count = product.atom_count();
  if (conformers_wanted) {
    // The rows grow with each reactant that is run, so they should equal the atom count by now. A
    // product with atoms but no reactant template to run still has 0 rows and is refused here.
    if (accumulator.rows.size() != atom_count) {
      return std::unexpected(ProductError::Coordinate{model::CoordinateBlockError::RowCount{
          "3D", 0, accumulator.rows.size(), atom_count}});
    }
    model::Conformer3D conformer;
    conformer.id = 0;
    conformer.coordinates = std::move(accumulator.rows);
    conformer.is_3d = accumulator.is_3d;
    result.coordinates.conformers_3d.push_back(std::move(conformer));
  }
  // Built from the final bond list, before that list is moved into the result.
  auto adjacency = model::build_adjacency(atom_count, product.edit.bonds);
  if (!adjacency) return std::unexpected(ProductError::Adjacency{std::move(adjacency.error())});
  if (auto ok = copy_template_stereo_groups(product, graph, t); !ok) {
    return std::unexpected(ok.error());
  }
  result.topology.atoms = std::move(product.edit.atoms);
  result.topology.bonds = std::move(product.edit.bonds);
  result.topology.adjacency = std::move(*adjacency);
  result.topology.stereo_groups = std::move(product.edit.stereo_groups);
  result.properties = std::move(product.properties);
  if (directions_present) {
    // Some reactant came with slash/backslash bonds: the product's double
    // bonds get directions that agree with their stereo.
    auto rings = core::symmetrized_sssr_rings(core::ring_graph_view(result.topology), false);
    if (!rings) return std::unexpected(ProductError::RingFinding{std::move(rings.error())});
    // The topology is moved in and handed back, so result.topology must not be read until it is
    // assigned again. On failure the whole result is dropped with it.
    auto directed = core::set_double_bond_neighbor_directions(std::move(result.topology), *rings,
                                                              nullptr);
    if (!directed) {
      return std::unexpected(ProductError::DoubleBondStereo{std::move(directed.error())});
    }
    result.topology = std::move(directed->topology);
    if (directed->marked_any) {
      if (auto ok = result.properties.props.insert(model::PropertyText(kNeedsDetectBondStereoKey),
                                                   model::PropertyValue::int32(1));
          !ok) {
        return std::unexpected(ProductError::MoleculeProperty{std::move(ok.error())});
      }
    }
    // The rings found for the directions go out with the product, so ring_info is filled only when
    // some reactant had directed single bonds.
    result.ring_info = std::move(*rings);
  }
  auto valences = core::assign_valences(result.topology.atoms, result.topology.bonds,
                                        result.topology.adjacency, false);
  if (!valences) return std::unexpected(ProductError::Valence{std::move(valences.error())});
  // Comes after the valence assignment, so the valence rows stored below were computed before
  // these radical counts were written.
  if (auto ok = set_open_valence_radicals(result.topology); !ok) return std::unexpected(ok.error());
  result.atom_origins = std::move(product.atom_origins);
  result.bond_origins = std::move(product.bond_origins);
  result.explicit_valences = std::move(valences->explicit_valence);
  result.implicit_valences = std::move(valences->implicit_hydrogens);
  return result;
}

}  // namespace

// Does nothing unless some atom with an element has implicit hydrogens switched off. If one does,
// the radical count of each atom is rewritten, not just that of the atom that triggered it.
std::expected<void, ReactionProductError> set_open_valence_radicals(model::TopologyBlock& topology) {
  if (std::ranges::none_of(topology.atoms, [](const model::Atom& atom) {
        return atom.body.no_implicit && atom.atomic_number != 0;
      })) {
    return {};
  }
  auto radicals = core::assign_radicals(topology);
  if (!radicals) return std::unexpected(ReactionProductError::Radicals{std::move(radicals.error())});
  for (std::size_t i = 0; i < topology.atoms.size(); ++i) {
    topology.atoms[i].body.radical_electrons = radicals->radical_electrons[i];
  }
  return {};
}

std::expected<ProductSet, errors::ReactionRunError> build_reaction_products(
    const Reaction& reaction, const std::vector<ReactantInput>& reactants,
    const std::vector<TemplateMatch>& combination,
    const std::vector<ReactionCoordinateSelection>& selections, std::uint64_t combination_index) {
  // Both lists are later indexed by reactant without a check of their own, so their lengths are
  // settled here. Three reactants with two matches give ReactantArity{3, 2}.
  if (combination.size() != reactants.size()) {
    return std::unexpected(errors::ReactionRunError::ReactantArity{reactants.size(),
                                                                   combination.size()});
  }
  if (selections.size() != reactants.size()) {
    return std::unexpected(errors::ReactionRunError::CoordinateSelectionArity{
        reactants.size(), selections.size()});
  }
  // Both flags are worked out over all reactants and then apply to each product: one reactant with
  // a conformer, or a single directed bond in any of them, is enough. Null coordinates count as
  // having no conformers.
  bool conformers_wanted = false;
  bool directions_present = false;
  for (const ReactantInput& input : reactants) {
    if (conformers_wanted && directions_present) break;
    if (!conformers_wanted && input.coordinates != nullptr &&
        (!input.coordinates->conformers_2d.empty() || !input.coordinates->conformers_3d.empty())) {
      conformers_wanted = true;
    }
    if (!directions_present) {
      for (const model::Bond& bond : input.topology->bonds) {
        if (bond.order == model::BondOrder::Single &&
            bond.direction != model::BondDirection::None) {
          directions_present = true;
          break;
        }
      }
    }
  }
  ProductSet set;
  set.reserve(reaction.product_templates.size());
  for (std::size_t t = 0; t < reaction.product_templates.size(); ++t) {
    auto product = build_one_product(reaction, reactants, combination, selections, t,
                                     conformers_wanted, directions_present);
    // The first failing template ends the run. The error names the combination and the template,
    // and products built before it are dropped with the set.
    if (!product) {
      return std::unexpected(
          errors::ReactionRunError::Product{combination_index, t, std::move(product.error())});
    }
    set.push_back(std::move(*product));
  }
  return set;
}

}  // namespace tarvex::reactions
