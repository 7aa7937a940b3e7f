#include "depict/collisions.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/interrupt.hpp"
#include "depict/sweep_order.hpp"

namespace tarvex::depict {

namespace {

// 0.7 squared, as the double nearest below 0.49.
constexpr double kCloseSquared = 0.48999999999999994;
constexpr double kTolerance = 1e-6;
// Beyond 0.49 * 1.3 * 1.3 no pair is close, whatever its elements.
constexpr double kFarEnough = 0.83;

struct PlacedBond {
  std::uint64_t a1;
  std::uint64_t a2;
  Point2D p1;
  Point2D p2;
  double min_x, max_x, min_y, max_y;
};

// Fragments above this size find close pairs through a grid.
constexpr std::size_t kGridThreshold = 96;
// Rows longer than this are released after the search instead of being kept
// for the thread's next one.
constexpr std::size_t kKeptRows = std::size_t{1} << 16;

// The working rows of a collision search, kept per thread so that the many
// searches of one layout allocate nothing once they have warmed up.
struct SearchRows {
  std::vector<std::uint64_t> index;
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> factor;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
  // Slot of every atom of the molecule in the rows above; -1 outside the
  // fragment. Every entry is -1 again between searches.
  std::vector<std::int64_t> slot;
  std::vector<PlacedBond> bonds;
  // The sweeps' orders, each entry carrying what the sweep reads so that
  // its inner loop walks one row.
  struct SweptAtom {
    double x;
    std::uint32_t slot;
  };
  std::vector<SweptAtom> by_x;
  struct SweptBond {
    double min_x, max_x, min_y, max_y;
    std::uint64_t a1, a2;
    std::uint32_t index;
  };
  std::vector<SweptBond> by_left;
  // The grid of large fragments: atoms by cell, cells by row.
  std::vector<std::uint32_t> cell_start;
  std::vector<std::uint32_t> by_cell;
  std::vector<std::int64_t> cell_of;
  // Crowding per atom, and the shares of one row.
  std::vector<double> crowding;
  std::vector<double> shares;
  // The last search's atoms and what it found: the clean-up stages search
  // the same positions several times, for close pairs with and without
  // bonded ones and for crossings. Close pairs are kept with bonded ones,
  // as slot pairs in the order of the full scan; crossings with the ends of
  // the placed bonds they were found among.
  struct Found {
    bool valid = false;
    std::vector<std::uint64_t> index;
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<double> factor;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> close;
    bool crossings_valid = false;
    std::vector<PlacedBond> bonds;
    std::vector<CrossingBonds> crossings;
  } found;

  void trim() {
    if (index.capacity() <= kKeptRows && slot.capacity() <= kKeptRows &&
        cell_start.capacity() <= kKeptRows && bonds.capacity() <= kKeptRows &&
        found.close.capacity() <= kKeptRows && found.crossings.capacity() <= kKeptRows) {
      return;
    }
    *this = SearchRows();
  }
};

SearchRows& search_rows() {
  thread_local SearchRows rows;
  return rows;
}

// Trims the thread's rows when a search ends, however it ends.
struct RowsInUse {
  SearchRows& rows = search_rows();
  ~RowsInUse() { rows.trim(); }
};

bool bonded(const model::TopologyBlock& topology, std::uint64_t a, std::uint64_t b) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
    if (entry.neighbor.value == b) return true;
  }
  return false;
}

double orientation(Point2D p, Point2D q, Point2D r) {
  return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

bool inside_box(const PlacedBond& bond, Point2D p) {
  return p.x >= bond.min_x - kTolerance && p.x <= bond.max_x + kTolerance &&
         p.y >= bond.min_y - kTolerance && p.y <= bond.max_y + kTolerance;
}

bool opposite(double u, double v) {
  return (u > kTolerance && v < -kTolerance) || (u < -kTolerance && v > kTolerance);
}

bool segments_cross(const PlacedBond& a, const PlacedBond& b) {
  if (a.max_x + kTolerance < b.min_x || b.max_x + kTolerance < a.min_x ||
      a.max_y + kTolerance < b.min_y || b.max_y + kTolerance < a.min_y) {
    return false;
  }
  const double d1 = orientation(a.p1, a.p2, b.p1);
  const double d2 = orientation(a.p1, a.p2, b.p2);
  const double d3 = orientation(b.p1, b.p2, a.p1);
  const double d4 = orientation(b.p1, b.p2, a.p2);
  if (opposite(d1, d2) && opposite(d3, d4)) return true;
  // An end lying on the other segment counts as a crossing too.
  return (std::abs(d1) <= kTolerance && inside_box(a, b.p1)) ||
         (std::abs(d2) <= kTolerance && inside_box(a, b.p2)) ||
         (std::abs(d3) <= kTolerance && inside_box(b, a.p1)) ||
         (std::abs(d4) <= kTolerance && inside_box(b, a.p2));
}

// The fragment's atoms in ascending order into the rows.
void load_atoms(const EmbeddedFragment& fragment, SearchRows& rows) {
  const model::TopologyBlock& topology = *fragment.topology;
  const std::size_t count = fragment.atoms.size();
  rows.index.resize(count);
  rows.xs.resize(count);
  rows.ys.resize(count);
  rows.factor.resize(count);
  std::size_t k = 0;
  for (const auto& [atom, record] : fragment.atoms) {
    rows.index[k] = atom;
    rows.xs[k] = record.position.x;
    rows.ys[k] = record.position.y;
    rows.factor[k] = topology.atoms[atom].atomic_number == 6 ? 1.0 : 1.3;
    ++k;
  }
}

// Whether the sweeps below run along y rather than x: along the longer side
// of the box the atoms span, where fewer atoms share a strip, when every
// place is finite (otherwise along x, whose order is what the sweeps'
// callers had before). The axis changes only the order the pairs are met
// in, never the pairs.
bool sweep_along_y(const double* xs, const double* ys, std::size_t count) {
  double min_x = std::numeric_limits<double>::infinity();
  double max_x = -min_x;
  double min_y = min_x;
  double max_y = -min_x;
  for (std::size_t k = 0; k < count; ++k) {
    if (!std::isfinite(xs[k]) || !std::isfinite(ys[k])) return false;
    min_x = std::min(min_x, xs[k]);
    max_x = std::max(max_x, xs[k]);
    min_y = std::min(min_y, ys[k]);
    max_y = std::max(max_y, ys[k]);
  }
  return max_y - min_y > max_x - min_x;
}

// The cells of a grid of unit cells (wider than the largest close distance,
// sqrt(0.83)) hold the atoms of a large fragment: only atoms in the same or
// neighbouring cells can be close. The cells are numbered row by row over
// the box the atoms span when that box is not much larger than the atom
// count; otherwise (atoms far apart, or at non-finite places) false.
bool build_grid(SearchRows& rows, std::int64_t& columns) {
  const std::size_t count = rows.xs.size();
  std::int64_t min_cx = std::numeric_limits<std::int64_t>::max();
  std::int64_t min_cy = min_cx;
  std::int64_t max_cx = std::numeric_limits<std::int64_t>::min();
  std::int64_t max_cy = max_cx;
  rows.cell_of.resize(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(rows.xs[i]) || !std::isfinite(rows.ys[i]) || std::abs(rows.xs[i]) > 1e9 ||
        std::abs(rows.ys[i]) > 1e9) {
      return false;
    }
    const auto cx = static_cast<std::int64_t>(std::floor(rows.xs[i]));
    const auto cy = static_cast<std::int64_t>(std::floor(rows.ys[i]));
    rows.cell_of[2 * i] = cx;
    rows.cell_of[2 * i + 1] = cy;
    min_cx = std::min(min_cx, cx);
    max_cx = std::max(max_cx, cx);
    min_cy = std::min(min_cy, cy);
    max_cy = std::max(max_cy, cy);
  }
  // A ring of empty cells around the box spares the edge tests.
  columns = max_cx - min_cx + 3;
  const std::int64_t lines = max_cy - min_cy + 3;
  if (columns * lines > 16 * static_cast<std::int64_t>(count) + 64) return false;
  const auto cells = static_cast<std::size_t>(columns * lines);
  // Counts go two places up, so that after the prefix sums entry c + 1 is
  // the start of cell c and filling moves it on to the start of cell c + 1:
  // then entry c starts cell c and entry c + 1 ends it.
  rows.cell_start.assign(cells + 2, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t cell =
        (rows.cell_of[2 * i + 1] - min_cy + 1) * columns + (rows.cell_of[2 * i] - min_cx + 1);
    rows.cell_of[i] = cell;  // the pairs of entries are not read again from here
    ++rows.cell_start[static_cast<std::size_t>(cell) + 2];
  }
  for (std::size_t c = 0; c + 1 < rows.cell_start.size(); ++c) {
    rows.cell_start[c + 1] += rows.cell_start[c];
  }
  rows.by_cell.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    rows.by_cell[rows.cell_start[static_cast<std::size_t>(rows.cell_of[i]) + 1]++] =
        static_cast<std::uint32_t>(i);
  }
  return true;
}

// Calls visit(i, j), i > j, for every close pair of rows; stops and returns
// false as soon as a call does.
template <typename Visit>
bool for_each_close_pair(const model::TopologyBlock& topology, SearchRows& rows,
                         bool include_bonded, Visit visit) {
  const std::size_t count = rows.xs.size();
  const double* xs = rows.xs.data();
  const double* ys = rows.ys.data();
  const double* factor = rows.factor.data();
  auto test_pair = [&](std::size_t i, std::size_t j) {
    const double dx = xs[i] - xs[j];
    const double dy = ys[i] - ys[j];
    const double d2 = dx * dx + dy * dy;
    // Size factors are at most 1.3, so farther pairs need no division.
    return d2 < kFarEnough && d2 / (factor[i] * factor[j]) < kCloseSquared &&
           (include_bonded || !bonded(topology, rows.index[i], rows.index[j]));
  };
  if (count > kGridThreshold) {
    std::int64_t columns = 0;
    if (build_grid(rows, columns)) {
      const std::uint32_t* start = rows.cell_start.data();
      const std::uint32_t* by_cell = rows.by_cell.data();
      for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t centre = rows.cell_of[i];
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          const auto row = static_cast<std::size_t>(centre + dy * columns);
          for (std::size_t k = start[row - 1]; k < start[row + 2]; ++k) {
            const std::uint32_t j = by_cell[k];
            if (j < i && test_pair(i, j) && !visit(i, j)) return false;
          }
        }
      }
      return true;
    }
  }
  // Only atoms less than one unit apart along an axis can be close (no
  // pair farther than sqrt(0.83) is): sweep the atoms in order along it. A
  // non-finite coordinate leaves no order to sweep, so such a fragment is
  // scanned in full.
  bool finite = true;
  for (std::size_t k = 0; k < count; ++k) finite = finite && std::isfinite(xs[k]);
  if (!finite) {
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (test_pair(i, j) && !visit(i, j)) return false;
      }
    }
    return true;
  }
  const double* along = sweep_along_y(xs, ys, count) ? ys : xs;
  std::vector<SearchRows::SweptAtom>& by_x = rows.by_x;
  auto before = [](const SearchRows::SweptAtom& a, const SearchRows::SweptAtom& b) {
    return a.x < b.x;
  };
  if (by_x.size() == count) {
    for (SearchRows::SweptAtom& entry : by_x) entry.x = along[entry.slot];
    resort_kept_order(by_x, before);
  } else {
    by_x.resize(count);
    for (std::uint32_t k = 0; k < count; ++k) by_x[k] = {along[k], k};
    std::sort(by_x.begin(), by_x.end(), before);
  }
  for (std::size_t u = 0; u < count; ++u) {
    const std::uint32_t a = by_x[u].slot;
    const double x = by_x[u].x;
    for (std::size_t v = u + 1; v < count; ++v) {
      if (!(by_x[v].x - x < 1.0)) break;
      const std::uint32_t b = by_x[v].slot;
      const std::uint32_t i = std::max(a, b);
      const std::uint32_t j = std::min(a, b);
      if (test_pair(i, j) && !visit(i, j)) return false;
    }
  }
  return true;
}

// The bonds with both ends in the fragment, in bond order; the rows' slots
// are set while they are read and cleared again.
void load_bonds(const model::TopologyBlock& topology, SearchRows& rows) {
  const std::size_t count = rows.index.size();
  rows.bonds.clear();
  rows.bonds.reserve(topology.bonds.size());
  auto place = [&](const model::Bond& bond, std::size_t s1, std::size_t s2) {
    const Point2D p1{rows.xs[s1], rows.ys[s1]};
    const Point2D p2{rows.xs[s2], rows.ys[s2]};
    rows.bonds.push_back({bond.begin.value, bond.end.value, p1, p2, std::min(p1.x, p2.x),
                          std::max(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.y, p2.y)});
  };
  // A fragment holding every atom has each atom in the slot of its index.
  if (count == topology.atoms.size()) {
    for (const model::Bond& bond : topology.bonds) place(bond, bond.begin.value, bond.end.value);
    return;
  }
  if (rows.slot.size() < topology.atoms.size()) rows.slot.resize(topology.atoms.size(), -1);
  for (std::size_t k = 0; k < count; ++k) rows.slot[rows.index[k]] = static_cast<std::int64_t>(k);
  for (const model::Bond& bond : topology.bonds) {
    const std::int64_t s1 = rows.slot[bond.begin.value];
    const std::int64_t s2 = rows.slot[bond.end.value];
    if (s1 < 0 || s2 < 0) continue;
    place(bond, static_cast<std::size_t>(s1), static_cast<std::size_t>(s2));
  }
  for (std::size_t k = 0; k < count; ++k) rows.slot[rows.index[k]] = -1;
}

// Calls visit(first, second), first < second, for every pair of crossing
// bonds of the rows; stops and returns false as soon as a call does.
template <typename Visit>
bool for_each_crossing(SearchRows& rows, Visit visit) {
  // Only bonds whose boxes overlap along an axis can cross: sweep them in
  // order of their lower edge along it (named x below, whichever it is).
  const std::vector<PlacedBond>& bonds = rows.bonds;
  std::vector<SearchRows::SweptBond>& by_left = rows.by_left;
  const bool along_y = sweep_along_y(rows.xs.data(), rows.ys.data(), rows.xs.size());
  auto swept = [&](std::uint32_t i) {
    const PlacedBond& bond = bonds[i];
    return along_y ? SearchRows::SweptBond{bond.min_y, bond.max_y, bond.min_x, bond.max_x,
                                           bond.a1, bond.a2, i}
                   : SearchRows::SweptBond{bond.min_x, bond.max_x, bond.min_y, bond.max_y,
                                           bond.a1, bond.a2, i};
  };
  auto before = [](const SearchRows::SweptBond& a, const SearchRows::SweptBond& b) {
    return a.min_x < b.min_x || (a.min_x == b.min_x && a.index < b.index);
  };
  if (by_left.size() == bonds.size()) {
    for (SearchRows::SweptBond& entry : by_left) entry = swept(entry.index);
    resort_kept_order(by_left, before);
  } else {
    by_left.resize(bonds.size());
    for (std::uint32_t i = 0; i < by_left.size(); ++i) by_left[i] = swept(i);
    std::sort(by_left.begin(), by_left.end(), before);
  }
  for (std::size_t u = 0; u < by_left.size(); ++u) {
    const SearchRows::SweptBond& a = by_left[u];
    const double reach = a.max_x + kTolerance;
    for (std::size_t v = u + 1; v < by_left.size(); ++v) {
      const SearchRows::SweptBond& b = by_left[v];
      if (b.min_x > reach) break;
      // Boxes apart across the sweep never cross (the test below would say
      // so too).
      if (a.max_y + kTolerance < b.min_y || b.max_y + kTolerance < a.min_y) continue;
      if (a.a1 == b.a1 || a.a1 == b.a2 || a.a2 == b.a1 || a.a2 == b.a2) continue;
      const auto first = std::min(a.index, b.index);
      const auto second = std::max(a.index, b.index);
      if (segments_cross(bonds[first], bonds[second]) && !visit(first, second)) return false;
    }
  }
  return true;
}

// The crossings of the pairs of loaded bonds in `rows.kept`, in bond order.
void list_kept_crossings(SearchRows& rows, std::vector<CrossingBonds>& crossings) {
  std::sort(rows.kept.begin(), rows.kept.end());
  crossings.reserve(rows.kept.size());
  for (const auto& [i, j] : rows.kept) {
    const PlacedBond& a = rows.bonds[i];
    const PlacedBond& b = rows.bonds[j];
    crossings.push_back({a.a1, a.a2, b.a1, b.a2});
  }
}

// Each atom's crowding, in the order of the coordinates. Each pair adds its
// share to both atoms, in pair order; an atom's shares as the later atom of
// a pair all come before those as the earlier one, so one running sum per
// row gives the same totals. The shares of a row are worked out first, in
// vector lanes, and added to the earlier atoms there (each atom's additions
// keep their order); the row's own sum then adds them one by one, in the
// order of the pairs.
void crowding_of(const double* __restrict xs, const double* __restrict ys, std::size_t count,
                 double* __restrict crowding, double* __restrict shares) {
  using Lanes = double __attribute__((vector_size(16)));
  using Masks = long long __attribute__((vector_size(16)));
  auto load = [](const double* at) {
    Lanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
  };
  auto store = [](double* at, Lanes lanes) { std::memcpy(at, &lanes, sizeof lanes); };
  auto share_of = [](double dx, double dy) {
    const double d2 = dx * dx + dy * dy;
    return d2 > 0.001 ? 1.0 / d2 : 1000.0;
  };
  const Lanes near{0.001, 0.001};
  const Lanes cap{1000.0, 1000.0};
  std::fill(crowding, crowding + count, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    const double x = xs[i];
    const double y = ys[i];
    const Lanes lane_x{x, x};
    const Lanes lane_y{y, y};
    std::size_t j = 0;
    for (; j + 2 <= i; j += 2) {
      const Lanes dx = lane_x - load(xs + j);
      const Lanes dy = lane_y - load(ys + j);
      const Lanes d2 = dx * dx + dy * dy;
      // Divided in every lane, the quotient kept where the pair is apart.
      const Lanes inverse = Lanes{1.0, 1.0} / d2;
      const Masks apart = d2 > near;
      const Lanes share = apart ? inverse : cap;
      store(shares + j, share);
      store(crowding + j, load(crowding + j) + share);
    }
    for (; j < i; ++j) {
      shares[j] = share_of(x - xs[j], y - ys[j]);
      crowding[j] += shares[j];
    }
    double row = 0.0;
    for (j = 0; j < i; ++j) row += shares[j];
    crowding[i] += row;
  }
}

// The sum of the crowding of the loaded atoms, in atom order.
double loaded_total_crowding(SearchRows& rows) {
  const std::size_t count = rows.xs.size();
  rows.crowding.resize(count);
  rows.shares.resize(count);
  crowding_of(rows.xs.data(), rows.ys.data(), count, rows.crowding.data(), rows.shares.data());
  double sum = 0.0;
  for (std::size_t k = 0; k < count; ++k) sum += rows.crowding[k];
  return sum;
}

// Keeps the loaded atoms and their close pairs, bonded ones included, in
// `found.close` (in any order) as the last search's. With `take` the rows
// themselves are handed over, for a search that reads them no more.
void keep_close_pairs(SearchRows& rows, bool take) {
  SearchRows::Found& found = rows.found;
  // Listed in the order of the full scan: by later atom, then by earlier.
  std::sort(found.close.begin(), found.close.end());
  if (take) {
    found.index.swap(rows.index);
    found.xs.swap(rows.xs);
    found.ys.swap(rows.ys);
    found.factor.swap(rows.factor);
  } else {
    found.index = rows.index;
    found.xs = rows.xs;
    found.ys = rows.ys;
    found.factor = rows.factor;
  }
  found.valid = true;
}

// Keeps the loaded bonds and their crossings, found among the pairs in
// `rows.kept`, as the last search's; the bonds are handed over.
void keep_crossings(SearchRows& rows) {
  SearchRows::Found& found = rows.found;
  found.crossings.clear();
  if (!rows.kept.empty()) list_kept_crossings(rows, found.crossings);
  found.bonds.swap(rows.bonds);
  found.crossings_valid = true;
}

// The close pairs of the loaded atoms, bonded ones included, from the last
// search when it had the same atoms at the same places (bit for bit) and
// the same size factors; found afresh and kept otherwise.
const SearchRows::Found& found_close_pairs(const model::TopologyBlock& topology, SearchRows& rows) {
  SearchRows::Found& found = rows.found;
  auto same = [](const auto& a, const auto& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
  };
  if (found.valid && same(found.index, rows.index) && same(found.xs, rows.xs) &&
      same(found.ys, rows.ys) && same(found.factor, rows.factor)) {
    return found;
  }
  found.valid = false;
  found.crossings_valid = false;
  found.close.clear();
  for_each_close_pair(topology, rows, true, [&](std::size_t i, std::size_t j) {
    found.close.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
    return true;
  });
  keep_close_pairs(rows, false);
  return found;
}

// The crossings of the loaded atoms' bonds (the atoms those of the last
// close-pair search), kept with the bonds they were found among.
const SearchRows::Found& found_crossings(const model::TopologyBlock& topology, SearchRows& rows) {
  SearchRows::Found& found = rows.found;
  rows.bonds.clear();
  if (!topology.bonds.empty() && !rows.index.empty()) load_bonds(topology, rows);
  const bool same_bonds =
      found.bonds.size() == rows.bonds.size() &&
      std::equal(rows.bonds.begin(), rows.bonds.end(), found.bonds.begin(),
                 [](const PlacedBond& bond, const PlacedBond& kept) {
                   return bond.a1 == kept.a1 && bond.a2 == kept.a2;
                 });
  if (found.crossings_valid && same_bonds) return found;
  rows.kept.clear();
  // A tangled layout of thousands of atoms has crossings by the million, and
  // listing them takes seconds: a Ctrl-C cuts the listing short (the layout
  // is failed after it), and what it found is kept as no search's.
  const bool whole = for_each_crossing(rows, [&](std::uint32_t first, std::uint32_t second) {
    rows.kept.emplace_back(first, second);
    return !interrupt_requested();
  });
  if (!whole) {
    found.crossings.clear();
    found.crossings_valid = false;
    return found;
  }
  keep_crossings(rows);
  return found;
}

}  // namespace

namespace {

// The loaded atoms' close pairs, as atom pairs.
std::vector<AtomPair> listed_close_pairs(const model::TopologyBlock& topology, SearchRows& rows,
                                         bool include_bonded) {
  const SearchRows::Found& found = found_close_pairs(topology, rows);
  std::vector<AtomPair> close;
  close.reserve(found.close.size());
  for (const auto& [i, j] : found.close) {
    if (include_bonded || !bonded(topology, rows.index[i], rows.index[j])) {
      close.emplace_back(rows.index[i], rows.index[j]);
    }
  }
  return close;
}

}  // namespace

CollisionReport collision_report(EmbeddedFragment& fragment, bool check_crossings,
                                 bool include_bonded, bool update_crowding) {
  const model::TopologyBlock& topology = *fragment.topology;
  RowsInUse in_use;
  SearchRows& rows = in_use.rows;
  CollisionReport report;
  load_atoms(fragment, rows);
  if (update_crowding) {
    const std::size_t count = rows.xs.size();
    rows.crowding.resize(count);
    rows.shares.resize(count);
    crowding_of(rows.xs.data(), rows.ys.data(), count, rows.crowding.data(), rows.shares.data());
    std::size_t k = 0;
    for (auto& [atom, record] : fragment.atoms) record.crowding = rows.crowding[k++];
  }
  report.close = listed_close_pairs(topology, rows, include_bonded);
  if (check_crossings) report.crossings = found_crossings(topology, rows).crossings;
  return report;
}

CollisionReport close_pairs_else_crossings(const EmbeddedFragment& fragment) {
  const model::TopologyBlock& topology = *fragment.topology;
  RowsInUse in_use;
  SearchRows& rows = in_use.rows;
  load_atoms(fragment, rows);
  CollisionReport report;
  report.close = listed_close_pairs(topology, rows, false);
  if (report.close.empty()) report.crossings = found_crossings(topology, rows).crossings;
  return report;
}

std::vector<CrossingBonds> crossing_bonds(const EmbeddedFragment& fragment) {
  RowsInUse in_use;
  load_atoms(fragment, in_use.rows);
  found_close_pairs(*fragment.topology, in_use.rows);
  return found_crossings(*fragment.topology, in_use.rows).crossings;
}

std::size_t collision_count(const EmbeddedFragment& fragment, bool check_crossings,
                            bool include_bonded, std::size_t crossing_weight,
                            std::size_t limit) {
  const model::TopologyBlock& topology = *fragment.topology;
  RowsInUse in_use;
  SearchRows& rows = in_use.rows;
  load_atoms(fragment, rows);
  // A count over the reports' own criteria that runs to the end has met
  // every close pair and crossing: they are kept as the last search's, so
  // that the report asked next on the same places (after a move that
  // stays) reads them instead of searching again.
  const bool complete = include_bonded && check_crossings;
  SearchRows::Found& found = rows.found;
  if (complete) {
    found.valid = false;
    found.crossings_valid = false;
    found.close.clear();
  }
  std::size_t count = 0;
  const bool within =
      for_each_close_pair(topology, rows, include_bonded, [&](std::size_t i, std::size_t j) {
        if (complete) {
          found.close.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
        }
        return ++count <= limit;
      });
  if (!within || !check_crossings) return count;
  rows.bonds.clear();
  rows.kept.clear();
  if (!topology.bonds.empty() && !fragment.atoms.empty()) {
    load_bonds(topology, rows);
    const bool all = for_each_crossing(rows, [&](std::uint32_t first, std::uint32_t second) {
      if (complete) rows.kept.emplace_back(first, second);
      count += crossing_weight;
      return count <= limit;
    });
    if (!all) return count;
  }
  if (complete) {
    keep_crossings(rows);
    keep_close_pairs(rows, true);
  }
  return count;
}

AtomPair crossing_pair(const CrossingBonds& crossing, GraphDistances& distances) {
  const AtomPair candidates[] = {{crossing.a1, crossing.b1},
                                 {crossing.a1, crossing.b2},
                                 {crossing.a2, crossing.b1},
                                 {crossing.a2, crossing.b2}};
  AtomPair best = candidates[0];
  double farthest = distances.at(best.first, best.second);
  for (std::size_t c = 1; c < 4; ++c) {
    const double d = distances.at(candidates[c].first, candidates[c].second);
    if (d > farthest) {
      farthest = d;
      best = candidates[c];
    }
  }
  return best;
}

std::vector<AtomPair> find_collisions(EmbeddedFragment& fragment, GraphDistances& distances,
                                      bool check_crossings, bool include_bonded,
                                      bool update_crowding) {
  CollisionReport report =
      collision_report(fragment, check_crossings, include_bonded, update_crowding);
  std::vector<AtomPair> found = std::move(report.close);
  for (const CrossingBonds& crossing : report.crossings) {
    found.push_back(crossing_pair(crossing, distances));
  }
  return found;
}

double total_crowding(const EmbeddedFragment& fragment) {
  double sum = 0.0;
  for (const auto& [index, atom] : fragment.atoms) sum += atom.crowding;
  return sum;
}

std::vector<Point2D> positions_of(const EmbeddedFragment& fragment) {
  std::vector<Point2D> positions;
  positions.reserve(fragment.atoms.size());
  for (const auto& [index, atom] : fragment.atoms) positions.push_back(atom.position);
  return positions;
}

double total_crowding_of(const std::vector<Point2D>& positions) {
  RowsInUse in_use;
  SearchRows& rows = in_use.rows;
  rows.xs.resize(positions.size());
  rows.ys.resize(positions.size());
  for (std::size_t k = 0; k < positions.size(); ++k) {
    rows.xs[k] = positions[k].x;
    rows.ys[k] = positions[k].y;
  }
  return loaded_total_crowding(rows);
}

double total_crowding_of(const EmbeddedFragment& fragment) {
  RowsInUse in_use;
  SearchRows& rows = in_use.rows;
  rows.xs.resize(fragment.atoms.size());
  rows.ys.resize(fragment.atoms.size());
  std::size_t k = 0;
  for (const auto& [index, atom] : fragment.atoms) {
    rows.xs[k] = atom.position.x;
    rows.ys[k] = atom.position.y;
    ++k;
  }
  return loaded_total_crowding(rows);
}

}  // namespace tarvex::depict
