// The InChI library as the adapter sees it: its version, what the installed
// version can do, the one lock that serialises every call into it, and its
// return codes in words.
//
// The library (a dependency, called through its C API) keeps global state
// during a call and is not re-entrant, so every call into it, and every
// release of its output, happens while `lock_library()` is held.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace tarvex::inchi {

// The version of the InChI library the adapter was built against, as found
// at configure time ("1.03", "1.07"), or "unknown".
std::string_view library_version();

// Whether the library has the extended InChI-to-structure call (from 1.05);
// without it the plain call is used, which reads no polymer or V3000
// extensions (the adapter reads neither).
bool library_has_struct_from_inchi_ex();

// Holds the process-wide lock of the library for the life of the result.
std::unique_lock<std::mutex> lock_library();

// "inchi_Ret_ERROR (error: no result was created)": the name of a return
// code of the structure and InChI calls and what it means.
std::string return_code_words(int code);

// The meaning of a return code of the InChI-to-InChIKey call ("Invalid
// InChI prefix"), or an empty text for a code the library does not document.
std::string_view key_return_code_words(int code);

// The text of a library message: bytes up to the first NUL, invalid UTF-8
// replaced by U+FFFD; empty for a null pointer.
std::string library_text(const char* bytes);

}  // namespace tarvex::inchi
