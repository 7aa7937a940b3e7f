// The templates behind the vocabulary's error types, with the printing of the
// model's value types. Included only by the .cpp files that define error
// types, so the rest of the library never instantiates them.
#pragma once

#include "model/element.hpp"
#include "model/enums.hpp"
#include "model/error_format.hpp"
#include "model/ids.hpp"
#include "model/property_text.hpp"
// After the printing hooks of the model's value types, which its templates
// find by argument-dependent lookup.
#include "base/error_type_impl.hpp"
#include "errors/error_type.hpp"
