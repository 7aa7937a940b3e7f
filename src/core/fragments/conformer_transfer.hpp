// Carrying a molecule's conformers into one of its fragments, for the three
// ways a fragment is built:
//
// - whole copy (a molecule of one component): every conformer as it is;
// - row selection (`subset_coordinate_block`): each conformer gets the rows
//   of the selected atoms, in ascending source order, and an empty property
//   map;
// - deletion from a full copy (`remapped_coordinate_block`): one row per
//   fragment atom through the fragment-to-source list; property maps kept.
//
// Conformers keep their stored order, ids and `is_3d` flags; the source
// coordinate dimension and conformer order are copied unchanged (absent
// stays absent, empty stays empty).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "errors/sanitize_errors.hpp"
#include "model/coordinates.hpp"
#include "model/groups.hpp"

namespace tarvex::core {

// A borrowed view of a coordinate block; the block must outlive it.
struct CoordinateView {
  std::span<const model::Conformer2D> conformers_2d;
  std::span<const model::Conformer3D> conformers_3d;
  const std::optional<std::vector<std::uint8_t>>* source_conformer_order = nullptr;
  std::optional<model::CoordinateDimension> source_coordinate_dim;
};

CoordinateView coordinate_view(const model::CoordinateBlock& block);
CoordinateView coordinate_view(const model::CoordinateBlock&& block) = delete;

// The first conformer (2D before 3D) without `atom_count` rows, as a
// RowCount error.
std::optional<model::CoordinateBlockError> conformer_row_count_error(const CoordinateView& view,
                                                                     std::uint64_t atom_count);

model::CoordinateBlock whole_coordinate_copy(const CoordinateView& view);

// `atom_old_to_new`: one entry per source atom, the fragment index of a
// selected one. Every conformer must hold a row for each selected atom.
model::CoordinateBlock subset_coordinate_block(const CoordinateView& view,
                                               model::IndexMapView atom_old_to_new);

// One row per entry of `atom_new_to_old`, 2D conformers before 3D; the first
// entry without a source atom fails with AddedAtomRow, the first source row
// a conformer lacks with MissingCoordinateRow.
std::expected<model::CoordinateBlock, errors::FragmentEditError> remapped_coordinate_block(
    const CoordinateView& view, model::IndexMapView atom_new_to_old);

}  // namespace tarvex::core
