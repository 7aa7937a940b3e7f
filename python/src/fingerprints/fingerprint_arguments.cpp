// Argument conversions the fingerprint methods and classes share: the
// collector argument and settings JSON texts.
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/fingerprints/morgan_classes.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {

// The type is checked here so that the message names the type passed: bytes gives "'bytes' object
// cannot be converted to 'PyString'".
std::optional<std::string> settings_json_text(PyObject* value) {
  if (!PyUnicode_Check(value)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to 'PyString'",
                 Py_TYPE(value)->tp_name);
    return std::nullopt;
  }
  return to_text(value);
}

// An omitted argument and None both count as no collector and leave ok_ and sink_ untouched.
CollectorArgument::CollectorArgument(PyObject* value, const char* argument) {
  if (value == nullptr || value == Py_None) return;
  if (downcast_argument(value, fingerprint_additional_output_cell(), argument) == nullptr) {
    ok_ = false;
    return;
  }
  borrow_.emplace(value, fingerprint_additional_output_cell().description());
  if (!borrow_->ok()) {
    borrow_.reset();
    note_argument(argument);
    ok_ = false;
    return;
  }
  // Set only once the borrow is held; borrow_ is a member, so it lasts as long as this pointer
  // does.
  sink_ = &additional_output_value(value);
}

}  // namespace tarvex::py
