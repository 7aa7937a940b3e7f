// The atom-invariant choices of Morgan fingerprints: MorganInvariants (for a
// MorganFingerprintParams) and MorganAtomInvariantsGenerator (for a reusable
// generator). Both are immutable values made only by their static methods;
// query graphs handed in are copied, so later edits of the QueryGraph objects
// never reach them.
#include <vector>

#include "python/src/fingerprints/morgan_classes.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/search/search_classes.hpp"

namespace tarvex::py {
namespace {

using fingerprints::MorganAtomInvariantKind;
using fingerprints::MorganAtomInvariants;

// Both classes store a MorganAtomInvariants record, so this accessor serves objects of either;
// self must already be known to be one of them, which is why invariants_compare tests other first.
const MorganAtomInvariants& value_of(PyObject* self) {
  return instance_value<MorganAtomInvariants>(self);
}

// The other fields keep the record's own defaults, so a caller sets just those its arguments
// change.
MorganAtomInvariants of_kind(MorganAtomInvariantKind kind) {
  MorganAtomInvariants value;
  value.kind = kind;
  return value;
}

// ---- MorganInvariants ----------------------------------------------------------------

ClassTypeCell& invariants_cell();

PyObject* invariants_connectivity(PyObject*, PyObject*) {
  // release() gives the caller the new reference; if creation failed the Ref is empty and the null
  // return tells Python that an exception is pending.
  return create_object(invariants_cell(), of_kind(MorganAtomInvariantKind::Connectivity)).release();
}

PyObject* invariants_features(PyObject*, PyObject*) {
  return create_object(invariants_cell(), of_kind(MorganAtomInvariantKind::Features)).release();
}

// The selection is its form and, for the pattern form, its graphs.
bool same_selection(const MorganAtomInvariants& a, const MorganAtomInvariants& b) {
  // The kinds are tested first, so graphs are compared only between selections of the same form.
  return a.kind == b.kind && a.patterns == b.patterns;
}

PyObject* invariants_compare(PyObject* self, PyObject* other, int op) {
  // Ordering operators and objects of another class yield NotImplemented, so Python can try the
  // other operand and then fall back to its own rule. The failed downcast raises nothing by
  // itself: its error has to be raised explicitly, as pattern_copies does.
  if ((op != Py_EQ && op != Py_NE) || !downcast(other, invariants_cell())) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  const bool equal = same_selection(value_of(self), value_of(other));
  // One expression covers both operators. For equal selections, == gives true == true, so 1, and
  // != gives false == true, so 0; for unequal ones != gives false == false, so 1.
  return PyBool_FromLong((op == Py_EQ) == equal ? 1 : 0);
}

PyMethodDef kInvariantsMethods[] = {
    {"connectivity", TARVEX_NOARGS(invariants_connectivity) | METH_STATIC,
     "connectivity()\n--\n\nSelect atom invariants based on chemical graph connectivity."},
    {"features", TARVEX_NOARGS(invariants_features) | METH_STATIC,
     "features()\n--\n\nSelect pharmacophore/chemical-feature atom invariants for Morgan "
     "fingerprinting."},
    {nullptr, nullptr, 0, nullptr},
};

// Equality goes by value, so an identity hash would let equal objects hash differently. With this
// slot hash() raises TypeError, and the objects cannot be dict keys or set members.
PyType_Slot kInvariantsSlots[] = {
    {Py_tp_richcompare, TARVEX_SLOT(invariants_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

// The forward declaration above lets the static methods name this cell while its description lists
// those same methods. Both statics are built on the first call, description first, so nothing
// depends on initialisation order between source files.
ClassTypeCell& invariants_cell() {
  static const ClassDescription kDescription{
      "MorganInvariants",
      "tarvex",
      "A detached selection of Morgan atom invariants, interpreted by the fingerprint engine.",
      instance_layout<MorganAtomInvariants, InstanceKind::immutable>(),
      false,
      ClassItems{kInvariantsMethods, nullptr, nullptr, kInvariantsSlots},
      ClassItems{}};
  static ClassTypeCell cell(kDescription);
  return cell;
}

// ---- MorganAtomInvariantsGenerator --------------------------------------------------

ClassTypeCell& provider_cell();

// The numbers 1, 0 passed to bind_arguments mean one argument may come by position and none is
// required; when it is left out, given[0] stays null.
PyObject* provider_connectivity(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  static const char* const kNames[] = {"include_ring_membership"};
  PyObject* given[1] = {};
  if (!bind_arguments({"MorganAtomInvariantsGenerator.connectivity", kNames, 1, 0}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  MorganAtomInvariants value = of_kind(MorganAtomInvariantKind::Connectivity);
  // An omitted argument and an explicit None both keep the record's default. False is neither, so
  // it goes through to_flag and is stored.
  if (given[0] != nullptr && given[0] != Py_None) {
    auto flag = to_flag(given[0]);
    if (!flag) {
      note_argument("include_ring_membership");
      return nullptr;
    }
    value.include_ring_membership = *flag;
  }
  return create_object(provider_cell(), std::move(value)).release();
}

// Each item is class-tested first, then each graph is copied under a shared
// borrow, in sequence order.
std::optional<std::vector<model::QueryGraph>> pattern_copies(PyObject* patterns) {
  // A str also passes the sequence check below and would be walked character by character, so it
  // is turned away first with its own message.
  if (PyUnicode_Check(patterns)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return std::nullopt;
  }
  // Sets and generators can be iterated but are not sequences, so they are refused here even if
  // they hold nothing but query graphs.
  if (!PySequence_Check(patterns)) {
    raise_type_mismatch(patterns, "Sequence");
    return std::nullopt;
  }
  Ref iterator = Ref::steal(PyObject_GetIter(patterns));
  if (!iterator) return std::nullopt;
  // The strong references keep each graph alive until it is copied, even when the sequence creates
  // its items on the fly. Because copying waits for the whole iteration, [graph, graph, 5] fails
  // on the third item before any graph has been copied.
  std::vector<Ref> items;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    auto graph = downcast(item.get(), query_graph_cell());
    if (!graph) {
      graph.error().raise();
      return std::nullopt;
    }
    items.push_back(std::move(item));
  }
  // PyIter_Next returns null both at the end and on an error, so only this check tells a finished
  // sequence from one whose iteration raised.
  if (PyErr_Occurred()) return std::nullopt;
  std::vector<model::QueryGraph> copies;
  copies.reserve(items.size());
  for (const Ref& item : items) {
    // The borrow ends with each pass of the loop, after the copy is made. A graph listed twice is
    // borrowed twice in turn and gives two copies.
    SharedBorrow borrow(item.get(), query_graph_cell().description());
    if (!borrow.ok()) return std::nullopt;
    copies.push_back(query_graph_value(item.get()));
  }
  // An empty sequence gives an engaged optional holding an empty vector, which is not the nullopt
  // of a failure. provider_features then stores that empty list, whereas None leaves the field at
  // its default.
  return copies;
}

PyObject* provider_features(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  static const char* const kNames[] = {"patterns"};
  PyObject* given[1] = {};
  if (!bind_arguments({"MorganAtomInvariantsGenerator.features", kNames, 1, 0}, args, nargs, kwnames, given)) return nullptr;
  MorganAtomInvariants value = of_kind(MorganAtomInvariantKind::Features);
  if (given[0] != nullptr && given[0] != Py_None) {
    auto copies = pattern_copies(given[0]);
    if (!copies) {
      note_argument("patterns");
      return nullptr;
    }
    value.patterns = std::move(*copies);
  }
  return create_object(provider_cell(), std::move(value)).release();
}

PyObject* provider_atom_pair(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static const char* const kNames[] = {"generator"};
  PyObject* given[1] = {};
  // Here the argument is required (1, 1), so given[0] is set once binding succeeds and no branch
  // for an omitted value is needed.
  if (!bind_arguments({"MorganAtomInvariantsGenerator.atom_pair", kNames, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  auto flags = read_atom_pair_invariants_argument(given[0], "generator");
  if (!flags) return nullptr;
  MorganAtomInvariants value = of_kind(MorganAtomInvariantKind::AtomPair);
  // Just these two flags are taken from the argument; the new object keeps no reference to the
  // generator it was read from.
  value.include_chirality = flags->include_chirality;
  value.topological_torsion_correction = flags->topological_torsion_correction;
  return create_object(provider_cell(), std::move(value)).release();
}

PyMethodDef kProviderMethods[] = {
    {"connectivity", TARVEX_FASTCALL(provider_connectivity) | METH_STATIC,
     "connectivity(include_ring_membership=True)\n--\n\nSelect atom invariants based on "
     "chemical graph connectivity."},
    {"features", TARVEX_FASTCALL(provider_features) | METH_STATIC,
     "features(patterns=None)\n--\n\nSelect pharmacophore/chemical-feature atom invariants for "
     "Morgan fingerprinting."},
    {"atom_pair", TARVEX_FASTCALL(provider_atom_pair) | METH_STATIC,
     "atom_pair(generator)\n--\n\nSelect atom-pair atom-code invariants with the requested "
     "chirality setting."},
    {nullptr, nullptr, 0, nullptr},
};

// No slots are listed, so the value comparison and the blocked hash of MorganInvariants do not
// carry over to this class, although both wrap the same record type.
ClassTypeCell& provider_cell() {
  static const ClassDescription kDescription{
      "MorganAtomInvariantsGenerator",
      "tarvex",
      "Immutable, independently captured atom-invariant provider configuration.",
      instance_layout<MorganAtomInvariants, InstanceKind::immutable>(),
      false,
      ClassItems{kProviderMethods},
      ClassItems{}};
  static ClassTypeCell cell(kDescription);
  return cell;
}

}  // namespace

ClassTypeCell& morgan_invariants_cell() { return invariants_cell(); }
ClassTypeCell& morgan_atom_invariants_cell() { return provider_cell(); }

// The same record type backs both classes, so the cell chosen here is what makes the result a
// MorganInvariants and not a MorganAtomInvariantsGenerator.
Ref morgan_invariants_object(MorganAtomInvariants value) {
  return create_object(invariants_cell(), std::move(value));
}

// The reference points into the Python object, so the caller must keep self alive while using it.
// The class is immutable, hence no borrow is asked for.
const MorganAtomInvariants& morgan_atom_invariants_value(PyObject* self) { return value_of(self); }

}  // namespace tarvex::py
