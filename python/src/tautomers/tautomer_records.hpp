// What the tautomer binding files share beyond the class cells: the library
// settings of a run and the terms of a TautomerScoreParams.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include <memory>

#include "ops/ops.hpp"
#include "python/src/machinery/callback_bridges.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/ref.hpp"
#include "tautomers/tautomers.hpp"

namespace tarvex::py {

// The settings of one library run from a TautomerParams object the caller
// holds under a shared borrow; a Python scorer is bridged through `slot`.
// Null with NotImplementedError set when the object holds a Python progress
// callback, which runs cannot call yet.
std::optional<tautomers::TautomerParams> library_tautomer_params(PyObject* params,
                                                                 const SharedErrorSlot& slot);

// The library scorer that calls a Python scorer with a TautomerMoleculeView
// of each candidate. Its first failing call keeps the Python exception in
// `slot` and ends the run with the tautomer error of kind Callback.
std::shared_ptr<tautomers::TautomerScorer> python_tautomer_scorer(Ref scorer, SharedErrorSlot slot);

// Copies of the terms of `params`, which must be a TautomerScoreParams (the
// type check and borrow failures noted with `argument`); none for terms=None.
std::optional<std::optional<std::vector<tautomers::TautomerScoreTerm>>> score_terms_argument(
    PyObject* params, const char* argument);

// The settings of the `params` argument of a run, which must be a
// TautomerParams (TypeError naming `params` otherwise), held under `borrow`
// for the caller's whole call; the defaults when `params` is null (a call
// form without it).
std::optional<tautomers::TautomerParams> tautomer_run_settings(PyObject* params,
                                                               std::optional<SharedBorrow>& borrow,
                                                               const SharedErrorSlot& slot);

// The canonical tautomer of the best of `molecules` as a new Molecule, with
// the settings of `params` (a TautomerParams) or the defaults when it is
// null; a Python exception kept during the run is the one raised.
PyObject* canonical_tautomer_among(std::span<const ops::Molecule* const> molecules,
                                   PyObject* params);

}  // namespace tarvex::py
