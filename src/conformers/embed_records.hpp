// The records one embedding run passes between its steps: the driver, the
// attempts on their worker lanes, the bounds step, the experimental-torsion
// steps and the distance-geometry stages and checks.
//
// - `EtkdgDetails`: the experimental-torsion details of the run (forced
//   torsions, bond and angle lists from the bounds step, torsions and
//   impropers from torsion selection, the atoms fixed by a coordinate map).
// - `EmbeddingInputs`: built once per run, read-only afterwards and shared
//   by every lane: the bounds matrix, the stereo constraints and the details.
// - `EmbedFailureTracker` with `record_embed_failure`: counts failed
//   attempts by cause (`EmbedFailureCause`) when `track_failures` is set.
//   Lanes meet only there: the process-wide failure lock is taken before the
//   run's own lock, always in that order. A lock whose holder failed while
//   holding it stays broken, and taking it afterwards reports an error.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <mutex>
#include <utility>
#include <vector>

#include "conformers/bounds/distance_bounds_matrix.hpp"
#include "conformers/conformer_errors.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/stereo_constraints.hpp"

namespace tarvex::conformers {

// A 1-4 torsion path; configuration 0 cis, 1 trans, 2 not imposed.
struct ForcedTorsion {
  std::array<std::uint64_t, 4> atoms{};
  std::uint8_t configuration = 2;
  friend bool operator==(const ForcedTorsion&, const ForcedTorsion&) = default;
};

struct EtkdgDetails {
  std::vector<std::uint8_t> constrained_atoms;  // 1: fixed by the coordinate map; empty: none
  double bounds_mat_force_scaling = 1.0;
  std::vector<ForcedTorsion> forced_torsions;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bonds;  // per bond row, begin and end
  // Per pair of bonds sharing an atom: the other atom of the first bond, the
  // shared atom, the other atom of the second bond and a linear flag (0, 1).
  std::vector<std::array<std::int32_t, 4>> angles;
  std::vector<std::array<std::int32_t, 4>> exp_torsion_atoms;
  // Parallel to the torsion atoms: six signs and six force constants.
  std::vector<std::pair<std::array<std::int32_t, 6>, std::array<double, 6>>> exp_torsion_angles;
  // Neighbour 1, centre, neighbour 2, neighbour 3, the centre's atomic
  // number and whether it is a carbon bound to an sp2 oxygen.
  std::vector<std::array<std::int32_t, 6>> improper_atoms;
  std::vector<std::uint32_t> atomic_numbers;
  friend bool operator==(const EtkdgDetails&, const EtkdgDetails&) = default;
};

// For i > j the lower bound of a pair is element (i, j) of the bounds
// matrix and the upper bound element (j, i).
struct EmbeddingInputs {
  DistanceBoundsMatrix bounds_matrix;
  ChiralSetList chiral_sets;          // non-zero volume bounds
  ChiralSetList tetrahedral_centres;  // zero volume bounds
  std::vector<StereoDoubleBond> stereo_double_bonds;
  EtkdgDetails etkdg_details;
  std::vector<LinearTriple> linear_triples;
};

// The counters of `EmbedParams.failures`, by index; 12 to 14 are never counted.
enum class EmbedFailureCause : std::uint8_t {
  InitialCoords = 0,
  FirstMinimization = 1,
  TetrahedralCheck = 2,
  FirstChiralCheck = 3,
  MinimizeFourthDimension = 4,
  EtkdgMinimization = 5,
  FinalChiralBounds = 6,
  FinalCentreInVolume = 7,
  LinearDoubleBond = 8,
  BadDoubleBondStereo = 9,
  CheckChiralCentres = 10,
  ExceededTimeout = 11,
};
inline constexpr std::size_t kEmbedFailureCounterCount = 15;

// A mutex that remembers a holder that failed while holding it.
class BreakableLock {
 public:
  // Takes the lock; false (and not held) when it is broken.
  [[nodiscard]] bool lock();
  void unlock();
  // Marks the lock broken; the holder calls it before giving up the lock
  // on a failure that left the guarded data in doubt.
  void mark_broken() { broken_ = true; }
  [[nodiscard]] bool broken() const { return broken_; }

 private:
  std::mutex mutex_;
  bool broken_ = false;
};

// The lock shared by every embedding in the process; it guards
// `EmbedParams.failures` while the driver resets it and while any counter
// changes.
BreakableLock& process_failure_lock();

struct EmbedFailureTracker {
  BreakableLock lock;
  std::vector<std::uint32_t> counters;  // moved out of EmbedParams.failures for the run
  // The run's attempt limit and basin threshold, resolved once by whichever
  // lane gets there first.
  std::once_flag limits_once;
  std::uint32_t max_iterations = 0;
  double basin_thresh = 0.0;
};

// Counts one failure of `cause` when `track_failures` is set; nothing
// happens (no lock is taken) otherwise. Errors: "embedding failure mutex
// poisoned", "embedding failure progress mutex poisoned", "embedding failure
// vector is not initialized" (a counter list too short for the cause).
std::expected<void, errors::EmbeddingError> record_embed_failure(bool track_failures,
                                                                 EmbedFailureTracker& tracker,
                                                                 std::size_t counter);

// Counts one deadline failure into `params.failures` after a run, through a
// temporary tracker that borrows the list and gives it back.
std::expected<void, errors::EmbeddingError> record_timeout_failure(EmbedParams& params);

}  // namespace tarvex::conformers
