#include "depict/collisions.hpp"

#include <algorithm>
#include <cmath>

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

// The pairs (i, j), i > j, of points in the same or neighbouring cells of a
// grid of unit cells (wider than the largest close distance, sqrt(0.83)).
std::vector<std::pair<std::size_t, std::size_t>> close_candidates(const std::vector<double>& xs,
                                                                  const std::vector<double>& ys) {
  const std::size_t count = xs.size();
  std::vector<std::pair<std::int64_t, std::int64_t>> cell(count);
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Non-finite coordinates all fall in one cell; they are never close.
    const double x = std::isfinite(xs[i]) ? std::clamp(xs[i], -1e15, 1e15) : 0.0;
    const double y = std::isfinite(ys[i]) ? std::clamp(ys[i], -1e15, 1e15) : 0.0;
    cell[i] = {static_cast<std::int64_t>(std::floor(x)), static_cast<std::int64_t>(std::floor(y))};
    order[i] = i;
  }
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return cell[a] < cell[b] || (cell[a] == cell[b] && a < b); });
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  // For each cell row offset, walk the sorted list with a second cursor.
  auto range_of = [&](std::pair<std::int64_t, std::int64_t> key) {
    const auto lower = std::lower_bound(order.begin(), order.end(), key,
                                        [&](std::size_t a, const auto& k) { return cell[a] < k; });
    auto upper = lower;
    while (upper != order.end() && cell[*upper] == key) ++upper;
    return std::pair{lower, upper};
  };
  for (std::size_t i = 0; i < count; ++i) {
    const auto [cx, cy] = cell[i];
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        const auto [from, to] = range_of({cx + dx, cy + dy});
        for (auto it = from; it != to; ++it) {
          if (*it < i) pairs.emplace_back(i, *it);
        }
      }
    }
  }
  return pairs;
}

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

// Each atom's crowding, in the order of the coordinates. Each pair adds its
// share to both atoms, in pair order; an atom's shares as the later atom of
// a pair all come before those as the earlier one, so one running sum per
// row gives the same totals.
std::vector<double> crowding_of(const std::vector<double>& xs, const std::vector<double>& ys) {
  const std::size_t count = xs.size();
  std::vector<double> crowding(count, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    double row = 0.0;
    for (std::size_t j = 0; j < i; ++j) {
      const double dx = xs[i] - xs[j];
      const double dy = ys[i] - ys[j];
      const double d2 = dx * dx + dy * dy;
      const double share = d2 > 0.001 ? 1.0 / d2 : 1000.0;
      row += share;
      crowding[j] += share;
    }
    crowding[i] += row;
  }
  return crowding;
}

}  // namespace

CollisionReport collision_report(EmbeddedFragment& fragment, bool check_crossings,
                                 bool include_bonded, bool update_crowding) {
  const model::TopologyBlock& topology = *fragment.topology;
  CollisionReport report;
  std::vector<AtomPair>& found = report.close;
  const std::size_t count = fragment.atoms.size();
  std::vector<std::uint64_t> index(count);
  std::vector<double> xs(count);
  std::vector<double> ys(count);
  std::vector<double> factor(count);
  {
    std::size_t k = 0;
    for (const auto& [atom, record] : fragment.atoms) {
      index[k] = atom;
      xs[k] = record.position.x;
      ys[k] = record.position.y;
      factor[k] = topology.atoms[atom].atomic_number == 6 ? 1.0 : 1.3;
      ++k;
    }
  }
  if (update_crowding) {
    const std::vector<double> crowding = crowding_of(xs, ys);
    std::size_t k = 0;
    for (auto& [atom, record] : fragment.atoms) record.crowding = crowding[k++];
  }
  auto test_pair = [&](std::size_t i, std::size_t j) {
    const double dx = xs[i] - xs[j];
    const double dy = ys[i] - ys[j];
    const double d2 = dx * dx + dy * dy;
    // Size factors are at most 1.3, so farther pairs need no division.
    return d2 < kFarEnough && d2 / (factor[i] * factor[j]) < kCloseSquared &&
           (include_bonded || !bonded(topology, index[i], index[j]));
  };
  if (count <= kGridThreshold) {
    // Only atoms less than one unit apart along x can be close (no pair
    // farther than sqrt(0.83) is): sweep the atoms in order of x, then list
    // the pairs in the order of the full scan. A non-finite coordinate
    // leaves no order to sweep, so such a fragment is scanned in full.
    std::vector<std::uint32_t> by_x(count);
    bool finite = true;
    for (std::uint32_t k = 0; k < count; ++k) {
      by_x[k] = k;
      finite = finite && std::isfinite(xs[k]);
    }
    if (finite) {
      std::sort(by_x.begin(), by_x.end(),
                [&](std::uint32_t a, std::uint32_t b) { return xs[a] < xs[b]; });
      std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
      for (std::size_t u = 0; u < count; ++u) {
        const std::uint32_t a = by_x[u];
        for (std::size_t v = u + 1; v < count && xs[by_x[v]] - xs[a] < 1.0; ++v) {
          const std::uint32_t b = by_x[v];
          const std::uint32_t i = std::max(a, b);
          const std::uint32_t j = std::min(a, b);
          if (test_pair(i, j)) kept.emplace_back(i, j);
        }
      }
      std::sort(kept.begin(), kept.end());
      for (const auto& [i, j] : kept) found.emplace_back(index[i], index[j]);
    } else {
      for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
          if (test_pair(i, j)) found.emplace_back(index[i], index[j]);
        }
      }
    }
  } else {
    // Large fragments: only atoms in the same or a neighbouring grid cell
    // can be close; the pairs are then listed in the order of the full scan.
    std::vector<std::pair<std::size_t, std::size_t>> close = close_candidates(xs, ys);
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    for (const auto& [i, j] : close) {
      if (test_pair(i, j)) kept.emplace_back(i, j);
    }
    std::sort(kept.begin(), kept.end());
    for (const auto& [i, j] : kept) found.emplace_back(index[i], index[j]);
  }
  if (!check_crossings || topology.bonds.empty() || fragment.atoms.empty()) return report;

  // Bonds with both ends placed, in bond order, through a dense position
  // table.
  std::vector<std::int64_t> slot(topology.atoms.size(), -1);
  for (std::size_t k = 0; k < count; ++k) slot[index[k]] = static_cast<std::int64_t>(k);
  std::vector<PlacedBond> bonds;
  bonds.reserve(topology.bonds.size());
  for (const model::Bond& bond : topology.bonds) {
    const std::int64_t s1 = slot[bond.begin.value];
    const std::int64_t s2 = slot[bond.end.value];
    if (s1 < 0 || s2 < 0) continue;
    const Point2D p1{xs[static_cast<std::size_t>(s1)], ys[static_cast<std::size_t>(s1)]};
    const Point2D p2{xs[static_cast<std::size_t>(s2)], ys[static_cast<std::size_t>(s2)]};
    bonds.push_back({bond.begin.value, bond.end.value, p1, p2, std::min(p1.x, p2.x),
                     std::max(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.y, p2.y)});
  }
  // Only bonds whose boxes overlap along x can cross: sweep them in order
  // of their left edge, then report the crossings in bond order.
  std::vector<std::uint32_t> by_left(bonds.size());
  for (std::uint32_t i = 0; i < by_left.size(); ++i) by_left[i] = i;
  std::sort(by_left.begin(), by_left.end(), [&](std::uint32_t a, std::uint32_t b) {
    return bonds[a].min_x < bonds[b].min_x || (bonds[a].min_x == bonds[b].min_x && a < b);
  });
  std::vector<std::pair<std::uint32_t, std::uint32_t>> crossing;
  for (std::size_t u = 0; u < by_left.size(); ++u) {
    const PlacedBond& a = bonds[by_left[u]];
    for (std::size_t v = u + 1; v < by_left.size(); ++v) {
      const PlacedBond& b = bonds[by_left[v]];
      if (b.min_x > a.max_x + kTolerance) break;
      if (a.a1 == b.a1 || a.a1 == b.a2 || a.a2 == b.a1 || a.a2 == b.a2) continue;
      const auto first = std::min(by_left[u], by_left[v]);
      const auto second = std::max(by_left[u], by_left[v]);
      if (segments_cross(bonds[first], bonds[second])) crossing.emplace_back(first, second);
    }
  }
  std::sort(crossing.begin(), crossing.end());
  for (const auto& [i, j] : crossing) {
    report.crossings.push_back({bonds[i].a1, bonds[i].a2, bonds[j].a1, bonds[j].a2});
  }
  return report;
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
  std::vector<double> xs;
  std::vector<double> ys;
  xs.reserve(positions.size());
  ys.reserve(positions.size());
  for (const Point2D& position : positions) {
    xs.push_back(position.x);
    ys.push_back(position.y);
  }
  double sum = 0.0;
  for (const double crowding : crowding_of(xs, ys)) sum += crowding;
  return sum;
}

}  // namespace tarvex::depict
