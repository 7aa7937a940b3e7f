/*
 * Shows static contract tables to Python as small wrapper objects. A wrapper holds a bare pointer
 * to a table row, apart from FunctionStatus, which holds a copied value, and the feature iterator,
 * which holds a position. Module functions parse a name if they take one, ask the tables for a row
 * or a span, and wrap the result through the type cell of the matching class. Attribute reads run
 * the other way: a getset entry calls a typed accessor, which finds the record behind the
 * instance, and converts one field. Fields that refer to other records are wrapped on each read,
 * so objects chain from a matrix row to its operation and on to its status.
 */
#include "python/src/registry/contract.hpp"

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/registry/enum_like.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

#include "ops/contract.hpp"

#include <string_view>
#include <utility>

namespace tarvex::py {
namespace {

namespace contract = tarvex::ops;

// ---------------------------------------------------------------------------
// Instances hold a pointer to one static record or row (the tables are never
// freed), a copied status value, or the position of a feature walk.

struct FeatureWalk {
  // Index of the support matrix row where the next search starts, not the number of features
  // returned so far.
  std::size_t position = 0;
};

// The instance stores just an address, so this yields the table row itself and copies nothing. T
// must be the record type that the class was described with in value_class further down; a getter
// attached to another class would read the pointer as the wrong type.
template <class T>
const T& record_of(PyObject* self) {
  return *instance_value<const T*>(self);
}

// Getters hand out a reference they own, so None goes through a Ref like any other result and can
// be released the same way.
Ref none() { return Ref::borrow(Py_None); }

// The pointer is stored without a null test. The name lookup tests it beforehand, while the matrix
// getters and the iterator pass the row's field straight on, so a support or parity row has to
// name a feature.
Ref wrap_feature(const contract::FeatureSpec* feature) {
  return create_object(feature_spec_cell(), feature);
}

// A row may have no operation; Python then sees None, not an error.
Ref wrap_operation(const contract::MoleculeOpSpec* operation) {
  if (operation == nullptr) return none();
  return create_object(molecule_op_spec_cell(), operation);
}

// A dict built in the given key order; a failure releases it.
Ref mask_dict(std::initializer_list<std::pair<std::string_view, unsigned>> entries) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [key, value] : entries) {
    // Widening the unsigned mask adds no sign, so 0x80000000 stays 2147483648. The empty Ref
    // returned on failure becomes a null getter result with the Python error left set.
    if (set_item_value(dict.get(), key, static_cast<std::uint64_t>(value)) < 0) return {};
  }
  return dict;
}

// Getters take the instance and return a new reference or null.
using Getter = Ref (*)(PyObject* self);

// Get is a template argument because a getset entry takes a plain C function: each instantiation
// has its target built in and the closure pointer stays unused. release() passes the owned
// reference to the interpreter, or null when Get failed.
template <Getter Get>
PyObject* getter(PyObject* self, void*) {
  return Get(self).release();
}

// The null setter makes the attribute read-only, so assigning to it from Python raises
// AttributeError. Building entries here also puts every getter behind boundary_guard, which a
// hand-written entry would bypass.
template <Getter Get>
constexpr PyGetSetDef property(const char* name) {
  return {name, &boundary_guard<&getter<Get>>::call, nullptr, nullptr, nullptr};
}

// Python reads a getset table until it meets a null name, so each table must end with this entry.
constexpr PyGetSetDef kGetSetEnd{nullptr, nullptr, nullptr, nullptr, nullptr};

// ---------------------------------------------------------------------------
// FeatureSpec

const contract::FeatureSpec& feature(PyObject* self) {
  return record_of<contract::FeatureSpec>(self);
}

PyGetSetDef feature_spec_getsets[] = {
    property<[](PyObject* s) { return to_python(feature(s).name); }>("name"),
    property<[](PyObject* s) { return to_python(feature(s).category); }>("category"),
    property<[](PyObject* s) { return to_python(feature(s).docs); }>("docs"),
    kGetSetEnd,
};

// ---------------------------------------------------------------------------
// MoleculeOpSpec

const contract::MoleculeOpSpec& op(PyObject* self) {
  return record_of<contract::MoleculeOpSpec>(self);
}

// The dict is new on every read, so a caller who edits it changes neither the static record nor
// the next read. Masks read = 3 and write = 1 give {"read": 3, "write": 1}.
Ref access_dict(PyObject* self) {
  const contract::BlockAccess& access = op(self).access;
  return mask_dict({{"read", access.read}, {"write", access.write}});
}

// Keys in sorted order.
Ref derived_effects_dict(PyObject* self) {
  const contract::DerivedEffects& effects = op(self).derived_effects;
  return mask_dict({{"invalidate", effects.invalidate},
                    {"operation_defined", effects.operation_defined},
                    {"preserve", effects.preserve},
                    {"recompute", effects.recompute}});
}

// Passes the status by value, so the new object carries its own copy and does not need this
// operation wrapper to stay alive.
Ref status_object(PyObject* self) {
  return create_object(function_status_cell(), op(self).status);
}

// The one shared member object of the value.
Ref parity_object(PyObject* self) {
  // The enumerator's number serves as a position in the ParityPolicy declaration, not as a stored
  // member value. The declaration must list its members in the order of the C++ enum, counted from
  // 0, or Python would receive the wrong policy.
  return enum_member_object(EnumLike::ParityPolicy, static_cast<std::size_t>(op(self).parity));
}

// Enum fields appear as their variant names and masks as plain ints. The braces in
// std::uint32_t{...} reject narrowing, so a mask field that grew to 64 bits would stop the build
// instead of losing its upper bits.
PyGetSetDef molecule_op_spec_getsets[] = {
    property<[](PyObject* s) { return to_python(op(s).method); }>("method"),
    property<[](PyObject* s) { return to_python(op(s).impl_fn); }>("impl_fn"),
    property<[](PyObject* s) { return to_python(op(s).result_type); }>("result_type"),
    property<[](PyObject* s) { return to_python(contract::variant_name(op(s).output)); }>("output"),
    property<[](PyObject* s) { return to_python(contract::variant_name(op(s).domain)); }>("domain"),
    property<[](PyObject* s) { return to_python(contract::variant_name(op(s).kind)); }>("kind"),
    property<&access_dict>("access"),
    property<[](PyObject* s) { return to_python(std::uint32_t{op(s).may_mutate}); }>("may_mutate"),
    property<[](PyObject* s) { return to_python(std::uint32_t{op(s).auto_remap}); }>("auto_remap"),
    property<&derived_effects_dict>("derived_effects"),
    property<[](PyObject* s) { return to_python(contract::variant_name(op(s).cip_state)); }>(
        "cip_state"),
    property<[](PyObject* s) { return to_python(std::uint32_t{op(s).semantic_preconditions}); }>(
        "semantic_preconditions"),
    property<[](PyObject* s) { return to_python(contract::variant_name(op(s).requires_mapping)); }>(
        "requires_mapping"),
    property<&status_object>("status"),
    property<&parity_object>("parity"),
    property<[](PyObject* s) { return to_python(op(s).io_roundtrip); }>("io_roundtrip"),
    kGetSetEnd,
};

// ---------------------------------------------------------------------------
// Matrix rows

const contract::SupportMatrixEntry& support_row(PyObject* self) {
  return record_of<contract::SupportMatrixEntry>(self);
}
const contract::OperationInvariantEntry& invariant_row(PyObject* self) {
  return record_of<contract::OperationInvariantEntry>(self);
}
const contract::ParityMatrixEntry& parity_row(PyObject* self) {
  return record_of<contract::ParityMatrixEntry>(self);
}

// The row keeps no Python objects: reading an attribute twice wraps the same static record twice.
PyGetSetDef support_matrix_entry_getsets[] = {
    property<[](PyObject* s) { return wrap_feature(support_row(s).feature); }>("feature"),
    property<[](PyObject* s) { return wrap_operation(support_row(s).operation); }>("operation"),
    kGetSetEnd,
};

PyGetSetDef operation_invariant_entry_getsets[] = {
    property<[](PyObject* s) { return wrap_operation(invariant_row(s).operation); }>("operation"),
    property<[](PyObject* s) { return to_python(invariant_row(s).profile); }>("profile"),
    kGetSetEnd,
};

PyGetSetDef parity_matrix_entry_getsets[] = {
    property<[](PyObject* s) { return wrap_operation(parity_row(s).operation); }>("operation"),
    property<[](PyObject* s) { return wrap_feature(parity_row(s).feature); }>("feature"),
    property<[](PyObject* s) { return to_python(parity_row(s).profile); }>("profile"),
    property<[](PyObject* s) { return to_python(parity_row(s).orvane_version); }>(
        "orvane_version"),
    kGetSetEnd,
};

// ---------------------------------------------------------------------------
// FunctionStatus: a copy of the value; its texts point into the static tables.

using StatusKind = contract::FunctionStatus::Kind;

// Reads the value stored in the instance itself, with no pointer in between as in record_of. The
// reference is good for as long as self is alive, which covers a getter call.
const contract::FunctionStatus& status(PyObject* self) {
  return instance_value<contract::FunctionStatus>(self);
}

// A reference is reported for the two parity kinds alone. Any other kind answers None without
// looking at the text field, so tables need not fill it there.
Ref status_reference(PyObject* self) {
  const contract::FunctionStatus& value = status(self);
  if (value.kind != StatusKind::Parity && value.kind != StatusKind::ParityWithDifferences) {
    return none();
  }
  return to_python(value.reference);
}

// Narrower than the reference: plain Parity has a reference but no explanation, and only
// ParityWithDifferences has both.
Ref status_explanation(PyObject* self) {
  const contract::FunctionStatus& value = status(self);
  if (value.kind != StatusKind::ParityWithDifferences) return none();
  return to_python(value.explanation);
}

PyGetSetDef function_status_getsets[] = {
    property<[](PyObject* s) { return to_python(contract::variant_name(status(s).kind)); }>("kind"),
    property<&status_reference>("reference"),
    property<&status_explanation>("explanation"),
    kGetSetEnd,
};

// ---------------------------------------------------------------------------
// FeatureSpecIter: the distinct-features walk over the support matrix.

PyObject* feature_iter_self(PyObject* self) { return Py_NewRef(self); }

// Finds the next row that introduces a feature, remembers the row after it and returns the wrapped
// feature. For rows with features A, A, B the walk returns row 0 and stores position 1, then
// returns row 2 and stores 3, then ends.
PyObject* feature_iter_next(PyObject* self) {
  // Re-entrant advancing fails with "Already borrowed".
  ExclusiveBorrow borrow(self, feature_spec_iter_cell().description());
  // A refused borrow returns null with an error set, which Python tells apart from the plain null
  // that ends the iteration.
  if (!borrow.ok()) return nullptr;
  FeatureWalk& walk = instance_value<FeatureWalk>(self);
  const auto rows = contract::support_matrix();
  const std::size_t row = contract::next_distinct_feature_row(walk.position);
  if (row >= rows.size()) {
    // Parking the position at the end makes later calls search from there, so a finished iterator
    // does not start over.
    walk.position = rows.size();
    return nullptr;  // StopIteration
  }
  // Storing row + 1 rather than position + 1 skips the repeated rows that the search has just
  // passed over.
  walk.position = row + 1;
  return wrap_feature(rows[row].feature).release();
}

// Returning itself from tp_iter lets the object be used directly in a for loop; a second loop goes
// on where the first one stopped.
PyType_Slot feature_spec_iter_slots[] = {
    {Py_tp_iter, TARVEX_SLOT(feature_iter_self)},
    {Py_tp_iternext, TARVEX_SLOT(feature_iter_next)},
    {0, nullptr},
};

// ---------------------------------------------------------------------------
// Class descriptions and type cells

constexpr ClassDescription kFeatureSpec = value_class<const contract::FeatureSpec*>(
    "FeatureSpec", "Read-only description of a compiled public feature selection.",
    {.getsets = feature_spec_getsets});
// The template argument of value_class fixes what an instance stores, here a pointer. It must
// agree with what create_object is given for this class and with the type its accessor reads.
constexpr ClassDescription kMoleculeOpSpec = value_class<const contract::MoleculeOpSpec*>(
    "MoleculeOpSpec",
    "Read-only operation declaration metadata; inspecting it does not grant mutation or runtime "
    "access.",
    {.getsets = molecule_op_spec_getsets});
constexpr ClassDescription kSupportMatrixEntry = value_class<const contract::SupportMatrixEntry*>(
    "SupportMatrixEntry",
    "Read-only feature/support declaration associated with a public operation.",
    {.getsets = support_matrix_entry_getsets});
constexpr ClassDescription kOperationInvariantEntry =
    value_class<const contract::OperationInvariantEntry*>(
        "OperationInvariantEntry",
        "Read-only invariant-validation profile associated with a public operation.",
        {.getsets = operation_invariant_entry_getsets});
constexpr ClassDescription kParityMatrixEntry = value_class<const contract::ParityMatrixEntry*>(
    "ParityMatrixEntry",
    "Read-only reference-comparison declaration for a public operation; not a test result.",
    {.getsets = parity_matrix_entry_getsets});
// Stores the FunctionStatus itself, in contrast to the pointer classes above, which is why
// status() reads it without a dereference.
constexpr ClassDescription kFunctionStatus = value_class<contract::FunctionStatus>(
    "FunctionStatus", "Declared behavior commitment and reference library, not a test-pass result.",
    {.getsets = function_status_getsets});

// Written out by hand instead of through value_class because the walk position changes after
// creation: the layout is mutable_value, and feature_iter_next takes an exclusive borrow before
// touching it.
constexpr ClassDescription kFeatureSpecIter = [] {
  ClassItems declared;
  declared.slots = feature_spec_iter_slots;
  return ClassDescription{"FeatureSpecIter", "tarvex",
                          "Allocation-free, declaration-ordered projection of unique feature "
                          "specs.",
                          instance_layout<FeatureWalk, InstanceKind::mutable_value>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---------------------------------------------------------------------------
// Module functions

// The one text argument of a lookup, by position or by its keyword. Returns
// false with the Python error set.
bool text_argument(const char* function, const char* keyword, PyObject* const* args,
                   Py_ssize_t nargs, PyObject* kwnames, std::string_view& text) {
  // In the fastcall convention kwnames is null when the call has no keywords, and nargs counts
  // positional arguments only.
  const Py_ssize_t nkw = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  if (nargs > 1) {
    PyErr_Format(PyExc_TypeError, "%s() takes 1 positional argument but %zd were given", function,
                 nargs);
    return false;
  }
  // Null marks "not given yet", which lets the loop below detect an argument passed both by
  // position and by keyword.
  PyObject* value = nargs == 1 ? args[0] : nullptr;
  for (Py_ssize_t i = 0; i < nkw; ++i) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, i);
    if (PyUnicode_CompareWithASCIIString(name, keyword) != 0) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, name);
      return false;
    }
    if (value != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function,
                   keyword);
      return false;
    }
    // Keyword values follow the positional ones in the same array. For feature_spec(name="x"),
    // nargs is 0 and kwnames is ("name",), so the value is args[0].
    value = args[nargs + i];
  }
  if (value == nullptr) {
    PyErr_Format(PyExc_TypeError, "%s() missing 1 required positional argument: '%s'", function,
                 keyword);
    return false;
  }
  if (!PyUnicode_Check(value)) {
    raise_type_mismatch(value, "str");
    // Adds the argument name to the type error raised just before, so the order of these two calls
    // matters.
    note_argument(keyword);
    return false;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);  // raises the encoding error
  if (utf8 == nullptr) return false;
  // The view points into UTF-8 data cached inside the str object and is valid only while that
  // object lives. The callers use it during the call and do not keep it. Taking the size from
  // Python keeps embedded null characters in the text.
  text = std::string_view(utf8, static_cast<std::size_t>(size));
  return true;
}

// Turns a lookup miss into None, so an unknown name is an ordinary answer and raises nothing. A
// null result is left to mean that creating the wrapper failed.
template <class Row>
Ref wrap_or_none(ClassTypeCell& cell, const Row* row) {
  if (row == nullptr) return none();
  return create_object(cell, row);
}

// The keyword passed to text_argument must match the signature in the function's docstring below,
// since that literal is what decides which keyword is accepted.
PyObject* feature_spec_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  std::string_view name;
  if (!text_argument("feature_spec", "name", args, nargs, kwnames, name)) return nullptr;
  const contract::FeatureSpec* found = contract::feature_spec(name);
  return found != nullptr ? wrap_feature(found).release() : none().release();
}

PyObject* operation_spec_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  std::string_view method;
  if (!text_argument("operation_spec", "method", args, nargs, kwnames, method)) return nullptr;
  return wrap_or_none(molecule_op_spec_cell(), contract::operation_spec(method)).release();
}

PyObject* operation_invariant_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
  std::string_view method;
  if (!text_argument("operation_invariant", "method", args, nargs, kwnames, method)) {
    return nullptr;
  }
  return wrap_or_none(operation_invariant_entry_cell(), contract::operation_invariant(method))
      .release();
}

PyObject* operation_parity_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                    PyObject* kwnames) {
  std::string_view method;
  if (!text_argument("operation_parity", "method", args, nargs, kwnames, method)) return nullptr;
  return wrap_or_none(parity_matrix_entry_cell(), contract::operation_parity(method)).release();
}

// Each call gets an independent iterator that starts at row 0, so walks do not disturb one
// another.
PyObject* feature_specs_entry(PyObject*, PyObject*) {
  return create_object(feature_spec_iter_cell(), FeatureWalk{}).release();
}

// A list of fresh wrappers of the rows in table order; a failure midway
// releases the list and every wrapper made so far.
template <class Row>
PyObject* wrap_rows(ClassTypeCell& cell, std::span<const Row> rows) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(rows.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Stores the address of the row inside the span, so the span must view the static table; a
    // temporary copy would leave the wrappers pointing at freed memory.
    Ref item = create_object(cell, &rows[i]);
    if (!item) return nullptr;
    // PyList_SET_ITEM takes over the reference, hence release(). Slots not yet filled are null,
    // which list deallocation accepts.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}

// Unlike feature_specs(), this builds the complete list at once, with one wrapper for every row.
PyObject* operation_specs_entry(PyObject*, PyObject*) {
  return wrap_rows(molecule_op_spec_cell(), contract::operation_specs());
}
PyObject* support_matrix_entry(PyObject*, PyObject*) {
  return wrap_rows(support_matrix_entry_cell(), contract::support_matrix());
}
PyObject* operation_invariant_matrix_entry(PyObject*, PyObject*) {
  return wrap_rows(operation_invariant_entry_cell(), contract::operation_invariant_matrix());
}
PyObject* parity_matrix_entry(PyObject*, PyObject*) {
  return wrap_rows(parity_matrix_entry_cell(), contract::parity_matrix());
}

}  // namespace

// The cell is constructed on the first call, so code that needs a class does not depend on the
// order in which static objects are initialized. Every caller gets the same cell and with it the
// same Python type.
ClassTypeCell& feature_spec_cell() {
  static ClassTypeCell cell(kFeatureSpec);
  return cell;
}
ClassTypeCell& molecule_op_spec_cell() {
  static ClassTypeCell cell(kMoleculeOpSpec);
  return cell;
}
ClassTypeCell& support_matrix_entry_cell() {
  static ClassTypeCell cell(kSupportMatrixEntry);
  return cell;
}
ClassTypeCell& operation_invariant_entry_cell() {
  static ClassTypeCell cell(kOperationInvariantEntry);
  return cell;
}
ClassTypeCell& parity_matrix_entry_cell() {
  static ClassTypeCell cell(kParityMatrixEntry);
  return cell;
}
ClassTypeCell& function_status_cell() {
  static ClassTypeCell cell(kFunctionStatus);
  return cell;
}
ClassTypeCell& feature_spec_iter_cell() {
  static ClassTypeCell cell(kFeatureSpecIter);
  return cell;
}

// The text up to the "--" line is the signature that Python's introspection reads; what follows
// becomes the visible docstring.
ModuleFunctionDef feature_specs_function = {
    "feature_specs", TARVEX_NOARGS(feature_specs_entry),
    "feature_specs()\n--\n\nReturns each feature referenced by the generated support matrix once."};
// FASTCALL fits the entries that receive an argument array with keyword names, NOARGS those with
// two parameters. The macro has to match the entry's signature.
ModuleFunctionDef feature_spec_function = {
    "feature_spec", TARVEX_FASTCALL(feature_spec_entry),
    "feature_spec(name)\n--\n\nLooks up a generated feature by its exact canonical name."};
ModuleFunctionDef operation_specs_function = {
    "operation_specs", TARVEX_NOARGS(operation_specs_entry),
    "operation_specs()\n--\n\nReturns the generated operation declarations in declaration order."};
ModuleFunctionDef operation_spec_function = {
    "operation_spec", TARVEX_FASTCALL(operation_spec_entry),
    "operation_spec(method)\n--\n\nLooks up a generated operation by its exact canonical method "
    "name."};
// The list and its wrappers are new on each call; what is not copied is the row data they point
// to.
ModuleFunctionDef support_matrix_function = {
    "support_matrix", TARVEX_NOARGS(support_matrix_entry),
    "support_matrix()\n--\n\nReturns the generated support matrix without copying its rows."};
ModuleFunctionDef operation_invariant_matrix_function = {
    "operation_invariant_matrix", TARVEX_NOARGS(operation_invariant_matrix_entry),
    "operation_invariant_matrix()\n--\n\nReturns the generated operation-invariant matrix "
    "without copying its rows."};
ModuleFunctionDef parity_matrix_function = {
    "parity_matrix", TARVEX_NOARGS(parity_matrix_entry),
    "parity_matrix()\n--\n\nReturns the generated parity matrix without copying its rows."};
ModuleFunctionDef operation_invariant_function = {
    "operation_invariant", TARVEX_FASTCALL(operation_invariant_entry),
    "operation_invariant(method)\n--\n\nLooks up an invariant row by the exact generated "
    "operation method."};
ModuleFunctionDef operation_parity_function = {
    "operation_parity", TARVEX_FASTCALL(operation_parity_entry),
    "operation_parity(method)\n--\n\nLooks up a parity row by the exact generated operation "
    "method."};

}  // namespace tarvex::py
