// The topological-torsion and atom-pair classes of the Python module:
//
//   TopologicalTorsionParams, TopologicalTorsionFingerprintParams,
//   TopologicalTorsionCallParams, LegacyTopologicalTorsionParams
//                                         parameter records (torsion_params.cpp)
//   TopologicalTorsionFingerprintGenerator, TopologicalTorsionSettings
//                                         the shared generator and its live
//                                         settings view (torsion_generator.cpp)
//   the torsion methods of Molecule       (torsion_methods.cpp)
//   AtomPairParams, AtomPairFingerprintParams, AtomPairsParameters,
//   AtomCodeExplanation, AtomPairAtomCodeResult
//                                         (atom_pair_classes.cpp)
//   the atom-pair methods of Molecule     (atom_pair_methods.cpp)
#pragma once

#include <optional>
#include <span>

#include "fingerprints/fingerprints.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

ClassTypeCell& torsion_params_cell();
ClassTypeCell& torsion_fingerprint_params_cell();
ClassTypeCell& torsion_call_params_cell();
ClassTypeCell& legacy_torsion_params_cell();
ClassTypeCell& torsion_generator_cell();
ClassTypeCell& torsion_settings_cell();
ClassTypeCell& atom_pair_params_cell();
ClassTypeCell& atom_pair_fingerprint_params_cell();
ClassTypeCell& atom_pairs_parameters_cell();
ClassTypeCell& atom_code_explanation_cell();
ClassTypeCell& atom_pair_atom_code_result_cell();

// The generator arguments of a parameter record and back (the same seven
// values).
fingerprints::TopologicalTorsionSettings torsion_settings_of(
    const fingerprints::TopologicalTorsionParams& params);
fingerprints::TopologicalTorsionParams torsion_params_of(
    const fingerprints::TopologicalTorsionSettings& settings);

Ref torsion_params_object(fingerprints::TopologicalTorsionParams value);

// A copy of the record of an argument object: its class checked and read
// under a shared borrow, each failure noted with `argument`.
std::optional<fingerprints::TopologicalTorsionParams> read_torsion_params(PyObject* object,
                                                                          const char* argument);
std::optional<fingerprints::AtomPairAtomInvariantsGenerator> read_atom_pair_atom_invariants(
    PyObject* object, const char* argument);
Ref atom_pair_atom_invariants_object(fingerprints::AtomPairAtomInvariantsGenerator value);

// explain_path_score, a module function (path_scores.cpp).
extern ModuleFunctionDef kExplainPathScoreFunction;

Ref atom_pair_atom_code_result_object(ops::Molecule molecule, std::uint32_t code);

// The shared state of a generator object (which never changes).
const fingerprints::TopologicalTorsionGenerator& torsion_generator_state(PyObject* self);

}  // namespace tarvex::py
