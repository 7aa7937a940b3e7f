/*
 * Runs materialize_op_output on hand-built output parts and checks which blocks of the source
 * molecule are reused and which are rebuilt. The tests start from same_as(), change one part, and
 * compare the resulting block pointers with the source's, so pointer equality stands for sharing.
 * The operation spec passed in decides whether a mapping is needed and whether computed properties
 * survive. A last table-driven test covers group_product_sets, which cuts a flat product list into
 * sets by length.
 */
#include "ops/outputs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "molecules.hpp"

namespace tarvex::ops {
namespace {

using ops_test::block_ids;
using ops_test::chain;

// Copies the source's parts and leaves both trailing optionals empty, so the output carries
// neither a mapping nor derived facts until a test sets them.
OperationOutputParts same_as(const Molecule& source) {
  return {source.topology(), source.coordinates(), source.properties(), std::nullopt, std::nullopt};
}

TEST(MaterializeOutput, OutputEqualToTheSourceSharesEveryBlock) {
  const Molecule source = chain();
  for (std::string_view method : {"fragments", "enumerate_stereoisomers_with_options", "run"}) {
    auto blocks = materialize_op_output(source, require_operation_spec(method), same_as(source));
    ASSERT_TRUE(blocks.has_value()) << method << ": " << blocks.error().message();
    EXPECT_EQ(block_ids(Molecule(*blocks)), block_ids(source)) << method;
  }
}

TEST(MaterializeOutput, MissingMappingIsIdentityOnlyForEqualCounts) {
  const Molecule source = chain();
  const MoleculeOpSpec& fragments = require_operation_spec("fragments");  // requires a mapping
  OperationOutputParts renamed = same_as(source);
  renamed.properties.name = model::PropertyText("other");
  auto blocks = materialize_op_output(source, fragments, std::move(renamed));
  ASSERT_TRUE(blocks.has_value());
  EXPECT_EQ((*blocks)->properties->name->view(), "other");
  // Compares shared pointers, not contents: renaming touches only the properties, so the topology
  // block must still be the source's own.
  EXPECT_EQ((*blocks)->topology, source.blocks()->topology);

  // With a different atom count, row i of the output can't be taken for atom i of the source, so
  // the absent mapping is refused.
  OperationOutputParts smaller = same_as(chain(2));
  auto refused = materialize_op_output(source, fragments, std::move(smaller));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "operation `fragments` violates mapping requirement Required: multiple-output tuple "
            "has no non-identity "
            "mapping evidence");
  // Rows that reconstruct their outputs need no mapping.
  EXPECT_TRUE(
      materialize_op_output(source, require_operation_spec("run"), same_as(chain(2))).has_value());
}

TEST(MaterializeOutput, CoordinatesWithNaNAreNeverEqual) {
  const Molecule source = chain();
  OperationOutputParts output = same_as(source);
  // NaN differs from itself, so a block holding one can't compare equal to the source and has to
  // be stored as a new block.
  output.coordinates->conformers_3d[0].coordinates[0][0] = std::numeric_limits<double>::quiet_NaN();
  auto blocks = materialize_op_output(source, require_operation_spec("fragments"), output);
  ASSERT_TRUE(blocks.has_value());
  EXPECT_NE((*blocks)->coordinates, source.blocks()->coordinates);
  EXPECT_TRUE(std::isnan((*blocks)->coordinates->conformers_3d[0].coordinates[0][0]));

  // An absent conformer order equals one naming the only dimension present.
  model::CoordinateBlock only_3d;
  only_3d.conformers_3d.push_back({0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, true});
  const Molecule unordered = molecule_from_parts(source.topology(), only_3d, source.properties());
  OperationOutputParts ordered = same_as(unordered);
  ordered.coordinates->source_conformer_order = std::vector<std::uint8_t>{1};
  auto shared = materialize_op_output(unordered, require_operation_spec("fragments"), ordered);
  EXPECT_EQ((*shared)->coordinates, unordered.blocks()->coordinates);
}

TEST(MaterializeOutput, GivenDerivedFactsAreStoredAndMarked) {
  const Molecule source =
      assemble_molecule_with_derived({}, {}, {}, ValenceCache{{9}, {9}}, nullptr);
  OperationOutputParts output = same_as(source);
  // The empty cache differs from the source's {9}, {9}, which shows that the given facts win. The
  // null member sets no validity bit, so valence is the only one expected.
  output.derived = OutputDerivedFacts{nullptr, ValenceCache{{}, {}}};
  auto blocks = materialize_op_output(source, require_operation_spec("fragments"), output);
  ASSERT_TRUE(blocks.has_value());
  EXPECT_EQ((*blocks)->derived->validity, derived::valence);
  EXPECT_EQ((*blocks)->derived->valence_cache, (ValenceCache{{}, {}}));
  EXPECT_EQ(source.derived().valence_cache, (ValenceCache{{9}, {9}}));
}

TEST(MaterializeOutput, ClearComputedRowsStripComputedProperties) {
  const Molecule source = chain();
  const MoleculeOpSpec contract = ops_test::test_contract(CipStateTransition::ClearComputed);
  // The parts equal the source, yet topology can't be shared here: stripping has to happen on a
  // copy, since the source must keep its `_calc` entry.
  auto blocks = materialize_op_output(source, contract, same_as(source));
  ASSERT_TRUE(blocks.has_value());
  EXPECT_FALSE((*blocks)->topology->atoms[0].body.props.contains("_calc"));
  EXPECT_TRUE(source.topology().atoms[0].body.props.contains("_calc"));
}

TEST(GroupProductSets, SizesMustConsumeTheProductsExactly) {
  struct Case {
    std::uint64_t products;
    std::vector<std::uint64_t> sizes;
    std::string error;  // empty: success
  };
  // Sizes are consumed from the front. With 3 products, {1} leaves 2 over, while {2, 2} fills one
  // set and finds a single product for the second, hence 2 length rows against 1 expected.
  const Case cases[] = {
      {3, {1, 2}, ""},
      {0, {}, ""},
      {3, {1}, "operation `reaction_products` returned 2 ungrouped products rows, expected 0"},
      {3, {2, 2}, "operation `reaction_products` returned 2 product set length rows, expected 1"},
  };
  for (const Case& c : cases) {
    std::vector<Molecule> products(c.products);
    auto sets = group_product_sets(std::move(products), c.sizes);
    if (c.error.empty()) {
      ASSERT_TRUE(sets.has_value());
      ASSERT_EQ(sets->size(), c.sizes.size());
      for (std::size_t i = 0; i < c.sizes.size(); ++i) EXPECT_EQ((*sets)[i].size(), c.sizes[i]);
    } else {
      ASSERT_FALSE(sets.has_value());
      EXPECT_EQ(sets.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace tarvex::ops
