/*
 * Checks that stereo marks which an atom or bond cannot carry are removed, and that stereo groups
 * follow the marks that remain. Most tests build a small molecule from text rows, set tags or axes
 * on the rows by hand, turn the rows into a topology and run one cleanup on it. Chirality cleanup
 * also needs valence rows assigned from the same topology, while atropisomer cleanup needs one
 * hybridization per atom and an optional ring slot. The last tests run the whole sanitization
 * pipeline, where these inputs come from earlier stages. Atoms and bonds are named by their
 * position in the text, counted from zero.
 */
#include "core/sanitize/sanitize_stereo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/rings/ring_finding.hpp"
#include "core/sanitize/sanitize.hpp"
#include "core/stereo/stereo_codes.hpp"
#include "core/stereo/stereo_groups.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::BondStereo;
using model::ChiralTag;
using model::Hybridization;
using model::StereoGroup;
using model::StereoGroupKind;

// Lets a test write a member list as plain numbers; emplace_back builds the typed id from each
// one, keeping order and duplicates.
std::vector<model::AtomId> atoms(std::initializer_list<std::uint64_t> ids) {
  std::vector<model::AtomId> out;
  for (auto id : ids) out.emplace_back(id);
  return out;
}

std::vector<model::BondId> bonds(std::initializer_list<std::uint64_t> ids) {
  std::vector<model::BondId> out;
  for (auto id : ids) out.emplace_back(id);
  return out;
}

// Builds a topology that carries stereo groups. The rows are moved from, so tags and axes must be
// set before the call. Rows that do not form a topology raise an exception, which fails the test
// instead of letting it read a missing block.
model::TopologyBlock with_groups(core_test::Rows rows, std::vector<StereoGroup> groups) {
  auto block = model::topology_from_rows(std::move(rows.atoms), std::move(rows.bonds), {},
                                         std::move(groups));
  if (!block) throw std::invalid_argument(block.error().message());
  return std::move(*block);
}

TEST(StereoCodes, BothNamesOfEveryMember) {
  EXPECT_EQ(binding_name(ChiralTag::TetrahedralCw), "CHI_TETRAHEDRAL_CW");
  EXPECT_EQ(binding_name(ChiralTag::Octahedral), "CHI_OCTAHEDRAL");
  EXPECT_EQ(binding_name(BondStereo::AtropCcw), "STEREOATROPCCW");
  EXPECT_EQ(binding_name(model::BondDirection::EndUpRight), "ENDUPRIGHT");
  EXPECT_EQ(binding_name(model::BondOrder::DativeLeft), "DATIVEL");
  EXPECT_EQ(binding_name(model::BondOrder::Zero), "ZERO");
  EXPECT_EQ(binding_name(Hybridization::Sp3d2), "SP3D2");
  // Code 9 is one past the last chiral tag, 8, so it must give the placeholder name and not read
  // beyond the known names.
  EXPECT_EQ(binding_name(static_cast<ChiralTag>(9)), "<invalid>");
  // Going from code to name and back also proves the names distinct: if two codes shared a name,
  // parsing it could return only one of them and the other would fail.
  for (std::uint64_t code = 0; code <= 8; ++code) {
    const auto tag = static_cast<ChiralTag>(code);
    EXPECT_EQ(chiral_tag_from_binding_name(binding_name(tag)), tag);
  }
  for (std::uint64_t code = 0; code <= 21; ++code) {
    const auto order = static_cast<model::BondOrder>(code);
    EXPECT_EQ(bond_order_from_binding_name(binding_name(order)), order);
  }
  // A bare prefix of the real names is not a name itself, so the lookup gives no value instead of
  // a default code.
  EXPECT_FALSE(bond_stereo_from_binding_name("STEREO").has_value());
  EXPECT_EQ(name(RingFindType::SymmSssr), "SymmSssr");
  EXPECT_EQ(kind_name(model::PropertyValueKind::StringVector), "StringVector");
}

// The limit is the highest permutation number a tag accepts. It is 0 for TetrahedralCw, which
// already states its direction in the tag, while plain Tetrahedral leaves it to permutation 1 or
// 2. The ligand count is likewise 0 for tetrahedral tags, as it covers the other geometries only.
TEST(StereoCodes, PermutationLimits) {
  EXPECT_EQ(max_chiral_permutation(ChiralTag::Tetrahedral), 2u);
  EXPECT_EQ(max_chiral_permutation(ChiralTag::SquarePlanar), 3u);
  EXPECT_EQ(max_chiral_permutation(ChiralTag::TrigonalBipyramidal), 20u);
  EXPECT_EQ(max_chiral_permutation(ChiralTag::Octahedral), 30u);
  EXPECT_EQ(max_chiral_permutation(ChiralTag::TetrahedralCw), 0u);
  EXPECT_EQ(non_tetrahedral_ligand_count(ChiralTag::TrigonalBipyramidal), 5u);
  EXPECT_EQ(non_tetrahedral_ligand_count(ChiralTag::Tetrahedral), 0u);
  EXPECT_TRUE(is_registered_stereo_key("_CIPRank"));
  EXPECT_FALSE(is_registered_stereo_key("_CIPCode"));
}

// Six groups go in and four come out, in their original order. A group that loses nothing is kept
// as it is, even when it is empty. A group that loses a member stays only if it still has an atom;
// a remaining bond does not save it.
TEST(StereoGroupPruning, DropsMembersWithoutStereo) {
  // Atoms 0, 1 tagged, 2 not; bond 0 atropisomeric, bond 1 not.
  auto rows = core_test::rows("C C C C", "0-1 1-2 2-3");
  rows.atoms[0].body.chiral_tag = ChiralTag::TetrahedralCw;
  rows.atoms[1].body.chiral_tag = ChiralTag::TetrahedralCcw;
  rows.bonds[0].stereo = BondStereo::AtropCw;
  // Both atoms are tagged and bond 0 has an axis, so nothing is lost and the whole group, write_id
  // 3 included, must compare equal afterwards.
  const StereoGroup untouched{.id = 7,
                              .write_id = 3,
                              .kind = StereoGroupKind::Or,
                              .atoms = atoms({0, 1}),
                              .bonds = bonds({0})};
  // Atom 2 has no tag, so {0, 2} shrinks to {0}.
  const StereoGroup shrinks{
      .id = 5, .write_id = 9, .kind = StereoGroupKind::And, .atoms = atoms({0, 2}), .bonds = {}};
  // Losing atom 2 leaves no atoms, so the group goes although its bond 0 is still atropisomeric.
  const StereoGroup untagged{.id = 1,
                             .write_id = 1,
                             .kind = StereoGroupKind::And,
                             .atoms = atoms({2}),
                             .bonds = bonds({0})};
  // Bond 1 has no axis. Losing it drops the group, though bond 0 would have been a valid member;
  // kept_bonds below lists bond 0 alone and stays.
  const StereoGroup lost_bond{
      .id = 2, .write_id = 2, .kind = StereoGroupKind::Or, .atoms = {}, .bonds = bonds({0, 1})};
  const StereoGroup kept_bonds{
      .id = 3, .write_id = 3, .kind = StereoGroupKind::Or, .atoms = {}, .bonds = bonds({0})};
  // With no members there is nothing to lose, so the group passes through unchanged.
  const StereoGroup empty{.id = std::nullopt,
                          .write_id = 4,
                          .kind = StereoGroupKind::Absolute,
                          .atoms = {},
                          .bonds = {}};
  auto topology =
      with_groups(std::move(rows), {untouched, shrinks, untagged, lost_bond, kept_bonds, empty});
  ASSERT_TRUE(prune_stereo_groups(topology).has_value());
  ASSERT_EQ(topology.stereo_groups.size(), 4u);
  EXPECT_EQ(topology.stereo_groups[0], untouched);
  const StereoGroup& shrunk = topology.stereo_groups[1];
  EXPECT_EQ(shrunk.atoms, atoms({0}));
  EXPECT_EQ(shrunk.kind, StereoGroupKind::And);
  EXPECT_EQ(shrunk.id, std::optional<std::uint32_t>(5));
  // Shrinking resets write_id from 9 to 0 but leaves id at 5: the id that was read survives, the
  // one for writing does not.
  EXPECT_EQ(shrunk.write_id, 0u);
  EXPECT_EQ(topology.stereo_groups[2], kept_bonds);
  EXPECT_EQ(topology.stereo_groups[3], empty);
}

// One closed loop of six atoms must give exactly one ring, already marked as initialized and
// labelled with the search that found it.
TEST(StereoGroupPruning, FreshSymmetrizedRings) {
  const auto cyclohexane = core_test::molecule("C C C C C C", core_test::ring_bonds(6, '-'));
  const auto info = new_symm_sssr_ring_info(cyclohexane, false);
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->initialized);
  EXPECT_EQ(info->find_type, RingFindType::SymmSssr);
  EXPECT_EQ(info->ring_count(), 1u);
}

TEST(ChiralityCleanup, RemovesTagsTheAtomCannotCarry) {
  // 0: CW on an sp2 atom (removed); 1: CW on sp3 (kept); 2: square planar
  // with one neighbour (removed); 3: square planar with four neighbours and
  // permutation 5 (reset to 0); 4: tetrahedral by permutation 3 on sp3
  // (reset); 5: trigonal bipyramidal with permutation 21 but only one
  // neighbour (removed).
  auto rows =
      core_test::rows("C C Pt! Pt! C C! Cl Cl Cl Cl Fe!", "0-1 1-2 3-6 3-7 3-8 3-9 4-5 1-4 5-10");
  // This refers to the atoms inside rows, so it may be used only until rows is moved into
  // with_groups below.
  auto& a = rows.atoms;
  a[0].body.chiral_tag = ChiralTag::TetrahedralCw;
  a[0].body.hybridization = Hybridization::Sp2;
  a[1].body.chiral_tag = ChiralTag::TetrahedralCw;
  a[1].body.hybridization = Hybridization::Sp3;
  a[2].body.chiral_tag = ChiralTag::SquarePlanar;
  a[3].body.chiral_tag = ChiralTag::SquarePlanar;
  // Square planar allows permutations up to 3, so 5 is out of range. The four neighbours still fit
  // the geometry, which is why only the number is reset and the tag stays.
  a[3].body.chiral_permutation = 5;
  a[4].body.chiral_tag = ChiralTag::Tetrahedral;
  a[4].body.chiral_permutation = 3;
  a[4].body.hybridization = Hybridization::Sp3;
  a[10].body.chiral_tag = ChiralTag::TrigonalBipyramidal;
  // Both the number (21, limit 20) and the neighbours (one, for a geometry of five ligands) are
  // wrong. The neighbour count decides, so the tag goes instead of the number being reset.
  a[10].body.chiral_permutation = 21;
  const StereoGroup group{
      .id = 4, .write_id = 1, .kind = StereoGroupKind::And, .atoms = atoms({0, 1}), .bonds = {}};
  auto topology = with_groups(std::move(rows), {group});
  const auto valences = assign_valences_lenient(topology);
  ASSERT_TRUE(valences.has_value());
  auto cleaned = cleanup_chirality(topology, *valences);
  ASSERT_TRUE(cleaned.has_value()) << cleaned.error().message();
  const auto& out = cleaned->atoms;
  EXPECT_EQ(out[0].body.chiral_tag, ChiralTag::Unspecified);
  EXPECT_EQ(out[1].body.chiral_tag, ChiralTag::TetrahedralCw);
  EXPECT_EQ(out[2].body.chiral_tag, ChiralTag::Unspecified);
  EXPECT_EQ(out[3].body.chiral_tag, ChiralTag::SquarePlanar);
  // The reset stores an explicit 0; an empty optional would not compare equal.
  EXPECT_EQ(out[3].body.chiral_permutation, std::optional<std::uint32_t>(0));
  // The test set only the chiral_permutation field, yet the property of the same meaning must hold
  // 0 too, so the two stay in step. The null check stops the test before the pointer is read.
  ASSERT_NE(out[3].body.props.get("_chiralPermutation"), nullptr);
  EXPECT_EQ(*out[3].body.props.get("_chiralPermutation"), model::property_value_from_str("0"));
  EXPECT_EQ(out[4].body.chiral_permutation, std::optional<std::uint32_t>(0));
  EXPECT_EQ(out[10].body.chiral_tag, ChiralTag::Unspecified);
  // A tetrahedral tag went, so the group lost atom 0 and kept its read id.
  ASSERT_EQ(cleaned->stereo_groups.size(), 1u);
  EXPECT_EQ(cleaned->stereo_groups[0].atoms, atoms({1}));
  EXPECT_EQ(cleaned->stereo_groups[0].id, std::optional<std::uint32_t>(4));
}

TEST(ChiralityCleanup, AlleneTagsStayOnlyOnAlleneCentres) {
  // 1: the middle of C=C=C (kept); 3 and 6: a hydrogen and a chain carbon
  // (removed).
  auto rows = core_test::rows("C C C H H C C C", "0=1 1=2 3-4 5-6 6-7");
  // Atom 6 has two neighbours just as atom 1 has, but through single bonds, so the neighbour count
  // alone is not enough to keep the tag.
  for (const std::size_t atom : {1, 3, 6}) rows.atoms[atom].body.chiral_tag = ChiralTag::Allene;
  auto topology = core_test::topology(std::move(rows));
  const auto valences = assign_valences_lenient(topology);
  ASSERT_TRUE(valences.has_value());
  auto cleaned = cleanup_chirality(topology, *valences);
  ASSERT_TRUE(cleaned.has_value()) << cleaned.error().message();
  EXPECT_EQ(cleaned->atoms[1].body.chiral_tag, ChiralTag::Allene);
  EXPECT_EQ(cleaned->atoms[3].body.chiral_tag, ChiralTag::Unspecified);
  EXPECT_EQ(cleaned->atoms[6].body.chiral_tag, ChiralTag::Unspecified);
}

// Groups are pruned only when a tetrahedral tag was removed. Here the square planar tag goes from
// an atom with one neighbour, and the group keeps both members although neither has a tag any
// more.
TEST(ChiralityCleanup, NonTetrahedralRemovalDoesNotPrune) {
  auto rows = core_test::rows("Pt! Cl C", "0-1");
  rows.atoms[0].body.chiral_tag = ChiralTag::SquarePlanar;
  // States that member 2 has no stereo from the start, so a pruning pass would have dropped this
  // group.
  rows.atoms[2].body.chiral_tag = ChiralTag::Unspecified;
  const StereoGroup group{
      .id = 1, .write_id = 1, .kind = StereoGroupKind::Or, .atoms = atoms({0, 2}), .bonds = {}};
  auto topology = with_groups(std::move(rows), {group});
  const auto valences = assign_valences_lenient(topology);
  ASSERT_TRUE(valences.has_value());
  auto cleaned = cleanup_chirality(topology, *valences);
  ASSERT_TRUE(cleaned.has_value());
  EXPECT_EQ(cleaned->atoms[0].body.chiral_tag, ChiralTag::Unspecified);
  ASSERT_EQ(cleaned->stereo_groups.size(), 1u);
  // Comparing the whole group also catches a changed write_id, which pruning would have set to 0.
  EXPECT_EQ(cleaned->stereo_groups[0], group);
}

TEST(ChiralityCleanup, ChecksTheValenceRows) {
  const auto topology = core_test::molecule("C C", "0-1");
  // The first list holds explicit valences, the second implicit hydrogens. One explicit row for
  // two atoms must be reported, not read past its end.
  const auto short_rows = cleanup_chirality(topology, ValenceRows{{4}, {3, 3}});
  ASSERT_FALSE(short_rows.has_value());
  EXPECT_EQ(short_rows.error().message(), "valence field explicit_valence has 1 rows, expected 2");
  auto rows = core_test::rows("Pt C", "0-1");
  rows.atoms[0].body.chiral_tag = ChiralTag::SquarePlanar;
  const auto planar = core_test::topology(std::move(rows));
  // Both lists have the right length here, so the length check passes and the value check has to
  // find the -1.
  const auto negative = cleanup_chirality(planar, ValenceRows{{1, 1}, {-1, 3}});
  ASSERT_FALSE(negative.has_value());
  EXPECT_EQ(negative.error().message(),
            "valence field implicit_hydrogens has invalid value -1 for atom 0");
}

// Two phenyl rings joined by bond 6, which carries the atropisomer code.
core_test::Rows biphenyl() {
  auto rows = core_test::rows("C C C C C C C C C C C C",
                              "0=1 1-2 2=3 3-4 4=5 5-0 0-6 6=7 7-8 8=9 9-10 10=11 11-6");
  // Bond 6 is the seventh entry, 0-6. It lies in no ring, so ring size cannot cost it the axis.
  rows.bonds[6].stereo = BondStereo::AtropCw;
  return rows;
}

// Hands the cleanup its hybridizations directly, so these tests do not depend on how they are
// computed.
std::vector<Hybridization> all_sp2(std::size_t count) {
  return std::vector<Hybridization>(count, Hybridization::Sp2);
}

TEST(AtropisomerCleanup, KeepsAxesBetweenSp2AtomsOutsideSmallRings) {
  auto topology = core_test::topology(biphenyl());
  auto kept = cleanup_atropisomers(topology, all_sp2(12), std::nullopt);
  ASSERT_TRUE(kept.has_value()) << kept.error().message();
  EXPECT_EQ(kept->topology.bonds[6].stereo, BondStereo::AtropCw);
  // No ring information was passed in, so the cleanup had to find the rings itself and must hand
  // them back for later use.
  ASSERT_TRUE(kept->ring_slot.has_value());
  EXPECT_GE(kept->ring_slot->find_type, RingFindType::Sssr);

  auto hybridization = all_sp2(12);
  // Atom 6 is one end of the axis; a single end that is not sp2 is enough to remove it.
  hybridization[6] = Hybridization::Sp3;
  auto removed = cleanup_atropisomers(topology, hybridization, std::nullopt);
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->topology.bonds[6].stereo, BondStereo::None);
}

// All atoms are given as sp2, so the ring around the bond is the only thing that differs: a
// six-ring removes the axis and an eight-ring keeps it. Where a bond lies in both, the smaller
// ring decides. The larger ring of the last case runs 0, 1, 6, 7, 8, 9, 10, 11.
TEST(AtropisomerCleanup, RingSizeDecides) {
  struct Case {
    const char* name;
    std::size_t atom_count;
    std::string bonds;
    BondStereo expected;
  };
  const Case cases[] = {
      {"six-ring", 6, core_test::ring_bonds(6, '-'), BondStereo::None},
      {"eight-ring", 8, core_test::ring_bonds(8, '-'), BondStereo::AtropCcw},
      // Bond 0 (atoms 0-1) is shared by a six-ring and an eight-ring.
      {"six- and eight-ring", 12,
       core_test::ring_bonds(6, '-') + " 1-6 6-7 7-8 8-9 9-10 10-11 11-0", BondStereo::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string atom_text;
    for (std::size_t i = 0; i < c.atom_count; ++i) atom_text += "C ";
    auto rows = core_test::rows(atom_text, c.bonds);
    rows.bonds[0].stereo = BondStereo::AtropCcw;
    const auto topology = core_test::topology(std::move(rows));
    auto result = cleanup_atropisomers(topology, all_sp2(c.atom_count), std::nullopt);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(result->topology.bonds[0].stereo, c.expected);
  }
}

TEST(AtropisomerCleanup, WithoutAxesTheSlotIsUntouched) {
  const auto topology = core_test::molecule("C C C", "0-1 1-2");
  auto result = cleanup_atropisomers(topology, all_sp2(3), std::nullopt);
  ASSERT_TRUE(result.has_value());
  // With no axis to judge no rings are needed, so the empty slot stays empty.
  EXPECT_FALSE(result->ring_slot.has_value());
  EXPECT_EQ(result->topology, topology);

  // The row count is checked even though this molecule has no axis: two rows for three atoms is an
  // error.
  const auto wrong = cleanup_atropisomers(topology, all_sp2(2), std::nullopt);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message(),
            "sanitization failed at CleanupAtropisomers: hybridization assignment has 2 rows; "
            "expected 3");
}

TEST(AtropisomerCleanup, LostAxesMoveGroupsOntoTheRemainingAxes) {
  // Bond 6 keeps its axis; a second axis on bond 0 (inside a six-ring) goes.
  auto rows = biphenyl();
  rows.bonds[0].stereo = BondStereo::AtropCw;
  // The group names atom 6, an end of bond 6, and not the bond itself. Once the axis on bond 0 is
  // lost, the group is rewritten to list the remaining axis, bond 6, and its atom list becomes
  // empty.
  const StereoGroup group{
      .id = 2, .write_id = 2, .kind = StereoGroupKind::And, .atoms = atoms({6}), .bonds = {}};
  auto topology = with_groups(std::move(rows), {group});
  auto result = cleanup_atropisomers(topology, all_sp2(12), std::nullopt);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->topology.bonds[0].stereo, BondStereo::None);
  ASSERT_EQ(result->topology.stereo_groups.size(), 1u);
  EXPECT_TRUE(result->topology.stereo_groups[0].atoms.empty());
  EXPECT_EQ(result->topology.stereo_groups[0].bonds, bonds({6}));
}

TEST(AtropisomerCleanup, HybridizationRows) {
  const auto ethane = core_test::molecule("C C", "0-1");
  // Untyped atoms are typed by a conjugation and hybridization run.
  auto typed = atropisomer_hybridization_rows(ethane, std::nullopt);
  ASSERT_TRUE(typed.has_value());
  EXPECT_EQ(*typed, (std::vector<Hybridization>{Hybridization::Sp3, Hybridization::Sp3}));

  auto rows = core_test::rows("C C", "0=1");
  for (auto& atom : rows.atoms) atom.body.hybridization = Hybridization::Sp2;
  const auto ethene = core_test::topology(std::move(rows));
  // A computed list that disagrees with the stored codes is ignored.
  const std::vector<Hybridization> disagreeing{Hybridization::Sp, Hybridization::Sp};
  auto stored = atropisomer_hybridization_rows(ethene, disagreeing);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, (std::vector<Hybridization>{Hybridization::Sp2, Hybridization::Sp2}));
  // A topology without atoms gives an empty list, not an error.
  EXPECT_TRUE(atropisomer_hybridization_rows(model::TopologyBlock{}, std::nullopt)->empty());
}

TEST(AtropisomerCleanup, PipelineRunsTheStereoSteps) {
  auto rows = biphenyl();
  auto result =
      sanitize_working_copy(core_test::topology(std::move(rows)), sanitize_operations::all);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->topology.bonds[6].stereo, BondStereo::AtropCw);
  // Sanitizing a saturated analogue drops it: the ends are sp3.
  auto saturated = core_test::rows("C C C C C C C C", "0-1 1-2 0-3 0-4 4-5 4-6 4-7");
  // Bond 3 is 0-4 and lies in no ring, so only the hybridization of its ends can remove the axis.
  saturated.bonds[3].stereo = BondStereo::AtropCw;
  auto dropped =
      sanitize_working_copy(core_test::topology(std::move(saturated)), sanitize_operations::all);
  ASSERT_TRUE(dropped.has_value()) << dropped.error().message();
  EXPECT_EQ(dropped->topology.bonds[3].stereo, BondStereo::None);

  // Chirality: kept on the sp3 carbon (three neighbours and a hydrogen),
  // removed from the sp2 carbon of the double bond.
  auto tagged = core_test::rows("C C C O C C", "0-1 1-2 1-3 3-4 4=5");
  tagged.atoms[1].body.chiral_tag = ChiralTag::TetrahedralCw;
  tagged.atoms[4].body.chiral_tag = ChiralTag::TetrahedralCcw;
  auto chirality = sanitize_working_copy(core_test::topology(std::move(tagged)),
                                         sanitize_operations::all);
  ASSERT_TRUE(chirality.has_value()) << chirality.error().message();
  EXPECT_EQ(chirality->topology.atoms[1].body.chiral_tag, ChiralTag::TetrahedralCw);
  EXPECT_EQ(chirality->topology.atoms[4].body.chiral_tag, ChiralTag::Unspecified);
  // A second run over the sanitized result must change nothing; a step that kept altering its own
  // output would show here.
  auto again = sanitize_working_copy(chirality->topology, sanitize_operations::all);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->topology, chirality->topology);
}

// Without an axis on any bond the atropisomer step changes nothing, whatever
// the atoms: the pipeline gives the same result with and without it, also
// when the first atom is left untyped (a dummy atom).
TEST(AtropisomerCleanup, WithoutAxesThePipelineIsTheSameWithoutTheStep) {
  // Each stage is one bit of the mask, so clearing this bit runs all the other stages as before.
  const SanitizeOperations without_step{sanitize_operations::all.bits &
                                        ~static_cast<std::uint32_t>(SanitizeStage::CleanupAtropisomers)};
  const std::pair<const char*, const char*> molecules[] = {
      {"C C O", "0-1 1-2"},
      {"* C C C C C C", "0-1 1:2 2:3 3:4 4:5 5:6 6:1"},
      {"C C C C C C C C C C C C", "0:1 1:2 2:3 3:4 4:5 5:0 0-6 6:7 7:8 8:9 9:10 10:11 11:6"},
  };
  // The names bound here hide the atoms() and bonds() helpers inside the loop.
  for (const auto& [atoms, bonds] : molecules) {
    SCOPED_TRACE(std::string(atoms) + " / " + bonds);
    const model::TopologyBlock topology = core_test::molecule(atoms, bonds);
    const auto with = sanitize_working_copy(topology, sanitize_operations::all);
    const auto without = sanitize_working_copy(topology, without_step);
    ASSERT_TRUE(with.has_value()) << with.error().message();
    ASSERT_TRUE(without.has_value()) << without.error().message();
    EXPECT_EQ(with->topology, without->topology);
    // Both runs must agree on whether rings were stored. This also makes it valid to read the
    // rings of the second run below after testing only the first.
    ASSERT_EQ(with->ring_info.has_value(), without->ring_info.has_value());
    if (with->ring_info) {
      EXPECT_EQ(with->ring_info->atom_rings, without->ring_info->atom_rings);
      EXPECT_EQ(with->ring_info->bond_rings, without->ring_info->bond_rings);
    }
  }
}

}  // namespace
}  // namespace tarvex::core
