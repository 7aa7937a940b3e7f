/*
 * Checks the borrowed views of conformers: one over a whole coordinate block, one that puts kernel
 * rows among stored conformers, and one with its 3D entries removed. Data and props addresses are
 * compared along with values, because a view points into the caller's containers instead of owning
 * copies. The viewed containers therefore have to outlive the view, and the tests hold them in
 * named locals.
 */
#include "core/coords/coordinate_view.hpp"

#include <gtest/gtest.h>

namespace tarvex::core {
namespace {

using model::CoordinateDimension;
using Order = std::vector<std::uint8_t>;
using Rows = std::vector<std::vector<double>>;

// Both atoms get x as their first coordinate, so a point shows which conformer it came from:
// conformer_3d(3, 0.3) has points {0.3, 1, 2} and {0.3, 3, 4}.
model::Conformer3D conformer_3d(std::uint64_t id, double x, bool is_3d = true) {
  return {id, {{x, 1, 2}, {x, 3, 4}}, {{"name", std::to_string(id)}}, is_3d};
}

// Two 2D and two 3D conformers of two atoms, appended 2D, 3D, 2D, 3D.
model::CoordinateBlock interleaved_block() {
  model::CoordinateBlock block;
  block.conformers_2d = {{0, {{0, 0}, {1, 0}}, {{"k", "a"}}}, {1, {{0, 1}, {1, 1}}, {}}};
  // The second entry sits in the 3D list with is_3d false, so a view that assumed the flag from
  // the list would fail.
  block.conformers_3d = {conformer_3d(5, 0.5), conformer_3d(9, 0.9, false)};
  block.source_coordinate_dim = CoordinateDimension::ThreeD;
  // One flag per conformer in the order appended, 0 for 2D and 1 for 3D; the two zeros and two
  // ones match the two lists.
  block.source_conformer_order = Order{0, 1, 0, 1};
  return block;
}

TEST(BorrowCoordinateBlock, RefersToTheBlockWithoutCopying) {
  const model::CoordinateBlock block = interleaved_block();
  const BorrowedCoordinateBlock view = borrow_coordinate_block(block);
  ASSERT_EQ(view.conformers_2d.size(), 2u);
  ASSERT_EQ(view.conformers_3d.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(view.conformers_2d[i].id, block.conformers_2d[i].id);
    // Equal addresses prove that the view reads the block's own points; equal values would also
    // pass for a copy.
    EXPECT_EQ(view.conformers_2d[i].coordinates.data(), block.conformers_2d[i].coordinates.data());
    EXPECT_EQ(view.conformers_2d[i].props, &block.conformers_2d[i].props);
    const BorrowedConformer3D& entry = view.conformers_3d[i];
    EXPECT_FALSE(entry.is_kernel_rows());
    EXPECT_EQ(entry.id, block.conformers_3d[i].id);
    EXPECT_EQ(entry.is_3d, block.conformers_3d[i].is_3d);
    EXPECT_EQ(entry.props, &block.conformers_3d[i].props);
    EXPECT_EQ(std::get<BorrowedConformer3D::Stored>(entry.coordinates).rows.data(),
              block.conformers_3d[i].coordinates.data());
    EXPECT_EQ(entry.row_count(), 2u);
    EXPECT_EQ(entry.point(1), block.conformers_3d[i].coordinates[1]);
  }
  EXPECT_EQ(view.source_coordinate_dim, CoordinateDimension::ThreeD);
  EXPECT_EQ(view.source_conformer_order, (Order{0, 1, 0, 1}));

  // An absent order must stay absent and not turn into an empty list.
  const model::CoordinateBlock no_conformers;
  const BorrowedCoordinateBlock empty = borrow_coordinate_block(no_conformers);
  EXPECT_TRUE(empty.conformers_2d.empty());
  EXPECT_TRUE(empty.conformers_3d.empty());
  EXPECT_FALSE(empty.source_conformer_order.has_value());
  EXPECT_FALSE(empty.source_coordinate_dim.has_value());
}

TEST(BorrowWithKernelConformer, KernelRowsTakeTheSelectedConformersPlace) {
  // Conformer 7 at index 2 is the selected one. Its stored points never enter the view; only its
  // props are used.
  const std::vector<model::Conformer3D> stored = {conformer_3d(1, 0.1), conformer_3d(2, 0.2),
                                                  conformer_3d(7, 0.7), conformer_3d(3, 0.3)};
  const model::Conformer2D flat{4, {{0, 0}, {1, 1}}, {}};
  const Rows kernel = {{10, 11, 12}, {13, 14, 15}};
  // One 0 and four 1s: the 2D conformer and the four 3D entries, with the kernel entry counted
  // among them.
  const Order order{1, 0, 1, 1, 1};
  const std::span<const model::Conformer3D> all(stored);
  // first(2) passes ids 1 and 2 and subspan(3) passes id 3, so index 2 is left out and the kernel
  // rows fill the gap between them.
  const auto view = borrow_coordinates_with_kernel_conformer(
      std::span(&flat, 1), all.first(2), {7, false, &stored[2].props}, kernel, all.subspan(3),
      CoordinateDimension::ThreeD, order);
  ASSERT_TRUE(view.has_value()) << view.error().message();

  ASSERT_EQ(view->conformers_3d.size(), 4u);
  // Two entries before, the kernel entry and one after make 4, with no spare room expected.
  EXPECT_EQ(view->conformers_3d.capacity(), 4u);
  const std::uint64_t ids[] = {1, 2, 7, 3};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(view->conformers_3d[i].id, ids[i]);
    EXPECT_EQ(view->conformers_3d[i].is_kernel_rows(), i == 2);
  }
  const BorrowedConformer3D& entry = view->conformers_3d[2];
  // The stored conformer 7 has is_3d true, so false can only come from the selection argument.
  EXPECT_FALSE(entry.is_3d);
  EXPECT_EQ(entry.props, &stored[2].props);
  EXPECT_EQ(std::get<BorrowedConformer3D::KernelRows>(entry.coordinates).rows.data(),
            kernel.data());
  EXPECT_EQ(entry.point(1), (std::array<double, 3>{13, 14, 15}));
  EXPECT_EQ(view->conformers_3d[3].point(0), (std::array<double, 3>{0.3, 1, 2}));
  ASSERT_EQ(view->conformers_2d.size(), 1u);
  EXPECT_EQ(view->conformers_2d[0].id, 4u);
  EXPECT_EQ(view->source_conformer_order, order);
  EXPECT_EQ(view->source_coordinate_dim, CoordinateDimension::ThreeD);

  // No kernel rows at all still makes the kernel entry, empty; no order stays absent.
  const auto bare = borrow_coordinates_with_kernel_conformer({}, {}, {7, true, &stored[2].props},
                                                             {}, {}, std::nullopt, std::nullopt);
  ASSERT_TRUE(bare.has_value());
  ASSERT_EQ(bare->conformers_3d.size(), 1u);
  EXPECT_TRUE(bare->conformers_3d[0].is_kernel_rows());
  EXPECT_EQ(bare->conformers_3d[0].row_count(), 0u);
  EXPECT_FALSE(bare->source_conformer_order.has_value());
}

TEST(BorrowWithKernelConformer, EveryKernelRowHoldsThreeValues) {
  struct Case {
    Rows rows;
    std::string message;
  };
  // The first row of the wrong width is the one reported: with widths 2 and 5 the error names row
  // 0. An empty row is an error too, although an empty list of rows is accepted.
  const Case cases[] = {
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0, 0}},
       "selected 3D conformer 7 row 2 has 4 values, expected 3"},
      {{{0, 0}, {0, 0, 0, 0, 0}}, "selected 3D conformer 7 row 0 has 2 values, expected 3"},
      {{{0, 0, 0}, {}}, "selected 3D conformer 7 row 1 has 0 values, expected 3"},
  };
  const model::ConformerProps props;
  for (const Case& c : cases) {
    const auto view = borrow_coordinates_with_kernel_conformer({}, {}, {7, true, &props}, c.rows,
                                                               {}, std::nullopt, std::nullopt);
    ASSERT_FALSE(view.has_value()) << c.message;
    EXPECT_EQ(view.error().variant_name(), "KernelCoordinateRowWidth");
    EXPECT_EQ(view.error().message(), c.message);
  }
}

TEST(ClearBorrowed3DConformers, DropsThe3DEntriesAndTheirFlagsOnly) {
  const model::CoordinateBlock block = interleaved_block();
  const BorrowedCoordinateBlock cleared =
      clear_borrowed_3d_conformers(borrow_coordinate_block(block));
  EXPECT_TRUE(cleared.conformers_3d.empty());
  EXPECT_EQ(cleared.conformers_2d.size(), 2u);
  // Dropping the 1 flags from {0, 1, 0, 1} leaves one 0 for each remaining 2D conformer, so order
  // and lists still agree.
  EXPECT_EQ(cleared.source_conformer_order, (Order{0, 0}));
  // The source dimension records where the data came from, so it stays ThreeD even with no 3D
  // entry left.
  EXPECT_EQ(cleared.source_coordinate_dim, CoordinateDimension::ThreeD);
  EXPECT_EQ(block, interleaved_block());  // the viewed block keeps its conformers and order

  model::CoordinateBlock unordered = interleaved_block();
  unordered.source_conformer_order.reset();
  const BorrowedCoordinateBlock cleared_unordered =
      clear_borrowed_3d_conformers(borrow_coordinate_block(unordered));
  EXPECT_TRUE(cleared_unordered.conformers_3d.empty());
  EXPECT_EQ(cleared_unordered.conformers_2d.size(), 2u);
  EXPECT_FALSE(cleared_unordered.source_conformer_order.has_value());
}

}  // namespace
}  // namespace tarvex::core
