// The small readers every molfile line reader shares.
//
// Lines: a molblock is cut at line feeds into slices; the line cursor counts
// the lines a reader has examined (only ever raised) and raises the
// needs-more-input flag when the text ended before the block did, which is
// how the streaming SD reader learns to read further lines.
//
// Fixed-column fields: positions are 0-based byte offsets into a line without
// its line ending; a field [pos, pos + width) is cut at the end of the line.
// `read_int_field` is lenient (blank and missing fields read 0),
// `read_unsigned_field` strict (a blank field is an error). Line numbers in
// messages are 1-based.
//
// Also here: the 1-based atom-number check, the 2D/3D decision of a read
// conformer, the query-atom symbols (A, Q, X, M and their H forms), the
// generic-group labels and the stereo-care flag of an atom.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "molfile/molfile_errors.hpp"
#include "model/property_value.hpp"
#include "model/query_predicate.hpp"

namespace tarvex::molfile {

using errors::MolfileReadError;

template <class T>
using ReadResult = std::expected<T, MolfileReadError>;

// How far a reader got through the lines of a molblock.
struct LineCursor {
  // Lines examined, up to and including the last one; never lowered.
  std::uint64_t consumed = 0;
  // The text ended before the block was complete.
  bool needs_more_input = false;
  // Where the line after the consumed ones starts in the text (its size
  // when none follows), when the reader knows it from its own split.
  std::optional<std::size_t> consumed_bytes;

  void raise_to(std::uint64_t count) {
    if (count > consumed) consumed = count;
  }
};

// The offset of the first line feed in data[from, end), or `end` when there
// is none. Inline and sixteen bytes at a time: molblock lines are short, and
// a call per line would cost as much as the search.
inline std::size_t find_line_feed(const char* data, std::size_t from, std::size_t end) {
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  for (; from + 16 <= end; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
    if (mask != 0) return from + static_cast<std::size_t>(std::countr_zero(mask));
  }
#endif
  for (; from < end; ++from) {
    if (data[from] == '\n') return from;
  }
  return end;
}

// The lines of a molblock: cut at line feeds, each without its line feed and
// a carriage return just before it; no empty line after a final line feed.
// A last line without line feed keeps a trailing carriage return.
std::vector<std::string_view> split_mol_block_lines(std::string_view text);
// The same into `lines` (emptied first), keeping its buffer.
void split_mol_block_lines(std::string_view text, std::vector<std::string_view>& lines);

// The line without one trailing carriage return. Inline with the two
// below: the readers call them for every line and field.
inline std::string_view strip_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The field [pos, pos + width) cut at the end of the line.
inline std::string_view field_at(std::string_view line, std::size_t pos, std::size_t width) {
  if (pos >= line.size()) return {};
  return std::string_view(line.data() + pos, std::min(width, line.size() - pos));
}

// Lenient signed field: missing, empty or blank reads 0; a leading '+' reads
// 0; digits are read up to the first other byte; out of the signed range
// reads 0. Bytes other than digits, blanks, '+' and '-' fail with
// "Cannot convert '{field}' to int on line {n}".
ReadResult<std::int32_t> read_int_field(std::string_view line, std::size_t pos, std::size_t width,
                                        std::uint64_t line_number);

// Strict unsigned field: trimmed of blanks, an optional sign and at least
// one digit, at most 4294967295; a leading '-' negates modulo 2^32. Anything
// else fails with "Cannot convert '{field}' to unsigned int on line {n}".
ReadResult<std::uint32_t> read_unsigned_field(std::string_view line, std::size_t pos,
                                              std::size_t width, std::uint64_t line_number);

// The entries of a counted property line ("M  ZCH", "M  RBC", ...): the
// count in columns 7-9, then entries of 8 columns, a number and a value.
// Calls `apply(number, value)` entry by entry, stopping at its first error;
// a value field that is missing or blank reads `absent`, a present one is
// read as `read_int_field` (signed `Value`) or `read_unsigned_field` reads it.
template <class Value, class Apply>
ReadResult<void> for_each_counted_entry(std::string_view line, std::uint64_t line_number,
                                        Value absent, Apply&& apply) {
  auto count = read_unsigned_field(line, 6, 3, line_number);
  if (!count) return std::unexpected(std::move(count.error()));
  for (std::uint64_t k = 0; k < *count; ++k) {
    const std::size_t base = static_cast<std::size_t>(8 * k);
    auto number = read_unsigned_field(line, 9 + base, 4, line_number);
    if (!number) return std::unexpected(std::move(number.error()));
    Value value = absent;
    if (line.size() >= 17 + base && line.substr(13 + base, 4) != "    ") {
      auto read = [&] {
        if constexpr (std::is_signed_v<Value>) {
          return read_int_field(line, 13 + base, 4, line_number);
        } else {
          return read_unsigned_field(line, 13 + base, 4, line_number);
        }
      }();
      if (!read) return std::unexpected(std::move(read.error()));
      value = *read;
    }
    if (auto applied = apply(*number, value); !applied) return applied;
  }
  return {};
}

// `read_int_field` on a whole text, reporting a bad byte as a flag.
struct LeadingInt {
  bool bad_character = false;
  std::int32_t value = 0;
};
LeadingInt parse_leading_int(std::string_view text);

// A coordinate field: the value `core::parse_float_text` gives, computed
// directly for the plain "[-]digits[.digits]" spelling of molfiles (one
// correctly rounded division) and through the general reader otherwise.
double read_decimal(std::string_view text);

// The 0-based row of a 1-based atom number, or
// "Atom index {n} out of range on line {line}".
ReadResult<std::size_t> atom_by_number(std::uint64_t atom_count, std::int32_t number,
                                       std::uint64_t line_number);

// True when a point lies off the z = 0 plane by more than 0.001, else when
// the program line (line 2) carries "3D"/"3d" in columns 21-22 and
// `suppress` is clear.
bool conformer_is_3d(std::string_view program_line,
                     std::span<const std::array<double, 3>> points, bool suppress);

// The predicate of a query-atom symbol (A, AH, Q, QH, X, XH, M, MH), or none.
std::optional<model::AtomPredicate> query_symbol_predicate(std::string_view symbol);

// `model::Element::from_symbol` through a table of the one- and
// two-letter symbols (an atom line asks once or twice per atom).
std::optional<std::uint8_t> element_from_symbol(std::string_view symbol);

// Whether the text is one of the generic-group labels ("G", "ALK", "Alkyl",
// "Heteroaryl", ...), compared case-sensitively.
bool is_generic_group_label(std::string_view text);

// Whether `molStereoCare` holds a true value: a text read as a non-zero
// integer, a non-zero Int, or a non-zero UInt below 2^31.
bool stereo_care_of(const model::PropertyStore& store);

// The message of the atom-line and bond-line readers:
// "Cannot convert '{field}' to unsigned int on line {n}".
MolfileReadError unsigned_field_error(std::string_view field, std::uint64_t line_number);

// Decimal text of a signed number ("-5").
std::string decimal(std::int64_t value);

// Trimmed of ASCII white space (tab, line feed, vertical tab, form feed,
// carriage return, blank) at both ends, or at the end only.
inline bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline std::string_view trim_ascii_end(std::string_view text) {
  while (!text.empty() && is_c_space(text.back())) text.remove_suffix(1);
  return text;
}
inline std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_c_space(text.front())) text.remove_prefix(1);
  return trim_ascii_end(text);
}

// ASCII upper-case copy.
std::string ascii_upper(std::string_view text);

// Writes one diagnostic line (the text and a line feed) to standard error.
void write_diagnostic(std::string_view text);

}  // namespace tarvex::molfile
