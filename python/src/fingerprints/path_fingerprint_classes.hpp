// The settings classes of the path-based and key fingerprints, and what the
// query fingerprint functions share with the molecule methods:
//
//   LayeredFingerprintParams, PatternFingerprintParams,
//   TopologicalFingerprintParams, TopologicalFingerprintOutputRequest,
//   MaccsFingerprintParams, AvalonFingerprintParams,
//   LayeredFingerprintLayers, AvalonFingerprintFlags
//                                         (path_fingerprint_params.cpp)
//   the layered, pattern, topological, MACCS and Avalon methods of Molecule
//                                         (path_fingerprint_methods.cpp)
#pragma once

#include <cstdint>

#include "fingerprints/avalon/avalon.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/module_support.hpp"

namespace tarvex::py {

// The two flags of a TopologicalFingerprintOutputRequest.
struct TopologicalOutputRequest {
  bool atom_bits = false;
  bool bit_info = false;
};

// MACCS keys take one width, 166; the record holds what the caller gave.
struct MaccsParamsRecord {
  std::uint64_t n_bits = 166;
};

// The Avalon settings: the engine's own record.
using AvalonParamsRecord = fingerprints::avalon::AvalonFingerprintParams;

ClassTypeCell& layered_fingerprint_params_cell();
ClassTypeCell& pattern_fingerprint_params_cell();
ClassTypeCell& topological_fingerprint_params_cell();
ClassTypeCell& topological_output_request_cell();
ClassTypeCell& maccs_fingerprint_params_cell();
ClassTypeCell& avalon_fingerprint_params_cell();
ClassTypeCell& layered_fingerprint_layers_cell();
ClassTypeCell& avalon_fingerprint_flags_cell();

// One engine call over a molecule's topology or a query graph (`rings`: the
// molecule's cached ring information, none for a query): the value wrapped
// in a new object (the whole result with `with_output`, else the fingerprint
// alone), a failure raised as the kind's exception.
PyObject* layered_call(const fingerprints::PathGraph& graph, const core::RingInfo* rings,
                       const fingerprints::LayeredFingerprintParams& params, bool with_output);
PyObject* pattern_call(const fingerprints::PathGraph& graph, const core::RingInfo* rings,
                       const fingerprints::PatternFingerprintParams& params);
PyObject* topological_call(const fingerprints::PathGraph& graph,
                           const fingerprints::TopologicalFingerprintParams& params,
                           TopologicalOutputRequest request, bool with_output);

// The query fingerprint functions (query_fingerprints.cpp): layered, layered
// with output, topological, topological with output, pattern, pattern with
// parameters.
extern ModuleFunctionDef kQueryFingerprintFunctions[6];

}  // namespace tarvex::py
