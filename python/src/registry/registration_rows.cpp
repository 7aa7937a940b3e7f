/*
 * Resolves the exception class first, so a failed lookup returns -1 before install_error_accessors
 * runs; otherwise that function's result is passed through.
 */
#include "python/src/registry/registration_rows.hpp"

namespace tarvex::py {

int install_accessors_on_exception(const char* class_name,
                                   std::span<const ErrorAccessor> accessors) {
  Ref error_class = exception_class(class_name);
  if (!error_class) return -1;
  return install_error_accessors(error_class.get(), accessors);
}

}  // namespace tarvex::py
