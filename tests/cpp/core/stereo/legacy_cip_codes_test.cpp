// R/S and E/Z from legacy stereo perception on textbook molecules.
//
// Chiral tags follow the line-notation convention: looking from the first
// neighbour in stored (bond) order, the others turn counterclockwise for
// TetrahedralCcw; an implicit hydrogen stands second, right after the first
// neighbour. The expected descriptors were worked out by hand with the CIP
// rules (priorities by atomic number, duplicated atoms for double bonds,
// exploring outwards on ties). Bond directions follow the same notation:
// "F/C=C/F" is trans.
#include <gtest/gtest.h>

#include <string>

#include "legacy_test_support.hpp"

namespace {

using namespace legacy_test;
using tarvex::model::BondDirection;
using tarvex::model::BondStereo;
using tarvex::model::ChiralTag;

struct CentreCase {
  const char* name;
  const char* atoms;
  const char* bonds;
  std::uint64_t centre;
  ChiralTag tag;
  const char* expected;
};

class TextbookCentres : public ::testing::TestWithParam<CentreCase> {};

TEST_P(TextbookCentres, GetsItsDescriptor) {
  const CentreCase& c = GetParam();
  auto rows = core_test::rows(c.atoms, c.bonds);
  tag(rows, c.centre, c.tag);
  const auto outcome = perceive(rows);
  EXPECT_EQ(cip_code(outcome.topology, c.centre), c.expected) << c.name;
  // The tag survives the clean-up because it produced a code.
  EXPECT_EQ(outcome.topology.atoms[c.centre].body.chiral_tag, c.tag) << c.name;
}

// Order at the centre and the hand derivation, priorities 1 > 2 > 3 > 4:
// - alanine N-CA(H)(CH3)-COOH: N 1, COOH 2, CH3 3, H 4. Order (N, H, CH3,
//   COOH); from N, clockwise H -> CH3 -> COOH puts N, COOH, CH3 anticlockwise
//   seen with H at the back: S (L-alanine). The other tag: R (D-alanine).
// - lactic acid CH3-C(H)(OH)-COOH: OH 1, COOH 2, CH3 3, H 4; order (CH3, H,
//   OH, COOH) is an even permutation of (H, CH3, COOH, OH): anticlockwise
//   tag gives S.
// - glyceraldehyde OHC-C(H)(OH)-CH2OH: OH 1, CHO 2 (O, O, H with the
//   duplicated O) over CH2OH 3 (O, H, H), H 4; order (CHO, H, OH, CH2OH) is
//   odd: anticlockwise gives R (D-glyceraldehyde).
// - 2-butanol CH3-C(H)(OH)-CH2CH3: OH 1, ethyl 2 (C, H, H) over methyl 3
//   (H, H, H), H 4; order (CH3, H, OH, C2H5) is even: clockwise gives R.
// - CHFClBr: Br 1, Cl 2, F 3, H 4; order (F, H, Cl, Br) is odd:
//   anticlockwise gives R.
// - cyclohex-2-en-1-ol at C1: OH 1, C2 2 (C, C, H with the duplicated C of
//   C2=C3) over C6 3 (C, H, H), H 4; order (O, H, C2, C6) is even:
//   clockwise gives R, anticlockwise S.
INSTANTIATE_TEST_SUITE_P(
    Legacy, TextbookCentres,
    ::testing::Values(CentreCase{"L-alanine", "N C C C O O", "0-1 1-2 1-3 3=4 3-5", 1,
                                 ChiralTag::TetrahedralCw, "S"},
                      CentreCase{"D-alanine", "N C C C O O", "0-1 1-2 1-3 3=4 3-5", 1,
                                 ChiralTag::TetrahedralCcw, "R"},
                      CentreCase{"(S)-lactic acid", "C C O C O O", "0-1 1-2 1-3 3=4 3-5", 1,
                                 ChiralTag::TetrahedralCcw, "S"},
                      CentreCase{"D-glyceraldehyde", "O C C O C O", "0=1 1-2 2-3 2-4 4-5", 2,
                                 ChiralTag::TetrahedralCcw, "R"},
                      CentreCase{"(R)-2-butanol", "C C O C C", "0-1 1-2 1-3 3-4", 1,
                                 ChiralTag::TetrahedralCw, "R"},
                      CentreCase{"(R)-CHFClBr", "F C Cl Br", "0-1 1-2 1-3", 1,
                                 ChiralTag::TetrahedralCcw, "R"},
                      CentreCase{"(R)-cyclohex-2-en-1-ol", "O C C C C C C",
                                 "0-1 1-2 2=3 3-4 4-5 5-6 6-1", 1, ChiralTag::TetrahedralCw, "R"},
                      CentreCase{"(S)-cyclohex-2-en-1-ol", "O C C C C C C",
                                 "0-1 1-2 2=3 3-4 4-5 5-6 6-1", 1, ChiralTag::TetrahedralCcw, "S"}),
    [](const auto& info) {
      std::string name;
      for (const char c : std::string(info.param.name)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

TEST(LegacyCentres, AllFourNeighboursExplicitFollowTheStoredOrder) {
  // CHFClBr with the hydrogen as an atom listed last: order (F, Cl, Br, H) is
  // odd against (H, F, Cl, Br), so the anticlockwise tag gives R; swapping
  // two bonds of the order flips it.
  auto rows = core_test::rows("F C Cl Br H", "0-1 1-2 1-3 1-4");
  tag(rows, 1, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(cip_code(perceive(rows).topology, 1), "R");
  auto swapped = core_test::rows("F C Cl Br H", "0-1 1-3 1-2 1-4");
  tag(swapped, 1, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(cip_code(perceive(swapped).topology, 1), "S");
}

TEST(LegacyCentres, PseudoAsymmetricCentreResolvesAfterReRanking) {
  // meso-2,3,4-trihydroxyglutaric acid: C3 (atom 5) sees two branches that
  // differ only in configuration. Rule 5 ranks the R branch above the S
  // branch. Atom 3 (order C0, H, O4, C5: odd against H < C5 < C0 < O4) is R
  // with the anticlockwise tag; atom 7 (order C5, H, O8, C9: even) is S with
  // it. At atom 5 the order (C3, H, O6, C7) against H < C7(S) < C3(R) < O6 is
  // odd: anticlockwise gives R. With the outer centres swapped (clockwise
  // tags: S and R) the same order is even against H < C3(S) < C7(R) < O6:
  // anticlockwise gives S.
  const char* atoms = "C O O C O C O C O C O O";
  const char* bonds = "0=1 0-2 0-3 3-4 3-5 5-6 5-7 7-8 7-9 9=10 9-11";
  auto rows = core_test::rows(atoms, bonds);
  tag(rows, 3, ChiralTag::TetrahedralCcw);
  tag(rows, 5, ChiralTag::TetrahedralCcw);
  tag(rows, 7, ChiralTag::TetrahedralCcw);
  const auto first = perceive(rows);
  EXPECT_EQ(cip_code(first.topology, 3), "R");
  EXPECT_EQ(cip_code(first.topology, 7), "S");
  EXPECT_EQ(cip_code(first.topology, 5), "R");

  tag(rows, 3, ChiralTag::TetrahedralCw);
  tag(rows, 7, ChiralTag::TetrahedralCw);
  const auto swapped = perceive(rows);
  EXPECT_EQ(cip_code(swapped.topology, 3), "S");
  EXPECT_EQ(cip_code(swapped.topology, 7), "R");
  EXPECT_EQ(cip_code(swapped.topology, 5), "S");
}

TEST(LegacyCentres, EquivalentNeighboursGiveNoCodeAndLoseTheTag) {
  // 2-propanol's centre has two methyls.
  auto rows = core_test::rows("C C O C", "0-1 1-2 1-3");
  tag(rows, 1, ChiralTag::TetrahedralCw);
  const auto outcome = perceive(rows);
  EXPECT_EQ(cip_code(outcome.topology, 1), "");
  EXPECT_EQ(outcome.topology.atoms[1].body.chiral_tag, ChiralTag::Unspecified);
}

struct AlkeneCase {
  const char* name;
  const char* atoms;
  const char* bonds;
  std::uint64_t double_bond;
  std::uint64_t first_marked;
  BondDirection first;
  std::uint64_t second_marked;
  BondDirection second;
  BondStereo expected;
};

class TextbookAlkenes : public ::testing::TestWithParam<AlkeneCase> {};

TEST_P(TextbookAlkenes, DirectionsGiveZOrE) {
  const AlkeneCase& c = GetParam();
  auto rows = core_test::rows(c.atoms, c.bonds);
  direct(rows, c.first_marked, c.first);
  direct(rows, c.second_marked, c.second);
  const auto outcome = perceive(rows);
  EXPECT_EQ(outcome.topology.bonds[c.double_bond].stereo, c.expected) << c.name;
  EXPECT_EQ(outcome.topology.bonds[c.double_bond].stereo_atoms.size(), 2u) << c.name;
}

// - 2-butene C0/C1=C2/C3 ("C/C=C/C") is trans, E; "C/C=C\C" is Z.
// - 3-methylpent-2-ene C0-C1=C2(C3)C4-C5: on C2 ethyl (C4) outranks methyl
//   (C3); C0/C1=C2/C4 puts C0 and the ethyl trans: E; the other mark: Z.
// - 3,4-dimethylhex-3-ene C0-C1-C2(C3)=C4(C5)-C6-C7: ethyls outrank methyls
//   at both ends; C1/C2=C4/C6 puts the ethyls trans: E.
INSTANTIATE_TEST_SUITE_P(
    Legacy, TextbookAlkenes,
    ::testing::Values(
        AlkeneCase{"E_2_butene", "C C C C", "0-1 1=2 2-3", 1, 0, BondDirection::EndUpRight, 2,
                   BondDirection::EndUpRight, BondStereo::E},
        AlkeneCase{"Z_2_butene", "C C C C", "0-1 1=2 2-3", 1, 0, BondDirection::EndUpRight, 2,
                   BondDirection::EndDownRight, BondStereo::Z},
        AlkeneCase{"E_trisubstituted", "C C C C C C", "0-1 1=2 2-3 2-4 4-5", 1, 0,
                   BondDirection::EndUpRight, 3, BondDirection::EndUpRight, BondStereo::E},
        AlkeneCase{"Z_trisubstituted", "C C C C C C", "0-1 1=2 2-3 2-4 4-5", 1, 0,
                   BondDirection::EndUpRight, 3, BondDirection::EndDownRight, BondStereo::Z},
        AlkeneCase{"E_tetrasubstituted", "C C C C C C C C", "0-1 1-2 2-3 2=4 4-5 4-6 6-7", 3, 1,
                   BondDirection::EndUpRight, 5, BondDirection::EndUpRight, BondStereo::E},
        AlkeneCase{"Z_tetrasubstituted", "C C C C C C C C", "0-1 1-2 2-3 2=4 4-5 4-6 6-7", 3, 1,
                   BondDirection::EndUpRight, 5, BondDirection::EndDownRight, BondStereo::Z}),
    [](const auto& info) { return std::string(info.param.name); });

struct CodeCase {
  const char* name;
  const char* atoms;
  const char* bonds;
  std::uint64_t double_bond;
  BondStereo code;
  std::uint64_t reference_begin;
  std::uint64_t reference_end;
  BondStereo expected;
};

class AlkenesFromCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(AlkenesFromCodes, CisTransCodesBecomeDirectionsThenZOrE) {
  const CodeCase& c = GetParam();
  auto rows = core_test::rows(c.atoms, c.bonds);
  stereo(rows, c.double_bond, c.code, c.reference_begin, c.reference_end);
  auto topology = core_test::topology(rows);
  const auto rings = symm_rings(topology);
  auto directed = tarvex::core::set_double_bond_neighbor_directions(topology, rings, nullptr);
  ASSERT_TRUE(directed.has_value()) << directed.error().message();
  const auto valence_rows = valences(directed->topology);
  auto outcome = tarvex::core::assign_stereochemistry_legacy(std::move(directed->topology),
                                                             valence_rows, rings, true, false);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().message();
  EXPECT_EQ(outcome->topology.bonds[c.double_bond].stereo, c.expected) << c.name;
}

// - 2-butene with its methyls Trans: E; Cis: Z.
// - 3-methylpent-2-ene with C0 and the methyl C3 Trans: C0 is then cis to the
//   higher-ranked ethyl: Z. C0 and the ethyl C4 Trans: E.
// - 3,4-dimethylhex-3-ene with the ethyls C1 and C6 Cis: Z; a methyl C3 and
//   the ethyl C6 Cis puts the two ethyls trans: E.
INSTANTIATE_TEST_SUITE_P(
    Legacy, AlkenesFromCodes,
    ::testing::Values(
        CodeCase{"trans_2_butene", "C C C C", "0-1 1=2 2-3", 1, BondStereo::Trans, 0, 3,
                 BondStereo::E},
        CodeCase{"cis_2_butene", "C C C C", "0-1 1=2 2-3", 1, BondStereo::Cis, 0, 3, BondStereo::Z},
        CodeCase{"trisubstituted_methyl_reference", "C C C C C C", "0-1 1=2 2-3 2-4 4-5", 1,
                 BondStereo::Trans, 0, 3, BondStereo::Z},
        CodeCase{"trisubstituted_ethyl_reference", "C C C C C C", "0-1 1=2 2-3 2-4 4-5", 1,
                 BondStereo::Trans, 0, 4, BondStereo::E},
        CodeCase{"tetrasubstituted_ethyls_cis", "C C C C C C C C", "0-1 1-2 2-3 2=4 4-5 4-6 6-7", 3,
                 BondStereo::Cis, 1, 6, BondStereo::Z},
        CodeCase{"tetrasubstituted_methyl_ethyl_cis", "C C C C C C C C",
                 "0-1 1-2 2-3 2=4 4-5 4-6 6-7", 3, BondStereo::Cis, 3, 6, BondStereo::E}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
