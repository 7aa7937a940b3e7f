// What the tautomer binding files share beyond the class cells: the library
// settings of a run and the terms of a TautomerScoreParams.
#pragma once

#include <optional>
#include <vector>

#include "python/src/machinery/ref.hpp"
#include "tautomers/tautomers.hpp"

namespace tarvex::py {

// The settings of one library run from a TautomerParams object the caller
// holds under a shared borrow. Null with NotImplementedError set when the
// object holds a Python callback or scorer, which runs cannot call yet.
std::optional<tautomers::TautomerParams> library_tautomer_params(PyObject* params);

// Copies of the terms of `params`, which must be a TautomerScoreParams (the
// type check and borrow failures noted with `argument`); none for terms=None.
std::optional<std::optional<std::vector<tautomers::TautomerScoreTerm>>> score_terms_argument(
    PyObject* params, const char* argument);

}  // namespace tarvex::py
