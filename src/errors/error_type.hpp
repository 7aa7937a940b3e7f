// The machinery the error vocabulary is declared with. It lives in
// "base/error_type.hpp" (so that the model's own errors use it too); this
// header gives it the names the vocabulary uses inside tarvex::errors.
// The .cpp of an error type includes "errors/error_type_impl.hpp", which adds
// the printing of the model's value types (ids, elements, property texts).
#pragma once

#include "base/error_type.hpp"

namespace tarvex::errors {

using ::tarvex::AnyError;
using ::tarvex::Box;
using ::tarvex::SourceRule;

namespace detail {
using namespace ::tarvex::error_detail;
}  // namespace detail

}  // namespace tarvex::errors
