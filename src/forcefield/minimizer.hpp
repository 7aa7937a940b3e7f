// The BFGS minimiser every force field shares: quasi-Newton steps with a
// dense inverse-Hessian approximation and a backtracking cubic line search
// over the kernel's energy at caller coordinates and its scaled gradient.
// The coordinates behind the force field's points receive the final position
// on success and are untouched on failure. A caller that holds an
// `InterruptScope` (base/interrupt.hpp) may have a Ctrl-C end the run: it
// then fails with `Interrupted` before its next iteration or trial point.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

#include "base/error_type.hpp"
#include "forcefield/kernel.hpp"

namespace tarvex::forcefield {

// The largest molecule the minimisation entry points take. The minimiser's
// inverse Hessian is dense over all coordinates, (3 n)(3 n + 1) / 2 doubles
// for n atoms, so its memory grows with the square of the atom count;
// energies and gradients need no Hessian and have no such limit.
inline constexpr std::uint64_t kMinimizerMaxAtoms = 2048;

// A molecule too large to minimise; megabytes are 10^6 bytes of the
// inverse Hessian, rounded to the nearest.
class MinimizerSizeError final : public Error {
 public:
  TARVEX_ERROR_VARIANT_NO_SOURCE(TooManyAtoms,
                                 "minimisation holds at most {limit} atoms, as its dense inverse Hessian "
                                 "takes {limit_megabytes} MB there; the molecule has {atoms} atoms "
                                 "({megabytes} MB)",
                                 (std::uint64_t, atoms), (std::uint64_t, megabytes), (std::uint64_t, limit),
                                 (std::uint64_t, limit_megabytes));
  using Variant = std::variant<TooManyAtoms>;
  TARVEX_ERROR_TYPE(MinimizerSizeError);
};

// The refusal of a molecule of `atoms` atoms (3D points), or nothing when
// the minimiser takes it.
std::optional<MinimizerSizeError> minimizer_size_refusal(std::uint64_t atoms);

struct MinimizeResult {
  std::uint32_t status = 0;  // 0 converged, 1 iteration limit reached, 2 stopped
  std::uint32_t iterations = 0;
  // The energy at the returned position, as the last evaluation there gave
  // it (0 for a field without terms).
  double energy = 0.0;
};

// What the minimiser does with a start whose energy or gradient is not a
// finite number. Minimised, such a start fails with OptimizerBadDirection
// when the gradient is not finite (its scaled form is NaN, and so is the
// slope), and an infinite energy with a finite gradient takes the first
// finite trial point; refused, it fails with NonFiniteEnergy or
// NonFiniteGradient before any step.
enum class NonFiniteStart : std::uint8_t { Minimize, Refuse };

// Asked before every iteration whether to end early (a caller's deadline
// passed, say): the minimisation then ends as at the iteration limit, with
// status 2. An empty one never stops it.
using MinimizeStop = std::function<bool()>;

// What the process-wide interrupt flag does to a minimisation. Ignored, the
// run goes on (a caller that polls the flag through its `MinimizeStop`
// sees it there). Failing, the flag is polled before every iteration and
// every trial point of a line search, a plain load each, so that even the
// slowest iterations of the largest molecule answer a Ctrl-C within a
// fraction of a second; once it is set the run fails with
// `KernelError::Interrupted` and the coordinates stay as they were, so that
// a position cut short never passes for a converged one.
enum class OnInterrupt : std::uint8_t { Ignore, Fail };

std::expected<MinimizeResult, KernelError> force_field_minimize_bfgs(
    ForceField& field, std::uint32_t max_iterations, double grad_tolerance,
    NonFiniteStart non_finite_start = NonFiniteStart::Minimize, const MinimizeStop& stop = {},
    OnInterrupt on_interrupt = OnInterrupt::Ignore);

}  // namespace tarvex::forcefield
