// Tautomers in the Python module.
//
//   TautomerScoreTerm, TautomerScoreParams, TautomerScore, TautomerParams and
//   default_tautomer_score_terms                   (tautomer_params.cpp)
//   the canonical tautomer and score methods of Molecule and
//   canonical_tautomer_from_molecules              (tautomer_methods.cpp)
//   TautomerMoleculeView and the Python scorer bridge (tautomer_view.cpp)
//   TautomerEnumeration and enumerate_tautomers     (tautomer_enumeration.cpp)
//   TautomerProgress and the Python progress-callback bridge
//                                                   (tautomer_progress.cpp)
//
// The parameter objects are plain values; a run copies what it needs out of
// them and shares the compiled transform catalogue, which never changes.
#pragma once

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

ClassTypeCell& tautomer_score_term_cell();
ClassTypeCell& tautomer_score_params_cell();
ClassTypeCell& tautomer_score_cell();
ClassTypeCell& tautomer_params_cell();
ClassTypeCell& tautomer_molecule_view_cell();
ClassTypeCell& tautomer_enumeration_cell();
ClassTypeCell& tautomer_progress_cell();

extern ModuleFunctionDef kDefaultTautomerScoreTermsFunction;
extern ModuleFunctionDef kCanonicalTautomerFromMoleculesFunction;
extern ModuleFunctionDef kCanonicalTautomerFromMoleculesWithParamsFunction;

}  // namespace tarvex::py
