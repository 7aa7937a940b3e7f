/*
 * Pins down how fixed-column PDB fields are read and how numbers are written with a fixed count of
 * decimals. Tables of short inputs give the exact value expected for numbers, text, serials,
 * residue ids, elements, dates and matrix rows. A long run of generated fields compares
 * parse_source_number with std::from_chars. Many rows are edge cases, such as blank fields, stray
 * signs, overflow, negative zero and ties in rounding.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

#include "bio/bio.hpp"

namespace tarvex::bio {
namespace {

TEST(SourceNumberGrammar, ValuesConsumedAndStatus) {
  struct NumberCase {
    std::string field;
    double value;
    // Counts leading blanks as well: "   -12.5e-1" is 3 blanks and 8 characters, so 11.
    std::uint64_t consumed;
    // In these cases 2 means a number was read, 1 that it overflowed or underflowed, and 0 that
    // there was none.
    std::uint8_t status;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Parsing stops at the first character that does not fit: "1e" yields 1 with the e left unread.
  // 0e-400 is a true zero and has status 2, unlike 1e-400. The literal holding a NUL is split so
  // that \0 does not swallow the digits after it as an octal escape.
  const NumberCase cases[] = {
      {"   -12.5e-1", -1.25, 11, 2}, {"1.5abc", 1.5, 3, 2}, {"12 34", 12, 2, 2},
      {"+-5", -5, 3, 2},            {"--5", 0, 0, 0},      {"5.", 5, 2, 2},
      {".5", 0.5, 2, 2},            {".", 0, 0, 0},        {"1e", 1, 1, 2},
      {"1e400", inf, 5, 1},         {"1e-400", 0, 6, 1},   {"0e-400", 0, 6, 2},
      {"-Infinity", -inf, 9, 2},    {"  ", 0, 2, 0},       {"", 0, 0, 0},
      {std::string("12\0" "34", 5), 12, 2, 2},
  };
  for (const NumberCase& c : cases) {
    const SourceNumber n = parse_source_number(c.field);
    EXPECT_EQ(n.value, c.value) << c.field;
    EXPECT_EQ(n.consumed, c.consumed) << c.field;
    EXPECT_EQ(n.status, c.status) << c.field;
  }
  // NaN never equals itself, so it cannot go through the table's EXPECT_EQ.
  EXPECT_TRUE(std::isnan(parse_source_number("NaN(abc_1)").value));
  EXPECT_EQ(parse_source_number("NaN(abc_1)").consumed, 10u);
  // A hyphen is not allowed inside the brackets, so just the three letters are consumed.
  EXPECT_EQ(parse_source_number("nan(a-b)").consumed, 3u);

  EXPECT_EQ(pdb_text_field(" A \n"), "A");
  EXPECT_EQ(pdb_text_field("   "), "");
  EXPECT_EQ(pdb_text_field("AB\rC"), "AB");
  EXPECT_EQ(pdb_integer_field("  -7"), -7);
  EXPECT_EQ(pdb_integer_field(" +"), 0);
  EXPECT_EQ(pdb_integer_field("12x3"), 12);
  EXPECT_EQ(pdb_integer_field("- 5"), 0);
}

// Right-justified fixed-point fields as coordinates, occupancies and
// B-factors are written read to the correctly rounded value of their text.
TEST(SourceNumberGrammar, FixedColumnFieldsReadCorrectlyRounded) {
  // The fixed start value makes a failing field come up again on the next run.
  std::uint64_t state = 0x243F6A8885A308D3ull;
  const auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so the upper ones are used.
    return state >> 33;
  };
  for (int trial = 0; trial < 20000; ++trial) {
    const int width = 5 + static_cast<int>(next() % 12);
    const int decimals = static_cast<int>(next() % 6);
    std::string digits = std::to_string(next() % 100000000000ull);
    // Zeros are added in front until a digit remains before the point: 7 with 3 decimals becomes
    // 0007 and then 0.007.
    if (decimals > 0) {
      while (static_cast<int>(digits.size()) <= decimals) digits.insert(digits.begin(), '0');
      digits.insert(digits.end() - decimals, '.');
    }
    if (next() % 2) digits.insert(digits.begin(), '-');
    // Numbers too wide for their field are skipped, so fewer than 20000 fields may be compared.
    if (static_cast<int>(digits.size()) > width) continue;
    const std::string field = std::string(width - digits.size(), ' ') + digits;
    double expected = 0;
    // std::from_chars accepts no leading blanks, so it gets the bare digits while the parser gets
    // the padded field.
    std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    const SourceNumber n = parse_source_number(field);
    ASSERT_EQ(n.value, expected) << '"' << field << '"';
    // -0.0 equals 0.0, so a lost minus sign would slip through the value check.
    ASSERT_EQ(std::signbit(n.value), digits.front() == '-') << '"' << field << '"';
    ASSERT_EQ(n.consumed, field.size()) << '"' << field << '"';
    ASSERT_EQ(n.status, 2) << '"' << field << '"';
  }
}

TEST(PdbIdentifiers, SerialsSequenceNumbersAndElements) {
  // Past 99999 a letter leads and the digits count in base 36, so A0000 is 100000 and ZZZZZ is
  // 100000 + 26 * 36^4 - 1 = 43770015. Lower case reads the same, and a blank field gives 0.
  const std::pair<const char*, std::int32_t> serials[] = {
      {"    1", 1},        {"99999", 99999}, {"A0000", 100000}, {"a0000", 100000},
      {"A0001", 100001}, {"ZZZZZ", 43770015}, {"     ", 0},   {"  -12", -12}};
  for (const auto& [text, value] : serials) EXPECT_EQ(read_serial(PdbLine(text), 0), value) << text;

  const auto seq = [](const char* text) { return read_seq_id(PdbLine(text), 0); };
  EXPECT_EQ(seq("   1A")->number, 1);
  EXPECT_EQ(seq("   1A")->ins_code, 'A');
  EXPECT_EQ(seq("A000 ")->number, 10000);
  EXPECT_EQ(seq("-999 ")->number, -999);
  // A blank sequence number stays absent, unlike a blank serial, which reads as 0.
  EXPECT_FALSE(seq("     ")->number.has_value());
  EXPECT_EQ(seq("12A  ")->number, 12);

  auto mg = read_res_id(PdbLine(" MG    1 "), 4, 0);
  ASSERT_TRUE(std::holds_alternative<PdbResidueIdentity>(mg));
  EXPECT_EQ(std::get<PdbResidueIdentity>(mg).name.text(), "MG");
  auto bad = read_res_id(PdbLine("\xc8GG    1 "), 4, 0);
  ASSERT_TRUE(std::holds_alternative<PdbResidueKeyError>(bad));
  EXPECT_EQ(std::get<PdbResidueKeyError>(bad).debug(), "ResidueNameNotAscii { byte: 200 }");

  const auto symbol = [](char a, char b) { return element_from_symbol_field(a, b); };
  EXPECT_EQ(symbol(' ', 'C').atomic_number, 6);
  EXPECT_EQ(symbol('C', ' ').atomic_number, 6);
  EXPECT_EQ(symbol('F', 'E').atomic_number, 26);
  EXPECT_EQ(symbol('f', 'e').atomic_number, 26);
  EXPECT_EQ(symbol(' ', 'D'), (PdbElement{1, true}));
  EXPECT_EQ(symbol('X', 'X').atomic_number, 0);
  EXPECT_EQ(symbol('C', '1').atomic_number, 0);

  // The column decides the element: " CA " is carbon and "CA  " calcium. The flag is true for
  // deuterium, which keeps atomic number 1.
  const std::pair<const char*, PdbElement> names[] = {
      {" CA ", {6, false}}, {"CA  ", {20, false}}, {"HG21", {1, false}}, {"DG21", {1, true}},
      {"DG1 ", {0, false}}, {"1HD1", {1, false}}, {"SE  ", {34, false}}, {"C1' ", {6, false}}};
  for (const auto& [name, element] : names) {
    std::array<std::uint8_t, 4> raw{};
    for (int i = 0; i < 4; ++i) raw[i] = static_cast<std::uint8_t>(name[i]);
    EXPECT_EQ(infer_element_from_atom_name(raw), element) << name;
  }
}

TEST(PdbIdentifiers, DatesAndMatrixRows) {
  // Year 70 falls in 1970 and 05 in 2005. An unknown month becomes xx, a blank one 01, and a day
  // of one digit makes the whole date empty.
  EXPECT_EQ(pdb_date_to_iso("01-JAN-70"), "1970-01-01");
  EXPECT_EQ(pdb_date_to_iso("15-OCT-05"), "2005-10-15");
  EXPECT_EQ(pdb_date_to_iso("15-oct-05"), "2005-10-15");
  EXPECT_EQ(pdb_date_to_iso("15-OCT-2005"), "2005-10-15");
  EXPECT_EQ(pdb_date_to_iso("15-XYZ-05"), "2005-xx-15");
  EXPECT_EQ(pdb_date_to_iso("15-   -05"), "2005-01-15");
  EXPECT_EQ(pdb_date_to_iso("1-JAN-70"), "");

  BioTransform t;
  const std::string row2 = "SCALE2      0.000000  0.050000  0.000000        0.25000";
  // The return value is the row number counted from 1, while the values go to index 1 of the
  // matrix and translation. A line too short returns 0.
  EXPECT_EQ(read_matrix_row(PdbLine(row2), t), 2);
  EXPECT_EQ(t.matrix[1][1], 0.05);
  EXPECT_EQ(t.translation[1], 0.25);
  EXPECT_EQ(read_matrix_row(PdbLine("SCALE2   short"), t), 0);
}

TEST(CoordinateNumbers, FixedLayoutRoundsHalfAwayOnTheScaledDigits) {
  // 0.125 is an exact tie and rounds away from zero, but 2.675 is stored slightly below its text
  // and gives 2.67. The minus sign survives rounding to zero, as in -0.4 to "-0", and 999.9995
  // carries into a new digit.
  const std::tuple<double, std::uint32_t, const char*> cases[] = {
      {0.125, 2, "0.13"},          {-0.125, 2, "-0.13"},
      {2.5, 0, "3"},               {0.5, 0, "1"},
      {0.4, 0, "0"},               {-0.4, 0, "-0"},
      {2.675, 2, "2.67"},          {1.0005, 3, "1.000"},
      {0.0005, 3, "0.001"},        {999.9995, 3, "1000.000"},
      {0.0, 3, "0.000"},           {0.0, 0, "0"},
      {-0.0, 3, "-0.000"},         {1e20, 3, "100000000000000000000.000"},
      {1e-10, 3, "0.000"},         {0.1, 20, "0.10000000000000000550"},
      {1234.5678, 3, "1234.568"},  {-0.0004, 3, "-0.000"},
      {std::nan(""), 3, "NaN"},    {std::numeric_limits<double>::infinity(), 2, "Inf"},
      {-std::numeric_limits<double>::infinity(), 2, "-Inf"},
  };
  for (const auto& [value, decimals, text] : cases) {
    EXPECT_EQ(format_cif_fixed_number(value, decimals), text) << value << " " << decimals;
  }
  // The digits come without a point, and decimal_position tells where it belongs: 12346 with
  // position 3 stands for 123.46.
  const DecimalDigits five = real_to_decimal_digits(123.456, 0x80000000u | 4u);
  EXPECT_EQ(five.text(), "12346");
  EXPECT_EQ(five.decimal_position, 3);
  const DecimalDigits zero = real_to_decimal_digits(0.0, 0x80000000u | 4u);
  EXPECT_EQ(zero.text(), "0");
  EXPECT_EQ(zero.decimal_position, 1);
}

}  // namespace
}  // namespace tarvex::bio
