// MatchResult and the substructure search methods of Molecule.
//
// Every method holds shared borrows of the molecule, the query and the
// parameters for the whole search, so a callback can read them but not
// change them. A search stopped by Ctrl-C raises KeyboardInterrupt (the
// matches found so far are dropped): a partial answer must not pass for a
// complete one.
#include <string>
#include <string_view>

#include "base/base.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/object_lists.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/substruct_op.hpp"
#include "python/src/search/search_classes.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {
namespace {

// ---- MatchResult ------------------------------------------------------------------------------

template <class Read>
PyObject* read_match(PyObject* self, Read read) {
  // The borrow must outlive read(), because the callable gets a plain reference into the object. A
  // refused borrow returns null, which tells Python that an exception is pending.
  SharedBorrow borrow(self, match_result_cell().description());
  if (!borrow.ok()) return nullptr;
  // release() gives the new reference to the caller. An empty Ref from a failed read becomes null
  // here, so the callables can report failure by returning {}.
  return read(instance_value<search::MatchResult>(self)).release();
}

PyObject* match_atom_mapping(PyObject* self, PyObject*) {
  return read_match(self,
                    [](const search::MatchResult& m) { return u64_list_object(m.atom_mapping); });
}

PyObject* match_bond_mapping(PyObject* self, PyObject*) {
  return read_match(self,
                    [](const search::MatchResult& m) { return u64_list_object(m.bond_mapping); });
}

// Turns positions into explicit pairs: an atom_mapping of {4, 2} gives [(0, 4), (1, 2)], and an
// empty mapping gives an empty list.
PyObject* match_atom_pairs(PyObject* self, PyObject*) {
  return read_match(self, [](const search::MatchResult& m) -> Ref {
    // The list starts at its final length with null slots, so the loop has to fill each index
    // exactly once before the list reaches Python.
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(m.atom_mapping.size())));
    if (!list) return {};
    for (std::size_t i = 0; i < m.atom_mapping.size(); ++i) {
      // "K" reads an unsigned long long from the variable arguments, where nothing converts the
      // type, so both casts are needed.
      Ref pair = Ref::steal(Py_BuildValue("(KK)", static_cast<unsigned long long>(i),
                                          static_cast<unsigned long long>(m.atom_mapping[i])));
      // Leaving early drops the half-filled list through its Ref. A list may be destroyed with
      // null slots, so nothing else needs undoing.
      if (!pair) return {};
      // PyList_SET_ITEM takes over the reference, hence release(). Keeping the Ref's ownership as
      // well would free the pair twice.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair.release());
    }
    return list;
  });
}

// Writes the indices in Python list form: {3, 0, 7} gives "[3, 0, 7]" and an empty vector gives
// "[]".
std::string index_list_text(const std::vector<std::uint64_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(values[i]);
  }
  return out + "]";
}

// For atom_mapping {4, 2} and bond_mapping {1} the text is "MatchResult(atom_mapping=[4, 2],
// bond_mapping=[1])".
PyObject* match_repr(PyObject* self) {
  return read_match(self, [](const search::MatchResult& m) {
    const std::string text = "MatchResult(atom_mapping=" + index_list_text(m.atom_mapping) +
                             ", bond_mapping=" + index_list_text(m.bond_mapping) + ")";
    return to_python(std::string_view(text));
  });
}

// CPython reads this table until it meets a null name, so the last row must stay last. The table
// also has to live as long as the type, which its static storage ensures.
PyMethodDef kMatchMethods[] = {
    {"atom_mapping", TARVEX_NOARGS(match_atom_mapping),
     "atom_mapping($self)\n--\n\nReturn target atom indices in query-atom order."},
    {"bond_mapping", TARVEX_NOARGS(match_bond_mapping),
     "bond_mapping($self)\n--\n\nReturn target bond indices in query-bond order."},
    {"atom_pairs", TARVEX_NOARGS(match_atom_pairs),
     "atom_pairs($self)\n--\n\nReturn (query atom index, target atom index) pairs for this "
     "match."},
    {nullptr, nullptr, 0, nullptr},
};

// The zero slot ends the list for CPython; new slots go above it.
PyType_Slot kMatchSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(match_repr)},
    {0, nullptr},
};

// The description is a function-local static, so it is built when match_result_cell() first asks
// for it and does not depend on the order in which globals are set up.
const ClassDescription& match_result_description() {
  static const ClassDescription kDescription{
      "MatchResult",
      "tarvex",
      "Substructure match mapping query atoms and bonds to target graph indices. Atom order is "
      "query order, not target traversal order.",
      instance_layout<search::MatchResult, InstanceKind::mutable_value>(),
      false,
      ClassItems{kMatchMethods, nullptr, nullptr, kMatchSlots},
      ClassItems{}};
  return kDescription;
}

// Takes the match by value so that callers can move the two index vectors into the new Python
// object instead of copying them.
Ref match_object(search::MatchResult match) {
  return create_object(match_result_cell(), std::move(match));
}

Ref match_list(std::vector<search::MatchResult> matches) {
  return into_list(std::move(matches), &match_object);
}

// ---- the searches -----------------------------------------------------------------------------

enum class Answer { first, all, exists };

// Shapes the matches for Python: with two matches, all gives a list of both, exists gives True and
// first gives the front one. With none, the answers are an empty list, False and None.
Ref answer_object(Answer answer, std::vector<search::MatchResult> matches) {
  switch (answer) {
    case Answer::all:
      return match_list(std::move(matches));
    case Answer::exists:
      // True, False and None are shared objects that this code does not own, so they go through
      // Ref::borrow and not Ref::steal.
      return Ref::borrow(matches.empty() ? Py_False : Py_True);
    case Answer::first:
      break;
  }
  // Only Answer::first gets here, since the other cases return inside the switch. The check must
  // come before front(), which is undefined on an empty vector.
  if (matches.empty()) return Ref::borrow(Py_None);
  return match_object(std::move(matches.front()));
}

// Lifts a single optional match into a vector of zero or one elements, so that the overload above
// alone decides how each answer looks.
Ref answer_object(Answer answer, std::optional<search::MatchResult> match) {
  std::vector<search::MatchResult> matches;
  if (match) matches.push_back(std::move(*match));
  return answer_object(answer, std::move(matches));
}

// Binds the arguments of a method (query, and params when `with_params`),
// checks their classes and borrows molecule, query and params in that order.
struct BoundSearch {
  // The borrows sit in optionals because the struct is created empty and filled step by step.
  // Members are destroyed in reverse order, so params is released first and the molecule last.
  std::optional<SharedBorrow> molecule;
  std::optional<SharedBorrow> query;
  std::optional<SharedBorrow> params;
  // These two are plain pointers without a reference of their own. They are valid for the length
  // of the call, as the caller of the method keeps its arguments alive until it returns.
  PyObject* query_object = nullptr;
  PyObject* params_object = nullptr;
};

bool bind_search(PyObject* self, const char* name, bool with_params, ClassTypeCell& query_cell,
                 PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, BoundSearch& bound) {
  // One table serves both forms. Without params, count is 1, so only "query" is accepted and
  // given[1] stays null and unread.
  static const char* const kNames[] = {"query", "params"};
  const std::size_t count = with_params ? 2 : 1;
  PyObject* given[2] = {};
  if (!bind_arguments({name, std::span(kNames, count), count, count}, args, nargs, kwnames,
                      std::span(given, count))) {
    return false;
  }
  // The class checks come before any borrow or value access, because later code reads the objects
  // as their C++ types without checking again.
  if (downcast_argument(given[0], query_cell, "query") == nullptr) return false;
  if (with_params &&
      downcast_argument(given[1], substruct_match_params_cell(), "params") == nullptr) {
    return false;
  }
  // A failure from here on leaves the borrows already taken inside bound; they are released when
  // the calling method returns and its BoundSearch goes away.
  bound.molecule.emplace(self, molecule_cell().description());
  if (!bound.molecule->ok()) return false;
  bound.query.emplace(given[0], query_cell.description());
  if (!bound.query->ok()) return false;
  bound.query_object = given[0];
  if (with_params) {
    bound.params.emplace(given[1], substruct_match_params_cell().description());
    if (!bound.params->ok()) return false;
    bound.params_object = given[1];
  }
  return true;
}

// Serves the three methods that take only a query. Each answer has its own library call, so
// has_substruct_match never builds a MatchResult and the single-match form does not collect a
// list.
PyObject* plain_search(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames, const char* name, Answer answer) {
  BoundSearch bound;
  if (!bind_search(self, name, false, query_graph_cell(), args, nargs, kwnames, bound)) {
    return nullptr;
  }
  const ops::Molecule& molecule = molecule_value(self);
  // The graph's compiled form gives the graph's own matches and errors.
  const search::CompiledQuery& query = query_graph_compiled(bound.query_object);
  InterruptWatch watch;
  Ref result;
  if (answer == Answer::exists) {
    auto found = ops::compiled_match_exists_op(molecule, query);
    // The interrupt is checked before the result is looked at, in each branch alike. A stopped
    // search may still hand back a value or an error, and neither may take the place of
    // KeyboardInterrupt.
    if (watch.interrupted()) return nullptr;
    if (!found) {
      raise_library_error(found.error());
      return nullptr;
    }
    return Ref::borrow(*found ? Py_True : Py_False).release();
  }
  if (answer == Answer::all) {
    // This call takes its parameters explicitly, so the default-constructed ones stand for the
    // method's lack of a params argument.
    auto matches = ops::compiled_matches_op(molecule, query, search::SubstructMatchParams{});
    if (watch.interrupted()) return nullptr;
    if (!matches) {
      raise_library_error(matches.error());
      return nullptr;
    }
    result = answer_object(answer, std::move(*matches));
  } else {
    auto match = ops::compiled_match_op(molecule, query);
    if (watch.interrupted()) return nullptr;
    if (!match) {
      raise_library_error(match.error());
      return nullptr;
    }
    result = answer_object(answer, std::move(*match));
  }
  return result.release();
}

// Serves the three methods with a params argument. It gathers the outcome in found or failure
// first and decides afterwards what to raise, because an exception from a callback and an
// interrupt both outrank the library's own error.
PyObject* params_search(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, const char* name, Answer answer) {
  BoundSearch bound;
  if (!bind_search(self, name, true, query_graph_cell(), args, nargs, kwnames, bound)) {
    return nullptr;
  }
  const ops::Molecule& molecule = molecule_value(self);
  const model::QueryGraph& query = query_graph_value(bound.query_object);
  // The hooks (and the molecule copies and callables they hold) live until
  // the method returns.
  MatchHooks hooks(substruct_match_record(bound.params_object), molecule);
  InterruptWatch watch;
  std::vector<search::MatchResult> found;
  std::optional<search::SubstructError> failure;
  if (answer == Answer::all) {
    auto matches = ops::substruct_matches_op(molecule, query, hooks.options());
    if (matches) {
      found = std::move(*matches);
    } else {
      failure = std::move(matches.error());
    }
  } else {
    // Both first and exists take this path, since one match is enough to settle either;
    // answer_object then turns it into a MatchResult, None or a bool.
    auto match = ops::substruct_match_with_params_op(molecule, query, hooks.options());
    if (!match) {
      failure = std::move(match.error());
    } else if (*match) {
      // The outer dereference opens the expected result and the inner one the optional match. No
      // match leaves both found and failure empty, which is an ordinary answer and not an error.
      found.push_back(std::move(**match));
    }
  }
  // A Python exception raised inside a callback comes first: the caller should see that exception
  // itself, not the library error or the answer of the search it disturbed.
  if (Ref raised = hooks.take_exception()) {
    // PyErr_SetRaisedException takes over the reference, so the Ref has to give it up.
    PyErr_SetRaisedException(raised.release());
    return nullptr;
  }
  if (watch.interrupted()) return nullptr;
  if (failure) {
    raise_library_error(*failure);
    return nullptr;
  }
  return answer_object(answer, std::move(found)).release();
}

PyObject* compiled_search(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  // Works like the Answer::all branch of plain_search, but accepts a CompiledQuery only: the cell
  // passed to bind_search makes a plain query graph fail the class check.
  BoundSearch bound;
  if (!bind_search(self, "Molecule.substruct_matches_compiled", false, compiled_query_cell(), args,
                   nargs, kwnames, bound)) {
    return nullptr;
  }
  InterruptWatch watch;
  auto matches = ops::substruct_matches_compiled_op(molecule_value(self),
                                                    compiled_query_value(bound.query_object));
  if (watch.interrupted()) return nullptr;
  if (!matches) {
    raise_library_error(matches.error());
    return nullptr;
  }
  return match_list(std::move(*matches)).release();
}

// A method table entry is a bare function pointer with no room for extra data, so each method
// needs a function of its own to fix its label and Answer. The label is the name handed to
// bind_arguments.
#define TARVEX_SEARCH_METHOD(entry, kind, answer, label)                                        \
  PyObject* entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) { \
    return kind(self, args, nargs, kwnames, label, answer);                                    \
  }

TARVEX_SEARCH_METHOD(substruct_match, plain_search, Answer::first, "Molecule.substruct_match")
TARVEX_SEARCH_METHOD(substruct_matches, plain_search, Answer::all, "Molecule.substruct_matches")
TARVEX_SEARCH_METHOD(has_substruct_match, plain_search, Answer::exists,
                     "Molecule.has_substruct_match")
TARVEX_SEARCH_METHOD(substruct_match_with_params, params_search, Answer::first,
                     "Molecule.substruct_match_with_params")
TARVEX_SEARCH_METHOD(substruct_matches_with_params, params_search, Answer::all,
                     "Molecule.substruct_matches_with_params")
TARVEX_SEARCH_METHOD(has_substruct_match_with_params, params_search, Answer::exists,
                     "Molecule.has_substruct_match_with_params")

#define TARVEX_WITH_PARAMS " Uses the supplied configuration object."
#define TARVEX_FIRST_DOC                                                                    \
  "Return the first query-to-target MatchResult, or None if there is no match. params and " \
  "keyword configuration are mutually exclusive."
#define TARVEX_ALL_DOC                                                                     \
  "Return query-to-target MatchResult values subject to max_matches and uniquify. An "     \
  "unmatched query returns an empty list; callbacks and chirality use the supplied "       \
  "configuration."
#define TARVEX_EXISTS_DOC \
  "Return whether the query matches this molecule using the supplied matching configuration."

const PyMethodDef kMethods[] = {
    {"substruct_match", TARVEX_FASTCALL(substruct_match),
     "substruct_match($self, query)\n--\n\n" TARVEX_FIRST_DOC},
    {"substruct_match_with_params", TARVEX_FASTCALL(substruct_match_with_params),
     "substruct_match_with_params($self, query, params)\n--\n\n" TARVEX_FIRST_DOC
         TARVEX_WITH_PARAMS},
    {"substruct_matches", TARVEX_FASTCALL(substruct_matches),
     "substruct_matches($self, query)\n--\n\n" TARVEX_ALL_DOC},
    {"substruct_matches_with_params", TARVEX_FASTCALL(substruct_matches_with_params),
     "substruct_matches_with_params($self, query, params)\n--\n\n" TARVEX_ALL_DOC
         TARVEX_WITH_PARAMS},
    {"has_substruct_match", TARVEX_FASTCALL(has_substruct_match),
     "has_substruct_match($self, query)\n--\n\n" TARVEX_EXISTS_DOC},
    {"has_substruct_match_with_params", TARVEX_FASTCALL(has_substruct_match_with_params),
     "has_substruct_match_with_params($self, query, params)\n--\n\n" TARVEX_EXISTS_DOC
         TARVEX_WITH_PARAMS},
    {"substruct_matches_compiled", TARVEX_FASTCALL(compiled_search),
     "substruct_matches_compiled($self, query)\n--\n\nMatch a reusable CompiledQuery against "
     "this molecule and return MatchResult values."},
};

}  // namespace

// The cell is created on the first call, and later calls return the same one, so all code that
// makes or checks a MatchResult shares one type.
ClassTypeCell& match_result_cell() {
  static ClassTypeCell cell(match_result_description());
  return cell;
}

// kMethods has no closing null row, because the span carries the length. Code that scans for a
// null name would run past its end.
std::span<const PyMethodDef> molecule_search_methods() { return kMethods; }

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.
#undef TARVEX_SEARCH_METHOD
#undef TARVEX_WITH_PARAMS
#undef TARVEX_FIRST_DOC
#undef TARVEX_ALL_DOC
#undef TARVEX_EXISTS_DOC
