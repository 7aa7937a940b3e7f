// The passes that legacy stereo perception repeats: the atom pass (chiral
// tag and CIP ranks give "R" or "S"), the bond pass (slash/backslash marks
// around a double bond give Z, E or Any) and the re-ranking that folds the
// codes found so far into the ranks, so that centres tied only by their
// stereo (pseudo-asymmetric centres, ring systems) can be told apart in the
// next round.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "core/stereo/cip_ranks.hpp"
#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

inline constexpr std::string_view cip_code_key = "_CIPCode";

// What one pass left undone and whether it changed anything.
struct LegacyPassResult {
  std::uint64_t unassigned = 0;
  bool changed = false;
  friend bool operator==(const LegacyPassResult&, const LegacyPassResult&) = default;
};

// The CIP ranks of a run, computed on first need, and per atom whether it
// could be a centre once that was asked (-1 before): nothing the run writes
// changes the answer, so each atom is asked once however often the atom pass
// repeats.
struct LegacyRanks {
  bool computed = false;
  // Whether the ranks are settled (see SettledCipRanks).
  bool settled = false;
  std::vector<std::uint32_t> ranks;
  std::vector<std::int8_t> possible;
  // Whether every atom's answer is in `possible` (none failed to answer):
  // asking them all again is then skipped.
  bool all_possible_answered = false;
  // Once a run has cleared every stale code (clean mode), the codes it
  // writes are also kept here, per atom 'R', 'S' or 0, and read from here.
  bool codes_tracked = false;
  std::vector<char> codes;
  // Ranks a caller already holds for this topology (exactly what the
  // ranking would give): taken in place of ranking again.
  const SettledCipRanks* known = nullptr;

  // Back to the state of a new run, keeping the rows' room.
  void restart() {
    computed = false;
    settled = false;
    ranks.clear();
    possible.clear();
    all_possible_answered = false;
    codes_tracked = false;
    codes.clear();
    known = nullptr;
  }
};

// Computes the run's ranks and writes them as "_CIPRank".
std::expected<void, errors::StereoError> compute_legacy_ranks(model::TopologyBlock& topology,
                                                             const ValenceRows& valences,
                                                             const QueryAtomFlags* query_atoms,
                                                             LegacyRanks& ranks);

// Whether atom `index` could be a tetrahedral centre, asked once per run.
std::expected<bool, errors::StereoError> possible_center_once(const model::TopologyBlock& topology,
                                                              const ValenceRows& valences,
                                                              const RingInfo& ring_info,
                                                              LegacyRanks& run,
                                                              std::uint64_t index);

// A double bond lies in a ring of fewer than 8 atoms, where only the cis
// form exists.
bool in_small_double_bond_ring(const RingInfo& ring_info, std::uint64_t bond);

// Gives "R" or "S" to every tagged centre (every possible centre with
// `flag_possible`, which also marks them "_ChiralityPossible") that has no
// code yet and whose neighbours all rank differently.
std::expected<LegacyPassResult, errors::StereoError> legacy_atom_pass(
    model::TopologyBlock& topology, const ValenceRows& valences, const RingInfo& ring_info,
    const QueryAtomFlags* query_atoms, LegacyRanks& ranks, bool flag_possible);

// Gives Z, E or Any to every double bond without stereo whose ends carry
// slash/backslash marks towards differently ranked neighbours. Marks that
// contradict each other at one end are cleared.
std::expected<LegacyPassResult, errors::StereoError> legacy_bond_pass(
    model::TopologyBlock& topology, const RingInfo& ring_info,
    std::span<const std::uint32_t> ranks);

// New ranks from the old ones and the codes found so far, also written as
// "_CIPRank".
std::expected<std::vector<std::uint32_t>, errors::StereoError> legacy_rerank(
    model::TopologyBlock& topology, const ValenceRows& valences, const QueryAtomFlags* query_atoms,
    std::span<const std::uint32_t> ranks);

// legacy_rerank of the run's ranks, whose atoms hold them as "_CIPRank":
// the new ranks replace them, and only ranks that change are written. Once
// the run has ranks, its inputs passed the ranking's checks on this topology
// and valence rows (which a run does not change), and are not checked again.
std::expected<void, errors::StereoError> legacy_rerank_settled(model::TopologyBlock& topology,
                                                              const ValenceRows& valences,
                                                              const QueryAtomFlags* query_atoms,
                                                              LegacyRanks& ranks);

}  // namespace tarvex::core
