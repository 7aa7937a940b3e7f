/*
 * Splits a double into a sign and a short decimal digit string with a point position, then lays
 * those digits out as fixed or general text. Both formatters go through the same digit step, which
 * scales the value to a 64-bit integer, rounds it once and drops trailing zeros in groups of
 * three. The layouts never round again; they only pad with zeros or place the point. NaN and
 * infinity bypass the arithmetic and arrive as ready text. Nothing is shared between calls except
 * constant power tables.
 */
#include "bio/number_format.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tarvex::bio {
namespace {

// Indexed by digit count, so entry n is the smallest integer with n + 1 digits. 10^19 is the
// largest power of ten that 64 bits hold.
constexpr std::uint64_t kPow10[20] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};

// Stops at 10^22 because a 53-bit mantissa times 10^22 stays below 2^127, so the product in
// scaled_integer cannot overflow.
constexpr std::array<unsigned __int128, 23> kPow10Wide = [] {
  std::array<unsigned __int128, 23> powers{};
  unsigned __int128 p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

// The integer part of |value| x 10^scale, where the result has 18 or 19
// digits. Exact: from the binary mantissa when the product fits 128 bits,
// else from a correctly rounded 40-digit expansion (truncated, which only
// differs from the exact value when 21 nines follow the cut).
std::uint64_t scaled_integer(double magnitude, int scale) {
  const auto raw = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>((raw >> 52) & 0x7FF);
  // magnitude = mantissa / 2^shift
  const std::uint64_t mantissa =
      biased == 0 ? (raw & ((1ull << 52) - 1)) : ((raw & ((1ull << 52) - 1)) | (1ull << 52));
  // A subnormal has no implicit leading bit but shares the scale of biased exponent 1, hence the
  // substitution.
  const int shift = 1075 - (biased == 0 ? 1 : biased);
  if (scale >= 0 && scale <= 22 && shift > 0 && shift < 128) {
    const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kPow10Wide[scale];
    return static_cast<std::uint64_t>(product >> shift);
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific, 39);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  int exponent = 0;
  // from_chars rejects a leading plus sign, so it is stepped over; a minus is parsed.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  exponent);
  // Digits before the point of the scaled value: exponent + 1 + scale.
  const int wanted = exponent + 1 + scale;
  std::uint64_t bits = 0;
  int taken = 0;
  for (std::size_t i = 0; i < e && taken < wanted; ++i) {
    if (text[i] == '.') continue;
    bits = bits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    ++taken;
  }
  for (; taken < wanted; ++taken) bits *= 10;
  return bits;
}

int decimal_length(std::uint64_t bits) {
  // Starting at 10 is valid because 10^9 already has ten digits. Zero counts as one digit, and the
  // bound of 20 keeps the table index within range.
  int n = bits >= 1000000000ull ? 10 : 1;
  while (n < 20 && bits >= kPow10[n]) ++n;
  return n;
}

}  // namespace

DecimalDigits real_to_decimal_digits(double value, std::uint32_t precision) {
  DecimalDigits out;
  const auto raw = std::bit_cast<std::uint64_t>(value);
  out.negative = (raw >> 63) != 0;
  int e = static_cast<int>((raw >> 52) & 0x7FF);
  const std::uint64_t fraction = raw & ((1ull << 52) - 1);
  if (e == 2047) {
    out.special = fraction != 0 ? "NaN" : "Inf";
    return out;
  }
  // Zero has no leading digit to scale, so it is written directly as "0" with the point after it.
  // The sign is already set, so negative zero keeps its minus.
  if (e == 0 && fraction == 0) {
    out.digits[0] = '0';
    out.digit_count = 1;
    out.decimal_position = 1;
    return out;
  }
  if (e == 0) {
    // Lowers the exponent once per leading zero of a subnormal's fraction, so b below is the true
    // power of two: a fraction of 1 gives -1074.
    for (int bit = 51; bit >= 0 && ((fraction >> bit) & 1) == 0; --bit) --e;
  }
  const int b = e - 1023;
  // Integer approximation of b x log10(2), which is either right or one too low. For 0.1, b is -4
  // and tens is -1; scaling by 10^19 gives 19 digits, which the check below takes as the sign to
  // raise tens to 0.
  std::int32_t tens = b < 0 ? (b * 617) / 2048 : (b * 1233) / 4096 + 1;
  std::uint64_t bits = scaled_integer(std::fabs(value), 18 - tens);
  if (bits >= 1000000000000000000ull) ++tens;
  // Digits to keep. With decimals, a value far below the last place makes the sum negative and it
  // wraps to a huge number: 0.0001 at two decimals has tens -3, so d is 2^32 - 1.
  const std::uint32_t d = (precision & 0x80000000u) != 0
                              ? (precision & 0x07FFFFFFu) + 1
                              : static_cast<std::uint32_t>(tens) + precision;
  // Keeps a wrapped d away from the signed cast below, where it would turn negative and index past
  // the wanted power. Unrounded digits do no harm then, as the fixed layout fills every place with
  // zeros first.
  if (d < 24) {
    const int n = decimal_length(bits);
    if (static_cast<int>(d) < n) {
      const std::uint64_t r = kPow10[n - d];
      bits += r / 2;
      // A carry into a new digit moves the point: 9.996 at two decimals rounds to 1000 and tens
      // goes from 1 to 2, giving "10.00". With d = 0 the carry is the whole result: 0.006 becomes
      // 1 with tens -1, or "0.01".
      if (n < 20 && bits >= kPow10[n]) ++tens;
      bits /= r;
    }
  }
  // Zero would satisfy the remainder test forever. Up to two trailing zeros can survive these
  // loops.
  if (bits != 0) {
    while (bits > 4294967295ull && bits % 1000 == 0) bits /= 1000;
    while (bits % 1000 == 0) bits /= 1000;
  }
  // Everything rounded away, as for 0.004 at two decimals, leaves the text empty; callers must
  // cope with that.
  if (bits != 0) {
    const auto result = std::to_chars(out.digits, out.digits + sizeof out.digits, bits);
    out.digit_count = static_cast<std::uint32_t>(result.ptr - out.digits);
  }
  out.decimal_position = tens;
  return out;
}

void append_cif_fixed_number(std::string& out, double value, std::uint32_t decimals) {
  const DecimalDigits digits = real_to_decimal_digits(value, decimals);
  // The sign is that of the input, not of the rounded result, so -0.004 at two decimals gives
  // "-0.00".
  if (digits.negative) out.push_back('-');
  if (!digits.special.empty()) {
    out += digits.special;
    return;
  }
  const std::string_view d = digits.text();
  const auto n = static_cast<std::int64_t>(d.size());
  const std::int64_t p = digits.decimal_position;
  const std::int64_t places = decimals;
  if (p <= 0) {
    out.push_back('0');
    if (places == 0) return;
    out.push_back('.');
    // Zeros between the point and the first digit, capped at the places asked for.
    const std::int64_t z = std::min(places, -p);
    out.append(static_cast<std::size_t>(z), '0');
    const std::int64_t take = std::min(places - z, n);
    out.append(d.substr(0, static_cast<std::size_t>(take)));
    out.append(static_cast<std::size_t>(places - z - take), '0');
  } else if (p < n) {
    out.append(d.substr(0, static_cast<std::size_t>(p)));
    if (places == 0) return;
    out.push_back('.');
    const std::int64_t take = std::min(places, n - p);
    out.append(d.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(take)));
    out.append(static_cast<std::size_t>(places - take), '0');
  } else {
    // All digits lie before the point: 1200 arrives as "120" with position 4 and gets one more
    // zero.
    out.append(d);
    out.append(static_cast<std::size_t>(p - n), '0');
    if (places == 0) return;
    out.push_back('.');
    out.append(static_cast<std::size_t>(places), '0');
  }
}

std::string format_cif_fixed_number(double value, std::uint32_t decimals) {
  std::string out;
  out.reserve(32);
  append_cif_fixed_number(out, value, decimals);
  return out;
}

std::string format_cif_general_number(double value, std::uint32_t precision) {
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  // The digit step adds one to the low bits, hence precision - 1.
  const DecimalDigits digits = real_to_decimal_digits(value, 0x80000000u | (precision - 1));
  std::string out;
  if (digits.negative) out.push_back('-');
  if (!digits.special.empty()) {
    out += digits.special;
    return out;
  }
  std::string_view d = digits.text();
  if (d.empty()) d = "0";
  while (d.size() > 1 && d.back() == '0') d.remove_suffix(1);
  const auto n = static_cast<std::int64_t>(d.size());
  const std::int64_t e = digits.decimal_position;
  // Uses the position after rounding: 999999.5 at six digits carries to position 7 and prints as
  // "1e+06". At the lower end 0.0001 has position -3 and stays fixed, while 0.00001 becomes
  // "1e-05".
  if (e < -3 || e > static_cast<std::int64_t>(precision)) {
    out.push_back(d[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(d.substr(1));
    }
    out.push_back('e');
    // The digits are read as 0.d1d2..., but exponent notation puts one digit before the point, so
    // the power drops by one.
    const std::int64_t exponent = e - 1;
    out.push_back(exponent < 0 ? '-' : '+');
    const std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
    if (magnitude.size() < 2) out.push_back('0');
    out += magnitude;
  } else if (e <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-e), '0');
    out.append(d);
  } else if (e < n) {
    out.append(d.substr(0, static_cast<std::size_t>(e)));
    out.push_back('.');
    out.append(d.substr(static_cast<std::size_t>(e)));
  } else {
    out.append(d);
    out.append(static_cast<std::size_t>(e - n), '0');
  }
  return out;
}

}  // namespace tarvex::bio
