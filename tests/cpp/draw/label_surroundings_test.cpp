// The label placement looks at the labels and bonds near a label only, on
// grids, or, in a small drawing, at all of them until grids would cost less:
// its answers must be those of the tests against every label and every
// bond, whichever way it looks, on crowded random layouts (labels on top of
// each other, bond lines, wedges and shape segments through them, points at
// infinity and NaN), through a run of reorientations that move labels on the
// grids (and lay the grids out halfway), and for the grid itself on extents
// that only touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "draw/box_grid.hpp"
#include "draw/draw_test_support.hpp"
#include "draw/label_orientation.hpp"

namespace tarvex::draw {
namespace {

using enum LabelOrientation;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

struct Layout {
  const char* name;
  double spread;     // atoms in a square this wide (a label is about 0.3 wide)
  int odd_points;    // atoms and bond ends put at infinity or NaN
};

constexpr Layout kLayouts[] = {
    {"stacked", 0.5, 0}, {"crowded", 2.0, 0}, {"sparse", 40.0, 0}, {"odd points", 2.0, 6}};

fixtures::BondFixture random_drawing(const Layout& layout, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> at(0.0, layout.spread);
  fixtures::BondFixture f;
  const char* texts[] = {"OH", "NH", "NH2", "HO", "CH3", "Cl", "S", "NH3+"};
  const LabelOrientation sides[] = {N, E, S, W};
  const int atoms = 60;
  for (int a = 0; a < atoms; ++a) f.atom(6, {at(random), at(random)});
  for (int k = 0; k < layout.odd_points; ++k) {
    const double odd[] = {kInf, -kInf, kNan, 1e300};
    f.state.atom_coords[random() % atoms] = {odd[k % 4], at(random)};
  }
  for (int a = 0; a < atoms; ++a) {
    if (random() % 4 != 0) f.label(a, texts[random() % 8], sides[random() % 4]);
  }
  const auto point = [&] {
    Point p{at(random), at(random)};
    if (layout.odd_points != 0 && random() % 10 == 0) p.x = random() % 2 == 0 ? kNan : kInf;
    return p;
  };
  for (int k = 0; k < 40; ++k) {
    BondLine line;
    line.start = point();
    line.end = point();
    f.state.bond_lines.push_back(line);
  }
  for (int k = 0; k < 8; ++k) {
    WedgeShape wedge;
    wedge.hashed = k % 2;
    for (int p = 0; p < 6; ++p) wedge.points.push_back(point());
    f.state.wedges.push_back(wedge);
  }
  for (int k = 0; k < 4; ++k) {
    DrawShape shape;
    for (int p = 0; p < 5; ++p) shape.points.push_back(point());
    f.state.shapes.push_back(shape);
  }
  return f;
}

bool clashes_with_any_other(const DrawingState& state, std::uint32_t atom, const AtomLabel& label) {
  for (std::size_t other = 0; other < state.labels.size(); ++other) {
    if (other != atom && state.labels[other] && labels_clash(label, *state.labels[other])) {
      return true;
    }
  }
  return false;
}

constexpr SurroundingsLookup kLookups[] = {SurroundingsLookup::Grids, SurroundingsLookup::EveryPiece,
                                           SurroundingsLookup::BySize};

const char* lookup_name(SurroundingsLookup lookup) {
  switch (lookup) {
    case SurroundingsLookup::Grids: return "grids";
    case SurroundingsLookup::EveryPiece: return "every piece";
    case SurroundingsLookup::BySize: return "by size";
  }
  return "?";
}

// The same boxes about the anchor (the side a failed search left too).
bool same_rects(const std::vector<StringRect>& a, const std::vector<StringRect>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StringRect& x, const StringRect& y) {
    return x.ch == y.ch && x.trans == y.trans && x.offset == y.offset && x.g_centre == y.g_centre &&
           x.y_shift == y.y_shift && x.width == y.width && x.height == y.height;
  });
}

// Every answer of the surroundings for every label on every side; the
// tests of a radical mark's box are held against surroundings that try
// every label and piece.
void expect_agreement(DrawingState& state, LabelSurroundings& surroundings, const char* where) {
  const double font_size = state.base_font_size * state.font_scale;
  std::vector<std::uint32_t> near;
  LabelSurroundings whole(state, SurroundingsLookup::EveryPiece);
  for (std::uint32_t atom = 0; atom < state.labels.size(); ++atom) {
    if (!state.labels[atom]) continue;
    const AtomLabel& label = *state.labels[atom];
    for (const LabelOrientation side : {N, E, S, W}) {
      AtomLabel trial = label;
      trial.rects = measured_label_rects(state.measured_labels, label.text, side, font_size);
      EXPECT_EQ(surroundings.clashes_with_others(state, atom, trial),
                clashes_with_any_other(state, atom, trial))
          << where << ", atom " << atom;
      EXPECT_EQ(surroundings.hits_bonds(state, trial), label_hits_bonds(state, trial))
          << where << ", atom " << atom;
      for (const StringRect& rect : trial.rects) {
        EXPECT_EQ(surroundings.box_meets_labels(state, rect, trial.position),
                  whole.box_meets_labels(state, rect, trial.position))
            << where << ", atom " << atom;
        EXPECT_EQ(surroundings.box_meets_lines_or_wedges(state, rect, trial.position),
                  whole.box_meets_lines_or_wedges(state, rect, trial.position))
            << where << ", atom " << atom;
      }
    }
    // Every later label not apart from this one is near it, in atom order.
    const BoxExtent span = label_span(state.labels[atom]);
    surroundings.labels_near(span, atom, near);
    EXPECT_TRUE(std::is_sorted(near.begin(), near.end()));
    EXPECT_TRUE(near.empty() || near.front() > atom) << where << ", atom " << atom;
    for (std::uint32_t other = atom + 1; other < state.labels.size(); ++other) {
      if (!state.labels[other] || state.labels[other]->rects.empty() ||
          extents_apart(span, label_span(state.labels[other]))) {
        continue;
      }
      EXPECT_TRUE(std::binary_search(near.begin(), near.end(), other))
          << where << ", atoms " << atom << " and " << other;
    }
  }
}

TEST(LabelSurroundings, AnswerAsTheTestsAgainstEveryLabelAndBond) {
  for (const SurroundingsLookup lookup : kLookups) {
    for (const Layout& layout : kLayouts) {
      for (unsigned seed = 0; seed < 6; ++seed) {
        fixtures::BondFixture f = random_drawing(layout, seed);
        LabelSurroundings surroundings(f.state, lookup);
        expect_agreement(f.state, surroundings, lookup_name(lookup));
      }
    }
  }
}

TEST(LabelSurroundings, FollowTheLabelsTheyMove) {
  for (const SurroundingsLookup lookup : kLookups) {
    bool laid_out_halfway = false;
    for (const Layout& layout : kLayouts) {
      for (unsigned seed = 10; seed < 14; ++seed) {
        fixtures::BondFixture f = random_drawing(layout, seed);
        // The same reorientations on a copy, each against fresh surroundings
        // that try every label and piece.
        fixtures::BondFixture fresh = f;
        LabelSurroundings surroundings(f.state, lookup);
        const bool on_grids_first = surroundings.on_grids();
        for (std::uint32_t atom = 0; atom < f.state.labels.size(); ++atom) {
          const bool moved = reorient_label(f.state, atom, surroundings);
          LabelSurroundings whole(fresh.state, SurroundingsLookup::EveryPiece);
          EXPECT_EQ(moved, reorient_label(fresh.state, atom, whole))
              << lookup_name(lookup) << ", " << layout.name << ", atom " << atom;
          if (f.state.labels[atom]) {
            EXPECT_EQ(f.state.labels[atom]->orientation, fresh.state.labels[atom]->orientation);
            EXPECT_TRUE(same_rects(f.state.labels[atom]->rects, fresh.state.labels[atom]->rects))
                << lookup_name(lookup) << ", " << layout.name << ", atom " << atom;
          }
        }
        laid_out_halfway |= !on_grids_first && surroundings.on_grids();
        expect_agreement(f.state, surroundings, layout.name);
      }
    }
    // A small drawing's surroundings lay out their grids once trying every
    // piece has cost as much; the others keep the way they began.
    EXPECT_EQ(laid_out_halfway, lookup == SurroundingsLookup::BySize) << lookup_name(lookup);
  }
}

TEST(BoxGrid, FindsEveryExtentThatMeetsTheQuery) {
  struct Case {
    const char* name;
    std::vector<BoxExtent> entries;
    BoxExtent query;
    std::vector<std::uint32_t> must_find;
  };
  const std::vector<Case> cases = {
      {"touching edges", {{0, 1, 0, 1}, {1, 2, 0, 1}, {2.5, 3, 0, 1}}, {1, 1, 0.5, 0.5}, {0, 1}},
      {"a corner", {{0, 1, 0, 1}, {5, 6, 5, 6}}, {1, 1.5, 1, 1.5}, {0}},
      {"outside the laid-out area", {{0, 1, 0, 1}, {0, 100, 0, 1}}, {200, 300, 0, 1}, {}},
      {"infinite extent", {{-kInf, kInf, 0, 1}, {3, 4, 3, 4}}, {50, 60, 0.5, 0.6}, {0}},
      {"NaN extent", {{kNan, 1, 0, 1}, {3, 4, 3, 4}}, {3, 3.5, 3, 3.5}, {0, 1}},
      {"NaN query", {{0, 1, 0, 1}, {3, 4, 3, 4}}, {kNan, 1, 0, 1}, {0, 1}},
      {"a far outlier", {{0, 1, 0, 1}, {1e300, 1e300, 0, 1}, {0.5, 0.6, 0.5, 0.6}}, {0.55, 2, 0.55, 2},
       {0, 2}},
      {"empty extent", {{1, 0, 1, 0}, {0, 1, 0, 1}}, {0, 1, 0, 1}, {1}},
  };
  for (const Case& c : cases) {
    BoxGrid grid(c.entries, c.entries.size());
    for (std::uint32_t id = 0; id < c.entries.size(); ++id) grid.insert(id, c.entries[id]);
    std::vector<std::uint32_t> found;
    grid.candidates(c.query, -1, found);
    for (const std::uint32_t id : c.must_find) {
      EXPECT_TRUE(std::find(found.begin(), found.end(), id) != found.end()) << c.name << ": " << id;
      EXPECT_TRUE(grid.any_of(c.query, [&](std::uint32_t seen) { return seen == id; })) << c.name;
    }
    // Removed entries are found no more.
    for (std::uint32_t id = 0; id < c.entries.size(); ++id) grid.remove(id, c.entries[id]);
    grid.candidates(c.query, -1, found);
    EXPECT_TRUE(found.empty()) << c.name;
  }
}

TEST(BoxGrid, AgreesWithBruteForceOnRandomExtents) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(-5.0, 5.0);
  std::uniform_real_distribution<double> size(0.0, 2.0);
  for (int round = 0; round < 20; ++round) {
    std::vector<BoxExtent> entries;
    for (int k = 0; k < 200; ++k) {
      const double x = at(random), y = at(random);
      entries.push_back({x, x + size(random) * (round % 3), y, y + size(random)});
    }
    BoxGrid grid(entries, entries.size());
    for (std::uint32_t id = 0; id < entries.size(); ++id) grid.insert(id, entries[id]);
    std::vector<std::uint32_t> found;
    for (int q = 0; q < 50; ++q) {
      const double x = at(random), y = at(random);
      const BoxExtent query{x, x + size(random), y, y + size(random)};
      const std::int64_t after = q % 2 == 0 ? -1 : q;
      grid.candidates(query, after, found);
      EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
      EXPECT_TRUE(std::adjacent_find(found.begin(), found.end()) == found.end());
      for (std::uint32_t id = 0; id < entries.size(); ++id) {
        const bool wanted = static_cast<std::int64_t>(id) > after && !extents_apart(query, entries[id]);
        if (wanted) EXPECT_TRUE(std::binary_search(found.begin(), found.end(), id));
        if (static_cast<std::int64_t>(id) <= after) {
          EXPECT_FALSE(std::binary_search(found.begin(), found.end(), id));
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarvex::draw
