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

// A wedge on a bond that also carries "/" keeps the double bond's direction,
// read from the end the wedge now starts at; a wavy bond replaces it.
TEST(ReadCxLoweringTest, WedgeKeepsTheDirectionOfADoubleBond) {
  using model::BondDirection;
  const struct {
    const char* block;
    std::uint64_t begin;
    BondDirection direction;
    std::uint32_t configuration;
  } cases[] = {
      {"|wU:1.2|", 1, BondDirection::EndUpRight, 1},
      {"|wD:1.2|", 1, BondDirection::EndUpRight, 3},
      {"|wU:3.2|", 3, BondDirection::EndDownRight, 1},
      {"|w:1.2|", 1, BondDirection::Unknown, 2},
  };
  for (const auto& c : cases) {
    auto parsed = parse_smiles(std::string("C[C@H](O)/C=C/C ") + c.block, {}, false);
    ASSERT_TRUE(parsed.has_value()) << c.block << ": " << parsed.error().message();
    const model::Bond& bond = parsed->topology.bonds[2];
    EXPECT_EQ(bond.begin.value, c.begin) << c.block;
    EXPECT_EQ(bond.direction, c.direction) << c.block;
    EXPECT_EQ(configuration(bond), c.configuration) << c.block;
  }
}

// A radical count that the octet rule would recount makes its bracket atom
// take its hydrogens implicitly when its valences give the written ones; a
// count the rule agrees with, or one no valence explains, leaves it as read.
TEST(ReadCxLoweringTest, GivenRadicalsOutliveTheRecount) {
  const struct {
    const char* smiles;
    std::uint64_t atom;
    std::uint8_t radicals;
    bool no_implicit;
    std::uint8_t explicit_hydrogens;
  } cases[] = {
      {"C[S]C |^2:1|", 1, 2, false, 0},  {"C[SH] |^2:1|", 1, 2, false, 0},
      {"C[SH]C |^5:1|", 1, 3, false, 0}, {"[Fe] |^1:0|", 0, 1, false, 0},
      {"[CH2]C |^1:0|", 0, 1, true, 2},  {"C[SH]C |^2:1|", 1, 2, true, 1},
      {"C[C]C |^1:1|", 1, 1, true, 0},
  };
  for (const auto& c : cases) {
    auto parsed = parse_smiles(c.smiles, {}, false);
    ASSERT_TRUE(parsed.has_value()) << c.smiles << ": " << parsed.error().message();
    const model::AtomProperties& body = parsed->topology.atoms[c.atom].body;
    EXPECT_EQ(body.radical_electrons, c.radicals) << c.smiles;
    EXPECT_EQ(body.no_implicit, c.no_implicit) << c.smiles;
    EXPECT_EQ(body.explicit_hydrogens, c.explicit_hydrogens) << c.smiles;
  }
}

}  // namespace
}  // namespace tarvex::smiles
