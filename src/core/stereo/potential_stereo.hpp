// Potential stereo perception: which atoms and bonds of a molecule can carry
// stereochemistry, and whether each is specified, unspecified or explicitly
// unknown, independently of CIP labels.
//
//   1. The valence rows and the symmetrized-SSSR ring information are checked.
//   2. Every atom and double bond is tested locally (potential_candidates.hpp);
//      each candidate gets a record (potential_info.hpp) and its stereo state
//      enters an atom invariant or a bond symbol.
//   3. Ring stereo relationships (cis/trans across a ring) are counted.
//   4. Refinement: canonical ranking with the stereo states in the key; a
//      tetrahedral centre with two equal-ranked neighbours, or a double bond
//      with two equal-ranked neighbours on one end, is rejected unless ring
//      stereo makes them distinguishable; repeated until nothing changes,
//      within a pass limit.
//   5. With the clean option, annotations the refinement could not confirm
//      are removed from a copy of the topology.
//   6. When unspecified candidates were rejected, a second refinement treats
//      the unconfirmed specified features as unspecified ones.
//
// The caller's topology is never changed.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/canon/canon_atoms.hpp"
#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "core/stereo/potential_info.hpp"
#include "core/stereo/ring_stereo.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct PotentialStereoResult {
  // Atoms first (ascending index), then bonds (ascending index).
  std::vector<PotentialStereoInfo> stereo;
  std::vector<std::uint32_t> atom_ranks;
  std::vector<RingStereoRelation> ring_relations;
  // Present only with the clean option.
  std::optional<model::TopologyBlock> cleaned_molecule;
};

// `ring_info` must be symmetrized SSSR of `topology`; `valences` one entry per
// atom in each row.
std::expected<PotentialStereoResult, errors::PotentialStereoError> find_potential_stereo(
    const model::TopologyBlock& topology, const ValenceRows& valences, const RingInfo& ring_info,
    const PotentialStereoParams& params);

// The ring stereo relations between ring candidates, for the given ranks.
std::expected<std::vector<RingStereoRelation>, errors::PotentialStereoError>
find_ring_stereo_relations(const model::TopologyBlock& topology,
                           std::span<const std::int32_t> implicit_hydrogens,
                           const RingInfo& ring_info, std::span<const std::uint32_t> ranks);

// ---- the working state and steps, shared with the tests ---------------------------

// Per-feature flags: possible (unspecified candidate), known (specified or
// unknown), fixed (settled by the refinement).
struct PotentialStereoFlags {
  std::vector<std::uint8_t> possible;
  std::vector<std::uint8_t> known;
  std::vector<std::uint8_t> fixed;
};

struct PotentialStereoState {
  // Three invariant words per atom: element, charge and isotope; the stereo
  // code; the degree and, for dummy atoms, the atom map number.
  std::vector<std::array<std::uint64_t, 3>> atom_invariants;
  std::vector<std::string> bond_symbols;
  PotentialStereoFlags atoms;
  PotentialStereoFlags bonds;
  std::vector<std::uint64_t> atom_ring_counts;
  std::vector<std::uint64_t> bond_ring_counts;
};

// The one-character form of a bond in the ranking key: ":" aromatic, "-",
// "=", "#" by order, "?" for any other order.
std::string potential_bond_symbol(const model::Bond& bond);

// Counts, ring by ring, the stereo atoms taking part in ring stereo
// relationships (equal spacing by two or three, or a walk along fused ring
// bonds) and adds one to each such atom and to every bond of a ring with two
// or more of them. `possible` flags are optional (null: known only).
void count_ring_stereo_members(const model::TopologyBlock& topology, const RingInfo& ring_info,
                               std::span<std::uint64_t> atom_counts,
                               std::span<std::uint64_t> bond_counts,
                               std::span<const std::uint8_t> known_atoms,
                               const std::vector<std::uint8_t>* possible_atoms,
                               std::span<const std::uint8_t> known_bonds,
                               const std::vector<std::uint8_t>* possible_bonds);

// The refinement passes over prepared canonical records (null when the
// molecule has no atoms). Returns the records and ranks of the last pass.
struct RefinedPotentialStereo {
  std::vector<PotentialStereoInfo> stereo;
  std::vector<std::uint32_t> ranks;
};
std::expected<RefinedPotentialStereo, errors::PotentialStereoError> refine_potential_stereo(
    const CanonRankContext* context, std::span<CanonAtom> canon_atoms,
    const model::TopologyBlock& working, std::span<const std::int32_t> implicit_hydrogens,
    const RingInfo& ring_info, bool allow_nontetrahedral, PotentialStereoState& state);

// Removes from `working` the stereo of known features the refinement did not
// fix: CW/CCW tags (and the wedges at those atoms), permutations of
// non-tetrahedral centres (set to 0), double-bond stereo, and then the
// slash/backslash marks left without a stereo bond on both sides.
void clean_unconfirmed_stereo(model::TopologyBlock& working, const PotentialStereoFlags& atoms,
                              const PotentialStereoFlags& bonds);

}  // namespace tarvex::core
