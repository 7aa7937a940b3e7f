/*
 * Checks the space-group table, the lookup of its settings by name or number, and the symmetry
 * images and nearest-image search that use them. Operations are kept in 1/24 units, so a rotation
 * entry of 1 is stored as 24 and a half-cell shift as 12, and the two helpers compose operations
 * and parse coordinate triplets in those units. The crystal tests set the unit cell, then the
 * space group, then the images, and compare the search with a scan of neighbouring cells. Both
 * sides of that comparison use the crystal's own images, so it tests the search, while the closure
 * and triplet tests cover the operations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "bio/bio.hpp"

namespace tarvex::bio {
namespace {

// a after b, translations reduced into [0, 24).
SpaceGroupOp compose_ops(const SpaceGroupOp& a, const SpaceGroupOp& b) {
  // A product of two entries is in 1/576 units, so one division by 24 brings it back to 1/24. A 21
  // screw along y, with shift 12, composed with itself gives y = (12 * 24 + 24 * 12) / 24 = 24,
  // which wraps to 0, and the rotation becomes the identity.
  SpaceGroupOp r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      std::int32_t sum = 0;
      for (int k = 0; k < 3; ++k) sum += a.rot[i * 3 + k] * b.rot[k * 3 + j];
      r.rot[i * 3 + j] = sum / 24;
    }
    // The shift of a is scaled by 24 first so that it can be added to products that are already in
    // 1/576 units.
    std::int32_t t = a.tran[i] * 24;
    for (int k = 0; k < 3; ++k) t += a.rot[i * 3 + k] * b.tran[k];
    // The remainder keeps the sign of its operand in C++, so -12 stays -12 until 24 is added and
    // the second remainder makes it 12. Without this, equal shifts would compare as different
    // operations.
    r.tran[i] = ((t / 24) % 24 + 24) % 24;
  }
  return r;
}

// Closure is enough to show a group here: a finite set of distinct invertible operations that is
// closed under composition also holds every inverse.
TEST(SpaceGroups, EverySettingIsAGroupWithTheIdentityFirst) {
  const auto table = space_group_table();
  ASSERT_EQ(table.size(), 564u);
  std::size_t largest = 0;
  for (const SpaceGroup& group : table) {
    // This has to stop the test, because front() below is undefined on an empty list.
    ASSERT_FALSE(group.operations.empty()) << group.hm;
    const SpaceGroupOp identity{{24, 0, 0, 0, 24, 0, 0, 0, 24}, {0, 0, 0}};
    EXPECT_EQ(group.operations.front(), identity) << group.hm;
    // Pairs of arrays have a lexicographic order, which lets a set both drop duplicates and answer
    // the closure lookups.
    std::set<std::pair<std::array<std::int32_t, 9>, std::array<std::int32_t, 3>>> ops;
    for (const SpaceGroupOp& op : group.operations) {
      // The range matters for the closure check: compose_ops returns shifts in [0, 24), so a
      // stored 24 would not match a composed 0.
      for (const std::int32_t t : op.tran) EXPECT_TRUE(t >= 0 && t < 24) << group.hm;
      ops.insert({op.rot, op.tran});
    }
    EXPECT_EQ(ops.size(), group.operations.size()) << group.hm << " repeats an operation";
    for (const SpaceGroupOp& a : group.operations) {
      for (const SpaceGroupOp& b : group.operations) {
        const SpaceGroupOp c = compose_ops(a, b);
        // A group of 192 operations makes 36864 products, so the first missing one ends the test
        // instead of flooding the log.
        ASSERT_TRUE(ops.contains({c.rot, c.tran})) << group.hm << " " << group.hall << " is not closed";
      }
    }
    largest = std::max(largest, group.operations.size());
    EXPECT_GE(group.number, 1);
    EXPECT_LE(group.number, 230);
  }
  // The largest settings are the F-centred cubic ones of full symmetry, with 48 rotations times 4
  // centring shifts.
  EXPECT_EQ(largest, 192u);
}

// Lookups are compared by address where a particular row is meant, since several rows can share a
// number or a symbol.
TEST(SpaceGroups, NamesAndNumbersFindTheirSettings) {
  const auto table = space_group_table();
  const SpaceGroup* p212121 = find_space_group_by_name("P 21 21 21");
  ASSERT_NE(p212121, nullptr);
  EXPECT_EQ(p212121->number, 19);
  // Spaces, underscores, letter case and leading blanks make no difference, and a plain number
  // finds the same row as the symbol.
  for (const char* name : {"P212121", "p 21 21 21", "19", "  P_21_21_21"}) {
    EXPECT_EQ(find_space_group_by_name(name), p212121) << name;
  }
  // Short symbols expand to one full setting: P21 takes b as its unique axis, while B2 takes c.
  EXPECT_EQ(find_space_group_by_name("P21")->hm, "P 1 21 1");
  EXPECT_EQ(find_space_group_by_name("B2")->hm, "B 1 1 2");
  EXPECT_EQ(find_space_group_by_name("F m 3 m")->hm, "F m -3 m");
  EXPECT_EQ(find_space_group_by_name("P 1")->operations.size(), 1u);
  // Other rows have 0 as their ccp4 number, "P 2 1 1" among them, yet the name "0" must give the
  // first row of the table and not one of those.
  EXPECT_EQ(find_space_group_by_name("0"), &table[0]);
  EXPECT_EQ(find_space_group_by_name("1003")->hm, "P 1 1 2");
  // The newer symbols with an e glide lead to rows listed under the older letters.
  EXPECT_EQ(find_space_group_by_name("C m c e")->hm, "C m c a");
  EXPECT_EQ(find_space_group_by_name("C c c e:2")->extension, '2');
  // Digits too large for a 32-bit number must give no match instead of wrapping to some valid
  // number, and digits followed by a letter are not read as the number alone.
  EXPECT_EQ(find_space_group_by_name("99999999999"), nullptr);
  EXPECT_EQ(find_space_group_by_name("12a"), nullptr);
  EXPECT_EQ(find_space_group_by_name(""), nullptr);

  // An H name leaves the axes open, and the two angles decide. With 90 and 120 the hexagonal row
  // is found, whose 9 operations are 3 rotations times 3 centring shifts. With two equal angles,
  // 80 and 80 below, the rhombohedral row with its 3 operations is found.
  const SpaceGroup* r3h = find_space_group_by_name("H 3", 90, 120);
  ASSERT_NE(r3h, nullptr);
  EXPECT_EQ(r3h->hm, "R 3");
  EXPECT_EQ(r3h->extension, 'H');
  EXPECT_EQ(r3h->operations.size(), 9u);
  EXPECT_EQ(r3h->ccp4, 146);
  const SpaceGroup* r3r = find_space_group_by_name("H 3", 80, 80);
  ASSERT_NE(r3r, nullptr);
  EXPECT_EQ(r3r->extension, 'R');
  EXPECT_EQ(r3r->ccp4, 1146);
  EXPECT_EQ(r3r->operations.size(), 3u);
  // An extension written in the name, after a colon or directly after the symbol, selects the row
  // without angles.
  EXPECT_EQ(find_space_group_by_name("R 3:R"), r3r);
  EXPECT_EQ(find_space_group_by_name("R3r"), r3r);
  // The origin-shifted settings CCP4 numbers go by their names and numbers.
  EXPECT_EQ(find_space_group_by_name("P 21 21 2a"), &table[532]);
  EXPECT_EQ(find_space_group_by_name("P21212a"), &table[532]);
  EXPECT_EQ(find_space_group_by_name("1018"), &table[532]);
  // The plain symbol must stay on the standard row, ccp4 18, although the shifted row 532 has the
  // same space-group number.
  EXPECT_EQ(find_space_group_by_name("P 21 21 2")->ccp4, 18);
  EXPECT_EQ(find_space_group_by_name("1008")->hm, "B 1 1 m");
  EXPECT_EQ(find_space_group_by_name("F 4/m m m"), &table[563]);
  EXPECT_EQ(find_space_group_by_name("A1")->hm, "A 1");
}

// The rows the table is known by: position, symbols, numbers, qualifier,
// extension and operation count.
TEST(SpaceGroups, TellingRowsSitWhereTheTableListsThem) {
  // An extension of 0 means that the row has none, and an empty hall means that the Hall symbol is
  // not compared.
  struct Row {
    std::size_t index;
    const char* hm;
    const char* qualifier;
    char extension;
    const char* hall;
    std::int32_t number, ccp4;
    std::size_t operations;
  };
  const Row rows[] = {
      {0, "P 1", "", 0, "P 1", 1, 1, 1},
      {1, "P -1", "", 0, "-P 1", 2, 2, 2},
      {2, "P 1 2 1", "b", 0, "P 2y", 3, 3, 2},
      {3, "P 1 1 2", "c", 0, "P 2", 3, 1003, 2},
      {4, "P 2 1 1", "a", 0, "P 2x", 3, 0, 2},
      {321, "C c c a", "1", '1', "C 2 2 -1ac", 68, 68, 16},
      {322, "C c c a", "2", '2', "-C 2a 2ac", 68, 0, 16},
      {432, "R 3", "H", 'H', "R 3", 146, 146, 9},
      {433, "R 3", "R", 'R', "P 3*", 146, 1146, 3},
      {532, "P 21212(a)", "", 0, "", 18, 1018, 4},
      {563, "F 4/m m m", "", 0, "-F 4 2", 139, 0, 64},
  };
  const auto table = space_group_table();
  ASSERT_EQ(table.size(), 564u);
  for (const Row& row : rows) {
    // The checks below carry no message of their own, so the trace tells which row failed.
    SCOPED_TRACE(row.hm);
    const SpaceGroup& group = table[row.index];
    EXPECT_EQ(group.hm, row.hm);
    EXPECT_EQ(group.qualifier, row.qualifier);
    EXPECT_EQ(group.extension, row.extension);
    // Row 532 leaves its expected Hall symbol empty, so only its other fields are compared.
    if (*row.hall) EXPECT_EQ(group.hall, row.hall);
    EXPECT_EQ(group.number, row.number);
    EXPECT_EQ(group.ccp4, row.ccp4);
    EXPECT_EQ(group.operations.size(), row.operations);
  }
  // Every R group on hexagonal axes is followed by the same group on
  // rhombohedral axes, with a third of the operations.
  std::size_t pairs = 0;
  // The bound is i + 1 < size because each step may read the following row, and written this way
  // it also holds for an empty table, where size - 1 would wrap.
  for (std::size_t i = 0; i + 1 < table.size(); ++i) {
    if (table[i].extension != 'H') continue;
    ++pairs;
    EXPECT_EQ(table[i + 1].hm, table[i].hm);
    EXPECT_EQ(table[i + 1].extension, 'R');
    // In a Hall symbol, 3* is a threefold axis along the body diagonal, which is where it lies on
    // rhombohedral axes. Row 432 with 9 operations and row 433 with 3 are one such pair.
    EXPECT_TRUE(table[i + 1].hall.starts_with("P 3*") || table[i + 1].hall.starts_with("-P 3*")) << table[i + 1].hall;
    EXPECT_EQ(table[i].operations.size(), 3 * table[i + 1].operations.size()) << table[i].hm;
  }
  // The count keeps the loop from passing without finding a pair. The R groups are numbers 146,
  // 148, 155, 160, 161, 166 and 167.
  EXPECT_EQ(pairs, 7u);
  // Hall symbols are the settings' own, never a reference symbol with a change of basis,
  // except where an origin shift along the screw axis is the Tables' own notation.
  for (const SpaceGroup& group : table) {
    // A change of basis is written as a coordinate triplet, which contains commas, while an origin
    // shift such as (0 0 1) has none, so looking for a comma tells the two apart.
    EXPECT_EQ(group.hall.find(','), std::string::npos) << group.hm << " " << group.hall;
  }
  // Monoclinic cell choices and orthorhombic permutations are named.
  EXPECT_EQ(find_space_group_by_name("P 1 21/n 1")->qualifier, "b2");
  // The letter gives the unique axis and the digit the cell choice, so b1 is axis b with choice 1.
  // Orthorhombic qualifiers give the permutation of the axes, and the standard order has an empty
  // one.
  EXPECT_EQ(find_space_group_by_name("C 1 2/c 1")->qualifier, "b1");
  EXPECT_EQ(find_space_group_by_name("P 21 2 2")->qualifier, "cab");
  EXPECT_EQ(find_space_group_by_name("P c a 21")->qualifier, "");
  EXPECT_EQ(find_space_group_by_name("P b c 21")->qualifier, "ba-c");
}

TEST(SpaceGroups, SymmetryImagesAndNearestImageAgreeWithBruteForce) {
  BioCrystalInfo crystal;
  ASSERT_TRUE(set_unit_cell(crystal, 20, 30, 40, 90, 90, 90).has_value());
  set_space_group_hm(crystal, "P 21 21 21");
  setup_symmetry_images(crystal, {});
  // The group has four operations, and the identity is not stored as an image, which leaves three.
  // For P 1 nothing is left, as checked at the end.
  EXPECT_EQ(crystal.cs_count, 3);
  ASSERT_EQ(crystal.symmetry_images.size(), 3u);

  // The nearest copy comes from x+1/2,-y+1/2,-z, which takes the position to (27, 14, -33). Moved
  // by one cell back in x and one forward in z it is (7, 14, 7), at a squared distance of 16 + 100
  // + 4 = 120, against 189 for the best copy of the position itself.
  const Vector3 reference{3, 4, 5};
  const Vector3 position{17, 1, 33};
  const NearestImage found = find_nearest_image(crystal, reference, position, BioAsu::Any);
  double brute = 1e300;
  const Vector3 fp = crystal.fractional.apply(position);
  // The stored images lack the identity, so a default transform is put first to stand for it.
  std::vector<BioTransform> images{BioTransform{}};
  images.insert(images.end(), crystal.symmetry_images.begin(), crystal.symmetry_images.end());
  for (const BioTransform& image : images) {
    // Images act on fractional coordinates, where a step to another cell is adding a whole number.
    // Only the final point is made Cartesian for the distance.
    const Vector3 f = image.apply(fp);
    for (int i = -3; i <= 3; ++i) {
      for (int j = -3; j <= 3; ++j) {
        for (int k = -3; k <= 3; ++k) {
          const Vector3 c = crystal.orthogonal.apply({f[0] + i, f[1] + j, f[2] + k});
          const double dx = c[0] - reference[0], dy = c[1] - reference[1], dz = c[2] - reference[2];
          brute = std::min(brute, dx * dx + dy * dy + dz * dz);
        }
      }
    }
  }
  EXPECT_NEAR(found.distance_squared, brute, 1e-9);

  BioCrystalInfo p1;
  ASSERT_TRUE(set_unit_cell(p1, 20, 30, 40, 90, 90, 90).has_value());
  set_space_group_hm(p1, "P 1");
  setup_symmetry_images(p1, {});
  EXPECT_EQ(p1.cs_count, 0);
  EXPECT_TRUE(p1.symmetry_images.empty());
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

// "-y+1/2,x+1/2,z+3/4" as an operation in 1/24 units.
SpaceGroupOp op_from_triplet(std::string_view text) {
  // Only the terms found in the text are written, so the other entries keep the zeros they start
  // with. In the example, -y sets rot[1] to -24, and 3/4 in the last part sets tran[2] to 24 * 3 /
  // 4 = 18.
  SpaceGroupOp op;
  int row = 0;
  std::int32_t sign = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ',') {
      ++row;
      // Without this reset the minus of "-y," would carry over to an unsigned x in the next part.
      sign = 1;
    } else if (c == '-' || c == '+') {
      sign = c == '-' ? -1 : 1;
    } else if (c >= 'x' && c <= 'z') {
      op.rot[row * 3 + (c - 'x')] = 24 * sign;
    } else if (c >= '1' && c <= '9') {
      const std::int32_t numerator = c - '0';
      // Fractions must be one digit, a slash and one digit. The index then skips two places, or
      // the denominator would be read as a new numerator.
      const std::int32_t denominator = text[i + 2] - '0';
      op.tran[row] = ((sign * 24 * numerator / denominator) % 24 + 24) % 24;
      i += 2;
    }
  }
  return op;
}

// Operations as International Tables list them for three settings that real
// entries use, against those derived from the Hall symbols.
TEST(SpaceGroups, OperationsMatchTheTabulatedCoordinates) {
  const std::pair<const char*, std::vector<const char*>> groups[] = {
      {"P 1 21 1", {"x,y,z", "-x,y+1/2,-z"}},
      {"P 21 21 21", {"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}},
      {"P 43 21 2",
       {"x,y,z", "-x,-y,z+1/2", "-y+1/2,x+1/2,z+3/4", "y+1/2,-x+1/2,z+1/4", "-x+1/2,y+1/2,-z+3/4",
        "x+1/2,-y+1/2,-z+1/4", "y,x,-z", "-y,-x,-z+1/2"}},
      {"C 1 2 1", {"x,y,z", "-x,y,-z", "x+1/2,y+1/2,z", "-x+1/2,y+1/2,-z"}},
  };
  for (const auto& [name, triplets] : groups) {
    const SpaceGroup* group = find_space_group_by_name(name);
    ASSERT_NE(group, nullptr) << name;
    // Sets make the comparison independent of the order in which either side lists its operations.
    std::set<std::pair<std::array<std::int32_t, 9>, std::array<std::int32_t, 3>>> derived, tabulated;
    for (const SpaceGroupOp& op : group->operations) derived.insert({op.rot, op.tran});
    for (const char* triplet : triplets) {
      const SpaceGroupOp op = op_from_triplet(triplet);
      tabulated.insert({op.rot, op.tran});
    }
    EXPECT_EQ(derived, tabulated) << name << " " << group->hall;
  }
}

// Settings of one space-group number are one group in other axes: their
// distinct rotations have the same determinants and traces, and they hold
// the same number of operations (a rhombohedral group three times as many
// on hexagonal axes, for the centring).
TEST(SpaceGroups, SettingsOfOneNumberAreTheSameGroupType) {
  // Determinant and trace do not change with the choice of axes, so they can be compared between
  // settings. A multiset is needed since kinds repeat: P 21 21 21 has (1, 3) once and (1, -1)
  // three times.
  std::map<std::int32_t, std::multiset<std::pair<int, int>>> rotations_of_number;
  std::map<std::int32_t, std::size_t> order_of_number;
  for (const SpaceGroup& group : space_group_table()) {
    std::set<std::array<std::int32_t, 9>> distinct;
    for (const SpaceGroupOp& op : group.operations) distinct.insert(op.rot);
    std::multiset<std::pair<int, int>> kinds;
    for (const auto& r : distinct) {
      const auto m = [&](int i, int j) { return r[i * 3 + j] / 24; };
      const int det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                      m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                      m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
      kinds.insert({det, m(0, 0) + m(1, 1) + m(2, 2)});
    }
    // The primitive operations: a centred setting repeats them per centring.
    const auto centrings = std::ranges::count_if(
        group.operations, [](const SpaceGroupOp& op) { return op.rot == SpaceGroupOp{{24, 0, 0, 0, 24, 0, 0, 0, 24}, {}}.rot; });
    // Each centring shift appears once with the identity rotation, so their count divides the
    // total. F 4/m m m has 64 / 4 = 16, and R 3 gives 9 / 3 on hexagonal and 3 / 1 on rhombohedral
    // axes.
    const std::size_t order = group.operations.size() / static_cast<std::size_t>(centrings);
    // The first setting met for a number is stored as its reference, and emplace leaves it in
    // place for later settings to be compared with.
    const auto [kind, fresh] = rotations_of_number.emplace(group.number, kinds);
    if (!fresh) EXPECT_EQ(kind->second, kinds) << group.hm << " " << group.hall;
    const auto [known, first] = order_of_number.emplace(group.number, order);
    if (!first) EXPECT_EQ(known->second, order) << group.hm << " " << group.hall;
  }
  EXPECT_EQ(rotations_of_number.size(), 230u);
}

// Nearest images over cells of every crystal family, against a search of
// every image in the 7 x 7 x 7 cells around the position.
TEST(SpaceGroups, NearestImagesAgreeWithBruteForceOverManyPairs) {
  struct Cell {
    const char* group;
    double a, b, c, alpha, beta, gamma;
  };
  const Cell cells[] = {{"P 1", 21, 27, 33, 80, 95, 105},     {"P 1 21 1", 30, 20, 40, 90, 105, 90},
                        {"C 1 2 1", 60, 30, 25, 90, 98, 90},  {"P 43 21 2", 40, 40, 60, 90, 90, 90},
                        {"P 61 2 2", 35, 35, 80, 90, 90, 120}, {"H 3", 50, 50, 30, 90, 90, 120},
                        {"F 2 3", 45, 45, 45, 90, 90, 90}};
  // A fixed start gives the same pairs on every run. It must not be zero, because the shifts and
  // exclusive ors below would then yield zero forever.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto unit = [&] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The top 53 bits fill the mantissa of a double exactly, giving values from 0 up to but not
    // including 1.
    return static_cast<double>(state >> 11) * 0x1.0p-53;
  };
  for (const Cell& cell : cells) {
    BioCrystalInfo crystal;
    ASSERT_TRUE(set_unit_cell(crystal, cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma).has_value());
    set_space_group_hm(crystal, cell.group);
    setup_symmetry_images(crystal, {});
    std::vector<BioTransform> images{BioTransform{}};
    images.insert(images.end(), crystal.symmetry_images.begin(), crystal.symmetry_images.end());
    for (int pair = 0; pair < 40; ++pair) {
      // Coordinates run from -20 to 60, so points lie outside the first cell on both sides.
      const Vector3 reference{unit() * 80 - 20, unit() * 80 - 20, unit() * 80 - 20};
      const Vector3 position{unit() * 80 - 20, unit() * 80 - 20, unit() * 80 - 20};
      const NearestImage found = find_nearest_image(crystal, reference, position, BioAsu::Any);
      double brute = 1e300;
      const Vector3 fp = crystal.fractional.apply(position);
      for (const BioTransform& image : images) {
        Vector3 f = image.apply(fp);
        // Copies start from the first cell, since the position may lie several cells out. The
        // reference is not reduced and can be almost three cells away, 60 along an edge of 20,
        // which the steps up to 3 still reach.
        for (double& x : f) x -= std::floor(x);
        for (int i = -3; i <= 3; ++i) {
          for (int j = -3; j <= 3; ++j) {
            for (int k = -3; k <= 3; ++k) {
              const Vector3 p = crystal.orthogonal.apply({f[0] + i, f[1] + j, f[2] + k});
              const double dx = p[0] - reference[0], dy = p[1] - reference[1], dz = p[2] - reference[2];
              brute = std::min(brute, dx * dx + dy * dy + dz * dz);
            }
          }
        }
      }
      // Rounding grows with the squared distance, so the tolerance grows with it: about 0.0004 at
      // 400.
      EXPECT_NEAR(found.distance_squared, brute, 1e-6 * (1 + brute)) << cell.group << " pair " << pair;
    }
  }
}

}  // namespace
}  // namespace tarvex::bio
