// Wedging on a query graph's rows: the same choices as on a molecule's rows,
// written into the query bond rows and the selection.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/stereo/atropisomer_wedging.hpp"
#include "core/stereo/wedge_selection.hpp"
#include "model/query.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::BondDirection;
using model::BondStereo;

model::QueryGraph as_query(const model::TopologyBlock& topology) {
  model::QueryGraph graph;
  for (const model::Atom& atom : topology.atoms) {
    model::QueryAtom row;
    row.id = atom.id;
    row.atomic_number = atom.atomic_number;
    row.body = atom.body;
    graph.atoms.push_back(std::move(row));
  }
  for (const model::Bond& bond : topology.bonds) graph.bonds.push_back(model::QueryBond{bond, {}, {}});
  return graph;
}

// Axis 0-1; atom 0 carries 2 and 3, atom 1 carries 4 and 5 (bonds 1 to 4).
model::QueryGraph chain_axis() {
  auto rows = core_test::rows("C! C! C! C! C! C!", "0-1 0-2 0-3 1-4 1-5");
  rows.bonds[0].stereo = BondStereo::AtropCw;
  return as_query(core_test::topology(std::move(rows)));
}

TEST(QueryWedging, BondsClaimedByCentresAreUnavailable) {
  // Bond 2 (0-3) would carry the mark; a centre already took it, its row
  // direction still None, so the wedge goes to 1-4 (the molecule form's
  // answer on the same rows).
  model::QueryGraph graph = chain_axis();
  RingInfo rings;
  WedgeSelection selection;
  selection.wedges[2] = WedgeChoice{};
  ASSERT_TRUE(wedge_atropisomer_bonds(graph, rings, ConformerView::none(), selection));
  ASSERT_EQ(selection.wedges.size(), 2u);
  const WedgeChoice& choice = selection.wedges.at(3);
  EXPECT_EQ(choice.kind, 1);
  EXPECT_EQ(choice.begin, 1u);
  EXPECT_EQ(choice.end, 4u);
  EXPECT_EQ(graph.bonds[3].bond.direction, BondDirection::BeginWedge);
  EXPECT_EQ(graph.bonds[2].bond.direction, BondDirection::None);
  EXPECT_EQ(rings.find_type, RingFindType::Sssr);

  // Every candidate claimed: warning 7, its line, and no new entry.
  model::QueryGraph crowded = chain_axis();
  WedgeSelection taken;
  for (const std::uint64_t b : {1, 2, 3, 4}) taken.wedges[b] = WedgeChoice{};
  RingInfo fresh;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(wedge_atropisomer_bonds(crowded, fresh, ConformerView::none(), taken));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed to find a good bond to set as UP or DOWN for an atropisomer - atoms are: 0 1\n");
  EXPECT_EQ(taken.wedges.size(), 4u);
  EXPECT_EQ(taken.warnings, (std::vector<WedgeWarning>{{0, atrop_warning::no_candidate}}));
}

TEST(QueryWedging, WarningsOfSeveralAxesAreAppendedInOrder) {
  // Axis 0 (0-1) has a wavy bond; axis 5 (6-7) has every candidate claimed.
  const char* atoms = "C! C! C! C! C! C! C! C! C! C! C! C!";
  const char* bonds = "0-1 0-2 0-3 1-4 1-5 6-7 6-8 6-9 7-10 7-11";
  auto rows = core_test::rows(atoms, bonds);
  rows.bonds[0].stereo = BondStereo::AtropCw;
  rows.bonds[5].stereo = BondStereo::AtropCcw;
  rows.bonds[3].direction = BondDirection::Unknown;
  model::QueryGraph graph = as_query(core_test::topology(std::move(rows)));
  WedgeSelection selection;
  selection.warnings.push_back({99, atrop_warning::same_side});
  for (const std::uint64_t b : {6, 7, 8, 9}) selection.wedges[b] = WedgeChoice{};
  RingInfo rings;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(wedge_atropisomer_bonds(graph, rings, ConformerView::none(), selection));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(selection.warnings,
            (std::vector<WedgeWarning>{{99, atrop_warning::same_side},
                                       {0, atrop_warning::wavy_bond},
                                       {5, atrop_warning::no_candidate}}));

  // The second axis fails (an end without its implicit hydrogen count): the
  // first axis's warning still reaches the selection.
  auto broken = core_test::rows("C! C! C! C! C! C! C C! C! C! C! C!", bonds);
  broken.bonds[0].stereo = BondStereo::AtropCw;
  broken.bonds[5].stereo = BondStereo::AtropCcw;
  broken.bonds[3].direction = BondDirection::Unknown;
  model::QueryGraph failing = as_query(core_test::topology(std::move(broken)));
  WedgeSelection partial;
  RingInfo more;
  auto failed = wedge_atropisomer_bonds(failing, more, ConformerView::none(), partial);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "source atropisomer cache/getter failed: implicit valence is not available for atom 6");
  EXPECT_EQ(partial.warnings, (std::vector<WedgeWarning>{{0, atrop_warning::wavy_bond}}));
}

TEST(QueryWedging, TurningARowKeepsItsOtherFields) {
  // Bond 2 is stored 3 -> 0; the mark must start at axis atom 0.
  auto rows = core_test::rows("C! C! C! C! C! C!", "0-1 0-2 3-0 1-4 1-5");
  rows.bonds[0].stereo = BondStereo::AtropCw;
  model::QueryGraph graph = as_query(core_test::topology(std::move(rows)));
  model::QueryBond& row = graph.bonds[2];
  row.bond.stereo_atoms = {model::AtomId(4), model::AtomId(5)};
  ASSERT_TRUE(row.bond.properties.insert(model::PropertyText("tag"), model::PropertyValue::int32(7)));
  row.predicate_origin = model::PredicateOrigin::Explicit;
  const model::QueryBond before = row;
  RingInfo rings;
  WedgeSelection selection;
  ASSERT_TRUE(wedge_atropisomer_bonds(graph, rings, ConformerView::none(), selection));
  ASSERT_TRUE(selection.wedges.contains(2));
  const model::QueryBond& after = graph.bonds[2];
  EXPECT_EQ(after.bond.begin.value, 0u);
  EXPECT_EQ(after.bond.end.value, 3u);
  EXPECT_EQ(after.bond.direction, BondDirection::BeginWedge);
  model::QueryBond restored = after;
  std::swap(restored.bond.begin, restored.bond.end);
  restored.bond.direction = before.bond.direction;
  EXPECT_EQ(restored, before) << "only the ends and the direction change";
  EXPECT_EQ(selection.wedges.at(2).begin, 0u);
  EXPECT_EQ(selection.wedges.at(2).end, 3u);
}

TEST(QueryWedging, ThreeDMarksTakeTheirDirectionFromHeight) {
  const std::vector<std::array<double, 3>> xyz = {{0, 0, 0},        {1.5, 0, 0},      {-0.75, 1.3, 0.5},
                                                  {-0.75, -1.3, 0}, {2.25, 1.3, 0},   {2.25, -1.3, -0.5}};
  const ConformerView view = ConformerView::three_d(xyz, true);
  // An existing hash at axis atom 0 towards the raised atom 2 becomes a
  // wedge and gets no entry.
  model::QueryGraph marked = chain_axis();
  marked.bonds[1].bond.direction = BondDirection::BeginDash;
  RingInfo rings;
  WedgeSelection kept;
  ASSERT_TRUE(wedge_atropisomer_bonds(marked, rings, view, kept));
  EXPECT_EQ(marked.bonds[1].bond.direction, BondDirection::BeginWedge);
  EXPECT_TRUE(kept.wedges.empty());
  // Without a mark the chosen bond gets both its direction and its entry.
  model::QueryGraph bare = chain_axis();
  RingInfo more;
  WedgeSelection chosen;
  ASSERT_TRUE(wedge_atropisomer_bonds(bare, more, view, chosen));
  ASSERT_EQ(chosen.wedges.size(), 1u);
  EXPECT_EQ(chosen.wedges.at(1).kind, 1);
  EXPECT_EQ(chosen.wedges.at(1).begin, 0u);
  EXPECT_EQ(bare.bonds[1].bond.direction, BondDirection::BeginWedge);
}

TEST(QueryWedging, CentresChooseAsOnTheMoleculeRows) {
  // 2-butanol with a hydrogen on the centre, and two neighbouring centres.
  for (const auto& [atoms, bonds] :
       {std::pair{"C C O C C H", "0-1 1-2 1-3 3-4 1-5"}, std::pair{"C C C O N C", "0-1 1-2 1-3 2-4 2-5"}}) {
    auto rows = core_test::rows(atoms, bonds);
    rows.atoms[1].body.chiral_tag = model::ChiralTag::TetrahedralCw;
    rows.atoms[2].body.chiral_tag = rows.atoms[2].atomic_number == 6 ? model::ChiralTag::TetrahedralCcw
                                                                     : model::ChiralTag::Unspecified;
    auto topology = core_test::topology(std::move(rows));
    model::QueryGraph graph = as_query(topology);
    RingInfo molecule_rings;
    RingInfo query_rings;
    auto from_molecule = pick_wedge_bonds(false, topology, ConformerView::none(), molecule_rings);
    auto from_query = pick_query_wedge_bonds(graph, ConformerView::none(), query_rings);
    ASSERT_TRUE(from_molecule && from_query);
    EXPECT_FALSE(from_query->wedges.empty());
    EXPECT_EQ(*from_query, *from_molecule);
  }
}

TEST(QueryWedging, BadRowsAreRefused) {
  model::QueryGraph graph = chain_axis();
  graph.bonds[4].bond.end = model::AtomId(17);
  RingInfo rings;
  WedgeSelection selection;
  auto refused = wedge_atropisomer_bonds(graph, rings, ConformerView::none(), selection);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "source atropisomer cache/getter failed: atom 17 is out of range for 6 atoms");
  auto picked = pick_query_wedge_bonds(graph, ConformerView::none(), rings);
  ASSERT_FALSE(picked.has_value());
  EXPECT_EQ(picked.error().message(), "source wedge bond atom index 17 is outside 6 entries");

  // A centre drawn on top of its neighbour has no direction.
  auto centre_rows = core_test::rows("C C O C", "0-1 1-2 1-3");
  centre_rows.atoms[1].body.chiral_tag = model::ChiralTag::TetrahedralCw;
  auto topology = core_test::topology(std::move(centre_rows));
  const model::QueryGraph centre = as_query(topology);
  const std::vector<std::array<double, 2>> xy = {{0, 0}, {1, 0}, {1, 0}, {1.5, -0.8}};
  auto direction = query_bond_wedge_direction(centre, 1, 1, ConformerView::two_d(xy));
  ASSERT_FALSE(direction.has_value());
  EXPECT_EQ(direction.error().message(), "cannot normalize zero-length vector from atom 1 to atom 2");
  // The molecule form keeps the stored direction there.
  EXPECT_EQ(*bond_wedge_direction(topology, 1, 1, ConformerView::two_d(xy)), BondDirection::None);
}

}  // namespace
}  // namespace tarvex::core
