/*
 * Gives the force-field errors their shared definitions and turns away molecules past the
 * minimiser's atom limit, quoting the memory that both the molecule and the limit would need.
 */
#include "errors/error_type_impl.hpp"
#include "forcefield/conformer_lanes.hpp"
#include "forcefield/minimizer.hpp"
#include "forcefield/mmff/mmff_optimization.hpp"

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(MinimizerSizeError);

namespace {

// One triangle of the matrix with its diagonal, in millions of bytes rounded to nearest: 1000
// atoms give 3000 coordinates, 4501500 doubles and so 36.
std::uint64_t hessian_megabytes(std::uint64_t atoms) {
  const double coordinates = 3.0 * static_cast<double>(atoms);
  const double bytes = coordinates * (coordinates + 1.0) / 2.0 * sizeof(double);
  return static_cast<std::uint64_t>(bytes / 1e6 + 0.5);
}

}  // namespace

std::optional<MinimizerSizeError> minimizer_size_refusal(std::uint64_t atoms) {
  if (atoms <= kMinimizerMaxAtoms) return std::nullopt;
  return MinimizerSizeError::TooManyAtoms{atoms, hessian_megabytes(atoms), kMinimizerMaxAtoms,
                                          hessian_megabytes(kMinimizerMaxAtoms)};
}

TARVEX_DEFINE_ERROR_TYPE(OptimizationPhaseError);
TARVEX_DEFINE_ERROR_TYPE(MultiConformerOptimizationError);
TARVEX_DEFINE_ERROR_TYPE(MmffOptimizationError);

}  // namespace tarvex::forcefield
