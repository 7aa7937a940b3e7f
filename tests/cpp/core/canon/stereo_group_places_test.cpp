// The places of stereo groups against their sets ordered by brute force,
// while classes split as a refinement splits them (each class replaced by
// parts within its own positions): after every ordering the labels order
// the groups as their sets of member-class positions order them, equal
// labels exactly for equal sets, and the report names exactly the groups
// whose dense number changed (those whose set changed, and the live sets
// between). Random splits of random groups, and a run that puts every new
// set in one gap of the labels, so that windows of them are relabelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/canon/stereo_group_places.hpp"

namespace {

using tarvex::core::StereoGroupPlaces;

// Classes over atoms as a refinement keeps them: a class id per atom and
// the first position of each class.
struct Partition {
  std::vector<std::int32_t> cls_row;
  std::vector<std::int32_t> start_row;
  std::vector<std::int32_t> size_row;
  std::int32_t* cls = nullptr;
  std::int32_t* start = nullptr;

  explicit Partition(std::size_t atoms) : cls_row(atoms, 0), start_row(atoms, 0), size_row(atoms, 0) {
    size_row[0] = static_cast<std::int32_t>(atoms);
    cls = cls_row.data();
    start = start_row.data();
  }
  std::int32_t classes = 1;

  // Moves `moved` (atoms of class c) to a new class at the front or the end
  // of c's positions.
  std::int32_t split(std::int32_t c, const std::vector<std::int32_t>& moved, bool front) {
    const std::int32_t d = classes++;
    const auto k = static_cast<std::int32_t>(moved.size());
    if (front) {
      start_row[d] = start_row[c];
      start_row[c] += k;
    } else {
      start_row[d] = start_row[c] + size_row[c] - k;
    }
    size_row[c] -= k;
    size_row[d] = k;
    for (const std::int32_t x : moved) cls_row[x] = d;
    return d;
  }
};

std::vector<std::int32_t> set_of(const Partition& p, const std::vector<std::int32_t>& members) {
  std::vector<std::int32_t> positions;
  for (const std::int32_t x : members) positions.push_back(p.start_row[p.cls_row[x]]);
  std::ranges::sort(positions);
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

// Each group's dense number among the distinct sets.
std::vector<std::size_t> dense_numbers(const Partition& p, const std::vector<std::vector<std::int32_t>>& groups) {
  std::map<std::vector<std::int32_t>, std::size_t> sets;
  for (const auto& members : groups) sets.emplace(set_of(p, members), 0);
  std::size_t number = 0;
  for (auto& [set, value] : sets) value = number++;
  std::vector<std::size_t> out;
  for (const auto& members : groups) out.push_back(sets.at(set_of(p, members)));
  return out;
}

bool live(const Partition& p, const std::vector<std::int32_t>& members) {
  return std::ranges::any_of(members, [&](std::int32_t x) { return p.size_row[p.cls_row[x]] >= 2; });
}

void expect_labels_order_sets(const Partition& p, const std::vector<std::vector<std::int32_t>>& groups,
                              const StereoGroupPlaces& places) {
  std::vector<std::vector<std::int32_t>> sets;
  for (const auto& members : groups) sets.push_back(set_of(p, members));
  for (std::size_t a = 0; a < groups.size(); ++a) {
    for (std::size_t b = 0; b < groups.size(); ++b) {
      const std::int64_t la = *places.label_cell(a);
      const std::int64_t lb = *places.label_cell(b);
      ASSERT_EQ(sets[a] < sets[b], la < lb) << a << " " << b;
      ASSERT_EQ(sets[a] == sets[b], la == lb) << a << " " << b;
    }
  }
}

// Splits `steps` times, ordering after every few splits, and checks each
// ordering. `pick` chooses the class to split and the atoms to move.
template <class Pick>
void run_splits(std::size_t atoms, std::vector<std::vector<std::int32_t>> groups, int steps, Pick pick) {
  Partition p(atoms);
  std::vector<std::int32_t> group_of(atoms, -1);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const std::int32_t x : groups[g]) group_of[x] = static_cast<std::int32_t>(g);
  }
  StereoGroupPlaces places;
  places.reset(groups);
  const std::vector<std::int32_t> first = places.order_every_group(&p.cls, &p.start);
  ASSERT_EQ(std::vector<std::size_t>(first.begin(), first.end()), dense_numbers(p, groups));
  expect_labels_order_sets(p, groups, places);
  std::vector<std::size_t> before = dense_numbers(p, groups);
  std::vector<std::int32_t> classes_before = p.cls_row;
  for (int step = 0; step < steps; ++step) {
    bool front = false;
    std::int32_t c = -1;
    const std::vector<std::int32_t> moved = pick(p, c, front);
    if (moved.empty()) continue;
    p.split(c, moved, front);
    for (const std::int32_t x : moved) {
      if (group_of[x] >= 0) places.note_moved(group_of[x]);
    }
    if (step % 3 != 2 && step + 1 != steps) continue;
    const auto report = places.order_moved_groups([&](std::int32_t k) { return p.size_row[k] >= 2; });
    const std::vector<std::size_t> after = dense_numbers(p, groups);
    std::set<std::int32_t> renumbered(report.renumbered.begin(), report.renumbered.end());
    std::set<std::int32_t> reordered(report.reordered.begin(), report.reordered.end());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const auto gi = static_cast<std::int32_t>(g);
      // A member that changed class went to a new one: its group's set of
      // classes changed, and no other group's did.
      const bool set_changed = std::ranges::any_of(groups[g], [&](std::int32_t x) {
        return p.cls_row[x] != classes_before[x];
      });
      ASSERT_EQ(places.changed_set(g), set_changed) << "group " << g;
      ASSERT_EQ(renumbered.contains(gi), set_changed && after[g] != before[g]) << "group " << g;
      ASSERT_EQ(reordered.contains(gi), set_changed && after[g] == before[g]) << "group " << g;
      if (set_changed || !live(p, groups[g])) continue;
      const bool shifted = std::ranges::any_of(report.shifted, [&](auto set) { return places.has_set(g, set); });
      ASSERT_EQ(shifted, after[g] != before[g]) << "group " << g << " step " << step;
    }
    expect_labels_order_sets(p, groups, places);
    before = after;
    classes_before = p.cls_row;
  }
}

TEST(StereoGroupPlaces, RandomSplitsOfRandomGroups) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    std::mt19937 random(seed);
    const std::size_t atoms = 20 + random() % 60;
    std::vector<std::vector<std::int32_t>> groups(2 + random() % 12);
    for (std::size_t x = 0; x < atoms; ++x) {
      if (random() % 3 == 0) continue;
      groups[random() % groups.size()].push_back(static_cast<std::int32_t>(x));
    }
    std::erase_if(groups, [](const auto& members) { return members.empty(); });
    if (groups.size() < 2) continue;
    SCOPED_TRACE(seed);
    run_splits(atoms, groups, 60, [&](const Partition& p, std::int32_t& c, bool& front) {
      c = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(p.classes));
      std::vector<std::int32_t> members;
      for (std::size_t x = 0; x < atoms; ++x) {
        if (p.cls_row[x] == c) members.push_back(static_cast<std::int32_t>(x));
      }
      if (members.size() < 2) return std::vector<std::int32_t>{};
      std::ranges::shuffle(members, random);
      members.resize(1 + random() % (members.size() - 1));
      front = random() % 2 == 0;
      return members;
    });
  }
}

// One atom per group, all in one class at first; each split moves the last
// atom of that class to a class at the end of its positions, so every new
// set falls between the whole class's set and the newest before it.
TEST(StereoGroupPlaces, NewSetsInOneGapRelabelWindows) {
  const std::size_t atoms = 400;
  std::vector<std::vector<std::int32_t>> groups;
  for (std::size_t x = 0; x < atoms; ++x) groups.push_back({static_cast<std::int32_t>(x)});
  std::int32_t next = static_cast<std::int32_t>(atoms) - 1;
  run_splits(atoms, groups, static_cast<int>(atoms) - 1, [&](const Partition&, std::int32_t& c, bool& front) {
    c = 0;
    front = false;
    return std::vector<std::int32_t>{next--};
  });
}

}  // namespace
