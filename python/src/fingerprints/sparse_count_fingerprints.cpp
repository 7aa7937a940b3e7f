// SparseCountFingerprint and SparseCountFingerprint32: sparse vectors of
// signed 32-bit counts with 64-bit or 32-bit indices. set_value changes an
// object in place (under its exclusive borrow); every other operation reads
// under a shared borrow and returns new objects.
#include <string>
#include <string_view>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

using fingerprints::CountCombination;
using fingerprints::ScalarOperation;

// The primary template is left undefined, so using the shared methods with a type that has no
// specialisation fails to compile. A specialisation supplies the Python name, the type cell and
// the index conversion, which is where the two classes differ for the templates below.
template <class Counts>
struct CountClass;

template <>
struct CountClass<fingerprints::SparseCountFingerprint> {
  static constexpr const char* kName = "SparseCountFingerprint";
  static ClassTypeCell& cell() { return sparse_count_fingerprint_cell(); }
  static std::optional<std::uint64_t> index(PyObject* value) { return to_u64(value); }
};

template <>
struct CountClass<fingerprints::SparseCountFingerprint32> {
  static constexpr const char* kName = "SparseCountFingerprint32";
  static ClassTypeCell& cell() { return sparse_count_fingerprint32_cell(); }
  // The value is narrowed first and then widened, so the shared methods handle one index type for
  // both classes while nothing above 4294967295 gets through here. An index of 4294967296 can
  // therefore be used only with the 64-bit class.
  static std::optional<std::uint64_t> index(PyObject* value) {
    auto converted = to_u32(value);
    if (!converted) return std::nullopt;
    return *converted;
  }
};

// This turns an engine result into the return convention of the methods: a new Python object, or
// an empty Ref with the exception raised. Releasing the empty Ref yields the null that CPython
// expects after an error.
template <class Counts>
Ref raise_or(std::expected<Counts, fingerprints::FingerprintValueError> result) {
  if (!result) {
    raise_library_error(result.error());
    return {};
  }
  return create_object(CountClass<Counts>::cell(), std::move(*result));
}

// Binds the method's arguments ("Class.method()" in messages) and takes the
// shared borrow on self.
template <class Counts, std::size_t N>
bool bind(const char* method, const char* const (&names)[N], std::size_t required,
          PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject* (&given)[N]) {
  // No borrow is taken here; the callers open their own after binding, shared for reading and
  // exclusive in set_value. The name is kept in a local string because c_str() must stay valid
  // during the call. The array references force names and given to have the same length N.
  const std::string function = std::string(CountClass<Counts>::kName) + "." + method;
  return bind_arguments({function.c_str(), names, N, required}, args, nargs, kwnames, given);
}

// This is registered as a static method, so the first parameter carries no instance and there is
// nothing to borrow.
template <class Counts>
PyObject* counts_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"length"};
  PyObject* given[1] = {};
  if (!bind<Counts>("new", kNames, 1, args, nargs, kwnames, given)) return nullptr;
  const auto length = CountClass<Counts>::index(given[0]);
  if (!length) {
    note_argument("length");
    return nullptr;
  }
  Counts value;
  // Only the length is assigned; the other members keep their default state. The cast goes to the
  // field's own type, and index() has already limited the value to the range of the class.
  value.length = static_cast<decltype(value.length)>(*length);
  return create_object(CountClass<Counts>::cell(), std::move(value)).release();
}

template <class Counts>
PyObject* counts_length(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, CountClass<Counts>::cell().description());
  if (!borrow.ok()) return nullptr;
  // The widening lets both classes share one conversion. There is no Py_ssize_t limit here, so a
  // 64-bit length that len() refuses can still be read through this method.
  return to_python(static_cast<std::uint64_t>(instance_value<Counts>(self).length)).release();
}

template <class Counts>
PyObject* counts_value(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  static const char* const kNames[] = {"index"};
  PyObject* given[1] = {};
  if (!bind<Counts>("value", kNames, 1, args, nargs, kwnames, given)) return nullptr;
  SharedBorrow borrow(self, CountClass<Counts>::cell().description());
  if (!borrow.ok()) return nullptr;
  // The index is converted by the class's own rule, so the same Python integer may be accepted by
  // one class and refused by the other. A conversion failure is noted with the argument name,
  // whereas an error from the lookup below is raised as it stands.
  const auto index = CountClass<Counts>::index(given[0]);
  if (!index) {
    note_argument("index");
    return nullptr;
  }
  const auto count = fingerprints::sparse_count_at(instance_value<Counts>(self), *index);
  if (!count) {
    raise_library_error(count.error());
    return nullptr;
  }
  return to_python(*count).release();
}

template <class Counts>
PyObject* counts_set_value(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  static const char* const kNames[] = {"index", "value"};
  PyObject* given[2] = {};
  if (!bind<Counts>("set_value", kNames, 2, args, nargs, kwnames, given)) return nullptr;
  // The write below changes the stored object itself, so this method needs the exclusive borrow,
  // held until return.
  ExclusiveBorrow borrow(self, CountClass<Counts>::cell().description());
  if (!borrow.ok()) return nullptr;
  const auto index = CountClass<Counts>::index(given[0]);
  if (!index) {
    note_argument("index");
    return nullptr;
  }
  // Both arguments are converted before anything is written, so a bad value leaves the fingerprint
  // unchanged even when the index was good.
  const auto value = to_i32(given[1]);
  if (!value) {
    note_argument("value");
    return nullptr;
  }
  const auto set = fingerprints::set_sparse_count(instance_value<Counts>(self), *index, *value);
  if (!set) {
    raise_library_error(set.error());
    return nullptr;
  }
  Py_RETURN_NONE;
}

// The result is a separate dictionary filled from the stored entries, so a later set_value does
// not show up in it. Nothing is filtered here: what elements holds is what the caller sees.
template <class Counts>
PyObject* counts_nonzero_elements(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, CountClass<Counts>::cell().description());
  if (!borrow.ok()) return nullptr;
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [index, count] : instance_value<Counts>(self).elements) {
    Ref key = to_python(static_cast<std::uint64_t>(index));
    Ref value = to_python(count);
    // The null tests come first and short-circuit, so PyDict_SetItem is not reached with a failed
    // conversion. It takes its own references, which lets key and value be released at the end of
    // each turn; on failure the dict Ref frees the partial dictionary.
    if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return nullptr;
  }
  return dict.release();
}

template <class Counts>
PyObject* counts_total_value(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static const char* const kNames[] = {"use_abs"};
  PyObject* given[1] = {};
  // No argument is required, so given[0] may be null after binding.
  if (!bind<Counts>("total_value", kNames, 0, args, nargs, kwnames, given)) return nullptr;
  SharedBorrow borrow(self, CountClass<Counts>::cell().description());
  if (!borrow.ok()) return nullptr;
  bool use_abs = false;
  // Leaving use_abs out and passing None both keep the signed total; other objects must convert
  // through to_flag.
  if (given[0] != nullptr && given[0] != Py_None) {
    const auto flag = to_flag(given[0]);
    if (!flag) {
      note_argument("use_abs");
      return nullptr;
    }
    use_abs = *flag;
  }
  // The total is an expected value rather than a plain number, so a sum the engine refuses becomes
  // a Python exception instead of a result.
  const auto total = fingerprints::sparse_count_total(instance_value<Counts>(self), use_abs);
  if (!total) {
    raise_library_error(total.error());
    return nullptr;
  }
  return to_python(*total).release();
}

// One body serves four Python methods, with the operation fixed at compile time. Neither operand
// is modified: the engine's result becomes a new object.
template <class Counts, CountCombination How>
PyObject* counts_combine(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  // The name used in argument errors is derived from the same template argument that selects the
  // operation, so the two cannot drift apart. The last branch catches whatever is left, so a
  // further combination needs its own branch or it would be reported as with_subtracted.
  static constexpr const char* kMethod = How == CountCombination::minimum   ? "fuzzy_and"
                                         : How == CountCombination::maximum ? "fuzzy_or"
                                         : How == CountCombination::sum     ? "with_added"
                                                                            : "with_subtracted";
  static const char* const kNames[] = {"other"};
  PyObject* given[1] = {};
  if (!bind<Counts>(kMethod, kNames, 1, args, nargs, kwnames, given)) return nullptr;
  SharedBorrow borrow(self, CountClass<Counts>::cell().description());
  if (!borrow.ok()) return nullptr;
  // The type is checked before the borrow because instance_value<Counts> reads the object as
  // exactly this class. The check uses the cell of self's class, so a 32-bit fingerprint is not
  // accepted as the operand of a 64-bit one, nor the reverse.
  if (downcast_argument(given[0], CountClass<Counts>::cell(), "other") == nullptr) return nullptr;
  // Both operands stay borrowed while the engine reads them. Passing the same object as self and
  // other puts two shared borrows on it.
  SharedBorrow other(given[0], CountClass<Counts>::cell().description());
  if (!other.ok()) {
    note_argument("other");
    return nullptr;
  }
  return raise_or(fingerprints::combine_sparse_counts(instance_value<Counts>(self),
                                                      instance_value<Counts>(given[0]), How))
      .release();
}

template <class Counts, ScalarOperation Operation>
PyObject* counts_scalar(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
  // As in counts_combine, the reported name follows the template argument, and the final branch
  // stands for division.
  static constexpr const char* kMethod = Operation == ScalarOperation::add ? "with_added_scalar"
                                         : Operation == ScalarOperation::subtract
                                             ? "with_subtracted_scalar"
                                         : Operation == ScalarOperation::multiply
                                             ? "with_multiplied_scalar"
                                             : "with_divided_scalar";
  static const char* const kNames[] = {"value"};
  PyObject* given[1] = {};
  if (!bind<Counts>(kMethod, kNames, 1, args, nargs, kwnames, given)) return nullptr;
  SharedBorrow borrow(self, CountClass<Counts>::cell().description());
  if (!borrow.ok()) return nullptr;
  // Only the signed 32-bit range is enforced here, so 2147483648 does not get past this step. A
  // zero is passed on for each operation, division included, and an error result from the engine
  // is raised by raise_or.
  const auto value = to_i32(given[0]);
  if (!value) {
    note_argument("value");
    return nullptr;
  }
  return raise_or(
             fingerprints::apply_sparse_scalar(instance_value<Counts>(self), Operation, *value))
      .release();
}

// The text shows the class name and the length, for example SparseCountFingerprint(length=2048).
// The counts are left out, so two fingerprints with different contents can print alike.
template <class Counts>
PyObject* counts_repr(PyObject* self) {
  SharedBorrow borrow(self, CountClass<Counts>::cell().description());
  if (!borrow.ok()) return nullptr;
  const std::string text = std::string(CountClass<Counts>::kName) + "(length=" +
                           std::to_string(instance_value<Counts>(self).length) + ")";
  return to_python(std::string_view(text)).release();
}

// This backs len(), whose C slot signals an error by returning -1 with an exception set; a failed
// borrow and a length that is too large both end that way.
Py_ssize_t counts64_len(PyObject* self) {
  SharedBorrow borrow(self, sparse_count_fingerprint_cell().description());
  if (!borrow.ok()) return -1;
  const std::uint64_t length = instance_value<fingerprints::SparseCountFingerprint>(self).length;
  // A stored length may use the full unsigned 64-bit range, but the slot returns a signed
  // Py_ssize_t. Where that type has 64 bits, 9223372036854775807 is the largest length that
  // passes; one more raises OverflowError instead of turning negative in the cast.
  if (length > static_cast<std::uint64_t>(PY_SSIZE_T_MAX)) {
    PyErr_SetNone(PyExc_OverflowError);
    return -1;
  }
  return static_cast<Py_ssize_t>(length);
}

#define TARVEX_COUNT_DOC(signature, summary) signature "\n--\n\n" summary

// Each Counts type gets its own instance of this function and so its own static table. The table
// must be static because CPython keeps pointers to the PyMethodDef entries and does not copy them.
template <class Counts>
PyMethodDef* count_methods() {
  // The entry for new stores only a pointer to this text, so the string has to be static as well,
  // and it has to be initialised before the table that calls c_str() on it.
  static const std::string new_doc =
      std::string("new(length)\n--\n\nConstruct a ") + CountClass<Counts>::kName +
      " value from the supplied inputs.";
  // METH_STATIC lets new be called on the class without an instance. The table is handed out as a
  // bare pointer, so its end is marked by the null entry, which must stay last when methods are
  // added.
  static PyMethodDef methods[] = {
      {"new", TARVEX_FASTCALL(counts_new<Counts>) | METH_STATIC, new_doc.c_str()},
      {"length", TARVEX_NOARGS(counts_length<Counts>),
       TARVEX_COUNT_DOC("length($self)", "Logical size of the sparse fingerprint index space.")},
      {"value", TARVEX_FASTCALL(counts_value<Counts>),
       TARVEX_COUNT_DOC("value($self, index)",
                        "Return the count at the supplied sparse fingerprint index; absent "
                        "entries have count zero.")},
      {"set_value", TARVEX_FASTCALL(counts_set_value<Counts>),
       TARVEX_COUNT_DOC("set_value($self, index, value)",
                        "Set the count at one sparse fingerprint index; a zero count removes "
                        "the nonzero entry.")},
      {"nonzero_elements", TARVEX_NOARGS(counts_nonzero_elements<Counts>),
       TARVEX_COUNT_DOC("nonzero_elements($self)",
                        "Return a dictionary mapping sparse fingerprint feature indices to "
                        "nonzero counts.")},
      {"total_value", TARVEX_FASTCALL(counts_total_value<Counts>),
       TARVEX_COUNT_DOC("total_value($self, use_abs=False)",
                        "Return the sum of the stored sparse fingerprint counts.")},
      {"fuzzy_and", TARVEX_FASTCALL((counts_combine<Counts, CountCombination::minimum>)),
       TARVEX_COUNT_DOC("fuzzy_and($self, other)",
                        "Return a new sparse count fingerprint containing the element-wise "
                        "minimum counts.")},
      {"fuzzy_or", TARVEX_FASTCALL((counts_combine<Counts, CountCombination::maximum>)),
       TARVEX_COUNT_DOC("fuzzy_or($self, other)",
                        "Return a new sparse count fingerprint containing the element-wise "
                        "maximum counts.")},
      {"with_added", TARVEX_FASTCALL((counts_combine<Counts, CountCombination::sum>)),
       TARVEX_COUNT_DOC("with_added($self, other)",
                        "Return the element-wise sum of two compatible sparse count "
                        "fingerprints.")},
      {"with_subtracted", TARVEX_FASTCALL((counts_combine<Counts, CountCombination::difference>)),
       TARVEX_COUNT_DOC("with_subtracted($self, other)",
                        "Return the element-wise difference of two compatible sparse count "
                        "fingerprints.")},
      {"with_added_scalar", TARVEX_FASTCALL((counts_scalar<Counts, ScalarOperation::add>)),
       TARVEX_COUNT_DOC("with_added_scalar($self, value)",
                        "Return a sparse count fingerprint with the scalar added to stored "
                        "nonzero counts.")},
      {"with_subtracted_scalar",
       TARVEX_FASTCALL((counts_scalar<Counts, ScalarOperation::subtract>)),
       TARVEX_COUNT_DOC("with_subtracted_scalar($self, value)",
                        "Return a sparse count fingerprint with the scalar subtracted from "
                        "stored nonzero counts.")},
      {"with_multiplied_scalar",
       TARVEX_FASTCALL((counts_scalar<Counts, ScalarOperation::multiply>)),
       TARVEX_COUNT_DOC("with_multiplied_scalar($self, value)",
                        "Return a sparse count fingerprint with stored counts multiplied by the "
                        "scalar.")},
      {"with_divided_scalar", TARVEX_FASTCALL((counts_scalar<Counts, ScalarOperation::divide>)),
       TARVEX_COUNT_DOC("with_divided_scalar($self, value)",
                        "Return a sparse count fingerprint with stored counts divided by the "
                        "scalar using integer arithmetic.")},
      {nullptr, nullptr, 0, nullptr},
  };
  return methods;
}

// The length slot appears only in this list, because counts64_len is written for the 64-bit class.
// The zero entry ends the list.
PyType_Slot kCounts64Slots[] = {
    {Py_mp_length, TARVEX_SLOT(counts64_len)},
    {Py_tp_repr, TARVEX_SLOT(counts_repr<fingerprints::SparseCountFingerprint>)},
    {0, nullptr},
};

// There is no length slot in this list; the size of a 32-bit fingerprint is read through its
// length() method.
PyType_Slot kCounts32Slots[] = {
    {Py_tp_repr, TARVEX_SLOT(counts_repr<fingerprints::SparseCountFingerprint32>)},
    {0, nullptr},
};

// The description is a function-local static, built on the first call. That avoids depending on
// the initialisation order of other static objects, and the returned reference stays valid for
// later use.
const ClassDescription& counts64_description() {
  static const ClassDescription kDescription{
      "SparseCountFingerprint",
      "tarvex",
      "Sparse count fingerprint with 64-bit feature indices and integer counts for nonzero "
      "entries.",
      instance_layout<fingerprints::SparseCountFingerprint, InstanceKind::mutable_value>(),
      false,
      ClassItems{count_methods<fingerprints::SparseCountFingerprint>(), nullptr, nullptr,
                 kCounts64Slots},
      ClassItems{}};
  return kDescription;
}

// The layout, method table and slots must all name the same Counts type as the cell, since the
// methods read self through instance_value of that type.
const ClassDescription& counts32_description() {
  static const ClassDescription kDescription{
      "SparseCountFingerprint32",
      "tarvex",
      "Sparse count fingerprint with 32-bit feature indices and integer counts for nonzero "
      "entries.",
      instance_layout<fingerprints::SparseCountFingerprint32, InstanceKind::mutable_value>(),
      false,
      ClassItems{count_methods<fingerprints::SparseCountFingerprint32>(), nullptr, nullptr,
                 kCounts32Slots},
      ClassItems{}};
  return kDescription;
}

}  // namespace

// The cell is created on the first call and shared by later ones, so type checks, borrows and
// object creation refer to the same class. The method table mentions functions that call back into
// this one, but building it only takes their addresses, so the initialisation does not re-enter
// itself.
ClassTypeCell& sparse_count_fingerprint_cell() {
  static ClassTypeCell cell(counts64_description());
  return cell;
}

ClassTypeCell& sparse_count_fingerprint32_cell() {
  static ClassTypeCell cell(counts32_description());
  return cell;
}

// The fingerprint is taken by value and moved on, so a caller that passes a temporary or moves its
// own avoids copying the stored entries.
Ref sparse_count_fingerprint_object(fingerprints::SparseCountFingerprint value) {
  return create_object(sparse_count_fingerprint_cell(), std::move(value));
}

Ref sparse_count_fingerprint32_object(fingerprints::SparseCountFingerprint32 value) {
  return create_object(sparse_count_fingerprint32_cell(), std::move(value));
}

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.
#undef TARVEX_COUNT_DOC
