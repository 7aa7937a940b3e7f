// Sanitization: turning a raw topology into a chemically consistent one.
//
// `sanitize_topology` applies, in a fixed order whatever order the caller
// names them in, the operations chosen by a flag set:
//
//   clear computed properties (always)
//   Cleanup, CleanupOrganometallics      rewrite charge-separated groups
//   valences (always; strict with Properties)
//   Kekulize, SymmRings, FindRadicals, SetAromaticity,
//   SetConjugation, SetHybridization,
//   CleanupAtropisomers, CleanupChirality, AdjustHs,
//   Properties                           the final strict valence check
//
// The first failing operation ends the run with a SanitizeError that names
// its stage and carries the step's own error; the consumed topology is then
// dropped. `sanitize_working_copy` leaves the caller's topology untouched.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/sanitize_errors.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

using errors::SanitizeError;
using errors::SanitizeStage;

// A set of sanitize operations: one bit per stage (the SanitizeStage values).
struct SanitizeOperations {
  std::uint32_t bits = 0;

  [[nodiscard]] constexpr bool contains(SanitizeStage stage) const {
    return (bits & static_cast<std::uint32_t>(stage)) != 0;
  }
  friend constexpr SanitizeOperations operator|(SanitizeOperations a, SanitizeOperations b) {
    return SanitizeOperations{a.bits | b.bits};
  }
  friend constexpr SanitizeOperations operator|(SanitizeOperations a, SanitizeStage b) {
    return SanitizeOperations{a.bits | static_cast<std::uint32_t>(b)};
  }
  friend constexpr bool operator==(SanitizeOperations, SanitizeOperations) = default;
};

namespace sanitize_operations {
inline constexpr SanitizeOperations none{0};
// Every operation: 28 bits set. The pipeline ignores the bits above 0x800.
inline constexpr SanitizeOperations all{0xFFFFFFFu};
// The twelve stage bits.
inline constexpr std::uint32_t known_bits = 0xFFFu;
}  // namespace sanitize_operations

// A flag value coming from outside: accepted when it is `all` exactly or has
// no bit outside the twelve stage bits, else InvalidOperations with the value
// and its bits above the low twelve.
std::expected<SanitizeOperations, SanitizeError> checked_sanitize_operations(std::uint32_t bits);

// What a run produced.
struct SanitizedTopology {
  // Present exactly when SetAromaticity ran: the aromatic rings it found.
  std::optional<std::uint64_t> aromatic_ring_count;
  // The ring information a step filled (Kekulize, SymmRings, SetAromaticity
  // or CleanupAtropisomers), if any, without the relevant-cycle
  // decomposition it was read from.
  std::optional<RingInfo> ring_info;
  model::TopologyBlock topology;
  // Exactly one of the two is present: the strict rows of the final check
  // when Properties ran, else the working rows.
  std::optional<ValenceRows> checked_valences;
  std::optional<ValenceRows> unchecked_valences;
};

// What a caller already established about the very topology it hands to
// `sanitize_topology`, so that the run does not repeat it. Each fact must
// hold for the topology as passed; the defaults claim nothing.
struct SanitizeFacts {
  // No atom or bond store holds a computed property: clearing them would
  // change nothing.
  bool computed_props_cleared = false;
  // The standard clean-up ran on this topology and nothing changed it since.
  // The clean-up finds nothing to do on its own result (each rule charges the
  // atoms it rewrites and only ever lowers bond orders, so no rule can fire
  // again), so running it again would change nothing.
  bool standard_cleanup_done = false;
  // `lenient_valences_cannot_fail(topology)` was found true.
  bool valences_cannot_fail = false;
  // When given (with `standard_cleanup_done`): what `assign_valences_strict`
  // gives for this topology. Taken over (left moved-from) unless the
  // organometallic clean-up rewrites a bond.
  ValenceRows* strict_valences = nullptr;
  // When given: what `symmetrized_sssr_rings` (without dative edges) gives
  // for this very topology. Taken over (left moved-from) unless a clean-up
  // rule may have rewritten a bond; kekulization changes no ring edge.
  RingInfo* symmetrized_rings = nullptr;
};

// Runs the pipeline on `topology`, which it consumes. `query_state` (the
// query rows beside a topology made from a query, may be null) is handed to
// kekulization and aromaticity perception.
std::expected<SanitizedTopology, SanitizeError> sanitize_topology(
    model::TopologyBlock topology, SanitizeOperations operations,
    const model::QueryState* query_state = nullptr, SanitizeFacts facts = {});

// `sanitize_topology` on the caller's topology, which holds the result
// (the result's own topology stays empty). After a failure the topology is
// left as the failing step left it, to be dropped.
std::expected<SanitizedTopology, SanitizeError> sanitize_topology_in_place(
    model::TopologyBlock& topology, SanitizeOperations operations,
    const model::QueryState* query_state = nullptr, SanitizeFacts facts = {});

// Runs the pipeline on a copy, without query rows.
std::expected<SanitizedTopology, SanitizeError> sanitize_working_copy(
    const model::TopologyBlock& topology, SanitizeOperations operations);

// Removes the computed properties of every atom, then of every bond.
std::expected<void, SanitizeError> clear_topology_computed_props(model::TopologyBlock& topology);

}  // namespace tarvex::core
