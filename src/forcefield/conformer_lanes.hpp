// Minimisation of many conformers with one force field: each conformer is
// re-pointed, re-initialised, minimised (gradient tolerance 1e-4) and its
// final energy and status written to its own result slot, the minimised
// coordinates into its own array. With T threads, conformer k belongs to
// lane k mod T and a lane stops at its first failure; each thread has its
// own copy of the force field and takes the next conformer not yet taken,
// so uneven conformers or busy cores do not leave threads idle. Results,
// coordinates and the error are those of the lanes run one after another,
// whatever the thread count or timing. Serves every force field (MMFF94 and
// UFF alike). A Ctrl-C during the run fails it: the conformers being
// minimised fail with `KernelError::Interrupted` inside their phase error,
// and the lanes' later conformers at once.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/error_type.hpp"
#include "forcefield/kernel.hpp"
#include "forcefield/minimizer.hpp"

namespace tarvex::forcefield {

// One phase of one conformer's minimisation.
class OptimizationPhaseError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Initialize, "Initialize({0})", Box<KernelError>);
  TARVEX_ERROR_WRAP(Minimize, "Minimize({0})", Box<KernelError>);
  TARVEX_ERROR_WRAP(FinalEnergy, "FinalEnergy({0})", Box<KernelError>);
  using Variant = std::variant<Initialize, Minimize, FinalEnergy>;
  TARVEX_ERROR_TYPE(OptimizationPhaseError);
};

class MultiConformerOptimizationError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Optimization,
                       "Optimization {{ input_index: {input_index}, conformer_id: {conformer_id}, "
                       "source: {source} }}",
                       (std::uint32_t, input_index), (std::uint64_t, conformer_id),
                       (Box<OptimizationPhaseError>, source));
  TARVEX_ERROR_VARIANT_NO_SOURCE(ResultCapacity,
                                 "ResultCapacity(SerialResultCapacityError {{ conformers: "
                                 "{conformers}, result_slots: {result_slots} }})",
                                 (std::uint64_t, conformers), (std::uint64_t, result_slots));
  TARVEX_ERROR_VARIANT_NO_SOURCE(CoordinateCount,
                                 "CoordinateCount {{ input_index: {input_index}, source: "
                                 "SerialCoordinateCountError {{ conformer_id: {conformer_id}, atoms: "
                                 "{atoms}, coordinates: {coordinates} }} }}",
                                 (std::uint32_t, input_index), (std::uint64_t, conformer_id),
                                 (std::uint64_t, atoms), (std::uint64_t, coordinates));
  using Variant = std::variant<Optimization, ResultCapacity, CoordinateCount>;
  TARVEX_ERROR_TYPE(MultiConformerOptimizationError);
};

// One conformer: its id and its x, y, z triples.
struct ConformerCoordinates {
  std::uint64_t id = 0;
  std::span<double> xyz;
};

struct ConformerResult {
  double energy = 0.0;
  std::int32_t status = 0;  // 0 converged, 1 iteration limit reached
};

// Minimises every conformer on a copy of `field` per thread; `results` needs
// one slot per conformer. The first failing lane in lane order decides the
// error. `threads` sets the lanes; the threads that run them are the
// calling one and, from the worker pool, at most as many more as the
// machine runs at once (none when the pool's threads cannot be started or
// the call runs on a pool thread), which changes nothing but the time
// taken.
std::expected<void, MultiConformerOptimizationError> optimize_conformers_threaded(
    const ForceField& field, std::span<const ConformerCoordinates> conformers,
    std::span<ConformerResult> results, std::uint32_t max_iterations, std::uint32_t threads);

}  // namespace tarvex::forcefield
