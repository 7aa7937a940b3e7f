// Chiral tags from a stored 3D conformer: the tag follows the geometry,
// "_StereochemDone" goes only when a tag changed, a missing conformer id
// fails and the source never changes.
#include "ops/structure_tags_op.hpp"

#include <gtest/gtest.h>

#include "ops/smiles_op.hpp"

namespace tarvex::ops {
namespace {

// F, C, Cl, Br around the centre (atom 1), hydrogen implicit.
Molecule with_conformer(const std::string& smiles, bool stereo_done_computed) {
  auto read = molecule_from_smiles(smiles, {});
  EXPECT_TRUE(read.has_value());
  model::CoordinateBlock coordinates;
  coordinates.conformers_3d.push_back(
      {4, {{0, 0, 1.0}, {0, 0, 0}, {0.94, 0, -0.33}, {-0.47, 0.82, -0.33}}, {}, true});
  model::MoleculeProperties properties;
  if (stereo_done_computed) {
    EXPECT_TRUE(model::add_computed_prop_entry(properties.props, "_StereochemDone",
                                               model::PropertyValue::boolean(true)));
  } else {
    EXPECT_TRUE(properties.props.insert("_StereochemDone", model::PropertyValue::boolean(true)));
  }
  return molecule_from_parts(read->topology(), std::move(coordinates), std::move(properties));
}

model::ChiralTag centre_tag(const Molecule& molecule) {
  return molecule.topology().atoms[1].body.chiral_tag;
}

TEST(StructureTagsOp, StereochemDoneGoesOnlyWhenATagChanges) {
  struct Case {
    const char* smiles;
    bool computed;
    bool changes;
  };
  for (const Case& c : {Case{"F[C@@H](Cl)Br", false, true}, Case{"F[C@H](Cl)Br", false, false},
                        Case{"FC(Cl)Br", false, true}}) {
    const Molecule source = with_conformer(c.smiles, c.computed);
    auto tagged = with_chiral_tags_from_structure_op(source);
    ASSERT_TRUE(tagged.has_value()) << tagged.error().message();
    EXPECT_EQ(centre_tag(*tagged), model::ChiralTag::TetrahedralCcw) << c.smiles;
    EXPECT_EQ(tagged->properties().prop("_StereochemDone") == nullptr, c.changes) << c.smiles;
    EXPECT_NE(source.properties().prop("_StereochemDone"), nullptr);
  }
  // Listed as computed, it goes with the computed properties in any case.
  auto unchanged = with_chiral_tags_from_structure_op(with_conformer("F[C@H](Cl)Br", true));
  ASSERT_TRUE(unchanged.has_value());
  EXPECT_EQ(unchanged->properties().prop("_StereochemDone"), nullptr);
}

TEST(StructureTagsOp, ConformerChoiceAndInPlaceFailureLeaveTheTarget) {
  Molecule target = with_conformer("F[C@@H](Cl)Br", false);
  EXPECT_EQ(centre_tag(*with_chiral_tags_from_structure_op(target, {4, true})),
            model::ChiralTag::TetrahedralCcw);
  EXPECT_EQ(centre_tag(*with_chiral_tags_from_structure_op(target, {-1, false})),
            model::ChiralTag::TetrahedralCw);  // the existing tag stays
  auto missing = assign_chiral_tags_from_structure_in_place_op(target, {7, true});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().variant_name(), "Stereo");
  EXPECT_EQ(centre_tag(target), model::ChiralTag::TetrahedralCw);
  ASSERT_TRUE(assign_chiral_tags_from_structure_in_place_op(target).has_value());
  EXPECT_EQ(centre_tag(target), model::ChiralTag::TetrahedralCcw);
}

}  // namespace
}  // namespace tarvex::ops
