/*
 * Computes atom positions together with the record from which each atom's own neighbours are
 * placed later. embed_neighbour reads the anchor's record, places one atom and updates the record
 * for the next call, so the result depends on the order of calls. An anchor first has no bounding
 * neighbour, then one and a normal, then two and a positive angle; that angle switches placement
 * from the ideal angle to rotation. init_attach_geometry and embed_ring_at fill the same fields
 * from known positions, so growth can carry on from either. Angles are in radians.
 */
#include "depict/neighbour_placement.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

#include "depict/depiction_rank.hpp"

namespace tarvex::depict {

namespace {

constexpr double kPi = std::numbers::pi;
// Probe radii: comparing two candidate positions, and the two sides of a
// new bond.
constexpr double kPositionProbe = 0.5;
constexpr double kSideProbe = 2.5;

DepictError coincident() { return DepictError(DepictError::CoincidentPoints{}); }

// The numbers of atoms strictly closer than `radius` to each of two points,
// in one pass over the fragment.
std::pair<std::uint64_t, std::uint64_t> count_atoms_near(const EmbeddedFragment& fragment,
                                                         Point2D first, Point2D second,
                                                         double radius) {
  std::uint64_t near_first = 0;
  std::uint64_t near_second = 0;
  for (const auto& [index, atom] : fragment.atoms) {
    near_first += shorter_than(atom.position - first, radius) ? 1 : 0;
    near_second += shorter_than(atom.position - second, radius) ? 1 : 0;
  }
  return {near_first, near_second};
}

// The unit normal of a new bond D: the left perpendicular when fewer atoms
// lie on the left within the side probe, otherwise the right one. Returns
// the normal and whether it is the right (clockwise) one.
std::pair<Point2D, bool> less_crowded_normal(const EmbeddedFragment& fragment, Point2D p,
                                             Point2D d) {
  // The length divides both results, so callers must turn away a bond of nearly zero length first.
  const double length = d.length();
  const Point2D left{-d.y, d.x};
  const Point2D right{d.y, -d.x};
  // The probes sit a full bond length to either side of the new atom. The anchor is equally far
  // from both, so it never tips the balance, and the new atom itself is not in the fragment yet.
  const auto [left_count, right_count] = count_atoms_near(fragment, p + left, p + right, kSideProbe);
  if (left_count < right_count) return {(1.0 / length) * left, false};
  return {(1.0 / length) * right, true};
}

std::uint64_t ring_membership_count(const core::RingInfo& rings, std::uint64_t atom) {
  // An atom beyond the end of the membership table counts as being in no ring.
  return atom < rings.atom_members.size() ? rings.atom_members[atom].size() : 0;
}

}  // namespace

double ideal_anchor_angle(const model::TopologyBlock& topology, std::uint64_t atom) {
  const std::uint64_t degree = atom_degree(topology, atom);
  // The atom index is not checked here; embed_neighbour checks its anchor before calling. In the
  // first case a degree of exactly 4 gives 90 degrees and any other degree 120. In the default
  // case a degree of 2 gives 180, and the division needs at least one neighbour.
  switch (topology.atoms[atom].body.hybridization) {
    case model::Hybridization::Unspecified:
    case model::Hybridization::Sp3:
      return degree == 4 ? kPi / 2.0 : 2.0 * kPi / 3.0;
    case model::Hybridization::Sp2:
      return 2.0 * kPi / 3.0;
    default:
      return 2.0 * kPi / static_cast<double>(degree);
  }
}

std::uint64_t count_atoms_within(const EmbeddedFragment& fragment, Point2D point, double radius) {
  std::uint64_t count = 0;
  for (const auto& [index, atom] : fragment.atoms) {
    if (shorter_than(atom.position - point, radius)) ++count;
  }
  return count;
}

std::expected<EmbeddedFragment, DepictError> fragment_from_coordinate_map(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    const CoordinateMap& coordinate_map, RankCache* ranks) {
  EmbeddedFragment fragment = empty_fragment(topology, ring_info, ranks);
  const std::uint64_t n = topology.atoms.size();
  for (const auto& [atom, point] : coordinate_map) {
    if (atom >= n) return std::unexpected(atom_out_of_range(atom, n));
    EmbeddedAtom record;
    record.position = point;
    record.fixed = true;
    fragment.atoms[atom] = std::move(record);
  }
  // All atoms must be in before this step, and the attach points must exist before the next one,
  // which loops over them and reads the positions of their embedded neighbours.
  if (auto done = rebuild_attach_points(fragment); !done) return std::unexpected(done.error());
  if (auto done = init_attach_geometry(fragment); !done) return std::unexpected(done.error());
  return fragment;
}

std::expected<void, DepictError> embed_neighbour(EmbeddedFragment& fragment, std::uint64_t atom,
                                                 std::uint64_t anchor) {
  const model::TopologyBlock& topology = *fragment.topology;
  const std::uint64_t n = topology.atoms.size();
  if (atom >= n) return std::unexpected(atom_out_of_range(atom, n));
  if (anchor >= n) return std::unexpected(atom_out_of_range(anchor, n));
  if (fragment.holds(atom)) {
    return std::unexpected(DepictError(DepictError::AtomAlreadyEmbedded{atom}));
  }
  auto found = embedded(fragment, anchor);
  if (!found) return std::unexpected(std::move(found.error()));
  EmbeddedAtom& b = **found;
  const Point2D base = b.position;
  // The atom being placed is still counted here, as it leaves the pending list further down.
  // Erasing it earlier would make the share of the free angle too large.
  const auto k = static_cast<double>(b.pending.size());

  Point2D position;
  Point2D normal;
  bool clockwise = true;
  if (b.angle > 0.0) {
    // Rotation from the last neighbour through an even share of the free
    // angle.
    if (!b.first_neighbour || !b.second_neighbour) {
      return std::unexpected(DepictError(
          DepictError::NotEnoughEmbeddedNeighbors{anchor, b.first_neighbour ? 1u : 0u}));
    }
    auto first = embedded(fragment, *b.first_neighbour);
    if (!first) return std::unexpected(std::move(first.error()));
    auto second = embedded(fragment, *b.second_neighbour);
    if (!second) return std::unexpected(std::move(second.error()));
    const Point2D f = (*first)->position - base;
    const Point2D s = (*second)->position - base;
    const double free = 2.0 * kPi - b.angle;
    // The extra share is the gap left between the last new atom and the first neighbour. With 120
    // degrees spanned and two atoms pending, 240 degrees are free and each step is 80.
    const double step = free / (k + 1.0);
    std::int32_t turn = b.turn;
    // Zero means no direction has been chosen yet. The rotation has to leave the second neighbour
    // through the free angle, away from the first. With the first at 0 and the second at 120
    // degrees, 240 are free, the side value is negative and the turn is 1; a single pending atom
    // then lands at 240 degrees.
    if (turn == 0) {
      const double side = (kPi - free) * cross(f, s);
      turn = (std::isnan(side) || side < 0.0) ? 1 : -1;
    }
    position = base + rotate(s, turn * step);
    // With half a turn free the two neighbours lie opposite each other, so the cross product is
    // near zero and its sign says little. Both directions are equally open, and the one with fewer
    // atoms close to the candidate position wins.
    if (b.turn == 0 && std::abs(free - kPi) < 0.001) {
      const Point2D other = base + rotate(s, -turn * step);
      const auto [near_other, near_position] =
          count_atoms_near(fragment, other, position, kPositionProbe);
      if (near_other < near_position) {
        position = other;
        turn = -turn;
      }
    }
    const Point2D d = position - base;
    if (d.length() < kCoincident) return std::unexpected(coincident());
    std::tie(normal, clockwise) = less_crowded_normal(fragment, position, d);
    // Growing the spanned angle by one step keeps later steps equal. In the example of 120 degrees
    // and two pending atoms, the span becomes 200, which leaves 160 free for one atom and again a
    // step of 80.
    b.angle += step;
    // Storing the direction makes later neighbours continue the same way round, each starting from
    // the atom just placed.
    b.turn = turn;
    b.second_neighbour = atom;
  } else {
    // The first or second neighbour of an anchor, at its ideal angle from
    // the normal; a seeded double bond's stereo atom goes to the normal's
    // side and everything else to the other.
    const bool opposite = b.stereo_neighbour.has_value() && *b.stereo_neighbour != atom;
    const double sigma = opposite ? -1.0 : 1.0;
    const Point2D t = sigma * b.normal;
    if (t.length_squared() <= 1e-8) return std::unexpected(coincident());
    const double alpha = ideal_anchor_angle(topology, anchor);
    // The normal is perpendicular to the existing bond, so the ideal angle measured from that bond
    // is 90 degrees less when measured from the normal: 120 becomes 30.
    double theta = alpha - kPi / 2.0;
    // The clockwise flag says on which side of the bond the normal lies. On the other side the
    // turn has to be mirrored, or the new atom would swing towards the existing neighbour.
    if (b.clockwise == opposite) theta = -theta;
    position = base + kBondLength * rotate(t, theta);
    // In this branch the side of the new normal follows from the anchor's flag and not from
    // counting atoms. Along a chain the flag alternates, so the bonds zigzag instead of curling
    // round: bond directions of 0, -60, 0 and -60 degrees, for instance.
    const bool flip = !b.first_neighbour.has_value() != (b.clockwise != opposite);
    const double sign = flip ? -1.0 : 1.0;
    const Point2D d = position - base;
    const double length = d.length();
    if (length < kCoincident) return std::unexpected(coincident());
    normal = (sign / length) * Point2D{d.y, -d.x};
    clockwise = !flip;
    if (b.first_neighbour) {
      // With two bounding neighbours and a positive angle, the next atom at this anchor is placed
      // by rotation.
      b.angle = alpha;
      b.second_neighbour = atom;
    } else {
      // Turning the normal prepares the second neighbour. With the normal at 0 degrees, a
      // clockwise anchor and an ideal angle of 120, the first atom lands at 30; the normal moves
      // to 120 and the second atom lands at 150, which is 120 from the first.
      b.normal = rotate(b.normal, alpha);
      b.first_neighbour = atom;
    }
  }
  std::erase(b.pending, atom);

  EmbeddedAtom record;
  record.first_neighbour = anchor;
  record.position = position;
  record.normal = normal;
  record.clockwise = clockwise;
  fragment.atoms.emplace(atom, std::move(record));
  // Must follow the insertion, since the new atom's record has to be in the fragment before its
  // pending neighbours can be set.
  return update_pending_neighbours(fragment, atom);
}

std::expected<void, DepictError> init_attach_geometry(EmbeddedFragment& fragment) {
  const model::TopologyBlock& topology = *fragment.topology;
  const std::vector<std::uint64_t> points = fragment.attach_points;
  for (const std::uint64_t r : points) {
    auto found = embedded(fragment, r);
    if (!found) return std::unexpected(std::move(found.error()));
    EmbeddedAtom& record = **found;
    std::vector<std::uint64_t> placed;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, r)) {
      const std::uint64_t v = entry.neighbor.value;
      // Any neighbour not listed as pending is taken to be placed, so the pending lists must be
      // filled before this runs. A neighbour that is in neither place ends in the error from the
      // lookup below.
      if (std::find(record.pending.begin(), record.pending.end(), v) == record.pending.end()) {
        placed.push_back(v);
      }
    }
    std::vector<Point2D> offsets;
    for (const std::uint64_t v : placed) {
      auto neighbour = embedded(fragment, v);
      if (!neighbour) return std::unexpected(std::move(neighbour.error()));
      offsets.push_back((*neighbour)->position - record.position);
    }
    if (placed.empty()) {
      record.normal = {1.0, 0.0};
      // A negative angle sends embed_neighbour to its ideal-angle branch, which needs the nonzero
      // normal set here.
      record.angle = -1.0;
    } else if (placed.size() == 1) {
      record.first_neighbour = placed[0];
      const double length = offsets[0].length();
      if (length < kCoincident) return std::unexpected(coincident());
      // The offset points from the anchor out to its neighbour, so its left side is the right side
      // of the bond coming in. An offset of (1.5, 0) gives the normal (0, 1).
      record.normal = (1.0 / length) * Point2D{-offsets[0].y, offsets[0].x};
    } else if (placed.size() == 2) {
      const double lu = offsets[0].length();
      const double lw = offsets[1].length();
      if (lu < kCoincident || lw < kCoincident) return std::unexpected(coincident());
      // Rounding can push the quotient just past 1 or -1, where acos returns NaN, so it is
      // clamped. The result is at most half a turn, which leaves the wider side free for new
      // atoms.
      record.angle = std::acos(std::clamp(dot(offsets[0], offsets[1]) / (lu * lw), -1.0, 1.0));
      record.first_neighbour = placed[0];
      record.second_neighbour = placed[1];
    } else {
      // The widest gap between neighbours, preferring one not bounded by
      // an atom shared between rings, is where new neighbours go.
      std::vector<std::pair<double, std::uint64_t>> around;
      for (std::size_t i = 0; i < placed.size(); ++i) {
        around.emplace_back(std::atan2(offsets[i].y, offsets[i].x), placed[i]);
      }
      std::sort(around.begin(), around.end());
      std::vector<std::tuple<double, std::uint64_t, std::uint64_t>> gaps;
      for (std::size_t i = 0; i + 1 < around.size(); ++i) {
        gaps.emplace_back(around[i + 1].first - around[i].first, around[i].second,
                          around[i + 1].second);
      }
      // Closes the circle from the last direction back to the first. Neighbours at 0, 90 and 180
      // degrees give gaps of 90 and 90, and this one adds 0 - 180 + 360 = 180.
      gaps.emplace_back(around.front().first - around.back().first + 2.0 * kPi,
                        around.back().second, around.front().second);
      std::sort(gaps.begin(), gaps.end());
      const core::RingInfo& rings = *fragment.ring_info;
      auto chosen = gaps.rbegin();
      // Runs from the widest gap down and takes the first whose two bounding atoms are each in at
      // most one ring. If there is none, the widest gap stays chosen.
      for (auto gap = gaps.rbegin(); gap != gaps.rend(); ++gap) {
        if (ring_membership_count(rings, std::get<1>(*gap)) <= 1 &&
            ring_membership_count(rings, std::get<2>(*gap)) <= 1) {
          chosen = gap;
          break;
        }
      }
      // A turn of 1 goes counterclockwise, so the atom that starts the gap must be the second
      // neighbour and the one that ends it the first. For the 180-degree gap from 180 to 0, a
      // single pending atom is turned by 90 from the start and lands at 270.
      record.turn = 1;
      record.first_neighbour = std::get<2>(*chosen);
      record.second_neighbour = std::get<1>(*chosen);
      record.angle = 2.0 * kPi - std::get<0>(*chosen);
    }
  }
  return {};
}

namespace {

// Lays the ring in with the i-th ring atom at `point_of(i)`.
template <class PointOf>
void embed_ring_at(EmbeddedFragment& fragment, std::span<const std::uint64_t> ring,
                   const PointOf& point_of) {
  const std::size_t n = ring.size();
  // A six-membered ring gives (1 - 2/6) * 180 = 120 degrees and a three-membered one 60. The value
  // comes from the ring size alone, even if the given points do not form a regular polygon.
  const double interior = (1.0 - 2.0 / static_cast<double>(n)) * kPi;
  // The first atom's predecessor is the last one, which closes the ring. The ring must not be
  // empty, or this index would be out of range.
  std::uint64_t previous = ring[n - 1];
  // Records stay where they are as others are added.
  EmbeddedAtom* last = nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t r = ring[i];
    // Each atom's successor is filled in one step late, when the loop reaches it; the last atom
    // gets its successor after the loop.
    if (last != nullptr) last->second_neighbour = r;
    // Creates the record or reuses an existing one. Every field set below is overwritten, so an
    // atom that was already in the fragment loses its earlier geometry and its fixed mark.
    EmbeddedAtom& record = fragment.atoms[r];
    record.position = point_of(i);
    record.angle = interior;
    record.first_neighbour = previous;
    record.second_neighbour.reset();
    record.stereo_neighbour.reset();
    // No direction is chosen yet, so the first atom attached here decides the side. The zero
    // normal does no harm, because the positive angle makes embed_neighbour use rotation.
    record.turn = 0;
    record.normal = {0.0, 0.0};
    record.clockwise = true;
    record.fixed = false;
    // The pending list is left empty, so it has to be filled again before anything can grow from a
    // ring atom.
    record.pending.clear();
    record.crowding = -1.0;
    previous = r;
    last = &record;
  }
  last->second_neighbour = ring[0];
}

}  // namespace

// Every ring atom needs an entry in the map; at() throws for a missing one.
void embed_ring_from_coordinates(EmbeddedFragment& fragment, std::span<const std::uint64_t> ring,
                                 const CoordinateMap& coordinates) {
  embed_ring_at(fragment, ring, [&](std::size_t i) { return coordinates.at(ring[i]); });
}

// The points are indexed without a check, so there must be at least as many as ring atoms.
void embed_ring_from_coordinates(EmbeddedFragment& fragment, std::span<const std::uint64_t> ring,
                                 std::span<const Point2D> points) {
  embed_ring_at(fragment, ring, [&](std::size_t i) { return points[i]; });
}

}  // namespace tarvex::depict
