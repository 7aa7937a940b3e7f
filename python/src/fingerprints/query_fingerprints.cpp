// The fingerprints of a query: layered, topological path and pattern
// fingerprints of a QueryGraph, its predicates included, with the results and
// exceptions of the molecule methods of the same kinds. A query carries no
// ring information of its own.
#include "python/src/fingerprints/param_method_frame.hpp"
#include "python/src/fingerprints/path_fingerprint_classes.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/search/search_classes.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;

using Layered = fp::LayeredFingerprintParams;
using Pattern = fp::PatternFingerprintParams;
using Topological = fp::TopologicalFingerprintParams;

// The three runs over a query graph, each given its record and request.
template <bool WithOutput>
PyObject* query_layered(const fp::PathGraph& graph, const Layered& params, PyObject*) {
  // The last parameter is unnamed because this run has no request. It is there so that
  // query_function can call each run with the same three arguments.
  return layered_call(graph, nullptr, params, WithOutput);
}

// One run serves both pattern functions: with one argument it gets default-constructed parameters,
// with two the caller's record.
PyObject* query_pattern(const fp::PathGraph& graph, const Pattern& params, PyObject*) {
  return pattern_call(graph, nullptr, params);
}

template <bool WithOutput>
PyObject* query_topological(const fp::PathGraph& graph, const Topological& params,
                            PyObject* request) {
  TopologicalOutputRequest flags;
  // The request is null for the two-argument form, and the flags then keep their default values.
  // When it is present, query_function has already checked its type and holds a borrow on it, so
  // the record can be read directly.
  if (request != nullptr) flags = parameter_record<TopologicalOutputRequest>(request);
  return topological_call(graph, params, flags, WithOutput);
}

// function(query[, params[, request]]): the query under a shared borrow,
// then each object argument checked and borrowed in order.
template <class R, ClassTypeCell& (*Cell)(), auto Run, const char* Function, std::size_t Count>
PyObject* query_function(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The name list is fixed at three and cut to Count when binding. With Count 2 the function takes
  // query and params, both required, because Count is passed as the accepted and as the required
  // number.
  static const char* const kNames[] = {"query", "params", "request"};
  // This keeps three slots whatever Count is, so given[2] can be passed to Run below; it is simply
  // null in the shorter forms.
  PyObject* given[3] = {};
  if (!bind_arguments({Function, std::span(kNames, Count), Count, Count}, args, nargs, kwnames,
                      std::span(given, Count))) {
    return nullptr;
  }
  // These are plain function arguments, so unlike a method's self their type is not yet
  // established. The check comes before the borrow and before query_graph_value, which treat the
  // object as a QueryGraph.
  if (downcast_argument(given[0], query_graph_cell(), "query") == nullptr) return nullptr;
  SharedBorrow query_borrow(given[0], query_graph_cell().description());
  if (!query_borrow.ok()) {
    note_argument("query");
    return nullptr;
  }
  // These defaults reach Run only when Count is 1. In the longer forms the pointer is replaced by
  // the caller's record, and null then means that extraction failed.
  R defaults{};
  const R* params = &defaults;
  // The optional sits outside the if constexpr block so that the borrow lives until Run has
  // returned. Declared inside, it would end at the closing brace while params still pointed into
  // the object.
  std::optional<SharedBorrow> params_borrow;
  if constexpr (Count > 1) {
    params = extract_params_argument<R>(given[1], Cell(), "params", params_borrow);
    if (params == nullptr) return nullptr;
  }
  std::optional<SharedBorrow> request_borrow;
  // The extracted record is compared with null and then dropped; this step validates and borrows.
  // Run receives the Python object itself and reads the record again.
  if constexpr (Count > 2) {
    if (extract_params_argument<TopologicalOutputRequest>(
            given[2], topological_output_request_cell(), "request", request_borrow) == nullptr) {
      return nullptr;
    }
  }
  // The graph is referred to by address inside the Python object, so query_borrow has to outlast
  // the call to Run.
  const fp::PathGraph graph = &query_graph_value(given[0]);
  return Run(graph, *params, given[2]);
}

// These are named arrays because a string literal cannot be a template argument. Each one serves
// both as the table's function name and as the name given to bind_arguments, which keeps the two
// equal.
constexpr char kLayeredName[] = "fingerprint_layered_query_with_params";
constexpr char kLayeredOutputName[] = "fingerprint_layered_query_with_output_with_params";
constexpr char kTopologicalName[] = "fingerprint_topological_query_with_params";
constexpr char kTopologicalOutputName[] = "fingerprint_topological_query_with_output_with_params";
constexpr char kPatternName[] = "fingerprint_pattern_query";
constexpr char kPatternParamsName[] = "fingerprint_pattern_query_with_params";

// The signature followed by "\n--\n\n" is the form from which CPython derives __text_signature__,
// so the text must begin with the function's exact name. The macro relies on literals being
// joined, so its arguments must be string literals.
#define TARVEX_DOC(signature, kind)                                                   \
  signature "\n--\n\nCompute " kind " fixed-width bit fingerprints for a QueryGraph " \
            "without discarding its predicates."
#define TARVEX_OUTPUT_DOC(signature, kind)                                            \
  signature "\n--\n\nCompute " kind " fixed-width bit fingerprints for a QueryGraph " \
            "without discarding its predicates; include the requested atom/bit environment " \
            "metadata."

}  // namespace

// The last template argument has to agree with the signature in the doc text: 1 for the pattern
// function without parameters, 3 for the topological one with a request, 2 for the others. The
// extra parentheses around query_function keep the commas of its template list from splitting the
// macro argument. A seventh entry needs the array bound raised, here and wherever it is declared.
ModuleFunctionDef kQueryFingerprintFunctions[6] = {
    {kLayeredName,
     TARVEX_FASTCALL((query_function<Layered, &layered_fingerprint_params_cell,
                                     &query_layered<false>, kLayeredName, 2>)),
     TARVEX_DOC("fingerprint_layered_query_with_params(query, params)", "layered")},
    {kLayeredOutputName,
     TARVEX_FASTCALL((query_function<Layered, &layered_fingerprint_params_cell,
                                     &query_layered<true>, kLayeredOutputName, 2>)),
     TARVEX_OUTPUT_DOC("fingerprint_layered_query_with_output_with_params(query, params)",
                       "layered")},
    {kTopologicalName,
     TARVEX_FASTCALL((query_function<Topological, &topological_fingerprint_params_cell,
                                     &query_topological<false>, kTopologicalName, 2>)),
     TARVEX_DOC("fingerprint_topological_query_with_params(query, params)", "topological")},
    {kTopologicalOutputName,
     TARVEX_FASTCALL((query_function<Topological, &topological_fingerprint_params_cell,
                                     &query_topological<true>, kTopologicalOutputName, 3>)),
     TARVEX_OUTPUT_DOC(
         "fingerprint_topological_query_with_output_with_params(query, params, request)",
         "topological")},
    {kPatternName,
     TARVEX_FASTCALL((query_function<Pattern, &pattern_fingerprint_params_cell, &query_pattern,
                                     kPatternName, 1>)),
     TARVEX_DOC("fingerprint_pattern_query(query)", "pattern")},
    {kPatternParamsName,
     TARVEX_FASTCALL((query_function<Pattern, &pattern_fingerprint_params_cell, &query_pattern,
                                     kPatternParamsName, 2>)),
     TARVEX_DOC("fingerprint_pattern_query_with_params(query, params)", "pattern")},
};

#undef TARVEX_DOC
#undef TARVEX_OUTPUT_DOC

}  // namespace tarvex::py
