// Errors of the platform services that library errors wrap: input/output,
// text decoding, allocation, lock poisoning and number parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "errors/error_type.hpp"

namespace tarvex {
struct InputFileRefusal;
}  // namespace tarvex

namespace tarvex::errors {

// An operating-system input/output failure, printed as the system's message.
class IoError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Record, "{message}", (std::string, message),
                       (std::optional<std::int32_t>, os_code));
  TARVEX_ERROR_RECORD_TYPE(IoError);
};

// The error of an operating-system call that set errno.
IoError io_error_from_errno(int code);

// Why a reader could not open a file by its path (the system's code, or a
// path that names no regular file).
IoError io_error_from_refusal(const InputFileRefusal& refusal);

// The error of a failed write to an `OutputFile`: the system's, or "failed
// to write whole buffer" for a write that took no bytes.
IoError io_error_from_write(int code);

// Bytes that are not UTF-8.
class Utf8Error final : public Error {
 public:
  TARVEX_ERROR_VARIANT(InvalidSequence,
                       "invalid utf-8 sequence of {length} bytes from index {valid_up_to}",
                       (std::uint64_t, valid_up_to), (std::uint8_t, length));
  TARVEX_ERROR_VARIANT(Incomplete, "incomplete utf-8 byte sequence from index {valid_up_to}",
                       (std::uint64_t, valid_up_to));
  using Variant = std::variant<InvalidSequence, Incomplete>;
  TARVEX_ERROR_TYPE(Utf8Error);
};

// A collection could not grow.
class AllocationError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(
      CapacityOverflow,
      "memory allocation failed because the computed capacity exceeded the collection's maximum");
  TARVEX_ERROR_VARIANT(AllocatorFailure,
                       "memory allocation failed because the memory allocator returned an error");
  using Variant = std::variant<CapacityOverflow, AllocatorFailure>;
  TARVEX_ERROR_TYPE(AllocationError);
};

// A lock whose holder failed while holding it.
class LockPoisonError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Record, "poisoned lock: another task failed inside");
  TARVEX_ERROR_RECORD_TYPE(LockPoisonError);
};

// A decimal floating-point text that does not parse.
class FloatParseError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Empty, "cannot parse float from empty string");
  TARVEX_ERROR_VARIANT(Invalid, "invalid float literal");
  using Variant = std::variant<Empty, Invalid>;
  TARVEX_ERROR_TYPE(FloatParseError);
};

}  // namespace tarvex::errors
