#include "depict/collisions.hpp"

#include <algorithm>
#include <cmath>

namespace tarvex::depict {

namespace {

// 0.7 squared, as the double nearest below 0.49.
constexpr double kCloseSquared = 0.48999999999999994;
constexpr double kTolerance = 1e-6;

struct PlacedAtom {
  std::uint64_t index;
  Point2D position;
  double factor;
  EmbeddedAtom* record;
};

struct PlacedBond {
  std::uint64_t a1;
  std::uint64_t a2;
  Point2D p1;
  Point2D p2;
  double min_x, max_x, min_y, max_y;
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

}  // namespace

std::vector<AtomPair> find_collisions(EmbeddedFragment& fragment, GraphDistances& distances,
                                      bool check_crossings, bool include_bonded) {
  const model::TopologyBlock& topology = *fragment.topology;
  std::vector<AtomPair> found;
  std::vector<PlacedAtom> placed;
  placed.reserve(fragment.atoms.size());
  for (auto& [index, atom] : fragment.atoms) {
    atom.crowding = 0.0;
    const double factor = topology.atoms[index].atomic_number == 6 ? 1.0 : 1.3;
    placed.push_back({index, atom.position, factor, &atom});
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    PlacedAtom& o = placed[i];
    for (std::size_t j = 0; j < i; ++j) {
      PlacedAtom& t = placed[j];
      const double d2 = (o.position - t.position).length_squared();
      const double share = d2 > 0.001 ? 1.0 / d2 : 1000.0;
      o.record->crowding += share;
      t.record->crowding += share;
      if (d2 / (o.factor * t.factor) < kCloseSquared &&
          (include_bonded || !bonded(topology, o.index, t.index))) {
        found.emplace_back(o.index, t.index);
      }
    }
  }
  if (!check_crossings || topology.bonds.empty() || fragment.atoms.empty()) return found;

  std::vector<PlacedBond> bonds;
  for (const model::Bond& bond : topology.bonds) {
    const auto a1 = fragment.atoms.find(bond.begin.value);
    if (a1 == fragment.atoms.end()) continue;
    const auto a2 = fragment.atoms.find(bond.end.value);
    if (a2 == fragment.atoms.end()) continue;
    const Point2D p1 = a1->second.position;
    const Point2D p2 = a2->second.position;
    bonds.push_back({bond.begin.value, bond.end.value, p1, p2, std::min(p1.x, p2.x),
                     std::max(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.y, p2.y)});
  }
  for (std::size_t i = 0; i < bonds.size(); ++i) {
    const PlacedBond& a = bonds[i];
    for (std::size_t j = i + 1; j < bonds.size(); ++j) {
      const PlacedBond& b = bonds[j];
      if (a.a1 == b.a1 || a.a1 == b.a2 || a.a2 == b.a1 || a.a2 == b.a2) continue;
      if (!segments_cross(a, b)) continue;
      const AtomPair candidates[] = {{a.a1, b.a1}, {a.a1, b.a2}, {a.a2, b.a1}, {a.a2, b.a2}};
      AtomPair best = candidates[0];
      double farthest = distances.at(best.first, best.second);
      for (std::size_t c = 1; c < 4; ++c) {
        const double d = distances.at(candidates[c].first, candidates[c].second);
        if (d > farthest) {
          farthest = d;
          best = candidates[c];
        }
      }
      found.push_back(best);
    }
  }
  return found;
}

double total_crowding(const EmbeddedFragment& fragment) {
  double sum = 0.0;
  for (const auto& [index, atom] : fragment.atoms) sum += atom.crowding;
  return sum;
}

}  // namespace tarvex::depict
