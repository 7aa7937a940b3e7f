// Broken internal invariants of the model.
//
// A broken invariant marks a defect in the calling code, never bad input: it
// writes its message to standard error and stops the process.
#pragma once

#include <string_view>

namespace tarvex::model {

[[noreturn]] void broken_invariant(std::string_view message);

}  // namespace tarvex::model
