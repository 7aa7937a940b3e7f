// The worker lanes of one embedding run (one fragment, every requested
// conformer), their seeds and their failure counters.
//
// Conformer k (0-based) gets its seed from the run's seed s and m = k + 1
// alone, so a run with a fixed seed gives the same coordinates whatever the
// number of lanes: -1 stays -1 (the process-wide generator); with
// sequential seeds s + m; otherwise s x m, or, where that product would
// overflow, a 31-bit mix of s + m x max(s, m). The lanes take the pending
// slots in index order, each the next one as it finishes its last, and stop
// early (without error) at an interrupt or when the deadline passes. Slot
// k's points are copied into its rows (into the rows of this fragment's atoms
// when the molecule is embedded fragment by fragment) only once its attempt
// has passed every stage and check, so a slot's rows are never half-written;
// a slot whose embedding gave up (an interrupt in the middle of an attempt
// counts as giving up) stays failed for the rest of the call.
//
// Failures are counted by cause (`EmbedFailureTracker`, embed_records.hpp)
// when the parameters ask for it; the counters move out of the parameters
// for the run and back afterwards, whatever its outcome. After a run that
// made an attempt, the run's iteration limit and basin threshold are handed
// back for the parameters.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "conformers/conformer_errors.hpp"
#include "conformers/embed_records.hpp"

namespace tarvex::conformers {

using errors::EmbeddingError;
using RunDeadline = std::optional<std::chrono::steady_clock::time_point>;

inline bool deadline_passed(const RunDeadline& deadline) {
  return deadline && std::chrono::steady_clock::now() > *deadline;
}

// The seed of slot k.
std::expected<std::int32_t, EmbeddingError> conformer_seed(std::int32_t random_seed, std::size_t slot,
                                                           bool sequential);

using CoordinateRows = std::vector<std::array<double, 3>>;

struct ConformerSlot {
  CoordinateRows rows;  // one per atom of the whole molecule
  std::uint64_t index = 0;
};

// One slot's attempt: fills `points` (point count x dimension) and answers
// whether the conformer embedded.
using SlotEmbedder = std::function<std::expected<bool, EmbeddingError>(
    std::span<double> points, std::int32_t seed, EmbedFailureTracker& tracker)>;

struct EmbeddingRun {
  std::vector<std::uint8_t>* pending = nullptr;  // 1: still to embed, one per slot
  std::vector<ConformerSlot>* slots = nullptr;
  // Fragment id per atom of the whole molecule and the fragment run, or
  // none for a run over the whole molecule.
  const std::vector<std::uint32_t>* fragment_of_atom = nullptr;
  std::uint32_t fragment = 0;
  std::size_t point_count = 0;  // atoms of the fragment
  std::size_t dimension = 3;    // 3, or 4 with a fourth dimension
  // When given, one per slot: set to 1 as the slot's points come out of this
  // run, so that a run stopped early tells the slots it finished from those
  // it never reached (both still pending).
  std::vector<std::uint8_t>* finished = nullptr;
};

// The settings of the lanes.
struct LaneSettings {
  std::int32_t num_threads = 1;
  std::int32_t random_seed = -1;
  bool enable_sequential_random_seeds = false;
  bool track_failures = false;
};

// The limits the run resolved, when it made an attempt.
struct LaneOutcome {
  bool attempted = false;
  std::uint32_t max_iterations = 0;
  double basin_thresh = 0.0;
};

// `failures` moves into the run's tracker and back.
std::expected<LaneOutcome, EmbeddingError> run_embedding_lanes(const EmbeddingRun& run,
                                                               const LaneSettings& settings,
                                                               std::vector<std::uint32_t>& failures,
                                                               const SlotEmbedder& embed_slot,
                                                               const RunDeadline& deadline);

}  // namespace tarvex::conformers
