// The collector argument of the fingerprint methods.
#include "python/src/fingerprints/param_method_frame.hpp"

namespace tarvex::py {

// Turns the optional collector argument into a raw pointer, valid while the caller holds `borrow`;
// true with a null `output` means no collector was given.
bool extract_additional_output_argument(PyObject* value, const char* argument,
                                        std::optional<ExclusiveBorrow>& borrow,
                                        fingerprints::FingerprintAdditionalOutput*& output) {
  output = nullptr;
  if (value == nullptr || value == Py_None) return true;
  ClassTypeCell& cell = fingerprint_additional_output_cell();
  if (downcast_argument(value, cell, argument) == nullptr) return false;
  borrow.emplace(value, cell.description());
  if (!borrow->ok()) {
    // Dropping the failed borrow leaves the optional empty, as on the other early returns.
    borrow.reset();
    note_argument(argument);
    return false;
  }
  output = &additional_output_value(value);
  return true;
}

}  // namespace tarvex::py
