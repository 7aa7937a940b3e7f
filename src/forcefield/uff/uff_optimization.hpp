// UFF minimisation of 3D conformers: one conformer chosen by its id,
// minimised in place, or every 3D conformer with the force field built from
// the first (its terms, the van der Waals pairs included, serve them all),
// on the calling thread or on worker threads. A Ctrl-C during a
// minimisation fails it with `KernelError::Interrupted` in its phase error.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "errors/hydrogen_errors.hpp"
#include "forcefield/conformer_lanes.hpp"
#include "forcefield/uff/uff_setup.hpp"

namespace tarvex::forcefield {

class UffConformerOptimizationError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Setup, "UFF force-field construction failed: {0}", Box<UffSetupError>);
  TARVEX_ERROR_WRAP(Optimization, "Optimization({0})", Box<OptimizationPhaseError>);
  TARVEX_ERROR_TRANSPARENT(MultiConformer, Box<MultiConformerOptimizationError>);
  TARVEX_ERROR_TRANSPARENT(ThreadCount, Box<errors::ThreadCountError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(TooManyAtoms, "UFF {0}", Box<MinimizerSizeError>);
  using Variant = std::variant<Setup, Optimization, MultiConformer, ThreadCount, TooManyAtoms>;
  TARVEX_ERROR_TYPE(UffConformerOptimizationError);
};

struct UffOptimizationParams {
  std::uint32_t max_iterations = 1000;
  double vdw_threshold = 10.0;
  bool ignore_interfragment_interactions = true;
};

struct UffConformerOptimizationParams {
  std::int32_t num_threads = 1;
  std::uint32_t max_iterations = 1000;
  double vdw_threshold = 10.0;
  bool ignore_interfragment_interactions = true;
};

// The conformer of `conformer_id`, minimised in place: its final energy and
// status (0 converged, 1 iteration limit reached).
std::expected<ConformerResult, UffConformerOptimizationError> uff_optimize_conformer(
    const model::TopologyBlock& topology, model::CoordinateBlock& coordinates,
    const core::ValenceRows& valences, const core::RingInfo& rings, std::uint64_t conformer_id,
    const UffOptimizationParams& params);

struct UffConformerOutcome {
  std::uint64_t conformer_id = 0;
  double energy = 0.0;
  std::int32_t status = 0;
};

// Every 3D conformer, in conformer order; `num_threads` must be at least 1.
std::expected<std::vector<UffConformerOutcome>, UffConformerOptimizationError>
uff_optimize_all_conformers(const model::TopologyBlock& topology, model::CoordinateBlock& coordinates,
                            const core::ValenceRows& valences, const core::RingInfo& rings,
                            const UffConformerOptimizationParams& params);

}  // namespace tarvex::forcefield
