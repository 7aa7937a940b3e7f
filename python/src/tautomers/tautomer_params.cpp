// The tautomer configuration classes: TautomerScoreTerm (an immutable named
// pattern and weight), TautomerScoreParams (an optional list of terms, None
// meaning the built-in ones), TautomerScore (the parts of a score, made only
// by scoring) and TautomerParams (limits, flags, callables, score terms and
// the compiled transform catalogue), with default_tautomer_score_terms.
//
// Terms are deep-copied whenever they cross an object boundary, so no two
// Python objects share a list. The transform catalogue is shared: it never
// changes once compiled.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupted_calls.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/path_arguments.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/tautomers/tautomer_classes.hpp"
#include "python/src/tautomers/tautomer_records.hpp"
#include "tautomers/tautomers.hpp"

namespace tarvex::py {
namespace {

using tautomers::TautomerScoreTerm;
using ScoreTerms = std::vector<TautomerScoreTerm>;

// ---- TautomerScoreTerm -------------------------------------------------------------------

const TautomerScoreTerm& term_of(PyObject* self) { return instance_value<TautomerScoreTerm>(self); }

// The explicit size keeps embedded NUL characters. Text that is not valid UTF-8 gives an empty Ref
// with the Python error set, and the getters below hand that on as null through release().
Ref text_object(const std::string& text) {
  return Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// Shared by the constructor and the static new, so both apply the same checks. Arguments are
// converted in order and the first bad one ends the call. str_argument is told which argument it
// reads; to_i32 is not, so the name is added to its error here.
PyObject* make_score_term(PyTypeObject* type, PyObject* name, PyObject* smarts, PyObject* score) {
  auto name_text = str_argument(name, "name");
  if (!name_text) return nullptr;
  auto smarts_text = str_argument(smarts, "smarts");
  if (!smarts_text) return nullptr;
  auto weight = to_i32(score);
  if (!weight) {
    note_argument("score");
    return nullptr;
  }
  // A SMARTS that does not compile still makes a term: it scores nothing.
  return create_instance(type, TautomerScoreTerm::make(std::string(*name_text),
                                                       std::string(*smarts_text), *weight))
      .release();
}

// The order fixes which slot of given[] each value lands in: name at 0, smarts at 1, score at 2.
// Both entry points bind against this one list and then pass the slots on by index, so a
// reordering has to be made in all three places.
constexpr const char* kTermArgumentNames[] = {"name", "smarts", "score"};

// Creates an instance of the class Python passes in, while the static new below takes the class
// from the type cell whatever it was called through.
PyObject* score_term_construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* given[3] = {};
  if (!bind_arguments({"TautomerScoreTerm.__new__", kTermArgumentNames, 3, 3}, args, kwargs,
                      given)) {
    return nullptr;
  }
  return make_score_term(type, given[0], given[1], given[2]);
}

PyObject* score_term_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[3] = {};
  if (!bind_arguments({"TautomerScoreTerm.new", kTermArgumentNames, 3, 3}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  return make_score_term(tautomer_score_term_cell().get_or_create(), given[0], given[1], given[2]);
}

PyObject* score_term_name(PyObject* self, PyObject*) { return text_object(term_of(self).name).release(); }
PyObject* score_term_smarts(PyObject* self, PyObject*) {
  return text_object(term_of(self).smarts).release();
}
PyObject* score_term_score(PyObject* self, PyObject*) {
  return PyLong_FromLong(term_of(self).score);
}

// Equal terms have the same name, SMARTS and weight; the prefilter data of
// the built-in terms is derived from those and not compared.
PyObject* score_term_compare(PyObject* self, PyObject* other, int op) {
  // Only == and != are answered. For <, or for an operand of another class, NotImplemented lets
  // Python try the other operand and then fall back to its default. The failed downcast leaves no
  // error to clear, since one is set only when raise() is called on it.
  if ((op != Py_EQ && op != Py_NE) || !downcast(other, tautomer_score_term_cell())) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  const TautomerScoreTerm& a = term_of(self);
  const TautomerScoreTerm& b = term_of(other);
  const bool equal = a.name == b.name && a.smarts == b.smarts && a.score == b.score;
  // One expression serves both operators: for != on differing terms, op == Py_EQ is false and
  // equal is false, the two match and the answer is True; for == on the same pair, true against
  // false gives False.
  return PyBool_FromLong((op == Py_EQ) == equal ? 1 : 0);
}

PyMethodDef kScoreTermMethods[] = {
    {"new", TARVEX_FASTCALL(score_term_new) | METH_STATIC,
     "new(name, smarts, score)\n--\n\nConstruct a TautomerScoreTerm value from the supplied inputs."},
    {"name", TARVEX_NOARGS(score_term_name), "name($self)\n--\n\nStored name of this value."},
    {"smarts", TARVEX_NOARGS(score_term_smarts),
     "smarts($self)\n--\n\nSMARTS text defining the query or scoring pattern."},
    {"score", TARVEX_NOARGS(score_term_score),
     "score($self)\n--\n\nInteger weight contributed by a matching tautomer scoring term."},
    {nullptr, nullptr, 0, nullptr},
};

// Equality is by value, so inheriting the identity hash would let equal terms hash differently.
// Terms are therefore made unhashable and cannot be set members or dict keys.
PyType_Slot kScoreTermSlots[] = {
    {Py_tp_new, TARVEX_SLOT(score_term_construct)},
    {Py_tp_richcompare, TARVEX_SLOT(score_term_compare)},
    {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

// A new list of new term objects.
Ref score_term_list(const ScoreTerms& terms) {
  // The list starts with null slots, which its deallocator tolerates, so leaving the loop early on
  // a failed term frees the list and the terms already placed.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(terms.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < terms.size(); ++i) {
    Ref term = create_object(tautomer_score_term_cell(), terms[i]);
    if (!term) return {};
    // PyList_SET_ITEM takes over the reference, hence release(); keeping it in the Ref as well
    // would drop it twice.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), term.release());
  }
  return list;
}

// A sequence of TautomerScoreTerm (a str is never one), copied in order.
std::optional<ScoreTerms> to_score_terms(PyObject* value) {
  // Has to come before the sequence test, which a str passes. Its characters would otherwise be
  // refused one by one as terms, and a str without characters would be accepted as an empty list.
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return std::nullopt;
  }
  if (!PySequence_Check(value)) {
    raise_type_mismatch(value, "Sequence");
    return std::nullopt;
  }
  // The length is read once. Asking a Python sequence for its items can run Python code: if it
  // shrinks meanwhile, PySequence_GetItem fails and the whole conversion fails with it; items
  // added later are not seen.
  const Py_ssize_t length = PySequence_Size(value);
  if (length < 0) return std::nullopt;
  ScoreTerms terms;
  for (Py_ssize_t i = 0; i < length; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(value, i));
    if (!item) return std::nullopt;
    auto term = downcast(item.get(), tautomer_score_term_cell());
    if (!term) {
      term.error().raise();
      return std::nullopt;
    }
    // Copies the term's value out of the Python object, so the result does not depend on item,
    // which is released at the end of each pass.
    terms.push_back(term_of(*term));
  }
  return terms;
}

// ---- TautomerScoreParams -----------------------------------------------------------------

struct ScoreParamsRecord {
  // No value and an empty vector are different settings: without a value the built-in terms apply,
  // while an empty vector means a list with no terms. load_terms shows the first as None and the
  // second as [].
  std::optional<ScoreTerms> terms;
};

// The record is written only after the whole sequence has converted, so a bad item, say the third
// of five, leaves the previous terms in place. False means that a Python error is set.
bool store_terms(PyObject* value, ScoreParamsRecord& record) {
  if (value == Py_None) {
    record.terms.reset();
    return true;
  }
  auto terms = to_score_terms(value);
  if (!terms) return false;
  record.terms = std::move(*terms);
  return true;
}

// Builds a new list on each read. Appending to the list Python gets back changes nothing here; the
// changed list has to be assigned to the attribute again to take effect.
Ref load_terms(const ScoreParamsRecord& record) {
  return record.terms ? score_term_list(*record.terms) : Ref::borrow(Py_None);
}

struct ScoreParamsSpec {
  using Record = ScoreParamsRecord;
  static const ParameterClass<Record>& declaration() {
    // Static because the declaration below refers to this array rather than holding the fields
    // itself, and the declaration lives for the rest of the process.
    static const ParameterField<Record> fields[] = {
        {"terms", "Named SMARTS scoring terms used to rank tautomers.", &store_terms, &load_terms},
    };
    static const ParameterClass<Record> declaration{
        .name = "TautomerScoreParams",
        .doc = "TautomerScoreParams(terms=None)\n--\n\nWritable configuration for tautomer SMARTS "
               "scoring terms.",
        .fields = fields,
        .positional = 1,
    };
    return declaration;
  }
};
using ScoreParamsBinding = ParameterClassBinding<ScoreParamsSpec>;

// ---- TautomerScore -----------------------------------------------------------------------

const tautomers::TautomerScore& score_of(PyObject* self) {
  return instance_value<tautomers::TautomerScore>(self);
}

PyObject* score_ring(PyObject* self, PyObject*) { return PyLong_FromLong(score_of(self).ring); }
PyObject* score_substructure(PyObject* self, PyObject*) {
  return PyLong_FromLong(score_of(self).substructure);
}
PyObject* score_hetero_hydrogen(PyObject* self, PyObject*) {
  return PyLong_FromLong(score_of(self).hetero_hydrogen);
}
// The sum of the parts, which may exceed 32 bits.
PyObject* score_total(PyObject* self, PyObject*) {
  const auto& score = score_of(self);
  // Widening the first operand makes both additions long long. With ring at 2147483647 and
  // substructure at 1 the result is 2147483648, which an int sum could not hold.
  return PyLong_FromLongLong(static_cast<long long>(score.ring) + score.substructure +
                             score.hetero_hydrogen);
}

PyMethodDef kScoreMethods[] = {
    {"ring", TARVEX_NOARGS(score_ring), "ring($self)\n--\n\nRing-pattern contribution to the tautomer score."},
    {"substructure", TARVEX_NOARGS(score_substructure),
     "substructure($self)\n--\n\nSMARTS substructure contribution to the tautomer score."},
    {"hetero_hydrogen", TARVEX_NOARGS(score_hetero_hydrogen),
     "hetero_hydrogen($self)\n--\n\nHeteroatom hydrogen contribution to the tautomer score."},
    {"total", TARVEX_NOARGS(score_total),
     "total($self)\n--\n\nSum of the ring, substructure and heteroatom hydrogen contributions."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- TautomerParams ----------------------------------------------------------------------

struct TautomerParamsRecord {
  // These initial values are also spelled out in the constructor's doc text in TautomerParamsSpec,
  // so a changed default has to be changed there too. params_around starts from them as well,
  // which gives a loaded catalogue the same settings as a plain TautomerParams().
  std::uint32_t max_tautomers = 1000;
  std::uint32_t max_transforms = 1000;
  bool remove_sp3_stereo = true;
  bool remove_bond_stereo = true;
  bool remove_isotopic_hydrogens = true;
  bool reassign_stereo = true;
  // Holds the terms themselves, not the TautomerScoreParams object they came from; without a value
  // the built-in terms are used.
  std::optional<ScoreTerms> score_terms;
  // An empty Ref stands for None, here and in scorer, so Py_None itself is never stored and the
  // code that starts a run can test the Ref directly.
  Ref callback;
  Ref scorer;
  // Has no entry in the field table, so it is neither a constructor argument nor an attribute.
  // Only params_around replaces it; the with_ methods carry it over to the copy.
  tautomers::TautomerCatalog transforms = tautomers::default_tautomer_catalog();
};
using PR = TautomerParamsRecord;

// Takes the terms out of a TautomerScoreParams. Changing that object afterwards does not affect
// this record, because only its list is copied. None and a TautomerScoreParams whose terms are
// None both leave score_terms without a value.
bool store_score_params(PyObject* value, PR& record) {
  if (value == Py_None) {
    record.score_terms.reset();
    return true;
  }
  // The caller notes the argument's name on a failure.
  auto checked = downcast(value, tautomer_score_params_cell());
  if (!checked) {
    checked.error().raise();
    return false;
  }
  // The class has been checked above, so the record can be read as a ScoreParamsRecord. The borrow
  // spans the copy, and its failure is reported like any other failed store.
  SharedBorrow borrow(value, tautomer_score_params_cell().description());
  if (!borrow.ok()) return false;
  record.score_terms = parameter_record<ScoreParamsRecord>(value).terms;
  return true;
}

// Gives a new TautomerScoreParams on every read, never None: with no terms stored, the result is
// an object whose own terms read as None. Changing it in place, as in params.score_params.terms =
// [...], therefore does not reach this record.
Ref load_score_params(const PR& record) {
  return ScoreParamsBinding::create(ScoreParamsRecord{record.score_terms});
}

// One implementation for both callables, selected by member pointer; taking its address in the
// field table creates a plain function for each. Only callability is checked here, so a wrong
// number of parameters shows up when a run calls the object.
template <Ref PR::*Member>
bool store_callable(PyObject* value, PR& record) {
  if (value == Py_None) {
    record.*Member = Ref{};
    return true;
  }
  if (!PyCallable_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "expected a callable or None");
    return false;
  }
  // Borrow here takes a new reference of its own, so the callable stays alive for as long as the
  // record holds it.
  record.*Member = Ref::borrow(value);
  return true;
}

template <Ref PR::*Member>
Ref load_callable(const PR& record) {
  return Ref::borrow(record.*Member ? (record.*Member).get() : Py_None);
}

// Reports the held callables to the cyclic garbage collector. A callback that closes over its own
// params object forms a cycle which is found only this way, so a new Ref field must be added here
// and in drop_callables. Py_VISIT skips nulls, returns early on a nonzero result and relies on the
// parameter names visit and arg.
int visit_callables(const PR& record, visitproc visit, void* arg) {
  Py_VISIT(record.callback.get());
  Py_VISIT(record.scorer.get());
  return 0;
}

// Breaks such cycles. The references move into locals and are released when those go out of scope,
// after both fields have been emptied. A second call finds nothing left to release.
void drop_callables(PR& record) {
  // Released after the fields are empty: a finalizer may look at the object.
  Ref callback = std::exchange(record.callback, Ref{});
  Ref scorer = std::exchange(record.scorer, Ref{});
}

// Macros rather than constants, because the method table joins these texts to others by literal
// concatenation. The field table uses the same ones, so an attribute and its set_ and with_
// methods describe a setting in the same words.
#define TARVEX_MAX_TAUTOMERS_DOC "Maximum number of distinct tautomers retained during enumeration."
#define TARVEX_MAX_TRANSFORMS_DOC "Maximum number of tautomer transformations attempted."
#define TARVEX_REMOVE_SP3_DOC \
  "Whether stereo labels at potentially modified tetrahedral centers are removed."
#define TARVEX_REMOVE_BOND_DOC "Whether stereo labels on potentially modified bonds are removed."
#define TARVEX_REMOVE_ISOTOPIC_DOC \
  "Whether isotope labels on hydrogens involved in tautomer transforms are removed."
#define TARVEX_REASSIGN_DOC "Whether stereochemistry is reassigned after tautomer transformations."

// The field order is the order in which the constructor checks its arguments.
enum TautomerField : std::size_t {
  kMaxTautomers,
  kMaxTransforms,
  kRemoveSp3,
  kRemoveBond,
  kRemoveIsotopic,
  kReassign,
  kScoreParams,
  kCallback,
  kScorer,
};

// Declared ahead because of a circle: the class declaration needs the table's address, the table
// needs the method templates, and those look up their field in the declaration. The unknown size
// does not matter, as the table ends with a null entry.
extern PyMethodDef kTautomerParamsMethods[];

struct TautomerParamsSpec {
  using Record = PR;
  static const ParameterClass<Record>& declaration() {
    // Must list the fields in the order of TautomerField. Each entry pairs a name and doc text
    // with a function that stores a Python value and one that loads it, and both the attributes
    // and the with_ methods go through that pair.
    static const ParameterField<Record> fields[] = {
        u32_field<PR, &PR::max_tautomers>("max_tautomers", TARVEX_MAX_TAUTOMERS_DOC),
        u32_field<PR, &PR::max_transforms>("max_transforms", TARVEX_MAX_TRANSFORMS_DOC),
        flag_field<PR, &PR::remove_sp3_stereo>("remove_sp3_stereo", TARVEX_REMOVE_SP3_DOC),
        flag_field<PR, &PR::remove_bond_stereo>("remove_bond_stereo", TARVEX_REMOVE_BOND_DOC),
        flag_field<PR, &PR::remove_isotopic_hydrogens>("remove_isotopic_hydrogens",
                                                       TARVEX_REMOVE_ISOTOPIC_DOC),
        flag_field<PR, &PR::reassign_stereo>("reassign_stereo", TARVEX_REASSIGN_DOC),
        {"score_params", "SMARTS scoring terms used when no custom scorer is supplied.",
         &store_score_params, &load_score_params},
        {"callback",
         "Optional tautomer progress callback; return False to stop enumeration and retain the "
         "corresponding status.",
         &store_callable<&PR::callback>, &load_callable<&PR::callback>},
        {"scorer",
         "Optional callback computing a tautomer ranking score from a read-only molecule view.",
         &store_callable<&PR::scorer>, &load_callable<&PR::scorer>},
    };
    static const ParameterClass<Record> declaration{
        .name = "TautomerParams",
        .doc = "TautomerParams(*, max_tautomers=1000, max_transforms=1000, "
               "remove_sp3_stereo=True, remove_bond_stereo=True, remove_isotopic_hydrogens=True, "
               "reassign_stereo=True, callback=None, scorer=None, score_params=None)\n--\n\n"
               "Writable configuration for tautomer enumeration and canonical selection.",
        .fields = fields,
        .positional = 0,
        .methods = kTautomerParamsMethods,
        .visit_objects = &visit_callables,
        .drop_objects = &drop_callables,
        .assign_directly = true,
    };
    return declaration;
  }
};
using TautomerParamsBinding = ParameterClassBinding<TautomerParamsSpec>;

// The index is not checked; callers pass a TautomerField value.
const ParameterField<PR>& params_field(std::size_t index) {
  return TautomerParamsSpec::declaration().fields[index];
}

constexpr const char* kValueArgument[] = {"value"};
constexpr const char* kPathArgument[] = {"path"};
constexpr const char* kDataArgument[] = {"data"};

// The one required argument of a method, by position or keyword; null with
// the error set.
PyObject* single_argument(const char* function, std::span<const char* const> name,
                          PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({function, name, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  return given[0];
}

template <std::size_t Field>
const char* method_name(const char* prefix) {
  static const std::string name = std::string("TautomerParams.") + prefix + params_field(Field).name;
  return name.c_str();
}

// set_<field>(value): the property assignment, in place.
template <std::size_t Field>
PyObject* params_set(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* value =
      single_argument(method_name<Field>("set_"), kValueArgument, args, nargs, kwnames);
  if (value == nullptr) return nullptr;
  // Going through the attribute gives the method the same conversion and the same errors as a
  // plain assignment, and a subclass that overrides the attribute is respected.
  if (PyObject_SetAttrString(self, params_field(Field).name, value) < 0) return nullptr;
  Py_RETURN_NONE;
}

// with_<field>(value): a copy of this object's settings with one replaced,
// always of class TautomerParams itself.
template <std::size_t Field>
PyObject* params_with(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* value =
      single_argument(method_name<Field>("with_"), kValueArgument, args, nargs, kwnames);
  if (value == nullptr) return nullptr;
  SharedBorrow borrow(self, TautomerParamsBinding::cell().description());
  if (!borrow.ok()) return nullptr;
  // The copy takes its own score terms but shares the callables and the transform catalogue with
  // self. The new value is stored into the copy, so a refused value leaves self as it was.
  PR copy = parameter_record<PR>(self);
  const ParameterField<PR>& field = params_field(Field);
  // The store functions set an error that does not say which argument it concerns; the field's
  // name is added here.
  if (!field.store(value, copy)) {
    note_argument(field.name);
    return nullptr;
  }
  return TautomerParamsBinding::create(std::move(copy)).release();
}

PyObject* params_transform_count(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, TautomerParamsBinding::cell().description());
  if (!borrow.ok()) return nullptr;
  return PyLong_FromSize_t(parameter_record<PR>(self).transforms->size());
}

// Default settings around a freshly loaded catalogue.
PyObject* params_around(std::expected<tautomers::TautomerCatalog, tautomers::TautomerCatalogError> loaded) {
  // The one place where the catalogue loaders' failures become Python exceptions, so v1,
  // from_transform_file and from_transform_data report them alike.
  if (!loaded) {
    raise_library_error(loaded.error());
    return nullptr;
  }
  PR record;
  record.transforms = std::move(*loaded);
  return TautomerParamsBinding::create(std::move(record)).release();
}

PyObject* params_v1(PyObject*, PyObject*) { return params_around(tautomers::v1_tautomer_catalog()); }

PyObject* params_from_transform_file(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  PyObject* path = single_argument("TautomerParams.from_transform_file", kPathArgument, args,
                                   nargs, kwnames);
  if (path == nullptr) return nullptr;
  auto text = path_argument(path, "path", PathForm::str);
  if (!text) return nullptr;
  // The lambda covers both the loading and the building of the result. It captures text by
  // reference, which works because text lives in this frame until the call returns.
  return read_unless_interrupted([&] { return params_around(tautomers::read_transform_file(*text)); });
}

// One row: a tuple of exactly four str, used as given.
bool to_transform_row(PyObject* item, tautomers::TransformRow& row) {
  if (!PyTuple_Check(item)) {
    raise_type_mismatch(item, "PyTuple");
    return false;
  }
  const Py_ssize_t length = PyTuple_GET_SIZE(item);
  if (length != 4) {
    PyErr_Format(PyExc_ValueError, "expected tuple of length 4, but got tuple of length %zd",
                 length);
    return false;
  }
  // Ties tuple positions to members: item 0 goes to name, 1 to smarts, 2 to bonds and 3 to
  // charges. The loop below relies on there being exactly four.
  std::string* texts[] = {&row.name, &row.smarts, &row.bonds, &row.charges};
  for (Py_ssize_t i = 0; i < 4; ++i) {
    PyObject* part = PyTuple_GET_ITEM(item, i);
    if (!PyUnicode_Check(part)) {
      raise_type_mismatch(part, "PyString");
      return false;
    }
    Py_ssize_t size = 0;
    // The bytes belong to the str object, so they are copied at once. The call fails for a str
    // with lone surrogates, which have no UTF-8 form; the explicit size keeps embedded NUL
    // characters.
    const char* bytes = PyUnicode_AsUTF8AndSize(part, &size);
    if (bytes == nullptr) return false;
    texts[i]->assign(bytes, static_cast<std::size_t>(size));
  }
  return true;
}

PyObject* params_from_transform_data(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
  PyObject* data = single_argument("TautomerParams.from_transform_data", kDataArgument, args,
                                   nargs, kwnames);
  if (data == nullptr) return nullptr;
  std::vector<tautomers::TransformRow> rows;
  // Adds the argument's name to an error that is already set, then yields the null result. It
  // serves the failures in reading the Python value; a failure in compiling the rows is raised by
  // params_around without it.
  auto refuse = [] {
    note_argument("data");
    return nullptr;
  };
  // A str is a sequence too and would pass the next test, so it is refused first with a message
  // about the whole argument.
  if (PyUnicode_Check(data)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return refuse();
  }
  if (!PySequence_Check(data)) {
    raise_type_mismatch(data, "Sequence");
    return refuse();
  }
  const Py_ssize_t length = PySequence_Size(data);
  if (length < 0) return refuse();
  for (Py_ssize_t i = 0; i < length; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(data, i));
    if (!item) return refuse();
    tautomers::TransformRow row;
    // One bad row refuses all the data: nothing is compiled until each row has been read.
    if (!to_transform_row(item.get(), row)) return refuse();
    rows.push_back(std::move(row));
  }
  return params_around(tautomers::compile_transform_rows(rows));
}

#define TARVEX_SET_DOC "Update this configuration setting. "
#define TARVEX_WITH_DOC "Return a new configuration with this setting. "
// Makes two table entries from one line. With "reassign_stereo" and kReassign it gives
// set_reassign_stereo, running params_set<kReassign>, and with_reassign_stereo, running
// params_with<kReassign>. The field argument must be a string literal, since it is joined to its
// neighbours, and must match the name of the field at that index.
#define TARVEX_SET_WITH(field, index, doc)                                                       \
  {"set_" field, TARVEX_FASTCALL(params_set<index>), "set_" field "($self, value)\n--\n\n" TARVEX_SET_DOC doc}, \
  {"with_" field, TARVEX_FASTCALL(params_with<index>), "with_" field "($self, value)\n--\n\n" TARVEX_WITH_DOC doc}

// The six limits and flags get both a set_ and a with_ method, the two callables only set_. The
// score_params field has neither and is reached through the constructor or the attribute.
PyMethodDef kTautomerParamsMethods[] = {
    {"set_callback", TARVEX_FASTCALL(params_set<kCallback>),
     "set_callback($self, value)\n--\n\nReplace the tautomer progress callback; callback failures "
     "propagate rather than being ignored."},
    {"set_scorer", TARVEX_FASTCALL(params_set<kScorer>),
     "set_scorer($self, value)\n--\n\nReplace the tautomer ranking callback."},
    TARVEX_SET_WITH("max_tautomers", kMaxTautomers, TARVEX_MAX_TAUTOMERS_DOC),
    TARVEX_SET_WITH("max_transforms", kMaxTransforms, TARVEX_MAX_TRANSFORMS_DOC),
    TARVEX_SET_WITH("remove_sp3_stereo", kRemoveSp3, TARVEX_REMOVE_SP3_DOC),
    TARVEX_SET_WITH("remove_bond_stereo", kRemoveBond, TARVEX_REMOVE_BOND_DOC),
    TARVEX_SET_WITH("remove_isotopic_hydrogens", kRemoveIsotopic, TARVEX_REMOVE_ISOTOPIC_DOC),
    TARVEX_SET_WITH("reassign_stereo", kReassign, TARVEX_REASSIGN_DOC),
    {"transform_count", TARVEX_NOARGS(params_transform_count),
     "transform_count($self)\n--\n\nNumber of transformation rules loaded in the enumerator."},
    {"v1", TARVEX_NOARGS(params_v1) | METH_STATIC,
     "v1()\n--\n\nReturn tautomer enumeration parameters using the v1 transform rule set."},
    {"from_transform_file", TARVEX_FASTCALL(params_from_transform_file) | METH_STATIC,
     "from_transform_file(path)\n--\n\nLoad tautomer transformation rules from the supplied "
     "filesystem path."},
    {"from_transform_data", TARVEX_FASTCALL(params_from_transform_data) | METH_STATIC,
     "from_transform_data(data)\n--\n\nConstruct tautomer enumeration parameters from explicitly "
     "supplied transformation rule text."},
    {nullptr, nullptr, 0, nullptr},
};

#undef TARVEX_SET_WITH
#undef TARVEX_WITH_DOC
#undef TARVEX_SET_DOC
#undef TARVEX_REASSIGN_DOC
#undef TARVEX_REMOVE_ISOTOPIC_DOC
#undef TARVEX_REMOVE_BOND_DOC
#undef TARVEX_REMOVE_SP3_DOC
#undef TARVEX_MAX_TRANSFORMS_DOC
#undef TARVEX_MAX_TAUTOMERS_DOC

// Each call returns fresh objects, so a caller may edit the list and pass it to
// TautomerScoreParams without touching the built-in terms.
PyObject* default_score_terms_entry(PyObject*, PyObject*) {
  return score_term_list(tautomers::default_tautomer_score_terms()).release();
}

}  // namespace

ClassTypeCell& tautomer_score_term_cell() {
  // The description is static because the cell is built from it, and comes first so that it exists
  // by then. The immutable kind fits the class: no method changes a term, and its getters read the
  // value without taking a borrow.
  static const ClassDescription kDescription{
      "TautomerScoreTerm",
      "tarvex",
      "TautomerScoreTerm(name, smarts, score)\n--\n\nNamed SMARTS pattern and integer score used "
      "by tautomer ranking.",
      instance_layout<TautomerScoreTerm, InstanceKind::immutable>(),
      false,
      ClassItems{kScoreTermMethods, nullptr, nullptr, kScoreTermSlots},
      ClassItems{}};
  static ClassTypeCell cell(kDescription);
  return cell;
}

ClassTypeCell& tautomer_score_params_cell() { return ScoreParamsBinding::cell(); }

// The method table offers getters only and there is no slot table, so unlike TautomerScoreTerm
// this class supplies no construction function of its own.
ClassTypeCell& tautomer_score_cell() {
  static const ClassDescription kDescription{
      "TautomerScore",
      "tarvex",
      "Tautomer ranking contributions for ring patterns, SMARTS terms and heteroatom hydrogens, "
      "plus their total.",
      instance_layout<tautomers::TautomerScore, InstanceKind::immutable>(),
      false,
      ClassItems{kScoreMethods, nullptr, nullptr, nullptr},
      ClassItems{}};
  static ClassTypeCell cell(kDescription);
  return cell;
}

ClassTypeCell& tautomer_params_cell() { return TautomerParamsBinding::cell(); }

// Turns the Python settings into the library's. The interpreter lock must be held, as references
// to Python callables are copied here. The params object must be of the TautomerParams class,
// since its record is read without a class check.
std::optional<tautomers::TautomerParams> library_tautomer_params(PyObject* params,
                                                                 const SharedErrorSlot& slot) {
  const PR& record = parameter_record<PR>(params);
  tautomers::TautomerParams settings;
  settings.max_tautomers = record.max_tautomers;
  settings.max_transforms = record.max_transforms;
  settings.remove_sp3_stereo = record.remove_sp3_stereo;
  settings.remove_bond_stereo = record.remove_bond_stereo;
  settings.remove_isotopic_hydrogens = record.remove_isotopic_hydrogens;
  settings.reassign_stereo = record.reassign_stereo;
  settings.transforms = record.transforms;
  // Without stored terms score_params keeps its initial value, which selects the built-in terms.
  // An empty list still creates an object here, so it is not mistaken for that case.
  if (record.score_terms) {
    settings.score_params =
        std::make_shared<const tautomers::TautomerScoreParams>(tautomers::TautomerScoreParams{record.score_terms});
  }
  // Each callable is wrapped in an adapter the library can call. Both get the same slot, the place
  // where the callback adapter keeps the first Python error of a run.
  if (record.scorer) settings.scorer = python_tautomer_scorer(record.scorer, slot);
  if (record.callback) settings.callback = python_tautomer_callback(record.callback, slot);
  return settings;
}

// The two levels mean different things: an empty outer optional says the argument was refused, an
// empty inner one says it was accepted and asks for the built-in terms. Callers must test the
// outer level first.
std::optional<std::optional<ScoreTerms>> score_terms_argument(PyObject* params,
                                                              const char* argument) {
  auto record = ScoreParamsBinding::read_argument(params, argument);
  if (!record) return std::nullopt;
  return std::move(record->terms);
}

ModuleFunctionDef kDefaultTautomerScoreTermsFunction = {
    "default_tautomer_score_terms", TARVEX_NOARGS(default_score_terms_entry),
    "default_tautomer_score_terms()\n--\n\nReturn the built-in named SMARTS tautomer scoring "
    "terms."};

}  // namespace tarvex::py
