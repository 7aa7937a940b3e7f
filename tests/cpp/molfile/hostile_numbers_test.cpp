// Numeric fields written to hurt: counts far beyond the text that follows,
// negative counts, and coordinates that are no position (NaN, infinities,
// decimals beyond the double range). Every reader gives its typed error
// without reserving memory or doing work for what the text does not hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "molfile/mol2.hpp"
#include "molfile/sdf.hpp"
#include "molfile/xyz.hpp"
#include "molfile_test_support.hpp"
#include "v2000_lines.hpp"

namespace tarvex::molfile::testing {
namespace {

// The spellings of a coordinate that is no number a position can have.
const std::vector<std::string> kNonFinite = {"nan", "NaN", "inf", "-inf", "1e309",
                                             "1" + std::string(400, '0')};

std::string v3000_counts_block(const std::string& counts, const std::string& atom_lines) {
  return "m\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\nM  V30 COUNTS " +
         counts + "\nM  V30 BEGIN ATOM\n" + atom_lines +
         "M  V30 END ATOM\nM  V30 END CTAB\nM  END\n";
}

std::string one_carbon_with(const std::string& properties) {
  return "m\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") + "\n" + properties;
}

// One bad text with the full message it must give; the label only names the case when a check
// fails.
struct HostileCase {
  const char* what;
  std::string text;
  std::string message;
};

TEST(HostileNumbers, NonFiniteV3000CoordinatesAreRefusedOnEveryAxis) {
  for (const std::string& value : kNonFinite) {
    for (int axis = 0; axis < 3; ++axis) {
      std::string point[3] = {"0", "0", "0"};
      point[axis] = value;
      const std::string text = v3000_counts_block(
          "2 0 0 0 0", "M  V30 1 C 0 0 0 0\nM  V30 2 O " + point[0] + " " + point[1] + " " +
                           point[2] + " 0\n");
      SCOPED_TRACE(value + " on axis " + std::to_string(axis));
      EXPECT_EQ(message_of(read_block(text)), "Cannot process coordinates on line 9");
      // The same block inside an SD record.
      EXPECT_EQ(message_of(parse_sdf_record(text + "$$$$\n", SdfParseOptions{})),
                "Cannot process coordinates on line 9");
    }
  }
  // Finite spellings the general reader takes stay accepted.
  const std::string exponent = v3000_counts_block("1 0 0 0 0", "M  V30 1 C 1e3 -2.5E-1 +0.5 0\n");
  // A leading plus is fine in a coordinate, although the integer fields read "+5" as 0.
  auto read = read_block(exponent);
  ASSERT_TRUE(read) << read.error().message();
}

// The message names neither the value nor the line, so the trace is what tells a failing
// combination apart. The counts of two atoms and one bond match the text, leaving the coordinate
// as the only fault.
TEST(HostileNumbers, NonFiniteMol2CoordinatesAreRefused) {
  for (const std::string& value : kNonFinite) {
    for (int axis = 0; axis < 3; ++axis) {
      std::string point[3] = {"0.0", "0.0", "0.0"};
      point[axis] = value;
      const std::string text = "@<TRIPOS>MOLECULE\nm\n 2 1\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
                               "1 C1 0.0 0.0 0.0 C.3\n2 C2 " +
                               point[0] + " " + point[1] + " " + point[2] +
                               " C.3\n@<TRIPOS>BOND\n1 1 2 1\n";
      SCOPED_TRACE(value + " on axis " + std::to_string(axis));
      auto parsed = parse_mol2_rows(text, Mol2ReadParams{});
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error().message(), "MOL2 parse failed: Cannot process mol2 coordinates.");
    }
  }
}

TEST(HostileNumbers, NonFiniteXyzCoordinatesAreRefused) {
  for (const std::string& value : kNonFinite) {
    SCOPED_TRACE(value);
    auto read = read_xyz_block("2\n\nC 0 0 0\nO 0 " + value + " 0\n");
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), "cannot convert '" + value + "' to double on line 3");
  }
  // Long digit runs that still fit a double are read.
  auto long_finite = read_xyz_block("1\n\nC 0 0 " + ("1" + std::string(300, '0')) + "\n");
  ASSERT_TRUE(long_finite.has_value());
}

TEST(HostileNumbers, CountsBeyondTheTextGiveTypedErrors) {
  const std::string one_atom = "M  V30 1 C 0 0 0 0\n";
  // The count fields are three columns wide with no blank needed between them, so "999999" means
  // 999 atoms and 999 bonds. In the same way "  1999" in the bond cases means 1 atom and 999
  // bonds.
  const std::string v2000_counts_only = "m\n\n\n999999  0  0  0  0  0  0  0  0999 V2000\n";
  const HostileCase cases[] = {
      {"V2000 atom count beyond the lines", v2000_counts_only + atom_line("C") + "\nM  END\n",
       "Atom line too short: 'M  END' on line 6"},
      {"V2000 atom count beyond the text", v2000_counts_only + atom_line("C") + "\n",
       "EOF hit while reading atoms"},
      {"V2000 bond count beyond the lines",
       "m\n\n\n  1999  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") + "\nM  END\n",
       "Bond line too short: 'M  END' on line 6"},
      {"V2000 bond count beyond the text",
       "m\n\n\n  1999  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") + "\n",
       "EOF hit while reading bonds"},
      {"V2000 negative atom count", "m\n\n\n -1  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n",
       "Cannot convert ' -1' to unsigned int on line 4"},
      {"V3000 atom count of 2**32 - 1", v3000_counts_block("4294967295 0 0 0 0", one_atom),
       "Element 'ATOM' not found"},
      {"V3000 atom count of 2**32 - 1 beyond the text",
       "m\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n"
       "M  V30 COUNTS 4294967295 0 0 0 0\nM  V30 BEGIN ATOM\n" + one_atom,
       "Line 9 does not start with 'M  V30 '\n"},
      {"V3000 negative atom count", v3000_counts_block("-5 0 0 0 0", one_atom),
       "invalid atom count field on line 6: -5"},
      {"V3000 bond count beyond the lines", v3000_counts_block("1 4294967295 0 0 0", one_atom),
       "BEGIN BOND line not found"},
      {"V3000 array count beyond the line",
       "m\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n"
           "M  V30 COUNTS 1 0 1 0 0\nM  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0\nM  V30 END ATOM\n"
           "M  V30 BEGIN SGROUP\nM  V30 1 SUP 1 ATOMS=(4000000000 1)\nM  V30 END SGROUP\n"
           "M  V30 END CTAB\nM  END\n",
       "invalid count value"},
      {"V2000 charge count beyond the line", one_carbon_with("M  CHG999   1   1\nM  END\n"),
       "Atom index 0 out of range on line 6"},
      {"V2000 isotope count beyond the line", one_carbon_with("M  ISO999   1  13\nM  END\n"),
       "Cannot convert '' to unsigned int on line 6"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(message_of(read_block(c.text)), c.message);
  }
}

TEST(HostileNumbers, Mol2AndXyzCountsBeyondTheTextGiveTypedErrors) {
  // Starts with a newline so that a case can put its counts in front and still end the counts line
  // properly.
  const std::string mol2_atoms = "\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n1 C1 0.0 0.0 0.0 C.3\n";
  // 4294967295 still fits 32 bits, so it is accepted as a count and the reader then runs out of
  // text. 99999999999 does not fit and fails at the conversion, before any atom is read.
  const HostileCase mol2_cases[] = {
      {"atom count of 2**32 - 1", "@<TRIPOS>MOLECULE\nm\n 4294967295 0" + mol2_atoms,
       "MOL2 parse failed: premature EOF"},
      {"atom count past 32 bits", "@<TRIPOS>MOLECULE\nm\n 99999999999 0" + mol2_atoms,
       "MOL2 parse failed: Cannot convert 99999999999 to unsigned int"},
      {"bond count of 2**32 - 1",
       "@<TRIPOS>MOLECULE\nm\n 1 4294967295" + mol2_atoms + "@<TRIPOS>BOND\n",
       "MOL2 parse failed: premature EOF"},
      {"attribute count of 2**32 - 1",
       "@<TRIPOS>MOLECULE\nm\n 1 0" + mol2_atoms + "@<TRIPOS>UNITY_ATOM_ATTR\n1 4294967295\n",
       "MOL2 parse failed: premature EOF in readFormalCharges"},
  };
  for (const HostileCase& c : mol2_cases) {
    SCOPED_TRACE(c.what);
    auto parsed = parse_mol2_rows(c.text, Mol2ReadParams{});
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message(), c.message);
  }
  // The XYZ reader takes the number that MOL2 refuses: 99999999999 becomes 0 atoms, which leaves
  // the carbon line as one too many.
  const HostileCase xyz_cases[] = {
      {"count of 2**32 - 1", "4294967295\n\nC 0 0 0\n", "EOF hit while reading atoms"},
      {"count past 32 bits reads 0", "99999999999\n\nC 0 0 0\n", "More lines than expected"},
      {"negative count", "-1\n\nC 0 0 0\n",
       "unable to recognize the number of atoms: cannot convert '-1' to unsigned int on line 0"},
  };
  for (const HostileCase& c : xyz_cases) {
    SCOPED_TRACE(c.what);
    auto read = read_xyz_block(c.text);
    // The error may be read only once the result is known to hold no value, so this check has to
    // stop the test.
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.message);
  }
}

}  // namespace
}  // namespace tarvex::molfile::testing
