/*
 * Turns the built-in torsion-preference texts into parsed rows and shares the result across the
 * process. A run first assembles its text from the embedded tables, then asks for the table of
 * that text. On a cache miss the text is cut into lines, each line into tokens, and each pattern
 * is compiled into a query. The cache is keyed by the complete text, so runs whose settings give
 * the same text receive the same table. A mutex guards the cache only, and the tables are const
 * once stored.
 */
#include "conformers/torsions/torsion_tables.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "smarts/smarts_parse.hpp"

namespace tarvex::embedded {
// A const object at namespace scope has internal linkage by default, so extern is needed for these
// names to refer to definitions in another translation unit.
extern const std::string_view torsion_preferences_v1_txt;
extern const std::string_view torsion_preferences_v2_txt;
extern const std::string_view torsion_preferences_small_rings_txt;
extern const std::string_view torsion_preferences_macrocycles_txt;
}  // namespace tarvex::embedded

namespace tarvex::conformers {

namespace {


// The length of the white-space character that starts `rest`, 0 if none:
// the ASCII blanks and controls tab to CR, and the Unicode spaces and
// separators in their UTF-8 forms.
std::size_t white_space_length(std::string_view rest) {
  // Plain char may be signed, in which case a byte such as 0xC2 would be negative and never equal
  // the constants below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  if (rest.empty()) return 0;
  const unsigned char first = byte(0);
  if (first == ' ' || (first >= 0x09 && first <= 0x0D)) return 1;
  if (first == 0xC2 && rest.size() >= 2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
  // Has to stand before the third byte is read. The two-byte forms were dealt with above, so a
  // shorter rest cannot start with a space.
  if (rest.size() < 3) return 0;
  const unsigned char second = byte(1);
  const unsigned char third = byte(2);
  if (first == 0xE1 && second == 0x9A && third == 0x80) return 3;  // U+1680
  if (first == 0xE2 && second == 0x80 &&
      (third <= 0x8A || third == 0xA8 || third == 0xA9 || third == 0xAF)) {
    // The test above also lets third bytes below 0x80 through, which are not UTF-8 continuation
    // bytes, and they are refused here. E2 80 8A gives 3, E2 80 41 gives 0.
    return third >= 0x80 ? 3 : 0;  // U+2000..U+200A, U+2028, U+2029, U+202F
  }
  if (first == 0xE2 && second == 0x81 && third == 0x9F) return 3;  // U+205F
  if (first == 0xE3 && second == 0x80 && third == 0x80) return 3;  // U+3000
  return 0;
}

// The tokens are views into the line and are valid only as long as its characters are. Leading,
// trailing and repeated blanks produce no empty tokens.
std::vector<std::string_view> split_tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  std::size_t start = std::string_view::npos;
  while (i < line.size()) {
    const std::size_t blank = white_space_length(line.substr(i));
    if (blank > 0) {
      if (start != std::string_view::npos) tokens.push_back(line.substr(start, i - start));
      start = std::string_view::npos;
      i += blank;
      continue;
    }
    if (start == std::string_view::npos) start = i;
    // Stepping by single bytes through a longer UTF-8 character is harmless, because no
    // continuation byte can begin one of the recognised blanks.
    ++i;
  }
  if (start != std::string_view::npos) tokens.push_back(line.substr(start));
  return tokens;
}

// An optional leading "+" (not followed by another sign) is accepted, as
// the usual decimal conversions do.
std::optional<std::string_view> strip_plus(std::string_view token) {
  // std::from_chars does not accept a leading plus, so it is removed first: "+5" becomes "5",
  // while "+-5" and "++5" are refused. A lone "+" becomes empty, which both callers reject.
  if (!token.starts_with('+')) return token;
  token.remove_prefix(1);
  if (token.starts_with('+') || token.starts_with('-')) return std::nullopt;
  return token;
}

std::optional<std::int32_t> parse_sign(std::string_view token) {
  const auto digits = strip_plus(token);
  if (!digits || digits->empty()) return std::nullopt;
  std::int32_t value = 0;
  const char* end = digits->data() + digits->size();
  const auto [stop, error] = std::from_chars(digits->data(), end, value);
  // The whole token must be consumed, so "1.0" and "1x" fail, as does a number outside the 32-bit
  // range.
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

std::optional<double> parse_force_constant(std::string_view token) {
  const auto number = strip_plus(token);
  if (!number || number->empty()) return std::nullopt;
  double value = 0.0;
  const char* end = number->data() + number->size();
  const auto [stop, error] = std::from_chars(number->data(), end, value);
  // Tested before the range error, so a token with trailing characters is refused even when its
  // number is too large. Only a fully consumed token reaches strtod, which needs the
  // null-terminated copy.
  if (stop != end) return std::nullopt;
  // Out-of-range values become infinity or zero, as the usual decimal
  // conversion makes them.
  if (error == std::errc::result_out_of_range) return std::strtod(std::string(*number).c_str(), nullptr);
  if (error != std::errc{}) return std::nullopt;
  return value;
}

std::expected<TorsionPreference, TorsionPreferenceError> parse_row(std::string_view line,
                                                                  std::uint32_t index) {
  const std::vector<std::string_view> tokens = split_tokens(line);
  // A blank line also ends up here, so it fails the text instead of being skipped.
  if (tokens.empty()) {
    return std::unexpected(TorsionPreferenceError::MissingSmartsPattern{std::string(line)});
  }
  TorsionPreference row;
  row.smarts = std::string(tokens[0]);
  for (std::size_t k = 0; k < 6; ++k) {
    // The pairs follow the pattern at token 0: k = 0 reads tokens 1 and 2, and k = 5 reads 11 and
    // 12. Each index is compared with the token count before use.
    const std::size_t sign_at = 1 + 2 * k;
    if (sign_at >= tokens.size()) {
      return std::unexpected(TorsionPreferenceError::IncompleteParameterLine{std::string(line)});
    }
    const auto sign = parse_sign(tokens[sign_at]);
    if (!sign) {
      return std::unexpected(TorsionPreferenceError::InvalidIntegerToken{
          std::string(tokens[sign_at]), std::string(line)});
    }
    if (sign_at + 1 >= tokens.size()) {
      return std::unexpected(TorsionPreferenceError::IncompleteParameterLine{std::string(line)});
    }
    const auto constant = parse_force_constant(tokens[sign_at + 1]);
    if (!constant) {
      return std::unexpected(TorsionPreferenceError::InvalidFloatToken{
          std::string(tokens[sign_at + 1]), std::string(line)});
    }
    row.signs[k] = *sign;
    row.force_constants[k] = *constant;
  }
  // Parsed after the numbers, so a line with both a bad number and a bad pattern reports the
  // number. A bad pattern alone is stored in the row.
  auto parsed = smarts::parse_smarts_query(row.smarts, smarts::SmartsParseParams{});
  if (parsed) {
    // The positions have to be collected before the parsed graph is moved into the compiler below.
    // Map number 3 on query atom 5 sets entry 2 to 5, and numbers outside 1 to 4 are ignored.
    for (std::size_t position = 0; position < parsed->atoms.size(); ++position) {
      const auto& map_number = parsed->atoms[position].body.atom_map;
      if (map_number && *map_number >= 1 && *map_number <= 4) {
        row.mapped_atom_positions[*map_number - 1] = position;
      }
    }
    row.query = search::compile_query_graph(std::move(*parsed));
  } else {
    row.query = std::unexpected(std::move(parsed.error()));
  }
  row.torsion_idx = index;
  return row;
}

}  // namespace

std::string_view torsion_table_version1_text() { return embedded::torsion_preferences_v1_txt; }
std::string_view torsion_table_version2_text() { return embedded::torsion_preferences_v2_txt; }
std::string_view torsion_table_small_rings_text() {
  return embedded::torsion_preferences_small_rings_txt;
}
std::string_view torsion_table_macrocycles_text() {
  return embedded::torsion_preferences_macrocycles_txt;
}

std::expected<std::string, TorsionPreferenceError> assemble_torsion_preference_text(
    std::int32_t et_version, bool use_small_ring_torsions, bool use_macrocycle_torsions) {
  std::string text;
  if (et_version == 1) {
    text = torsion_table_version1_text();
  } else if (et_version == 2) {
    text = torsion_table_version2_text();
  } else {
    return std::unexpected(TorsionPreferenceError::InvalidExperimentalTorsionVersion{et_version});
  }
  // The texts are joined with nothing between them, so a table must end in a newline for its last
  // row to stay apart from the first line of the next.
  if (use_small_ring_torsions) text += torsion_table_small_rings_text();
  if (use_macrocycle_torsions) text += torsion_table_macrocycles_text();
  return text;
}

std::expected<TorsionPreferenceTable, TorsionPreferenceError> parse_torsion_preference_text(
    std::string_view text) {
  TorsionPreferenceTable table;
  table.text = std::string(text);
  std::size_t start = 0;
  // A final newline adds no empty last line, because the start then equals the size and the loop
  // ends. A last line without a newline is still parsed.
  while (start < text.size()) {
    const std::size_t newline = text.find('\n', start);
    std::string_view line = newline == std::string_view::npos
                                ? text.substr(start)
                                : text.substr(start, newline - start);
    start = newline == std::string_view::npos ? text.size() : newline + 1;
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // Only a "#" in the first column makes a comment. Behind a blank it would be read as the
    // pattern of a row.
    if (line.starts_with('#')) continue;
    // The index counts the rows stored so far, not lines, so comment lines leave no gaps in the
    // numbering.
    auto row = parse_row(line, static_cast<std::uint32_t>(table.rows.size()));
    if (!row) return std::unexpected(std::move(row.error()));
    table.rows.push_back(std::move(*row));
  }
  return table;
}

std::expected<std::shared_ptr<const TorsionPreferenceTable>, TorsionPreferenceError>
torsion_preference_table(std::string_view text) {
  static std::mutex lock;
  // The transparent comparator lets find compare a string_view with the stored keys, so a hit
  // builds no temporary string.
  static std::map<std::string, std::shared_ptr<const TorsionPreferenceTable>, std::less<>> cache;
  {
    const std::lock_guard guard(lock);
    if (const auto found = cache.find(text); found != cache.end()) return found->second;
  }
  // Parsed outside the lock: two threads that miss together both parse, and
  // the first to insert wins.
  auto parsed = parse_torsion_preference_text(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto table = std::make_shared<const TorsionPreferenceTable>(std::move(*parsed));
  const std::lock_guard guard(lock);
  // If another thread stored the text in the meantime, nothing is inserted and this thread's table
  // is dropped, so both callers hold the same one. The returned pointer is copied while the lock
  // is still held.
  const auto [entry, inserted] = cache.try_emplace(std::string(text), std::move(table));
  return entry->second;
}

}  // namespace tarvex::conformers
