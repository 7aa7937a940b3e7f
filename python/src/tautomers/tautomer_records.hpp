// What the tautomer binding files share beyond the class cells: the library
// settings of a run, the terms of a TautomerScoreParams, and the views and
// error handling of the Python callable bridges.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "ops/ops.hpp"
#include "python/src/machinery/callback_bridges.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/ref.hpp"
#include "tautomers/tautomers.hpp"

namespace tarvex::py {

// The settings of one library run from a TautomerParams object the caller
// holds under a shared borrow; a Python scorer and progress callback are
// bridged through `slot`.
std::optional<tautomers::TautomerParams> library_tautomer_params(PyObject* params,
                                                                 const SharedErrorSlot& slot);

// The library scorer that calls a Python scorer with a TautomerMoleculeView
// of each candidate. Its first failing call keeps the Python exception in
// `slot` and ends the run with the tautomer error of kind Callback.
std::shared_ptr<tautomers::TautomerScorer> python_tautomer_scorer(Ref scorer, SharedErrorSlot slot);

// The library progress callback that calls a Python callable with a
// TautomerMoleculeView of the run's input and a TautomerProgress of the run
// so far, and answers the truth value of its result; failures as above.
std::shared_ptr<tautomers::TautomerEnumerationCallback> python_tautomer_callback(
    Ref callback, SharedErrorSlot slot);

// A new TautomerMoleculeView sharing a tautomer of a running enumeration,
// which carries its valence rows and rings.
Ref shared_tautomer_view(std::shared_ptr<tautomers::TautomerCandidate> tautomer);

// A new TautomerMoleculeView over the same tautomer as `view` (one), read
// under a shared borrow; null with the borrow error set.
Ref tautomer_view_copy(PyObject* view);

// Takes the current Python exception out, keeps it in `slot` unless an
// earlier one is there, and gives the library the Callback error with its
// text ("<qualified type name>: <str()>").
tautomers::TautomerRunError keep_first_tautomer_error(CallbackErrorSlot& slot);

// After a Python callable returned: `view`, a TautomerMoleculeView handed to
// it, must still show `topology`. The error for the library when it does
// not (ScoreCacheTargetMismatch), or when the view is borrowed for change
// (the borrow error, kept in `slot`).
std::optional<tautomers::TautomerRunError> reconcile_tautomer_view(
    PyObject* view, const model::TopologyBlock& topology, CallbackErrorSlot& slot);

// Copies of the terms of `params`, which must be a TautomerScoreParams (the
// type check and borrow failures noted with `argument`); none for terms=None.
std::optional<std::optional<std::vector<tautomers::TautomerScoreTerm>>> score_terms_argument(
    PyObject* params, const char* argument);

// Binds the arguments of a method that comes in two forms: without
// arguments, named `plain`, and with the one argument `params`, named
// `with_params`. The argument lands in `params` (null in the first form);
// false with the Python error set.
bool bind_params_form(bool with_params, const char* plain, const char* with_params_name,
                      PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                      PyObject*& params);

// The settings of the `params` argument of a run, which must be a
// TautomerParams (TypeError naming `params` otherwise), held under `borrow`
// for the caller's whole call; the defaults when `params` is null (a call
// form without it).
std::optional<tautomers::TautomerParams> tautomer_run_settings(PyObject* params,
                                                               std::optional<SharedBorrow>& borrow,
                                                               const SharedErrorSlot& slot);

}  // namespace tarvex::py
