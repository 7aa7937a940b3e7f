// MMFF94 and MMFF94s on molecule values: the minimisation of one stored 3D
// conformer or of every one, each returning a new molecule (the source never
// changes) with the prepared topology and the minimised coordinates, marked
// "_MMFFSanitized" so that a later MMFF run skips the preparation; blocks
// that came out unchanged stay shared with the source. The energy and
// gradient of a conformer leave the molecule as it is.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

struct MmffOptimizeMoleculeResult {
  Molecule molecule;
  std::int32_t status_code = 0;  // 0 converged, 1 iteration limit, -1 not fully typed
  bool needs_more = false;       // status_code > 0
};

struct MmffOptimizeMoleculeConfsResult {
  Molecule molecule;
  std::vector<forcefield::ConformerResult> conformer_results;  // (energy, status) per conformer
};

std::expected<MmffOptimizeMoleculeResult, OperationError> with_mmff_optimized_op(
    const Molecule& source, const forcefield::MmffOptimizationParams& params = {});

std::expected<MmffOptimizeMoleculeConfsResult, OperationError> with_mmff_optimized_conformers_op(
    const Molecule& source, const forcefield::MmffConformerOptimizationParams& params = {});

// The energy and unscaled gradient of one conformer; none when the molecule
// cannot be fully typed.
std::expected<std::optional<forcefield::MmffEnergyGradient>, OperationError> mmff_energy_gradient_op(
    const Molecule& molecule, const forcefield::MmffEvaluationParams& params = {});

// The MMFF types and charges of a molecule; a typing failure is the typing
// error itself, which callers report as it stands.
std::expected<forcefield::MmffMolProperties, forcefield::MmffPropertiesError> mmff_properties_op(
    const Molecule& molecule, std::string_view variant = "MMFF94");

}  // namespace tarvex::ops
