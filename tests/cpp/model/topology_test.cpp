/*
 * Feeds hand-built atom, bond and group rows to topology_from_rows and checks either the block it
 * returns or the error it reports. The helpers make a valid five-atom chain, and the table of
 * failing cases edits a fresh copy of it each time, so the expected messages can name exact
 * positions and counts. Where a case breaks two rules at once, its message fixes which check comes
 * first. The last test covers the index maps on their own, without building a topology.
 */
#include "model/topology.hpp"

#include <gtest/gtest.h>

#include "rows.hpp"

namespace {

using namespace tarvex::model;
using model_test::atoms;
using model_test::bond;
using model_test::chain;

// The tests fill this with brace lists, so the member order matters: atoms, bonds, substance
// groups, stereo groups.
struct Rows {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
  std::vector<SubstanceGroup> substance_groups;
  std::vector<StereoGroup> stereo_groups;
};

// Taking the rows by value lets a test pass an lvalue and still compare its own rows with the
// result afterwards, while the copy is moved on.
std::expected<TopologyBlock, TopologyError> build(Rows rows) {
  return topology_from_rows(std::move(rows.atoms), std::move(rows.bonds),
                            std::move(rows.substance_groups), std::move(rows.stereo_groups));
}

// Works on a copy, so the caller has to assign the result back to the row it wants changed.
Bond with_stereo(Bond row, BondStereo stereo, std::vector<AtomId> stereo_atoms) {
  row.stereo = stereo;
  row.stereo_atoms = std::move(stereo_atoms);
  return row;
}

SubstanceGroup sgroup(std::uint64_t id, std::vector<AtomId> members) {
  SubstanceGroup group;
  group.id = SubstanceGroupId(id);
  group.atoms = std::move(members);
  return group;
}

// Five atoms and four bonds, so the highest valid atom id is 4 and the highest valid bond id is 3.
// The counts in the expected messages below come from here.
Rows five_atom_chain() { return {atoms(5), chain({{0, 1}, {1, 2}, {2, 3}, {3, 4}}), {}, {}}; }

TEST(TopologyFromRows, ValidRowsGiveBlockWithAdjacency) {
  auto empty = build({});
  ASSERT_TRUE(empty);
  // With no atoms the offsets still hold their leading 0.
  EXPECT_EQ(empty->adjacency.offsets, (std::vector<std::uint64_t>{0}));

  Rows rows = five_atom_chain();
  // Bond 1 joins atoms 1 and 2, so its stereo atoms 0 and 3 are the outer neighbours, one on each
  // side.
  rows.bonds[1] = with_stereo(rows.bonds[1], BondStereo::Trans, {AtomId(0), AtomId(3)});
  // Any is accepted without stereo atoms, unlike Cis and Trans in the failing cases below.
  rows.bonds[2] = with_stereo(rows.bonds[2], BondStereo::Any, {});
  rows.substance_groups = {sgroup(0, {AtomId(0), AtomId(1)}), sgroup(1, {AtomId(4)})};
  rows.substance_groups[1].parent = SubstanceGroupId(0);
  rows.stereo_groups = {
      StereoGroup{std::nullopt, 0, StereoGroupKind::Or, {AtomId(2)}, {BondId(1)}}};
  rows.atoms[0].body.template_attachment_order = TemplateAttachmentOrder{{{AtomId(4), "R1"}}};
  auto block = build(rows);
  ASSERT_TRUE(block) << block.error().message();
  // The expected adjacency is built from the same edited bonds, which are still intact here
  // because build got a copy.
  EXPECT_EQ(block->adjacency, *build_adjacency(5, rows.bonds));
  EXPECT_EQ(block->substance_groups.size(), 2u);
  EXPECT_EQ(block->atoms[0].body.template_attachment_order,
            rows.atoms[0].body.template_attachment_order);
}

TEST(TopologyFromRows, FirstViolationInCheckOrder) {
  struct Case {
    const char* name;
    Rows rows;
    std::string message;
  };
  std::vector<Case> cases;
  // Starting again from the valid chain keeps the cases independent: whatever fails is due to this
  // edit alone.
  const auto add = [&](const char* name, auto edit, std::string message) {
    Rows rows = five_atom_chain();
    edit(rows);
    cases.push_back({name, std::move(rows), std::move(message)});
  };
  add("endpoint out of range", [](Rows& r) { r.bonds[3].end = AtomId(7); },
      "invalid bond endpoint in bond 3: end atom 7 is out of range for 5 atoms");
  // Bond 3 becomes 1-0, which repeats bond 0 (0-1) the other way round, so direction does not make
  // an edge distinct. Its id stays 3 to keep the id checks out of play.
  add("repeated edge", [](Rows& r) { r.bonds[3] = bond(3, 1, 0); },
      "adjacency does not match topology");
  add("repeated bond id", [](Rows& r) { r.bonds[3].id = BondId(1); },
      "adjacency does not match topology");
  add("atom id", [](Rows& r) { r.atoms[1].id = AtomId(5); },
      "atom at position 1 has id 5, expected 1");
  // Entry 0 is valid and entries 1 and 2 are both out of range; the message must name the first
  // bad one, atom 6 at entry 1.
  add("attachment target",
      [](Rows& r) {
        r.atoms[2].body.template_attachment_order =
            TemplateAttachmentOrder{{{AtomId(1), "a"}, {AtomId(6), "b"}, {AtomId(8), "c"}}};
      },
      "atom 2 has invalid template attachment order: template attachment entry 1 references "
      "atom 6, out of range for 5 atoms");
  // Id 9 is used by no other bond, so the error is about position. A repeated id, as in the case
  // above with id 1, is reported as an adjacency mismatch instead.
  add("bond id out of position", [](Rows& r) { r.bonds[2].id = BondId(9); },
      "bond at position 2 has id 9, expected 2");
  add("self-loop", [](Rows& r) { r.bonds[3] = bond(3, 4, 4); },
      "bond 3 is a self-loop on atom 4");
  add("two stereo atoms out of range",
      [](Rows& r) { r.bonds[1] = with_stereo(r.bonds[1], BondStereo::E, {AtomId(0), AtomId(9)}); },
      "bond 1 stereo atoms 0-9 are out of range for 5 atoms");
  // All three atoms are in range, so the count is what fails: a list of three is reported like a
  // missing one.
  add("three stereo atoms, Trans",
      [](Rows& r) {
        r.bonds[1] = with_stereo(r.bonds[1], BondStereo::Trans, {AtomId(0), AtomId(3), AtomId(4)});
      },
      "bond 1 stereo Trans requires stereo atom references");
  // A single reference is also the wrong count for Cis, yet the range error is the one expected.
  add("one stereo reference out of range",
      [](Rows& r) { r.bonds[0] = with_stereo(r.bonds[0], BondStereo::Cis, {AtomId(5)}); },
      "bond 0 stereo reference 5 is out of range for 5 atoms");
  add("Cis without stereo atoms",
      [](Rows& r) { r.bonds[0] = with_stereo(r.bonds[0], BondStereo::Cis, {}); },
      "bond 0 stereo Cis requires stereo atom references");
  add("substance group id",
      [](Rows& r) { r.substance_groups = {sgroup(3, {AtomId(0)})}; },
      "substance group at position 0 has id SubstanceGroupId(3), expected 0");
  add("substance group parent atom",
      [](Rows& r) {
        r.substance_groups = {sgroup(0, {AtomId(0)})};
        r.substance_groups[0].parent_atoms = {AtomId(9)};
      },
      "substance group SubstanceGroupId(0) references atom 9, out of range for 5 atoms");
  add("substance group leaving atom",
      [](Rows& r) {
        r.substance_groups = {sgroup(0, {AtomId(0)})};
        r.substance_groups[0].attach_points = {{AtomId(0), AtomId(6), "", 0}};
      },
      "substance group SubstanceGroupId(0) references atom 6, out of range for 5 atoms");
  // Bonds 8 and 7 are both out of range for 4 bonds; expecting 8 pins the cstates to be checked
  // before the head crossing bonds.
  add("substance group cstate bond before head crossing bond",
      [](Rows& r) {
        r.substance_groups = {sgroup(0, {})};
        r.substance_groups[0].cstates = {{BondId(8), {}}};
        r.substance_groups[0].head_crossing_bonds = {BondId(7)};
      },
      "substance group SubstanceGroupId(0) references bond 8, out of range for 4 bonds");
  add("substance group parent",
      [](Rows& r) {
        r.substance_groups = {sgroup(0, {AtomId(0)})};
        r.substance_groups[0].parent = SubstanceGroupId(1);
      },
      "substance group SubstanceGroupId(0) has parent SubstanceGroupId(1) out of range");
  // The repeated atom 2 stands ahead of atom 7 in the list, but the range error must still win.
  add("stereo group range before duplicate",
      [](Rows& r) {
        r.stereo_groups = {StereoGroup{std::nullopt, 0, StereoGroupKind::And,
                                       {AtomId(2), AtomId(2), AtomId(7)}, {}}};
      },
      "stereo group references atom 7, out of range for 5 atoms");
  add("stereo group bond",
      [](Rows& r) {
        r.stereo_groups = {StereoGroup{std::nullopt, 0, StereoGroupKind::And, {}, {BondId(4)}}};
      },
      "stereo group references bond 4, out of range for 4 bonds");
  // Atoms and bonds both hold duplicates here, and the atoms are reported first. The next case
  // leaves only the bond duplicate.
  add("stereo group duplicate atom",
      [](Rows& r) {
        r.stereo_groups = {StereoGroup{std::nullopt, 0, StereoGroupKind::Or,
                                       {AtomId(3), AtomId(3)}, {BondId(0), BondId(0)}}};
      },
      "Duplicate atom in StereoGroup");
  add("stereo group duplicate bond",
      [](Rows& r) {
        r.stereo_groups = {StereoGroup{std::nullopt, 0, StereoGroupKind::Or, {AtomId(3)},
                                       {BondId(0), BondId(0)}}};
      },
      "Duplicate bond in StereoGroup");
  // Breaks the last atom and the first bond together, so the result shows that the whole atom pass
  // comes before any bond is looked at.
  add("atoms are checked before bonds",
      [](Rows& r) {
        r.atoms[4].id = AtomId(0);
        r.bonds[0] = bond(0, 0, 0);
      },
      "atom at position 4 has id 0, expected 4");

  for (Case& c : cases) {
    auto block = build(std::move(c.rows));
    // Stops the whole test if a case unexpectedly succeeds, since there would be no error to read
    // on the next line. A wrong message only marks its case and lets the rest run.
    ASSERT_FALSE(block) << c.name;
    EXPECT_EQ(block.error().message(), c.message) << c.name;
  }
}

TEST(TopologyFromRows, ErrorCarriesTypedFields) {
  Rows rows = {atoms(2), chain({{0, 1}, {1, 1}}), {}, {}};
  auto block = build(std::move(rows));
  ASSERT_FALSE(block);
  // Compares the error's fields rather than its text: bond 1 runs from atom 1 to itself.
  EXPECT_EQ(block.error(), (TopologyError::SelfLoopBond{BondId(1), AtomId(1)}));
  EXPECT_EQ(block.error().variant_name(), "SelfLoopBond");
}

TEST(IndexMaps, IdentityAndAdditions) {
  const TopologyIndexMap identity = identity_atom_bond_maps(2, 1);
  EXPECT_EQ(identity.atom_new_to_old, (std::vector<std::optional<std::uint64_t>>{0, 1}));
  EXPECT_EQ(identity.bond_old_to_new, (std::vector<std::optional<std::uint64_t>>{0}));

  // Three old atoms and two old bonds, plus one added atom and no added bond. New atom 3 has no
  // old index, so its entry is empty, while the old-to-new map keeps just its three entries.
  const TopologyIndexMap added = identity_maps_with_additions(3, 2, 1, 0);
  EXPECT_EQ(added.atom_new_to_old,
            (std::vector<std::optional<std::uint64_t>>{0, 1, 2, std::nullopt}));
  EXPECT_EQ(added.atom_old_to_new, (std::vector<std::optional<std::uint64_t>>{0, 1, 2}));
  EXPECT_EQ(added.bond_new_to_old, (std::vector<std::optional<std::uint64_t>>{0, 1}));

  const std::vector<std::optional<std::uint64_t>> map = {3, std::nullopt, 0};
  // Empty entries are dropped and the rest keep their order, unsorted: {3, none, 0} gives {3, 0}.
  EXPECT_EQ(mapped_indices(map), (std::vector<std::uint64_t>{3, 0}));
}

}  // namespace
