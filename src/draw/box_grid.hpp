// A uniform grid over axis-aligned extents (label boxes, bond segments), so
// that the label placement tests each label against the few labels and
// bonds near it instead of against all of them.
//
// An extent is entered in every cell its span covers, with the cell index of
// each coordinate taken by one monotone rule (clamped to the grid), so two
// extents that overlap or touch on both axes always share a cell: the grid
// only narrows the candidates, and the exact tests decide as before. Extents
// with a NaN coordinate or a minimum above a maximum cannot be placed and
// are candidates of every query; a query with a NaN coordinate has every
// entry as a candidate.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvex::draw {

struct BoxExtent {
  double x_min = 0.0;
  double x_max = 0.0;
  double y_min = 0.0;
  double y_max = 0.0;
};

// Whether the extents are apart on either axis (not even touching); an
// extent with a NaN is apart from none.
inline bool extents_apart(const BoxExtent& a, const BoxExtent& b) {
  return a.x_max < b.x_min || b.x_max < a.x_min || a.y_max < b.y_min || b.y_max < a.y_min;
}

class BoxGrid {
 public:
  // A grid for entries with ids below `ids` (more make room as they come),
  // its cells sized to the extents it is laid out for (their typical size;
  // at most a few cells per extent).
  BoxGrid(std::span<const BoxExtent> layout, std::size_t ids);
  BoxGrid() = default;

  void insert(std::uint32_t id, const BoxExtent& extent);
  // `extent` must be the one `id` was inserted with.
  void remove(std::uint32_t id, const BoxExtent& extent);

  // The ids whose cells meet the query's cells and that exceed `after` (all
  // when it is -1), ascending and each once, in `out` (emptied first).
  void candidates(const BoxExtent& query, std::int64_t after, std::vector<std::uint32_t>& out);

  // Whether `test` holds for one of the ids whose cells meet the query's,
  // tried in no particular order (an id perhaps more than once) until one
  // holds: for a test that only asks whether any does.
  template <class Test>
  bool any_of(const BoxExtent& query, Test&& test) const {
    if (has_nan(query)) {
      for (std::size_t id = 0; id < present_.size(); ++id) {
        if (present_[id] != 0 && test(static_cast<std::uint32_t>(id))) return true;
      }
      return false;
    }
    for (const std::uint32_t id : unplaced_) {
      if (test(id)) return true;
    }
    if (cells_.empty()) return false;
    const CellRange r = range(query);
    for (std::size_t y = r.y_first; y <= r.y_last; ++y) {
      for (std::size_t x = r.x_first; x <= r.x_last; ++x) {
        for (const std::uint32_t id : cells_[y * columns_ + x]) {
          if (test(id)) return true;
        }
      }
    }
    return false;
  }

  // Whether no entry was inserted into or removed from a cell the query
  // meets since the grid's change count was `since`.
  [[nodiscard]] bool unchanged_since(const BoxExtent& query, std::uint64_t since) const;
  [[nodiscard]] std::uint64_t change_count() const { return changes_; }

  static bool has_nan(const BoxExtent& e) {
    return std::isnan(e.x_min) || std::isnan(e.x_max) || std::isnan(e.y_min) || std::isnan(e.y_max);
  }
  // A NaN or a minimum above its maximum: no cells to enter it in.
  static bool unplaceable(const BoxExtent& e) {
    return has_nan(e) || e.x_min > e.x_max || e.y_min > e.y_max;
  }

 private:
  struct CellRange {
    std::size_t x_first, x_last, y_first, y_last;
  };
  [[nodiscard]] std::size_t column(double x) const;
  [[nodiscard]] std::size_t row(double y) const;
  [[nodiscard]] CellRange range(const BoxExtent& extent) const;

  double x0_ = 0.0;
  double y0_ = 0.0;
  double cell_ = 1.0;
  std::size_t columns_ = 1;
  std::size_t rows_ = 1;
  std::vector<std::vector<std::uint32_t>> cells_;
  // The change count after the last insertion or removal in each cell, and
  // among the unplaced entries.
  std::vector<std::uint64_t> cell_changed_;
  std::uint64_t unplaced_changed_ = 0;
  std::uint64_t changes_ = 0;
  // Entries with a NaN coordinate, and every entry, for NaN queries.
  std::vector<std::uint32_t> unplaced_;
  std::vector<std::uint8_t> present_;
  // Which ids a query has gathered already.
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
};

}  // namespace tarvex::draw
