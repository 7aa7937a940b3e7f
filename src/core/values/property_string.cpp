/*
 * Builds the text of a property value by visiting its payload and appending to one output string.
 * Integers, alone or in lists, go through a digit-pair printer that also writes the exponents of
 * doubles. A double is first split into seventeen digits and a decimal exponent, then laid out in
 * fixed or scientific notation from those two. Since digits and layout are separate steps,
 * rounding happens once, in the split. No locale is consulted, so the decimal mark is a point
 * everywhere.
 */
#include "core/values/property_string.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <type_traits>
#include <variant>

#include "model/invariant.hpp"

namespace tarvex::core {

namespace {

// "00" "01" ... "99": two digits per division keeps integer printing short.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Appends the decimal digits of `value`: four at a time, then two, then the
// last single digit.
void append_u32(std::string& out, std::uint32_t value) {
  // Ten characters hold the longest value, 4294967295. Digits are filled in from the back, as
  // division yields the lowest ones first.
  std::array<char, 10> buffer;
  char* end = buffer.data() + buffer.size();
  char* first = end;
  auto put_pair = [&](std::uint32_t pair) {
    first -= 2;
    first[0] = kDigitPairs[2 * pair];
    first[1] = kDigitPairs[2 * pair + 1];
  };
  // For 1234567 the group is 4567, written as 67 and then 45 in front of it; 123 remains, giving
  // 23 below and a final single 1.
  while (value >= 10000) {
    const std::uint32_t group = value % 10000;
    value /= 10000;
    put_pair(group % 100);
    put_pair(group / 100);
  }
  while (value >= 100) {
    put_pair(value % 100);
    value /= 100;
  }
  // A last value under ten must not use the pair table, which would print 7 as "07". Zero skips
  // both loops and gets its one digit here.
  if (value >= 10) {
    put_pair(value);
  } else {
    *--first = static_cast<char>('0' + value);
  }
  out.append(first, end);
}

void append_i32(std::string& out, std::int32_t value) {
  if (value < 0) {
    out.push_back('-');
    // Unsigned negation: the smallest value keeps its magnitude 2147483648.
    append_u32(out, 0u - static_cast<std::uint32_t>(value));
    return;
  }
  append_u32(out, static_cast<std::uint32_t>(value));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The seventeen significant digits and the decimal exponent of a finite,
// non-zero magnitude, read from its scientific form on the stack.
struct ScientificDigits {
  // ASCII digits without the decimal point, which belongs after the first: 0.1 is held as
  // "10000000000000001" with exponent -1.
  std::array<char, 17> digits;
  int exponent = 0;
};

ScientificDigits scientific_digits(double magnitude) {
  // "d.dddddddddddddddde-ddd" is 23 bytes, the longest form of a binary64.
  std::array<char, 23> buffer;
  // Precision 16 counts the digits after the point, so with the leading one there are seventeen.
  // The checks that follow pin the exact shape, because the layout code indexes the digits without
  // further tests.
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                          std::chars_format::scientific, 16);
  if (error != std::errc{}) {
    model::broken_invariant("binary64 precision-17 scientific form fits the proven stack bound");
  }
  const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const std::size_t marker = text.find('e');
  if (marker == std::string_view::npos)
    model::broken_invariant("LowerExp emits an exponent marker");
  const std::string_view mantissa = text.substr(0, marker);
  if (mantissa.size() != 18) {
    model::broken_invariant(
        "precision-16 LowerExp emits one integer and sixteen fractional digits");
  }
  if (mantissa[1] != '.') model::broken_invariant("LowerExp emits a decimal point");

  ScientificDigits result;
  for (std::size_t i = 0, k = 0; i < mantissa.size(); ++i) {
    if (i == 1) continue;
    if (!is_digit(mantissa[i])) model::broken_invariant("formatter emits ASCII decimal digits");
    result.digits[k++] = mantissa[i];
  }
  if (result.digits[0] == '0') {
    model::broken_invariant("finite nonzero scientific mantissa has seventeen decimal digits");
  }

  // The exponent arrives with a sign and at least two digits, such as "-01" or "+17"; the sign is
  // removed before the digits are accumulated.
  std::string_view exponent = text.substr(marker + 1);
  const bool negative = !exponent.empty() && exponent.front() == '-';
  if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
    exponent.remove_prefix(1);
  if (exponent.empty() || exponent.size() > 3) {
    model::broken_invariant("binary64 scientific exponent has one to three digits");
  }
  for (char c : exponent) {
    if (!is_digit(c)) model::broken_invariant("scientific exponent is a signed decimal integer");
    result.exponent = result.exponent * 10 + (c - '0');
  }
  if (negative) result.exponent = -result.exponent;
  return result;
}

// The general form at precision 17, as C's "%.17g" writes it.
void append_double(std::string& out, double value) {
  // NaN and zero need signbit, as comparing either with zero cannot reveal its sign.
  if (std::isnan(value)) {
    out += std::signbit(value) ? "-nan" : "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  if (value == 0.0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  // Zero, infinities and NaN must be gone by now: the split requires a nonzero first digit and an
  // exponent. The sign is dropped here and written separately.
  const ScientificDigits sci = scientific_digits(std::fabs(value));
  const std::array<char, 17>& d = sci.digits;
  const int e = sci.exponent;
  // Significant digits left once trailing zeros are dropped (at least one).
  int kept = 17;
  while (kept > 1 && d[kept - 1] == '0') --kept;

  if (value < 0) out.push_back('-');
  // The exponent is the one after rounding to seventeen digits, as "%g" requires. 1e16 stays fixed
  // as "10000000000000000"; 1e17 becomes "1e+17".
  if (e < -4 || e > 16) {
    out.push_back(d[0]);
    if (kept > 1) {
      out.push_back('.');
      out.append(d.data() + 1, d.data() + kept);
    }
    out.push_back('e');
    out.push_back(e < 0 ? '-' : '+');
    const int magnitude = e < 0 ? -e : e;
    // C writes at least two exponent digits, so 0.00001 ends in "e-05"; three-digit exponents pass
    // unchanged.
    if (magnitude < 10) out.push_back('0');
    append_u32(out, static_cast<std::uint32_t>(magnitude));
  } else if (e >= 0) {
    // Takes all digits before the point, including zeros that were not kept: 100 has one kept
    // digit and exponent 2, and prints "100". The exponent is at most 16 here, so the range stays
    // inside the seventeen digits.
    out.append(d.data(), d.data() + e + 1);
    if (e + 1 < kept) {
      out.push_back('.');
      out.append(d.data() + e + 1, d.data() + kept);
    }
  } else {
    out += "0.";
    // For 0.03125 the exponent is -2, so one zero precedes the digits 3125.
    out.append(static_cast<std::size_t>(-e - 1), '0');
    out.append(d.data(), d.data() + kept);
  }
}

template <class T>
void append_list(std::string& out, const std::vector<T>& items) {
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    if constexpr (std::is_same_v<T, std::int32_t>) {
      append_i32(out, items[i]);
    } else {
      // Commas inside an item are not marked, so the items "a,b" and "c" print as "[a,b,c]" and
      // the list cannot be split back reliably.
      out += items[i].view();
    }
  }
  out.push_back(']');
}

}  // namespace

std::string format_property_value(const model::PropertyValue& value) {
  std::string out;
  std::visit(
      [&out](const auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, model::PropertyText>) {
          out = payload.str();
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          append_i32(out, payload);
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
          append_u32(out, payload);
        } else if constexpr (std::is_same_v<T, double>) {
          // Room for the longest form: sign, seventeen digits, point and an exponent such as
          // "e-308" make 24 characters.
          out.reserve(24);
          append_double(out, payload);
        } else if constexpr (std::is_same_v<T, bool>) {
          out.push_back(payload ? '1' : '0');
        } else {
          // Takes the list payloads. A payload type added later would also land here and must be
          // given its own branch unless it is a vector that append_list can print.
          append_list(out, payload);
        }
      },
      value.payload());
  return out;
}

std::string i32_to_decimal_string(std::int32_t value) {
  std::string out;
  append_i32(out, value);
  return out;
}

}  // namespace tarvex::core
