/*
 * Builds conformer views out of spans and pointers, so coordinates and properties stay where the
 * caller keeps them. Stored rows and kernel rows sit behind one variant, and readers get either
 * kind through the same row count and point calls. The builders keep the entries in step with the
 * order flags, which pair with them by position.
 */
#include "core/coords/coordinate_view.hpp"

#include <algorithm>
#include <utility>

namespace tarvex::core {

namespace {

// The conformer must come in by reference: the span and the props pointer refer to the caller's
// object, and a by-value parameter would leave both dangling on return.
BorrowedConformer2D borrow_2d(const model::Conformer2D& conformer) {
  return {conformer.id, conformer.coordinates, &conformer.props};
}

BorrowedConformer3D borrow_3d(const model::Conformer3D& conformer) {
  return {conformer.id, BorrowedConformer3D::Stored{conformer.coordinates}, &conformer.props,
          conformer.is_3d};
}

std::vector<BorrowedConformer2D> borrow_all_2d(std::span<const model::Conformer2D> conformers) {
  std::vector<BorrowedConformer2D> entries;
  entries.reserve(conformers.size());
  for (const model::Conformer2D& conformer : conformers) entries.push_back(borrow_2d(conformer));
  return entries;
}

}  // namespace

std::size_t BorrowedConformer3D::row_count() const {
  return std::visit([](const auto& c) { return c.rows.size(); }, coordinates);
}

std::array<double, 3> BorrowedConformer3D::point(std::size_t row) const {
  if (const auto* stored = std::get_if<Stored>(&coordinates)) return stored->rows[row];
  // Reads three values without a width check, relying on the one made when the view was built.
  const std::vector<double>& values = std::get<KernelRows>(coordinates).rows[row];
  return {values[0], values[1], values[2]};
}

BorrowedCoordinateBlock borrow_coordinate_block(const model::CoordinateBlock& block) {
  BorrowedCoordinateBlock view;
  view.conformers_2d = borrow_all_2d(block.conformers_2d);
  view.conformers_3d.reserve(block.conformers_3d.size());
  for (const model::Conformer3D& conformer : block.conformers_3d)
    view.conformers_3d.push_back(borrow_3d(conformer));
  view.source_coordinate_dim = block.source_coordinate_dim;
  view.source_conformer_order = block.source_conformer_order;
  return view;
}

std::expected<BorrowedCoordinateBlock, errors::ConformerSelectionError>
borrow_coordinates_with_kernel_conformer(
    std::span<const model::Conformer2D> conformers_2d, std::span<const model::Conformer3D> before,
    const KernelConformer& selected, std::span<const std::vector<double>> kernel_rows,
    std::span<const model::Conformer3D> after,
    std::optional<model::CoordinateDimension> source_coordinate_dim,
    const std::optional<std::vector<std::uint8_t>>& source_conformer_order) {
  // All widths are checked before any entry is built, because point() later indexes the values 0
  // to 2 directly.
  for (std::size_t row = 0; row < kernel_rows.size(); ++row) {
    if (kernel_rows[row].size() != 3) {
      return std::unexpected(errors::ConformerSelectionError::KernelCoordinateRowWidth{
          selected.id, row, kernel_rows[row].size()});
    }
  }
  BorrowedCoordinateBlock view;
  view.conformers_2d = borrow_all_2d(conformers_2d);
  view.conformers_3d.reserve(before.size() + 1 + after.size());
  for (const model::Conformer3D& conformer : before)
    view.conformers_3d.push_back(borrow_3d(conformer));
  // Goes between the two loops to land at index before.size(): with two conformers before and one
  // after, it is entry 2 of four.
  view.conformers_3d.push_back(
      {selected.id, BorrowedConformer3D::KernelRows{kernel_rows}, selected.props, selected.is_3d});
  for (const model::Conformer3D& conformer : after)
    view.conformers_3d.push_back(borrow_3d(conformer));
  view.source_coordinate_dim = source_coordinate_dim;
  // The order can be copied unchanged because the kernel entry replaces one 3D conformer, so the
  // number of 3D entries stays the same.
  view.source_conformer_order = source_conformer_order;
  return view;
}

BorrowedCoordinateBlock clear_borrowed_3d_conformers(BorrowedCoordinateBlock view) {
  view.conformers_3d.clear();
  // The 3D flags must go with their entries, or they would pair with nothing: 0, 1, 1, 0 becomes
  // 0, 0.
  if (view.source_conformer_order)
    std::erase(*view.source_conformer_order, model::kConformerOrder3D);
  return view;
}

}  // namespace tarvex::core
