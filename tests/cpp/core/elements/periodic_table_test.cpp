/*
 * Checks the element data and the parsers that read it. Element text is parsed into a table first,
 * and isotope text is then parsed into that table, because an isotope line is only accepted for an
 * element that has a row. The earlier tests read the shared table from periodic_table(), through
 * direct indexing or the checked lookup functions. The last two feed damaged text to the parsers
 * and compare the exact error messages.
 */
#include "core/elements/periodic_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvex::embedded {
// A const at namespace scope is local to its source file by default; extern makes these names
// refer to the definitions elsewhere in the program.
extern const std::string_view periodic_elements;
extern const std::string_view periodic_isotopes;
}  // namespace tarvex::embedded

namespace tarvex::core {
namespace {

using Valences = std::vector<std::int32_t>;

// Dereferences without a check, so z must be a valid atomic number; the tests stay within 0 to
// 118.
model::Element element(std::uint8_t z) { return *model::Element::from_atomic_number(z); }

// Indexes without a bounds check, so z must not exceed 118. The reference points into the shared
// table; element_row is the lookup that reports a bad number as an error.
const ElementRow& row(std::uint8_t z) { return periodic_table().rows[z]; }

TEST(PeriodicTable, ReferenceRowsAreReadExactly) {
  struct Case {
    std::uint8_t z;
    std::uint8_t period;
    double covalent, rb0, vdw, weight;
    std::int32_t outer;
    std::uint16_t common;
    double common_mass;
    Valences valences;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, {-1}},
      {1, 1, 0.31, 0.33, 1.2, 1.008, 1, 1, 1.007825032, {1}},
      {3, 2, 1.28, 1.23, 2.2, 6.941, 1, 7, 7.01600455, {1, -1}},
      {6, 2, 0.76, 0.77, 1.7, 12.011, 4, 12, 12, {4}},
      {16, 3, 1.05, 1.04, 1.8, 32.067, 6, 32, 31.972071, {2, 4, 6}},
      {26, 4, 1.32, 1.17, 2.05, 55.845, 8, 56, 55.9349375, {-1}},
      {54, 5, 1.40, 1.98, 2.16, 131.29, 8, 132, 131.9041535, {0, 2, 4, 6}},
      {118, 7, 1.57, 0, 2.0, 294, 2, 294, 294.21392, {-1}},
  };
  for (const Case& c : cases) {
    const ElementRow& r = row(c.z);
    // The cast makes a failure print the number, since a uint8_t would be streamed as a character.
    EXPECT_EQ(r.period, c.period) << int(c.z);
    // Exact comparison of doubles works because the table value and the literal are the same
    // decimal read the same way; any arithmetic or rounding on the stored value would break it.
    EXPECT_EQ(r.covalent_radius, c.covalent) << int(c.z);
    EXPECT_EQ(r.rb0, c.rb0) << int(c.z);
    EXPECT_EQ(r.vdw_radius, c.vdw) << int(c.z);
    EXPECT_EQ(r.atomic_weight, c.weight) << int(c.z);
    EXPECT_EQ(r.outer_electrons, c.outer) << int(c.z);
    EXPECT_EQ(r.common_isotope, c.common) << int(c.z);
    EXPECT_EQ(r.common_isotope_mass, c.common_mass) << int(c.z);
    EXPECT_EQ(r.valences, c.valences) << int(c.z);
  }
}

TEST(PeriodicTable, ValenceListsFollowTheValenceModel) {
  const std::pair<Valences, std::vector<std::uint8_t>> lists[] = {
      {{1}, {1, 9, 17, 35, 55, 87}},
      {{0}, {2, 10, 18, 36, 86}},
      {{1, -1}, {3, 11, 19, 37}},
      {{2}, {4, 8}},
      {{2, -1}, {12, 20, 38, 56, 88}},
      {{3}, {5, 7, 13, 31, 49}},
      {{4}, {6, 14, 32}},
      {{3, 5}, {15, 33, 51, 83}},
      {{2, 4, 6}, {16, 34, 52, 84}},
      {{2, 4}, {50, 82}},
      {{1, 3, 5}, {53, 85}},
      {{0, 2, 4, 6}, {54}},
  };
  std::size_t listed = 0;
  for (const auto& [valences, elements] : lists) {
    for (std::uint8_t z : elements) EXPECT_EQ(row(z).valences, valences) << int(z);
    listed += elements.size();
  }
  std::size_t any = 0;
  for (const ElementRow& r : periodic_table().rows) any += r.valences == Valences{-1};
  EXPECT_EQ(any, 76u);
  // The lists name 43 elements and 76 more hold just {-1}. Together they make 119, the rows 0
  // through 118, so no element can have a valence list that is missing above.
  EXPECT_EQ(any + listed, 119u);
}

TEST(PeriodicTable, OuterElectronsAndPeriods) {
  const std::pair<std::uint8_t, std::int32_t> outer[] = {
      {0, 0},  {1, 1},  {2, 2},  {5, 3},  {10, 8}, {21, 3},   {29, 11}, {30, 2},  {47, 11},
      {48, 2}, {57, 3}, {58, 4}, {59, 3}, {60, 4}, {71, 15},  {72, 4},  {79, 11}, {80, 2},
      {81, 3}, {89, 3}, {90, 4}, {91, 3}, {92, 4}, {103, 15}, {104, 2}, {113, 2}, {117, 2},
  };
  for (const auto& [z, count] : outer) EXPECT_EQ(row(z).outer_electrons, count) << int(z);
  // The pairs sit on period edges, such as 18 and 19 or 86 and 87, where an off-by-one boundary
  // would show.
  const std::pair<std::uint8_t, std::uint8_t> periods[] = {{2, 1},  {3, 2},  {18, 3}, {19, 4},
                                                           {55, 6}, {86, 6}, {87, 7}};
  for (const auto& [z, period] : periods) EXPECT_EQ(row(z).period, period) << int(z);
}

TEST(PeriodicTable, IsotopeRows) {
  const auto mass_numbers = [](std::uint8_t z) {
    std::vector<std::uint16_t> numbers;
    for (const IsotopeRow& isotope : row(z).isotopes) numbers.push_back(isotope.mass_number);
    return numbers;
  };
  EXPECT_EQ(mass_numbers(1), (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7}));
  // 15 isotopes running from 8 to 22 leave no gap, since 22 - 8 + 1 = 15.
  EXPECT_EQ(mass_numbers(6).size(), 15u);
  EXPECT_EQ(mass_numbers(6).front(), 8);
  EXPECT_EQ(mass_numbers(6).back(), 22);
  EXPECT_EQ(row(1).isotopes[1], (IsotopeRow{2.014101778, 0.0115, 2}));
  // Subtracting the first mass number from the common one gives an index only while chlorine's
  // isotopes are listed without gaps.
  EXPECT_EQ(row(17).isotopes[row(17).common_isotope - row(17).isotopes[0].mass_number],
            (IsotopeRow{34.96885268, 75.78, 35}));
  EXPECT_EQ(row(118).isotopes.back(), (IsotopeRow{295.21624, 0, 295}));

  std::size_t total = 0, with_isotopes = 0;
  for (std::uint8_t z = 0; z <= 118; ++z) {
    const auto& isotopes = row(z).isotopes;
    total += isotopes.size();
    with_isotopes += !isotopes.empty();
    EXPECT_LE(isotopes.size(), 40u);
    EXPECT_EQ(isotopes.empty(), z == 0 || (z >= 105 && z <= 109)) << int(z);
  }
  // Element 0 and the five from 105 to 109 have no isotopes, so 119 - 6 = 113 remain.
  EXPECT_EQ(with_isotopes, 113u);
  EXPECT_EQ(total, 3105u);
}

TEST(PeriodicTable, Lookups) {
  // Without an isotope the result is the atomic weight, 12.011 for carbon; with one it is that
  // isotope's own mass.
  EXPECT_EQ(element_mass(element(6), std::nullopt), 12.011);
  EXPECT_EQ(element_mass(element(6), 13), 13.00335484);
  EXPECT_EQ(element_mass(element(1), 1), 1.007825032);
  // Isotope 0 counts as a real request and fails like any unknown one; only nullopt asks for the
  // atomic weight.
  for (const auto& [z, isotope, message] :
       {std::tuple{6, 99, "unknown isotope 99 for element C"},
        std::tuple{105, 268, "unknown isotope 268 for element Db"},  // no rows, though it is common
        std::tuple{0, 0, "unknown isotope 0 for element *"}}) {
    const auto mass = element_mass(element(z), isotope);
    ASSERT_FALSE(mass) << z;
    EXPECT_EQ(mass.error().message(), message);
  }
  EXPECT_EQ(element_common_isotope(element(1)), 1);
  EXPECT_EQ(element_common_isotope(element(17)), 35);
  // The common isotope is stored in the element row, so it is available even where no isotope rows
  // exist.
  EXPECT_EQ(element_common_isotope(element(105)), 268);

  EXPECT_EQ(element_covalent_radius(6), 0.76);
  EXPECT_EQ(element_covalent_radius(119), std::nullopt);

  // Copies the span into a vector so that EXPECT_EQ can compare it; a failed lookup becomes an
  // empty list, which matches none of the expected values.
  const auto valences = [](std::uint8_t z) {
    const auto span = element_valences(z);
    return span ? Valences(span->begin(), span->end()) : Valences{};
  };
  EXPECT_EQ(valences(0), Valences{-1});
  EXPECT_EQ(valences(54), (Valences{0, 2, 4, 6}));
  // The default is the first entry of the list, here 3 from {3, 5}.
  EXPECT_EQ(default_valence(15), 3);
  // 119 is the first number past the table and 255 the largest a uint8_t can hold.
  for (std::uint8_t z : {119, 255}) {
    const std::string expected =
        "periodic-table field valences is unavailable for atomic number " + std::to_string(z);
    EXPECT_EQ(element_valences(z).error().message(), expected);
    EXPECT_EQ(default_valence(z).error().message(), expected);
    EXPECT_EQ(element_valences(z).error().variant_name(), "PeriodicTableLookup");
  }
  EXPECT_EQ(element_row(119, "outer_electrons").error().message(),
            "periodic-table field outer_electrons is unavailable for atomic number 119");
  EXPECT_EQ(element_row(7, "outer_electrons").value(), &row(7));
  // The same object must come back on each call, because row() and element_row hand out references
  // and pointers into it.
  EXPECT_EQ(&periodic_table(), &periodic_table());
}

// Replaces the data line that starts with `prefix` in a copy of `text`.
std::string replace_line(std::string_view text, std::string_view prefix, std::string_view line) {
  std::string copy(text);
  // The leading newline ties the prefix to the start of a line. If nothing is found, npos + 1
  // wraps to 0, which the check below catches; a real match is at least 1, so the very first line
  // cannot be replaced.
  const std::size_t at = copy.find("\n" + std::string(prefix)) + 1;
  EXPECT_NE(at, 0u) << prefix;
  // Stopping at CR or LF keeps the original line end, and the min covers a last line that has
  // none.
  const std::size_t end = std::min(copy.find_first_of("\r\n", at), copy.size());
  return copy.replace(at, end - at, line);
}

TEST(ParseElementText, RejectsBrokenRows) {
  const std::string_view text = embedded::periodic_elements;
  // The unedited text must parse, or the failures below could come from something other than the
  // edit.
  ASSERT_TRUE(parse_element_text(text));
  // 300 does not fit an 8-bit atomic number and fails while being read, whereas 119 fits and fails
  // a later check. The last case cuts at the final newline, which removes row 118 only as long as
  // the text does not end in a newline.
  const std::pair<std::string, std::string> cases[] = {
      {replace_line(text, "6 C ", "6"), "missing field symbol"},
      {replace_line(text, "6 C ", "6 C 2 0.76 0.77 1.7"), "missing field atomic weight"},
      {replace_line(text, "6 C ", "6 C 2 0.76 0.77 1.7 12.011 4 12 12"),
       "periodic row must contain a valence"},
      {replace_line(text, "6 C ", "6 C 2 0.76 0.77 1.7 12.011 4 12 12 four"),
       "invalid valence four"},
      {replace_line(text, "6 C ", "6 C 2 0.76 0.77 1.7 12.011 4 -12 12 4"),
       "invalid common isotope -12"},
      {replace_line(text, "6 C ", "6 C 2 0.7x 0.77 1.7 12.011 4 12 12 4"),
       "invalid covalent radius 0.7x"},
      {replace_line(text, "6 C ", "300 C 2 0.76 0.77 1.7 12.011 4 12 12 4"),
       "invalid atomic number 300"},
      {replace_line(text, "6 C ", "7 C 2 0.76 0.77 1.7 12.011 4 12 12 4"),
       "periodic rows must be contiguous"},
      {replace_line(text, "6 C ", "6 Cc 2 0.76 0.77 1.7 12.011 4 12 12 4"),
       "canonical row symbol must match the vocabulary"},
      {std::string(text) + "\n119 X 7 0 0 0 0 0 0 0 -1", "checked source atomic number"},
      {std::string(text.substr(0, text.rfind('\n'))),
       "periodic table must contain rows 0 through 118"},
  };
  for (const auto& [broken, message] : cases) {
    const auto parsed = parse_element_text(broken);
    ASSERT_FALSE(parsed) << message;
    EXPECT_EQ(parsed.error(), message);
  }
  // Line ends may be CR LF, and blank lines are skipped.
  std::string crlf;
  // Each LF becomes two CR LF pairs, so one input covers both the line ends and the blank lines.
  for (char c : text) {
    if (c == '\n')
      crlf += "\r\n\r\n";
    else
      crlf += c;
  }
  EXPECT_EQ(parse_element_text(crlf)->rows, parse_element_text(text)->rows);
}

TEST(ParseIsotopeText, RejectsBrokenRows) {
  const auto table = parse_element_text(embedded::periodic_elements);
  ASSERT_TRUE(table);
  PeriodicTable copy = *table;
  // Isotope rows are written into the table passed in, so a copy is used and the parsed table
  // stays as it was. The returned count matches the total over all elements checked above.
  EXPECT_EQ(parse_isotope_text(embedded::periodic_isotopes, copy), 3105u);
  // 70000 is above 65535, the largest 16-bit mass number. The last two cases share a message
  // because each mass number must be greater than the one before: 13 then 12 is out of order, 12
  // then 12 is a repeat.
  const std::pair<std::string, std::string> cases[] = {
      {"1 1 1.0078", "missing field isotope abundance"},
      {"1", "missing field isotope mass number"},
      {"1 1 1.0078 99 7", "unexpected isotope field"},
      {"1 70000 1.0 0", "invalid isotope mass number 70000"},
      {"119 300 300.0 0", "isotope atomic number must have a periodic row"},
      {"6 13 13.0 1\r\n6 12 12 99",
       "source isotope rows must be unique and ordered within each element"},
      {"6 12 12 99\n6 12 12 99",
       "source isotope rows must be unique and ordered within each element"},
  };
  for (const auto& [text, message] : cases) {
    // A new copy per case keeps rows written before a failure from reaching the next case.
    PeriodicTable fresh = *table;
    const auto parsed = parse_isotope_text(text, fresh);
    ASSERT_FALSE(parsed) << message;
    EXPECT_EQ(parsed.error(), message);
  }
}

}  // namespace
}  // namespace tarvex::core
