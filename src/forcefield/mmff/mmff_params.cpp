/*
 * Turns the tab-separated MMFF parameter texts into typed tables and answers lookups by type on
 * them. An accessor such as mmff_bond_table() gives its embedded text to a parse function, which
 * runs through parse_param_table and for_each_param_row; these pass each data line, as a
 * ParamFields, to a row lambda that reads the fields in column order and fills the table. The
 * first bad field or blank line ends the parse, and its error travels back in place of the table.
 * Parallel vectors share one row index, and the binary searches depend on the row order of the
 * text.
 */
#include "forcefield/mmff/mmff_params.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tarvex::embedded {
// A const at namespace scope has internal linkage by default, so the definitions of these views
// must be extern too, or the link fails. Only the oop and tor texts come in two forms; the other
// tables serve both variants.
extern const std::string_view mmff_prop_par;
extern const std::string_view mmff_def_par;
extern const std::string_view mmff_pbci_par;
extern const std::string_view mmff_chg_par;
extern const std::string_view mmff_bond_par;
extern const std::string_view mmff_bndk_par;
extern const std::string_view mmff_stbn_par;
extern const std::string_view mmff_dfsb_par;
extern const std::string_view mmff_angle_par;
extern const std::string_view mmff_oop_par;
extern const std::string_view mmffs_oop_par;
extern const std::string_view mmff_tor_par;
extern const std::string_view mmffs_tor_par;
extern const std::string_view mmff_vdw_par;
extern const std::string_view mmff_herschbach_laurie_par;
extern const std::string_view mmff_cov_rad_pau_ele_par;
}  // namespace tarvex::embedded

namespace tarvex::forcefield {

std::optional<MmffVariant> mmff_variant_from_text(std::string_view text) {
  if (text == "MMFF94") return MmffVariant::Mmff94;
  if (text == "MMFF94s") return MmffVariant::Mmff94s;
  return std::nullopt;
}

// Takes off one sign, handles the named values, lets from_chars read the rest and multiplies the
// sign back in, so "-0" gives -0.0. The whole field must be consumed: a blank before or after the
// number makes it no number.
std::optional<double> parse_param_float(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  // from_chars accepts no leading plus, so the sign is removed here for both cases.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // from_chars would itself accept a minus, so without this test "+-5" would read as -5.
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  // The lowercase copy makes the named values case-insensitive and also supplies the terminating
  // null that strtod needs, which a view does not promise.
  std::string lower(body);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const double sign = negative ? -1.0 : 1.0;
  // Whatever stands between the parentheses of nan(...) is accepted. copysign is used because
  // multiplying a NaN by -1 need not change its sign bit.
  if (lower == "nan" || (lower.starts_with("nan(") && lower.ends_with(")"))) {
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  }
  if (lower == "inf" || lower == "infinity") return sign * std::numeric_limits<double>::infinity();
  // Only the decimal notation: digits, one point, an exponent.
  bool digits = false;
  // This checks characters, not their order: hexadecimal is refused at the "x", while "1.2.3"
  // passes here and fails below, where from_chars stops at the second point.
  for (char c : lower) {
    if (c >= '0' && c <= '9') digits = true;
    else if (c != '.' && c != 'e' && c != '+' && c != '-') return std::nullopt;
  }
  if (!digits) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value,
                                         std::chars_format::general);
  // from_chars points past the number even when it is out of range, so this length test holds for
  // that case too. It reports overflow and underflow with the same code and leaves value unset, so
  // strtod has to tell them apart: "1e-400" becomes 0, while "1e400" becomes infinity and is
  // refused.
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as the nearest double; overflow is refused.
    value = std::strtod(lower.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
  } else if (ec != std::errc{}) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return sign * value;
}

namespace {

// The magnitude of an integer field, signed as written, in 32 bits.
std::optional<std::uint32_t> param_unsigned(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A sign with no digits after it is no number.
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps magnitude at or below 4294967295 before the next
    // multiplication by ten, so the 64-bit sum cannot wrap however long the field is.
    if (magnitude > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  auto value = static_cast<std::uint32_t>(magnitude);
  // A minus gives the 32-bit two's complement: "-1" becomes 4294967295, which
  // integer<std::uint8_t>() then cuts to 255.
  return negative ? static_cast<std::uint32_t>(0u - value) : value;
}

// The fields of one data line, read left to right.
class ParamFields {
 public:
  // Holds a view, not a copy, so the text must outlive the reader and the fields it hands out. The
  // table and line are kept only for error reports.
  ParamFields(MmffParamTable table, std::uint64_t line, std::string_view text)
      : table_(table), line_(line), rest_(text) {}

  // Cuts the next non-empty field and its tab off rest_. For "a", two tabs and "b", two calls give
  // "a" and "b", and a third reports a missing token 2, because index_ counts the fields handed
  // out, not the tabs.
  std::expected<std::string_view, MmffParamParseError> next() {
    while (!rest_.empty()) {
      const std::size_t tab = rest_.find('\t');
      // With no tab left, tab is npos and substr takes all that remains.
      const std::string_view field = rest_.substr(0, tab);
      rest_ = tab == std::string_view::npos ? std::string_view{} : rest_.substr(tab + 1);
      if (!field.empty()) {
        ++index_;
        return field;
      }
    }
    return std::unexpected(MmffParamParseError::MissingToken{table_, line_, index_});
  }

  // Keeps the low bits that fit T, so "300" read as std::uint8_t gives 44. Narrowing is not an
  // error; only text that is no 32-bit integer is.
  template <class T>
  std::expected<T, MmffParamParseError> integer() {
    auto field = next();
    if (!field) return std::unexpected(std::move(field.error()));
    auto value = param_unsigned(*field);
    // next() has already counted this field, so index_ - 1 is its position from 0: the first field
    // of a line is token 0. The same count serves real().
    if (!value) {
      return std::unexpected(
          MmffParamParseError::InvalidUnsigned{table_, line_, index_ - 1, std::string(*field)});
    }
    return static_cast<T>(*value);
  }

  std::expected<double, MmffParamParseError> real() {
    auto field = next();
    if (!field) return std::unexpected(std::move(field.error()));
    auto value = parse_param_float(*field);
    if (!value) {
      return std::unexpected(
          MmffParamParseError::InvalidFloat{table_, line_, index_ - 1, std::string(*field)});
    }
    return *value;
  }

 private:
  MmffParamTable table_;
  std::uint64_t line_;
  std::string_view rest_;
  std::uint64_t index_ = 0;
};

// Runs `row` over every data line of `text`; the first error ends the parse.
template <class Row>
std::expected<void, MmffParamParseError> for_each_param_row(MmffParamTable table,
                                                           std::string_view text, Row&& row) {
  std::uint64_t line = 0;
  std::size_t cursor = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', cursor);
    // Only text closed by an LF forms a line, so characters after the last LF are not read, and an
    // empty text succeeds with no rows.
    if (lf == std::string_view::npos) return {};
    std::string_view content = text.substr(cursor, lf - cursor);
    cursor = lf + 1;
    if (content.ends_with('\r')) content.remove_suffix(1);
    ++line;
    // A blank line is an error, not a separator. The CR is dropped first, so a bare CRLF counts as
    // blank too, and line has already been advanced, so the report carries this line's own number.
    if (content.empty()) return std::unexpected(MmffParamParseError::EmptyProcessedLine{table, line, 0});
    if (content.front() == '*') continue;
    ParamFields fields(table, line, content);
    if (auto done = row(fields); !done) return done;
  }
}

// Evaluates expr once, then either leaves the enclosing function with the error or defines var as
// a constant. It expands to several statements, so it must stand in a braced block, never as the
// lone body of an if or a loop. Inside a row lambda the return leaves the lambda, and
// for_each_param_row then stops on the error. The sequence of uses is the column order of the
// text, so they cannot be reordered freely.
#define TARVEX_MMFF_READ(var, expr)                            \
  auto var##_read = (expr);                                    \
  if (!var##_read) return std::unexpected(var##_read.error()); \
  const auto var = *var##_read

// On an error the partly filled table is dropped, so a caller gets either every row or none.
template <class Table, class Row>
MmffParsed<Table> parse_param_table(MmffParamTable which, std::string_view text, Row&& row) {
  Table table;
  auto done = for_each_param_row(which, text, [&](ParamFields& fields) { return row(table, fields); });
  if (!done) return std::unexpected(std::move(done.error()));
  return table;
}

}  // namespace

// A row needs nine integers: the type, then eight values in the order of the MmffProp members,
// which the braces below fill by position. Both vectors grow only after all nine are read, which
// keeps types[n] and props[n] on the same row.
MmffParsed<MmffPropTable> parse_mmff_prop_table(std::string_view text) {
  return parse_param_table<MmffPropTable>(
      MmffParamTable::Prop, text,
      [](MmffPropTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        TARVEX_MMFF_READ(type, f.integer<std::uint8_t>());
        std::array<std::uint8_t, 8> values{};
        for (auto& value : values) {
          TARVEX_MMFF_READ(read, f.integer<std::uint8_t>());
          value = read;
        }
        t.types.push_back(type);
        t.props.push_back(MmffProp{values[0], values[1], values[2], values[3], values[4],
                                   values[5], values[6], values[7]});
        return {};
      });
}

MmffParsed<MmffDefTable> parse_mmff_def_table(std::string_view text) {
  // These two last from row to row, so they live outside the lambda. Capturing them by reference
  // is sound because the lambda runs only during this call.
  std::uint32_t previous = 0;
  bool has_previous = false;
  return parse_param_table<MmffDefTable>(
      MmffParamTable::Def, text,
      [&](MmffDefTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        // The leading symbol must be present, but its text is not kept.
        if (auto symbol = f.next(); !symbol) return std::unexpected(symbol.error());
        TARVEX_MMFF_READ(type, f.integer<std::uint32_t>());
        std::array<std::uint8_t, 4> defaults{};
        for (auto& value : defaults) {
          TARVEX_MMFF_READ(read, f.integer<std::uint8_t>());
          value = read;
        }
        // Only the low eight bits count as the type, so 257 is handled as 1.
        const auto key = static_cast<std::uint8_t>(type);
        // In a run of rows with the same type the first one wins, though the fields of the others
        // must still parse. A type that returns after a different one overwrites its slot instead.
        if (has_previous && key == previous) return {};
        has_previous = true;
        previous = key;
        // Type t is stored at t - 1, so type 0 has no slot.
        if (key == 0) return {};
        // Growing fills the gap with empty slots: if type 5 comes first, the size becomes 5 and
        // slots 0 to 3 stay empty until their rows arrive. find() reports an empty slot as absent.
        if (t.by_type.size() < key) t.by_type.resize(key);
        t.by_type[key - 1] = defaults;
        return {};
      });
}

// The type is neither stored nor checked: the n-th data row is taken as type n. Adding or dropping
// a row in the text therefore shifts the type of every row after it.
MmffParsed<MmffPbciTable> parse_mmff_pbci_table(std::string_view text) {
  return parse_param_table<MmffPbciTable>(
      MmffParamTable::Pbci, text,
      [](MmffPbciTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        // Two leading fields must exist but are not interpreted.
        for (int skipped = 0; skipped < 2; ++skipped) {
          if (auto field = f.next(); !field) return std::unexpected(field.error());
        }
        TARVEX_MMFF_READ(pbci, f.real());
        TARVEX_MMFF_READ(fcadj, f.real());
        t.rows.push_back({pbci, fcadj});
        return {};
      });
}

// Spreads each row over four parallel vectors, pushed only after the last read so that they stay
// equal in length. The rows stay in text order; nothing is sorted here, so the order stated for
// the table has to come from the text.
MmffParsed<MmffChgTable> parse_mmff_chg_table(std::string_view text) {
  return parse_param_table<MmffChgTable>(
      MmffParamTable::Chg, text,
      [](MmffChgTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        TARVEX_MMFF_READ(kind, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(i, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(j, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(bci, f.real());
        t.type_index.push_back(kind);
        t.i.push_back(i);
        t.j.push_back(j);
        t.bci.push_back(bci);
        return {};
      });
}

MmffParsed<MmffBondTable> parse_mmff_bond_table(std::string_view text) {
  return parse_param_table<MmffBondTable>(
      MmffParamTable::Bond, text,
      [](MmffBondTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        TARVEX_MMFF_READ(kind, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(i, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(j, f.integer<std::uint8_t>());
        // The text gives kb before r0 here, the reverse of the bndk text.
        TARVEX_MMFF_READ(kb, f.real());
        TARVEX_MMFF_READ(r0, f.real());
        t.type_index.push_back(kind);
        t.i.push_back(i);
        t.j.push_back(j);
        t.params.push_back({kb, r0});
        return {};
      });
}

MmffParsed<MmffBndkTable> parse_mmff_bndk_table(std::string_view text) {
  return parse_param_table<MmffBndkTable>(
      MmffParamTable::Bndk, text,
      [](MmffBndkTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        TARVEX_MMFF_READ(i, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(j, f.integer<std::uint8_t>());
        // The text has r0 before kb, while MmffBondParams holds kb first, so the push below swaps
        // them. Reading them in the struct's order would exchange the two values without any
        // error, since both are plain floats.
        TARVEX_MMFF_READ(r0, f.real());
        TARVEX_MMFF_READ(kb, f.real());
        t.species_i.push_back(i);
        t.species_j.push_back(j);
        t.params.push_back({kb, r0});
        return {};
      });
}

// The two constants belong to the two directions of one angle, stored as kba_ijk and kba_kji. A
// search that swaps i and k to match a row has to swap the constants as well.
MmffParsed<MmffStbnTable> parse_mmff_stbn_table(std::string_view text) {
  return parse_param_table<MmffStbnTable>(
      MmffParamTable::Stbn, text,
      [](MmffStbnTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        TARVEX_MMFF_READ(kind, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(i, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(j, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(k, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(ijk, f.real());
        TARVEX_MMFF_READ(kji, f.real());
        t.type_index.push_back(kind);
        t.i.push_back(i);
        t.j.push_back(j);
        t.k.push_back(k);
        t.params.push_back({ijk, kji});
        return {};
      });
}

MmffParsed<MmffDfsbTable> parse_mmff_dfsb_table(std::string_view text) {
  return parse_param_table<MmffDfsbTable>(
      MmffParamTable::Dfsb, text,
      [](MmffDfsbTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        // The row numbers are map keys, so they keep all 32 bits instead of being cut to eight.
        TARVEX_MMFF_READ(ir, f.integer<std::uint32_t>());
        TARVEX_MMFF_READ(jr, f.integer<std::uint32_t>());
        TARVEX_MMFF_READ(kr, f.integer<std::uint32_t>());
        TARVEX_MMFF_READ(ijk, f.real());
        TARVEX_MMFF_READ(kji, f.real());
        // operator[] creates the missing inner maps on the way. A triple that occurs twice keeps
        // its last row.
        t.rows[ir][jr][kr] = {ijk, kji};
        return {};
      });
}

// The fields come as i, j, k, but the rows are ordered by j first, so a search has to narrow the j
// column before the others.
MmffParsed<MmffAngleTable> parse_mmff_angle_table(std::string_view text) {
  return parse_param_table<MmffAngleTable>(
      MmffParamTable::Angle, text,
      [](MmffAngleTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        TARVEX_MMFF_READ(kind, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(i, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(j, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(k, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(ka, f.real());
        TARVEX_MMFF_READ(theta0, f.real());
        t.type_index.push_back(kind);
        t.i.push_back(i);
        t.j.push_back(j);
        t.k.push_back(k);
        t.params.push_back({ka, theta0});
        return {};
      });
}

// This text has no type index, so the first field is already i. The texts of both variants go
// through this one function, and mmff_oop_table chooses between them.
MmffParsed<MmffOopTable> parse_mmff_oop_table(std::string_view text) {
  return parse_param_table<MmffOopTable>(
      MmffParamTable::Oop, text,
      [](MmffOopTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        TARVEX_MMFF_READ(i, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(j, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(k, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(l, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(koop, f.real());
        t.i.push_back(i);
        t.j.push_back(j);
        t.k.push_back(k);
        t.l.push_back(l);
        t.koop.push_back(koop);
        return {};
      });
}

// Each row holds five integers and three floats, in the same layout for both variants; six vectors
// grow together.
MmffParsed<MmffTorTable> parse_mmff_tor_table(std::string_view text) {
  return parse_param_table<MmffTorTable>(
      MmffParamTable::Tor, text,
      [](MmffTorTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        TARVEX_MMFF_READ(kind, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(i, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(j, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(k, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(l, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(v1, f.real());
        TARVEX_MMFF_READ(v2, f.real());
        TARVEX_MMFF_READ(v3, f.real());
        t.type_index.push_back(kind);
        t.i.push_back(i);
        t.j.push_back(j);
        t.k.push_back(k);
        t.l.push_back(l);
        t.params.push_back({v1, v2, v3});
        return {};
      });
}

// Reads a text of two record kinds: the first data line holds five constants, and each later one
// describes a type. The order matters because the type rows already use the constants.
std::expected<MmffVdwTable, MmffVdwSourceError> parse_mmff_vdw_table(std::string_view text) {
  bool has_constants = false;
  auto parsed = parse_param_table<MmffVdwTable>(
      MmffParamTable::Vdw, text,
      [&](MmffVdwTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        if (!has_constants) {
          TARVEX_MMFF_READ(power, f.real());
          TARVEX_MMFF_READ(b, f.real());
          TARVEX_MMFF_READ(beta, f.real());
          TARVEX_MMFF_READ(darad, f.real());
          TARVEX_MMFF_READ(daeps, f.real());
          t.constants = {power, b, beta, darad, daeps};
          // Set only after all five constants are read, so a failed constants line leaves it
          // false.
          has_constants = true;
          return {};
        }
        TARVEX_MMFF_READ(type, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(alpha, f.real());
        TARVEX_MMFF_READ(n, f.real());
        TARVEX_MMFF_READ(a, f.real());
        TARVEX_MMFF_READ(g, f.real());
        // da is kept as its first character only. next() never returns an empty field, so front()
        // is valid.
        TARVEX_MMFF_READ(da, f.next());
        t.types.push_back(type);
        // The fifth value, r_star, is worked out here once instead of at each use. With a = 4,
        // alpha = 16 and power = 0.25 it is 4 * 2 = 8.
        t.params.push_back(
            {alpha, n, a, g, a * std::pow(alpha, t.constants.power), da.front()});
        return {};
      });
  // This comes before the header test: a malformed constants line also leaves has_constants false,
  // and its parse error says more than a missing header would.
  if (!parsed) return std::unexpected(MmffVdwSourceError::Table{std::move(parsed.error())});
  // Reached when the text is empty or holds only comments.
  if (!has_constants) return std::unexpected(MmffVdwSourceError::MissingHeader{});
  // Moves the vectors out instead of copying them; the two expected types differ in their error,
  // so parsed itself cannot be returned as it is.
  return std::move(*parsed);
}

// The key is a pair of periodic-table rows, not of atom types, and a and d become a_ij and d_ij by
// position.
MmffParsed<MmffHerschbachLaurieTable> parse_mmff_herschbach_laurie_table(std::string_view text) {
  return parse_param_table<MmffHerschbachLaurieTable>(
      MmffParamTable::HerschbachLaurie, text,
      [](MmffHerschbachLaurieTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        TARVEX_MMFF_READ(i, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(j, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(a, f.real());
        TARVEX_MMFF_READ(d, f.real());
        t.i.push_back(i);
        t.j.push_back(j);
        t.params.push_back({a, d});
        return {};
      });
}

// Keyed by atomic number, with the radius read before the electronegativity.
MmffParsed<MmffCovRadPauEleTable> parse_mmff_cov_rad_pau_ele_table(std::string_view text) {
  return parse_param_table<MmffCovRadPauEleTable>(
      MmffParamTable::CovRadPauEle, text,
      [](MmffCovRadPauEleTable& t, ParamFields& f) -> std::expected<void, MmffParamParseError> {
        TARVEX_MMFF_READ(z, f.integer<std::uint8_t>());
        TARVEX_MMFF_READ(radius, f.real());
        TARVEX_MMFF_READ(electronegativity, f.real());
        t.atomic_number.push_back(z);
        t.params.push_back({radius, electronegativity});
        return {};
      });
}

#undef TARVEX_MMFF_READ

// ---- lookups by type ------------------------------------------------------------

namespace {

template <class Row>
const Row* param_row_of_type(const std::vector<std::uint8_t>& types, const std::vector<Row>& rows,
                             std::uint8_t type) {
  // The binary search needs types in ascending order and rows of equal length. With types 1, 2, 5,
  // 6, a search for 5 gives row 2, while 3 also lands on 5 and is turned away by the equality
  // test. Of equal types the first row is found. The pointer stays valid as long as the table is
  // neither changed nor destroyed.
  const auto it = std::lower_bound(types.begin(), types.end(), type);
  if (it == types.end() || *it != type) return nullptr;
  return &rows[static_cast<std::size_t>(it - types.begin())];
}

}  // namespace

const MmffProp* MmffPropTable::find(std::uint8_t type) const {
  return param_row_of_type(types, props, type);
}

const MmffVdw* MmffVdwTable::find(std::uint8_t type) const {
  return param_row_of_type(types, params, type);
}

const std::array<std::uint8_t, 4>* MmffDefTable::find(std::uint32_t type) const {
  // The test for 0 comes first because type - 1 would wrap around. A null result covers both a
  // type past the end and a gap left by the parser.
  if (type == 0 || type > by_type.size() || !by_type[type - 1]) return nullptr;
  return &*by_type[type - 1];
}

const MmffPbci* MmffPbciTable::find(std::uint32_t type) const {
  // Any type from 1 to the number of rows is found, as this table has no gaps.
  if (type == 0 || type > rows.size()) return nullptr;
  return &rows[type - 1];
}

const MmffStbnParams* MmffDfsbTable::find(std::uint32_t ir, std::uint32_t jr,
                                          std::uint32_t kr) const {
  // find() is used at each level because operator[] would insert missing keys and cannot be called
  // on a const map. The triple is looked up as given, with no second try with ir and kr swapped.
  const auto a = rows.find(ir);
  if (a == rows.end()) return nullptr;
  const auto b = a->second.find(jr);
  if (b == a->second.end()) return nullptr;
  const auto c = b->second.find(kr);
  return c == b->second.end() ? nullptr : &c->second;
}

// ---- the cells --------------------------------------------------------------------
// Function-local statics: the first caller parses, concurrent callers wait
// for it, and later reads take no lock.

const MmffParsed<MmffPropTable>& mmff_prop_table() {
  // Parsing on the first call also avoids depending on the initialization order of the extern
  // text, which a namespace-scope table would do. The reference stays valid until static objects
  // are destroyed at exit, and the caller must test for an error before using the table.
  static const auto cell = parse_mmff_prop_table(embedded::mmff_prop_par);
  return cell;
}
const MmffParsed<MmffDefTable>& mmff_def_table() {
  static const auto cell = parse_mmff_def_table(embedded::mmff_def_par);
  return cell;
}
const MmffParsed<MmffPbciTable>& mmff_pbci_table() {
  static const auto cell = parse_mmff_pbci_table(embedded::mmff_pbci_par);
  return cell;
}
const MmffParsed<MmffChgTable>& mmff_chg_table() {
  static const auto cell = parse_mmff_chg_table(embedded::mmff_chg_par);
  return cell;
}
const MmffParsed<MmffBondTable>& mmff_bond_table() {
  static const auto cell = parse_mmff_bond_table(embedded::mmff_bond_par);
  return cell;
}
const MmffParsed<MmffBndkTable>& mmff_bndk_table() {
  static const auto cell = parse_mmff_bndk_table(embedded::mmff_bndk_par);
  return cell;
}
const MmffParsed<MmffStbnTable>& mmff_stbn_table() {
  static const auto cell = parse_mmff_stbn_table(embedded::mmff_stbn_par);
  return cell;
}
const MmffParsed<MmffDfsbTable>& mmff_dfsb_table() {
  static const auto cell = parse_mmff_dfsb_table(embedded::mmff_dfsb_par);
  return cell;
}
const MmffParsed<MmffAngleTable>& mmff_angle_table() {
  static const auto cell = parse_mmff_angle_table(embedded::mmff_angle_par);
  return cell;
}
const MmffParsed<MmffOopTable>& mmff_oop_table(MmffVariant variant) {
  // Each variant has its own static in its own scope, so asking for one does not parse the other's
  // text. A value other than Mmff94s gets the MMFF94 table.
  if (variant == MmffVariant::Mmff94s) {
    static const auto cell = parse_mmff_oop_table(embedded::mmffs_oop_par);
    return cell;
  }
  static const auto cell = parse_mmff_oop_table(embedded::mmff_oop_par);
  return cell;
}
const MmffParsed<MmffTorTable>& mmff_tor_table(MmffVariant variant) {
  // Split by variant as in mmff_oop_table, so an error in one torsion text does not affect the
  // other.
  if (variant == MmffVariant::Mmff94s) {
    static const auto cell = parse_mmff_tor_table(embedded::mmffs_tor_par);
    return cell;
  }
  static const auto cell = parse_mmff_tor_table(embedded::mmff_tor_par);
  return cell;
}
const std::expected<MmffVdwTable, MmffVdwSourceError>& mmff_vdw_table() {
  // The cell's error type differs from that of the other accessors, since a missing constants line
  // is a failure of its own.
  static const auto cell = parse_mmff_vdw_table(embedded::mmff_vdw_par);
  return cell;
}
const MmffParsed<MmffHerschbachLaurieTable>& mmff_herschbach_laurie_table() {
  static const auto cell = parse_mmff_herschbach_laurie_table(embedded::mmff_herschbach_laurie_par);
  return cell;
}
const MmffParsed<MmffCovRadPauEleTable>& mmff_cov_rad_pau_ele_table() {
  static const auto cell = parse_mmff_cov_rad_pau_ele_table(embedded::mmff_cov_rad_pau_ele_par);
  return cell;
}

}  // namespace tarvex::forcefield
