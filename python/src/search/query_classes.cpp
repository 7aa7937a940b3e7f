// QueryGraph, QueryAtom and CompiledQuery: values without constructors or
// setters; every read returns new objects holding copies.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "model/errors.hpp"
#include "python/src/search/search_classes.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

// The value of a QueryGraph object: the graph, and its compiled form once a
// search has asked for it. The fill is a compare-and-swap, so two threads
// that compile at once keep one form and drop the other.
struct QueryGraphValue {
  explicit QueryGraphValue(model::QueryGraph made) : graph(std::move(made)) {}
  // Written out because std::atomic can be neither copied nor moved. Taking the pointer with
  // exchange leaves null in the source; otherwise both destructors would delete the same compiled
  // form.
  QueryGraphValue(QueryGraphValue&& other) noexcept
      : graph(std::move(other.graph)), compiled(other.compiled.exchange(nullptr)) {}
  QueryGraphValue(const QueryGraphValue&) = delete;
  QueryGraphValue& operator=(const QueryGraphValue&) = delete;
  // A graph that was never compiled holds null, and deleting null does nothing.
  ~QueryGraphValue() { delete compiled.load(std::memory_order_acquire); }

  model::QueryGraph graph;
  // Mutable because query_graph_compiled fills it through a const reference. It goes from null to
  // a pointer once and is not replaced afterwards, so references to the compiled form stay good
  // for as long as the object lives.
  mutable std::atomic<const search::CompiledQuery*> compiled{nullptr};
};

const ClassDescription& query_graph_description();
const ClassDescription& compiled_query_description();

// Shared frame of the methods that return an object. The borrow is taken before the value is
// reached and held until read has returned, since read works on a reference into the object. An
// empty Ref from read becomes a null return, which is how Python learns that an exception is set.
template <class Read>
PyObject* read_graph(PyObject* self, Read read) {
  SharedBorrow borrow(self, query_graph_cell().description());
  if (!borrow.ok()) return nullptr;
  return read(query_graph_value(self)).release();
}

template <class Read>
PyObject* read_compiled(PyObject* self, Read read) {
  SharedBorrow borrow(self, compiled_query_cell().description());
  if (!borrow.ok()) return nullptr;
  return read(compiled_query_value(self)).release();
}

// The cast selects the 64-bit overload of to_python, because size_t and uint64_t can be distinct
// types on some platforms.
Ref count_object(std::size_t count) { return to_python(static_cast<std::uint64_t>(count)); }

// Common text of both reprs: three atoms and two bonds give "QueryGraph(atoms=3, bonds=2)", or the
// same with CompiledQuery in front.
Ref counts_text(const char* name, std::size_t atoms, std::size_t bonds) {
  const std::string text = std::string(name) + "(atoms=" + std::to_string(atoms) +
                           ", bonds=" + std::to_string(bonds) + ")";
  return to_python(std::string_view(text));
}

// ---- QueryGraph ----

PyObject* graph_num_atoms(PyObject* self, PyObject*) {
  return read_graph(self, [](const model::QueryGraph& g) { return count_object(g.atoms.size()); });
}
PyObject* graph_num_bonds(PyObject* self, PyObject*) {
  return read_graph(self, [](const model::QueryGraph& g) { return count_object(g.bonds.size()); });
}

// Has three outcomes: no "_Name" property gives None, a text property gives a str, and a property
// of any other kind raises.
PyObject* graph_name(PyObject* self, PyObject*) {
  return read_graph(self, [](const model::QueryGraph& g) -> Ref {
    const model::PropertyValue* name = g.props.get("_Name");
    if (name == nullptr) return Ref::borrow(Py_None);
    const model::PropertyText* text = name->if_string();
    // A number stored under "_Name" is not converted to text. The error carries the expected kind
    // and the kind found, and the empty Ref then turns into the null return.
    if (text == nullptr) {
      raise_library_error(
          model::PropertyValueError(model::PropertyValueKind::String, name->kind()));
      return {};
    }
    // Decoding can fail, and the exception then travels out through the empty Ref.
    auto decoded = decode_utf8_via_python(text->str());
    if (!decoded) return {};
    return to_python(std::string_view(*decoded));
  });
}

// Cannot go through read_graph: a length slot returns a number, and its error sign is -1 rather
// than null.
Py_ssize_t graph_length(PyObject* self) {
  SharedBorrow borrow(self, query_graph_cell().description());
  if (!borrow.ok()) return -1;
  return static_cast<Py_ssize_t>(query_graph_value(self).atoms.size());
}

PyObject* graph_repr(PyObject* self) {
  return read_graph(self, [](const model::QueryGraph& g) {
    return counts_text("QueryGraph", g.atoms.size(), g.bonds.size());
  });
}

// The parse functions are the module functions under other names.
PyObject* from_smarts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  using Fast = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
  // ml_meth is declared as a two-argument PyCFunction, so the pointer is cast back to the
  // four-argument fastcall form before the call. This holds only while the kParseSmartsFunction
  // row points to a fastcall function with keywords; calling through a type that does not match is
  // undefined. The null self is what a static method gets anyway.
  return reinterpret_cast<Fast>(reinterpret_cast<void (*)()>(kParseSmartsFunction.ml_meth))(
      nullptr, args, nargs, kwnames);
}
PyObject* from_smarts_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  using Fast = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
  // The same cast and the same condition as in from_smarts. Arguments and keyword names pass
  // through untouched, so argument errors come from the module function.
  return reinterpret_cast<Fast>(
      reinterpret_cast<void (*)()>(kParseSmartsWithParamsFunction.ml_meth))(nullptr, args, nargs,
                                                                            kwnames);
}

// METH_STATIC lets the parse functions be called on the class, as in QueryGraph.from_smarts("CC"),
// with no instance. The null row ends the table; Python reads rows until it meets a null name.
PyMethodDef kGraphMethods[] = {
    {"from_smarts", TARVEX_FASTCALL(from_smarts) | METH_STATIC,
     "from_smarts(text)\n--\n\nParse SMARTS text into a QueryGraph; this is a query, not a "
     "concrete Molecule."},
    {"from_smarts_with_params", TARVEX_FASTCALL(from_smarts_with_params) | METH_STATIC,
     "from_smarts_with_params(text, params)\n--\n\nParse SMARTS text into a QueryGraph; this is "
     "a query, not a concrete Molecule. Uses the supplied configuration object."},
    {"num_atoms", TARVEX_NOARGS(graph_num_atoms),
     "num_atoms($self)\n--\n\nNumber of atoms in the graph or selected structure."},
    {"num_bonds", TARVEX_NOARGS(graph_num_bonds),
     "num_bonds($self)\n--\n\nNumber of bonds in the graph."},
    {"name", TARVEX_NOARGS(graph_name), "name($self)\n--\n\nStored name of this value."},
    {nullptr, nullptr, 0, nullptr},
};

// Python falls back on the length for truth tests when a type has no __bool__, and no such slot is
// listed here, so a graph with zero atoms counts as false.
PyType_Slot kGraphSlots[] = {
    {Py_mp_length, TARVEX_SLOT(graph_length)},
    {Py_tp_repr, TARVEX_SLOT(graph_repr)},
    {0, nullptr},
};

const ClassDescription& query_graph_description() {
  // The value is declared mutable_value, and its readers take a SharedBorrow. QueryAtom is
  // declared immutable and is read without one, so a change of kind here has to go together with a
  // change in the readers.
  static const ClassDescription kDescription{
      "QueryGraph",
      "tarvex",
      "SMARTS query graph with atom/bond predicates.\n\nConstruct with from_smarts() or "
      "parse_smarts(). A query graph is not a concrete\nmolecule and retains predicates needed "
      "by substructure matching.",
      instance_layout<QueryGraphValue, InstanceKind::mutable_value>(),
      false,
      ClassItems{kGraphMethods, nullptr, nullptr, kGraphSlots},
      ClassItems{}};
  return kDescription;
}

// ---- QueryAtom ----

const QueryAtomView& atom_of(PyObject* self) { return instance_value<QueryAtomView>(self); }

// Takes no borrow, as QueryAtom is declared immutable and has no setters. A null result can
// therefore come only from building the returned object.
template <class Read>
PyObject* read_atom(PyObject* self, Read read) {
  return read(atom_of(self)).release();
}

PyObject* atom_id(PyObject* self, PyObject*) {
  return read_atom(self, [](const QueryAtomView& a) { return to_python(a.row.id.value); });
}
PyObject* atom_atomic_number(PyObject* self, PyObject*) {
  return read_atom(self, [](const QueryAtomView& a) {
    return to_python(static_cast<std::uint64_t>(a.row.atomic_number));
  });
}
PyObject* atom_formal_charge(PyObject* self, PyObject*) {
  return read_atom(self, [](const QueryAtomView& a) {
    // Goes through the signed overload so that a charge of -1 reads as -1; converted to unsigned
    // it would come out as 18446744073709551615.
    return to_python(static_cast<std::int64_t>(a.row.body.formal_charge));
  });
}
PyObject* atom_explicit_hydrogens(PyObject* self, PyObject*) {
  return read_atom(self, [](const QueryAtomView& a) {
    return to_python(static_cast<std::uint64_t>(a.row.body.explicit_hydrogens));
  });
}
PyObject* atom_isotope(PyObject* self, PyObject*) {
  return read_atom(self, [](const QueryAtomView& a) -> Ref {
    // An unset isotope reads as None, which keeps it distinct from a stored 0. The test must come
    // before the dereference below; atom_map follows the same pattern.
    if (!a.row.body.isotope) return Ref::borrow(Py_None);
    return to_python(static_cast<std::uint64_t>(*a.row.body.isotope));
  });
}
PyObject* atom_atom_map(PyObject* self, PyObject*) {
  return read_atom(self, [](const QueryAtomView& a) -> Ref {
    if (!a.row.body.atom_map) return Ref::borrow(Py_None);
    return to_python(static_cast<std::uint64_t>(*a.row.body.atom_map));
  });
}
PyObject* atom_is_aromatic(PyObject* self, PyObject*) {
  return read_atom(self, [](const QueryAtomView& a) {
    // The cast selects the bool overload, so Python gets True or False rather than an int.
    return to_python(static_cast<bool>(a.row.body.is_aromatic));
  });
}
PyObject* atom_no_implicit(PyObject* self, PyObject*) {
  return read_atom(self, [](const QueryAtomView& a) {
    return to_python(static_cast<bool>(a.row.body.no_implicit));
  });
}
PyObject* atom_radical_electrons(PyObject* self, PyObject*) {
  return read_atom(self, [](const QueryAtomView& a) {
    return to_python(static_cast<std::uint64_t>(a.row.body.radical_electrons));
  });
}
PyObject* atom_degree(PyObject* self, PyObject*) {
  // The degree travels beside the row in the view because it depends on the graph's bonds.
  // MatchHooks passes in the degree that the matcher gives it.
  return read_atom(self, [](const QueryAtomView& a) { return to_python(a.degree); });
}

// For id 0 and atomic number 6 the text is "QueryAtom(id=0, atomic_number=6)".
PyObject* atom_repr(PyObject* self) {
  const QueryAtomView& a = atom_of(self);
  const std::string text = "QueryAtom(id=" + std::to_string(a.row.id.value) +
                           ", atomic_number=" + std::to_string(a.row.atomic_number) + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kAtomMethods[] = {
    {"id", TARVEX_NOARGS(atom_id),
     "id($self)\n--\n\nZero-based identifier in the owning object; not a PDB serial or residue "
     "number."},
    {"atomic_number", TARVEX_NOARGS(atom_atomic_number),
     "atomic_number($self)\n--\n\nAtomic number (proton count); zero denotes a dummy atom."},
    {"formal_charge", TARVEX_NOARGS(atom_formal_charge),
     "formal_charge($self)\n--\n\nFormal charge in units of the elementary charge."},
    {"explicit_hydrogens", TARVEX_NOARGS(atom_explicit_hydrogens),
     "explicit_hydrogens($self)\n--\n\nHydrogen count stored on the atom, excluding separate "
     "hydrogen graph vertices."},
    {"isotope", TARVEX_NOARGS(atom_isotope),
     "isotope($self)\n--\n\nExplicit isotope mass number, or None when unspecified."},
    {"atom_map", TARVEX_NOARGS(atom_atom_map),
     "atom_map($self)\n--\n\nReaction atom-map number, or None when no map is assigned."},
    {"is_aromatic", TARVEX_NOARGS(atom_is_aromatic),
     "is_aromatic($self)\n--\n\nWhether the stored atom or bond has the aromatic flag."},
    {"no_implicit", TARVEX_NOARGS(atom_no_implicit),
     "no_implicit($self)\n--\n\nWhether implicit hydrogen addition is disabled for this atom."},
    {"radical_electrons", TARVEX_NOARGS(atom_radical_electrons),
     "radical_electrons($self)\n--\n\nNumber of unpaired radical electrons assigned to the "
     "atom."},
    {"degree", TARVEX_NOARGS(atom_degree),
     "degree($self)\n--\n\nNumber of graph neighbors, including explicit hydrogen vertices."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kAtomSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(atom_repr)},
    {0, nullptr},
};

const ClassDescription& query_atom_description() {
  static const ClassDescription kDescription{
      "QueryAtom",
      "tarvex",
      "Read-only query atom metadata. Predicates belong to the owning QueryGraph; these fields "
      "do not turn it into a concrete atom.",
      instance_layout<QueryAtomView, InstanceKind::immutable>(),
      false,
      ClassItems{kAtomMethods, nullptr, nullptr, kAtomSlots},
      ClassItems{}};
  return kDescription;
}

// ---- CompiledQuery ----

PyObject* compiled_num_atoms(PyObject* self, PyObject*) {
  return read_compiled(self, [](const search::CompiledQuery& c) {
    return count_object(c.query.atoms.size());
  });
}
PyObject* compiled_num_bonds(PyObject* self, PyObject*) {
  return read_compiled(self, [](const search::CompiledQuery& c) {
    return count_object(c.query.bonds.size());
  });
}
PyObject* compiled_atom_order(PyObject* self, PyObject*) {
  return read_compiled(self, [](const search::CompiledQuery& c) {
    // The position in the list is the visiting step and the value is the query atom: [1, 0, 2]
    // means that atom 1 is visited first. The list is new on each call.
    return u64_list_object(c.atom_order);
  });
}
PyObject* compiled_query(PyObject* self, PyObject*) {
  return read_compiled(self, [](const search::CompiledQuery& c) {
    // The caller gets a copy, so the new QueryGraph does not depend on this object. It starts with
    // no compiled form of its own, and a search that asks for one compiles it again.
    return query_graph_object(model::copy_query_graph(c.query, false));
  });
}
PyObject* compiled_repr(PyObject* self) {
  return read_compiled(self, [](const search::CompiledQuery& c) {
    return counts_text("CompiledQuery", c.query.atoms.size(), c.query.bonds.size());
  });
}

PyMethodDef kCompiledMethods[] = {
    {"num_atoms", TARVEX_NOARGS(compiled_num_atoms),
     "num_atoms($self)\n--\n\nNumber of atoms in the graph or selected structure."},
    {"num_bonds", TARVEX_NOARGS(compiled_num_bonds),
     "num_bonds($self)\n--\n\nNumber of bonds in the graph."},
    {"atom_order", TARVEX_NOARGS(compiled_atom_order),
     "atom_order($self)\n--\n\nReturn the query atom visitation order chosen by the matcher "
     "compiler."},
    {"query", TARVEX_NOARGS(compiled_query),
     "query($self)\n--\n\nReturn the QueryGraph represented by this compiled query."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kCompiledSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(compiled_repr)},
    {0, nullptr},
};

const ClassDescription& compiled_query_description() {
  static const ClassDescription kDescription{
      "CompiledQuery",
      "tarvex",
      "Reusable query with a precomputed matching order; retains the canonical QueryGraph "
      "predicates.",
      instance_layout<search::CompiledQuery, InstanceKind::mutable_value>(),
      false,
      ClassItems{kCompiledMethods, nullptr, nullptr, kCompiledSlots},
      ClassItems{}};
  return kDescription;
}

}  // namespace

// The cell is a function-local static: callers share one cell, and it is built on the first call,
// whatever the initialization order of the source files. The other two cells work the same way.
ClassTypeCell& query_graph_cell() {
  static ClassTypeCell cell(query_graph_description());
  return cell;
}

ClassTypeCell& query_atom_cell() {
  static ClassTypeCell cell(query_atom_description());
  return cell;
}

ClassTypeCell& compiled_query_cell() {
  static ClassTypeCell cell(compiled_query_description());
  return cell;
}

// Takes the graph by value and moves it on into the object, so a caller that passes a temporary
// pays for no copy. The compiled form starts as null.
Ref query_graph_object(model::QueryGraph graph) {
  return create_object(query_graph_cell(), QueryGraphValue(std::move(graph)));
}

Ref query_atom_object(QueryAtomView view) {
  return create_object(query_atom_cell(), std::move(view));
}

// Returns a reference into the object and takes no borrow itself; read_graph and graph_length take
// theirs before calling it.
const model::QueryGraph& query_graph_value(PyObject* self) {
  return instance_value<QueryGraphValue>(self).graph;
}

// Compiles on first use and then returns the kept form. Threads that arrive together may each
// compile, but a single result is published and they all return that one. If compiling throws,
// nothing has been stored and a later call starts over.
const search::CompiledQuery& query_graph_compiled(PyObject* self) {
  const QueryGraphValue& value = instance_value<QueryGraphValue>(self);
  // The acquire load pairs with the exchange below, so a thread that sees the pointer also sees
  // the finished object behind it.
  if (const search::CompiledQuery* kept = value.compiled.load(std::memory_order_acquire)) {
    return *kept;
  }
  // Compiled from a copy, as compile_query compiles one.
  auto made = std::make_unique<const search::CompiledQuery>(
      search::compile_query_graph(model::copy_query_graph(value.graph, false)));
  const search::CompiledQuery* expected = nullptr;
  // The strong form matters: a weak exchange may fail although the pointer is still null, and the
  // last line would then dereference null. After a real failure, expected holds the pointer that
  // the other thread stored.
  if (value.compiled.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
    // Ownership passes from the unique_ptr to the graph object, whose destructor deletes the form.
    return *made.release();
  }
  // Say threads A and B both compile and A stores first: B returns A's form here, and B's own is
  // deleted as made goes out of scope.
  return *expected;
}

const search::CompiledQuery& compiled_query_value(PyObject* self) {
  return instance_value<search::CompiledQuery>(self);
}

}  // namespace tarvex::py
