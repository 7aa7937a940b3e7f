#include "errors/platform_errors.hpp"

#include <cstring>

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_RECORD_TYPE(IoError);
TARVEX_DEFINE_ERROR_TYPE(Utf8Error);
TARVEX_DEFINE_ERROR_TYPE(AllocationError);
TARVEX_DEFINE_ERROR_RECORD_TYPE(LockPoisonError);
TARVEX_DEFINE_ERROR_TYPE(FloatParseError);

IoError io_error_from_errno(int code) {
  return IoError{{.message = std::strerror(code), .os_code = code}};
}

}  // namespace tarvex::errors
