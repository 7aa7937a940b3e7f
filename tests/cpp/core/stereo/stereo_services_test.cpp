// Chiral inversion, non-tetrahedral ligand geometry, stereo-group merging and
// the lookups for stereo callers.
#include <gtest/gtest.h>

#include <vector>

#include "core/stereo/chiral_inversion.hpp"
#include "core/stereo/nontetrahedral_ligands.hpp"
#include "core/stereo/stereo_group_merge.hpp"
#include "core/stereo/stereo_lookups.hpp"
#include "test_molecules.hpp"

namespace tarvex::core {
namespace {

using model::ChiralTag;

// Builds a lone atom whose typed permutation field and `_chiralPermutation` property are set
// independently, so a case can make the two agree, conflict, or leave either one out.
model::Atom tagged(ChiralTag tag, std::optional<std::uint32_t> typed,
                   std::optional<model::PropertyValue> stored = std::nullopt) {
  model::Atom atom;
  atom.body.chiral_tag = tag;
  atom.body.chiral_permutation = typed;
  if (stored) (void)atom.body.props.insert("_chiralPermutation", *stored);
  return atom;
}

// For the plain CW and CCW tags inversion swaps the tag itself. For the tags that carry a
// permutation the tag stays and the number is replaced by its mirror partner.
TEST(ChiralInversion, MirrorsEveryTagWithAMirrorForm) {
  model::Atom cw = tagged(ChiralTag::TetrahedralCw, std::nullopt);
  EXPECT_EQ(invert_atom_chirality(cw), true);
  EXPECT_EQ(cw.body.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(invert_atom_chirality(cw), true);
  EXPECT_EQ(cw.body.chiral_tag, ChiralTag::TetrahedralCw);

  struct Case {
    ChiralTag tag;
    std::uint32_t before;
    std::uint32_t after;
  };
  // The two stores of the permutation must change together, so each case fills both and checks
  // both. Trigonal bipyramidal 25 is outside the range 1 to 20 and has no partner: the result is
  // false, yet 0 is still written to the field and to the property.
  for (const Case& c : {Case{ChiralTag::Tetrahedral, 1, 2}, Case{ChiralTag::Tetrahedral, 2, 1},
                        Case{ChiralTag::TrigonalBipyramidal, 9, 11},
                        Case{ChiralTag::TrigonalBipyramidal, 15, 20},
                        Case{ChiralTag::TrigonalBipyramidal, 25, 0},
                        Case{ChiralTag::Octahedral, 3, 16}, Case{ChiralTag::Octahedral, 16, 3}}) {
    model::Atom atom = tagged(c.tag, c.before, model::PropertyValue::uint32(c.before));
    EXPECT_EQ(invert_atom_chirality(atom), c.after != 0);
    EXPECT_EQ(atom.body.chiral_permutation, c.after);
    EXPECT_EQ(*atom.body.props.get("_chiralPermutation"), model::PropertyValue::uint32(c.after));
  }
  // Permutation 0 means the arrangement is not specified, so there is nothing to mirror and the
  // call reports false without an error.
  model::Atom zero = tagged(ChiralTag::Tetrahedral, 0);
  EXPECT_EQ(invert_atom_chirality(zero), false);
  // These tags have no mirror form here: the call succeeds with false and leaves permutation 1 as
  // it was, unlike the out-of-range case above, which is reset to 0.
  for (const ChiralTag tag : {ChiralTag::SquarePlanar, ChiralTag::Allene}) {
    model::Atom atom = tagged(tag, 1);
    EXPECT_EQ(invert_atom_chirality(atom), false);
    EXPECT_EQ(atom.body.chiral_permutation, 1u);
  }
  // With no typed value the property alone decides, and a text value is accepted. The string "2"
  // is read as 2, mirrored to 1 and written back as an unsigned integer, so the property changes
  // type as well as value.
  model::Atom text = tagged(ChiralTag::Tetrahedral, std::nullopt, model::PropertyValue::string("2"));
  EXPECT_EQ(invert_atom_chirality(text), true);
  EXPECT_EQ(*text.body.props.get("_chiralPermutation"), model::PropertyValue::uint32(1));

  // When both stores are filled and differ, neither is preferred. The call fails, and the typed 3
  // must still be there afterwards.
  model::Atom conflicting = tagged(ChiralTag::Octahedral, 3, model::PropertyValue::uint32(4));
  auto refused = invert_atom_chirality(conflicting);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "atom 0 has conflicting typed (3) and raw (4) chiral permutation projections");
  EXPECT_EQ(conflicting.body.chiral_permutation, 3u);
}

// Makes a star with the metal as atom 0 and ligands 1 to n bonded in that order. Ligand k
// therefore sits at position k - 1 in the neighbour order, which is what the permutation numbers
// refer to.
model::TopologyBlock centre(ChiralTag tag, std::optional<std::uint32_t> permutation,
                            std::size_t ligands) {
  std::string atoms = "Pt";
  std::string bonds;
  for (std::size_t k = 1; k <= ligands; ++k) {
    atoms += " Cl";
    bonds += "0-" + std::to_string(k) + " ";
  }
  auto rows = core_test::rows(atoms, bonds);
  rows.atoms[0].body.chiral_tag = tag;
  rows.atoms[0].body.chiral_permutation = permutation;
  return core_test::topology(std::move(rows));
}

// The angle follows from the tag, the permutation and the two ligand positions, with no
// coordinates involved. For trigonal bipyramidal 1 the axis is positions 0 and 4: ligands 1 and 5
// are 180 degrees apart, an axial and an equatorial ligand 90, and two equatorial ones 120.
TEST(NontetrahedralLigands, TransLigandsAndIdealAngles) {
  const auto oh = centre(ChiralTag::Octahedral, 1, 6);
  EXPECT_EQ(trans_ligand(oh, 0, 1), 6u);  // positions 0 and 5
  EXPECT_EQ(ideal_ligand_angle(oh, 0, 1, 6), 180.0);
  EXPECT_EQ(ideal_ligand_angle(oh, 0, 1, 2), 90.0);
  const auto tb = centre(ChiralTag::TrigonalBipyramidal, 1, 5);
  EXPECT_EQ(ideal_ligand_angle(tb, 0, 1, 5), 180.0);
  EXPECT_EQ(ideal_ligand_angle(tb, 0, 1, 3), 90.0);
  EXPECT_EQ(ideal_ligand_angle(tb, 0, 2, 3), 120.0);
  // Permutation 0 leaves it open which ligands are opposite, so no pair gets 180. Every pair
  // tested falls back to one angle for the shape: 90 for square planar, 120 for trigonal
  // bipyramidal.
  const auto sp_unknown = centre(ChiralTag::SquarePlanar, 0, 4);
  EXPECT_EQ(ideal_ligand_angle(sp_unknown, 0, 1, 3), 90.0);
  const auto tb_unknown = centre(ChiralTag::TrigonalBipyramidal, 0, 5);
  EXPECT_EQ(ideal_ligand_angle(tb_unknown, 0, 1, 5), 120.0);
  EXPECT_EQ(ideal_ligand_angle(centre(ChiralTag::TetrahedralCw, std::nullopt, 4), 0, 1, 2), 0.0);
  // Seven ligands are more than an octahedron has positions for. No trans partner is given, and
  // the pair that was 180 degrees apart with six ligands drops to the default 90.
  const auto crowded = centre(ChiralTag::Octahedral, 1, 7);
  EXPECT_FALSE(trans_ligand(crowded, 0, 1).has_value());
  EXPECT_EQ(ideal_ligand_angle(crowded, 0, 1, 6), 90.0);
  // Atom 99 does not exist in this seven-atom topology. The answer is 0.0, the same as for a
  // tetrahedral centre, rather than an error.
  EXPECT_EQ(ideal_ligand_angle(oh, 99, 1, 2), 0.0);
  // The axis of a trigonal bipyramid, as positions in the neighbour order.
  using Axis = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  EXPECT_EQ(trigonal_bipyramidal_axis(1), (Axis{{0, 4}}));
  EXPECT_EQ(trigonal_bipyramidal_axis(7), (Axis{{0, 1}}));
  EXPECT_EQ(trigonal_bipyramidal_axis(20), (Axis{{2, 4}}));
  EXPECT_EQ(trigonal_bipyramidal_axis(0), Axis{});
  EXPECT_EQ(trigonal_bipyramidal_axis(21), Axis{});
}

TEST(StereoGroupMerge, MentionsOfOneGroupMerge) {
  // This list runs parallel to the groups, one key per group in the same order, and is passed
  // through successive calls. The two must stay the same length.
  std::vector<std::uint32_t> keys;
  const auto atoms = [](std::initializer_list<std::uint64_t> list) {
    std::vector<model::AtomId> out;
    for (auto a : list) out.emplace_back(a);
    return out;
  };
  // The result has two layers: the outer one tells success from failure, the inner one whether a
  // new group list was made. Both have to be checked before the list is read.
  auto first = merge_into_stereo_group({}, keys, nullptr, 2, 1, atoms({2}));
  ASSERT_TRUE(first && *first);
  auto second = merge_into_stereo_group(**first, keys, nullptr, 2, 1, atoms({5}));
  ASSERT_TRUE(second && *second);
  ASSERT_EQ((*second)->size(), 1u);
  EXPECT_EQ((**second)[0].atoms, atoms({2, 5}));
  EXPECT_EQ((**second)[0].id, 1u);
  // The same id 1 under another kind is a different group, so a second entry is appended instead
  // of atom 7 joining atoms 2 and 5. The keys 12 and 11 record the two in order of arrival.
  auto other_kind = merge_into_stereo_group(**second, keys, nullptr, 1, 1, atoms({7}));
  ASSERT_TRUE(other_kind && *other_kind);
  EXPECT_EQ((*other_kind)->size(), 2u);
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{12, 11}));

  // Atom 5 is already a member of this group, and a repeated member is an error, not a silent
  // no-op. An empty atom list, by contrast, succeeds but yields no list.
  auto repeated = merge_into_stereo_group(**other_kind, keys, nullptr, 2, 1, atoms({5}));
  ASSERT_FALSE(repeated.has_value());
  auto empty = merge_into_stereo_group(**other_kind, keys, nullptr, 2, 1, {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->has_value());
  // The keys still hold two entries against an empty group list here, yet it is the wrong tracker
  // type that is reported.
  const model::PropertyValue tracker = model::PropertyValue::int_vector({1});
  auto tracked = merge_into_stereo_group({}, keys, &tracker, 2, 1, atoms({1}));
  ASSERT_FALSE(tracked.has_value());
  EXPECT_EQ(tracked.error().message(),
            "_sgTracker requires the source unsigned-vector type, found IntVector");
  std::vector<std::uint32_t> stray{5};
  auto miscounted = merge_into_stereo_group({}, stray, nullptr, 2, 1, atoms({1}));
  ASSERT_FALSE(miscounted.has_value());
  EXPECT_EQ(miscounted.error().message(), "source stereo group/tracker count invariant failed: 0 != 1");
}

TEST(StereoLookups, DoubleBondRowsAndRingsFromScratch) {
  // Bonds 0 to 5 are the aromatic ring, 6 is the single bond leaving it and 7 is the double bond,
  // so the three lookups cover a wrong order, an index past the end and a match.
  const auto topology = core_test::molecule("c c c c c c C C", core_test::ring_bonds(6, ':') + " 5-6 6=7");
  auto aromatic = double_bond_row(topology.bonds, 0);
  ASSERT_FALSE(aromatic.has_value());
  EXPECT_EQ(aromatic.error().message(), "bond 0 has order Aromatic, expected Double");
  EXPECT_EQ(double_bond_row(topology.bonds, 20).error().message(),
            "bond 20 is out of range for 8 bonds");
  EXPECT_TRUE(double_bond_row(topology.bonds, 7).has_value());
  auto rings = new_symm_sssr_ring_info_for_view(ring_graph_view(topology));
  ASSERT_TRUE(rings.has_value());
  EXPECT_EQ(rings->find_type, RingFindType::SymmSssr);
  EXPECT_EQ(rings->ring_count(), 1u);
  // An acyclic graph still gets its find type set, which lets a caller tell "searched and found no
  // rings" from "not searched yet".
  auto none = new_symm_sssr_ring_info_for_view(ring_graph_view(core_test::molecule("C C", "0-1")));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->find_type, RingFindType::SymmSssr);
  EXPECT_EQ(none->ring_count(), 0u);
}

}  // namespace
}  // namespace tarvex::core
