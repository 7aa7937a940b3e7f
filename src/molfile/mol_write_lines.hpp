// Pieces the V2000 and V3000 block writers share: fixed-column numbers,
// property reads with the writer's errors, the atom facts both blocks
// print (valence field, parity, radical code), the query rows of an atom or
// bond and each bond's stereo mark. Internal to the molblock writer.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/stereo/bond_stereo_marking.hpp"
#include "molfile/mol_write_errors.hpp"
#include "molfile/mol_write.hpp"

namespace tarvex::molfile::write_detail {

// Appends the text [first, end) right-aligned in `width` columns, in one
// append: the `room` bytes before `first` are free for the blanks.
inline void append_right_aligned(std::string& out, char* first, const char* end,
                                 std::size_t room, std::size_t width) {
  const auto length = static_cast<std::size_t>(end - first);
  if (length < width) {
    const std::size_t pad = width - length;
    if (pad > room) {
      out.append(pad, ' ');
    } else {
      first -= pad;
      std::fill(first, first + pad, ' ');
    }
  }
  out.append(first, static_cast<std::size_t>(end - first));
}

// I(w): the decimal value right-aligned in `width` columns (wider values
// whole).
template <class Integer>
void append_int(std::string& out, Integer value, std::size_t width) {
  constexpr std::size_t kPadRoom = 32;
  char buffer[kPadRoom + 24];
  char* const digits = buffer + kPadRoom;
  const auto [end, ec] = std::to_chars(digits, buffer + sizeof buffer, value);
  (void)ec;
  append_right_aligned(out, digits, end, kPadRoom, width);
}

// The value in fixed notation with `decimals` digits after the point,
// correctly rounded, right-aligned in `width` columns (0: no padding).
// A value that rounds to zero is written as zero, without a sign.
void append_fixed(std::string& out, double value, int decimals, std::size_t width);
// The same with the sign of the value kept ("-0.000" for -0.0).
void append_exact_fixed(std::string& out, double value, int decimals, std::size_t width);

namespace fixed_detail {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr std::uint64_t kPowersOfTen[] = {1ULL,          10ULL,          100ULL,
                                                 1000ULL,       10000ULL,       100000ULL,
                                                 1000000ULL,    10000000ULL,    100000000ULL,
                                                 1000000000ULL, 10000000000ULL};

}  // namespace fixed_detail

// A value the fast conversion decides (the text `append_exact_fixed` gives
// without padding): its magnitude in units of the last decimal and its sign.
// Inline, as it runs three times per atom line.
struct FastFixed {
  std::uint32_t magnitude = 0;
  int decimals = 0;
  bool negative = false;

  // The length of the text.
  [[nodiscard]] std::size_t length() const {
    int digits = 1;
    while (digits < 10 && magnitude >= fixed_detail::kPowersOfTen[digits]) ++digits;
    const auto whole = static_cast<std::size_t>(std::max(1, digits - decimals));
    return (negative ? 1 : 0) + whole + fraction_length();
  }
  // Whether the text is at most `width` bytes long.
  [[nodiscard]] bool fits(std::size_t width) const {
    const std::size_t fixed_part = (negative ? 1 : 0) + fraction_length();
    if (width < fixed_part + 1) return false;
    // At most this many digits fit, the decimals included.
    const std::size_t digits = static_cast<std::size_t>(decimals) + (width - fixed_part);
    return digits >= 10 || magnitude < fixed_detail::kPowersOfTen[digits];
  }
  // Writes the text so that it ends at `end`; its first byte. Two digits per
  // step.
  char* write_backwards(char* end) const {
    char* first = end;
    std::uint32_t rest = magnitude;
    const auto pair = [&](std::uint32_t value) {
      first -= 2;
      first[0] = fixed_detail::kDigitPairs[2 * value];
      first[1] = fixed_detail::kDigitPairs[2 * value + 1];
    };
    if (decimals == 4) {
      // The molfile coordinate: divisions by constants.
      const std::uint32_t fraction = rest % 10000;
      rest /= 10000;
      pair(fraction % 100);
      pair(fraction / 100);
      *--first = '.';
    } else {
      int k = decimals;
      for (; k >= 2; k -= 2) {
        pair(rest % 100);
        rest /= 100;
      }
      if (k == 1) {
        *--first = static_cast<char>('0' + rest % 10);
        rest /= 10;
      }
      if (decimals > 0) *--first = '.';
    }
    while (rest >= 100) {
      pair(rest % 100);
      rest /= 100;
    }
    if (rest >= 10) {
      pair(rest);
    } else {
      *--first = static_cast<char>('0' + rest);
    }
    if (negative) *--first = '-';
    return first;
  }

 private:
  [[nodiscard]] std::size_t fraction_length() const {
    return decimals > 0 ? 1 + static_cast<std::size_t>(decimals) : 0;
  }
};

// None when only the exact conversion decides: more than 8 decimals, 2^32
// units of the last decimal or more (or not finite), or a scaled value so
// near a rounding tie that the product in doubles may be on the wrong side
// of it.
inline std::optional<FastFixed> fast_fixed(double value, int decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  if (decimals < 0 || decimals > 8) return std::nullopt;
  const double scaled = std::fabs(value * kScale[decimals]);
  // Below 2^32 units the product is within half a unit in its last place
  // (2^-22) of the exact product: unless that is within 1e-6 of a tie, both
  // round the same way, to a number of 32 bits. Larger products (and NaN)
  // take the exact conversion.
  if (!(scaled < 4294967295.0)) return std::nullopt;
  // Away from a tie, rounding half up is rounding to nearest; adding 0.5 to
  // a number below 2^32 is exact.
  const auto magnitude = static_cast<std::uint32_t>(scaled + 0.5);
  if (std::fabs(std::fabs(scaled - static_cast<double>(magnitude)) - 0.5) < 1e-6) {
    return std::nullopt;
  }
  return FastFixed{magnitude, decimals, std::signbit(value)};
}

// The text `append_exact_fixed` gives without padding, written backwards so
// that it ends at `end` (at least 32 bytes of room before it): its first
// byte. Null when the fast conversion cannot decide: more than 8 decimals, a
// value of 1e9 or more (or not finite), or a scaled value so near a rounding
// tie that the product in doubles may be on the wrong side of it.
char* fast_fixed_backwards(char* end, double value, int decimals);

namespace fixed_detail {

// Half a unit of each decimal place, made by repeated division by ten.
inline constexpr auto kHalfUnits = [] {
  std::array<double, 32> halves{};
  double unit = 1.0;
  for (double& half : halves) {
    half = 0.5 * unit;
    unit /= 10.0;
  }
  return halves;
}();

double half_unit_far(int decimals);

}  // namespace fixed_detail

// Half a unit of the last written decimal: values below it round to zero.
inline double half_unit(int decimals) {
  if (decimals >= 0 && decimals < static_cast<int>(fixed_detail::kHalfUnits.size())) {
    return fixed_detail::kHalfUnits[static_cast<std::size_t>(decimals)];
  }
  return fixed_detail::half_unit_far(decimals);
}

// Builds the text of a block in a small buffer and hands it to the string
// in pieces of a few hundred bytes: the fields of a molblock line are a few
// bytes each, and appending each one to the string costs more than writing
// it. Everything put is in `out` once the writer is flushed or destroyed.
class LineWriter {
 public:
  explicit LineWriter(std::string& out) : out_(out), unwinding_(std::uncaught_exceptions()) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  // The last flush may fail for want of memory like any other; when the
  // writer goes with an exception already on its way (the text is then
  // abandoned), nothing is flushed, since a second exception would end the
  // process.
  ~LineWriter() noexcept(false) {
    if (std::uncaught_exceptions() == unwinding_) flush();
  }

  // Room for `count` bytes (at most 512) at the end of what was put, which
  // the caller fills.
  char* extend(std::size_t count) {
    if (kSize - used_ < count) flush();
    char* const at = buffer_ + used_;
    used_ += count;
    return at;
  }
  void put(char c) {
    if (used_ == kSize) flush();
    buffer_[used_++] = c;
  }
  // A literal: its length is known, so the copy is a few moves.
  template <std::size_t N>
  void put(const char (&literal)[N]) {
    constexpr std::size_t length = N - 1;
    if (length > kSize - used_) flush();
    std::memcpy(buffer_ + used_, literal, length);
    used_ += length;
  }
  void put(std::string_view text) {
    if (text.size() > kSize - used_) {
      flush();
      if (text.size() > kSize) {
        out_.append(text);
        return;
      }
    }
    std::copy(text.begin(), text.end(), buffer_ + used_);
    used_ += text.size();
  }
  // Three columns from a four-byte row whose last byte is free to overwrite.
  void columns3(const char* four) {
    if (kSize - used_ < 4) flush();
    std::memcpy(buffer_ + used_, four, 4);
    used_ += 3;
  }
  // `count` blanks.
  void blanks(std::size_t count) {
    if (count > kSize - used_) {
      flush();
      if (count > kSize) {
        out_.append(count, ' ');
        return;
      }
    }
    std::fill(buffer_ + used_, buffer_ + used_ + count, ' ');
    used_ += count;
  }
  // A value below 1000 right-aligned in three columns, from the table
  // (four bytes, the last a blank).
  static const char* three_columns(std::uint64_t value) { return &kThreeColumns[4 * value]; }
  // `append_int`: the decimal value right-aligned in `width` columns.
  template <class Integer>
  void integer(Integer value, std::size_t width) {
    // Most fields of a V2000 block are three columns wide and hold small
    // numbers: those come from a table.
    if (width == 3 && kSize - used_ >= 4 && fits_three_columns(value)) {
      std::memcpy(buffer_ + used_, &kThreeColumns[4 * static_cast<std::size_t>(value)], 4);
      used_ += 3;
      return;
    }
    // No padding (V3000 fields): the digits of the same rows.
    if (width == 0 && kSize - used_ >= 4 && fits_three_columns(value)) {
      const auto v = static_cast<std::size_t>(value);
      const std::size_t digits = v >= 100 ? 3 : v >= 10 ? 2 : 1;
      std::memcpy(buffer_ + used_, &kThreeColumns[4 * v + 3 - digits], 4);
      used_ += digits;
      return;
    }
    // Two columns (a bond's stereo code): the last two of the same rows.
    if (width == 2 && kSize - used_ >= 2 && fits_three_columns(value) && value < 100) {
      std::memcpy(buffer_ + used_, &kThreeColumns[4 * static_cast<std::size_t>(value) + 1], 2);
      used_ += 2;
      return;
    }
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    field(digits, static_cast<std::size_t>(end - digits), width);
  }
  // `append_fixed` and `append_exact_fixed`.
  void fixed(double value, int decimals, std::size_t width) {
    if (std::fabs(value) < half_unit(decimals)) {
      // The z column of every 2D layout.
      if (decimals == 4 && width == 10) {
        put("    0.0000");
        return;
      }
      value = 0.0;
    }
    exact_fixed(value, decimals, width);
  }
  void exact_fixed(double value, int decimals, std::size_t width) {
    const auto parts = fast_fixed(value, decimals);
    // Blanks and digits go straight into the buffer: 32 blanks first (one
    // fixed-size copy), the digits over their end. The text of a fast value
    // is at most 20 bytes.
    if (parts && width <= 32) {
      if (kSize - used_ < 32) flush();
      char* const at = buffer_ + used_;
      if (parts->fits(width)) {
        static constexpr char kBlanks[33] = "                                ";
        std::memcpy(at, kBlanks, 32);
        parts->write_backwards(at + width);
        used_ += width;
      } else {
        // Longer than its field (or no field): written whole.
        const std::size_t length = parts->length();
        parts->write_backwards(at + length);
        used_ += length;
      }
      return;
    }
    exact_fixed_slow(value, decimals, width);
  }

  // The length the output has with everything put so far.
  [[nodiscard]] std::size_t position() const { return out_.size() + used_; }
  // Drops what was put after `position`.
  void truncate(std::size_t position) {
    if (position >= out_.size()) {
      used_ = std::min(used_, position - out_.size());
      return;
    }
    used_ = 0;
    out_.resize(position);
  }
  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kSize = 512;

  // "  0", "  1", ... "999", four bytes apart.
  static constexpr auto kThreeColumns = [] {
    std::array<char, 4000> table{};
    for (std::size_t v = 0; v < 1000; ++v) {
      table[4 * v] = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
      table[4 * v + 1] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
      table[4 * v + 2] = static_cast<char>('0' + v % 10);
      table[4 * v + 3] = ' ';
    }
    return table;
  }();
  template <class Integer>
  static bool fits_three_columns(Integer value) {
    if constexpr (std::is_signed_v<Integer>) {
      if (value < 0) return false;
    }
    return value < 1000;
  }

  // A short text (at most 40 bytes) right-aligned in `width` columns.
  void field(const char* text, std::size_t length, std::size_t width) {
    const std::size_t pad = length < width ? width - length : 0;
    if (pad + length > kSize - used_) [[unlikely]] {
      field_slow(text, length, pad);
      return;
    }
    char* const at = buffer_ + used_;
    for (std::size_t i = 0; i < pad; ++i) at[i] = ' ';
    std::memcpy(at + pad, text, length);
    used_ += pad + length;
  }
  void field_slow(const char* text, std::size_t length, std::size_t pad);
  void exact_fixed_slow(double value, int decimals, std::size_t width);

  std::string& out_;
  std::size_t used_ = 0;
  int unwinding_;  // exceptions on their way when the writer was made
  char buffer_[kSize];
};

// T(w): the text cut to `width` bytes or padded with blanks to it.
void append_padded(std::string& out, std::string_view text, std::size_t width);

// The text of a property value (never fails).
std::string property_text(const model::PropertyValue& value);

// A property read as an unsigned 32-bit number (UnsignedProperty on failure).
std::expected<std::uint32_t, errors::MolWriteError> read_u32(const model::PropertyValue& value);

// An atom or bond property read as a signed 32-bit number; 0 when absent. A
// UInt beyond the signed range is `UnsignedPropertyOverflow`.
std::expected<std::int32_t, errors::MolWriteError> read_i32_property(
    const model::PropertyStore& store, std::string_view key, std::optional<std::uint64_t> atom,
    std::optional<std::uint64_t> bond);

// The same read of a value already looked up (null: absent).
std::expected<std::int32_t, errors::MolWriteError> read_i32_value(
    const model::PropertyValue* value, std::string_view key, std::optional<std::uint64_t> atom,
    std::optional<std::uint64_t> bond);

// The atom properties the V2000 lines read, found in one pass over the store.
struct AtomWriteKeys {
  const model::PropertyValue* rlabel = nullptr;     // "_MolFileRLabel"
  const model::PropertyValue* role = nullptr;       // "molRxnRole"
  const model::PropertyValue* component = nullptr;  // "molRxnComponent"
  const model::PropertyValue* value = nullptr;      // "molFileValue"
  const model::PropertyValue* alias = nullptr;      // "molFileAlias"
  const model::PropertyValue* pxa = nullptr;        // "_MolFile_PXA"
  [[nodiscard]] bool empty() const {
    return rlabel == nullptr && role == nullptr && component == nullptr && value == nullptr &&
           alias == nullptr && pxa == nullptr;
  }
};
AtomWriteKeys atom_write_keys(const model::PropertyStore& store);
// Whether some key of the store has the length and first letter of one of
// those keys: most atoms carry only keys of their own (ranks, say), which
// this tells without the full pass.
inline bool may_hold_atom_write_keys(const model::PropertyStore& store) {
  for (const auto& [key, value] : store.pairs()) {
    const std::string_view name = key.view();
    const std::size_t size = name.size();
    if (size < 10 || size > 15) continue;
    if (name[0] == 'm' && (size == 10 || size == 12 || size == 15)) return true;
    if (name[0] == '_' && (size == 12 || size == 14)) return true;
  }
  return false;
}

// An element's symbol padded with blanks to three columns, in four bytes
// (the last one free), for atomic numbers 1 to 118; null for any other
// number. Inline: every atom line asks it.
using ElementColumnRows = std::array<std::array<char, 4>, 119>;
const ElementColumnRows& element_symbol_column_rows();
inline const char* element_symbol_columns(std::uint32_t atomic_number) {
  static const ElementColumnRows& rows = element_symbol_column_rows();
  if (atomic_number >= rows.size() || rows[atomic_number][0] == '\0') return nullptr;
  return rows[atomic_number].data();
}

// The atom's symbol as `mol_block_atom_symbol` gives it unpadded; an
// element's symbol comes straight from the table, any other symbol is made
// in `scratch`. `has_rlabel`: the atom has the property "_MolFileRLabel".
std::expected<std::string_view, errors::MolWriteError> atom_symbol_view(
    const model::Atom& atom, const model::QueryAtom* query, bool has_rlabel, std::string& scratch);

// A detached line-writer failure as the writer's error.
errors::MolWriteError detached(errors::DetachedWriteError error);

// The query row of an atom or bond, when the molecule is a query record and
// the row is a query (not a plain row).
const model::QueryAtom* query_atom_of(const PreparedMolBlock& prepared, std::uint64_t atom);
const model::QueryBond* query_bond_of(const PreparedMolBlock& prepared, std::uint64_t bond);

// Neighbours plus stored and implicit hydrogens (negative counts as 0).
std::int64_t total_degree(const PreparedMolBlock& prepared, std::uint64_t atom);

// The organic subset (and dummies), whose default valences a molfile
// leaves implied.
inline bool in_organic_subset(std::uint32_t atomic_number) {
  constexpr std::uint64_t kBits = [] {
    std::uint64_t bits = 0;
    for (const unsigned z : {0, 1, 5, 6, 7, 8, 9, 15, 16, 17, 35, 53}) bits |= std::uint64_t{1} << z;
    return bits;
  }();
  return atomic_number < 64 && ((kBits >> atomic_number) & 1) != 0;
}

// The V2000 valence field (0 for none; 15 for a valence of zero). A field
// that would have the reader work out other radicals than the atom's is
// left out where the reader gives the atom its hydrogens again without it.
std::expected<std::uint32_t, errors::MolWriteError> valence_field_in_general(
    const PreparedMolBlock& prepared, std::uint64_t atom);
// Inline for the common atom, which writes none: no radical, not a query,
// of the organic subset with its hydrogens implied.
inline std::expected<std::uint32_t, errors::MolWriteError> valence_field(
    const PreparedMolBlock& prepared, std::uint64_t atom) {
  const model::Atom& row = prepared.topology().atoms[atom];
  if (row.body.radical_electrons == 0 && prepared.query == nullptr && !row.body.no_implicit &&
      in_organic_subset(row.atomic_number)) {
    return 0u;
  }
  return valence_field_in_general(prepared, atom);
}

// The parity of every atom from 3D coordinates; empty without them (every
// parity is then 0), which spares the row for a 2D layout.
std::vector<std::uint8_t> atom_parities(const PreparedMolBlock& prepared);
inline std::uint8_t parity_of(const std::vector<std::uint8_t>& parities, std::uint64_t atom) {
  return parities.empty() ? 0 : parities[atom];
}

// 2 for an odd, 3 for an even number of radical electrons; 0 when the atom
// has none, or when its valence field is 15 (it stands alone with no
// hydrogens, and the reader works its radicals out from its shell).
std::uint32_t radical_code(const PreparedMolBlock& prepared, std::uint64_t atom,
                           std::uint32_t valence_field);

// The molecule's chiral flag ("_MolFileChiralFlag", 0 when absent).
std::expected<std::uint32_t, errors::MolWriteError> chiral_flag(const PreparedMolBlock& prepared);

// Why `text` cannot end a line that the reader gives back as written, or
// none: a line feed inside would split it, and a reader drops a carriage
// return at the end of a line.
std::optional<std::string_view> line_text_fault(std::string_view text);

// `text` followed by a line feed, or, when `check` is set and it would not
// read back (`line_text_fault`), `UnwritableText` naming `line`.
std::expected<void, errors::MolWriteError> append_text_line(std::string& out, std::string_view text,
                                                            std::string_view line, bool check);

// The three header lines, each ending in a line feed: the title, the
// program line and the comment line, each refused when its text would not
// read back (unless the block's texts go unchecked).
std::expected<void, errors::MolWriteError> append_header(std::string& out,
                                                         const PreparedMolBlock& prepared);

// The stereo mark of every bond, in bond order, made once for the two
// places a block writer reports marking failures: before the header (the
// direction check, where a bond is marked without the wedge choice) and at
// the bond block (the marks themselves).
struct BondMarks {
  std::vector<core::BondStereoMarking> marks;
  // The first failure of a mark made without the wedge choice.
  std::optional<errors::MolWriteError> check_failure;
  // The first failure of a mark, or none when every bond has its mark.
  std::optional<errors::MolWriteError> failure;
};
BondMarks bond_marks(const PreparedMolBlock& prepared);

// The type code of a plain bond: 1-3 by order (4 for an aromatic single or
// double), 4 aromatic, 9 dative, 1 zero order, 10 hydrogen where
// `hydrogen_code` (V3000 writes it, V2000 has no code for it), else 0.
// Inline: every bond line of a block asks it.
inline std::uint32_t plain_bond_type(const model::Bond& bond, bool hydrogen_code) {
  using model::BondOrder;
  switch (bond.order) {
    case BondOrder::Single:
      return bond.is_aromatic ? 4 : 1;
    case BondOrder::Double:
      return bond.is_aromatic ? 4 : 2;
    case BondOrder::Triple:
      return 3;
    case BondOrder::Aromatic:
      return 4;
    case BondOrder::Hydrogen:
      return hydrogen_code ? 10 : 0;
    case BondOrder::Dative:
      return 9;
    case BondOrder::Zero:
      return 1;
    default:
      return 0;
  }
}

// The code a bond's ZBO entry (the "M  ZBO" line, the ZBO data group of
// V3000) gives for a plain bond whose order the bond block has no type for
// (quadruple, one and a half, ionic, ...): the order's number, from which
// the reader takes the order back, as the atoms' hydrogens depend on it.
// 0 for a bond the bond block holds, an unspecified one among them.
inline std::uint32_t unheld_order_code(const model::Bond& bond, bool hydrogen_code) {
  if (bond.order == model::BondOrder::Unspecified || plain_bond_type(bond, hydrogen_code) != 0) {
    return 0;
  }
  return static_cast<std::uint32_t>(bond.order);
}

// What a bond line lists besides its stereo: the atoms, the one its mark
// starts at first, the type code (a query bond's, else `plain_type`) and a
// query bond's ring test code (0 for none).
struct BondLineFields {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::uint32_t type = 0;
  std::uint32_t topology = 0;
};
BondLineFields query_bond_line_fields(const PreparedMolBlock& prepared, std::uint64_t bond,
                                      const core::BondStereoMarking& mark,
                                      std::uint32_t plain_type);
// Inline for the bond lines of a molecule that is no query; `row` is the
// topology's row of `bond`, which the caller has at hand.
inline BondLineFields bond_line_fields(const PreparedMolBlock& prepared, const model::Bond& row,
                                       std::uint64_t bond, const core::BondStereoMarking& mark,
                                       std::uint32_t plain_type) {
  if (prepared.query != nullptr) return query_bond_line_fields(prepared, bond, mark, plain_type);
  return {mark.reverse ? row.end.value : row.begin.value,
          mark.reverse ? row.begin.value : row.end.value, plain_type, 0};
}

// Whether the bond was aromatic in the input.
bool was_aromatic(const PreparedMolBlock& prepared, std::uint64_t bond);

// A query bond's ring test: 1 ring, 2 chain, 0 none.
std::uint32_t bond_topology_code(const model::BondPredicate& predicate);

// A query bond's type code (5 to 8), or 0 when the order decides.
std::uint32_t query_bond_type_code(const model::BondPredicate& predicate);

// The element symbol of an atomic number, or `Value` "Atomic number not found".
std::expected<std::string_view, errors::MolWriteError> element_symbol(std::uint32_t atomic_number);

// The atom's query row is one of the symbol forms A, Q or R (its own element
// or an And led by an element).
bool is_symbol_query(const model::QueryAtom& query);

// The atom's query row is "A" (any heavy atom) or "Q" (any hetero atom).
bool is_a_or_q_query(const model::QueryAtom& query);

// Collects the atomic numbers of an Or of element tests (false for any other
// child).
bool collect_numbers(const model::AtomPredicate& predicate, std::vector<std::uint8_t>& out);
bool is_any_heavy(const model::AtomPredicate& predicate);
bool is_hetero(const model::AtomPredicate& predicate);

}  // namespace tarvex::molfile::write_detail
