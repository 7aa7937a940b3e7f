// The search domain of the Python module: SMARTS queries, compiled queries,
// substructure matches and their settings.
//
//   QueryGraph, QueryAtom, CompiledQuery   query values (query_classes.cpp)
//   SmartsParseParams, parse_smarts, compile_query, write_smarts,
//   write_cx_smarts                        SMARTS in and out (smarts_functions.cpp)
//   SubstructMatchParams                   search settings (match_params.cpp)
//   the match hooks                        Python callables asked during a
//                                          search (match_callbacks.cpp)
//   MatchResult and the substructure methods of Molecule
//                                          (substruct_methods.cpp)
//   SdfGraph and the SdfRecord methods that hand out or take a QueryGraph
//                                          (sdf_query_records.cpp)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/module_support.hpp"
#include "model/model.hpp"
#include "ops/ops.hpp"
#include "search/search.hpp"

namespace tarvex::py {

ClassTypeCell& query_graph_cell();
ClassTypeCell& query_atom_cell();
ClassTypeCell& compiled_query_cell();
// The graph of one SD record: a Molecule or a QueryGraph.
ClassTypeCell& sdf_graph_cell();
ClassTypeCell& match_result_cell();
ClassTypeCell& smarts_parse_params_cell();
ClassTypeCell& substruct_match_params_cell();

// The value of a QueryAtom object: a copy of one query atom row and its
// degree in its graph.
struct QueryAtomView {
  model::QueryAtom row;
  std::uint64_t degree = 0;
};

Ref query_graph_object(model::QueryGraph graph);
Ref query_atom_object(QueryAtomView view);

// The graph held by a QueryGraph object, or the compiled query of a
// CompiledQuery object (read under a borrow the caller holds).
const model::QueryGraph& query_graph_value(PyObject* self);
const search::CompiledQuery& compiled_query_value(PyObject* self);
// The graph of a QueryGraph object compiled, made on the first call and kept
// with the object (a QueryGraph never changes); read under a borrow the
// caller holds.
const search::CompiledQuery& query_graph_compiled(PyObject* self);

// The record of a SubstructMatchParams object: the search settings and the
// three Python callables, each absent or callable.
struct SubstructMatchRecord {
  search::SubstructMatchParams options;
  Ref final_match;
  Ref atom_match;
  Ref bond_match;
};
const SubstructMatchRecord& substruct_match_record(PyObject* self);
// A new SubstructMatchParams object holding the settings, without callables.
Ref substruct_match_params_object(search::SubstructMatchParams options);

// The options of one `_with_params` search: a copy of the settings with the
// hooks of the record's callables installed, all sharing one error slot.
class MatchHooks {
 public:
  MatchHooks(const SubstructMatchRecord& record, const ops::Molecule& target);
  MatchHooks(const MatchHooks&) = delete;
  MatchHooks& operator=(const MatchHooks&) = delete;
  ~MatchHooks();

  [[nodiscard]] const search::SubstructMatchParams& options() const { return options_; }
  // The first exception a hook raised, taken out (null when none).
  Ref take_exception();

  struct State;

 private:
  std::shared_ptr<State> state_;
  search::SubstructMatchParams options_;
};

// Module functions of the domain.
extern ModuleFunctionDef kParseSmartsFunction;
extern ModuleFunctionDef kParseSmartsWithParamsFunction;
extern ModuleFunctionDef kCompileQueryFunction;
extern ModuleFunctionDef kWriteSmartsFunction;
extern ModuleFunctionDef kWriteCxSmartsFunction;

}  // namespace tarvex::py
