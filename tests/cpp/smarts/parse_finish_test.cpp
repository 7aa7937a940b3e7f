// The finishing steps of a parse: double-bond stereo from directions, the
// clean-up of parse-time properties, merging hydrogen atoms, the shared
// terminal-atom pattern and stereo groups after removals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "predicate_text.hpp"
#include "smarts/smarts_cleanup.hpp"
#include "smarts/smarts_hydrogens.hpp"
#include "smarts/smarts_parse.hpp"
#include "smarts/smarts_templates.hpp"

namespace tarvex::smarts {
namespace {

using model::BondStereo;
using testing::tree_text;

// A failed parse is recorded as a non-fatal failure with the parser's own message, and an empty
// graph comes back so that the test goes on. An index into atoms or bonds is therefore only valid
// when the parse worked.
model::QueryGraph parse_ok(std::string_view text, SmartsParseParams params = {}) {
  auto graph = parse_smarts_query(text, params);
  EXPECT_TRUE(graph.has_value()) << text << ": " << (graph ? "" : graph.error().message());
  return graph ? std::move(*graph) : model::QueryGraph{};
}

// Takes the first double bond in bond order, or null when there is none. The pointer leads into
// the graph passed in; with a temporary graph it lasts only to the end of the full expression.
const model::QueryBond* double_bond(const model::QueryGraph& graph) {
  for (const model::QueryBond& bond : graph.bonds) {
    if (bond.bond.order == model::BondOrder::Double) return &bond;
  }
  return nullptr;
}

TEST(SmartsFinish, DoubleBondStereoFromDirections) {
  const model::QueryGraph trans = parse_ok("F/C=C/F");
  EXPECT_EQ(double_bond(trans)->bond.stereo, BondStereo::Trans);
  // The stereo atoms are the outer neighbours that carried the directions, fluorines 0 and 3, not
  // carbons 1 and 2 that form the double bond.
  EXPECT_EQ(double_bond(trans)->bond.stereo_atoms,
            (std::vector<model::AtomId>{model::AtomId(0), model::AtomId(3)}));
  EXPECT_EQ(double_bond(parse_ok("F/C=C\\F"))->bond.stereo, BondStereo::Cis);
  // Here the first direction is written from the carbon out to the fluorine. Read the other way
  // round, "\" becomes "/", so this is the same geometry as F/C=C/F.
  EXPECT_EQ(double_bond(parse_ok("C(\\F)=C/F"))->bond.stereo, BondStereo::Trans);
  EXPECT_EQ(double_bond(parse_ok("FC=CF"))->bond.stereo, BondStereo::None);
  // One marked side is not enough: both ends of the double bond need a direction before a stereo
  // value is set.
  EXPECT_EQ(double_bond(parse_ok("F/C=CF"))->bond.stereo, BondStereo::None);
  // A double neighbour carrying a direction is passed over.
  const model::QueryGraph diene = parse_ok("F/C=C/C=C/F");
  // The middle single bond, index 2, serves both double bonds: it is the right-hand direction for
  // bond 1 and the left-hand one for bond 3.
  EXPECT_EQ(diene.bonds[1].bond.stereo, BondStereo::Trans);
  EXPECT_EQ(diene.bonds[3].bond.stereo, BondStereo::Trans);
}

TEST(SmartsFinish, CleanupRemovesParseTimeProperties) {
  SmartsParseParams raw;
  raw.skip_cleanup = true;
  // The text has a ring closure, a second component and unwritten bond symbols, so each of the
  // four properties below has a cause to be set.
  const model::QueryGraph kept = parse_ok("C1CC1.C", raw);
  EXPECT_TRUE(kept.atoms[0].body.props.contains("_RingClosures"));
  EXPECT_TRUE(kept.atoms[0].body.props.contains("_SmilesStart"));
  EXPECT_TRUE(kept.bonds[0].bond.properties.contains("_cxsmilesBondIdx"));
  EXPECT_TRUE(kept.bonds[0].bond.properties.contains("_unspecifiedOrder"));
  const model::QueryGraph clean = parse_ok("C1CC1.C");
  for (const model::QueryAtom& atom : clean.atoms) {
    EXPECT_FALSE(atom.body.props.contains("_RingClosures"));
    EXPECT_FALSE(atom.body.props.contains("_SmilesStart"));
  }
  // Bonds must end up with no properties at all, which is stricter than the atom check above,
  // where just two keys are looked for.
  for (const model::QueryBond& bond : clean.bonds) EXPECT_TRUE(bond.bond.properties.empty());
}

TEST(SmartsFinish, NonTetrahedralStereoSwitch) {
  const char* smarts = "[Fe@TB1](F)(Cl)(Br)(I)C";
  ::setenv("ZAV_ENABLE_NONTETRAHEDRAL_STEREO", "0", 1);
  ::testing::internal::CaptureStderr();
  // The switch is an environment variable, and each parse in this test must see the value set just
  // before it. Caching it on first use would break the later expectations.
  const model::QueryGraph dropped = parse_ok(smarts);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ignoring non-tetrahedral stereo specification since "
            "setAllowNontetrahedralChirality() is false.\n");
  // Switching the feature off does not fail the parse: the atom stays, and both its chiral tag and
  // its permutation are cleared.
  EXPECT_EQ(dropped.atoms[0].body.chiral_tag, model::ChiralTag::Unspecified);
  EXPECT_FALSE(dropped.atoms[0].body.chiral_permutation.has_value());
  ::setenv("ZAV_ENABLE_NONTETRAHEDRAL_STEREO", "00", 1);
  // Only the exact text "0" switches the feature off. "00" leaves it on, so the value must not be
  // converted to a number before it is compared.
  EXPECT_EQ(parse_ok(smarts).atoms[0].body.chiral_tag, model::ChiralTag::TrigonalBipyramidal);
  ::unsetenv("ZAV_ENABLE_NONTETRAHEDRAL_STEREO");
  // An unset variable means the feature is on. Unsetting it also keeps the process-wide setting
  // from reaching tests that run later.
  EXPECT_EQ(parse_ok(smarts).atoms[0].body.chiral_tag, model::ChiralTag::TrigonalBipyramidal);
}

TEST(SmartsFinish, TrimAndName) {
  EXPECT_EQ(trim_ascii_whitespace("\t a b \n"), "a b");
  EXPECT_EQ(trim_ascii_whitespace("   "), "");
  const model::QueryGraph named = set_query_graph_name(model::QueryGraph{}, "x");
  EXPECT_EQ(named.props.get("_Name")->if_string()->str(), "x");
}

// Parses with hydrogen merging switched on and the normal clean-up still in force.
model::QueryGraph merged(std::string_view smarts) {
  SmartsParseParams params;
  params.merge_hs = true;
  return parse_ok(smarts, params);
}

TEST(SmartsHydrogens, MergesHydrogenAtomsIntoTheirNeighbours) {
  const model::QueryGraph methane = merged("[#6]([#1])([#1])[#1]");
  ASSERT_EQ(methane.atoms.size(), 1u);
  // Each merged hydrogen wraps the existing predicate in a new And with one more excluded count.
  // Three hydrogens exclude 0, 1 and 2, which together mean "at least three".
  EXPECT_EQ(tree_text(methane.atoms[0].predicate),
            "And([And([And([AtomicNumber(6), Not(HydrogenCount(0))]), Not(HydrogenCount(1))]), "
            "Not(HydrogenCount(2))])");
  // The wildcard's own predicate adds nothing to an And, so only the hydrogen condition remains.
  EXPECT_EQ(tree_text(merged("[*][#1]").atoms[0].predicate), "Not(HydrogenCount(0))");
  // A hydrogen with a non-zero isotope stays an atom of its own, since a hydrogen count could not
  // express the isotope. Isotope 0 on the next line does not hold it back.
  EXPECT_EQ(merged("[#6][2H]").atoms.size(), 2u);
  EXPECT_EQ(merged("[#6][0H]").atoms.size(), 1u);
  // This atom may also match carbon, so folding it into a hydrogen count would change what the
  // pattern matches.
  EXPECT_EQ(merged("[#6][#1,#6]").atoms.size(), 2u);
  // The order of the terms matters: with the hydrogen test last the atom stays, while with it
  // first, as on the next line, the atom is merged.
  EXPECT_EQ(merged("[#6][C,N;#1]").atoms.size(), 2u);
  EXPECT_EQ(merged("[#6][#1;C,N]").atoms.size(), 1u);
  // The charge on the hydrogen does not prevent the merge, and it leaves no trace in the
  // neighbour's predicate.
  EXPECT_EQ(tree_text(merged("[#6][H+]").atoms[0].predicate), "And([AtomicNumber(6), Not(HydrogenCount(0))])");
  // A hydrogen between two carbons raises both.
  const model::QueryGraph bridge = merged("[#6]1[#1][#6]1");
  ASSERT_EQ(bridge.atoms.size(), 2u);
  // The hydrogen was atom 1, so the second carbon moves from index 2 to index 1.
  EXPECT_EQ(tree_text(bridge.atoms[1].predicate), "And([AtomicNumber(6), Not(HydrogenCount(0))])");
  // Inside recursive patterns too.
  const model::QueryGraph recursive = merged("[$(C[#1])]");
  const auto& leaf = std::get<model::RecursiveSmartsLeaf>(recursive.atoms[0].predicate.leaf);
  EXPECT_EQ(leaf.query().query_graph->atoms.size(), 1u);
}

TEST(SmartsHydrogens, StereoAndGroupsFollowTheRemoval) {
  // The merged hydrogen was a stereo reference: the stereo stays, the atoms go.
  const model::QueryGraph graph = merged("[#1]C=CF |t:1|");
  const model::QueryBond* bond = double_bond(graph);
  ASSERT_NE(bond, nullptr);
  EXPECT_EQ(bond->bond.stereo, BondStereo::Trans);
  // The whole reference list is cleared, including the entry for the fluorine that is still in the
  // graph.
  EXPECT_TRUE(bond->bond.stereo_atoms.empty());
  const model::QueryGraph groups = merged("CC([#1])C |SgD:2:a:1::::,SgD:0:b:2::::|");
  // Atom 2 is the hydrogen. The group that held only that atom disappears with it, while the group
  // on atom 0 is kept.
  ASSERT_EQ(groups.substance_groups.size(), 1u);
  EXPECT_EQ(groups.substance_groups[0].atoms, (std::vector<model::AtomId>{model::AtomId(0)}));
  const model::QueryGraph coordinates = merged("C[#1] |(0,0,1;1,0,0)|");
  ASSERT_EQ(coordinates.conformers.conformers_3d.size(), 1u);
  // Two positions were read; the hydrogen's is removed with its atom so that coordinates and atoms
  // stay parallel.
  EXPECT_EQ(coordinates.conformers.conformers_3d[0].coordinates.size(), 1u);
}

TEST(SmartsHydrogens, StereoGroupsAfterRemoval) {
  using model::AtomId;
  using model::BondId;
  std::vector<model::StereoGroup> groups(1);
  groups[0].kind = model::StereoGroupKind::Or;
  groups[0].atoms = {AtomId(0), AtomId(1), AtomId(3)};
  groups[0].write_id = 4;
  // The position is the old atom index, the value the new one, and an empty value marks a removed
  // atom. Old atom 3 thus becomes 2, and the group {0, 1, 3} becomes {0, 2}.
  const std::vector<std::optional<std::uint64_t>> atoms = {0, std::nullopt, 1, 2};
  auto remapped = remap_stereo_groups_after_removal(groups, atoms, {});
  ASSERT_TRUE(remapped);
  EXPECT_EQ((*remapped)[0].atoms, (std::vector<AtomId>{AtomId(0), AtomId(2)}));
  EXPECT_EQ((*remapped)[0].write_id, 4u);
  // A group losing everything is dropped; one with a surviving bond stays.
  std::vector<model::StereoGroup> two(2);
  two[0].atoms = {AtomId(1)};
  two[1].atoms = {AtomId(1)};
  two[1].bonds = {BondId(0)};
  // Atom 1 is removed and bond 0 keeps its index, so the first group has no members left while the
  // second lives on through its bond.
  auto kept = remap_stereo_groups_after_removal(two, atoms, std::vector<std::optional<std::uint64_t>>{0});
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ((*kept)[0].bonds, (std::vector<BondId>{BondId(0)}));
  // With nothing removed an empty group stays.
  std::vector<model::StereoGroup> empty(1);
  const std::vector<std::optional<std::uint64_t>> identity = {0, 1, 2, 3};
  EXPECT_EQ(remap_stereo_groups_after_removal(empty, identity, {})->size(), 1u);
  // A repeated member that survives the first deletion is reported.
  std::vector<model::StereoGroup> repeated(1);
  repeated[0].atoms = {AtomId(2), AtomId(2)};
  const std::vector<std::optional<std::uint64_t>> drop_two = {0, 1, std::nullopt};
  auto failed = remap_stereo_groups_after_removal(repeated, drop_two, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "SMARTS parse error: stereo group retains removed atom 2 after source removal");
}

TEST(SmartsTemplates, TerminalAtomPatternIsBuiltOnce) {
  EXPECT_EQ(filled_terminal_atom_template(),
            "[O,N;D1;$([O,N;D1]-[*]=[O,N;D1]),$([O,N;D1]=[*]-[O,N;D1])]~[*]");
  std::vector<const void*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    // The counter is captured by value because the loop changes it. Each thread writes its own
    // slot and the slots are read after the joins, so no lock is needed.
    threads.emplace_back([&seen, t] { seen[t] = &terminal_atom_pattern(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const void* address : seen) EXPECT_EQ(address, seen.front());
  const auto& pattern = terminal_atom_pattern();
  ASSERT_TRUE(pattern.has_value());
  // Only the outer atoms count, the O/N atom and the wildcard; atoms inside the recursive patterns
  // belong to their own graphs.
  ASSERT_EQ(pattern->atoms.size(), 2u);
  const std::string text = tree_text(pattern->atoms[0].predicate);
  const std::size_t first = text.find("RecursiveSmarts");
  ASSERT_NE(first, std::string::npos);
  // The second search starts one past the first hit, so it passes only if a second recursive
  // pattern is present.
  EXPECT_NE(text.find("RecursiveSmarts", first + 1), std::string::npos);
}

}  // namespace
}  // namespace tarvex::smarts
