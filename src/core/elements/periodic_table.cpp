/*
 * Parses two text tables built into the program into one process-wide table of element rows, and
 * answers lookups on it. Each text is cut into lines, each line into fields, and a parser stores
 * the row or returns a message that stops the walk. Element rows are read first because isotope
 * rows are appended to them. Parsing happens once, on the first lookup, and a failure there aborts
 * the process. Later calls only read, so pointers and spans into the table stay valid until exit.
 */
#include "core/elements/periodic_table.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace tarvex::embedded {
extern const std::string_view periodic_elements;
extern const std::string_view periodic_isotopes;
}  // namespace tarvex::embedded

namespace tarvex::core {

namespace {

// Rows in the built-in isotope table.
constexpr std::size_t kIsotopeRowCount = 3105;

// Calls `visit` with every line that holds data: a line ends at LF (a CR
// before it is dropped); blank lines and '#' comment lines are skipped.
template <typename Visit>
std::optional<std::string> for_each_data_line(std::string_view text, Visit&& visit) {
  // Without a final LF, `find` gives npos: the first `substr` then takes all that is left and
  // `text` becomes empty, which ends the loop after this line.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The comment test looks at the first non-blank character, so an indented '#' line is skipped
    // too, while a '#' after data reaches the visitor.
    const std::size_t first = line.find_first_not_of(" \t\v\f\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    // The first failure ends the walk; lines already visited keep their effect.
    if (auto failure = visit(line)) return failure;
  }
  return std::nullopt;
}

// Whitespace-separated fields of one line.
class Fields {
 public:
  explicit Fields(std::string_view line) : rest_(line) {}

  // Gives nothing once only whitespace is left. The returned view points into the line's own text
  // and copies nothing.
  std::optional<std::string_view> next() {
    const std::size_t start = rest_.find_first_not_of(" \t\v\f\r");
    if (start == std::string_view::npos) return std::nullopt;
    rest_.remove_prefix(start);
    // The last field has no whitespace after it, so npos is clamped to the remaining length.
    const std::size_t end = std::min(rest_.find_first_of(" \t\v\f\r"), rest_.size());
    const std::string_view field = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return field;
  }

 private:
  std::string_view rest_;
};

template <typename T>
std::optional<T> parse_number(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be used and fit T: "12x" stops early, and "300" is out of range for a
  // std::uint8_t. Both are rejected.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads the next field as a T into `out`, or gives the failure naming it.
template <typename T>
std::optional<std::string> read(Fields& fields, const char* name, T& out) {
  const auto field = fields.next();
  if (!field) return std::string("missing field ") + name;
  const auto value = parse_number<T>(*field);
  if (!value) return std::string("invalid ") + name + " " + std::string(*field);
  out = *value;
  return std::nullopt;
}

// The fields are read in column order, so the sequence of reads is the file format. The row is
// built locally and stored only after every check has passed.
std::optional<std::string> parse_element_line(std::string_view line, std::size_t& rows_read,
                                              PeriodicTable& table) {
  Fields fields(line);
  std::uint8_t atomic_number = 0;
  if (auto failure = read(fields, "atomic number", atomic_number)) return failure;
  const auto symbol = fields.next();
  if (!symbol) return std::string("missing field symbol");
  ElementRow row;
  if (auto f = read(fields, "period", row.period)) return f;
  if (auto f = read(fields, "covalent radius", row.covalent_radius)) return f;
  if (auto f = read(fields, "Rb0", row.rb0)) return f;
  if (auto f = read(fields, "van der Waals radius", row.vdw_radius)) return f;
  if (auto f = read(fields, "atomic weight", row.atomic_weight)) return f;
  if (auto f = read(fields, "outer electrons", row.outer_electrons)) return f;
  if (auto f = read(fields, "common isotope", row.common_isotope)) return f;
  if (auto f = read(fields, "common isotope mass", row.common_isotope_mass)) return f;
  // Every remaining field is a valence, kept in file order; `default_valence` relies on that
  // order.
  while (const auto field = fields.next()) {
    const auto valence = parse_number<std::int32_t>(*field);
    if (!valence) return "invalid valence " + std::string(*field);
    row.valences.push_back(*valence);
  }
  if (row.valences.empty()) return std::string("periodic row must contain a valence");

  // With rows 0 and 1 stored, `rows_read` is 2, so a line numbered 1 (a duplicate) or 3 (a gap)
  // fails here.
  if (atomic_number != rows_read) return std::string("periodic rows must be contiguous");
  const auto element = model::Element::from_atomic_number(atomic_number);
  if (!element) return std::string("checked source atomic number");
  if (element->symbol() != *symbol) {
    return std::string("canonical row symbol must match the vocabulary");
  }
  table.rows[atomic_number] = std::move(row);
  ++rows_read;
  return std::nullopt;
}

// Needs the element rows in place, as it appends to one. Elements may be interleaved, since order
// is compared only within an element.
std::optional<std::string> parse_isotope_line(std::string_view line, PeriodicTable& table,
                                              std::size_t& count) {
  Fields fields(line);
  // Read wide so that a number such as 300 gets the periodic-row message below, not a parse
  // failure.
  std::uint64_t atomic_number = 0;
  IsotopeRow isotope;
  if (auto f = read(fields, "isotope atomic number", atomic_number)) return f;
  if (auto f = read(fields, "isotope mass number", isotope.mass_number)) return f;
  if (auto f = read(fields, "isotope mass", isotope.mass)) return f;
  if (auto f = read(fields, "isotope abundance", isotope.abundance)) return f;
  if (fields.next()) return std::string("unexpected isotope field");
  if (atomic_number >= table.rows.size()) {
    return std::string("isotope atomic number must have a periodic row");
  }
  auto& isotopes = table.rows[atomic_number].isotopes;
  // Strictly rising mass numbers let `element_mass` use a binary search: after 13, another 13 or a
  // 12 is refused.
  if (!isotopes.empty() && isotope.mass_number <= isotopes.back().mass_number) {
    return std::string("source isotope rows must be unique and ordered within each element");
  }
  isotopes.push_back(isotope);
  ++count;
  return std::nullopt;
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "built-in periodic table is corrupt: %s\n", message.c_str());
  std::abort();
}

const PeriodicTable& parse_built_in_table() {
  auto table = parse_element_text(embedded::periodic_elements);
  if (!table) fatal(table.error());
  const auto isotopes = parse_isotope_text(embedded::periodic_isotopes, *table);
  if (!isotopes) fatal(isotopes.error());
  // Text cut off at a line end would parse without error, so the total is compared as well.
  if (*isotopes != kIsotopeRowCount) fatal("complete source isotope corpus");
  // Never freed: the table lives as long as the process.
  return *new PeriodicTable(std::move(*table));
}

}  // namespace

std::expected<PeriodicTable, std::string> parse_element_text(std::string_view text) {
  PeriodicTable table;
  std::size_t rows_read = 0;
  const auto failure = for_each_data_line(
      text, [&](std::string_view line) { return parse_element_line(line, rows_read, table); });
  if (failure) return std::unexpected(*failure);
  // The contiguity check finds gaps but not a text that ends early; this does.
  if (rows_read != table.rows.size()) {
    return std::unexpected(std::string("periodic table must contain rows 0 through 118"));
  }
  return table;
}

// Returns the number of rows added, zero for empty text. On failure, rows added before the bad
// line stay in `table`.
std::expected<std::size_t, std::string> parse_isotope_text(std::string_view text,
                                                           PeriodicTable& table) {
  std::size_t count = 0;
  const auto failure = for_each_data_line(
      text, [&](std::string_view line) { return parse_isotope_line(line, table, count); });
  if (failure) return std::unexpected(*failure);
  return count;
}

const PeriodicTable& periodic_table() {
  // Thread-safe one-time initialisation of a function-local static.
  static const PeriodicTable& table = parse_built_in_table();
  return table;
}

// `field` does not affect the lookup; it only labels the error.
std::expected<const ElementRow*, model::AtomValenceError> element_row(std::uint8_t atomic_number,
                                                                      std::string_view field) {
  const PeriodicTable& table = periodic_table();
  if (atomic_number >= table.rows.size()) {
    return std::unexpected(model::AtomValenceError::PeriodicTableLookup{
        .atomic_number = atomic_number, .field = field});
  }
  return &table.rows[atomic_number];
}

// Without an isotope the result is the atomic weight; with one it is that isotope's exact mass or
// an error, never the weight as a fallback.
std::expected<double, errors::UnknownIsotope> element_mass(model::Element element,
                                                           std::optional<std::uint16_t> isotope) {
  const ElementRow& row = periodic_table().rows[element.atomic_number()];
  if (!isotope) return row.atomic_weight;
  const auto found = std::lower_bound(
      row.isotopes.begin(), row.isotopes.end(), *isotope,
      [](const IsotopeRow& r, std::uint16_t mass_number) { return r.mass_number < mass_number; });
  // The search gives the first mass number not below the request: with 12 and 14 stored, 13 lands
  // on 14 and 15 on the end, so both tests are needed.
  if (found == row.isotopes.end() || found->mass_number != *isotope) {
    return std::unexpected(errors::UnknownIsotope(
        errors::UnknownIsotope::Record{.element = element, .isotope = *isotope}));
  }
  return found->mass;
}

std::optional<double> element_covalent_radius(std::uint8_t atomic_number) {
  const PeriodicTable& table = periodic_table();
  if (atomic_number >= table.rows.size()) return std::nullopt;
  return table.rows[atomic_number].covalent_radius;
}

std::uint16_t element_common_isotope(model::Element element) {
  return periodic_table().rows[element.atomic_number()].common_isotope;
}

std::expected<std::span<const std::int32_t>, model::AtomValenceError> element_valences(
    std::uint8_t atomic_number) {
  const auto row = element_row(atomic_number, "valences");
  if (!row) return std::unexpected(row.error());
  return std::span<const std::int32_t>((*row)->valences);
}

// The first valence listed in the row. `front` has an element to return because parsing refuses a
// row without valences.
std::expected<std::int32_t, model::AtomValenceError> default_valence(std::uint8_t atomic_number) {
  const auto valences = element_valences(atomic_number);
  if (!valences) return std::unexpected(valences.error());
  return valences->front();
}

}  // namespace tarvex::core
