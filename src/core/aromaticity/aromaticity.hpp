// Ring aromaticity: the aromaticity models and the perception they run.
//
// Perception classifies ring atoms by what they donate to a pi system
// (electron_donor.hpp), keeps the rings whose atoms may all be aromatic
// (aromatic_candidates.hpp), groups rings that share exactly one bond into
// fused systems, and applies the Hueckel 4n+2 rule to single rings and then
// to growing connected sets of up to six rings of a system (so azulene's
// 10-electron periphery is aromatic though neither ring is alone). Passing
// rings get their bonds flagged aromatic; Single and Double orders become
// Aromatic. Flags already present are never cleared.
//
// Rings always come from a filled RingInfo; nothing here searches rings.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/aromaticity/electron_donor.hpp"
#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/aromaticity_model.hpp"
#include "errors/kekulize_errors.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// Orvane (the default), Simple, Mdl, Mmff94, Custom; printed by member name.
using errors::AromaticityModel;

struct AromaticityResult {
  model::TopologyBlock topology;
  std::uint64_t aromatic_ring_count = 0;
};

// ---- the model driver ---------------------------------------------------------

// Assigns aromaticity under `model` and returns the new topology with its
// number of aromatic rings; the input is never changed.
// - Orvane: every ring size, fused systems.
// - Simple: rings of 5 and 6 atoms, each ring alone.
// - Mdl: only carbon and nitrogen one-electron donors without exocyclic
//   multiple bonds; fused sets need at least six atoms.
// - Mmff94: the force field's model (aromaticity_mmff.hpp); its count starts
//   at 1.
// - Custom: UnsupportedModel.
// `query_state` and `valence_rows` may be null; the valence rows are computed
// when absent (Mdl and Mmff94 always compute their own).
std::expected<AromaticityResult, errors::AromaticityError> assign_aromaticity_model(
    const model::TopologyBlock& topology, const RingInfo& ring_info, AromaticityModel model,
    const model::QueryState* query_state, const ValenceRows* valence_rows);

// ---- perception ---------------------------------------------------------------

// Marks the aromatic rings among those of `ring_info` with at least
// `min_ring_size` and (unless 0) at most `max_ring_size` atoms; `fused`
// lets rings sharing one bond be tested together. The topology is taken
// over and handed back changed, or dropped on failure.
std::expected<AromaticityResult, errors::AromaticityError> perceive_aromaticity(
    model::TopologyBlock topology, const RingInfo& ring_info, std::uint64_t min_ring_size,
    std::uint64_t max_ring_size, bool fused, const model::QueryState* query_state,
    const ValenceRows* valence_rows);

// The same marks made on the caller's topology, returning the number of
// aromatic rings; on failure the topology may be left half marked.
// `bond_rows_walked`: each bond row of `ring_info` is what
// ring_bonds_from_atoms gives for its atom row (as the symmetrized search
// leaves them for the topology it searched), so candidate rings take their
// bonds from there. `plain_for_walks`, when given with `valence_rows`, must be
// is_plain_for_walks of the topology and those rows; it is found otherwise.
std::expected<std::uint64_t, errors::AromaticityError> perceive_aromaticity_in_place(
    model::TopologyBlock& topology, const RingInfo& ring_info, std::uint64_t min_ring_size,
    std::uint64_t max_ring_size, bool fused, const model::QueryState* query_state,
    const ValenceRows* valence_rows, bool bond_rows_walked = false,
    std::optional<bool> plain_for_walks = std::nullopt);

// The ring information checks that open every model: initialised, no more
// membership rows than atoms and bonds, parallel atom and bond tables, and
// every ring's atoms and bonds inside the topology.
std::expected<void, errors::AromaticityError> check_aromaticity_ring_info(
    const model::TopologyBlock& topology, const RingInfo& ring_info);

// One entry per atom in both rows and no negative entry.
std::expected<void, errors::AromaticityError> check_aromaticity_valence_rows(
    const ValenceRows& rows, std::uint64_t atom_count);

// ---- the steps of perception ----------------------------------------------------

// Rings as atom lists to rings as bond lists: entry j joins atoms j and j+1,
// the last closes the ring. ExpectedRingBondNotFound when atoms are not bonded.
std::expected<RingRows, errors::AromaticityError> ring_bonds_from_atoms(
    const model::TopologyBlock& topology, const RingRows& rings);

// For each ring, the rings sharing exactly one bond with it, ascending. Rings
// of more than 24 bonds have no neighbours.
IndexRows build_ring_neighbor_map(const RingRows& bond_rings);

// The rings reachable from `start` through the map, in depth-first discovery
// order; each is marked in `visited` (one flag per ring).
std::expected<std::vector<std::uint64_t>, errors::AromaticityError> collect_fused_rings(
    std::uint64_t start, const IndexRows& neighbor_map, std::vector<bool>& visited);

// Tests the single rings of one fused system and then its connected sets of
// up to six rings (pairs only for systems of 301 or more rings) against the
// Hueckel rule, stopping once every bond of the system is aromatic. Flags
// what passes and returns the number of the system's rings found aromatic.
// With an empty neighbour map every combination of rings is tried.
std::expected<std::uint64_t, errors::AromaticityError> apply_huckel_to_fused(
    model::TopologyBlock& topology, const RingRows& atom_rings, const RingRows& bond_rings,
    std::span<const std::uint64_t> system, std::span<const ElectronDonorType> donor,
    const IndexRows& neighbor_map, std::uint64_t min_atoms);

// Whether some electron count the atoms can supply is 4n+2 (exactly 2 when
// they can supply fewer than 6). Fails for an empty set, fewer than
// `min_atoms` atoms, or a second dummy atom.
std::expected<bool, errors::AromaticityError> satisfies_huckel(
    std::span<const std::uint64_t> atoms, std::span<const ElectronDonorType> donor,
    std::uint64_t min_atoms);

// The atoms occurring once or twice in the rings of a subset, ascending:
// atoms shared by three or more rings sit inside the set and carry no
// peripheral electrons. `occurrences` holds one count per atom.
std::vector<std::uint64_t> huckel_atoms_of_subset(std::span<const std::uint8_t> occurrences);

// Flags the bonds lying in exactly one ring of `subset` (bonds shared inside
// the subset are left alone); Single and Double become Aromatic and flag
// their atoms. Each flagged bond joins `marked`.
std::expected<void, errors::AromaticityError> mark_aromatic_subset(
    model::TopologyBlock& topology, const RingRows& bond_rings,
    std::span<const std::uint64_t> subset, std::set<std::uint64_t>& marked);

// Advances `positions` (k ascending positions below `n`) to the next
// combination in lexicographic order; false when there is none.
bool next_ring_combination(std::vector<std::uint64_t>& positions, std::uint64_t n);

}  // namespace tarvex::core
