/*
 * Pins how small model types convert to and from text: element symbols in both directions, names
 * and codes of selected enum members, and the debug form of ids. The tests share no state and pass
 * literal inputs, so a failure points straight at one table entry or one printed form.
 */
#include "model/element.hpp"

#include <gtest/gtest.h>

#include "model/enums.hpp"
#include "model/ids.hpp"

namespace {

using namespace tarvex::model;

// Retired symbols are matched individually, not by a pattern: "Uut" and "Nh" both give 113 and
// "Uup" and "Mc" both give 115, yet "Uuo" gives nothing although 118 is reachable as "Og".
TEST(Element, FromSymbolIsExactAndCaseSensitive) {
  const struct {
    std::string_view symbol;
    std::optional<std::uint8_t> atomic_number;
  } cases[] = {
      {"*", 0},   {"H", 1},    {"C", 6},     {"Cl", 17},  {"Og", 118},  {"Nh", 113},
      {"Uut", 113}, {"Uup", 115}, {"Mc", 115}, {"cl", {}}, {"CL", {}},  {" Cl", {}},
      {"", {}},   {"Xx", {}},  {"Chlorine", {}}, {"Uuo", {}}, {"c", {}},   {"*C", {}},
      {"C*", {}}, {"C1", {}},  {"Zz", {}},   {"[", {}},   {"\xC3\x84", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Element::from_symbol(c.symbol), c.atomic_number) << '"' << c.symbol << '"';
  }
}

TEST(Element, SymbolsRoundTripOverTheWholeTable) {
  // The counter is wider than the byte the lookup takes, so a failure prints z as a number; a
  // streamed std::uint8_t would appear as a character.
  for (unsigned z = 0; z <= 118; ++z) {
    const auto element = Element::from_atomic_number(static_cast<std::uint8_t>(z));
    ASSERT_TRUE(element.has_value()) << z;
    EXPECT_EQ(element->atomic_number(), z);
    EXPECT_EQ(Element::from_symbol(element->symbol()), z) << element->symbol();
  }
  EXPECT_EQ(Element::from_atomic_number(0)->symbol(), "*");
  EXPECT_EQ(Element::from_atomic_number(118)->symbol(), "Og");
  EXPECT_EQ(Element::from_atomic_number(26)->symbol(), "Fe");
  EXPECT_FALSE(Element::from_atomic_number(119).has_value());
  EXPECT_FALSE(Element::from_atomic_number(255).has_value());
}

TEST(Enums, MemberNamesFollowCodes) {
  EXPECT_EQ(name(ChiralTag::TetrahedralCcw), "TetrahedralCcw");
  EXPECT_EQ(name(ChiralTag::Octahedral), "Octahedral");
  EXPECT_EQ(name(Hybridization::Sp3d2), "Sp3d2");
  EXPECT_EQ(name(BondOrder::Aromatic), "Aromatic");
  EXPECT_EQ(name(BondOrder::Zero), "Zero");
  // Zero has code 21, so the numeric code cannot be inferred from the member's name.
  EXPECT_EQ(code(BondOrder::Zero), 21u);
  EXPECT_EQ(name(BondDirection::EitherDouble), "EitherDouble");
  EXPECT_EQ(name(BondStereo::AtropCcw), "AtropCcw");
  EXPECT_EQ(code(BondStereo::Trans), 5u);
  // A code outside the members, reachable only by a cast, still prints.
  EXPECT_EQ(name(static_cast<BondStereo>(99)), "<invalid>");
}

TEST(Ids, DebugForms) {
  EXPECT_EQ(debug_string(AtomId(5)), "AtomId(5)");
  EXPECT_EQ(debug_string(BondId(2)), "BondId(2)");
  EXPECT_EQ(debug_string(SubstanceGroupId(0)), "SubstanceGroupId(0)");
  EXPECT_EQ(debug_string(std::optional<AtomId>(AtomId(3))), "Some(AtomId(3))");
  EXPECT_EQ(debug_string(std::optional<BondId>()), "None");
  const std::vector<AtomId> atoms = {AtomId(1), AtomId(4)};
  EXPECT_EQ(debug_string(std::span<const AtomId>(atoms)), "[AtomId(1), AtomId(4)]");
  EXPECT_EQ(debug_string(std::span<const AtomId>()), "[]");
  EXPECT_EQ(debug_string(AtomId(0), AtomId(2)), "(AtomId(0), AtomId(2))");
}

}  // namespace
