/*
 * Appends conformers to a table under construction, keeping ids, coordinate rows and the arrival
 * order consistent. An append picks the id, checks the rows, records the order marker and only
 * then stores the conformer. The checks come before the first change to the table, so a refused
 * conformer leaves no trace in it.
 */
#include "ops/builder_conformers.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/coords/coordinate_input.hpp"

namespace tarvex::ops {

namespace {

constexpr std::string_view kAxes[] = {"x", "y", "z"};

// The smallest non-negative id that no conformer of the list uses.
template <class Conformer>
std::uint64_t first_free_id(const std::vector<Conformer>& conformers) {
  // Sorting lets one pass find the first gap: ids {3, 0, 1} sort to 0, 1, 3, the candidate climbs
  // to 2, and 3 ends the loop. Duplicates do no harm, since an id below the candidate is passed
  // over. An empty list gives 0.
  std::vector<std::uint64_t> ids;
  ids.reserve(conformers.size());
  for (const Conformer& conformer : conformers) ids.push_back(conformer.id);
  std::ranges::sort(ids);
  std::uint64_t candidate = 0;
  for (const std::uint64_t id : ids) {
    if (id > candidate) break;
    if (id == candidate) ++candidate;
  }
  return candidate;
}

OperationError invalid(model::CoordinateBlockError error) {
  return OperationError::InvalidCoordinates{std::move(error)};
}

// The count is tested before the values, so rows with both faults report `RowCount`. Values are
// scanned row by row and axis by axis, and the first non-finite one ends the scan.
template <std::size_t N>
std::expected<void, OperationError> check_rows(const std::vector<std::array<double, N>>& rows,
                                               std::string_view dimension, std::uint64_t id,
                                               std::uint64_t atom_count) {
  if (rows.size() != atom_count) {
    return std::unexpected(
        invalid(model::CoordinateBlockError::RowCount{dimension, id, rows.size(), atom_count}));
  }
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (std::size_t axis = 0; axis < N; ++axis) {
      if (!core::is_finite_coordinate(rows[row][axis])) {
        return std::unexpected(invalid(
            model::CoordinateBlockError::NonFiniteCoordinate{dimension, id, row, kAxes[axis]}));
      }
    }
  }
  return {};
}

// Records the marker of one appended conformer. With both dimensions already
// present and no order, the interleaving is unknown and stays unrecorded.
void record_order(BuilderConformerTable& table, std::uint8_t marker) {
  // A missing order is rebuilt from the conformers already stored, which is possible only while
  // they share one dimension. With two 3D conformers and no order, adding a 2D one gives 3D, 3D,
  // 2D. An empty table takes the last branch and starts from zero markers.
  if (!table.source_conformer_order) {
    const bool has_2d = !table.conformers_2d.empty();
    const bool has_3d = !table.conformers_3d.empty();
    if (has_2d && has_3d) return;
    if (has_2d) {
      table.source_conformer_order.emplace(table.conformers_2d.size(), model::kConformerOrder2D);
    } else {
      table.source_conformer_order.emplace(table.conformers_3d.size(), model::kConformerOrder3D);
    }
  }
  table.source_conformer_order->push_back(marker);
}

}  // namespace

std::optional<OperationError> builder_row_count_refusal(const BuilderConformerTable& table,
                                                        bool three_d, std::uint64_t row_count) {
  if (row_count == table.atom_count) return std::nullopt;
  // The refusal carries the id the conformer would have received, matching what a failed append
  // reports.
  const std::uint64_t id =
      three_d ? first_free_id(table.conformers_3d) : first_free_id(table.conformers_2d);
  return invalid(model::CoordinateBlockError::RowCount{three_d ? "3D" : "2D", id, row_count,
                                                       table.atom_count});
}

std::expected<std::uint64_t, OperationError> add_conformer_to_builder(BuilderConformerTable& table,
                                                                      BuilderConformerRows rows) {
  if (auto* points = std::get_if<BuilderPoints2D>(&rows)) {
    const std::uint64_t id = first_free_id(table.conformers_2d);
    if (auto checked = check_rows(*points, "2D", id, table.atom_count); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    // This has to run before the `push_back`: `record_order` counts the stored conformers when it
    // rebuilds an order, and would count the new one twice if it were already there.
    record_order(table, model::kConformerOrder2D);
    table.conformers_2d.push_back(model::Conformer2D{id, std::move(*points), {}});
    return id;
  }
  // The variant has two alternatives, so rows that were not 2D are 3D here. Ids are searched in
  // the 3D list alone, so a 2D and a 3D conformer may both have id 0.
  auto& points = std::get<BuilderPoints3D>(rows);
  const std::uint64_t id = first_free_id(table.conformers_3d);
  if (auto checked = check_rows(points, "3D", id, table.atom_count); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  record_order(table, model::kConformerOrder3D);
  table.conformers_3d.push_back(model::Conformer3D{id, std::move(points), {}, true});
  return id;
}

}  // namespace tarvex::ops
