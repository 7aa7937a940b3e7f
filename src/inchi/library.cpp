/*
 * Answers what the build knows of the InChI library, hands out the lock that guards it and puts
 * its codes and messages into words.
 */
#include "inchi/library.hpp"

#include <cstring>

#include "base/utf8.hpp"

#ifndef TARVEX_INCHI_VERSION
// Both macros fall back to the cautious answer when the build does not define them: the version is
// unknown and the extended call counts as absent.
#define TARVEX_INCHI_VERSION "unknown"
#endif
#ifndef TARVEX_INCHI_HAS_STRUCT_EX
#define TARVEX_INCHI_HAS_STRUCT_EX 0
#endif

namespace tarvex::inchi {

std::string_view library_version() { return TARVEX_INCHI_VERSION; }

bool library_has_struct_from_inchi_ex() { return TARVEX_INCHI_HAS_STRUCT_EX != 0; }

std::unique_lock<std::mutex> lock_library() {
  // A function-local static is built once, on first use, even when threads race to it, so callers
  // share one mutex. It is not recursive: a thread that holds the lock must not ask for it again.
  static std::mutex mutex;
  return std::unique_lock<std::mutex>(mutex);
}

std::string return_code_words(int code) {
  switch (code) {
    case -2:
      return "inchi_Ret_SKIP (the structure was skipped)";
    case -1:
      return "inchi_Ret_EOF (no structural data has been provided)";
    case 0:
      return "inchi_Ret_OKAY (success)";
    case 1:
      return "inchi_Ret_WARNING (success with warnings)";
    case 2:
      return "inchi_Ret_ERROR (error: no result has been created)";
    case 3:
      return "inchi_Ret_FATAL (severe error: no result has been created)";
    case 4:
      return "inchi_Ret_UNKNOWN (unknown program error)";
    case 5:
      return "inchi_Ret_BUSY (a previous call to the library has not returned yet)";
    default:
      return "return code " + std::to_string(code) + " (undocumented)";
  }
}

std::string_view key_return_code_words(int code) {
  switch (code) {
    case 1:
      return "Unknown error";
    case 2:
      return "Empty input";
    case 3:
      return "Invalid InChI prefix";
    case 4:
      return "Not enough memory";
    case 20:
      return "Invalid input InChI string";
    case 21:
      return "Invalid standard InChI string";
    default:
      return {};
  }
}

std::string library_text(const char* bytes) {
  if (bytes == nullptr) return {};
  return utf8_lossy(std::string_view(bytes, std::strlen(bytes)));
}

}  // namespace tarvex::inchi
