/*
 * Applies a one-reactant, one-product reaction to a molecule by editing a clone of its topology.
 * apply_reaction_restricted drives the helpers: it pairs template atoms by map number, takes the
 * first match, marks the atoms to drop in a byte mask, edits atoms and then bonds, removes the
 * marked atoms and commits. Mask, match and edit state share the row numbers of the input
 * molecule, so removal has to come last. The product map is built before the reactant map, which
 * keeps only numbers that the product has too.
 */
#include "reactions/restricted_apply.hpp"

#include <cstdio>
#include <deque>
#include <limits>

#include "core/stereo/chiral_inversion.hpp"
#include "core/values/property_i32.hpp"
#include "core/values/property_numeric.hpp"
#include "model/commit.hpp"
#include "reactions/product_state.hpp"
#include "reactions/run.hpp"
#include "reactions/template_stereo.hpp"
#include "reactions/validation.hpp"
#include "smarts/query_adjacency.hpp"

namespace tarvex::reactions {
namespace {

using StepError = ReactionProductError;
// Row ids have 32 bits while template and match indices have 64, so an index is held against this
// limit before a cast could wrap it.
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

// Folds a missing, zero or negative map number into 0, which the callers read as unmapped: 5 gives
// 5, while -3 and no number both give 0. The template index is fixed at 0 because this path
// accepts one reactant and one product template.
std::expected<std::uint32_t, StepError> apply_map_number(const model::QueryAtom& atom,
                                                         ReactionRole role) {
  auto map = template_atom_map_number(atom, role, 0);
  if (!map) return std::unexpected(StepError::TemplateProperty{std::move(map.error())});
  if (!*map || **map <= 0) return 0;
  return static_cast<std::uint32_t>(**map);
}

// This and the next overload choose the ReactionApplyError variant from the argument's type,
// `Product` here and `Edit` below, so call sites can pass either error on in the same way.
std::unexpected<ReactionApplyError> fail(StepError error) {
  return std::unexpected(ReactionApplyError(ReactionApplyError::Product{std::move(error)}));
}
std::unexpected<ReactionApplyError> fail(model::TopologyEditError error) {
  return std::unexpected(ReactionApplyError(ReactionApplyError::Edit{std::move(error)}));
}

// The row arguments run reactant atom, product atom, bond. A check that knows only the product
// atom must pass std::nullopt first, or its row is reported as a reactant atom.
StepError apply_invariant(std::string_view stage, std::string_view detail,
                          std::optional<std::uint64_t> reactant_atom = std::nullopt,
                          std::optional<std::uint64_t> product_atom = std::nullopt,
                          std::optional<std::uint64_t> bond = std::nullopt) {
  return product_invariant(stage, detail, reactant_atom, product_atom, bond);
}

// The template atoms and molecule atom of one map number both templates carry.
struct ResolvedAtom {
  std::uint64_t t = 0;  // reactant template atom
  std::uint64_t p = 0;  // product template atom
  std::uint64_t a = 0;  // molecule atom
};

// Follows one map number through three index spaces: t in the reactant template, p in the product
// template through `product_map`, and a in the molecule through the match. With t = 1, product map
// {7: 0} and match [4, 9], number 7 resolves to t 1, p 0, a 9. The three are range-checked here,
// so callers can index both templates and the state with them directly.
std::expected<ResolvedAtom, ReactionApplyError> resolve_mapped_atom(
    std::uint32_t number, std::uint64_t t, const model::QueryGraph& reactant,
    const model::QueryGraph& product, const ApplyMap& product_map, const TemplateMatch& match,
    const model::TopologyEditState& state, std::string_view stage) {
  if (t > kU32Max) return fail(StepError::RowOverflow{"reactant template atom", t});
  if (t >= reactant.atoms.size()) {
    return fail(apply_invariant(stage, "reactant template atom row missing", t));
  }
  // apply_reactant_map keeps only numbers found in the product map, so a miss here means that the
  // two maps do not belong together.
  const auto found = product_map.find(number);
  if (found == product_map.end()) {
    return fail(apply_invariant(stage, "product atom map key missing", t));
  }
  const std::uint64_t p = found->second;
  if (p > kU32Max) return fail(StepError::RowOverflow{"product template atom", p});
  if (p >= product.atoms.size()) {
    return fail(apply_invariant(stage, "product template atom row missing", t, p));
  }
  if (t >= match.size()) {
    return fail(apply_invariant(stage, "template match index out of range", std::nullopt, t));
  }
  const std::uint64_t a = match[t];
  if (a > kU32Max) return fail(StepError::RowOverflow{"matched reactant row", a});
  if (a >= state.atoms.size()) {
    return fail(model::TopologyEditError::AtomOutOfRange{
        model::AtomId{static_cast<std::uint32_t>(a)}, state.atoms.size()});
  }
  return ResolvedAtom{t, p, a};
}

// The offsets hold one entry more than there are rows, so three offsets mean two rows. The empty
// case is split off because subtracting 1 from an unsigned 0 would wrap to a huge count.
std::uint64_t query_adjacency_rows(const smarts::QueryAdjacency& adjacency) {
  return adjacency.offsets.empty() ? 0 : adjacency.offsets.size() - 1;
}

}  // namespace

// Leaves unmapped atoms out. If a number occurs twice, the later atom wins: atoms numbered 1, 2, 1
// give {1: 2, 2: 1}.
std::expected<ApplyMap, ReactionProductError> apply_product_map(const model::QueryGraph& product) {
  ApplyMap map;
  for (std::size_t i = 0; i < product.atoms.size(); ++i) {
    auto number = apply_map_number(product.atoms[i], ReactionRole::Product);
    if (!number) return std::unexpected(std::move(number.error()));
    if (*number != 0) map[*number] = i;
  }
  return map;
}

// Keeps only numbers that both templates carry, so the result lists the template atoms that
// survive and get edited. Reactant numbers 1, 2, 3 with product numbers 1, 3 give {1: 0, 3: 2}.
std::expected<ApplyMap, ReactionProductError> apply_reactant_map(const model::QueryGraph& reactant,
                                                                 const ApplyMap& product_map) {
  ApplyMap map;
  for (std::size_t i = 0; i < reactant.atoms.size(); ++i) {
    auto number = apply_map_number(reactant.atoms[i], ReactionRole::Reactant);
    if (!number) return std::unexpected(std::move(number.error()));
    if (*number != 0 && product_map.contains(*number)) map[*number] = i;
  }
  return map;
}

// Marks the molecule atoms matched by template atoms that are unmapped or whose number the product
// lacks. The mask must come in with one entry per molecule atom; entries are only set here and not
// cleared.
std::expected<void, ReactionProductError> identify_atoms_in_reactant_template_not_product_template(
    const model::QueryGraph& reactant, const TemplateMatch& match, const ApplyMap& reactant_map,
    std::vector<std::uint8_t>& removal_mask) {
  constexpr std::string_view kStage = "identifyAtomsInReactantTemplateNotProductTemplate";
  for (std::size_t t = 0; t < reactant.atoms.size(); ++t) {
    auto number = apply_map_number(reactant.atoms[t], ReactionRole::Reactant);
    if (!number) return std::unexpected(std::move(number.error()));
    // `reactant_map` is already limited to numbers shared with the product, so being listed in it
    // is enough for the atom to stay.
    if (*number != 0 && reactant_map.contains(*number)) continue;
    if (t > kU32Max) return std::unexpected(StepError::RowOverflow{"template atom", t});
    if (t >= match.size()) {
      return std::unexpected(apply_invariant(kStage, "template match index out of range"));
    }
    const std::uint64_t a = match[t];
    if (a > kU32Max) return std::unexpected(StepError::RowOverflow{"matched reactant row", a});
    if (a >= removal_mask.size()) {
      return std::unexpected(apply_invariant(kStage, "removed atom bit index out of range", a));
    }
    removal_mask[a] = 1;
  }
  return {};
}

// Extends the mask to unmatched atoms that no surviving mapped atom can reach without crossing
// another matched atom. In the chain 0-1-2-3-4 with 1 and 2 matched and 2 already marked, the
// search from 1 reaches 0, so 3 and 4 are marked as well. Unmatched atoms in a separate fragment
// are marked too. The template's own removals must be in the mask beforehand.
std::expected<void, ReactionProductError> traverse_to_find_atoms_to_remove(
    const model::TopologyBlock& topology, const model::QueryGraph& reactant,
    const TemplateMatch& match, std::vector<std::uint8_t>& removal_mask) {
  constexpr std::string_view kStage = "traverseToFindAtomsToRemove";
  // A 1 means that the atom has not been reached yet; whatever is still 1 after all searches gets
  // removed.
  std::vector<std::uint8_t> reachable_unvisited(removal_mask.size());
  for (std::size_t i = 0; i < removal_mask.size(); ++i) {
    reachable_unvisited[i] = removal_mask[i] == 0 ? 1 : 0;
  }
  // Clearing the matched atoms first turns them into walls: a search does not walk through one
  // into the part beyond it, and the last step cannot mark one.
  for (const std::uint64_t a : match) {
    if (a > kU32Max) return std::unexpected(StepError::RowOverflow{"matched reactant row", a});
    if (a >= reachable_unvisited.size()) {
      return std::unexpected(apply_invariant(kStage, "matched reset bit index out of range", a));
    }
    reachable_unvisited[a] = 0;
  }
  for (std::size_t j = 0; j < match.size(); ++j) {
    if (j >= reactant.atoms.size()) {
      return std::unexpected(apply_invariant("run_Reactant", "template atom out of range"));
    }
    auto number = apply_map_number(reactant.atoms[j], ReactionRole::Reactant);
    if (!number) return std::unexpected(std::move(number.error()));
    const std::uint64_t seed = match[j];
    if (seed >= removal_mask.size()) {
      return std::unexpected(apply_invariant(kStage, "seed bit index out of range", seed));
    }
    // Only mapped atoms that stay start a search. Starting from a removed atom would rescue the
    // side chains that hang on it alone.
    if (*number == 0 || removal_mask[seed] != 0) continue;
    if (seed >= topology.atoms.size()) {
      return std::unexpected(apply_invariant(kStage, "seed reactant atom row missing", seed));
    }
    // Atoms are taken from the back and added at the front, so the search runs breadth first. An
    // atom is cleared when it is taken out and not when it is added, so in a ring it can be queued
    // twice; the repeat leaves the result the same.
    std::deque<std::uint64_t> queue{seed};
    while (!queue.empty()) {
      const std::uint64_t atom = queue.back();
      queue.pop_back();
      if (atom >= reachable_unvisited.size()) {
        return std::unexpected(apply_invariant(kStage, "visited reset bit index out of range", atom));
      }
      reachable_unvisited[atom] = 0;
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
        const std::uint64_t n = entry.neighbor.index();
        if (n >= topology.atoms.size()) {
          return std::unexpected(apply_invariant(kStage, "neighbor reactant atom row missing", n,
                                                 std::nullopt, entry.bond.index()));
        }
        if (n >= reachable_unvisited.size()) {
          return std::unexpected(apply_invariant(kStage, "neighbor bit index out of range", n));
        }
        if (reachable_unvisited[n] != 0) queue.push_front(n);
      }
    }
  }
  // The bitwise or keeps the marks made from the template and adds the atoms that no search
  // reached.
  for (std::size_t i = 0; i < removal_mask.size(); ++i) removal_mask[i] |= reachable_unvisited[i];
  return {};
}

// Writes what the product template states about each surviving atom and returns whether it counted
// a change. `source` is the unedited topology, needed for the neighbour order in the stereo step.
// An error can leave `state` half edited, so the caller must discard it then.
std::expected<bool, ReactionApplyError> update_atoms_modified_by_reaction(
    model::TopologyEditState& state, const model::TopologyBlock& source,
    const model::QueryGraph& reactant, const model::QueryGraph& product,
    const ApplyMap& product_map, const ApplyMap& reactant_map, const TemplateMatch& match) {
  constexpr std::string_view kStage = "updateAtomsModifiedByReaction";
  if (reactant_map.empty()) return false;
  const smarts::QueryAdjacency product_adjacency = smarts::build_query_adjacency(product);
  bool changed = false;
  for (const auto& [number, t] : reactant_map) {
    auto resolved =
        resolve_mapped_atom(number, t, reactant, product, product_map, match, state, kStage);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    const model::QueryAtom& r = reactant.atoms[resolved->t];
    const model::QueryAtom& q = product.atoms[resolved->p];
    model::Atom& atom = state.atoms[resolved->a];
    // Compares the two templates with each other and not with the molecule: reactant 6 and product
    // 7 write 7. A product atomic number of 0 is written only for a CarrierDerived predicate;
    // otherwise the molecule's element stays.
    if (q.atomic_number != r.atomic_number &&
        (q.atomic_number != 0 || q.predicate_origin == model::PredicateOrigin::CarrierDerived)) {
      if (q.non_element) {
        return fail(StepError{apply_invariant(
            kStage, "product atomic number is not a modeled element", resolved->a, q.id.index())});
      }
      atom.atomic_number = q.atomic_number;
      changed = true;
    }
    const model::PropertyStore& props = q.body.props;
    // An absent annotation leaves the molecule's charge alone, while a stored 0 is an instruction
    // and neutralizes a charged atom.
    if (const model::PropertyValue* charge = props.get(kQueryFormalChargeKey)) {
      auto value = core::property_value_as_i32(*charge);
      if (!value) {
        return fail(StepError::PropertyInt{q.id, "_QueryFormalCharge", std::move(value.error())});
      }
      if (*value != atom.body.formal_charge) {
        atom.body.formal_charge = static_cast<std::int8_t>(*value);
        changed = true;
      }
    }
    if (const model::PropertyValue* hydrogens = props.get(kQueryHCountKey)) {
      auto value = core::property_value_as_u32(*hydrogens);
      if (!value) {
        return fail(StepError::PropertyUInt{q.id, "_QueryHCount", std::move(value.error())});
      }
      // Stating a hydrogen count also fixes it through `no_implicit`. An atom that already has 1
      // explicit hydrogen but an unset `no_implicit` is therefore changed even when the template
      // asks for 1.
      if (!atom.body.no_implicit || atom.body.explicit_hydrogens != *value) {
        atom.body.explicit_hydrogens = static_cast<std::uint8_t>(*value);
        atom.body.no_implicit = true;
        changed = true;
      }
    }
    if (const model::PropertyValue* mass = props.get(kQueryMassKey)) {
      auto value = core::property_value_as_u32(*mass);
      if (!value) {
        return fail(StepError::PropertyUInt{q.id, "_QueryMass", std::move(value.error())});
      }
    }
    if (const model::PropertyValue* isotope = props.get(kQueryIsotopeKey)) {
      auto value = core::property_value_as_u32(*isotope);
      if (!value) {
        return fail(StepError::PropertyUInt{q.id, "_QueryIsotope", std::move(value.error())});
      }
      // No isotope and 0 count as the same thing, and 0 is stored as empty. A value of 13 on a
      // plain atom sets 13, 0 on an atom with 13 clears it, and 0 on a plain atom changes nothing.
      if (atom.body.isotope.value_or(0) != *value) {
        if (*value == 0) {
          atom.body.isotope.reset();
        } else {
          atom.body.isotope = static_cast<std::uint16_t>(*value);
        }
        changed = true;
      }
    }
    // The dedicated field wins; the property of the same meaning is read only when the field is
    // empty.
    std::optional<std::int32_t> flag = q.body.mol_inversion_flag;
    if (!flag) {
      if (const model::PropertyValue* stored = props.get(kInversionFlagKey)) {
        auto value = core::property_value_as_i32(*stored);
        if (!value) {
          return fail(StepError::PropertyInt{q.id, kInversionFlagKey, std::move(value.error())});
        }
        flag = *value;
      }
    }
    // No flag, 0 and 2 leave the molecule's chiral tag as it is. The `continue` ends the work on
    // this atom, so a step that every atom needs must stand above it.
    if (!flag || *flag == 0 || *flag == 2) continue;
    if (*flag == 1) {
      const model::ChiralTag tag = atom.body.chiral_tag;
      // These tags have no opposite to switch to, so the atom is left alone and does not count as
      // changed.
      if (tag == model::ChiralTag::Unspecified || tag == model::ChiralTag::Other) continue;
      auto inverted = core::invert_atom_chirality(atom);
      if (!inverted) return fail(StepError::StereoOrder{std::move(inverted.error())});
      changed = true;
    } else if (*flag == 3) {
      // Clears the tag whatever it was, and counts as a change even if it was unspecified before.
      atom.body.chiral_tag = model::ChiralTag::Unspecified;
      changed = true;
    } else if (*flag == 4) {
      // The copied tag refers to the neighbour order of the product template, but the molecule has
      // an order of its own. The steps below list both orders as map numbers and flip the tag if
      // they differ by an odd number of swaps.
      atom.body.chiral_tag = q.body.chiral_tag;
      if (resolved->p >= query_adjacency_rows(product_adjacency)) {
        return fail(apply_invariant(kStage, "product template adjacency row missing",
                                               resolved->a, q.id.index()));
      }
      std::vector<std::uint32_t> product_list;
      for (const smarts::QueryNeighbor& entry : product_adjacency.row(resolved->p)) {
        if (entry.atom >= product.atoms.size()) {
          return fail(apply_invariant("run_Reactant", "template atom out of range"));
        }
        auto m = apply_map_number(product.atoms[entry.atom], ReactionRole::Product);
        if (!m) return fail(std::move(m.error()));
        if (*m != 0) product_list.push_back(*m);
      }
      // Follows the molecule's neighbour order before any edit. Neighbours outside the match or
      // without a map number add nothing, so the two lists hold comparable numbers.
      std::vector<std::uint32_t> molecule_list;
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(source.adjacency, resolved->a)) {
        for (std::size_t j = 0; j < match.size(); ++j) {
          if (match[j] != entry.neighbor.index()) continue;
          if (j >= reactant.atoms.size()) {
            return fail(apply_invariant("run_Reactant", "template atom out of range"));
          }
          auto m = apply_map_number(reactant.atoms[j], ReactionRole::Reactant);
          if (!m) return fail(std::move(m.error()));
          if (*m != 0) molecule_list.push_back(*m);
          break;
        }
      }
      // Lists of different length cannot be permutations of each other, so the tag then stays as
      // copied. For molecule [2, 3, 4] and product [3, 2, 4] one swap is needed, which is odd, and
      // the tag is inverted; [3, 4, 2] needs two and leaves it.
      if (product_list.size() == molecule_list.size()) {
        auto swaps = count_permutation_swaps(std::span<const std::uint32_t>(molecule_list),
                                             std::span<const std::uint32_t>(product_list));
        if (!swaps) return fail(StepError::StereoOrder{std::move(swaps.error())});
        if (*swaps % 2 == 1) {
          auto inverted = core::invert_atom_chirality(atom);
          if (!inverted) return fail(StepError::StereoOrder{std::move(inverted.error())});
        }
      }
      changed = true;
    } else {
      // An unknown flag is reported but is no error, so the element, charge, hydrogen and isotope
      // edits made above still stand.
      std::fputs("unrecognized chiral inversion/retention flag on product atom ignored\n", stderr);
    }
  }
  return changed;
}

// Brings the molecule's bonds between surviving atoms in line with the product template. For each
// atom it first sets or adds the bonds the product has and then removes those it lacks. A template
// bond between two such atoms is met once from either end, so adding has to notice a bond that the
// first visit made.
std::expected<BondUpdate, ReactionApplyError> update_bonds_modified_by_reaction(
    model::TopologyEditState& state, const model::QueryGraph& reactant,
    const model::QueryGraph& product, const ApplyMap& product_map, const ApplyMap& reactant_map,
    const TemplateMatch& match) {
  constexpr std::string_view kStage = "updateBondsModifiedByReaction";
  BondUpdate update;
  if (reactant_map.empty()) return update;
  const smarts::QueryAdjacency product_adjacency = smarts::build_query_adjacency(product);
  const smarts::QueryAdjacency reactant_adjacency = smarts::build_query_adjacency(reactant);
  const auto atom_id = [](std::uint64_t a) { return model::AtomId{static_cast<std::uint32_t>(a)}; };
  const auto matched = [&](std::uint64_t t) -> std::expected<std::uint64_t, ReactionApplyError> {
    if (t >= match.size()) {
      return fail(apply_invariant(kStage, "template match index out of range",
                                             std::nullopt, t));
    }
    return match[t];
  };
  for (const auto& [number, t] : reactant_map) {
    auto resolved =
        resolve_mapped_atom(number, t, reactant, product, product_map, match, state, kStage);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    const std::uint64_t p = resolved->p;
    const std::uint64_t a = resolved->a;
    if (p >= query_adjacency_rows(product_adjacency) || t >= query_adjacency_rows(reactant_adjacency)) {
      return fail(apply_invariant(kStage, "template adjacency row missing", std::nullopt, p));
    }
    // Phase A: the product's bonds.
    for (const smarts::QueryNeighbor& entry : product_adjacency.row(p)) {
      if (entry.atom >= product.atoms.size()) {
        return fail(apply_invariant(kStage, "template atom row missing", std::nullopt,
                                               entry.atom));
      }
      auto m = apply_map_number(product.atoms[entry.atom], ReactionRole::Product);
      if (!m) return fail(std::move(m.error()));
      const auto partner = reactant_map.find(*m);
      if (*m == 0 || partner == reactant_map.end()) continue;
      if (entry.bond >= product.bonds.size()) {
        return fail(apply_invariant(kStage, "template edge bond row missing"));
      }
      const model::QueryBond& pb = product.bonds[entry.bond];
      const std::uint64_t t2 = partner->second;
      // Looks for the same pair in the reactant template, which separates a bond that the match
      // requires from one that the molecule may or may not have.
      std::optional<std::uint64_t> kept_bond;
      for (const smarts::QueryNeighbor& r_entry : reactant_adjacency.row(t)) {
        if (r_entry.atom == t2) kept_bond = r_entry.bond;
      }
      if (kept_bond) {
        const model::QueryBond& rb = reactant.bonds[*kept_bond];
        // An order that the product leaves unspecified, or that equals the reactant template's, is
        // no instruction, so the molecule keeps the order it has.
        if (pb.bond.order == model::BondOrder::Unspecified || pb.bond.order == rb.bond.order) continue;
        auto begin = matched(rb.bond.begin.index());
        if (!begin) return std::unexpected(std::move(begin.error()));
        auto end = matched(rb.bond.end.index());
        if (!end) return std::unexpected(std::move(end.error()));
        auto found = model::bond_between(state, atom_id(*begin), atom_id(*end));
        if (!found) return fail(std::move(found.error()));
        // The reactant template has this bond, so its matched atoms must be bonded as well; a miss
        // is reported as a broken invariant and the bond is not created.
        if (!*found) {
          return fail(apply_invariant(kStage, "missing bond between known neighbors in reactant"));
        }
        state.bonds[(*found)->index()].order = pb.bond.order;
        update.bonds_changed = true;
        continue;
      }
      auto a2 = matched(t2);
      if (!a2) return std::unexpected(std::move(a2.error()));
      auto found = model::bond_between(state, atom_id(a), atom_id(*a2));
      if (!found) return fail(std::move(found.error()));
      // The templates allow a new bond here, but the molecule may have one outside the matched
      // pattern, or the visit from the other end may just have added it. Only the order is
      // adjusted then; without this lookup the second visit would try to add the bond again.
      if (*found) {
        model::Bond& bond = state.bonds[(*found)->index()];
        if (bond.order != pb.bond.order) {
          bond.order = pb.bond.order;
          update.bonds_changed = true;
        }
        continue;
      }
      // The ends are taken from the product bond and not from the atom being visited, so the new
      // bond runs in the template's direction whichever end is met first.
      auto begin_map = apply_map_number(product.atoms[pb.bond.begin.index()], ReactionRole::Product);
      if (!begin_map) return fail(std::move(begin_map.error()));
      auto end_map = apply_map_number(product.atoms[pb.bond.end.index()], ReactionRole::Product);
      if (!end_map) return fail(std::move(end_map.error()));
      const auto begin_t = reactant_map.find(*begin_map);
      const auto end_t = reactant_map.find(*end_map);
      if (begin_t == reactant_map.end() || end_t == reactant_map.end()) {
        return fail(apply_invariant(kStage, "reactant product map key missing"));
      }
      auto begin = matched(begin_t->second);
      if (!begin) return std::unexpected(std::move(begin.error()));
      auto end = matched(end_t->second);
      if (!end) return std::unexpected(std::move(end.error()));
      // A CarrierDerived bond is added by its order alone. For other origins the product's
      // predicate goes along as a query on the new bond, since the order would not carry it.
      if (pb.predicate_origin == model::PredicateOrigin::CarrierDerived) {
        auto added = model::add_bond_with_order(state, atom_id(*begin), atom_id(*end), pb.bond.order);
        if (!added) return fail(std::move(added.error()));
      } else {
        model::BondSpec spec;
        spec.begin = atom_id(*begin);
        spec.end = atom_id(*end);
        spec.order = pb.bond.order;
        spec.query = std::make_shared<const model::BondQuery>(model::BondQuery{pb.predicate});
        auto added = model::append_bond_row(
            state, model::bond_row_from_spec(std::move(spec), model::BondId{0}));
        if (!added) return fail(std::move(added.error()));
      }
      update.bonds_changed = true;
    }
    // Phase B: the reactant's bonds the product breaks.
    for (const smarts::QueryNeighbor& entry : reactant_adjacency.row(t)) {
      if (entry.atom >= reactant.atoms.size()) {
        return fail(apply_invariant(kStage, "template atom row missing"));
      }
      auto m = apply_map_number(reactant.atoms[entry.atom], ReactionRole::Reactant);
      if (!m) return fail(std::move(m.error()));
      const auto kept = product_map.find(*m);
      // A neighbour that is unmapped or absent from the product is skipped because the atom itself
      // is marked for removal, and its bonds go with it.
      if (*m == 0 || kept == product_map.end()) continue;
      // For reactant [C:1][O:2] and product [C:1].[O:2], both atoms survive but atom 1 has no
      // product neighbour numbered 2, so the bond between them is removed.
      bool survives = false;
      for (const smarts::QueryNeighbor& p_entry : product_adjacency.row(p)) {
        if (p_entry.atom == kept->second) survives = true;
      }
      if (survives) continue;
      auto a_rn = matched(entry.atom);
      if (!a_rn) return std::unexpected(std::move(a_rn.error()));
      auto found = model::bond_between(state, atom_id(a), atom_id(*a_rn));
      if (!found) return fail(std::move(found.error()));
      if (*found) update.bond_removed = true;
      // Earlier steps may have appended or removed bonds, so the adjacency is brought up to date
      // before the next removal works on it.
      model::rebuild_adjacency_if_dirty(state);
      if (auto ok = model::remove_bond_between(state, atom_id(a), atom_id(*a_rn)); !ok) {
        return fail(std::move(ok.error()));
      }
      update.bonds_changed = true;
    }
  }
  return update;
}

// Takes the reaction by non-const reference because one that still needs initialization gets it
// here. A molecule without a match is no error: the call succeeds with an untouched result.
// `molecule.topology` must not be null, as it is dereferenced unchecked.
std::expected<RestrictedApplication, ReactionApplyError> apply_reaction_restricted(
    Reaction& reaction, const ReactantInput& molecule, bool remove_unmatched_atoms) {
  if (reaction.reactant_templates.size() != 1 || reaction.product_templates.size() != 1) {
    return std::unexpected(ReactionApplyError::ApplicabilityArity{
        reaction.reactant_templates.size(), reaction.product_templates.size()});
  }
  if (auto ok = ensure_reaction_initialized(reaction); !ok) {
    if (const auto* init = std::get_if<errors::ReactionRunError::Initialization>(&ok.error().variant())) {
      return std::unexpected(ReactionApplyError::Initialization{*init->inner});
    }
    return std::unexpected(ReactionApplyError::Matching{std::move(ok.error())});
  }
  // These references are taken only after initialization, since that step can change the reaction.
  const model::QueryGraph& reactant = reaction.reactant_templates[0];
  const model::QueryGraph& product = reaction.product_templates[0];
  auto product_map = apply_product_map(product);
  if (!product_map) return std::unexpected(ReactionApplyError::Product{std::move(product_map.error())});
  auto reactant_map = apply_reactant_map(reactant, *product_map);
  if (!reactant_map) return std::unexpected(ReactionApplyError::Product{std::move(reactant_map.error())});
  // Each product atom needs a molecule row to edit, which only a shared map number provides.
  // Reactant [C:1] with product [C:1][O:2] stops here at the oxygen, before any matching is done.
  for (const model::QueryAtom& atom : product.atoms) {
    auto number = apply_map_number(atom, ReactionRole::Product);
    if (!number) return std::unexpected(ReactionApplyError::Product{std::move(number.error())});
    if (*number == 0 || !reactant_map->contains(*number)) {
      return std::unexpected(ReactionApplyError::AddsProductAtom{atom.id});
    }
  }
  auto matches = find_reactant_template_matches(molecule, reactant, 1, reaction.match_params, 0, 0);
  if (!matches) return std::unexpected(ReactionApplyError::Matching{std::move(matches.error())});
  RestrictedApplication result;
  if (matches->empty()) return result;
  // Refers into `matches`, which must stay alive for the rest of the call. Only this first match
  // is applied, even if the search returned more.
  const TemplateMatch& match = matches->front();
  const model::TopologyBlock& topology = *molecule.topology;
  std::vector<std::uint8_t> removal_mask(topology.atoms.size(), 0);
  if (auto ok = identify_atoms_in_reactant_template_not_product_template(reactant, match,
                                                                         *reactant_map, removal_mask);
      !ok) {
    return std::unexpected(ReactionApplyError::Product{std::move(ok.error())});
  }
  // Without this option only atoms matched by the template are dropped, and what hung on them
  // stays in the molecule.
  if (remove_unmatched_atoms) {
    if (auto ok = traverse_to_find_atoms_to_remove(topology, reactant, match, removal_mask); !ok) {
      return std::unexpected(ReactionApplyError::Product{std::move(ok.error())});
    }
  }
  // From here on edits go to the clone, so a later failure leaves the input topology as it was.
  model::TopologyEditState state = model::clone_topology_for_edit(topology);
  auto atoms_changed = update_atoms_modified_by_reaction(state, topology, reactant, product,
                                                         *product_map, *reactant_map, match);
  if (!atoms_changed) return std::unexpected(std::move(atoms_changed.error()));
  auto bonds = update_bonds_modified_by_reaction(state, reactant, product, *product_map,
                                                 *reactant_map, match);
  if (!bonds) return std::unexpected(std::move(bonds.error()));
  // `a` is a row of the input molecule, so this loop relies on a removal leaving the numbers of
  // later rows alone until the commit. Running it before the atom and bond edits would take away
  // rows that they look up by match.
  for (std::size_t a = 0; a < removal_mask.size(); ++a) {
    if (removal_mask[a] == 0) continue;
    if (auto ok = model::remove_atom_with_bonds(state, model::AtomId{static_cast<std::uint32_t>(a)});
        !ok) {
      return fail(std::move(ok.error()));
    }
    result.atom_removed = true;
  }
  result.bond_removed = bonds->bond_removed;
  result.changed = result.atom_removed || *atoms_changed || bonds->bonds_changed;
  // With nothing edited the commit is skipped and `topology` and `index_map` are not filled, so a
  // caller has to look at `changed` before using them.
  if (!result.changed) return result;
  auto committed = model::apply_bond_edit(std::move(state));
  if (!committed) return fail(std::move(committed.error()));
  // Has to follow the commit: radicals depend on the bonds each atom is left with, and only the
  // committed topology has the removed atoms and bonds gone.
  if (auto ok = set_open_valence_radicals(committed->first); !ok) {
    return std::unexpected(ReactionApplyError::Product{std::move(ok.error())});
  }
  result.topology = std::move(committed->first);
  result.index_map = std::move(committed->second);
  return result;
}

}  // namespace tarvex::reactions
