// The sizes that drive the work of a fingerprint are checked against their
// limits before anything is allocated, in every kind and every way a size
// reaches a generator (parameter records, construction, setters, settings
// documents), and a failed allocation under a generator's lock leaves the
// generator usable.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "fingerprint_support.hpp"
#include "fingerprints/fingerprints.hpp"
#include "fingerprints/settings_json.hpp"

namespace tarvex::fingerprints {
namespace {

using testing::mol;

// Both texts spell out 1024, so a change to `kMaxBitsPerFeature` or `kMaxCountBounds` must be
// repeated here. The tests put the prefix of the function under test in front.
constexpr std::string_view kBitsText = "numBitsPerFeature must be <=1024";
constexpr std::string_view kBoundsText = "countBounds size must be <=1024";

TEST(SizeLimitsTest, CommonSettingsAtAndPastTheirLimits) {
  struct Case {
    std::uint32_t bits;
    std::size_t bounds;
    std::string_view refusal;  // empty: accepted
  };
  // The limits themselves are accepted and one more is refused. In the last case both sizes are
  // too large and the bits text is expected, which fixes the order of the two checks.
  const Case cases[] = {
      {1, 4, ""},
      {kMaxBitsPerFeature, kMaxCountBounds, ""},
      {kMaxBitsPerFeature + 1, 4, kBitsText},
      {0x7fffffffu, 4, kBitsText},
      {0xffffffffu, 4, kBitsText},
      {1, kMaxCountBounds + 1, kBoundsText},
      {0xffffffffu, kMaxCountBounds + 1, kBitsText},
  };
  for (const Case& c : cases) {
    FingerprintArguments args;
    args.num_bits_per_feature = c.bits;
    // The bounds are all 1 because only their number matters to this check.
    args.count_bounds.assign(c.bounds, 1);
    const auto checked = validate_fingerprint_arguments(args);
    if (c.refusal.empty()) {
      EXPECT_TRUE(checked) << c.bits << " " << c.bounds;
      continue;
    }
    ASSERT_FALSE(checked) << c.bits << " " << c.bounds;
    EXPECT_EQ(checked.error().message(), "pre-condition violation: " + std::string(c.refusal));
  }
  // At use, 0 bits per feature still behaves as 1.
  FingerprintArguments zero;
  zero.num_bits_per_feature = 0;
  EXPECT_TRUE(check_fingerprint_work_limits(zero));
}

TEST(SizeLimitsTest, EveryKindRefusesPastItsLimits) {
  const ops::Molecule m = mol("CC(=O)Nc1ccc(O)cc1");
  // The prefixes differ by kind: a Morgan error is wrapped twice, torsion and atom pair errors
  // once. The ends of the messages are shared.
  const std::string morgan = "Morgan generation failed: Morgan fingerprint error: pre-condition violation: ";
  const std::string torsion = "Topological Torsion generation failed: pre-condition violation: ";
  const std::string pair = "AtomPair generation failed: pre-condition violation: ";

  MorganFingerprintParams morgan_params;
  morgan_params.bits_per_feature = 0x7fffffffu;
  EXPECT_EQ(compute_morgan_sparse_counts(m, morgan_params).error().message(), morgan + std::string(kBitsText));
  morgan_params.bits_per_feature = 1;
  // Without redundant environments even the largest radius is cheap, so it has no limit of its
  // own. The same value is refused a few lines below once redundant environments are kept, as
  // growth then no longer ends by itself.
  morgan_params.radius = 0xffffffffu;
  EXPECT_TRUE(compute_morgan_sparse_counts(m, morgan_params));  // environments stop growing
  morgan_params.include_redundant_environments = true;
  EXPECT_EQ(compute_morgan_fingerprint(m, morgan_params).error().message(),
            morgan + "radius must be <=1024 with redundant environments");
  // The limit itself must still compute, not merely pass the check.
  morgan_params.radius = kMaxRedundantMorganRadius;
  EXPECT_TRUE(compute_morgan_sparse_counts(m, morgan_params));

  TopologicalTorsionFingerprintParams torsion_params;
  torsion_params.settings.torsion_atom_count = kMaxTorsionAtomCount + 1;
  EXPECT_EQ(compute_tt_counts(m, torsion_params).error().message(), torsion + "torsionAtomCount must be <=32");
  // The atom count goes back to a valid 4, so the refusal that follows can only come from the bits
  // per feature.
  torsion_params.settings.torsion_atom_count = 4;
  torsion_params.settings.bits_per_feature = 0xffffffffu;
  EXPECT_EQ(compute_tt_sparse_counts(m, torsion_params).error().message(), torsion + std::string(kBitsText));
  LegacyTopologicalTorsionParams legacy;
  // The legacy function has its own parameter record but must give the same prefix and text as the
  // current one.
  legacy.torsion_atom_count = 0xffffffffu;
  EXPECT_EQ(legacy_tt_counts(m, legacy).error().message(), torsion + "torsionAtomCount must be <=32");

  AtomPairFingerprintParams pair_params;
  pair_params.settings.bits_per_feature = 1u << 22;
  EXPECT_EQ(compute_atom_pair_sparse_counts(m, pair_params).error().message(), pair + std::string(kBitsText));
  // Resetting the bits matters because they are checked before the count bounds and would hide the
  // second refusal.
  pair_params.settings.bits_per_feature = 1;
  pair_params.settings.count_bounds.assign(kMaxCountBounds + 1, 1);
  EXPECT_EQ(compute_atom_pair_fingerprint(m, pair_params).error().message(), pair + std::string(kBoundsText));

  TopologicalFingerprintParams path;
  path.num_bits_per_feature = kMaxBitsPerFeature + 1;
  // The path fingerprint words this refusal in its own way, without the precondition prefix and
  // with another name for the setting.
  EXPECT_EQ(topological_path_fingerprint(&m.topology(), path).error().message(), "nBitsPerHash>1024");
  path.num_bits_per_feature = kMaxBitsPerFeature;
  EXPECT_TRUE(topological_path_fingerprint(&m.topology(), path));
}

TEST(SizeLimitsTest, GeneratorsCheckAtConstructionAndAtUse) {
  const ops::Molecule m = mol("CCCCO");
  MorganParams huge;
  huge.bits_per_feature = 0xffffffffu;
  // At construction the message lacks the "Morgan generation failed" prefix, which is added when a
  // fingerprint is computed, as the check after the setter shows.
  EXPECT_EQ(new_morgan_generator(huge).error().message(),
            "Morgan fingerprint error: pre-condition violation: " + std::string(kBitsText));
  TopologicalTorsionParams long_torsion;
  long_torsion.torsion_atom_count = 1000;
  EXPECT_EQ(new_torsion_generator(long_torsion).error().message(),
            "pre-condition violation: torsionAtomCount must be <=32");

  // Setters and documents store any value; the next use refuses it.
  auto morgan = *new_morgan_generator();
  // The setter must succeed even though the value is far past 1024; the error belongs to the
  // computation.
  ASSERT_TRUE(morgan_generator_set_bits_per_feature(morgan, 0x7fffffffu));
  EXPECT_EQ(fingerprint_morgan_sparse_count_with_generator(m, morgan).error().message(),
            "Morgan generation failed: Morgan fingerprint error: pre-condition violation: " + std::string(kBitsText));
  auto torsion = *new_torsion_generator();
  ASSERT_TRUE(tt_generator_set_torsion_atom_count(torsion, 0xffffffffu));
  // The same molecule appears twice, yet the batch fails as a whole with one error, worded as for
  // a single molecule.
  const std::vector<const ops::Molecule*> molecules{&m, &m};
  auto batch = torsion_counts(torsion, molecules, 2);
  ASSERT_FALSE(batch);
  EXPECT_EQ(batch.error().message(),
            "Topological Torsion generation failed: pre-condition violation: torsionAtomCount must be <=32");
  // The value is the largest 32-bit number written as a string. It can be read, so the document
  // loads, and only computing with the generator fails.
  auto read = morgan_generator_from_json(
      R"({"fingerprintArguments":{"type":"MorganArguments","numBitsPerFeature":"4294967295"},)"
      R"("atomEnvironmentGenerator":{"type":"MorganEnvGenerator"}})");
  ASSERT_TRUE(read);
  EXPECT_FALSE(fingerprint_morgan_with_generator(m, *read));
}

TEST(SizeLimitsTest, DocumentsRefuseSizesTheyCannotRead) {
  struct Case {
    std::string_view json;
    std::string_view message;  // empty: read
  };
  // Sizes may be written as strings or as numbers, and both forms are held to the 32-bit range:
  // 4294967296 is 2^32, one too many. A fraction or text after the number is refused, not rounded
  // or cut off.
  const Case cases[] = {
      {R"({"numBitsPerFeature":"-1"})", "numBitsPerFeature must be a 32-bit integer"},
      {R"({"numBitsPerFeature":-1})", "numBitsPerFeature must be a 32-bit integer"},
      {R"({"fpSize":"4294967296"})", "fpSize must be a 32-bit integer"},
      {R"({"fpSize":2048.5})", "fpSize must be a 32-bit integer"},
      {R"({"radius":"+-3"})", ""},  // no number: left as it is
      {R"({"radius":"3 4"})", "radius must be a 32-bit integer"},
      {R"({"radius":"-1e2"})", "radius must be a 32-bit integer"},
      {R"({"countBounds":["1","-2"]})", "countBounds entry must be a 32-bit integer"},
  };
  for (const Case& c : cases) {
    auto read = morgan_params_with_json(MorganParams{}, c.json);
    if (c.message.empty()) {
      ASSERT_TRUE(read) << c.json;
      // The expected 3 is the radius a fresh `MorganParams` starts with, not the digit in the
      // text.
      EXPECT_EQ(read->radius, 3u) << c.json;
      continue;
    }
    ASSERT_FALSE(read) << c.json;
    EXPECT_EQ(read.error().message(), c.message) << c.json;
  }
  // These lie just inside what can be read: the largest 32-bit value, a negative zero that becomes
  // 0, and a plus sign that is ignored.
  auto edges = morgan_params_with_json(MorganParams{}, R"({"fpSize":"4294967295","radius":"-0","countBounds":["+4"]})");
  ASSERT_TRUE(edges);
  EXPECT_EQ(edges->fp_size, 0xffffffffu);
  EXPECT_EQ(edges->radius, 0u);
  EXPECT_EQ(edges->count_bounds, std::vector<std::uint32_t>{4});
  EXPECT_EQ(torsion_params_with_json(TopologicalTorsionParams{}, R"({"torsionAtomCount":"-4"})").error().message(),
            "torsionAtomCount must be a 32-bit integer");
  // The number 1e9 is below 2^32 and is refused all the same.
  EXPECT_EQ(atom_pair_params_with_json(AtomPairParams{}, R"({"maxDistance":1e9})").error().message(),
            "maxDistance must be a 32-bit integer");
  // A size that cannot be read stops the document itself, so no generator results; a readable size
  // past a work limit is refused at use instead.
  EXPECT_EQ(tt_generator_from_json(R"({"fingerprintArguments":{"type":"TopologicalTorsionArguments",)"
                                   R"("fpSize":"-2048"},"atomEnvironmentGenerator":)"
                                   R"({"type":"TopologicalTorsionEnvGenerator"}})")
                .error()
                .message(),
            "fpSize must be a 32-bit integer");
}

TEST(SizeLimitsTest, FailedAllocationUnderTheLockLeavesTheGeneratorUsable) {
  auto morgan = *new_morgan_generator();
  // The exception has to reach the caller unchanged, not turned into an error result. The two
  // calls after it use the same generator, so a lock still held would show there.
  EXPECT_THROW(with_generator_lock(*morgan, [](MorganSettings&) -> int { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_TRUE(morgan_generator_set_radius(morgan, 2));
  EXPECT_TRUE(fingerprint_morgan_with_generator(mol("CCO"), morgan));
}

}  // namespace
}  // namespace tarvex::fingerprints
