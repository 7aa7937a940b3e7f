// The search on molecules: inputs and errors, comparators, rings, stereo,
// threshold, retained alternatives, the initial seed and the time-out.
#include <fstream>

#include "mcs_support.hpp"

namespace tarvex::mcs {
namespace {

using testing::mcs_of;
using testing::mcs_of_smiles;
using testing::mol;
using testing::smarts_matches;

// Calling error() is valid only when no value is held, so a success is turned into a marker text
// that makes the comparison fail readably.
std::string mcs_error_text(const std::expected<McsResult, McsError>& found) {
  return found ? std::string("<no error>") : found.error().message();
}

TEST(McsSearch, RefusesTooFewInputsAndThresholdAboveOne) {
  EXPECT_EQ(mcs_error_text(mcs_of_smiles({})), "MCS requires at least two inputs, received 0");
  EXPECT_EQ(mcs_error_text(mcs_of_smiles({"CCO"})), "MCS requires at least two inputs, received 1");
  McsParameters params;
  params.threshold = 1.5;
  auto found = mcs_of_smiles({"CCO", "CCN"}, params);
  EXPECT_EQ(mcs_error_text(found), "MCS threshold must be at most 1.0");
  EXPECT_EQ(found.error().variant_name(), "State");
  // NaN compares false with every number, so it does not count as above 1.0 and the search is
  // expected to go ahead.
  params.threshold = std::nan("");
  EXPECT_TRUE(mcs_of_smiles({"CCO", "CCN"}, params).has_value());
}

// The shared part is the six-membered ring plus two carbons: 6 + 2 = 8 atoms, and 6 ring bonds + 2
// chain bonds = 8 bonds. The N and O at the chain ends differ, and the third input carries its N
// on the ring instead.
TEST(McsSearch, FindsTheCommonCoreAsSmartsThatMatchesEveryInput) {
  const std::vector<std::string> smiles = {"c1ccccc1CCN", "c1ccccc1CCO", "Nc1ccccc1CC"};
  auto found = mcs_of_smiles(smiles);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_EQ(found->atom_count, 8U);
  EXPECT_EQ(found->bond_count, 8U);
  EXPECT_TRUE(found->completed);
  ASSERT_TRUE(found->query.has_value());
  EXPECT_EQ(found->query->atoms.size(), 8U);
  // The SMARTS is matched against freshly parsed inputs, which tests the written text and not just
  // the counts.
  for (const std::string& text : smiles) EXPECT_TRUE(smarts_matches(found->smarts, mol(text))) << text;
}

TEST(McsSearch, EmptyAndDisjointInputsGiveEmptyResults) {
  auto empty = mcs_of_smiles({"", "CCO"});
  ASSERT_TRUE(empty.has_value()) << empty.error().message();
  // The empty input is the query of fewest bonds but has no atoms; the
  // other candidates lie beyond the threshold's share.
  EXPECT_EQ(empty->atom_count, 0U);
  EXPECT_FALSE(empty->query.has_value());
  EXPECT_EQ(empty->smarts, "");
  // Carbon and nitrogen do not pair under the default atom comparator, so not even a single atom
  // is shared. That is a successful result without a query, not an error.
  auto disjoint = mcs_of_smiles({"CC", "NN"});
  ASSERT_TRUE(disjoint.has_value());
  EXPECT_EQ(disjoint->atom_count, 0U);
  EXPECT_FALSE(disjoint->query.has_value());
  // No common bond: the best single atom stands in.
  auto single = mcs_of_smiles({"CO", "NC=O"});
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->bond_count, 0U);
  EXPECT_EQ(single->atom_count, 1U);
  EXPECT_TRUE(single->query.has_value());
}

TEST(McsSearch, ComparatorsThatCannotMatchGiveEmptyResults) {
  McsParameters params;
  params.atom_comparator = McsAtomComparator::Isotopes;
  // Both inputs are one carbon atom, but the labels 13 and 14 differ, which leaves nothing to
  // pair.
  auto found = mcs_of_smiles({"[13CH4]", "[14CH4]"}, params);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->atom_count, 0U);
  params.atom_comparator = McsAtomComparator::AnyHeavyAtom;
  // Three heavy atoms in a row pair whatever their elements, giving 2 bonds. The SMARTS must then
  // admit either input's elements, so it is matched against both molecules.
  auto heavy = mcs_of_smiles({"CCC", "NON"}, params);
  ASSERT_TRUE(heavy.has_value());
  EXPECT_EQ(heavy->bond_count, 2U);
  EXPECT_TRUE(smarts_matches(heavy->smarts, mol("NON")));
  EXPECT_TRUE(smarts_matches(heavy->smarts, mol("CCC")));
}

TEST(McsSearch, BondComparatorsOrderAromaticAndExact) {
  // Order pairs aromatic with single, exact order does not.
  McsParameters params;
  // All 6 aromatic ring bonds pair with the 6 single ring bonds here. Under the exact comparator
  // below the same pair shares no bond at all.
  auto order = mcs_of_smiles({"c1ccccc1", "C1CCCCC1"}, params);
  ASSERT_TRUE(order.has_value());
  EXPECT_EQ(order->bond_count, 6U);
  params.bond_comparator = McsBondComparator::OrderExact;
  auto exact = mcs_of_smiles({"c1ccccc1", "C1CCCCC1"}, params);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->bond_count, 0U);
  params.bond_comparator = McsBondComparator::Any;
  // Butadiene's double, single and double bonds lie over butane's 3 single bonds, because this
  // comparator ignores the order.
  auto any = mcs_of_smiles({"C=CC=C", "CCCC"}, params);
  ASSERT_TRUE(any.has_value());
  EXPECT_EQ(any->bond_count, 3U);
}

TEST(McsSearch, RingRulesKeepRingsWhole) {
  McsParameters params;
  params.bond_compare_parameters.ring_matches_ring_only = true;
  // Only the methyl bond pairs with the chain.
  auto ring_only = mcs_of_smiles({"C1CCCCC1C", "CCCCCCC"}, params);
  ASSERT_TRUE(ring_only.has_value()) << ring_only.error().message();
  EXPECT_EQ(ring_only->bond_count, 1U);
  // The reset drops the ring-to-ring rule, so the results below come from the complete-ring rule
  // alone.
  params = {};
  params.bond_compare_parameters.complete_rings_only = true;
  // The cyclohexane of one input is only partly in the other's chain-bearing
  // ring system: a partial ring is never part of the answer.
  auto complete = mcs_of_smiles({"C1CCCCC1CC", "C1CCCCC1", "CCCCCCCC"}, params);
  ASSERT_TRUE(complete.has_value()) << complete.error().message();
  EXPECT_EQ(complete->bond_count, 0U);
  // Both inputs hold the whole six-membered ring, which gives 6 bonds. The substituents do not add
  // a seventh, since one starts with C and the other is N.
  auto whole = mcs_of_smiles({"C1CCCCC1CC", "C1CCCCC1N"}, params);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->bond_count, 6U);
}

TEST(McsSearch, FusedRingRulesNeverWidenTheResult) {
  // Naphthalene against a phenyl-substituted benzene: the loose answer lays
  // the fused system over two separate rings.
  const std::vector<std::string> smiles = {"c1ccc2ccccc2c1", "c1ccccc1-c1ccccc1", "C1CCc2ccccc2C1"};
  McsParameters loose;
  loose.bond_comparator = McsBondComparator::Any;
  auto base = mcs_of_smiles({smiles[0], smiles[2]}, loose);
  ASSERT_TRUE(base.has_value()) << base.error().message();
  // Both molecules have 10 atoms in two fused six-membered rings, so 6 + 6 bonds less the shared
  // one make 11.
  EXPECT_EQ(base->bond_count, 11U);
  for (const bool strict : {false, true}) {
    McsParameters fused = loose;
    // Each pass sets exactly one of the two fused-ring flags, so the plain and the strict rule are
    // tested apart.
    fused.bond_compare_parameters.match_fused_rings = !strict;
    fused.bond_compare_parameters.match_fused_rings_strict = strict;
    for (const auto& pair : {std::pair{smiles[0], smiles[1]}, std::pair{smiles[0], smiles[2]}}) {
      auto found = mcs_of_smiles({pair.first, pair.second}, fused);
      ASSERT_TRUE(found.has_value()) << found.error().message();
      auto unconstrained = mcs_of_smiles({pair.first, pair.second}, loose);
      ASSERT_TRUE(unconstrained.has_value());
      // A further rule can only rule candidates out, so the unconstrained search of the same pair
      // is an upper bound for the constrained one.
      EXPECT_LE(found->bond_count, unconstrained->bond_count) << pair.second;
      EXPECT_TRUE(smarts_matches(found->smarts, mol(pair.first)));
      EXPECT_TRUE(smarts_matches(found->smarts, mol(pair.second)));
    }
    // A fused system embedded whole in a fused system passes.
    auto whole = mcs_of_smiles({smiles[0], smiles[2]}, fused);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->bond_count, 11U) << (strict ? "strict" : "plain");
  }
}

TEST(McsSearch, ChiralTagsKeepHandedness) {
  McsParameters params;
  params.atom_compare_parameters.match_chiral_tag = true;
  auto same = mcs_of_smiles({"C[C@H](N)O", "C[C@H](N)O"}, params);
  ASSERT_TRUE(same.has_value()) << same.error().message();
  EXPECT_EQ(same->bond_count, 3U);
  // The two centres have the same neighbours but opposite tags, so the full 3-bond mapping is
  // refused. How much smaller the answer becomes is left open.
  auto mirror = mcs_of_smiles({"C[C@H](N)O", "C[C@@H](N)O"}, params);
  ASSERT_TRUE(mirror.has_value());
  EXPECT_LT(mirror->bond_count, 3U);
  // Default parameters ignore the tag, and the same mirror pair shares all 3 bonds again. This
  // shows that the flag caused the loss above.
  auto plain = mcs_of_smiles({"C[C@H](N)O", "C[C@@H](N)O"});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->bond_count, 3U);
}

TEST(McsSearch, DoubleBondStereoKeepsConfiguration) {
  McsParameters params;
  params.bond_compare_parameters.match_stereo = true;
  // The doubled backslash is one backslash in the SMILES, which makes the second molecule cis. The
  // 3-bond mapping would lay trans over cis and must not be returned.
  auto trans_cis = mcs_of_smiles({"C/C=C/C", "C/C=C\\C"}, params);
  ASSERT_TRUE(trans_cis.has_value());
  EXPECT_LT(trans_cis->bond_count, 3U);
  auto trans_trans = mcs_of_smiles({"C/C=C/C", "C/C=C/C"}, params);
  ASSERT_TRUE(trans_trans.has_value());
  EXPECT_EQ(trans_trans->bond_count, 3U);
}

TEST(McsSearch, ThresholdFindsWhatAShareOfTheInputsHold) {
  const std::vector<std::string> smiles = {"c1ccccc1CCCCO", "c1ccccc1CCCCO", "CCCCO"};
  // By default all three inputs must hold the answer, so the short chain CCCCO limits it to 4
  // bonds.
  auto all = mcs_of_smiles(smiles);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->bond_count, 4U);
  McsParameters params;
  // A share of 0.6 of three inputs is 1.8, so two holders suffice. The two equal molecules then
  // give their full 11 bonds: 6 in the ring, 1 to the chain and 4 along it.
  params.threshold = 0.6;
  auto share = mcs_of_smiles(smiles, params);
  ASSERT_TRUE(share.has_value()) << share.error().message();
  EXPECT_EQ(share->bond_count, 11U);
  std::size_t holders = 0;
  for (const std::string& text : smiles) holders += smarts_matches(share->smarts, mol(text)) ? 1 : 0;
  EXPECT_EQ(holders, 2U);
}

TEST(McsSearch, StoreAllRetainsEveryBestAlternativeOnce) {
  McsParameters params;
  params.store_all = true;
  // The second input is in two fragments, so the 3-bond chain NCCO fits neither. N-C-C fits one
  // and C-C-O the other, which makes two different best answers of 2 bonds.
  auto found = mcs_of_smiles({"NCCO", "NCC.CCO"}, params);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_EQ(found->bond_count, 2U);
  // With all alternatives kept, the single-answer fields stay empty and the answers are found in
  // the degenerate collection, each under its SMARTS.
  EXPECT_FALSE(found->query.has_value());
  EXPECT_EQ(found->smarts, "");
  EXPECT_EQ(found->degenerate.size(), 2U);
  for (const auto& [smarts, graph] : found->degenerate) {
    EXPECT_EQ(graph.bonds.size(), 2U) << smarts;
  }
}

TEST(McsSearch, InitialSeedIsParsedAndMatchedFirst) {
  McsParameters params;
  // The open branch makes the SMARTS invalid. The failure must come back as its own error variant
  // with the parser's message behind the prefix.
  params.initial_seed = "C(";
  auto bad = mcs_of_smiles({"CCO", "CCN"}, params);
  EXPECT_EQ(bad.has_value() ? "" : std::string(bad.error().variant_name()), "InitialSeedParse");
  EXPECT_TRUE(mcs_error_text(bad).starts_with("invalid MCS initial SMARTS: "));
  params.initial_seed = "CC";
  // The seed covers one bond and is a starting point, not a limit: it grows to the shared C-C-C
  // with 2 bonds.
  auto grown = mcs_of_smiles({"CCCO", "CCCN"}, params);
  ASSERT_TRUE(grown.has_value()) << grown.error().message();
  EXPECT_EQ(grown->bond_count, 2U);
  params.initial_seed = "[Br]";
  // The seed occurs in neither input. The result is a success with 0 bonds, although the inputs
  // share C-C-C: there is no fallback to an unseeded answer.
  auto nowhere = mcs_of_smiles({"CCCO", "CCCN"}, params);
  ASSERT_TRUE(nowhere.has_value());
  EXPECT_EQ(nowhere->bond_count, 0U);
}

TEST(McsSearch, MissingStateIsTheSearchsTypedError) {
  McsParameters params;
  // A distance limit needs 3D coordinates, which these molecules lack, so the search must hand on
  // the comparison's error and not report an empty answer.
  params.atom_compare_parameters.max_distance = 0.5;
  auto found = mcs_of_smiles({"CCO", "CCN"}, params);
  EXPECT_EQ(mcs_error_text(found), "left MCS target has no 3D conformer");
  params = {};
  params.atom_compare_parameters.match_valences = true;
  const ops::Molecule plain = mol("CCO");
  // Molecules from SMILES carry their valences: the check runs.
  auto valences = mcs_of({plain, mol("CCN")}, params);
  EXPECT_TRUE(valences.has_value()) << mcs_error_text(valences);
}

TEST(McsSearch, ResultDoesNotDependOnInputOrder) {
  const std::vector<std::string> smiles = {"CC(=O)Oc1ccccc1C(=O)O", "OC(=O)c1ccccc1O",
                                           "CC(=O)Nc1ccc(O)cc1"};
  auto forward = mcs_of_smiles(smiles);
  auto backward = mcs_of_smiles({smiles[2], smiles[1], smiles[0]});
  // Sizes are compared, not the SMARTS texts, so the two orders may write their answers
  // differently.
  ASSERT_TRUE(forward.has_value() && backward.has_value());
  EXPECT_EQ(forward->bond_count, backward->bond_count);
  EXPECT_EQ(forward->atom_count, backward->atom_count);
}

TEST(McsSearch, ManyInputsAreSearched) {
  std::vector<std::string> smiles(1000, "c1ccccc1CC");
  // One input among 1000 has a single side carbon. It alone lowers the answer from 8 bonds to 6 +
  // 1 = 7, so skipping it would show.
  smiles[500] = "c1ccccc1C";
  auto found = mcs_of_smiles(smiles);
  ASSERT_TRUE(found.has_value()) << found.error().message();
  EXPECT_EQ(found->bond_count, 7U);
}

// Two cyclic decapeptides of different sequence, and a fullerene against
// one with a saturated atom under exact bond orders: searches that take far
// longer than a second.
constexpr std::string_view kMcsPeptideA =
    "CC(C)C[C@@H]1NC(=O)[C@H](Cc2ccccc2)NC(=O)[C@@H](CCCN)NC(=O)[C@H](C(C)C)NC(=O)[C@@H]2CCCN2C(=O)"
    "[C@H](CC(C)C)NC(=O)[C@@H](Cc2ccccc2)NC(=O)[C@H](CCCN)NC(=O)[C@@H](C(C)C)NC(=O)[C@@H]2CCCN2C1=O";
constexpr std::string_view kMcsPeptideB =
    "CC[C@H](C)[C@@H]1NC(=O)[C@H](Cc2ccc(O)cc2)NC(=O)[C@@H](CCCCN)NC(=O)[C@H](CC(C)C)NC(=O)"
    "[C@@H]2CCCN2C(=O)[C@H](CCC(N)=O)NC(=O)[C@@H](Cc2ccccc2)NC(=O)[C@H](CO)NC(=O)[C@@H](C(C)C)NC(=O)"
    "[C@@H]2CCCN2C1=O";
constexpr std::string_view kMcsFullerene =
    "C12=C3C4=C5C6=C1C7=C8C9=C1C%10=C%11C(=C29)C3=C2C3=C4C4=C5C5=C9C6=C7C6=C7C8=C1C1=C8C%10=C%10"
    "C%11=C2C2=C3C3=C4C4=C5C5=C%11C%12=C(C6=C95)C7=C1C1=C%12C5=C%11C4=C3C3=C5C(=C81)C%10=C23";

TEST(McsSearch, TimeOutReturnsTheBestSoFarNotCompleted) {
  std::string saturated(kMcsFullerene);
  // The first six characters "C12=C3" become "C12C3". This turns one double bond into a single
  // bond and keeps the ring-closure digits, so the rest of the string still connects as before.
  saturated.replace(0, 6, "C12C3");
  struct HardCase {
    std::string a;
    std::string b;
    McsBondComparator bonds;
  };
  const HardCase cases[] = {
      {std::string(kMcsPeptideA), std::string(kMcsPeptideB), McsBondComparator::Order},
      {std::string(kMcsFullerene), saturated, McsBondComparator::OrderExact},
  };
  for (const HardCase& hard : cases) {
    McsParameters params;
    // The test relies on both searches needing longer than this limit. If a faster search finished
    // in time, completed would be true and harder inputs would be needed.
    params.timeout = 1;
    params.bond_comparator = hard.bonds;
    auto found = mcs_of_smiles({hard.a, hard.b}, params);
    ASSERT_TRUE(found.has_value()) << found.error().message();
    EXPECT_FALSE(found->completed);
    // A stopped search must still return a large answer, not just a start.
    EXPECT_GT(found->bond_count, 60U);
    ASSERT_TRUE(found->query.has_value());
    // Being cut short may cost size but not correctness: the partial answer has to occur in both
    // inputs.
    EXPECT_TRUE(smarts_matches(found->smarts, mol(hard.a)));
    EXPECT_TRUE(smarts_matches(found->smarts, mol(hard.b)));
  }
}

}  // namespace
}  // namespace tarvex::mcs
