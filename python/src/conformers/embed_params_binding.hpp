// EmbedParams from Python: the settings of distance-geometry embedding.
#pragma once

#include <optional>

#include "conformers/conformers.hpp"
#include "python/src/machinery/class_machinery.hpp"

namespace tarvex::py {

ClassTypeCell& embed_params_cell();

// A new EmbedParams holding `params`.
Ref embed_params_object(conformers::EmbedParams params);

// A copy of the record of an EmbedParams argument; nothing with TypeError
// (noted with the argument) for an object of another class.
std::optional<conformers::EmbedParams> embed_params_argument(PyObject* object,
                                                             const char* argument);

}  // namespace tarvex::py
