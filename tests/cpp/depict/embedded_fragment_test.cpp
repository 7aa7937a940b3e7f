// The fragment model: plane geometry, mirrors and transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "depict/geometry.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

using testing::at;
using testing::expect_near;

TEST(Geometry, ReflectionAcrossALine) {
  expect_near(reflect_point_across_line({2, 1}, {0, 0}, {1, 1}), {1, 2});
  expect_near(reflect_point_across_line({2, 1}, {1, 1}, {0, 0}), {1, 2});
  expect_near(reflect_point_across_line({5, -3}, {0, 2}, {7, 2}), {5, 7});
  // A degenerate line mirrors across the x axis.
  expect_near(reflect_point_across_line({2, 1}, {3, 3}, {3, 3}), {2, -1});
}

TEST(Geometry, RotationAndSegmentAlignment) {
  const Transform2D quarter = rotation_about_point({1, 1}, std::numbers::pi / 2);
  expect_near(quarter.apply({2, 1}), {1, 2});
  // q1 -> p1 and the direction of q2 - q1 onto that of p2 - p1, no scaling.
  const Transform2D align = segment_alignment_transform({10, 10}, {10, 11.5}, {0, 0}, {3, 0});
  expect_near(align.apply({0, 0}), {10, 10});
  expect_near(align.apply({3, 0}), {10, 13});
  expect_near(align.apply({0, 1}), {9, 10});
  EXPECT_EQ(segment_alignment_transform({1, 1}, {1, 1}, {0, 0}, {1, 0}), Transform2D{});
}

TEST(Geometry, ShorterThanDecidesAsTheLengthDoes) {
  // Points on and beside the circle of each radius (exactly on it along the
  // axes, a few units in the last place in or out along diagonals),
  // non-finite and extreme coordinates, and random points in the band where
  // the squared length cannot decide: always the answer of the length.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double radii[] = {0.5, 2.5, 1.0, 1e-120, 1e120, 0.0, -1.0, nan, inf};
  std::vector<Point2D> points = {{0, 0},     {nan, 0},    {0, nan},     {nan, inf}, {inf, nan},
                                 {-inf, 0},  {1e-300, 0}, {1e-170, 1e-170}, {1e300, 1e300},
                                 {-1e200, 1}};
  std::mt19937 random(3);
  std::uniform_real_distribution<double> turn(0.0, 2.0 * std::numbers::pi);
  for (const double r : radii) {
    if (!std::isfinite(r) || r <= 0.0) continue;
    points.push_back({r, 0});
    points.push_back({0, -r});
    points.push_back({std::nextafter(r, 0.0), 0});
    for (int k = 0; k < 400; ++k) {
      const double angle = turn(random);
      Point2D p{r * std::cos(angle), r * std::sin(angle)};
      for (int step = 0; step < k % 5; ++step) {
        p.x = std::nextafter(p.x, k % 2 == 0 ? 0.0 : inf);
      }
      points.push_back(p);
      points.push_back({p.x * (1.0 + 1e-13), p.y});
    }
  }
  std::size_t inside = 0;
  for (const double r : radii) {
    for (const Point2D p : points) {
      EXPECT_EQ(shorter_than(p, r), p.length() < r) << p.x << " " << p.y << " " << r;
      inside += p.length() < r ? 1 : 0;
    }
  }
  EXPECT_GT(inside, 1000u);
}

TEST(Geometry, OneMirrorForManyPointsMirrorsEachAsTheLineDoes) {
  // The line's turn onto the x axis is worked out once; every point comes
  // out bit for bit as turning it there, flipping it and turning it back
  // gives, and across the x axis when the line's ends coincide.
  auto plain = [](Point2D point, Point2D a, Point2D b) {
    const Point2D mid = 0.5 * (a + b);
    const Point2D direction = a - mid;
    const double length = direction.length();
    if (length < kCoincident) return Point2D{point.x, -point.y};
    double angle = std::acos(std::clamp(direction.x / length, -1.0, 1.0));
    if (direction.y > 0.0) angle = -angle;
    Point2D local = rotate(point - mid, angle);
    local.y = -local.y;
    return rotate(local, -angle) + mid;
  };
  auto bits = [](Point2D p) {
    return std::pair{std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y)};
  };
  std::mt19937 random(29);
  std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
  std::vector<std::pair<Point2D, Point2D>> lines = {{{1, 1}, {1, 1}}, {{0, 0}, {3, 0}},
                                                    {{0, 0}, {0, -2}}, {{2, 2}, {-1, -1}}};
  for (int k = 0; k < 40; ++k) {
    lines.push_back({{coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)}});
  }
  for (const auto& [a, b] : lines) {
    const LineMirror mirror(a, b);
    for (int k = 0; k < 25; ++k) {
      const Point2D p{coordinate(random), coordinate(random)};
      EXPECT_EQ(bits(mirror(p)), bits(plain(p, a, b)));
      EXPECT_EQ(bits(reflect_point_across_line(p, a, b)), bits(plain(p, a, b)));
    }
  }
}

TEST(EmbeddedFragment, TransformMovesPositionsButNotNormals) {
  const auto graph = testing::graph("C C", "0-1");
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[0].normal = {0, 1};
  fragment.atoms[1] = at(1.5, 0);
  fragment.atoms[1].normal = {1, 0};
  transform_fragment(fragment, Transform2D{{1, 0, 5, 0, 1, 0}});
  expect_near(fragment.atoms[0].position, {5, 0});
  expect_near(fragment.atoms[1].position, {6.5, 0});
  expect_near(fragment.atoms[0].normal, {0, 1});
  expect_near(fragment.atoms[1].normal, {1, 0});

  EmbeddedFragment empty = graph->fragment();
  transform_fragment(empty, Transform2D{{0, 1, 3, 1, 0, 4}});
  EXPECT_TRUE(empty.atoms.empty());
}

TEST(EmbeddedFragment, MirroringTwiceRestoresAnAtom) {
  EmbeddedAtom atom = at(2, 1);
  atom.normal = {0.6, 0.8};
  const EmbeddedAtom before = atom;
  mirror_atom(atom, {0, 0}, {1, 1});
  expect_near(atom.position, {1, 2});
  // The normal's tip (2.6, 1.8) lands on (1.8, 2.6).
  expect_near(atom.normal, {0.8, 0.6});
  EXPECT_FALSE(atom.clockwise);
  mirror_atom(atom, {0, 0}, {1, 1});
  expect_near(atom.position, before.position);
  expect_near(atom.normal, before.normal);
  EXPECT_EQ(atom.clockwise, before.clockwise);
}

TEST(EmbeddedFragment, DefaultAtomRecord) {
  const EmbeddedAtom atom;
  EXPECT_FALSE(atom.first_neighbour || atom.second_neighbour || atom.stereo_neighbour);
  EXPECT_EQ(atom.angle, -1.0);
  EXPECT_EQ(atom.crowding, -1.0);
  EXPECT_EQ(atom.turn, 0);
  EXPECT_TRUE(atom.clockwise);
  EXPECT_FALSE(atom.fixed);
}

// The atom store against an ordered map under the same random adds,
// lookups, removals, copies and clears: the same atoms in the same
// ascending order, records that keep their address while atoms are added,
// and copies that share nothing with their source.
TEST(FragmentAtoms, BehavesAsAnOrderedMapWhoseRecordsStayPut) {
  std::mt19937 random(11);
  for (const std::uint64_t atom_count : {1u, 7u, 40u, 600u, 5000u, 100000u}) {
    FragmentAtoms store;
    if (atom_count != 7) store.expect_atoms(atom_count);
    std::map<std::uint64_t, double> model;
    std::vector<std::pair<const EmbeddedAtom*, std::uint64_t>> addresses;
    std::uniform_int_distribution<std::uint64_t> pick(0, atom_count - 1);
    auto same = [&](const FragmentAtoms& atoms) {
      ASSERT_EQ(atoms.size(), model.size());
      ASSERT_EQ(atoms.empty(), model.empty());
      auto expected = model.begin();
      for (const auto& [index, record] : atoms) {
        ASSERT_EQ(index, expected->first);
        ASSERT_EQ(record.angle, expected->second);
        ++expected;
      }
    };
    for (int step = 0; step < 3000; ++step) {
      const std::uint64_t atom = pick(random);
      switch (random() % 8) {
        case 0:
          store.erase(atom);
          model.erase(atom);
          std::erase_if(addresses, [&](const auto& kept) { return kept.second == atom; });
          break;
        case 1: {
          const auto [where, added] = store.emplace(atom, at(0, 0));
          EXPECT_EQ(added, !model.contains(atom));
          EXPECT_EQ(where->first, atom);
          if (added) {
            where->second.angle = static_cast<double>(step);
            model[atom] = static_cast<double>(step);
            addresses.emplace_back(&where->second, atom);
          }
          break;
        }
        case 2: {
          const auto found = std::as_const(store).find(atom);
          ASSERT_EQ(found != store.end(), model.contains(atom));
          // A looked-up atom steps on to the next one held.
          if (found != store.end()) {
            const auto next = model.upper_bound(atom);
            auto after = found;
            ++after;
            EXPECT_EQ(after == store.end(), next == model.end());
            if (next != model.end()) EXPECT_EQ(after->first, next->first);
          }
          break;
        }
        case 3:
          if (step % 500 == 3) {
            store.clear();
            model.clear();
            addresses.clear();
          }
          break;
        default: {
          const bool held = model.contains(atom);
          EmbeddedAtom& record = store[atom];
          if (!held) {
            record.angle = static_cast<double>(step);
            model[atom] = record.angle;
            addresses.emplace_back(&record, atom);
          }
          EXPECT_EQ(store.at(atom).angle, model[atom]);
        }
      }
      if (step % 250 == 0) same(store);
    }
    same(store);
    for (const auto& [address, atom] : addresses) EXPECT_EQ(address, &store.at(atom));
    EXPECT_THROW(static_cast<void>(store.at(atom_count + 5)), std::out_of_range);

    FragmentAtoms copy = store;
    same(copy);
    for (auto& [index, record] : copy) record.angle = -7.0;
    same(store);
    FragmentAtoms assigned;
    assigned = copy;
    store = std::move(assigned);
    for (auto& [index, value] : model) value = -7.0;
    same(store);
  }
}

}  // namespace
}  // namespace tarvex::depict
