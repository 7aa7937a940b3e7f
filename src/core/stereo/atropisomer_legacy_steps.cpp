/*
 * Carries the result of atropisomer perception into a topology and then tidies what the result
 * makes obsolete. A plan is computed from the unchanged topology, its caches are written, and its
 * stereo codes follow; in clean mode, axes in small rings then lose their codes and the stereo
 * groups are rebuilt to match. Clearing of wedge and slash directions is a separate pass that
 * reads the stereo codes and chiral tags, so it belongs after they are settled. The functions edit
 * the topology in place, and an error can leave earlier writes standing.
 */
#include "core/stereo/atropisomer_legacy_steps.hpp"

#include <algorithm>
#include <utility>

#include "core/stereo/atropisomer_groups.hpp"
#include "core/elements/valence.hpp"

namespace tarvex::core {

namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;

bool is_legacy_atrop(BondStereo stereo) {
  return stereo == BondStereo::AtropCw || stereo == BondStereo::AtropCcw;
}

// Atropisomer axes in rings smaller than this cannot rotate freely enough to
// be separate isomers (nine here, where double bonds use eight).
constexpr std::uint64_t kSmallAtropisomerRing = 9;

}  // namespace

std::expected<void, errors::AtropisomerError> apply_atropisomer_perception(
    model::TopologyBlock& topology, const AtropisomerPlan& plan) {
  for (const ValenceUpdate& update : plan.valence_updates) {
    // An update for an absent atom is passed over, whereas an assignment to an absent bond further
    // down is an error.
    if (update.atom >= topology.atoms.size()) continue;
    topology.atoms[update.atom].body.source_valence_facts = {update.explicit_valence,
                                                             update.implicit_hydrogens};
  }
  if (plan.conjugated) {
    // The shorter length bounds the copy; bonds past the end of the list keep their flag.
    const std::size_t n = std::min(plan.conjugated->size(), topology.bonds.size());
    for (std::size_t b = 0; b < n; ++b) topology.bonds[b].is_conjugated = (*plan.conjugated)[b];
  }
  if (plan.hybridization) {
    const std::size_t n = std::min(plan.hybridization->size(), topology.atoms.size());
    for (std::size_t a = 0; a < n; ++a) {
      topology.atoms[a].body.hybridization = (*plan.hybridization)[a];
    }
  }
  // List order matters when a bond appears twice: a re-perceived axis may first be set to None and
  // then given its new code, and the last entry wins.
  for (const AtropisomerAssignment& assignment : plan.assignments) {
    if (assignment.bond >= topology.bonds.size()) {
      return std::unexpected(errors::AtropisomerError::AssignmentBondOutOfRange{
          model::BondId(assignment.bond), topology.bonds.size()});
    }
    model::Bond& bond = topology.bonds[assignment.bond];
    // Checked before the write, so the refused bond keeps its old code while earlier assignments
    // stay in place.
    if (model::needs_stereo_atoms(assignment.stereo) && bond.stereo_atoms.size() != 2) {
      return std::unexpected(errors::AtropisomerError::BondUpdate{
          bond.id, model::BondPropertyError(model::BondPropertyError::StereoAtomsRequired{})});
    }
    bond.stereo = assignment.stereo;
  }
  return {};
}

std::expected<void, errors::StereoError> perceive_legacy_atropisomers(
    model::TopologyBlock& topology, const AtropisomerCoordinates& coordinates, bool clean,
    std::vector<ValenceUpdate>& updates) {
  auto plan = perceive_atropisomers(topology, coordinates, clean);
  if (!plan) return std::unexpected(errors::StereoError::Atropisomer{std::move(plan.error())});
  // Appended before the plan is applied, so the caller's list holds these updates even if applying
  // fails. Entries already in the list are kept.
  updates.insert(updates.end(), plan->valence_updates.begin(), plan->valence_updates.end());
  if (auto applied = apply_atropisomer_perception(topology, *plan); !applied) {
    return std::unexpected(errors::StereoError::Atropisomer{std::move(applied.error())});
  }
  return {};
}

bool has_atropisomer_bond(const model::TopologyBlock& topology) {
  return std::ranges::any_of(topology.bonds,
                             [](const model::Bond& bond) { return is_legacy_atrop(bond.stereo); });
}

std::expected<void, errors::StereoError> drop_small_ring_atropisomers(
    model::TopologyBlock& topology, const RingInfo& ring_info) {
  // Other ring searches are not an error: the axes are simply left as they are.
  if (!ring_info.initialized || (ring_info.find_type != RingFindType::Sssr &&
                                 ring_info.find_type != RingFindType::SymmSssr)) {
    return {};
  }
  bool changed = false;
  for (model::Bond& bond : topology.bonds) {
    if (!is_legacy_atrop(bond.stereo)) continue;
    // A size of 0 leaves the axis alone. An axis whose smallest ring has 6 or 8 atoms loses its
    // code; one with 9 keeps it.
    const std::uint64_t smallest = min_bond_ring_size(ring_info, bond.id.value);
    if (smallest == 0 || smallest >= kSmallAtropisomerRing) continue;
    bond.stereo = BondStereo::None;
    changed = true;
  }
  // The rebuild looks for axes by their stereo code, so it must follow the clearing; run earlier,
  // it would move atom members onto bonds that are about to stop being axes. With nothing cleared,
  // the groups stay untouched.
  if (changed) {
    auto groups = rebuild_atropisomer_stereo_groups(topology);
    if (!groups)
      return std::unexpected(errors::StereoError::Atropisomer{std::move(groups.error())});
    topology.stereo_groups = std::move(*groups);
  }
  return {};
}

std::expected<void, errors::StereoError> legacy_atropisomer_step(
    model::TopologyBlock& topology, const AtropisomerCoordinates& coordinates,
    const RingInfo& ring_info, bool clean, std::vector<ValenceUpdate>& updates) {
  if (auto perceived = perceive_legacy_atropisomers(topology, coordinates, clean, updates);
      !perceived) {
    return perceived;
  }
  // Without clean, the ring information is not read and axes in small rings keep their stereo.
  if (!clean) return {};
  return drop_small_ring_atropisomers(topology, ring_info);
}

bool clean_legacy_bond_directions(model::TopologyBlock& topology) {
  // The rows are read through locals: directions are bytes, and a byte
  // store may alias the rows' bounds, which would be loaded again after
  // every store. Bonds are rewritten in place, never added or removed.
  const model::Atom* const atoms = topology.atoms.data();
  model::Bond* const bonds = topology.bonds.data();
  const std::size_t bond_count = topology.bonds.size();
  // The atom index is not range-checked, so bond ends must refer to existing atoms.
  const auto tagged = [&](model::AtomId atom) {
    return atoms[atom.index()].body.chiral_tag != model::ChiralTag::Unspecified;
  };
  // Both steps clear only wedges, hashes and slashes: a molecule with none
  // (any written in SMILES without a slash) and no atropisomer code is
  // passed after one look at its bonds, those four directions being
  // adjacent codes.
  static_assert(static_cast<int>(BondDirection::BeginDash) ==
                    static_cast<int>(BondDirection::BeginWedge) + 1 &&
                static_cast<int>(BondDirection::EndDownRight) ==
                    static_cast<int>(BondDirection::BeginWedge) + 2 &&
                static_cast<int>(BondDirection::EndUpRight) ==
                    static_cast<int>(BondDirection::BeginWedge) + 3);
  // The subtraction is done in unsigned bytes, so one comparison tests both bounds: the four
  // directions give 0 to 3, while a code just below BeginWedge wraps to 255 and is passed over. An
  // atropisomer code also stops the scan, since the return value depends on it.
  std::size_t first_drawn = 0;
  while (first_drawn < bond_count &&
         static_cast<std::uint8_t>(static_cast<std::uint8_t>(bonds[first_drawn].direction) -
                                   static_cast<std::uint8_t>(BondDirection::BeginWedge)) >= 4 &&
         !is_legacy_atrop(bonds[first_drawn].stereo)) {
    ++first_drawn;
  }
  // Reaching the end proves there is no atropisomer code either, so false is the true answer and
  // not just a shortcut.
  if (first_drawn == bond_count) return false;
  bool atropisomers = false;
  // Wedges and the slashes next to double bonds are cleared in one walk:
  // the first only turn wedges to none and the second only slashes, and
  // neither reads the other's kind of direction.
  for (std::size_t d = 0; d < bond_count; ++d) {
    // The walk covers the bonds from 0 again, not from first_drawn: an undrawn double bond earlier
    // in the list can have a slash on a neighbour that comes later.
    model::Bond& bond = bonds[d];
    atropisomers |= is_legacy_atrop(bond.stereo);
    // A chiral tag at either end is enough to keep the mark, although the axis test below looks
    // only at the begin atom.
    if ((bond.direction == BondDirection::BeginWedge ||
         bond.direction == BondDirection::BeginDash) &&
        !tagged(bond.begin) && !tagged(bond.end)) {
      bool atrop_at_begin = false;
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology.adjacency, bond.begin)) {
        if (is_legacy_atrop(bonds[entry.bond.index()].stereo)) atrop_at_begin = true;
      }
      if (!atrop_at_begin) bond.direction = BondDirection::None;
    }
    const model::Bond& double_bond = bond;
    // From here on the bond matters only as a double bond without a specified configuration; None
    // and Any both count as such.
    if (double_bond.order != BondOrder::Double) continue;
    if (double_bond.stereo != BondStereo::None && double_bond.stereo != BondStereo::Any) continue;
    for (const model::AtomId end : {double_bond.begin, double_bond.end}) {
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology.adjacency, end)) {
        // The row of each end also lists the double bond itself.
        if (entry.bond.index() == d) continue;
        model::Bond& single = bonds[entry.bond.index()];
        if (single.direction != BondDirection::EndDownRight &&
            single.direction != BondDirection::EndUpRight) {
          continue;
        }
        if (single.order != BondOrder::Single && single.order != BondOrder::Aromatic) continue;
        const model::AtomId far = single.begin == end ? single.end : single.begin;
        // A slash may serve two double bonds at once. In A=B-C=D with only C=D specified, the mark
        // on B-C is reached from A=B, but the far atom C has a specified double bond, so it stays.
        // If C=D were unspecified too, the mark would go.
        bool keeps = false;
        for (const model::AdjacencyEntry& next :
             model::adjacency_neighbors(topology.adjacency, far)) {
          const model::Bond& other = bonds[next.bond.index()];
          if (other.order == BondOrder::Double && other.stereo != BondStereo::None &&
              other.stereo != BondStereo::Any) {
            keeps = true;
          }
        }
        // The keep test reads orders and stereo codes, which this walk does not change, so
        // clearing one mark cannot alter the decision on another.
        if (!keeps) single.direction = BondDirection::None;
      }
    }
  }
  return atropisomers;
}

// Entry i of the result belongs to atom first + i. An empty or reversed range gives an empty list.
std::vector<std::uint64_t> atom_degrees(const model::Adjacency& adjacency, std::uint64_t first,
                                        std::uint64_t last) {
  std::vector<std::uint64_t> degrees;
  for (std::uint64_t atom = first; atom < last; ++atom) {
    degrees.push_back(model::adjacency_neighbors(adjacency, atom).size());
  }
  return degrees;
}

// The stored cache is replaced only after the calculation succeeds; on an error the atom keeps its
// previous values.
std::expected<void, model::AtomValenceError> recompute_atom_valence(model::TopologyBlock& topology,
                                                                    std::uint64_t atom) {
  if (atom >= topology.atoms.size()) {
    return std::unexpected(model::AtomValenceError(
        model::AtomValenceError::AtomOutOfRange{model::AtomId(atom), topology.atoms.size()}));
  }
  auto valence = calc_atom_valence(topology.atoms, topology.bonds, topology.adjacency,
                                   model::AtomId(atom), false);
  if (!valence) return std::unexpected(std::move(valence.error()));
  topology.atoms[atom].body.source_valence_facts = {valence->explicit_valence,
                                                    valence->implicit_hydrogens};
  return {};
}

}  // namespace tarvex::core
