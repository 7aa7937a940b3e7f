#include "depict/ring_system_layout.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <optional>
#include <span>
#include <utility>

#include "depict/depiction_rank.hpp"
#include "depict/fragment_merge.hpp"
#include "depict/ring_system_penalty.hpp"
#include "depict/template_placement.hpp"

namespace tarvex::depict {

namespace {

using Ring = std::vector<std::uint64_t>;

bool layout_contains(const std::vector<std::uint64_t>& list, std::uint64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool layout_contains(core::RingRows::Row list, std::uint64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A ring of the ring information as a list of its own.
Ring ring_atoms(const core::RingInfo& info, std::uint64_t ring) {
  const core::RingRows::Row row = info.atom_rings[ring];
  return Ring(row.begin(), row.end());
}

// The same into a list kept by the caller, so that a loop over rings reuses
// one allocation.
void load_ring_atoms(const core::RingInfo& info, std::uint64_t ring, Ring& atoms) {
  const core::RingRows::Row row = info.atom_rings[ring];
  atoms.assign(row.begin(), row.end());
}

// The rings sharing an atom with `ring`, ascending. `seen` holds, per ring,
// the last ring whose neighbours were listed with it, so that each is
// listed once without sorting the many repeats of a ring system whose atoms
// lie in many rings.
void overlapping_rings(const core::RingInfo& info, std::uint64_t ring,
                       std::vector<std::uint64_t>& seen, std::vector<std::uint64_t>& found) {
  found.clear();
  for (const std::uint64_t atom : info.atom_rings[ring]) {
    if (atom >= info.atom_members.size()) continue;
    for (const std::uint64_t other : info.atom_members[atom]) {
      if (other == ring || seen[other] == ring) continue;
      seen[other] = ring;
      found.push_back(other);
    }
  }
  std::sort(found.begin(), found.end());
}

// A regular polygon of n corners with sides of 1.5 around the origin, the
// first corner on the positive x axis, the rest counter-clockwise.
void regular_polygon(std::size_t n, std::vector<Point2D>& points) {
  const double theta = 2.0 * std::numbers::pi / static_cast<double>(n);
  const double radius = kBondLength / std::sqrt(2.0 * (1.0 - std::cos(theta)));
  points.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double angle = static_cast<double>(i) * theta;
    points[i] = {radius * std::cos(angle), radius * std::sin(angle)};
  }
}

// Ring sizes up to this have their regular polygon kept with the thread:
// the same few sizes come back in nearly every molecule.
constexpr std::size_t kKeptPolygonSize = 64;

// A ring's polygon, its points in ring order: the regular polygon, with a
// corner folded in at a ring double bond whose configuration puts its
// reference atoms on the other side from the regular shape.
std::vector<Point2D> ring_polygon(const model::TopologyBlock& topology, core::RingRows::Row ring) {
  const std::size_t n = ring.size();
  std::vector<Point2D> points;
  if (n <= kKeptPolygonSize) {
    thread_local std::vector<std::vector<Point2D>> kept(kKeptPolygonSize + 1);
    if (kept[n].size() != n) regular_polygon(n, kept[n]);
    points = kept[n];
  } else {
    regular_polygon(n, points);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t from = ring[i];
    const std::uint64_t to = ring[(i + 1) % n];
    const model::Bond* bond = nullptr;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, from)) {
      if (entry.neighbor.value == to) {
        bond = &topology.bonds[entry.bond.index()];
        break;
      }
    }
    if (bond == nullptr || bond->order != model::BondOrder::Double) continue;
    if (static_cast<std::uint64_t>(bond->stereo) <= 1 || bond->stereo_atoms.size() != 2) continue;
    const bool first_inside = layout_contains(ring, bond->stereo_atoms[0].value);
    const bool second_inside = layout_contains(ring, bond->stereo_atoms[1].value);
    const bool trans =
        bond->stereo == model::BondStereo::E || bond->stereo == model::BondStereo::Trans;
    if (trans == (first_inside == second_inside)) {
      points[i] = reflect_point_across_line(points[i], points[(i + n - 1) % n],
                                            points[(i + 1) % n]);
    }
  }
  return points;
}

// The rings that stay after peeling, again and again, the first ring that
// hangs on the others by one atom or by one bond.
std::vector<std::uint64_t> core_rings(const model::TopologyBlock& topology,
                                      const core::RingInfo& info,
                                      const std::vector<std::uint64_t>& system) {
  std::vector<bool> peeled(system.size(), false);
  while (true) {
    bool peeled_one = false;
    for (std::size_t i = 0; i < system.size() && !peeled_one; ++i) {
      if (peeled[i]) continue;
      std::vector<std::uint64_t> shared;
      for (const std::uint64_t atom : info.atom_rings[system[i]]) {
        for (std::size_t j = 0; j < system.size(); ++j) {
          if (j == i || peeled[j]) continue;
          if (layout_contains(info.atom_rings[system[j]], atom)) {
            if (!layout_contains(shared, atom)) shared.push_back(atom);
            break;
          }
        }
      }
      bool peelable = shared.size() == 1;
      if (shared.size() == 2) {
        for (const model::AdjacencyEntry& entry :
             model::adjacency_neighbors(topology.adjacency, shared[0])) {
          if (entry.neighbor.value == shared[1]) peelable = true;
        }
      }
      if (peelable) {
        peeled[i] = true;
        peeled_one = true;
      }
    }
    if (!peeled_one) break;
  }
  std::vector<std::uint64_t> core;
  for (std::size_t i = 0; i < system.size(); ++i) {
    if (!peeled[i]) core.push_back(system[i]);
  }
  return core;
}

// Points per bond length of departure from the standard bond length, when
// bridge paths are compared: a substituent left without room (100) still
// outweighs a bridge three bond lengths too short or long in all.
constexpr double kStretchWeight = 30.0;

std::uint64_t branched_atom_count(const model::TopologyBlock& topology, core::RingRows::Row ring) {
  std::uint64_t count = 0;
  for (const std::uint64_t atom : ring) {
    if (atom_degree(topology, atom) >= 3) ++count;
  }
  return count;
}

// A join atom's bounding neighbours after a ring is added around it: the
// neighbour the two records share stops bounding the summed angle and is
// replaced by the ring's other neighbour; an empty slot takes the ring's
// single known neighbour.
void merge_join_neighbours(EmbeddedAtom& s, const EmbeddedAtom& r) {
  auto& sf = s.first_neighbour;
  auto& ss = s.second_neighbour;
  const auto& rf = r.first_neighbour;
  const auto& rs = r.second_neighbour;
  if (sf && rf && *sf == *rf) {
    sf = rs;
  } else if (sf && rs && *sf == *rs) {
    sf = rf;
  } else if (!sf && !rf) {
    sf = rs;
  } else if (!sf && !rs) {
    sf = rf;
  } else if (ss && rf && *ss == *rf) {
    ss = rs;
  } else if (ss && rs && *ss == *rs) {
    ss = rf;
  } else if (sf && !ss && rf && !rs) {
    ss = rf;
  } else if (sf && !ss && !rf && rs) {
    ss = rs;
  }
}

// A ring that shares a run of three or more atoms with those placed adds a
// bridge: its new atoms join the two ends of the run. Its regular polygon
// would put them on top of an existing bridge as often as not, so the
// bridge is drawn as the best of several paths between its ends: the
// polygon on either side; the circular arcs with standard bonds on either
// side; and arcs from nearly flat (never quite straight: an atom at the
// middle of its neighbours has no side to be pushed to) to deep on either
// side.
// The drawing that scores best wins, its ring bonds' departure from the
// standard length (beyond 5%) counting `kStretchWeight` points per bond
// length; the earlier one on a tie. A path with an atom on top of another
// atom, or one that draws a stereo double bond of the ring against its
// configuration, is never taken.
void place_bridge(const EmbeddedFragment& fragment, EmbeddedFragment& grown, const Ring& ring,
                  std::uint64_t s0, std::uint64_t s1) {
  const std::size_t n = ring.size();
  // The single run of new atoms, from the atom after a placed one.
  std::size_t start = n;
  std::size_t runs = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const bool is_new = !fragment.holds(ring[k]);
    const bool previous_new = !fragment.holds(ring[(k + n - 1) % n]);
    if (is_new && !previous_new) {
      start = k;
      ++runs;
    }
  }
  std::vector<std::uint64_t> bridge;
  if (runs == 1) {
    for (std::size_t k = start; !fragment.holds(ring[k % n]); ++k) bridge.push_back(ring[k % n]);
  }
  struct Candidate {
    std::vector<Point2D> points;
    std::uint64_t penalty = 0;
    double stretch = 0.0;
    // No bridge atom on top of another atom.
    bool usable = true;
    [[nodiscard]] double total() const { return static_cast<double>(penalty) + kStretchWeight * stretch; }
  };
  const model::TopologyBlock& topology = *fragment.topology;
  const Sketch base = sketch_of(fragment);
  // Per ring place, filled once the bridge is known: its place on the
  // bridge, or (for any other atom) its placed position.
  constexpr std::size_t kOffBridge = ~std::size_t{0};
  std::vector<std::size_t> on_bridge;
  std::vector<std::optional<Point2D>> placed_at;
  // Where the atom at a ring place is drawn with a candidate path: a bridge
  // atom at its point on the path, any other at its placed position.
  auto locate = [&](const Candidate& candidate, std::size_t k) -> std::optional<Point2D> {
    if (on_bridge[k] != kOffBridge) return candidate.points[on_bridge[k]];
    return placed_at[k];
  };
  auto measure_stretch = [&](Candidate& candidate) {
    candidate.stretch = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      const auto pa = locate(candidate, k);
      const auto pb = locate(candidate, (k + 1) % n);
      // Departures within 5% of a bond do not show in a drawing.
      if (!pa || !pb) continue;
      const double off = std::abs((*pa - *pb).length() - kBondLength);
      if (off > 0.05 * kBondLength) candidate.stretch += off;
    }
  };
  // A path must draw each stereo double bond of the ring with its
  // configuration: the ring neighbours of its ends on the same side for a
  // cis pair of ring neighbours, on opposite sides for a trans pair.
  auto keeps_double_bond_stereo = [&](const Candidate& candidate) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t a = ring[k];
      const std::uint64_t b = ring[(k + 1) % n];
      if (on_bridge[k] == kOffBridge && on_bridge[(k + 1) % n] == kOffBridge) continue;
      const model::Bond* bond = nullptr;
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
        if (entry.neighbor.value == b) bond = &topology.bonds[entry.bond.index()];
      }
      if (bond == nullptr || bond->order != model::BondOrder::Double) continue;
      if (static_cast<std::uint64_t>(bond->stereo) <= 1 || bond->stereo_atoms.size() != 2) continue;
      const bool trans = bond->stereo == model::BondStereo::E || bond->stereo == model::BondStereo::Trans;
      // Stereo atoms are listed for the bond's begin, then its end.
      const std::uint64_t before = ring[(k + n - 1) % n];
      const std::uint64_t after = ring[(k + 2) % n];
      const std::uint64_t ref_a = bond->begin.value == a ? bond->stereo_atoms[0].value
                                                          : bond->stereo_atoms[1].value;
      const std::uint64_t ref_b = bond->begin.value == a ? bond->stereo_atoms[1].value
                                                          : bond->stereo_atoms[0].value;
      const bool ring_trans = trans == ((ref_a == before) == (ref_b == after));
      const auto pa = locate(candidate, k);
      const auto pb = locate(candidate, (k + 1) % n);
      const auto pbefore = locate(candidate, (k + n - 1) % n);
      const auto pafter = locate(candidate, (k + 2) % n);
      if (!pa || !pb || !pbefore || !pafter) continue;
      const Point2D axis = *pb - *pa;
      const double side = cross(axis, *pbefore - *pa) * cross(axis, *pafter - *pa);
      if (side == 0.0 || (side < 0.0) != ring_trans) return false;
    }
    return true;
  };
  std::optional<FocusedPenalty> focused;
  // Scores a candidate whose stretch is measured; a path that is never
  // taken is not scored.
  auto judge = [&](Candidate& candidate) {
    for (std::size_t k = 0; k < bridge.size() && candidate.usable; ++k) {
      for (const auto& [index, position] : base) {
        if ((position - candidate.points[k]).length_squared() < 0.04) candidate.usable = false;
      }
      for (std::size_t j = 0; j < bridge.size(); ++j) {
        if (j != k && (candidate.points[j] - candidate.points[k]).length_squared() < 0.04) {
          candidate.usable = false;
        }
      }
    }
    if (!candidate.usable || !keeps_double_bond_stereo(candidate)) {
      candidate.usable = false;
      return;
    }
    // The bridge atoms are new to the sketch: what involves placed atoms
    // alone is scored once for every path.
    if (!focused) focused.emplace(topology, base, bridge);
    candidate.penalty = (*focused)(candidate.points);
  };
  auto score_of_grown = [&](const EmbeddedFragment& polygon) {
    std::vector<std::uint64_t> atoms;
    std::vector<Point2D> points;
    for (const auto& [index, record] : polygon.atoms) {
      if (fragment.holds(index)) continue;
      atoms.push_back(index);
      points.push_back(record.position);
    }
    return system_penalty(topology, with_atoms(base, atoms, points));
  };
  if (bridge.empty()) {
    // Not a single run: only the side of the polygon is chosen.
    const std::uint64_t as_is = score_of_grown(grown);
    if (as_is == 0) return;
    EmbeddedFragment mirrored = grown;
    mirror_fragment(mirrored, fragment.atoms.at(s0).position, fragment.atoms.at(s1).position);
    if (score_of_grown(mirrored) < as_is) grown = std::move(mirrored);
    return;
  }
  on_bridge.assign(n, kOffBridge);
  placed_at.assign(n, std::nullopt);
  for (std::size_t k = 0; k < n; ++k) {
    const auto found = std::find(bridge.begin(), bridge.end(), ring[k]);
    if (found != bridge.end()) {
      on_bridge[k] = static_cast<std::size_t>(found - bridge.begin());
      continue;
    }
    const auto placed = fragment.atoms.find(ring[k]);
    if (placed != fragment.atoms.end()) placed_at[k] = placed->second.position;
  }
  const std::uint64_t before = ring[(start + n - 1) % n];
  const std::uint64_t after = ring[(start + bridge.size()) % n];
  const Point2D p0 = fragment.atoms.at(before).position;
  const Point2D p1 = fragment.atoms.at(after).position;
  const Point2D chord = p1 - p0;
  const Point2D across{-chord.y, chord.x};
  std::vector<Candidate> candidates;
  for (const bool mirror : {false, true}) {
    Candidate polygon;
    for (const std::uint64_t atom : bridge) {
      const Point2D at = grown.atoms.at(atom).position;
      polygon.points.push_back(mirror ? reflect_point_across_line(at, fragment.atoms.at(s0).position,
                                                                  fragment.atoms.at(s1).position)
                                      : at);
    }
    candidates.push_back(std::move(polygon));
  }
  // A polygon that closes on the placed atoms with standard bonds and keeps
  // a bond length's room from them (peri-fused rings) is kept without
  // looking further.
  measure_stretch(candidates[0]);
  if (candidates[0].stretch < 0.01) {
    bool clear = true;
    for (std::size_t k = 0; k < bridge.size() && clear; ++k) {
      for (const auto& [index, record] : fragment.atoms) {
        if ((record.position - candidates[0].points[k]).length_squared() < 1.0) clear = false;
      }
    }
    if (clear) return;
  }
  judge(candidates[0]);
  // Circular arcs on either side whose every bond is the standard length.
  const double span = chord.length();
  const auto bonds = static_cast<double>(bridge.size() + 1);
  if (span > kCoincident && span < bonds * kBondLength) {
    // The arc's central angle phi: span * sin(phi / 2n) / sin(phi / 2) is
    // one bond length, and grows with phi.
    auto bond_of = [&](double phi) { return span * std::sin(phi / (2.0 * bonds)) / std::sin(phi / 2.0); };
    double low = 1e-6;
    double high = 2.0 * std::numbers::pi - 1e-6;
    for (int step = 0; step < 60; ++step) {
      const double mid = 0.5 * (low + high);
      (bond_of(mid) < kBondLength ? low : high) = mid;
    }
    const double phi = 0.5 * (low + high);
    const double radius = span / (2.0 * std::sin(phi / 2.0));
    const Point2D middle = p0 + 0.5 * chord;
    const Point2D unit = (1.0 / span) * across;
    for (const double side : {1.0, -1.0}) {
      // The centre lies away from the bulge for arcs under a half turn.
      const Point2D centre = middle - (side * radius * std::cos(phi / 2.0)) * unit;
      const double turn = -side * phi / bonds;
      Candidate arc;
      Point2D offset = p0 - centre;
      for (std::size_t k = 0; k < bridge.size(); ++k) {
        offset = rotate(offset, turn);
        arc.points.push_back(centre + offset);
      }
      candidates.push_back(std::move(arc));
    }
  }
  const auto steps = static_cast<double>(bridge.size() + 1);
  for (const double depth : {0.03, -0.03, 0.25, -0.25, 0.5, -0.5, 0.8, -0.8}) {
    Candidate arc;
    for (std::size_t k = 0; k < bridge.size(); ++k) {
      const double t = static_cast<double>(k + 1) / steps;
      arc.points.push_back(p0 + t * chord + (depth * 4.0 * t * (1.0 - t)) * across);
    }
    candidates.push_back(std::move(arc));
  }
  // The polygon, the ring's own shape, keeps a head start of a quarter bond
  // length of stretch: another path must be clearly better to replace it.
  auto score = [&](std::size_t c) {
    return candidates[c].total() - (c == 0 ? 0.25 * kStretchWeight : 0.0);
  };
  std::optional<std::size_t> best;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    if (c > 0) {
      // A path whose stretch alone loses to the best so far is not scored.
      measure_stretch(candidates[c]);
      if (best && kStretchWeight * candidates[c].stretch >= score(*best) - 1e-9) {
        continue;
      }
      judge(candidates[c]);
    }
    if (!candidates[c].usable) continue;
    if (!best || score(c) < score(*best) - 1e-9) best = c;
  }
  if (!best || *best == 0) return;
  for (std::size_t k = 0; k < bridge.size(); ++k) {
    EmbeddedAtom& record = grown.atoms.at(bridge[k]);
    record.position = candidates[*best].points[k];
  }
  // The angle a bridge atom spans between its ring neighbours, as drawn.
  for (std::size_t k = 0; k < bridge.size(); ++k) {
    const Point2D at = grown.atoms.at(bridge[k]).position;
    const Point2D u = (k == 0 ? p0 : grown.atoms.at(bridge[k - 1]).position) - at;
    const Point2D w = (k + 1 == bridge.size() ? p1 : grown.atoms.at(bridge[k + 1]).position) - at;
    const double lengths = u.length() * w.length();
    if (lengths > kCoincident) {
      grown.atoms.at(bridge[k]).angle = std::acos(std::clamp(dot(u, w) / lengths, -1.0, 1.0));
    }
  }
}

std::expected<void, DepictError> grow_ring_by_ring(EmbeddedFragment& fragment,
                                                   const std::vector<std::uint64_t>& system,
                                                   const std::vector<std::vector<Point2D>>& polygons,
                                                   std::vector<bool>& placed,
                                                   std::uint64_t system_size,
                                                   bool* bridged = nullptr) {
  const core::RingInfo& info = *fragment.ring_info;
  // The atoms of the placed rings, and per ring of the system how many of
  // its atoms are among them, kept up to date as rings are placed.
  constexpr std::size_t kOutside = ~std::size_t{0};
  std::vector<std::size_t> system_place(info.atom_rings.size(), kOutside);
  for (std::size_t i = 0; i < system.size(); ++i) system_place[system[i]] = i;
  std::vector<char> is_present(fragment.topology->atoms.size(), 0);
  std::vector<std::size_t> shared_count(system.size(), 0);
  auto mark_placed = [&](std::size_t i) {
    for (const std::uint64_t atom : info.atom_rings[system[i]]) {
      if (is_present[atom] != 0) continue;
      is_present[atom] = 1;
      if (atom >= info.atom_members.size()) continue;
      for (const std::uint64_t ring : info.atom_members[atom]) {
        if (system_place[ring] != kOutside) ++shared_count[system_place[ring]];
      }
    }
  };
  for (std::size_t i = 0; i < system.size(); ++i) {
    if (placed[i]) mark_placed(i);
  }
  std::vector<std::uint64_t> chosen_shared;
  Ring ring;
  // Each ring is laid out on its own before it joins; one fragment serves
  // every ring in turn.
  EmbeddedFragment grown = empty_fragment(*fragment.topology, info, fragment.ranks);
  while (fragment.atoms.size() < system_size) {
    std::size_t chosen = system.size();
    std::size_t chosen_count = 0;
    bool by_count = true;
    for (std::size_t i = 0; i < system.size(); ++i) {
      if (placed[i]) continue;
      if (shared_count[i] == 2) {
        chosen = i;
        by_count = false;
        break;
      }
      if (shared_count[i] > chosen_count) {
        chosen = i;
        chosen_count = shared_count[i];
      }
    }
    // Rings of a system are connected, so some ring always shares an atom;
    // a broken invariant ends the growth instead of looping.
    if (chosen == system.size()) break;
    load_ring_atoms(info, system[chosen], ring);
    chosen_shared.clear();
    for (const std::uint64_t atom : ring) {
      if (is_present[atom] != 0) chosen_shared.push_back(atom);
    }
    if (by_count) {
      // A shared run that wraps past the end of the ring's list is listed
      // from its start.
      std::size_t p = 0;
      while (p < chosen_shared.size() && chosen_shared[p] == ring[p]) ++p;
      if (p > 0 && p < chosen_shared.size()) {
        std::rotate(chosen_shared.begin(), chosen_shared.begin() + static_cast<std::ptrdiff_t>(p),
                    chosen_shared.end());
      }
    }
    grown.atoms.clear();
    embed_ring_from_coordinates(grown, ring, polygons[chosen]);
    const std::uint64_t s0 = chosen_shared.front();
    const std::uint64_t s1 = chosen_shared.back();
    if (chosen_shared.size() == 1) {
      auto transform = align_on_one_atom(fragment, grown, s0);
      if (!transform) return std::unexpected(std::move(transform.error()));
      transform_fragment(grown, *transform);
    } else {
      auto transform = align_on_two_atoms(fragment, grown, s0, s1);
      if (!transform) return std::unexpected(std::move(transform.error()));
      transform_fragment(grown, *transform);
      if (auto oriented = orient_by_crowding(fragment, grown, s0, s1); !oriented) return oriented;
      if (chosen_shared.size() >= 3) {
        place_bridge(fragment, grown, ring, s0, s1);
        if (bridged != nullptr) *bridged = true;
      }
    }
    const bool joinable = chosen_shared.size() <= 2;
    // New atoms move over: the ring's records are not needed after the
    // join.
    for (auto& [index, record] : grown.atoms) {
      const auto existing = fragment.atoms.find(index);
      if (existing == fragment.atoms.end()) {
        fragment.atoms.emplace(index, std::move(record));
        continue;
      }
      if (joinable && (index == s0 || index == s1)) {
        existing->second.angle += record.angle;
        merge_join_neighbours(existing->second, record);
      }
    }
    placed[chosen] = true;
    mark_placed(chosen);
  }
  return {};
}

// Bridged systems larger than this are drawn from the first choice only.
constexpr std::size_t kRetriedRings = 16;
constexpr std::size_t kRetriedAtoms = 160;
// Other first rings are tried only for crossings and blocked substituents,
// not for close pairs alone.
constexpr std::uint64_t kTroubled = 100;

// A system drawn ring by ring. The first ring is the one with the fewest
// branched atoms, then the larger one. When a bridged system's drawing has
// crossing bonds or substituents with no room, every other ring is tried
// as the first one and the best drawing kept, the earlier on a tie.
// `penalty_out` is the kept drawing's score for a bridged system, 0 for
// any other.
std::expected<EmbeddedFragment, DepictError> ring_by_ring(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    const std::vector<std::uint64_t>& system, const std::vector<std::vector<Point2D>>& polygons,
    std::uint64_t system_size, RankCache* ranks, std::uint64_t& penalty_out) {
  penalty_out = 0;
  std::size_t first = 0;
  std::uint64_t best_branched = 0;
  for (std::size_t i = 0; i < system.size(); ++i) {
    const core::RingRows::Row ring = ring_info.atom_rings[system[i]];
    const std::uint64_t branched = branched_atom_count(topology, ring);
    if (i == 0 || branched < best_branched ||
        (branched == best_branched && ring.size() > ring_info.atom_rings[system[first]].size())) {
      first = i;
      best_branched = branched;
    }
  }
  bool bridged = false;
  auto draw_from = [&](std::size_t start) -> std::expected<EmbeddedFragment, DepictError> {
    EmbeddedFragment fragment = empty_fragment(topology, ring_info, ranks);
    std::vector<bool> placed(system.size(), false);
    embed_ring_from_coordinates(fragment, ring_atoms(ring_info, system[start]), polygons[start]);
    placed[start] = true;
    if (auto grown = grow_ring_by_ring(fragment, system, polygons, placed, system_size, &bridged);
        !grown) {
      return std::unexpected(std::move(grown.error()));
    }
    return fragment;
  };
  auto best = draw_from(first);
  if (!best || !bridged) return best;
  std::uint64_t best_penalty = system_penalty(topology, sketch_of(*best));
  penalty_out = best_penalty;
  if (system.size() > kRetriedRings || system_size > kRetriedAtoms) return best;
  for (std::size_t start = 0; start < system.size() && best_penalty >= kTroubled; ++start) {
    if (start == first) continue;
    auto other = draw_from(start);
    if (!other) return other;
    const std::uint64_t penalty = system_penalty(topology, sketch_of(*other));
    if (penalty < best_penalty) {
      best_penalty = penalty;
      penalty_out = penalty;
      best = std::move(other);
    }
  }
  return best;
}

}  // namespace

std::vector<std::vector<std::uint64_t>> find_ring_systems(const core::RingInfo& ring_info) {
  const std::uint64_t count = ring_info.atom_rings.size();
  std::vector<std::vector<std::uint64_t>> systems;
  std::vector<char> visited(count, 0);
  std::vector<std::uint64_t> seen(count, count);
  // Depth first, rings listed as first reached: an explicit stack of frames
  // (the start of the ring's overlapping rings in one shared list, the next
  // one to try); a frame's rings sit at the end of the list while it is on
  // the stack.
  struct Frame {
    std::size_t start;
    std::size_t next;
  };
  std::vector<Frame> stack;
  std::vector<std::uint64_t> neighbours;
  std::vector<std::uint64_t> found;
  auto push = [&](std::uint64_t ring) {
    overlapping_rings(ring_info, ring, seen, found);
    stack.push_back({neighbours.size(), neighbours.size()});
    neighbours.insert(neighbours.end(), found.begin(), found.end());
  };
  for (std::uint64_t root = 0; root < count; ++root) {
    if (visited[root] != 0) continue;
    std::vector<std::uint64_t> system;
    visited[root] = 1;
    system.push_back(root);
    push(root);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next >= neighbours.size()) {
        neighbours.resize(frame.start);
        stack.pop_back();
        continue;
      }
      const std::uint64_t ring = neighbours[frame.next++];
      if (visited[ring] != 0) continue;
      visited[ring] = 1;
      system.push_back(ring);
      push(ring);
    }
    systems.push_back(std::move(system));
  }
  return systems;
}

std::expected<std::vector<EmbeddedFragment>, DepictError> build_ring_system_fragments(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    const CoordinateMap& coordinate_map, bool use_ring_templates,
    const RingTemplateLibrary& templates, RankCache* ranks) {
  std::vector<EmbeddedFragment> fragments;
  if (ring_info.atom_rings.empty()) return fragments;
  for (const std::vector<std::uint64_t>& system : find_ring_systems(ring_info)) {
    const std::vector<std::uint64_t> atoms = ring_system_atoms(ring_info, system);
    std::uint64_t mapped = 0;
    for (const std::uint64_t atom : atoms) {
      if (coordinate_map.contains(atom)) ++mapped;
    }
    std::vector<std::vector<Point2D>> polygons;
    polygons.reserve(system.size());
    for (const std::uint64_t ring : system) {
      polygons.push_back(ring_polygon(topology, ring_info.atom_rings[ring]));
    }
    // The system from a template of the whole, else from a template of its
    // core with the peeled rings grown on; nothing when neither matches.
    auto from_templates = [&](const RingTemplateLibrary& library)
        -> std::expected<std::optional<EmbeddedFragment>, DepictError> {
      EmbeddedFragment drawn = empty_fragment(topology, ring_info, ranks);
      if (system.size() >= 2 || ring_info.atom_rings[system[0]].size() > 8) {
        auto placed = place_ring_system_from_template(drawn, atoms, library);
        if (!placed) return std::unexpected(std::move(placed.error()));
        if (*placed) return std::optional<EmbeddedFragment>(std::move(drawn));
      }
      const std::vector<std::uint64_t> core = core_rings(topology, ring_info, system);
      if (core.size() < 2 || core.size() >= system.size()) return std::nullopt;
      auto placed =
          place_ring_system_from_template(drawn, ring_system_atoms(ring_info, core), library);
      if (!placed) return std::unexpected(std::move(placed.error()));
      if (!*placed) return std::nullopt;
      std::vector<bool> done(system.size(), false);
      for (std::size_t i = 0; i < system.size(); ++i) done[i] = layout_contains(core, system[i]);
      if (auto grown = grow_ring_by_ring(drawn, system, polygons, done, atoms.size()); !grown) {
        return std::unexpected(std::move(grown.error()));
      }
      return std::optional<EmbeddedFragment>(std::move(drawn));
    };
    std::optional<EmbeddedFragment> chosen;
    if (use_ring_templates && mapped < 2) {
      auto drawn = from_templates(templates);
      if (!drawn) return std::unexpected(std::move(drawn.error()));
      chosen = std::move(*drawn);
    }
    if (!chosen) {
      std::uint64_t penalty = 0;
      auto drawn =
          ring_by_ring(topology, ring_info, system, polygons, atoms.size(), ranks, penalty);
      if (!drawn) return std::unexpected(std::move(drawn.error()));
      chosen = std::move(*drawn);
      // A bridged or caged system that ring-by-ring growth cannot draw
      // without crossings or crowded substituents is looked up in the
      // template library even when templates were not asked for: a picture
      // with crossing bonds is never what a caller wants.
      if (!use_ring_templates && mapped < 2 && system.size() >= 2) {
        if (penalty >= kTroubled) {
          auto library = load_ring_templates();
          if (library) {
            auto fallback = from_templates(**library);
            if (!fallback) return std::unexpected(std::move(fallback.error()));
            if (*fallback && system_penalty(topology, sketch_of(**fallback)) < penalty) {
              chosen = std::move(*fallback);
            }
          }
        }
      }
    }
    EmbeddedFragment& fragment = *chosen;
    if (auto done = rebuild_attach_points(fragment); !done) return std::unexpected(done.error());
    fragments.push_back(std::move(fragment));
  }
  return fragments;
}

}  // namespace tarvex::depict
