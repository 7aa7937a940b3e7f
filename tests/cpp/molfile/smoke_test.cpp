/*
 * Reads one three-atom SDF record from a literal, then turns the parsed record into a molecule and
 * compares its atom count. Each step is asserted before the next one dereferences its result, and
 * a failure prints the reader's own message.
 */
#include <gtest/gtest.h>

#include "molfile/sdf.hpp"
#include "ops/molfile_op.hpp"

namespace {

constexpr const char* kEthanol =
    "ethanol\n"
    "  tarvex  2D\n"
    "\n"
    "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.2990    0.7500    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.5981    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n"
    "  2  3  1  0\n"
    "M  END\n"
    "> <MW>\n"
    "46.07\n"
    "\n"
    "$$$$\n";

TEST(MolfileSmoke, ReadsEthanol) {
  tarvex::molfile::SdfParseOptions options;
  auto record = tarvex::molfile::parse_sdf_record(kEthanol, options);
  ASSERT_TRUE(record) << record.error().message();
  // The record is moved out of its result, so its value must not be read after this line.
  auto molecule = tarvex::ops::molecule_from_sdf_record(std::move(*record));
  ASSERT_TRUE(molecule) << molecule.error().message();
  EXPECT_EQ(molecule->topology().atoms.size(), 3u);
}

}  // namespace
