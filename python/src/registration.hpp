// The registration steps the execution step runs, in their fixed order.
#pragma once

#include "exceptions.hpp"
#include "module_support.hpp"

#include <span>

namespace tarvex::py {

// The domain registration steps, in the order they must run.
std::span<const RegistrationStep> registration_steps();

}  // namespace tarvex::py
