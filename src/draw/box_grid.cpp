/*
 * Stores each id in the cells its extent covers and answers a query from the cells the query
 * covers. The constructor only fixes the origin, cell size and cell counts; entries arrive through
 * insert, and remove walks the same cells again. Each change raises one counter and stamps it on
 * the touched cells, which lets unchanged_since tell whether an earlier answer still holds.
 */
#include "draw/box_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvex::draw {
namespace {

bool all_finite(const BoxExtent& e) {
  return std::isfinite(e.x_min) && std::isfinite(e.x_max) && std::isfinite(e.y_min) &&
         std::isfinite(e.y_max);
}

// The order within a cell is of no account (queries sort what they gather).
void erase_id(std::vector<std::uint32_t>& list, std::uint32_t id) {
  // The last id fills the gap, so nothing is shifted: removing 5 from [5, 7, 9] leaves [9, 7].
  const auto at = std::find(list.begin(), list.end(), id);
  if (at == list.end()) return;
  *at = list.back();
  list.pop_back();
}

}  // namespace

BoxGrid::BoxGrid(std::span<const BoxExtent> layout, std::size_t ids) : present_(ids, 0), seen_(ids, 0) {
  double x_min = std::numeric_limits<double>::max();
  double x_max = std::numeric_limits<double>::lowest();
  double y_min = x_min;
  double y_max = x_max;
  std::vector<double> sizes;
  sizes.reserve(layout.size());
  for (const BoxExtent& e : layout) {
    if (!all_finite(e) || e.x_max < e.x_min || e.y_max < e.y_min) continue;
    x_min = std::min(x_min, e.x_min);
    x_max = std::max(x_max, e.x_max);
    y_min = std::min(y_min, e.y_min);
    y_max = std::max(y_max, e.y_max);
    sizes.push_back(std::max(e.x_max - e.x_min, e.y_max - e.y_min));
  }
  // cells_ stays empty on this path, so insert puts every entry in unplaced_ and ordinary queries
  // see them all.
  if (sizes.empty()) return;  // one cell
  x0_ = x_min;
  y0_ = y_min;
  const double width = x_max - x_min;
  const double height = y_max - y_min;
  // The median size: a cell about one extent wide holds a few of them.
  std::nth_element(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2),
                   sizes.end());
  double cell = sizes[sizes.size() / 2];
  // The median is zero when more than half of the extents are single points; the longer side of
  // the whole layout then serves as cell size.
  if (!(cell > 0.0) || !std::isfinite(cell)) cell = std::max(width, height);
  if (!(cell > 0.0) || !std::isfinite(cell)) return;  // every extent one point: one cell
  // At most a few cells per extent, however sparse the drawing.
  const double most_cells = 4.0 * static_cast<double>(sizes.size()) + 64.0;
  while ((width / cell + 1.0) * (height / cell + 1.0) > most_cells) cell *= 2.0;
  // For example, 10 extents allow 104 cells: a 100 by 100 layout with median 1 doubles the cell to
  // 16, giving 7 columns and 7 rows.
  cell_ = cell;
  columns_ = static_cast<std::size_t>(width / cell) + 1;
  rows_ = static_cast<std::size_t>(height / cell) + 1;
  cells_.resize(columns_ * rows_);
  cell_changed_.assign(cells_.size(), 0);
}

std::size_t BoxGrid::column(double x) const {
  const double at = (x - x0_) / cell_;
  // The negated test sends NaN to the first column along with anything left of the grid. The upper
  // clamp must precede the cast, since converting a double too large for the integer type is
  // undefined.
  if (!(at > 0.0)) return 0;
  if (at >= static_cast<double>(columns_ - 1)) return columns_ - 1;
  return static_cast<std::size_t>(at);
}

std::size_t BoxGrid::row(double y) const {
  const double at = (y - y0_) / cell_;
  if (!(at > 0.0)) return 0;
  if (at >= static_cast<double>(rows_ - 1)) return rows_ - 1;
  return static_cast<std::size_t>(at);
}

BoxGrid::CellRange BoxGrid::range(const BoxExtent& e) const {
  return {column(e.x_min), column(e.x_max), row(e.y_min), row(e.y_max)};
}

void BoxGrid::insert(std::uint32_t id, const BoxExtent& extent) {
  if (id >= present_.size()) {
    present_.resize(static_cast<std::size_t>(id) + 1, 0);
    // seen_ grows with present_ because candidates indexes it by id; new zeros never match a
    // stamp, which starts at 1.
    seen_.resize(present_.size(), 0);
  }
  present_[id] = 1;
  ++changes_;
  if (cells_.empty() || unplaceable(extent)) {
    unplaced_.push_back(id);
    unplaced_changed_ = changes_;
    return;
  }
  const CellRange r = range(extent);
  for (std::size_t y = r.y_first; y <= r.y_last; ++y) {
    for (std::size_t x = r.x_first; x <= r.x_last; ++x) {
      cells_[y * columns_ + x].push_back(id);
      cell_changed_[y * columns_ + x] = changes_;
    }
  }
}

// The id must have been inserted before, as present_ is indexed unchecked. A different extent
// could leave the id behind in cells not visited here.
void BoxGrid::remove(std::uint32_t id, const BoxExtent& extent) {
  present_[id] = 0;
  ++changes_;
  if (cells_.empty() || unplaceable(extent)) {
    erase_id(unplaced_, id);
    unplaced_changed_ = changes_;
    return;
  }
  const CellRange r = range(extent);
  for (std::size_t y = r.y_first; y <= r.y_last; ++y) {
    for (std::size_t x = r.x_first; x <= r.x_last; ++x) {
      erase_id(cells_[y * columns_ + x], id);
      cell_changed_[y * columns_ + x] = changes_;
    }
  }
}

bool BoxGrid::unchanged_since(const BoxExtent& query, std::uint64_t since) const {
  // These queries depend on every entry, so any change at all counts against them.
  if (has_nan(query) || cells_.empty()) return changes_ <= since;
  if (unplaced_changed_ > since) return false;
  const CellRange r = range(query);
  for (std::size_t y = r.y_first; y <= r.y_last; ++y) {
    for (std::size_t x = r.x_first; x <= r.x_last; ++x) {
      if (cell_changed_[y * columns_ + x] > since) return false;
    }
  }
  return true;
}

// Writes the seen marks and the stamp, so one grid cannot serve two threads calling this at once.
void BoxGrid::candidates(const BoxExtent& query, std::int64_t after, std::vector<std::uint32_t>& out) {
  out.clear();
  const auto wanted = [&](std::uint32_t id) { return static_cast<std::int64_t>(id) > after; };
  if (has_nan(query)) {
    for (std::size_t id = 0; id < present_.size(); ++id) {
      if (present_[id] != 0 && wanted(static_cast<std::uint32_t>(id))) {
        out.push_back(static_cast<std::uint32_t>(id));
      }
    }
    return;
  }
  // A fresh stamp spares clearing seen_ for each query. When the counter wraps to 0, old marks
  // could match again, so they are wiped and counting restarts at 1.
  if (++stamp_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    stamp_ = 1;
  }
  const auto gather = [&](const std::vector<std::uint32_t>& list) {
    for (const std::uint32_t id : list) {
      if (seen_[id] == stamp_ || !wanted(id)) continue;
      seen_[id] = stamp_;
      out.push_back(id);
    }
  };
  gather(unplaced_);
  if (!cells_.empty()) {
    const CellRange r = range(query);
    for (std::size_t y = r.y_first; y <= r.y_last; ++y) {
      for (std::size_t x = r.x_first; x <= r.x_last; ++x) gather(cells_[y * columns_ + x]);
    }
  }
  // Order within cells depends on past removals; sorting makes the result independent of that.
  std::sort(out.begin(), out.end());
}

}  // namespace tarvex::draw
