// Molblocks of real molecules for the reader's tests and benchmark, made by
// our own code: coordinates from a small stereo-aware embedding (3D, or flat
// for drawings, whose tetrahedral centres get wedges), and a minimal
// V2000/V3000 writer. The molfile writer and the depiction engine
// are separate components; these tests must not depend on them.
//
// Chirality convention: with the neighbours of a centre in adjacency order
// n0, n1, n2, the tag is counterclockwise when the triple product
// (n0 - c) . ((n1 - c) x (n2 - c)) is positive (looking from n0, n1 -> n2
// -> n3 turn counterclockwise), clockwise when it is negative.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/aromaticity/kekulize.hpp"
#include "model/element.hpp"
#include "model/topology.hpp"

namespace tarvex::molfile::testing {

using Vec3 = std::array<double, 3>;

inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double triple(const Vec3& a, const Vec3& b, const Vec3& c) { return dot(a, cross(b, c)); }
inline double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }

// The neighbours of an atom in adjacency order.
inline std::vector<std::size_t> neighbours(const model::TopologyBlock& t, std::size_t atom) {
  std::vector<std::size_t> out;
  for (const auto& entry : model::adjacency_neighbors(t.adjacency, atom)) {
    out.push_back(entry.neighbor.index());
  }
  return out;
}

// A tetrahedral centre: the sign the triple product of its first three
// neighbours must have.
struct ChiralTarget {
  std::size_t centre;
  std::array<std::size_t, 3> first;
  int sign;
};

// A double bond whose reference atoms must be cis (or trans).
struct DoubleBondTarget {
  std::size_t begin, end;
  std::size_t begin_ref, end_ref;
  bool cis;
};

inline std::vector<ChiralTarget> chiral_targets(const model::TopologyBlock& t) {
  std::vector<ChiralTarget> targets;
  for (std::size_t a = 0; a < t.atoms.size(); ++a) {
    const auto tag = t.atoms[a].body.chiral_tag;
    if (tag != model::ChiralTag::TetrahedralCw && tag != model::ChiralTag::TetrahedralCcw) continue;
    const auto n = neighbours(t, a);
    if (n.size() < 3) continue;
    targets.push_back({a, {n[0], n[1], n[2]}, tag == model::ChiralTag::TetrahedralCcw ? 1 : -1});
  }
  return targets;
}

inline std::vector<DoubleBondTarget> double_bond_targets(const model::TopologyBlock& t) {
  std::vector<DoubleBondTarget> targets;
  for (const model::Bond& bond : t.bonds) {
    if (bond.stereo_atoms.size() != 2) continue;
    bool cis;
    switch (bond.stereo) {
      case model::BondStereo::Z:
      case model::BondStereo::Cis:
        cis = true;
        break;
      case model::BondStereo::E:
      case model::BondStereo::Trans:
        cis = false;
        break;
      default:
        continue;
    }
    targets.push_back({bond.begin.index(), bond.end.index(), bond.stereo_atoms[0].index(),
                       bond.stereo_atoms[1].index(), cis});
  }
  return targets;
}

// An embedding whose bond lengths, angles, tetrahedral centres and double
// bonds follow the molecule: gradient descent (Adam) on a penalty function
// from random starts.
class Embedder {
 public:
  // `flat`: a drawing in the plane (z = 0) whose double bonds keep their
  // cis/trans geometry; tetrahedral centres are left to the wedges.
  explicit Embedder(const model::TopologyBlock& t, bool flat = false)
      : t_(t), n_(t.atoms.size()), flat_(flat) {
    build_terms();
  }

  std::optional<std::vector<Vec3>> embed(std::uint64_t seed, int iterations = 1500,
                                         int attempts = 30) const {
    std::mt19937_64 rng(seed);
    for (int attempt = 0; attempt < attempts; ++attempt) {
      std::vector<Vec4> work = random_start(rng);
      minimize(work, iterations);
      std::vector<Vec3> x(n_);
      for (std::size_t i = 0; i < n_; ++i) x[i] = {work[i][0], work[i][1], flat_ ? 0.0 : work[i][2]};
      if (satisfied(x)) return x;
    }
    return std::nullopt;
  }

  [[nodiscard]] bool satisfied(const std::vector<Vec3>& x) const {
    for (const DoubleBondTarget& d : cross_pairs_) {
      if (cis_in_3d(x, d) != d.cis || dihedral_cosine(x, d) < 0.8) return false;
    }
    if (flat_) return true;
    for (const ChiralTarget& c : chirals_) {
      const double v = triple(sub(x[c.first[0]], x[c.centre]), sub(x[c.first[1]], x[c.centre]),
                              sub(x[c.first[2]], x[c.centre]));
      if (c.sign * v < 0.3) return false;
    }
    return true;
  }

  // Cis when the reference atoms lie on one side of the plane through the
  // double bond, judged by the dihedral angle.
  static bool cis_in_3d(const std::vector<Vec3>& x, const DoubleBondTarget& d) {
    const Vec3 axis = sub(x[d.end], x[d.begin]);
    const Vec3 a = sub(x[d.begin_ref], x[d.begin]);
    const Vec3 b = sub(x[d.end_ref], x[d.end]);
    const Vec3 pa = sub(a, scaled(axis, dot(a, axis) / dot(axis, axis)));
    const Vec3 pb = sub(b, scaled(axis, dot(b, axis) / dot(axis, axis)));
    return dot(pa, pb) > 0;
  }

  // |cos| of that dihedral angle: near 1 for a planar double bond.
  static double dihedral_cosine(const std::vector<Vec3>& x, const DoubleBondTarget& d) {
    const Vec3 axis = sub(x[d.end], x[d.begin]);
    const Vec3 a = sub(x[d.begin_ref], x[d.begin]);
    const Vec3 b = sub(x[d.end_ref], x[d.end]);
    const Vec3 pa = sub(a, scaled(axis, dot(a, axis) / dot(axis, axis)));
    const Vec3 pb = sub(b, scaled(axis, dot(b, axis) / dot(axis, axis)));
    return std::fabs(dot(pa, pb)) / std::max(norm(pa) * norm(pb), 1e-9);
  }

 private:
  struct Distance {
    std::size_t a, b;
    double target;
    double weight;
  };

  static Vec3 scaled(const Vec3& v, double s) { return {v[0] * s, v[1] * s, v[2] * s}; }

  double bond_length(std::size_t a, std::size_t b) const {
    return (t_.atoms[a].atomic_number == 1 || t_.atoms[b].atomic_number == 1) ? 1.1 : 1.5;
  }

  // The neighbour a drawing wedges at a four-neighbour stereocentre: one of
  // the first three, through a single bond, the least connected.
  std::optional<std::size_t> flat_wedge_neighbour(std::size_t centre) const {
    const auto tag = t_.atoms[centre].body.chiral_tag;
    if (tag != model::ChiralTag::TetrahedralCw && tag != model::ChiralTag::TetrahedralCcw) {
      return std::nullopt;
    }
    std::optional<std::size_t> best;
    std::size_t best_degree = 0;
    std::size_t k = 0;
    for (const auto& entry : model::adjacency_neighbors(t_.adjacency, centre)) {
      if (k++ >= 3) break;
      if (t_.bonds[entry.bond.index()].order != model::BondOrder::Single) continue;
      const std::size_t degree = neighbours(t_, entry.neighbor.index()).size();
      if (!best || degree < best_degree) {
        best = entry.neighbor.index();
        best_degree = degree;
      }
    }
    return best;
  }

  double angle_of(std::size_t centre) const {
    const auto& atom = t_.atoms[centre];
    if (atom.body.is_aromatic) return 120.0;
    int doubles = 0;
    int triples = 0;
    for (const auto& entry : model::adjacency_neighbors(t_.adjacency, centre)) {
      const auto order = t_.bonds[entry.bond.index()].order;
      if (order == model::BondOrder::Double) ++doubles;
      if (order == model::BondOrder::Triple) ++triples;
    }
    if (triples > 0 || doubles > 1) return 180.0;
    if (doubles == 1) return 120.0;
    return 109.5;
  }

  void build_terms() {
    std::vector<std::vector<int>> topo(n_, std::vector<int>(n_, 0));
    for (const model::Bond& bond : t_.bonds) {
      const std::size_t a = bond.begin.index();
      const std::size_t b = bond.end.index();
      distances_.push_back({a, b, bond_length(a, b), 10.0});
      topo[a][b] = topo[b][a] = 1;
    }
    for (std::size_t c = 0; c < n_; ++c) {
      const auto n = neighbours(t_, c);
      // A drawn stereocentre with four neighbours shows three of them spread
      // in the plane and the fourth, to be wedged, in one of their gaps.
      if (flat_ && n.size() == 4) {
        if (const auto wedged = flat_wedge_neighbour(c)) {
          for (std::size_t i = 0; i < n.size(); ++i) {
            for (std::size_t j = i + 1; j < n.size(); ++j) {
              const double a = bond_length(c, n[i]);
              const double b = bond_length(c, n[j]);
              if (n[i] == *wedged || n[j] == *wedged) {
                lower_.push_back(
                    {n[i], n[j], std::sqrt(a * a + b * b - 2 * a * b * std::cos(M_PI / 4)), 3.0});
              } else {
                distances_.push_back(
                    {n[i], n[j], std::sqrt(a * a + b * b - 2 * a * b * std::cos(2 * M_PI / 3)), 3.0});
              }
              if (topo[n[i]][n[j]] == 0) topo[n[i]][n[j]] = topo[n[j]][n[i]] = 2;
            }
          }
          continue;
        }
      }
      // In the plane a centre with four neighbours draws them a right angle
      // apart (or opposite): the angle is a lower bound there.
      const bool cross = flat_ && n.size() >= 4;
      const double theta = (cross ? 90.0 : (flat_ && angle_of(c) < 120.0 ? 120.0 : angle_of(c))) *
                           M_PI / 180.0;
      for (std::size_t i = 0; i < n.size(); ++i) {
        for (std::size_t j = i + 1; j < n.size(); ++j) {
          const double a = bond_length(c, n[i]);
          const double b = bond_length(c, n[j]);
          const double d = std::sqrt(a * a + b * b - 2 * a * b * std::cos(theta));
          if (cross) {
            lower_.push_back({n[i], n[j], d, 3.0});
          } else {
            distances_.push_back({n[i], n[j], d, 3.0});
          }
          if (topo[n[i]][n[j]] == 0) topo[n[i]][n[j]] = topo[n[j]][n[i]] = 2;
        }
      }
      if (n.size() == 3 && angle_of(c) == 120.0) planar_.push_back({c, {n[0], n[1], n[2]}, 0});
    }
    // A tetrahedral centre with four neighbours fixes the sign of every
    // triple of them: replacing one neighbour by the fourth flips it.
    for (const ChiralTarget& c : chiral_targets(t_)) {
      chirals_.push_back(c);
      const auto n = neighbours(t_, c.centre);
      if (n.size() != 4) continue;
      chirals_.push_back({c.centre, {n[0], n[1], n[3]}, -c.sign});
      chirals_.push_back({c.centre, {n[0], n[2], n[3]}, c.sign});
      chirals_.push_back({c.centre, {n[1], n[2], n[3]}, -c.sign});
    }
    doubles_ = double_bond_targets(t_);
    for (const DoubleBondTarget& d : doubles_) {
      const auto around_begin = neighbours(t_, d.begin);
      const auto around_end = neighbours(t_, d.end);
      for (std::size_t p : around_begin) {
        if (p == d.end) continue;
        for (std::size_t q : around_end) {
          if (q == d.begin) continue;
          const bool flip = (p != d.begin_ref) != (q != d.end_ref);
          const bool cis = flip ? !d.cis : d.cis;
          // Planar substituents at 120 degrees on a double bond of 1.5.
          const double lp = bond_length(d.begin, p);
          const double lq = bond_length(d.end, q);
          const double dx = 1.5 + (lp + lq) / 2.0;
          const double dy = 0.866 * (cis ? lq - lp : lq + lp);
          distances_.push_back({p, q, std::sqrt(dx * dx + dy * dy), 10.0});
          cross_pairs_.push_back({d.begin, d.end, p, q, cis});
          topo[p][q] = topo[q][p] = 3;
        }
      }
    }
    for (std::size_t a = 0; a < n_; ++a) {
      for (std::size_t b = a + 1; b < n_; ++b) {
        if (topo[a][b] == 0) far_.emplace_back(a, b);
      }
    }
  }

  // The working space has one dimension more than the result (4 for 3D, 3
  // for flat drawings): atoms can pass each other there while the first
  // stage untangles; the second stage squeezes the extra dimension out.
  using Vec4 = std::array<double, 4>;

  [[nodiscard]] int dims() const { return flat_ ? 2 : 3; }

  std::vector<Vec4> random_start(std::mt19937_64& rng) const {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double scale = 1.5 * std::cbrt(static_cast<double>(n_)) + 1.0;
    std::vector<Vec4> x(n_, Vec4{0, 0, 0, 0});
    for (Vec4& p : x) {
      for (int k = 0; k <= dims(); ++k) p[static_cast<std::size_t>(k)] = u(rng) * scale;
    }
    return x;
  }

  static Vec3 head(const Vec4& p) { return {p[0], p[1], p[2]}; }

  double gradient(const std::vector<Vec4>& x, std::vector<Vec4>& g, double squeeze) const {
    std::fill(g.begin(), g.end(), Vec4{0, 0, 0, 0});
    double e = 0.0;
    const int extra = dims();
    const auto pull = [&](std::size_t a, std::size_t b, double target, double weight, bool repel) {
      Vec4 d{};
      double r2 = 0.0;
      for (int k = 0; k <= extra; ++k) {
        d[k] = x[a][k] - x[b][k];
        r2 += d[k] * d[k];
      }
      const double r = std::max(std::sqrt(r2), 1e-6);
      if (repel && r >= target) return;
      const double diff = r - target;
      e += weight * diff * diff;
      const double f = 2 * weight * diff / r;
      for (int k = 0; k <= extra; ++k) {
        g[a][k] += f * d[k];
        g[b][k] -= f * d[k];
      }
    };
    for (const Distance& d : distances_) pull(d.a, d.b, d.target, d.weight, false);
    for (const Distance& d : lower_) pull(d.a, d.b, d.target, d.weight, true);
    for (const auto& [a, b] : far_) pull(a, b, 2.9, 1.0, true);
    for (std::size_t i = 0; i < n_; ++i) {
      e += squeeze * x[i][extra] * x[i][extra];
      g[i][extra] += 2 * squeeze * x[i][extra];
    }
    if (flat_) return e;
    const auto volume_term = [&](const ChiralTarget& c, double target, bool exact) {
      const Vec3 centre = head(x[c.centre]);
      const Vec3 u0 = sub(head(x[c.first[0]]), centre);
      const Vec3 u1 = sub(head(x[c.first[1]]), centre);
      const Vec3 u2 = sub(head(x[c.first[2]]), centre);
      const double v = triple(u0, u1, u2);
      double diff;
      if (exact) {
        diff = v;
      } else {
        if (c.sign * v >= target) return;
        diff = c.sign * v - target;
      }
      const double w = 5.0;
      e += w * diff * diff;
      const double f = 2 * w * diff * (exact ? 1.0 : c.sign);
      const Vec3 d0 = cross(u1, u2);
      const Vec3 d1 = cross(u2, u0);
      const Vec3 d2 = cross(u0, u1);
      for (int k = 0; k < 3; ++k) {
        g[c.first[0]][k] += f * d0[k];
        g[c.first[1]][k] += f * d1[k];
        g[c.first[2]][k] += f * d2[k];
        g[c.centre][k] -= f * (d0[k] + d1[k] + d2[k]);
      }
    };
    for (const ChiralTarget& c : chirals_) volume_term(c, 1.5, false);
    for (const ChiralTarget& c : planar_) volume_term(c, 0.0, true);
    return e;
  }

  void minimize(std::vector<Vec4>& x, int iterations) const {
    std::vector<Vec4> g(n_), m(n_, Vec4{0, 0, 0, 0}), v(n_, Vec4{0, 0, 0, 0});
    const double b1 = 0.9;
    const double b2 = 0.999;
    double p1 = 1.0;
    double p2 = 1.0;
    const int extra = dims();
    const int squeeze_end = iterations * 6 / 10;
    for (int it = 0; it < iterations; ++it) {
      const double progress = static_cast<double>(it) / iterations;
      const double squeeze = progress < 0.3 ? 0.0 : 10.0 * (progress - 0.3);
      const double rate = progress < 0.85 ? 0.05 : 0.01;
      if (it == squeeze_end) {
        // From here on the extra dimension is gone: the rest settles the
        // geometry in the result's own dimensions.
        for (Vec4& p : x) p[extra] = 0.0;
        std::fill(m.begin(), m.end(), Vec4{0, 0, 0, 0});
        std::fill(v.begin(), v.end(), Vec4{0, 0, 0, 0});
        p1 = 1.0;
        p2 = 1.0;
      }
      const int used = it < squeeze_end ? extra + 1 : extra;
      gradient(x, g, squeeze);
      p1 *= b1;
      p2 *= b2;
      for (std::size_t i = 0; i < n_; ++i) {
        for (int k = 0; k < used; ++k) {
          m[i][k] = b1 * m[i][k] + (1 - b1) * g[i][k];
          v[i][k] = b2 * v[i][k] + (1 - b2) * g[i][k] * g[i][k];
          const double mh = m[i][k] / (1 - p1);
          const double vh = v[i][k] / (1 - p2);
          x[i][k] -= rate * mh / (std::sqrt(vh) + 1e-8);
        }
      }
    }
    for (Vec4& p : x) p[extra] = 0.0;
  }

  const model::TopologyBlock& t_;
  std::size_t n_;
  bool flat_;
  std::vector<Distance> distances_;
  std::vector<Distance> lower_;
  std::vector<std::pair<std::size_t, std::size_t>> far_;
  std::vector<ChiralTarget> chirals_;
  std::vector<ChiralTarget> planar_;
  std::vector<DoubleBondTarget> doubles_;
  // Every pair of substituents across a stereo double bond.
  std::vector<DoubleBondTarget> cross_pairs_;
};

// ---- 2D drawings -----------------------------------------------------------------

// A wedge or hash on a bond that starts at a stereocentre.
struct Wedge {
  std::size_t bond;
  std::size_t centre;
  bool up;  // wedge (towards the viewer) or hash
};

struct Drawing {
  std::vector<Vec3> xy;  // z = 0
  std::vector<Wedge> wedges;
};

// The sign a drawn centre reads as: the wedged neighbour lifted to +1 or -1,
// the others flat.
inline int drawn_sign(const std::vector<Vec3>& xy, const ChiralTarget& c, std::size_t wedged,
                      bool up) {
  Vec3 u[3];
  for (int k = 0; k < 3; ++k) {
    u[k] = sub(xy[c.first[k]], xy[c.centre]);
    const double l = std::max(norm(u[k]), 1e-9);
    u[k] = {u[k][0] / l, u[k][1] / l, 0.0};
    if (c.first[k] == wedged) u[k][2] = up ? 1.0 : -1.0;
  }
  const double v = triple(u[0], u[1], u[2]);
  if (std::fabs(v) < 0.05) return 0;
  return v > 0 ? 1 : -1;
}

// Wedges for a flat drawing: for each centre one single bond to one of its
// first three neighbours, wedged or hashed so that the drawing reads as the
// centre's tag (the wedged neighbour above the plane, the others in it). The
// two other neighbours of that triple must stand clear of the wedged one
// (not opposite it), and every two neighbours of a centre a clear angle
// apart, so that the reading is unambiguous. None when a centre cannot be
// drawn so.
inline std::optional<std::vector<Wedge>> choose_wedges(const model::TopologyBlock& t,
                                                       const std::vector<Vec3>& xy) {
  std::vector<Wedge> wedges;
  std::vector<bool> used_bond(t.bonds.size(), false);
  const auto direction = [&](std::size_t centre, std::size_t other) {
    Vec3 v = sub(xy[other], xy[centre]);
    v[2] = 0.0;
    const double l = std::max(norm(v), 1e-9);
    return Vec3{v[0] / l, v[1] / l, 0.0};
  };
  for (const ChiralTarget& c : chiral_targets(t)) {
    const auto n = neighbours(t, c.centre);
    for (std::size_t i = 0; i < n.size(); ++i) {
      if (norm(sub(xy[n[i]], xy[c.centre])) < 0.5) return std::nullopt;
      for (std::size_t j = i + 1; j < n.size(); ++j) {
        if (dot(direction(c.centre, n[i]), direction(c.centre, n[j])) > 0.94) return std::nullopt;
      }
    }
    std::optional<Wedge> chosen;
    for (const auto& entry : model::adjacency_neighbors(t.adjacency, c.centre)) {
      const std::size_t b = entry.bond.index();
      const std::size_t other = entry.neighbor.index();
      if (used_bond[b] || t.bonds[b].order != model::BondOrder::Single) continue;
      if (std::find(c.first.begin(), c.first.end(), other) == c.first.end()) continue;
      // With four neighbours the wedged one must sit in a gap of the other
      // three, which spread around the centre.
      bool clear = true;
      if (n.size() == 4) {
        for (std::size_t i = 0; i < n.size(); ++i) {
          for (std::size_t j = i + 1; j < n.size(); ++j) {
            if (n[i] == other || n[j] == other) continue;
            if (dot(direction(c.centre, n[i]), direction(c.centre, n[j])) > -0.17) clear = false;
          }
        }
      }
      if (!clear) continue;
      for (const bool up : {true, false}) {
        if (drawn_sign(xy, c, other, up) == c.sign) {
          chosen = Wedge{b, c.centre, up};
          break;
        }
      }
      if (chosen) break;
    }
    if (!chosen) return std::nullopt;
    used_bond[chosen->bond] = true;
    wedges.push_back(*chosen);
  }
  return wedges;
}

// A flat drawing: an embedding in the plane whose double bonds read as their
// stereo, with wedges for the centres.
inline std::optional<Drawing> draw(const model::TopologyBlock& t, std::uint64_t seed,
                                   int iterations = 1500, int attempts = 40) {
  const Embedder embedder(t, true);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto xy = embedder.embed(seed + static_cast<std::uint64_t>(attempt) * 7919, iterations, 1);
    if (!xy) continue;
    auto wedges = choose_wedges(t, *xy);
    if (!wedges) continue;
    return Drawing{std::move(*xy), std::move(*wedges)};
  }
  return std::nullopt;
}

// ---- a minimal molblock writer --------------------------------------------------

struct BlockAtom {
  std::size_t source;  // atom of the topology
};

// The atoms in file order: `order[k]` is the topology atom written k-th.
inline std::vector<std::size_t> shuffled_order(std::size_t n, std::uint64_t seed) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::mt19937_64 rng(seed);
  std::shuffle(order.begin(), order.end(), rng);
  return order;
}

inline std::string fmt(const char* format, double a, double b, double c) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

inline int bond_type(const model::Bond& bond) {
  switch (bond.order) {
    case model::BondOrder::Single:
      return 1;
    case model::BondOrder::Double:
      return 2;
    case model::BondOrder::Triple:
      return 3;
    case model::BondOrder::Aromatic:
      return 4;
    case model::BondOrder::Dative:
      return 9;
    default:
      return 8;
  }
}

// A V2000 (or V3000) molblock of the topology with the given coordinates;
// `three_d` marks the program line "3D". Bond ends are written in random
// order except that a wedged bond starts at its centre and a dative bond at
// its donor.
inline std::string write_molblock(const model::TopologyBlock& t, const std::vector<Vec3>& xyz,
                                  const std::vector<Wedge>& wedges, bool three_d,
                                  const std::vector<std::size_t>& order, bool v3000,
                                  const std::string& name, std::uint64_t seed) {
  std::vector<std::size_t> position(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) position[order[k]] = k;
  std::map<std::size_t, const Wedge*> wedge_of;
  for (const Wedge& w : wedges) wedge_of[w.bond] = &w;
  std::mt19937_64 rng(seed);
  std::string out = name + "\n  tarvex  0101250000" + std::string(three_d ? "3D" : "2D") + "\n\n";
  const std::size_t na = t.atoms.size();
  const std::size_t nb = t.bonds.size();
  std::vector<std::size_t> bond_order(nb);
  for (std::size_t b = 0; b < nb; ++b) bond_order[b] = b;
  std::shuffle(bond_order.begin(), bond_order.end(), rng);
  struct Written {
    std::size_t first, second;
    int type, stereo;
  };
  std::vector<Written> written;
  for (std::size_t b : bond_order) {
    const model::Bond& bond = t.bonds[b];
    std::size_t u = position[bond.begin.index()] + 1;
    std::size_t v = position[bond.end.index()] + 1;
    int stereo = 0;
    if (auto it = wedge_of.find(b); it != wedge_of.end()) {
      const std::size_t centre = position[it->second->centre] + 1;
      if (v == centre) std::swap(u, v);
      stereo = it->second->up ? 1 : 6;
    } else if (rng() % 2 == 0 && bond.order != model::BondOrder::Dative) {
      std::swap(u, v);  // a dative bond runs from its donor
    }
    written.push_back({u, v, bond_type(bond), stereo});
  }
  if (!v3000) {
    char counts[64];
    std::snprintf(counts, sizeof counts, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n", na, nb);
    out += counts;
    for (std::size_t k = 0; k < na; ++k) {
      const model::Atom& atom = t.atoms[order[k]];
      const Vec3& p = xyz[order[k]];
      std::string symbol(model::Element::from_atomic_number(atom.atomic_number)->symbol());
      char line[128];
      std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n",
                    p[0], p[1], p[2], symbol.c_str());
      out += line;
    }
    for (const Written& w : written) {
      char line[64];
      std::snprintf(line, sizeof line, "%3zu%3zu%3d%3d\n", w.first, w.second, w.type, w.stereo);
      out += line;
    }
    for (std::size_t k = 0; k < na; ++k) {
      const model::Atom& atom = t.atoms[order[k]];
      char line[64];
      if (atom.body.formal_charge != 0) {
        std::snprintf(line, sizeof line, "M  CHG  1 %3zu %3d\n", k + 1, atom.body.formal_charge);
        out += line;
      }
      if (atom.body.isotope) {
        std::snprintf(line, sizeof line, "M  ISO  1 %3zu %3d\n", k + 1, int{*atom.body.isotope});
        out += line;
      }
      if (atom.body.radical_electrons != 0) {
        std::snprintf(line, sizeof line, "M  RAD  1 %3zu %3d\n", k + 1,
                      atom.body.radical_electrons == 1 ? 2 : 3);
        out += line;
      }
    }
    out += "M  END\n";
    return out;
  }
  out += "  0  0  0     0  0            999 V3000\n";
  out += "M  V30 BEGIN CTAB\n";
  out += "M  V30 COUNTS " + std::to_string(na) + " " + std::to_string(nb) + " 0 0 0\n";
  out += "M  V30 BEGIN ATOM\n";
  for (std::size_t k = 0; k < na; ++k) {
    const model::Atom& atom = t.atoms[order[k]];
    const Vec3& p = xyz[order[k]];
    std::string line = "M  V30 " + std::to_string(k + 1) + " " +
                       std::string(model::Element::from_atomic_number(atom.atomic_number)->symbol()) +
                       fmt(" %.4f %.4f %.4f", p[0], p[1], p[2]) + " 0";
    if (atom.body.formal_charge != 0) line += " CHG=" + std::to_string(atom.body.formal_charge);
    if (atom.body.isotope) line += " MASS=" + std::to_string(*atom.body.isotope);
    if (atom.body.radical_electrons != 0) {
      line += " RAD=" + std::to_string(atom.body.radical_electrons == 1 ? 2 : 3);
    }
    out += line + "\n";
  }
  out += "M  V30 END ATOM\nM  V30 BEGIN BOND\n";
  for (std::size_t k = 0; k < written.size(); ++k) {
    const Written& w = written[k];
    std::string line = "M  V30 " + std::to_string(k + 1) + " " + std::to_string(w.type) + " " +
                       std::to_string(w.first) + " " + std::to_string(w.second);
    if (w.stereo == 1) line += " CFG=1";
    if (w.stereo == 6) line += " CFG=3";
    out += line + "\n";
  }
  out += "M  V30 END BOND\nM  V30 END CTAB\nM  END\n";
  return out;
}

// The topology with its aromatic bonds written as alternating single and
// double bonds, as drawings usually carry them.
inline std::optional<model::TopologyBlock> kekule_form(const model::TopologyBlock& t) {
  auto kekulized = core::kekulize_all_bonds(t, core::KekulizeParams{}, nullptr);
  if (!kekulized) return std::nullopt;
  return std::move(kekulized->topology);
}

}  // namespace tarvex::molfile::testing
