// The BFGS minimiser every force field shares: quasi-Newton steps with a
// dense inverse-Hessian approximation and a backtracking cubic line search
// over the kernel's energy at caller coordinates and its scaled gradient.
// The coordinates behind the force field's points receive the final position
// on success and are untouched on failure.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "forcefield/kernel.hpp"

namespace tarvex::forcefield {

struct MinimizeResult {
  std::uint32_t status = 0;  // 0 converged, 1 iteration limit reached
  std::uint32_t iterations = 0;
};

std::expected<MinimizeResult, KernelError> force_field_minimize_bfgs(ForceField& field,
                                                                     std::uint32_t max_iterations,
                                                                     double grad_tolerance);

// The same minimisation started from a caller-kept inverse-Hessian estimate
// (n x n, row-major, n = dimension x points) instead of the identity, for a
// caller that minimises one force field again and again near one minimum.
// `curvature` of any other size, or one whose first direction does not
// descend, starts from the identity. On success it holds the final estimate;
// on failure it is left as it was.
std::expected<MinimizeResult, KernelError> force_field_minimize_bfgs(ForceField& field,
                                                                     std::uint32_t max_iterations,
                                                                     double grad_tolerance,
                                                                     std::vector<double>& curvature);

}  // namespace tarvex::forcefield
