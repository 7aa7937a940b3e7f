// Arguments accepted in more than one form, normalised before the library
// runs: the batch error mode, the SD-file format version and the InChI
// params/options pair.
#pragma once

#include "python/src/machinery/ref.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvex::py {

enum class BatchErrorPolicy { raise_errors = 1, keep = 2 };

// None or absent: raise. A str: "raise" or "keep" in any ASCII case. Anything
// else as an integer code: 1 raise, 2 keep (BatchErrorMode members are ints).
// Nothing with ValueError "unsupported errors mode '<text>', expected one of:
// raise, keep" / "unsupported errors mode code <n>, expected
// BatchErrorMode.RAISE or KEEP", or Python's own integer-conversion error.
std::optional<BatchErrorPolicy> parse_batch_errors_mode(PyObject* errors);

enum class SdfFormatVersion { v2000, v3000 };

// Absent: V2000. "v2000"/"v2k" or "v3000"/"v3k" in any ASCII case. Nothing
// with ValueError "unsupported SDF format '<lowered>', expected one of:
// v2000, v3000". The export otherwise uses the default molblock settings.
std::optional<SdfFormatVersion> parse_sdf_format_version(std::optional<std::string_view> format);

// The InChI option text: the params object's options, the options text, or
// empty. Presence decides, not content: both given is TypeError "params and
// options are mutually exclusive" (and nothing returned).
std::optional<std::string> check_params_options_exclusive(
    std::optional<std::string_view> params_options, std::optional<std::string_view> options);

}  // namespace tarvex::py
