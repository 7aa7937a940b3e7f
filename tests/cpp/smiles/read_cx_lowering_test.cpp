// What the CX lowering leaves on the bare parse of a drawn molecule.
#include <gtest/gtest.h>

#include <string>

#include "smiles/smiles_reader.hpp"

namespace tarvex::smiles {
namespace {

std::uint32_t configuration(const model::Bond& bond) {
  const model::PropertyValue* value = bond.properties.get("_MolFileBondCfg");
  return value != nullptr && value->if_uint() != nullptr ? *value->if_uint() : 0;
}

// Wedged bonds start with equal stores (the reader shares them); each bond
// still owns its own: a change to one leaves the others as they were.
TEST(ReadCxLoweringTest, WedgedBondsOwnTheirProperties) {
  auto parsed = parse_smiles(
      "C[C@H](F)[C@@H](Cl)C1CC1 |(0,0,;1,0,;1,1,;2,0,;2,1,;3,0,;4,0,;4,1,),wU:1.0,3.4,wD:5.5,6.6|",
      {}, false);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  auto& bonds = parsed->topology.bonds;
  std::vector<std::uint32_t> found;
  for (const model::Bond& bond : bonds) found.push_back(configuration(bond));
  EXPECT_EQ(found, (std::vector<std::uint32_t>{1, 0, 0, 0, 1, 3, 3, 0}));
  ASSERT_TRUE(bonds[0].properties.insert("note", model::PropertyValue::int32(7)).has_value());
  EXPECT_EQ(bonds[0].properties.size(), 2u);
  EXPECT_EQ(bonds[4].properties.size(), 1u);
  EXPECT_EQ(configuration(bonds[0]), 1u);
  EXPECT_EQ(configuration(bonds[4]), 1u);
}

}  // namespace
}  // namespace tarvex::smiles
