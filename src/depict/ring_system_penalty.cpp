#include "depict/ring_system_penalty.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/thread_rows.hpp"

namespace tarvex::depict {

namespace {

// Whether `p` lies within half a bond of the segment a-b.
bool near_segment(Point2D p, Point2D a, Point2D b) {
  const Point2D ab = b - a;
  const double t = std::clamp(dot(p - a, ab) / ab.length_squared(), 0.0, 1.0);
  return (p - (a + t * ab)).length_squared() < 0.5625;
}

bool close_pair(Point2D a, Point2D b) { return (a - b).length_squared() < 0.25; }

// The tip of an atom's leaving direction: the middle of the widest gap
// between its bonds in the sketch (directions in adjacency order), one bond
// length out.
Point2D leaving_tip(Point2D position, std::vector<double>& angles) {
  std::sort(angles.begin(), angles.end());
  double widest = angles.front() + 2.0 * std::numbers::pi - angles.back();
  double middle = angles.back() + 0.5 * widest;
  for (std::size_t k = 0; k + 1 < angles.size(); ++k) {
    if (angles[k + 1] - angles[k] > widest) {
      widest = angles[k + 1] - angles[k];
      middle = angles[k] + 0.5 * widest;
    }
  }
  return position + kBondLength * Point2D{std::cos(middle), std::sin(middle)};
}

std::size_t place_in(const Sketch& sketch, std::uint64_t atom) {
  const auto at = std::lower_bound(
      sketch.begin(), sketch.end(), atom,
      [](const std::pair<std::uint64_t, Point2D>& entry, std::uint64_t key) { return entry.first < key; });
  return at != sketch.end() && at->first == atom ? static_cast<std::size_t>(at - sketch.begin())
                                                 : sketch.size();
}

}  // namespace

Sketch sketch_of(const EmbeddedFragment& fragment) {
  Sketch sketch;
  sketch.reserve(fragment.atoms.size());
  for (const auto& [atom, record] : fragment.atoms) sketch.emplace_back(atom, record.position);
  return sketch;
}

Sketch with_atoms(Sketch sketch, std::span<const std::uint64_t> atoms,
                  std::span<const Point2D> points) {
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    const auto at = std::lower_bound(
        sketch.begin(), sketch.end(), atoms[k],
        [](const std::pair<std::uint64_t, Point2D>& entry, std::uint64_t key) { return entry.first < key; });
    if (at != sketch.end() && at->first == atoms[k]) {
      at->second = points[k];
    } else {
      sketch.emplace(at, atoms[k], points[k]);
    }
  }
  return sketch;
}

namespace {

bool boxes_apart(const SketchBond& a, const SketchBond& b) {
  return a.high_x < b.low_x || b.high_x < a.low_x || a.high_y < b.low_y || b.high_y < a.low_y;
}

bool share_an_end(const SketchBond& a, const SketchBond& b) {
  return a.first_atom == b.first_atom || a.first_atom == b.second_atom ||
         a.second_atom == b.first_atom || a.second_atom == b.second_atom;
}

// Coordinates below this leave a margin of a bond length around a box far
// beyond rounding: a point that far outside the box of a segment is not
// within half a bond of it.
constexpr double kBoxedRange = 1e6;

struct PenaltyStub {
  std::uint64_t atom;
  std::uint64_t count;
  Point2D from;
  Point2D to;
  // Checked against everything, not only against the focus.
  bool whole;
};

// The working rows of system_penalty, kept with the thread.
struct PenaltyRows {
  std::vector<char> in_focus;
  std::vector<std::size_t> focus_places;
  std::vector<SketchBond> segments;
  std::vector<char> focused_segment;
  std::vector<std::size_t> focused_segments;
  std::vector<PenaltyStub> stubs;
  std::vector<Point2D> offsets;
  std::vector<double> angles;
  // Per atom index, its place in the sketch (kNoPlace outside it); back to
  // kNoPlace after every call.
  std::vector<std::uint32_t> place_of_atom;
  // Segments by their low x, and places by x, for the sweeps.
  std::vector<std::uint32_t> segments_by_x;
  std::vector<double> segment_low_xs;
  std::vector<std::uint32_t> places_by_x;
  std::vector<double> place_xs;
  void release_large_rows() {
    release_if_large(in_focus, focus_places, segments, focused_segment, focused_segments, stubs,
                     offsets, angles, place_of_atom, segments_by_x, segment_low_xs, places_by_x,
                     place_xs);
  }
};

constexpr std::uint32_t kNoPlace = ~std::uint32_t{0};

// Sketches from this size on have their whole penalty found by sweeps along
// x instead of over every pair: the terms are whole numbers added up, so
// the order they are found in does not show, and every pair the sweeps pass
// over lies too far apart along x to count.
constexpr std::size_t kSweptSketch = 24;

}  // namespace

std::uint64_t system_penalty(const model::TopologyBlock& topology, const Sketch& sketch,
                             std::span<const std::uint64_t> focus) {
  const ThreadRows<PenaltyRows> rows;
  // Places are looked up through a row by atom when the sketch holds atoms
  // of the topology only; the first place of an atom listed twice, as a
  // search of the sorted list finds it.
  std::vector<std::uint32_t>& place_of_atom = rows->place_of_atom;
  const std::uint64_t row_size = topology.atoms.size();
  const bool by_row = sketch.size() < kNoPlace &&
                      std::all_of(sketch.begin(), sketch.end(),
                                  [&](const auto& entry) { return entry.first < row_size; });
  if (by_row) {
    if (place_of_atom.size() < row_size) place_of_atom.resize(row_size, kNoPlace);
    for (std::size_t place = sketch.size(); place-- > 0;) {
      place_of_atom[sketch[place].first] = static_cast<std::uint32_t>(place);
    }
  }
  auto place_of = [&](std::uint64_t atom) -> std::size_t {
    if (!by_row) return place_in(sketch, atom);
    if (atom >= row_size || place_of_atom[atom] == kNoPlace) return sketch.size();
    return place_of_atom[atom];
  };
  // Focus atoms are marked by their place in the sketch, and each term is
  // visited from a focus atom or bond.
  const bool all = focus.empty();
  std::vector<char>& in_focus = rows->in_focus;
  in_focus.assign(sketch.size(), all ? 1 : 0);
  std::vector<std::size_t>& focus_places = rows->focus_places;
  focus_places.clear();
  for (const std::uint64_t atom : focus) {
    const std::size_t place = place_of(atom);
    if (place == sketch.size() || in_focus[place] != 0) continue;
    in_focus[place] = 1;
    focus_places.push_back(place);
  }
  std::vector<SketchBond>& segments = rows->segments;
  std::vector<char>& focused_segment = rows->focused_segment;
  std::vector<std::size_t>& focused_segments = rows->focused_segments;
  std::vector<PenaltyStub>& stubs = rows->stubs;
  std::vector<Point2D>& offsets = rows->offsets;
  std::vector<double>& angles = rows->angles;
  segments.clear();
  focused_segment.clear();
  focused_segments.clear();
  stubs.clear();
  bool boxed = true;
  for (std::size_t place = 0; place < sketch.size(); ++place) {
    const auto& [atom, position] = sketch[place];
    boxed = boxed && std::abs(position.x) < kBoxedRange && std::abs(position.y) < kBoxedRange;
    std::uint64_t leaving = 0;
    bool touches_focus = in_focus[place] != 0;
    offsets.clear();
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      const std::uint64_t other = entry.neighbor.value;
      const std::size_t other_place = place_of(other);
      if (other_place == sketch.size()) {
        ++leaving;
        continue;
      }
      const bool other_focus = !all && in_focus[other_place] != 0;
      touches_focus = touches_focus || other_focus;
      offsets.push_back(sketch[other_place].second - position);
      if (other > atom) {
        const bool focused = all || other_focus || in_focus[place] != 0;
        if (focused) focused_segments.push_back(segments.size());
        segments.push_back(sketch_bond(atom, other, position, sketch[other_place].second));
        focused_segment.push_back(focused ? 1 : 0);
      }
    }
    // Directions are measured only for atoms with a bond leaving the sketch.
    if (leaving == 0 || offsets.empty()) continue;
    angles.clear();
    for (const Point2D d : offsets) angles.push_back(std::atan2(d.y, d.x));
    stubs.push_back({atom, leaving, position, leaving_tip(position, angles), touches_focus});
  }
  if (by_row) {
    for (const auto& [atom, position] : sketch) place_of_atom[atom] = kNoPlace;
  }
  std::uint64_t penalty = 0;
  // Each pair of segments with a focused one once: from its focused member,
  // or from the earlier one when both are.
  auto count_crossing = [&](const SketchBond& a, const SketchBond& b) {
    if (boxes_apart(a, b) || share_an_end(a, b)) return;
    if (segments_properly_cross(a.first, a.second, b.first, b.second)) penalty += 10000;
  };
  if (all && boxed && sketch.size() >= kSweptSketch) {
    // Segments by low x: a pair overlaps along x only while the later one
    // starts before the earlier one ends.
    std::vector<std::uint32_t>& by_low_x = rows->segments_by_x;
    std::vector<double>& low_xs = rows->segment_low_xs;
    by_low_x.resize(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) by_low_x[i] = static_cast<std::uint32_t>(i);
    std::sort(by_low_x.begin(), by_low_x.end(), [&](std::uint32_t a, std::uint32_t b) {
      return segments[a].low_x < segments[b].low_x;
    });
    low_xs.resize(segments.size());
    double widest = 0.0;
    for (std::size_t k = 0; k < by_low_x.size(); ++k) {
      const SketchBond& segment = segments[by_low_x[k]];
      low_xs[k] = segment.low_x;
      widest = std::max(widest, segment.high_x - segment.low_x);
    }
    for (std::size_t k = 0; k < by_low_x.size(); ++k) {
      const SketchBond& segment = segments[by_low_x[k]];
      for (std::size_t l = k + 1; l < by_low_x.size() && low_xs[l] <= segment.high_x; ++l) {
        count_crossing(segment, segments[by_low_x[l]]);
      }
    }
    // Places by x: atoms a bond length beyond a stub's box along x, or half
    // a bond apart along x, take no part.
    std::vector<std::uint32_t>& by_x = rows->places_by_x;
    std::vector<double>& xs = rows->place_xs;
    by_x.resize(sketch.size());
    for (std::size_t i = 0; i < sketch.size(); ++i) by_x[i] = static_cast<std::uint32_t>(i);
    std::sort(by_x.begin(), by_x.end(), [&](std::uint32_t a, std::uint32_t b) {
      return sketch[a].second.x < sketch[b].second.x;
    });
    xs.resize(sketch.size());
    for (std::size_t k = 0; k < by_x.size(); ++k) xs[k] = sketch[by_x[k]].second.x;
    for (const PenaltyStub& stub : stubs) {
      const SketchBond reach = sketch_bond(stub.atom, stub.atom, stub.from, stub.to);
      bool blocked = false;
      // A segment that overlaps the reach along x ends at or after the
      // reach's low x, so it starts at most its width (with a bond of
      // margin for rounding) before it.
      const double from_x = reach.low_x - widest - kBondLength;
      for (std::size_t k = static_cast<std::size_t>(
               std::lower_bound(low_xs.begin(), low_xs.end(), from_x) - low_xs.begin());
           k < by_low_x.size() && low_xs[k] <= reach.high_x && !blocked; ++k) {
        const SketchBond& segment = segments[by_low_x[k]];
        if (segment.first_atom == stub.atom || segment.second_atom == stub.atom) continue;
        if (boxes_apart(reach, segment)) continue;
        blocked = segments_properly_cross(stub.from, stub.to, segment.first, segment.second);
      }
      const double low = reach.low_x - kBondLength;
      const double high = reach.high_x + kBondLength;
      for (std::size_t k = static_cast<std::size_t>(
               std::lower_bound(xs.begin(), xs.end(), low) - xs.begin());
           k < by_x.size() && xs[k] <= high && !blocked; ++k) {
        const auto& [atom, p] = sketch[by_x[k]];
        if (atom == stub.atom) continue;
        if (p.y < reach.low_y - kBondLength || p.y > reach.high_y + kBondLength) continue;
        blocked = near_segment(p, stub.from, stub.to);
      }
      if (blocked) penalty += 100 * stub.count;
    }
    for (std::size_t k = 0; k < by_x.size(); ++k) {
      for (std::size_t l = k + 1; l < by_x.size() && xs[l] - xs[k] < 0.5; ++l) {
        penalty += close_pair(sketch[by_x[k]].second, sketch[by_x[l]].second) ? 20 : 0;
      }
    }
    return penalty;
  }
  for (const std::size_t i : focused_segments) {
    const SketchBond& segment = segments[i];
    if (!all) {
      for (std::size_t j = 0; j < i; ++j) {
        if (focused_segment[j] == 0) count_crossing(segment, segments[j]);
      }
    }
    for (std::size_t j = i + 1; j < segments.size(); ++j) count_crossing(segment, segments[j]);
  }
  for (const PenaltyStub& stub : stubs) {
    const SketchBond reach = sketch_bond(stub.atom, stub.atom, stub.from, stub.to);
    bool blocked = false;
    auto blocks_by_segment = [&](std::size_t i) {
      const SketchBond& segment = segments[i];
      if (segment.first_atom == stub.atom || segment.second_atom == stub.atom) return false;
      if (boxes_apart(reach, segment)) return false;
      return segments_properly_cross(stub.from, stub.to, segment.first, segment.second);
    };
    auto blocks_by_atom = [&](std::size_t place) {
      if (sketch[place].first == stub.atom) return false;
      const Point2D p = sketch[place].second;
      if (boxed && (p.x < reach.low_x - kBondLength || p.x > reach.high_x + kBondLength ||
                    p.y < reach.low_y - kBondLength || p.y > reach.high_y + kBondLength)) {
        return false;
      }
      return near_segment(p, stub.from, stub.to);
    };
    if (stub.whole) {
      for (std::size_t i = 0; i < segments.size() && !blocked; ++i) blocked = blocks_by_segment(i);
      for (std::size_t place = 0; place < sketch.size() && !blocked; ++place) {
        blocked = blocks_by_atom(place);
      }
    } else {
      for (std::size_t k = 0; k < focused_segments.size() && !blocked; ++k) {
        blocked = blocks_by_segment(focused_segments[k]);
      }
      for (std::size_t k = 0; k < focus_places.size() && !blocked; ++k) {
        blocked = blocks_by_atom(focus_places[k]);
      }
    }
    if (blocked) penalty += 100 * stub.count;
  }
  // Each close pair with a focus atom once, the same way.
  if (all) {
    for (std::size_t i = 0; i < sketch.size(); ++i) {
      for (std::size_t j = i + 1; j < sketch.size(); ++j) {
        penalty += close_pair(sketch[i].second, sketch[j].second) ? 20 : 0;
      }
    }
  } else {
    for (const std::size_t i : focus_places) {
      for (std::size_t j = 0; j < sketch.size(); ++j) {
        if (j == i || (in_focus[j] != 0 && j < i)) continue;
        penalty += close_pair(sketch[i].second, sketch[j].second) ? 20 : 0;
      }
    }
  }
  return penalty;
}

FocusedPenalty::FocusedPenalty(const model::TopologyBlock& topology, const Sketch& base,
                               std::span<const std::uint64_t> atoms)
    : topology_(&topology), base_(&base), atoms_(atoms.begin(), atoms.end()) {
  auto new_place = [&](std::uint64_t atom) {
    return static_cast<std::size_t>(std::find(atoms_.begin(), atoms_.end(), atom) - atoms_.begin());
  };
  // Where each neighbour of an atom lies, and how many leave the sketch.
  auto neighbours_of = [&](std::uint64_t atom, std::vector<Neighbour>& found) {
    std::uint64_t leaving = 0;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      const std::uint64_t other = entry.neighbor.value;
      const std::size_t in_base = place_in(base, other);
      if (in_base < base.size()) {
        found.push_back({true, in_base});
        continue;
      }
      const std::size_t in_new = new_place(other);
      if (in_new < atoms_.size()) {
        found.push_back({false, in_new});
      } else {
        ++leaving;
      }
    }
    return leaving;
  };
  for (const std::uint64_t atom : atoms_) {
    new_leaving_.push_back(neighbours_of(atom, new_neighbours_.emplace_back()));
  }
  std::vector<double> angles;
  std::vector<Neighbour> around;
  for (std::size_t place = 0; place < base.size(); ++place) {
    const auto& [atom, position] = base[place];
    base_boxed_ = base_boxed_ && std::abs(position.x) < kBoxedRange &&
                  std::abs(position.y) < kBoxedRange;
    around.clear();
    const std::uint64_t leaving = neighbours_of(atom, around);
    const bool touched = std::any_of(around.begin(), around.end(),
                                     [](const Neighbour& neighbour) { return !neighbour.in_base; });
    if (touched) {
      touched_.push_back(place);
      touched_neighbours_.push_back(around);
      touched_leaving_.push_back(leaving);
      continue;
    }
    for (const Neighbour& neighbour : around) {
      if (base[neighbour.place].first > atom) {
        fixed_segments_.push_back(
            sketch_bond(atom, base[neighbour.place].first, position, base[neighbour.place].second));
      }
    }
    if (leaving == 0 || around.empty()) continue;
    angles.clear();
    for (const Neighbour& neighbour : around) {
      const Point2D d = base[neighbour.place].second - position;
      angles.push_back(std::atan2(d.y, d.x));
    }
    fixed_stubs_.push_back({atom, leaving, position, leaving_tip(position, angles)});
  }
  // The bonds of touched atoms to base atoms of higher index are fixed too
  // (every bond between base atoms is listed from its lower end).
  for (std::size_t t = 0; t < touched_.size(); ++t) {
    const auto& [atom, position] = base[touched_[t]];
    for (const Neighbour& neighbour : touched_neighbours_[t]) {
      if (!neighbour.in_base || base[neighbour.place].first < atom) continue;
      fixed_segments_.push_back(
          sketch_bond(atom, base[neighbour.place].first, position, base[neighbour.place].second));
    }
  }
}

SketchBond sketch_bond(std::uint64_t first_atom, std::uint64_t second_atom, Point2D first,
                       Point2D second) {
  return {first_atom,
          second_atom,
          first,
          second,
          std::min(first.x, second.x),
          std::max(first.x, second.x),
          std::min(first.y, second.y),
          std::max(first.y, second.y)};
}

std::uint64_t FocusedPenalty::operator()(std::span<const Point2D> points) const {
  const Sketch& base = *base_;
  auto position_of = [&](const Neighbour& neighbour) {
    return neighbour.in_base ? base[neighbour.place].second : points[neighbour.place];
  };
  auto atom_of = [&](const Neighbour& neighbour) {
    return neighbour.in_base ? base[neighbour.place].first : atoms_[neighbour.place];
  };
  bool boxed = base_boxed_;
  for (const Point2D p : points) {
    boxed = boxed && std::abs(p.x) < kBoxedRange && std::abs(p.y) < kBoxedRange;
  }
  // Bonds with a new end, each once, lower atom first as the sketch lists
  // them; and the leaving directions that move (checked against
  // everything).
  std::vector<Segment>& moving = moving_;
  std::vector<Stub>& stubs = stubs_;
  std::vector<double>& angles = angles_;
  moving.clear();
  stubs.clear();
  auto visit = [&](std::uint64_t atom, Point2D position, const std::vector<Neighbour>& around,
                   std::uint64_t leaving, bool lists_bonds) {
    angles.clear();
    for (const Neighbour& neighbour : around) {
      const Point2D other = position_of(neighbour);
      if (leaving != 0) {
        const Point2D d = other - position;
        angles.push_back(std::atan2(d.y, d.x));
      }
      const std::uint64_t other_atom = atom_of(neighbour);
      // A bond between two new atoms is listed from its lower end; one to a
      // base atom from the new end.
      if (lists_bonds && (neighbour.in_base || other_atom > atom)) {
        if (other_atom > atom) {
          moving.push_back(sketch_bond(atom, other_atom, position, other));
        } else {
          moving.push_back(sketch_bond(other_atom, atom, other, position));
        }
      }
    }
    if (leaving == 0 || angles.empty()) return;
    stubs.push_back({atom, leaving, position, leaving_tip(position, angles)});
  };
  for (std::size_t k = 0; k < atoms_.size(); ++k) {
    visit(atoms_[k], points[k], new_neighbours_[k], new_leaving_[k], true);
  }
  for (std::size_t t = 0; t < touched_.size(); ++t) {
    visit(base[touched_[t]].first, base[touched_[t]].second, touched_neighbours_[t],
          touched_leaving_[t], false);
  }
  auto crossing = [&](const Segment& a, const Segment& b) {
    return !boxes_apart(a, b) && !share_an_end(a, b) &&
           segments_properly_cross(a.first, a.second, b.first, b.second);
  };
  std::uint64_t penalty = 0;
  for (std::size_t i = 0; i < moving.size(); ++i) {
    for (const Segment& other : fixed_segments_) penalty += crossing(moving[i], other) ? 10000 : 0;
    for (std::size_t j = i + 1; j < moving.size(); ++j) {
      penalty += crossing(moving[i], moving[j]) ? 10000 : 0;
    }
  }
  auto blocks_by_segment = [&](const Stub& stub, const Segment& reach, const Segment& segment) {
    return segment.first_atom != stub.atom && segment.second_atom != stub.atom &&
           !boxes_apart(reach, segment) &&
           segments_properly_cross(stub.from, stub.to, segment.first, segment.second);
  };
  // Whether `p` lies within half a bond of the stub, a point more than a
  // bond length outside its box never does.
  auto blocks_by_atom = [&](const Stub& stub, const Segment& reach, Point2D p) {
    if (boxed && (p.x < reach.low_x - kBondLength || p.x > reach.high_x + kBondLength ||
                  p.y < reach.low_y - kBondLength || p.y > reach.high_y + kBondLength)) {
      return false;
    }
    return near_segment(p, stub.from, stub.to);
  };
  // Fixed leaving directions meet only the new atoms and their bonds.
  for (const Stub& stub : fixed_stubs_) {
    const Segment reach = sketch_bond(stub.atom, stub.atom, stub.from, stub.to);
    bool blocked = false;
    for (std::size_t i = 0; i < moving.size() && !blocked; ++i) {
      blocked = blocks_by_segment(stub, reach, moving[i]);
    }
    for (std::size_t k = 0; k < points.size() && !blocked; ++k) {
      blocked = blocks_by_atom(stub, reach, points[k]);
    }
    if (blocked) penalty += 100 * stub.count;
  }
  for (const Stub& stub : stubs) {
    const Segment reach = sketch_bond(stub.atom, stub.atom, stub.from, stub.to);
    bool blocked = false;
    for (std::size_t i = 0; i < fixed_segments_.size() && !blocked; ++i) {
      blocked = blocks_by_segment(stub, reach, fixed_segments_[i]);
    }
    for (std::size_t i = 0; i < moving.size() && !blocked; ++i) {
      blocked = blocks_by_segment(stub, reach, moving[i]);
    }
    for (std::size_t place = 0; place < base.size() && !blocked; ++place) {
      blocked = base[place].first != stub.atom && blocks_by_atom(stub, reach, base[place].second);
    }
    for (std::size_t k = 0; k < points.size() && !blocked; ++k) {
      blocked = atoms_[k] != stub.atom && blocks_by_atom(stub, reach, points[k]);
    }
    if (blocked) penalty += 100 * stub.count;
  }
  for (std::size_t k = 0; k < points.size(); ++k) {
    for (const auto& [atom, position] : base) penalty += close_pair(points[k], position) ? 20 : 0;
    for (std::size_t l = k + 1; l < points.size(); ++l) {
      penalty += close_pair(points[k], points[l]) ? 20 : 0;
    }
  }
  return penalty;
}

}  // namespace tarvex::depict
