// The query side of SD records: the SdfGraph class (a record's graph, either
// a concrete molecule or a query graph) and the SdfRecord methods that hand
// out or take a QueryGraph. They live here because they need both the SD
// record and the query classes.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "molfile/file_errors.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/molfile/sdf_binding.hpp"
#include "model/model.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/model/property_values.hpp"
#include "python/src/search/search_classes.hpp"

namespace tarvex::py {
namespace {

using errors::SdfError;

// What an SdfGraph holds: its own copy of exactly one graph.
using SdfGraphValue = std::variant<ops::Molecule, model::QueryGraph>;

// Sets the Python exception for a library error and hands back the null that tells the interpreter
// one is pending, so callers can write `return raise_error(...)`.
PyObject* raise_error(const tarvex::Error& error) {
  raise_library_error(error);
  return nullptr;
}

// A molecule value sharing the blocks of `molecule` (a full copy when the
// value cannot be shared).
ops::Molecule shared_copy(const ops::Molecule& molecule) {
  // The error of a failed share is dropped on purpose: the caller gets a full copy instead, so
  // handing out a molecule costs more in that case but does not fail.
  auto shared = molecule.share(false);
  if (!shared) return molecule;
  return std::move(*shared);
}

// ---- SdfGraph ----

ClassTypeCell& graph_cell();

// Returns a reference into the Python object itself, so the accessors below copy or share the
// graph before they pass it on. `self` must be an SdfGraph instance.
const SdfGraphValue& graph_of(PyObject* self) { return instance_value<SdfGraphValue>(self); }

// The variant has two alternatives, so anything that is not a query graph is a molecule. A third
// alternative would need a new branch here and in the repr.
PyObject* graph_kind(PyObject* self, void*) {
  const bool query = std::holds_alternative<model::QueryGraph>(graph_of(self));
  return to_python(std::string_view(query ? "query_graph" : "molecule")).release();
}

// Asking for the other kind is not an error: get_if gives null and Python sees None. On a query
// graph, `molecule` is None while `query_graph` holds a value, and the reverse on a molecule.
PyObject* graph_molecule(PyObject* self, void*) {
  const auto* molecule = std::get_if<ops::Molecule>(&graph_of(self));
  if (molecule == nullptr) Py_RETURN_NONE;
  return molecule_object(shared_copy(*molecule)).release();
}

PyObject* graph_query_graph(PyObject* self, void*) {
  const auto* query = std::get_if<model::QueryGraph>(&graph_of(self));
  if (query == nullptr) Py_RETURN_NONE;
  return query_graph_object(model::copy_query_graph(*query, false)).release();
}

PyObject* sdf_query_graph_repr(PyObject* self) {
  const bool query = std::holds_alternative<model::QueryGraph>(graph_of(self));
  return to_python(std::string_view(query ? "SdfGraph(kind='query_graph')"
                                          : "SdfGraph(kind='molecule')"))
      .release();
}

PyGetSetDef kGraphGetSets[] = {
    {"kind", TARVEX_GETTER(graph_kind), nullptr,
     "Return whether this record stores a concrete molecule or a query graph.",
     nullptr},
    {"molecule", TARVEX_GETTER(graph_molecule), nullptr,
     "Return the concrete molecule if this is a molecule record; a query remains a query.",
     nullptr},
    {"query_graph", TARVEX_GETTER(graph_query_graph), nullptr,
     "Return the QueryGraph if this is a query record.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The zero row ends the table, as CPython expects of a slot array.
PyType_Slot kSdfQueryGraphSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(sdf_query_graph_repr)},
    {0, nullptr},
};

// Built by a lambda because ClassItems is filled in by assignment while the description is const.
// The two tables above are referenced here, so they must be defined first. The immutable layout
// matches the getters, which read the variant without taking a SharedBorrow.
const ClassDescription kGraph = [] {
  ClassItems declared;
  declared.getsets = kGraphGetSets;
  declared.slots = kSdfQueryGraphSlots;
  return ClassDescription{"SdfGraph",
                          "tarvex",
                          "This tag wraps an existing Molecule or QueryGraph; it never lowers a "
                          "query.",
                          instance_layout<SdfGraphValue, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// One cell serves both the objects created below and the class registered through
// sdf_graph_cell(), so both use the same Python type. It is made on the first call.
ClassTypeCell& graph_cell() {
  static ClassTypeCell cell(kGraph);
  return cell;
}

// ---- SdfRecord methods ----

const SdfRecordValue& record_of(PyObject* self) { return instance_value<SdfRecordValue>(self); }

// The molecule is tested first. A record without one must hold a query, because the second return
// dereferences `value.query` without a test.
PyObject* record_graph(PyObject* self, PyObject*) {
  const SdfRecordValue& value = record_of(self);
  if (value.molecule) {
    return create_object(graph_cell(), SdfGraphValue(shared_copy(*value.molecule))).release();
  }
  return create_object(graph_cell(),
                       SdfGraphValue(model::copy_query_graph(*value.query, false)))
      .release();
}

PyObject* record_query_graph(PyObject* self, PyObject*) {
  const SdfRecordValue& value = record_of(self);
  // Raises for a molecule record, unlike the `query_graph` attribute of SdfGraph, which gives
  // None. The two strings name the kind asked for and the kind held.
  if (!value.query) {
    return raise_error(SdfError(SdfError::WrongGraphKind{"query_graph", "molecule"}));
  }
  return query_graph_object(model::copy_query_graph(*value.query, false)).release();
}

PyObject* from_query_graph(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  static const char* const kNames[] = {"query", "properties"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"SdfRecord.from_query_graph", kNames, 2, 2}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  // The type check has to come before the borrow and before query_graph_value, since both treat
  // the argument as a QueryGraph object.
  if (downcast_argument(given[0], query_graph_cell(), "query") == nullptr) return nullptr;
  SharedBorrow borrow(given[0], query_graph_cell().description());
  if (!borrow.ok()) return nullptr;
  const model::MoleculeProperties* properties =
      molecule_properties_argument(given[1], "properties");
  if (properties == nullptr) return nullptr;

  // The copy is taken before validation, so the graph that is checked is the very one stored, and
  // later steps can move it without touching the caller's object.
  model::QueryGraph query = model::copy_query_graph(query_graph_value(given[0]), false);
  // A graph that fails validation leaves no record behind: its error is wrapped in an SdfError and
  // raised before `value` is built.
  if (auto valid = model::validate_query_graph(query); !valid) {
    return raise_error(SdfError(SdfError::QueryGraph{std::move(valid.error())}));
  }
  SdfRecordValue value;
  // Only `query` is set and `molecule` stays empty, which is what sends record_graph down its
  // query branch.
  value.query = std::make_shared<const model::QueryGraph>(std::move(query));
  value.properties = *properties;
  // The fields are kept twice, inside `properties` and as plain strings in `data_fields`. The loop
  // appends them one by one in source order and merges nothing: fields A and B give two entries, A
  // before B, and no fields give an empty list.
  value.data_fields.reserve(properties->sdf_data_fields.size());
  for (const auto& [name, text] : properties->sdf_data_fields) {
    value.data_fields.emplace_back(std::string(name.view()), std::string(text.view()));
  }
  return sdf_record_object(std::move(value)).release();
}

// There is no null end row, because the table is handed out as a span that carries its length.
const PyMethodDef kRecordQueryMethods[] = {
    {"from_query_graph",
     TARVEX_FASTCALL(from_query_graph) | METH_STATIC,
     "from_query_graph(query, properties)\n--\n\nValidate the canonical query graph and retain "
     "every ordered source field."},
    {"graph", TARVEX_NOARGS(record_graph),
     "graph($self)\n--\n\nReturn the concrete Molecule or QueryGraph stored in this record "
     "without discarding query predicates."},
    {"query_graph", TARVEX_NOARGS(record_query_graph),
     "query_graph($self)\n--\n\nReturn the query graph when the record contains one; concrete "
     "records are not silently converted into queries."},
};

}  // namespace

ClassTypeCell& sdf_graph_cell() { return graph_cell(); }

std::span<const PyMethodDef> sdf_record_query_methods() { return kRecordQueryMethods; }

}  // namespace tarvex::py
