// The registration rows of query graphs, compiled queries, matching and the SMARTS functions; module/registration.cpp
// orders them into the module's steps.
#pragma once

#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

RegistrationRows query_class_rows();
RegistrationRows search_rows();
RegistrationRows sdf_graph_rows();

// The folder's rows of the exception table.
ConverterRows search_exception_rows();

}  // namespace tarvex::py
