/*
 * Copies conformers from a borrowed view into new coordinate blocks, whole, by selecting rows, or
 * by following a new-to-old atom list. Each builder starts from empty_block_like for the
 * block-level fields and then fills the 2D and 3D lists. The selecting path does no bounds checks,
 * so conformer_row_count_error has to pass first; the remapping path checks each row it reads and
 * can fail.
 */
#include "core/fragments/conformer_transfer.hpp"

namespace tarvex::core {

namespace {

model::CoordinateBlock empty_block_like(const CoordinateView& view) {
  model::CoordinateBlock block;
  block.source_coordinate_dim = view.source_coordinate_dim;
  // A view without an order pointer leaves the new block's order at its default; otherwise the
  // optional itself is copied.
  if (view.source_conformer_order != nullptr) {
    block.source_conformer_order = *view.source_conformer_order;
  }
  return block;
}

// The rows of the selected atoms in ascending source order.
template <class Row>
std::vector<Row> selected_rows(const std::vector<Row>& rows, model::IndexMapView atom_old_to_new) {
  std::vector<Row> out;
  for (std::size_t atom = 0; atom < atom_old_to_new.size(); ++atom) {
    // Reads rows without a bounds test, so each selected atom needs a row. With a map of none, 0,
    // 1 the result is rows 1 and 2.
    if (atom_old_to_new[atom]) out.push_back(rows[atom]);
  }
  return out;
}

// Output row i is the source row named by entry i, so a list of 2, 0 gives source rows 2 and 0 in
// that order. The caller sets is_3d, since the template also serves 2D conformers.
template <class Conformer>
std::expected<Conformer, errors::FragmentEditError> remapped(const Conformer& conformer,
                                                             model::IndexMapView atom_new_to_old) {
  using errors::FragmentEditError;
  Conformer out;
  out.id = conformer.id;
  out.props = conformer.props;
  out.coordinates.reserve(atom_new_to_old.size());
  for (std::size_t row = 0; row < atom_new_to_old.size(); ++row) {
    const auto& source = atom_new_to_old[row];
    if (!source) return std::unexpected(FragmentEditError::AddedAtomRow{row});
    if (*source >= conformer.coordinates.size()) {
      return std::unexpected(FragmentEditError::MissingCoordinateRow{conformer.id, *source});
    }
    out.coordinates.push_back(conformer.coordinates[static_cast<std::size_t>(*source)]);
  }
  return out;
}

}  // namespace

CoordinateView coordinate_view(const model::CoordinateBlock& block) {
  // The order is held by pointer into the block, while the dimension is copied by value.
  return CoordinateView{block.conformers_2d, block.conformers_3d, &block.source_conformer_order,
                        block.source_coordinate_dim};
}

std::optional<model::CoordinateBlockError> conformer_row_count_error(const CoordinateView& view,
                                                                     std::uint64_t atom_count) {
  for (const model::Conformer2D& conformer : view.conformers_2d) {
    // Extra rows fail as well as missing ones, because the counts must be equal.
    if (conformer.coordinates.size() != atom_count) {
      return model::CoordinateBlockError::RowCount{"2D", conformer.id,
                                                   conformer.coordinates.size(), atom_count};
    }
  }
  for (const model::Conformer3D& conformer : view.conformers_3d) {
    if (conformer.coordinates.size() != atom_count) {
      return model::CoordinateBlockError::RowCount{"3D", conformer.id,
                                                   conformer.coordinates.size(), atom_count};
    }
  }
  return std::nullopt;
}

model::CoordinateBlock whole_coordinate_copy(const CoordinateView& view) {
  model::CoordinateBlock block = empty_block_like(view);
  block.conformers_2d.assign(view.conformers_2d.begin(), view.conformers_2d.end());
  block.conformers_3d.assign(view.conformers_3d.begin(), view.conformers_3d.end());
  return block;
}

model::CoordinateBlock subset_coordinate_block(const CoordinateView& view,
                                               model::IndexMapView atom_old_to_new) {
  model::CoordinateBlock block = empty_block_like(view);
  block.conformers_2d.reserve(view.conformers_2d.size());
  for (const model::Conformer2D& conformer : view.conformers_2d) {
    // The last initializer is the empty property map; only the id and the chosen rows carry over.
    block.conformers_2d.push_back(
        model::Conformer2D{conformer.id, selected_rows(conformer.coordinates, atom_old_to_new), {}});
  }
  block.conformers_3d.reserve(view.conformers_3d.size());
  for (const model::Conformer3D& conformer : view.conformers_3d) {
    block.conformers_3d.push_back(model::Conformer3D{
        conformer.id, selected_rows(conformer.coordinates, atom_old_to_new), {}, conformer.is_3d});
  }
  return block;
}

std::expected<model::CoordinateBlock, errors::FragmentEditError> remapped_coordinate_block(
    const CoordinateView& view, model::IndexMapView atom_new_to_old) {
  model::CoordinateBlock block = empty_block_like(view);
  // The atom list is examined only while copying a conformer, so a view without conformers
  // succeeds whatever the list holds.
  for (const model::Conformer2D& conformer : view.conformers_2d) {
    auto row = remapped(conformer, atom_new_to_old);
    if (!row) return std::unexpected(std::move(row.error()));
    block.conformers_2d.push_back(std::move(*row));
  }
  for (const model::Conformer3D& conformer : view.conformers_3d) {
    auto row = remapped(conformer, atom_new_to_old);
    if (!row) return std::unexpected(std::move(row.error()));
    // remapped leaves this flag at its default, so it has to be copied here before the conformer
    // is stored.
    row->is_3d = conformer.is_3d;
    block.conformers_3d.push_back(std::move(*row));
  }
  return block;
}

}  // namespace tarvex::core
