// SubstructMatchParams: the search settings of the `_with_params` methods,
// with three optional Python callables that become the search's hooks.
#include <string>
#include <vector>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/search/search_classes.hpp"

namespace tarvex::py {
namespace {

using Record = SubstructMatchRecord;

// The member pointer is a template argument, so one instantiation is a plain function for one
// field and its address can go in a table row. A failed conversion returns before the assignment,
// leaving the old value in the record.
template <std::uint64_t search::SubstructMatchParams::*Member>
bool store_u64(PyObject* value, Record& record) {
  auto number = to_u64(value);
  if (!number) return false;
  record.options.*Member = *number;
  return true;
}

template <std::uint64_t search::SubstructMatchParams::*Member>
Ref load_u64(const Record& record) {
  return to_python(record.options.*Member);
}

// Reads through to_flag, the same strict bool conversion that call_hook applies to a callback's
// answer.
template <bool search::SubstructMatchParams::*Member>
bool store_option_flag(PyObject* value, Record& record) {
  auto flag = to_flag(value);
  if (!flag) return false;
  record.options.*Member = *flag;
  return true;
}

template <bool search::SubstructMatchParams::*Member>
Ref load_option_flag(const Record& record) {
  return Ref::borrow(record.options.*Member ? Py_True : Py_False);
}

// Names the member once for both directions, so a row cannot pair the setter of one flag with the
// getter of another.
template <bool search::SubstructMatchParams::*Member>
constexpr ParameterField<Record> option_flag(const char* name, const char* doc) {
  return {name, doc, &store_option_flag<Member>, &load_option_flag<Member>};
}

bool store_threads(PyObject* value, Record& record) {
  // PyNumber_Index takes an int or an object with __index__ and raises TypeError for a float, so
  // 2.0 is refused rather than truncated.
  Ref index = Ref::steal(PyNumber_Index(value));
  if (!index) return false;
  const long long number = PyLong_AsLongLong(index.get());
  // -1 is both a legal result and the error sign of PyLong_AsLongLong. The pending exception tells
  // them apart: a real -1 goes on and is stored, while an int too large for long long stops here
  // with Python's own OverflowError.
  if (number == -1 && PyErr_Occurred()) return false;
  // The value fits long long but the field has 32 bits. 2147483648 is refused here; without the
  // test the cast below would store it as -2147483648.
  if (number < INT32_MIN || number > INT32_MAX) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return false;
  }
  record.options.num_threads = static_cast<std::int32_t>(number);
  return true;
}

Ref load_threads(const Record& record) { return to_python(record.options.num_threads); }

// None, or a sequence other than a str whose items are all str.
template <std::vector<std::string> search::SubstructMatchParams::*Member>
bool store_names(PyObject* value, Record& record) {
  // Names gather in a local and move into the record after the last item has passed, so a bad item
  // halfway leaves the previous list in place. None skips the reading and stores an empty list,
  // which load_names later returns as [] and not as None.
  std::vector<std::string> names;
  if (value != Py_None) {
    // A str is itself a sequence of str, so without this test "abc" would be stored as the three
    // names "a", "b" and "c".
    if (PyUnicode_Check(value)) {
      PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
      return false;
    }
    // Being iterable is not enough: a set or a generator could be walked by the loop below but is
    // not a sequence, so it is turned away here.
    if (!PySequence_Check(value)) {
      raise_type_mismatch(value, "Sequence");
      return false;
    }
    Ref iterator = Ref::steal(PyObject_GetIter(value));
    if (!iterator) return false;
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
      if (!PyUnicode_Check(item.get())) {
        raise_type_mismatch(item.get(), "str");
        return false;
      }
      Py_ssize_t size = 0;
      // The UTF-8 buffer belongs to the str object, so its bytes are copied while item still holds
      // that object. The pointer is null for text with no UTF-8 form, such as a lone surrogate.
      // Passing the size keeps names that contain a zero character whole.
      const char* data = PyUnicode_AsUTF8AndSize(item.get(), &size);
      if (data == nullptr) return false;
      names.emplace_back(data, static_cast<std::size_t>(size));
    }
    // PyIter_Next returns null both at the end and when the iterator raises, so the loop ends the
    // same way in both cases. Without this test an exception partway would store a shortened list.
    if (PyErr_Occurred()) return false;
  }
  record.options.*Member = std::move(names);
  return true;
}

// Builds a new list on each read, so appending to the returned list does not change the record; a
// changed list has to be assigned back to the field.
template <std::vector<std::string> search::SubstructMatchParams::*Member>
Ref load_names(const Record& record) {
  const std::vector<std::string>& names = record.options.*Member;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(names.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < names.size(); ++i) {
    Ref item = to_python(std::string_view(names[i]));
    if (!item) return {};
    // PyList_SET_ITEM takes over the reference, hence release(). Slots not yet filled are null,
    // which list deallocation accepts, so an early return above can drop a partly filled list.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// Callables are stored as given (None clears); the constructor's check
// refuses anything not callable.
template <Ref Record::*Member>
bool store_callable(PyObject* value, Record& record) {
  // An empty Ref stands for None. MatchHooks tests for exactly that when it decides whether to
  // install a hook, so storing Py_None itself would make it install a hook around None.
  record.*Member = value == Py_None ? Ref{} : Ref::borrow(value);
  return true;
}

// Turns the empty Ref back into None. A stored callable comes back as the same object that was
// assigned, not as a wrapper.
template <Ref Record::*Member>
Ref load_callable(const Record& record) {
  const Ref& stored = record.*Member;
  return stored ? stored : Ref::borrow(Py_None);
}

// Looks at the finished record, and an empty Ref passes. The first offender in table order names
// the error: with final_match=3 and atom_match=4 the message is "final_match must be callable or
// None".
bool check_callables(const Record& record) {
  const std::pair<const char*, const Ref*> callables[] = {
      {"final_match", &record.final_match},
      {"atom_match", &record.atom_match},
      {"bond_match", &record.bond_match},
  };
  for (const auto& [name, stored] : callables) {
    if (*stored && PyCallable_Check(stored->get()) == 0) {
      PyErr_Format(PyExc_TypeError, "%s must be callable or None", name);
      return false;
    }
  }
  return true;
}

// Only the options go to debug_string; the three callables sit beside them in the record and are
// not handed over.
std::string match_debug_form(const Record& record) {
  return search::debug_string(record.options);
}

// Reports the held references to Python's garbage collector. A callback may be a closure that
// refers back to this same params object, and such a cycle can be found only if its references are
// visited. Py_VISIT skips an empty Ref and returns from this function as soon as visit gives a
// nonzero result.
int visit_callables(const Record& record, visitproc visit, void* arg) {
  for (const Ref* stored : {&record.final_match, &record.atom_match, &record.bond_match}) {
    Py_VISIT(stored->get());
  }
  return 0;
}

// Breaks the cycles that visit_callables makes visible. The locals are destroyed at the closing
// brace, when the three fields of the record have already been emptied.
void drop_callables(Record& record) {
  // Moved out first: releasing one may run code that reads the record.
  Ref final_match = std::move(record.final_match);
  Ref atom_match = std::move(record.atom_match);
  Ref bond_match = std::move(record.bond_match);
}

// The part before the "--" line is in the form Python reads as a text signature. Its defaults are
// plain text with no tie to the values in the options struct, so a changed default has to be
// repeated here by hand.
constexpr const char* kDoc =
    "SubstructMatchParams(*, max_matches=1000, uniquify=True, use_chirality=False, "
    "use_enhanced_stereo=False, specified_stereo_query_matches_unspecified=False, "
    "use_query_query_matches=False, recursion_possible=True, max_recursive_matches=1000, "
    "num_threads=1, aromatic_matches_conjugated=False, aromatic_matches_single_or_double=False, "
    "atom_properties=None, bond_properties=None, extra_atom_check_overrides_default_check=False, "
    "extra_bond_check_overrides_default_check=False, use_generic_matchers=False, "
    "final_match=None, atom_match=None, bond_match=None)\n--\n\n"
    "Writable substructure matching configuration.\n\n"
    "Accept constructor fields or assign them afterward. final_match/atom_match/\n"
    "bond_match callbacks filter matches and propagate their original Python exceptions.\n"
    "Unknown attributes/options are rejected rather than ignored.";

struct MatchSpec {
  using Record = SubstructMatchRecord;
  // The field table and the declaration are function statics: they are built on the first call and
  // live on, so the returned reference stays valid.
  static const ParameterClass<Record>& declaration() {
    using P = search::SubstructMatchParams;
    // The rows follow the order of the signature in kDoc. The two are written separately, so a
    // field added to one must also be added to the other.
    static const ParameterField<Record> fields[] = {
        {"max_matches", "Maximum number of substructure matches to return.",
         &store_u64<&P::max_matches>, &load_u64<&P::max_matches>},
        option_flag<&P::uniquify>(
            "uniquify", "Whether matches using the same target atom set are deduplicated."),
        option_flag<&P::use_chirality>(
            "use_chirality", "Whether stereochemistry participates in substructure matching."),
        option_flag<&P::use_enhanced_stereo>(
            "use_enhanced_stereo", "Whether enhanced stereo groups participate in matching."),
        option_flag<&P::specified_stereo_query_matches_unspecified>(
            "specified_stereo_query_matches_unspecified",
            "Whether a stereospecified query may match an unspecified target stereocenter."),
        option_flag<&P::use_query_query_matches>(
            "use_query_query_matches",
            "Whether query predicates may be matched against target query predicates."),
        option_flag<&P::recursion_possible>(
            "recursion_possible", "Whether recursive SMARTS predicates are evaluated."),
        {"max_recursive_matches",
         "Maximum matches retained while evaluating recursive SMARTS predicates.",
         &store_u64<&P::max_recursive_matches>, &load_u64<&P::max_recursive_matches>},
        {"num_threads",
         "Requested worker count; interpretation of zero follows the corresponding operation.",
         &store_threads, &load_threads},
        option_flag<&P::aromatic_matches_conjugated>(
            "aromatic_matches_conjugated",
            "Whether aromatic query bonds may match conjugated target bonds."),
        option_flag<&P::aromatic_matches_single_or_double>(
            "aromatic_matches_single_or_double",
            "Whether aromatic bonds may match single or double bonds."),
        {"atom_properties", "Atom property names whose values must agree during matching.",
         &store_names<&P::atom_properties>, &load_names<&P::atom_properties>},
        {"bond_properties", "Bond property names whose values must agree during matching.",
         &store_names<&P::bond_properties>, &load_names<&P::bond_properties>},
        option_flag<&P::extra_atom_check_overrides_default_check>(
            "extra_atom_check_overrides_default_check",
            "Whether the atom callback replaces, rather than supplements, the default atom "
            "test."),
        option_flag<&P::extra_bond_check_overrides_default_check>(
            "extra_bond_check_overrides_default_check",
            "Whether the bond callback replaces, rather than supplements, the default bond "
            "test."),
        option_flag<&P::use_generic_matchers>("use_generic_matchers",
                                              "Whether generic query-group matching is enabled."),
        {"final_match",
         "Optional callback (target, atom_indices) -> bool filtering a complete match. Indices "
         "are target atoms in query-atom order; callback exceptions propagate unchanged. "
         "extra_final_check is an accepted alias.",
         &store_callable<&Record::final_match>, &load_callable<&Record::final_match>},
        {"atom_match",
         "Optional callback (query_atom, target_atom) -> bool filtering an atom pair. Arguments "
         "are QueryAtom and Atom values, not indices. extra_atom_check is an accepted alias; "
         "callback exceptions propagate unchanged.",
         &store_callable<&Record::atom_match>, &load_callable<&Record::atom_match>},
        {"bond_match",
         "Optional callback (query_bond, target_bond) -> bool filtering a bond pair. Arguments "
         "are Bond values, not indices. extra_bond_check is an accepted alias; callback "
         "exceptions propagate unchanged.",
         &store_callable<&Record::bond_match>, &load_callable<&Record::bond_match>},
    };
    static const ParameterClass<Record> declaration{
        "SubstructMatchParams", kDoc,    fields,           0, nullptr, 0, &match_debug_form,
        &check_callables,       &visit_callables, &drop_callables};
    return declaration;
  }
};
using MatchBinding = ParameterClassBinding<MatchSpec>;

}  // namespace

ClassTypeCell& substruct_match_params_cell() { return MatchBinding::cell(); }

// The three empty Refs make an object built from plain options read None for final_match,
// atom_match and bond_match. Any extra check already set in the options is not turned into a
// callable, and MatchHooks resets those checks in its own copy.
Ref substruct_match_params_object(search::SubstructMatchParams options) {
  return MatchBinding::create(SubstructMatchRecord{std::move(options), {}, {}, {}});
}

// The reference is for use while self is alive. MatchHooks copies the options and the callables
// out of it, so its hooks do not depend on the params object afterwards.
const SubstructMatchRecord& substruct_match_record(PyObject* self) {
  return parameter_record<SubstructMatchRecord>(self);
}

}  // namespace tarvex::py
