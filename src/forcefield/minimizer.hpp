// The BFGS minimiser every force field shares: quasi-Newton steps with a
// dense inverse-Hessian approximation and a backtracking cubic line search
// over the kernel's energy at caller coordinates and its scaled gradient.
// The coordinates behind the force field's points receive the final position
// on success and are untouched on failure.
#pragma once

#include <cstdint>
#include <expected>

#include "forcefield/kernel.hpp"

namespace tarvex::forcefield {

struct MinimizeResult {
  std::uint32_t status = 0;  // 0 converged, 1 iteration limit reached
  std::uint32_t iterations = 0;
  // The energy at the returned position, as the last evaluation there gave
  // it (0 for a field without terms).
  double energy = 0.0;
};

std::expected<MinimizeResult, KernelError> force_field_minimize_bfgs(ForceField& field,
                                                                     std::uint32_t max_iterations,
                                                                     double grad_tolerance);

}  // namespace tarvex::forcefield
