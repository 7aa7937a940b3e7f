/*
 * Builds I/O errors from system codes and checks that bytes are UTF-8. The I/O makers share one
 * rule: os_code is set when a system code exists and left empty when the message is the library's
 * own. The UTF-8 check reports just the first problem it meets.
 */
#include "errors/platform_errors.hpp"
#include "errors/utf8_check.hpp"

#include <cstdint>
#include <cstring>

#include "base/input_files.hpp"
#include "base/output_files.hpp"
#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_RECORD_TYPE(IoError);
TARVEX_DEFINE_ERROR_TYPE(Utf8Error);
TARVEX_DEFINE_ERROR_TYPE(AllocationError);
TARVEX_DEFINE_ERROR_RECORD_TYPE(LockPoisonError);
TARVEX_DEFINE_ERROR_TYPE(FloatParseError);

IoError io_error_from_errno(int code) {
  // A later strerror call may overwrite its buffer, so the text is copied into the owned message
  // at once.
  return IoError{{.message = std::strerror(code), .os_code = code}};
}

IoError io_error_from_refusal(const InputFileRefusal& refusal) {
  if (refusal.os_code != 0) return io_error_from_errno(refusal.os_code);
  return IoError{{.message = refusal.message(), .os_code = std::nullopt}};
}

IoError io_error_from_write(int code) {
  if (code == OutputFile::kWroteNothing) {
    return IoError{{.message = "failed to write whole buffer", .os_code = std::nullopt}};
  }
  return io_error_from_errno(code);
}

std::optional<Utf8Error> first_utf8_problem(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Text is nearly all ASCII: bytes without a high bit are skipped 32 at
    // a time, then eight at a time.
    while (i + 32 <= bytes.size()) {
      std::uint64_t words[4];
      std::memcpy(words, bytes.data() + i, 32);
      // A high bit anywhere in the 32 bytes ends the skip without telling where; the narrower
      // steps below close in on it.
      if (((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) != 0) break;
      i += 32;
    }
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i == bytes.size()) break;
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      // Narrowing the second byte rejects overlong forms such as E0 80 80; the ED limit below
      // rejects surrogates.
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    }
    if (length == 0) return Utf8Error::InvalidSequence{i, 1};
    for (std::size_t k = 1; k < length; ++k) {
      // E2 82 at the end of the text is Incomplete, while E2 28 is an invalid sequence of length
      // 1.
      if (i + k >= bytes.size()) return Utf8Error::Incomplete{i};
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      const unsigned char min = k == 1 ? low : 0x80;
      const unsigned char max = k == 1 ? high : 0xbf;
      if (next < min || next > max) {
        // Counts the bytes accepted before the bad one: E2 82 41 gives 2.
        return Utf8Error::InvalidSequence{i, static_cast<std::uint8_t>(k)};
      }
    }
    i += length;
  }
  return std::nullopt;
}

}  // namespace tarvex::errors
