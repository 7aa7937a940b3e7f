// The layered, pattern, topological path, MACCS and Avalon methods of
// Molecule. Each reads the molecule under a shared borrow and hands its
// topology, with the ring information and valences it has cached, to one
// engine call; nothing is computed for or stored on the molecule.
#include "python/src/exceptions/exceptions.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/fingerprints/param_method_frame.hpp"
#include "python/src/fingerprints/path_fingerprint_classes.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;

// The molecule's ring information when it has found and kept it.
const core::RingInfo* cached_rings(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  // All three tests must pass, in this order: the validity bit marks the entry as current, the
  // pointer is checked before it is followed, and the record itself must say it was filled. An
  // entry that is present but stale therefore counts as absent.
  if ((derived.validity & ops::derived::ring_info) != 0 && derived.ring_info &&
      derived.ring_info->initialized) {
    // The cache keeps ownership, so the pointer may be used only while the caller still holds its
    // borrow of the molecule.
    return derived.ring_info.get();
  }
  // Null is a normal value here: the engine call accepts missing rings, as it does for a query
  // graph.
  return nullptr;
}

// The graph is built from the address of the molecule's topology, so it must not outlive the
// shared borrow taken in plain or with_params.
fp::PathGraph graph_of(PyObject* self) { return &molecule_value(self).topology(); }

// ---- the kinds over a molecule ----

template <bool WithOutput>
PyObject* layered(PyObject* self, const fp::LayeredFingerprintParams& params, PyObject*) {
  // The unnamed last parameter gives every kind the same shape, (self, record, request), which
  // lets plain and with_params call any of them as Run.
  return layered_call(graph_of(self), cached_rings(molecule_value(self)), params, WithOutput);
}

PyObject* pattern(PyObject* self, const fp::PatternFingerprintParams& params, PyObject*) {
  return pattern_call(graph_of(self), cached_rings(molecule_value(self)), params);
}

template <bool WithOutput>
PyObject* topological(PyObject* self, const fp::TopologicalFingerprintParams& params,
                      PyObject* request) {
  // Both flags start false and stay so when plain passes a null request. So
  // fingerprint_topological_with_output returns the full result object with neither sink
  // requested.
  TopologicalOutputRequest flags;
  // The request's type was already checked and its borrow is held by with_params, so the record
  // can be read directly.
  if (request != nullptr) flags = parameter_record<TopologicalOutputRequest>(request);
  return topological_call(graph_of(self), params, flags, WithOutput);
}

// Any width but 166 is refused by the engine, the widths beyond 32 bits too.
fp::MaccsFingerprintParams maccs_width(const MaccsParamsRecord& params) {
  // A bare narrowing to 32 bits would let 4294967462 (2^32 + 166) wrap round to 166 and pass. Here
  // that value, like 167, becomes 0, which the engine refuses.
  return {params.n_bits == 166 ? 166u : 0u};
}

PyObject* maccs(PyObject* self, const MaccsParamsRecord& params, PyObject*) {
  return wrap_result(fp::maccs_fingerprint(molecule_value(self), maccs_width(params)),
                     &fingerprint_object);
}

PyObject* maccs_raw(PyObject* self, PyObject*) {
  // This method is entered straight from the method table, not through plain, so it has to take
  // the molecule borrow itself.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  return wrap_result(fp::maccs_raw_keys(molecule_value(self)), &fingerprint_object);
}

// The molecule is written as MOL text and read back by the engine.
PyObject* avalon(PyObject* self, const AvalonParamsRecord& params, PyObject*) {
  return wrap_result(fingerprints::avalon::avalon_fingerprint_of_molecule(molecule_value(self), params),
                     &fingerprint_object);
}

// name($self): the kind with its default record.
template <class R, auto Run>
PyObject* plain(PyObject* self, PyObject*) {
  // The borrow comes before anything reads the molecule and lasts until Run has built its Python
  // result.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // The temporary R{} lives to the end of this full expression, so the reference Run receives
  // stays valid throughout the call.
  return Run(self, R{}, nullptr);
}

// name($self, params) and name($self, params, request).
template <class R, ClassTypeCell& (*Cell)(), auto Run, const char* Function, bool Request = false>
PyObject* with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"params", "request"};
  // Sets how much of kNames and `given` is bound: "params" alone, or "params" and "request".
  constexpr std::size_t count = Request ? 2 : 1;
  // Two slots exist in both forms. Without a request the second is never bound and stays null,
  // which is what Run then receives as its request.
  PyObject* given[2] = {};
  // Binding runs before any borrow is taken, so a call with wrong arguments fails without touching
  // the molecule.
  if (!bind_arguments({Function, std::span(kNames, count), count, count}, args, nargs, kwnames,
                      std::span(given, count))) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // `params` points into the Python object, so this borrow has to stay in scope until Run returns.
  // On exit the borrows end in reverse order: request, parameters, molecule.
  std::optional<SharedBorrow> params_borrow;
  const R* params = extract_params_argument<R>(given[0], Cell(), "params", params_borrow);
  if (params == nullptr) return nullptr;
  std::optional<SharedBorrow> request_borrow;
  if constexpr (Request) {
    // Only the check and the borrow matter here. The returned pointer is just tested for null,
    // because topological reads the record again from given[1].
    if (extract_params_argument<TopologicalOutputRequest>(
            given[1], topological_output_request_cell(), "request", request_borrow) == nullptr) {
      return nullptr;
    }
  }
  return Run(self, *params, given[1]);
}

// A string literal cannot be a template argument, but a named array with static storage can.
// Adjacent literals join, so kMaccsParams holds "Molecule.fingerprint_maccs_with_params".
#define TARVEX_NAME(id, text) constexpr char id[] = "Molecule." text;
TARVEX_NAME(kLayeredParams, "fingerprint_layered_with_params")
TARVEX_NAME(kLayeredOutputParams, "fingerprint_layered_with_output_with_params")
TARVEX_NAME(kPatternParams, "fingerprint_pattern_with_params")
TARVEX_NAME(kTopologicalParams, "fingerprint_topological_with_params")
TARVEX_NAME(kTopologicalOutputParams, "fingerprint_topological_with_output_with_params")
TARVEX_NAME(kMaccsParams, "fingerprint_maccs_with_params")
TARVEX_NAME(kAvalonParams, "fingerprint_avalon_with_params")
#undef TARVEX_NAME

#define TARVEX_DOC(signature, kind)                                                  \
  signature "\n--\n\nCompute " kind " fixed-width bit fingerprints for this molecule " \
            "without changing its graph or coordinates."
#define TARVEX_OUTPUT_DOC(signature, kind)                                           \
  signature "\n--\n\nCompute " kind " fixed-width bit fingerprints for this molecule " \
            "without changing its graph or coordinates; include the requested atom/bit "  \
            "environment metadata."

using Layered = fp::LayeredFingerprintParams;
using Pattern = fp::PatternFingerprintParams;
using Topological = fp::TopologicalFingerprintParams;

// The table has no null entry at its end, so it must be handed on with its length. The inner
// parentheses around with_params<...> keep its commas from splitting the macro argument. In each
// doc string the part before "--" is the signature that Python shows.
const PyMethodDef kPathFingerprintMethods[] = {
    {"fingerprint_layered", TARVEX_NOARGS(plain<Layered, &layered<false>>),
     TARVEX_DOC("fingerprint_layered($self)", "layered")},
    {"fingerprint_layered_with_params",
     TARVEX_FASTCALL((with_params<Layered, &layered_fingerprint_params_cell, &layered<false>,
                                  kLayeredParams>)),
     TARVEX_DOC("fingerprint_layered_with_params($self, params)", "layered")},
    {"fingerprint_layered_with_output", TARVEX_NOARGS(plain<Layered, &layered<true>>),
     TARVEX_OUTPUT_DOC("fingerprint_layered_with_output($self)", "layered")},
    {"fingerprint_layered_with_output_with_params",
     TARVEX_FASTCALL((with_params<Layered, &layered_fingerprint_params_cell, &layered<true>,
                                  kLayeredOutputParams>)),
     TARVEX_OUTPUT_DOC("fingerprint_layered_with_output_with_params($self, params)", "layered")},
    {"fingerprint_pattern", TARVEX_NOARGS(plain<Pattern, &pattern>),
     TARVEX_DOC("fingerprint_pattern($self)", "pattern")},
    {"fingerprint_pattern_with_params",
     TARVEX_FASTCALL(
         (with_params<Pattern, &pattern_fingerprint_params_cell, &pattern, kPatternParams>)),
     TARVEX_DOC("fingerprint_pattern_with_params($self, params)", "pattern")},
    {"fingerprint_topological", TARVEX_NOARGS(plain<Topological, &topological<false>>),
     TARVEX_DOC("fingerprint_topological($self)", "topological")},
    {"fingerprint_topological_with_params",
     TARVEX_FASTCALL((with_params<Topological, &topological_fingerprint_params_cell,
                                  &topological<false>, kTopologicalParams>)),
     TARVEX_DOC("fingerprint_topological_with_params($self, params)", "topological")},
    {"fingerprint_topological_with_output", TARVEX_NOARGS(plain<Topological, &topological<true>>),
     TARVEX_OUTPUT_DOC("fingerprint_topological_with_output($self)", "topological")},
    {"fingerprint_topological_with_output_with_params",
     TARVEX_FASTCALL((with_params<Topological, &topological_fingerprint_params_cell,
                                  &topological<true>, kTopologicalOutputParams, true>)),
     TARVEX_OUTPUT_DOC("fingerprint_topological_with_output_with_params($self, params, request)",
                       "topological")},
    {"fingerprint_maccs", TARVEX_NOARGS(plain<MaccsParamsRecord, &maccs>),
     TARVEX_DOC("fingerprint_maccs($self)", "maccs")},
    {"fingerprint_maccs_with_params",
     TARVEX_FASTCALL(
         (with_params<MaccsParamsRecord, &maccs_fingerprint_params_cell, &maccs, kMaccsParams>)),
     TARVEX_DOC("fingerprint_maccs_with_params($self, params)", "maccs")},
    {"fingerprint_maccs_raw", TARVEX_NOARGS(maccs_raw),
     TARVEX_DOC("fingerprint_maccs_raw($self)", "maccs")},
    {"fingerprint_avalon", TARVEX_NOARGS(plain<AvalonParamsRecord, &avalon>),
     "fingerprint_avalon($self)\n--\n\nCompute the Avalon fingerprint of this molecule with the "
     "documented default settings; configuration objects or keyword options select others."},
    {"fingerprint_avalon_with_params",
     TARVEX_FASTCALL((with_params<AvalonParamsRecord, &avalon_fingerprint_params_cell, &avalon,
                                  kAvalonParams>)),
     TARVEX_DOC("fingerprint_avalon_with_params($self, params)", "avalon")},
};

#undef TARVEX_DOC
#undef TARVEX_OUTPUT_DOC

}  // namespace

PyObject* layered_call(const fp::PathGraph& graph, const core::RingInfo* rings,
                       const fp::LayeredFingerprintParams& params, bool with_output) {
  // The engine returns the whole result in either mode; `with_output` only decides how much of it
  // reaches Python.
  auto result = fp::layered_fingerprint(graph, rings, params);
  if (!result) {
    raise_library_error(result.error());
    return nullptr;
  }
  if (with_output) return layered_fingerprint_result_object(std::move(*result)).release();
  // Only the fingerprint is moved out; the rest of the result is dropped when this function
  // returns.
  return fingerprint_object(std::move(result->fingerprint)).release();
}

PyObject* pattern_call(const fp::PathGraph& graph, const core::RingInfo* rings,
                       const fp::PatternFingerprintParams& params) {
  // The engine's value is already a bare fingerprint, so wrap_result can do both the error and the
  // success path.
  return wrap_result(fp::pattern_fingerprint(graph, rings, params), &fingerprint_object);
}

PyObject* topological_call(const fp::PathGraph& graph, const fp::TopologicalFingerprintParams& params,
                           TopologicalOutputRequest request, bool with_output) {
  // This kind takes no ring information, unlike the layered and pattern calls. The request flags
  // are passed on even when `with_output` is false.
  auto result = fp::topological_path_fingerprint(graph, params, request.atom_bits, request.bit_info);
  if (!result) {
    raise_library_error(result.error());
    return nullptr;
  }
  if (with_output) return topological_fingerprint_result_object(std::move(*result)).release();
  return fingerprint_object(std::move(result->fingerprint)).release();
}

// The span carries the table's length, and the array lives as long as the program, so the caller
// may keep the view.
std::span<const PyMethodDef> molecule_path_fingerprint_methods() { return kPathFingerprintMethods; }

}  // namespace tarvex::py
