// The MMFF entry points over a molecule's blocks: the energy and unscaled
// gradient of one 3D conformer (the coordinates untouched), the
// minimisation of one conformer in place, and the minimisation of every 3D
// conformer, on worker threads when asked. Each types the molecule first
// (a molecule carrying "_MMFFSanitized" is not kekulized again); a molecule
// that cannot be fully typed gives no energy, status -1, or (-1.0, -1) per
// conformer, and is not an error. The optimisations hand back the prepared
// topology in place of the caller's. A Ctrl-C during a minimisation fails
// it with `KernelError::Interrupted` (in `Kernel`, or in the phase error of
// `MultiConformer`): no coordinates cut short pass for minimised ones.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "forcefield/conformer_lanes.hpp"
#include "forcefield/mmff/mmff_builder.hpp"
#include "forcefield/mmff/mmff_properties.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"

namespace tarvex::forcefield {

struct MmffEvaluationParams {
  std::optional<std::int64_t> conformer_id;
  std::string mmff_variant = "MMFF94";
  double non_bonded_threshold = 100.0;
  bool ignore_interfragment_interactions = true;
};

struct MmffOptimizationParams {
  std::optional<std::int64_t> conformer_id;
  std::string mmff_variant = "MMFF94";
  double non_bonded_threshold = 100.0;
  std::uint32_t max_iterations = 200;
  bool ignore_interfragment_interactions = true;
};

struct MmffConformerOptimizationParams {
  std::string mmff_variant = "MMFF94";
  double non_bonded_threshold = 10.0;
  std::int32_t num_threads = 1;
  std::uint32_t max_iterations = 1000;
  bool ignore_interfragment_interactions = true;
};

// The error of the MMFF energy and optimisation entry points.
class MmffOptimizationError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Properties, Box<MmffPropertiesError>);
  TARVEX_ERROR_TRANSPARENT(Setup, Box<MmffSetupError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(Kernel, "{0}", Box<KernelError>);
  TARVEX_ERROR_WRAP(Phase, "{0}", Box<OptimizationPhaseError>);
  TARVEX_ERROR_WRAP(MultiConformer, "{0}", Box<MultiConformerOptimizationError>);
  TARVEX_ERROR_VARIANT_NO_SOURCE(ThreadCount, "UndefinedSignedNegation");
  TARVEX_ERROR_VARIANT_NO_SOURCE(NonFiniteCoordinates,
                                 "MMFF conformer {conf_id} has a coordinate that is not a finite "
                                 "number at atom {atom}",
                                 (std::uint64_t, conf_id), (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT_NO_SOURCE(CoincidentAtoms,
                                 "MMFF conformer {conf_id} places atoms {atom1} and {atom2} at the "
                                 "same point",
                                 (std::uint64_t, conf_id), (std::uint64_t, atom1), (std::uint64_t, atom2));
  TARVEX_ERROR_WRAP_NO_SOURCE(TooManyAtoms, "MMFF {0}", Box<MinimizerSizeError>);
  using Variant = std::variant<Properties, Setup, Kernel, Phase, MultiConformer, ThreadCount,
                               NonFiniteCoordinates, CoincidentAtoms, TooManyAtoms>;
  TARVEX_ERROR_TYPE(MmffOptimizationError);
};

struct MmffEnergyGradient {
  double energy = 0.0;
  std::vector<double> gradient;  // x, y, z per atom, unscaled
};

std::expected<std::optional<MmffEnergyGradient>, MmffOptimizationError> mmff_energy_and_gradient(
    const model::TopologyBlock& topology, const std::vector<model::Conformer3D>& conformers,
    const model::MoleculeProperties& properties, const MmffEvaluationParams& params,
    const core::RingInfo* ring_info);

struct MmffOptimizeResult {
  MmffMolProperties properties;  // its topology moved into the caller's
  std::int32_t status = 0;       // 0 converged, 1 iteration limit, -1 not fully typed
};

std::expected<MmffOptimizeResult, MmffOptimizationError> mmff_optimize_conformer(
    model::TopologyBlock& topology, std::vector<model::Conformer3D>& conformers,
    const model::MoleculeProperties& properties, const MmffOptimizationParams& params,
    const core::RingInfo* ring_info);

struct MmffOptimizeAllResult {
  MmffMolProperties properties;
  std::vector<ConformerResult> results;  // one per 3D conformer, in conformer order
};

std::expected<MmffOptimizeAllResult, MmffOptimizationError> mmff_optimize_all_conformers(
    model::TopologyBlock& topology, std::vector<model::Conformer3D>& conformers,
    const model::MoleculeProperties& properties, const MmffConformerOptimizationParams& params,
    const core::RingInfo* ring_info);

// The force field of one conformer (the first when no id is given) over
// that conformer's own coordinates.
std::expected<ForceField, MmffSetupError> mmff_build_for_conformer(
    const MmffMolProperties& typed, std::vector<model::Conformer3D>& conformers,
    std::optional<std::int64_t> conformer_id, double non_bonded_threshold,
    bool ignore_interfragment_interactions);

// Worker threads for a requested count: n > 0 as asked; 0 one per
// processor; -k k fewer than the processors, at least one.
std::expected<std::uint32_t, MmffOptimizationError> mmff_thread_count(std::int32_t requested,
                                                                      std::uint32_t processors);

}  // namespace tarvex::forcefield
