#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "bio/bio.hpp"

namespace tarvex::bio {
namespace {

// a after b, translations reduced into [0, 24).
SpaceGroupOp compose_ops(const SpaceGroupOp& a, const SpaceGroupOp& b) {
  SpaceGroupOp r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      std::int32_t sum = 0;
      for (int k = 0; k < 3; ++k) sum += a.rot[i * 3 + k] * b.rot[k * 3 + j];
      r.rot[i * 3 + j] = sum / 24;
    }
    std::int32_t t = a.tran[i] * 24;
    for (int k = 0; k < 3; ++k) t += a.rot[i * 3 + k] * b.tran[k];
    r.tran[i] = ((t / 24) % 24 + 24) % 24;
  }
  return r;
}

TEST(SpaceGroups, EverySettingIsAGroupWithTheIdentityFirst) {
  const auto table = space_group_table();
  ASSERT_EQ(table.size(), 540u);
  std::size_t largest = 0;
  for (const SpaceGroup& group : table) {
    ASSERT_FALSE(group.operations.empty()) << group.hm;
    const SpaceGroupOp identity{{24, 0, 0, 0, 24, 0, 0, 0, 24}, {0, 0, 0}};
    EXPECT_EQ(group.operations.front(), identity) << group.hm;
    std::set<std::pair<std::array<std::int32_t, 9>, std::array<std::int32_t, 3>>> ops;
    for (const SpaceGroupOp& op : group.operations) {
      for (const std::int32_t t : op.tran) EXPECT_TRUE(t >= 0 && t < 24) << group.hm;
      ops.insert({op.rot, op.tran});
    }
    EXPECT_EQ(ops.size(), group.operations.size()) << group.hm << " repeats an operation";
    for (const SpaceGroupOp& a : group.operations) {
      for (const SpaceGroupOp& b : group.operations) {
        const SpaceGroupOp c = compose_ops(a, b);
        ASSERT_TRUE(ops.contains({c.rot, c.tran})) << group.hm << " " << group.hall << " is not closed";
      }
    }
    largest = std::max(largest, group.operations.size());
    EXPECT_GE(group.number, 1);
    EXPECT_LE(group.number, 230);
  }
  EXPECT_EQ(largest, 192u);
}

TEST(SpaceGroups, NamesAndNumbersFindTheirSettings) {
  const auto table = space_group_table();
  const SpaceGroup* p212121 = find_space_group_by_name("P 21 21 21");
  ASSERT_NE(p212121, nullptr);
  EXPECT_EQ(p212121->number, 19);
  for (const char* name : {"P212121", "p 21 21 21", "19", "  P_21_21_21"}) {
    EXPECT_EQ(find_space_group_by_name(name), p212121) << name;
  }
  EXPECT_EQ(find_space_group_by_name("P21")->hm, "P 1 21 1");
  EXPECT_EQ(find_space_group_by_name("B2")->hm, "B 1 1 2");
  EXPECT_EQ(find_space_group_by_name("F m 3 m")->hm, "F m -3 m");
  EXPECT_EQ(find_space_group_by_name("P 1")->operations.size(), 1u);
  EXPECT_EQ(find_space_group_by_name("0"), &table[0]);
  EXPECT_EQ(find_space_group_by_name("1003")->hm, "P 1 1 2");
  EXPECT_EQ(find_space_group_by_name("C m c e")->hm, "C m c a");
  EXPECT_EQ(find_space_group_by_name("C c c e:2")->extension, '2');
  EXPECT_EQ(find_space_group_by_name("99999999999"), nullptr);
  EXPECT_EQ(find_space_group_by_name("12a"), nullptr);
  EXPECT_EQ(find_space_group_by_name(""), nullptr);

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
  EXPECT_EQ(find_space_group_by_name("R 3:R"), r3r);
  EXPECT_EQ(find_space_group_by_name("R3r"), r3r);
}

TEST(SpaceGroups, SymmetryImagesAndNearestImageAgreeWithBruteForce) {
  BioCrystalInfo crystal;
  ASSERT_TRUE(set_unit_cell(crystal, 20, 30, 40, 90, 90, 90).has_value());
  set_space_group_hm(crystal, "P 21 21 21");
  setup_symmetry_images(crystal, {});
  EXPECT_EQ(crystal.cs_count, 3);
  ASSERT_EQ(crystal.symmetry_images.size(), 3u);

  const Vector3 reference{3, 4, 5};
  const Vector3 position{17, 1, 33};
  const NearestImage found = find_nearest_image(crystal, reference, position, BioAsu::Any);
  double brute = 1e300;
  const Vector3 fp = crystal.fractional.apply(position);
  std::vector<BioTransform> images{BioTransform{}};
  images.insert(images.end(), crystal.symmetry_images.begin(), crystal.symmetry_images.end());
  for (const BioTransform& image : images) {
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
