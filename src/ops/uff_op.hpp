// UFF on molecule values: the energy and gradient at one stored 3D
// conformer, and the minimisation of one stored 3D conformer or of every
// one, each returning a new molecule (the source never changes) whose
// conformers carry the minimised coordinates; topology, properties, the
// other conformers and the derived cache stay shared with the source. The
// molecule must carry its valence assignment; rings come from the derived
// cache or are perceived for the call only.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

struct UffMoleculeOptimizationParams {
  std::uint32_t max_iterations = 1000;
  double vdw_threshold = 10.0;
  std::optional<std::int32_t> conformer_id;  // none: the first 3D conformer
  bool ignore_interfragment_interactions = true;
};

struct UffEvaluationParams {
  double vdw_threshold = 10.0;
  std::optional<std::int32_t> conformer_id;  // none: the first 3D conformer
  bool ignore_interfragment_interactions = true;
};

struct UffEnergyGradient {
  double energy = 0.0;            // kcal/mol
  std::vector<double> gradient;   // x, y, z per atom in atom order; the raw derivative
};

struct UffOptimizationResult {
  Molecule molecule;
  std::int32_t status_code = 0;  // 0 converged, 1 iteration limit
  bool needs_more = false;       // status_code > 0
  double energy = 0.0;
};

struct UffConformerOptimizationResult {
  Molecule molecule;
  std::vector<forcefield::UffConformerOutcome> conformer_results;  // one per 3D conformer, stored order
};

// The molecule is not changed; a conformer missing, valences missing, rings
// that cannot be perceived and set-up or evaluation failures are reported in
// that order.
std::expected<UffEnergyGradient, OperationError> uff_energy_gradient_op(const Molecule& molecule,
                                                                        const UffEvaluationParams& params = {});

std::expected<UffOptimizationResult, OperationError> with_uff_optimized_op(
    const Molecule& source, const UffMoleculeOptimizationParams& params = {});

std::expected<UffConformerOptimizationResult, OperationError> with_uff_optimized_conformers_op(
    const Molecule& source, const forcefield::UffConformerOptimizationParams& params = {});

// Whether UFF has parameters for every atom. A molecule with atoms needs its
// valence assignment (the missing-cache OperationError otherwise); a typing
// or parameter-table failure is reported as the set-up error itself.
using UffParameterQueryFailure = std::variant<OperationError, forcefield::UffSetupError>;
std::expected<bool, UffParameterQueryFailure> uff_has_all_molecule_params_op(const Molecule& molecule);

}  // namespace tarvex::ops
