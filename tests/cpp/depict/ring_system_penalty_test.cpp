// The penalty of ring-system drawings, with and without a focus, and the
// focused penalty of many candidate places for new atoms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "depict/ring_system_layout.hpp"
#include "depict/ring_system_penalty.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

// The penalty as its definition reads: every pair of bonds, every leaving
// direction against every bond and atom, every pair of atoms, each term
// counted when the focus (if any) takes part.
std::uint64_t plain_penalty(const model::TopologyBlock& topology, const Sketch& sketch,
                            const std::vector<std::uint64_t>& focus) {
  const bool all = focus.empty();
  auto in_focus = [&](std::uint64_t atom) {
    return all || std::find(focus.begin(), focus.end(), atom) != focus.end();
  };
  auto find = [&](std::uint64_t atom) -> const Point2D* {
    for (const auto& [index, position] : sketch) {
      if (index == atom) return &position;
    }
    return nullptr;
  };
  auto crosses = segments_properly_cross;
  auto near = [](Point2D p, Point2D a, Point2D b) {
    const Point2D ab = b - a;
    const double t = std::clamp(dot(p - a, ab) / ab.length_squared(), 0.0, 1.0);
    return (p - (a + t * ab)).length_squared() < 0.5625;
  };
  struct Segment {
    std::uint64_t a, b;
    Point2D p, q;
    bool focused;
  };
  struct Stub {
    std::uint64_t atom, count;
    Point2D from, to;
    bool whole;
  };
  std::vector<Segment> segments;
  std::vector<Stub> stubs;
  for (const auto& [atom, position] : sketch) {
    std::uint64_t leaving = 0;
    bool touches = in_focus(atom);
    std::vector<double> angles;
    for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      const Point2D* other = find(entry.neighbor.value);
      if (other == nullptr) {
        ++leaving;
        continue;
      }
      touches = touches || in_focus(entry.neighbor.value);
      angles.push_back(std::atan2(other->y - position.y, other->x - position.x));
      if (entry.neighbor.value > atom) {
        segments.push_back({atom, entry.neighbor.value, position, *other,
                            in_focus(atom) || in_focus(entry.neighbor.value)});
      }
    }
    if (leaving == 0 || angles.empty()) continue;
    std::sort(angles.begin(), angles.end());
    double widest = angles.front() + 2.0 * std::numbers::pi - angles.back();
    double middle = angles.back() + 0.5 * widest;
    for (std::size_t k = 0; k + 1 < angles.size(); ++k) {
      if (angles[k + 1] - angles[k] > widest) {
        widest = angles[k + 1] - angles[k];
        middle = angles[k] + 0.5 * widest;
      }
    }
    stubs.push_back({atom, leaving, position,
                     position + kBondLength * Point2D{std::cos(middle), std::sin(middle)}, touches});
  }
  std::uint64_t penalty = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    for (std::size_t j = i + 1; j < segments.size(); ++j) {
      const Segment& s = segments[i];
      const Segment& t = segments[j];
      if (!s.focused && !t.focused) continue;
      if (s.a == t.a || s.a == t.b || s.b == t.a || s.b == t.b) continue;
      if (crosses(s.p, s.q, t.p, t.q)) penalty += 10000;
    }
  }
  for (const Stub& stub : stubs) {
    bool blocked = false;
    for (const Segment& s : segments) {
      if ((stub.whole || s.focused) && s.a != stub.atom && s.b != stub.atom) {
        blocked = blocked || crosses(stub.from, stub.to, s.p, s.q);
      }
    }
    for (const auto& [atom, position] : sketch) {
      if ((stub.whole || in_focus(atom)) && atom != stub.atom) {
        blocked = blocked || near(position, stub.from, stub.to);
      }
    }
    if (blocked) penalty += 100 * stub.count;
  }
  for (std::size_t i = 0; i < sketch.size(); ++i) {
    for (std::size_t j = i + 1; j < sketch.size(); ++j) {
      if (!in_focus(sketch[i].first) && !in_focus(sketch[j].first)) continue;
      if ((sketch[i].second - sketch[j].second).length_squared() < 0.25) penalty += 20;
    }
  }
  return penalty;
}

// Ring systems drawn ring by ring: fused, bridged, caged, a macrocycle
// through sugars, with substituents leaving them.
const char* const kSystems[] = {
    "CC1(C)C2CCC1(C)C(=O)C2",
    "OC1C2CC3CC1CC(C2)C3",
    "C12C3C4C1C5C2C3C45",
    "CN1CCC23C4OC5=C(O)C=CC(CC1C2C=CC4O)=C35",
    "CC12CCC3C(CCC4=CC(=O)CCC34C)C1CCC2O",
    "C1CC2CCC1CC2",
    "OC[C@H]1O[C@H]2O[C@@H]3[C@H](CO)O[C@H](O[C@@H]4[C@H](CO)O[C@@H](O[C@@H]5[C@H](CO)O"
    "[C@@H](O[C@@H]6[C@H](CO)O[C@@H](O[C@H]1[C@H](O)[C@H]2O)[C@H](O)[C@H]6O)[C@H](O)[C@H]5O)"
    "[C@H](O)[C@H]4O)[C@H](O)[C@H]3O",
};

// Calls `visit(topology, sketch, smiles)` with the drawing of every system
// of kSystems.
template <class Visit>
void for_each_drawn_system(const Visit& visit) {
  const RingTemplateLibrary none;
  for (const char* smiles : kSystems) {
    auto graph = testing::smiles(smiles);
    auto fragments = build_ring_system_fragments(graph->topology, graph->rings, {}, false, none);
    ASSERT_TRUE(fragments.has_value());
    for (const EmbeddedFragment& fragment : *fragments) {
      visit(graph->topology, sketch_of(fragment), smiles);
    }
  }
}

TEST(SystemPenalty, AsItsDefinitionReads) {
  // Drawn systems, then the same with atoms pushed about so that bonds
  // cross and atoms crowd; with no focus and with focus runs of one to
  // four atoms.
  std::mt19937 random(41);
  std::normal_distribution<double> push(0.0, 0.8);
  std::size_t compared = 0;
  for_each_drawn_system([&](const model::TopologyBlock& topology, Sketch sketch, const char* smiles) {
    for (int round = 0; round < 6; ++round) {
      std::vector<std::uint64_t> focus;
      const std::size_t first = random() % sketch.size();
      for (std::size_t k = 0; k < static_cast<std::size_t>(round % 5) && first + k < sketch.size(); ++k) {
        focus.push_back(sketch[first + k].first);
      }
      EXPECT_EQ(system_penalty(topology, sketch, focus), plain_penalty(topology, sketch, focus))
          << smiles << " round " << round;
      ++compared;
      for (auto& [atom, position] : sketch) {
        if (random() % 3 == 0) position += Point2D{push(random), push(random)};
      }
    }
  });
  EXPECT_GT(compared, 40u);
}

TEST(FocusedPenalty, ScoresEachPlaceAsTheWholeSketchWould) {
  // A run of atoms taken out of a drawn system is put back at many places
  // (where it was, pushed about, on top of other atoms): the focused
  // penalty of the base is the focused penalty of the whole sketch.
  std::mt19937 random(43);
  std::normal_distribution<double> push(0.0, 1.0);
  const RingTemplateLibrary none;
  std::size_t compared = 0;
  std::uint64_t largest = 0;
  for (const char* smiles : kSystems) {
    auto graph = testing::smiles(smiles);
    auto fragments = build_ring_system_fragments(graph->topology, graph->rings, {}, false, none);
    ASSERT_TRUE(fragments.has_value());
    for (const EmbeddedFragment& fragment : *fragments) {
      const Sketch whole = sketch_of(fragment);
      for (std::size_t length = 1; length <= 4 && length < whole.size(); ++length) {
        const std::size_t first = random() % (whole.size() - length + 1);
        std::vector<std::uint64_t> atoms;
        std::vector<Point2D> where;
        Sketch base;
        for (std::size_t place = 0; place < whole.size(); ++place) {
          if (place >= first && place < first + length) {
            atoms.push_back(whole[place].first);
            where.push_back(whole[place].second);
          } else {
            base.push_back(whole[place]);
          }
        }
        const FocusedPenalty focused(graph->topology, base, atoms);
        for (int trial = 0; trial < 8; ++trial) {
          std::vector<Point2D> points = where;
          for (Point2D& point : points) {
            if (trial > 0) point += Point2D{push(random), push(random)};
            if (trial == 7) point = base[random() % base.size()].second;
          }
          const std::uint64_t expected =
              system_penalty(graph->topology, with_atoms(base, atoms, points), atoms);
          EXPECT_EQ(focused(points), expected) << smiles << " " << length << " " << trial;
          largest = std::max(largest, expected);
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 100u);
  EXPECT_GE(largest, 10000u);
}

TEST(SystemPenalty, FarFromTheOriginAsItsDefinitionReads) {
  // The drawn systems crowded and moved away from the origin, near and
  // beyond the range where far bonds and atoms are rejected by their boxes
  // alone; the focused penalty of a run put back agrees as well.
  std::mt19937 random(47);
  std::normal_distribution<double> push(0.0, 0.8);
  std::size_t compared = 0;
  for (const double offset : {0.0, 9.99999e5, 1e6, 4e7}) {
    for_each_drawn_system([&](const model::TopologyBlock& topology, Sketch sketch, const char* smiles) {
      for (auto& [atom, position] : sketch) {
        position += Point2D{offset, -offset};
        if (random() % 2 == 0) position += Point2D{push(random), push(random)};
      }
      EXPECT_EQ(system_penalty(topology, sketch), plain_penalty(topology, sketch, {}))
          << smiles << " at " << offset;
      const std::size_t first = random() % sketch.size();
      const std::vector<std::uint64_t> atoms{sketch[first].first};
      const std::vector<Point2D> points{sketch[first].second};
      Sketch base = sketch;
      base.erase(base.begin() + static_cast<std::ptrdiff_t>(first));
      const FocusedPenalty focused(topology, base, atoms);
      EXPECT_EQ(focused(points), plain_penalty(topology, sketch, atoms)) << smiles << " at " << offset;
      ++compared;
    });
  }
  EXPECT_GT(compared, 20u);
}

}  // namespace
}  // namespace tarvex::depict
