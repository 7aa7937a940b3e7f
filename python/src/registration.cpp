#include "registration.hpp"

#include <array>

namespace tarvex::py {

int add_shared_exception_classes(PyObject* /*module*/) {
  // The shared exception classes join with the exception machinery.
  return 0;
}

std::span<const RegistrationStep> registration_steps() {
  // Each domain adds its step here, in the module's fixed registration order,
  // as its classes come to exist.
  static constexpr std::array<RegistrationStep, 0> steps{};
  return steps;
}

}  // namespace tarvex::py
