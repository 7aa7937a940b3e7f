#include "registration.hpp"

#include <array>

namespace tarvex::py {

std::span<const RegistrationStep> registration_steps() {
  // Each domain adds its step here, in the module's fixed registration order,
  // as its classes come to exist.
  static constexpr std::array<RegistrationStep, 0> steps{};
  return steps;
}

}  // namespace tarvex::py
