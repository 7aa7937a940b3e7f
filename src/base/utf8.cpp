#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvex {
namespace {

// The length of the valid sequence at `i` (1 to 4), or 0 with the number of
// bytes the decoder rejects, or 0 and `incomplete` when the text ends inside
// an otherwise valid start.
struct Step {
  std::size_t length = 0;
  std::size_t invalid_length = 0;
  bool incomplete = false;
};

Step step_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) return {1};
  std::size_t need = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {0, 1, false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return {0, k, true};
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    const std::uint8_t lo = k == 1 ? low : 0x80;
    const std::uint8_t hi = k == 1 ? high : 0xBF;
    if (b < lo || b > hi) return {0, k, false};
  }
  return {need + 1};
}

// The length of the leading ASCII run. Written text is ASCII all through, so
// the scan tests wide blocks first (with SSE2, eight 16-byte loads ORed into
// one sign mask; without, four words ORed together) and leaves the exact
// place of a high byte to the narrower steps after.
std::size_t ascii_prefix(std::string_view s) {
  const char* data = s.data();
  const std::size_t n = s.size();
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::size_t i = 0;
#if defined(__SSE2__)
  const auto load = [data](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
  };
  // Past a clean first block, the loads start on a 16-byte boundary, so each
  // folds into its OR: eight loads and one sign mask test 128 bytes.
  const auto aligned = [data](std::size_t at) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(data + at));
  };
  if (n >= 16 && _mm_movemask_epi8(load(0)) == 0) {
    i = 16 - (reinterpret_cast<std::uintptr_t>(data) & 15);
    for (; i + 128 <= n; i += 128) {
      __m128i any = aligned(i);
      for (std::size_t k = 16; k < 128; k += 16) any = _mm_or_si128(any, aligned(i + k));
      if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; i + 16 <= n; i += 16) {
      if (_mm_movemask_epi8(aligned(i)) != 0) break;
    }
    // When the steps above ran to the end, fewer than 16 bytes are left: the
    // last 16, overlapping bytes already known to be ASCII, end the scan in
    // one test when the tail is clean.
    if (i + 16 > n && _mm_movemask_epi8(load(n - 16)) == 0) return n;
  }
#else
  for (; i + 32 <= n; i += 32) {
    std::uint64_t words[4];
    std::memcpy(words, data + i, 32);
    if (((words[0] | words[1] | words[2] | words[3]) & kHigh) != 0) break;
  }
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + i, 8);
    if ((word & kHigh) != 0) break;
  }
  while (i < n && static_cast<std::uint8_t>(data[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool is_ascii(std::string_view bytes) { return ascii_prefix(bytes) == bytes.size(); }

bool is_utf8(std::string_view bytes) {
  std::size_t i = ascii_prefix(bytes);
  while (i < bytes.size()) {
    const Step step = step_at(bytes, i);
    if (step.length == 0) return false;
    i += step.length;
  }
  return true;
}

std::string utf8_problem(std::string_view bytes) {
  std::size_t i = ascii_prefix(bytes);
  while (i < bytes.size()) {
    const Step step = step_at(bytes, i);
    if (step.length == 0) {
      if (step.incomplete) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      return "invalid utf-8 sequence of " + std::to_string(step.invalid_length) +
             " bytes from index " + std::to_string(i);
    }
    i += step.length;
  }
  return {};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const Step step = step_at(bytes, i);
    if (step.length == 0) {
      out += "\xEF\xBF\xBD";
      i += step.incomplete ? bytes.size() - i : step.invalid_length;
      continue;
    }
    out.append(bytes.substr(i, step.length));
    i += step.length;
  }
  return out;
}

void append_readable_text(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto escape = [&out](std::uint8_t byte) {
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0f];
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte < 0x20 || byte == 0x7f) {
      escape(byte);
      ++i;
      continue;
    }
    const Step step = step_at(bytes, i);
    if (step.length == 0) {
      // Only the lead byte is refused here: a continuation byte after it
      // starts its own step, so every byte is shown once.
      escape(byte);
      ++i;
      continue;
    }
    if (byte == 0xc2 && static_cast<std::uint8_t>(bytes[i + 1]) < 0xa0) {
      // U+0080 to U+009F, the C1 controls: as unprintable as the C0 ones.
      escape(byte);
      escape(static_cast<std::uint8_t>(bytes[i + 1]));
    } else {
      out.append(bytes.substr(i, step.length));
    }
    i += step.length;
  }
}

std::string readable_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_readable_text(out, bytes);
  return out;
}

}  // namespace tarvex
