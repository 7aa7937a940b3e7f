#include "core/values/float_text.hpp"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tarvex::core {

namespace {

using errors::DoubleLexicalErrorKind;
using errors::DoubleLexicalReadError;

constexpr std::uint64_t kQuietNan = 0x7FF8000000000000;
constexpr std::uint64_t kSignBit = 0x8000000000000000;
constexpr std::uint64_t kNanPayloadMask = (std::uint64_t{1} << 51) - 1;
// Far beyond any binary64 exponent, small enough that sums never overflow.
constexpr std::int64_t kExponentLimit = std::int64_t{1} << 40;

// Where the fixed-width reader stopped, kept in the error for diagnostics.
enum ReaderState : std::uint32_t { kExpectDigits = 0, kAfterNumber = 1, kConverted = 2 };

bool is_space(char c) { return c == ' ' || (c >= 9 && c <= 13); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool equals_nocase(std::string_view text, std::string_view word) {
  return text.size() == word.size() && starts_with_nocase(text, word);
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char l = lower(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return 99;
}

std::int64_t clamp_exponent(std::int64_t value) {
  return std::clamp(value, -kExponentLimit, kExponentLimit);
}

// A run of digits with at most one point, starting at `begin`.
struct Significand {
  std::size_t end = 0;
  std::int64_t digit_count = 0;
  std::int64_t integer_digits = 0;  // digits before the point
  std::int64_t first_nonzero = -1;  // index of the first non-zero digit, -1 when all are zero
};

Significand scan_significand(std::string_view text, std::size_t begin, int base) {
  Significand s;
  bool seen_point = false;
  std::size_t pos = begin;
  for (; pos < text.size(); ++pos) {
    if (text[pos] == '.' && !seen_point) {
      seen_point = true;
      s.integer_digits = s.digit_count;
      continue;
    }
    const int d = digit_value(text[pos]);
    if (d >= base) break;
    if (d != 0 && s.first_nonzero < 0) s.first_nonzero = s.digit_count;
    ++s.digit_count;
  }
  if (!seen_point) s.integer_digits = s.digit_count;
  s.end = pos;
  return s;
}

// The decimal position of the leading significant digit: 0 for [1, 10).
std::int64_t decimal_order(const Significand& s, std::int64_t exponent) {
  return s.integer_digits - s.first_nonzero - 1 + exponent;
}

struct Exponent {
  std::size_t end = 0;
  std::int64_t value = 0;
};

// An optional exponent: the marker, an optional sign and at least one decimal
// digit. Without digits nothing is taken. The value saturates.
Exponent scan_exponent(std::string_view text, std::size_t begin, char marker) {
  if (begin >= text.size() || lower(text[begin]) != marker) return {begin, 0};
  std::size_t pos = begin + 1;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::size_t digits = pos;
  std::int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = std::min(value * 10 + (text[pos] - '0'), kExponentLimit);
  }
  if (pos == digits) return {begin, 0};
  return {pos, negative ? -value : value};
}

// The bits of "nan(payload)": a payload of digits of its base (decimal; octal
// after a leading "0"; hexadecimal after "0x") goes into the low 51 bits of the
// quiet NaN; one beyond 64 bits gives all payload bits set; anything else the
// plain quiet NaN.
std::uint64_t nan_bits(std::string_view payload) {
  int base = 10;
  if (payload.size() >= 2 && payload[0] == '0' && lower(payload[1]) == 'x') {
    base = 16;
    payload.remove_prefix(2);
  } else if (!payload.empty() && payload[0] == '0') {
    base = 8;
  }
  if (payload.empty()) return kQuietNan;
  std::uint64_t value = 0;
  bool overflow = false;
  for (char c : payload) {
    const int d = digit_value(c);
    if (d >= base) return kQuietNan;
    if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(d)) / base)
      overflow = true;
    value = value * base + static_cast<std::uint64_t>(d);
  }
  if (overflow) return 0x7FFFFFFFFFFFFFFF;
  return kQuietNan | (value & kNanPayloadMask);
}

struct NanRead {
  std::size_t length;
  std::uint64_t bits;
};

// `text` starts with "nan" in some case; a "(" run of letters, digits and "_"
// closed by ")" is taken along.
NanRead read_nan(std::string_view text) {
  if (text.size() > 3 && text[3] == '(') {
    std::size_t pos = 4;
    while (pos < text.size() &&
           (digit_value(text[pos]) < 10 || (lower(text[pos]) >= 'a' && lower(text[pos]) <= 'z') ||
            text[pos] == '_')) {
      ++pos;
    }
    if (pos < text.size() && text[pos] == ')') return {pos + 1, nan_bits(text.substr(4, pos - 4))};
  }
  return {3, kQuietNan};
}

// A hexadecimal significand (with its point) times 2^exponent, rounded to
// nearest, ties to even: 64 significant bits are kept and every later non-zero
// digit is remembered as a sticky bit below them.
double hex_value(std::string_view digits, std::int64_t exponent) {
  std::uint64_t mantissa = 0;
  int kept = 0;
  bool sticky = false;
  bool seen_point = false;
  for (char c : digits) {
    if (c == '.') {
      seen_point = true;
      continue;
    }
    const auto d = static_cast<std::uint64_t>(digit_value(c));
    if (mantissa == 0 && d == 0) {
      if (seen_point) exponent -= 4;
    } else if (kept < 16) {
      mantissa = (mantissa << 4) | d;
      ++kept;
      if (seen_point) exponent -= 4;
    } else {
      sticky |= d != 0;
      if (!seen_point) exponent += 4;
    }
    exponent = clamp_exponent(exponent);
  }
  if (mantissa == 0) return 0.0;

  const int shift = std::countl_zero(mantissa);
  mantissa <<= shift;
  const std::int64_t top = exponent - shift + 63;  // binary exponent of the leading bit
  if (top > 1023) return std::numeric_limits<double>::infinity();
  // Significand bits that fit: 53, fewer in the subnormal range.
  const std::int64_t bits = top >= -1022 ? 53 : top + 1075;
  std::uint64_t kept_bits = 0;
  bool half = false;
  bool rest = sticky;
  if (bits > 0) {
    kept_bits = mantissa >> (64 - bits);
    const std::uint64_t dropped = mantissa << bits;
    half = (dropped >> 63) != 0;
    rest |= (dropped << 1) != 0;
  } else if (bits == 0) {
    half = true;
    rest |= (mantissa << 1) != 0;
  } else {
    rest = true;
  }
  if (half && (rest || (kept_bits & 1) != 0)) ++kept_bits;
  // Exact: kept_bits has at most 54 bits and lands on a representable scale,
  // or overflows to infinity after rounding up past the largest value.
  return std::ldexp(static_cast<double>(kept_bits), static_cast<int>(top - bits + 1));
}

// Keeps round-to-nearest for the duration of a conversion.
class NearestRounding {
 public:
  NearestRounding() : saved_(std::fegetround()) {
    if (saved_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  }
  ~NearestRounding() {
    if (saved_ != FE_TONEAREST) std::fesetround(saved_);
  }
  NearestRounding(const NearestRounding&) = delete;
  NearestRounding& operator=(const NearestRounding&) = delete;

 private:
  int saved_;
};

struct DecimalValue {
  double value = 0.0;
  bool overflow = false;
};

// The decimal number `text` (an optional "-", then what `s` and `exponent`
// describe) rounded by the current rounding mode. A value beyond the finite
// range is reported as overflow, with infinity; one below half the smallest
// subnormal becomes zero or, rounding away from it, the smallest subnormal.
DecimalValue decimal_value(std::string_view text, bool negative, const Significand& s,
                           std::int64_t exponent) {
  DecimalValue result;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result.value,
                                            std::chars_format::general);
  if (error != std::errc::result_out_of_range) return result;
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  if (decimal_order(s, exponent) >= 0) {
    result.overflow = true;
    result.value = std::numeric_limits<double>::infinity();
  } else {
    const int mode = std::fegetround();
    result.value = (mode == (negative ? FE_DOWNWARD : FE_UPWARD)) ? kTiny : 0.0;
  }
  if (negative) result.value = -result.value;
  return result;
}

double with_sign(double magnitude, bool negative) { return negative ? -magnitude : magnitude; }

}  // namespace

FloatTextRead parse_float_text(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && is_space(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::string_view rest = text.substr(pos);

  if (starts_with_nocase(rest, "inf")) {
    const std::size_t length = starts_with_nocase(rest, "infinity") ? 8 : 3;
    return {pos + length, with_sign(std::numeric_limits<double>::infinity(), negative)};
  }
  if (starts_with_nocase(rest, "nan")) {
    const NanRead nan = read_nan(rest);
    return {pos + nan.length, std::bit_cast<double>(negative ? nan.bits | kSignBit : nan.bits)};
  }
  if (rest.size() >= 2 && rest[0] == '0' && lower(rest[1]) == 'x') {
    const Significand s = scan_significand(text, pos + 2, 16);
    if (s.digit_count == 0) return {pos + 1, with_sign(0.0, negative)};  // just the "0"
    const Exponent e = scan_exponent(text, s.end, 'p');
    const NearestRounding nearest;
    return {e.end, with_sign(hex_value(text.substr(pos + 2, s.end - pos - 2), e.value), negative)};
  }
  const Significand s = scan_significand(text, pos, 10);
  if (s.digit_count == 0) return {};
  const Exponent e = scan_exponent(text, s.end, 'e');
  const NearestRounding nearest;
  // A "-" goes to the conversion so that directed rounding sees the sign; a
  // "+" would not be accepted there.
  const std::size_t first = negative ? pos - 1 : pos;
  return {e.end, decimal_value(text.substr(first, e.end - first), negative, s, e.value).value};
}

std::expected<double, DoubleLexicalReadError> read_fixed_width_decimal(std::string_view field) {
  field = field.substr(0, std::min<std::size_t>(field.size(), 10));
  field = field.substr(0, field.find('\0'));
  std::size_t begin = 0;
  std::size_t end = field.size();
  while (begin < end && field[begin] == ' ') ++begin;
  while (end > begin && field[end - 1] == ' ') --end;
  field = field.substr(0, end);

  auto failure = [](DoubleLexicalErrorKind kind, std::size_t consumed, ReaderState state,
                    double value) {
    return std::unexpected(
        DoubleLexicalReadError::Record{kind, consumed, state, std::bit_cast<std::uint64_t>(value)});
  };

  std::size_t pos = begin;
  bool negative = false;
  if (pos < end && (field[pos] == '+' || field[pos] == '-')) {
    negative = field[pos] == '-';
    ++pos;
  }
  const std::string_view body = field.substr(pos);
  if (equals_nocase(body, "inf") || equals_nocase(body, "infinity")) {
    return with_sign(std::numeric_limits<double>::infinity(), negative);
  }
  if (equals_nocase(body, "nan") || (starts_with_nocase(body, "nan(") && body.back() == ')')) {
    return std::bit_cast<double>(negative ? kQuietNan | kSignBit : kQuietNan);
  }

  const Significand s = scan_significand(field, pos, 10);
  if (s.digit_count == 0) return failure(DoubleLexicalErrorKind::Syntax, pos, kExpectDigits, 0.0);
  const Exponent e = scan_exponent(field, s.end, 'e');
  const std::size_t first = negative ? pos - 1 : pos;
  const DecimalValue decimal =
      decimal_value(field.substr(first, e.end - first), negative, s, e.value);
  double value = decimal.value;
  if (decimal.overflow) value = with_sign(std::numeric_limits<double>::max(), negative);
  if (e.end < end) return failure(DoubleLexicalErrorKind::TrailingByte, e.end, kAfterNumber, value);
  if (decimal.overflow) return failure(DoubleLexicalErrorKind::Overflow, e.end, kConverted, value);
  return value;
}

}  // namespace tarvex::core
