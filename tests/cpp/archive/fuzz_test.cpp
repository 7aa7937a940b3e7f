// Damaged archives of every generation (bytes replaced, removed, inserted,
// repeated, counts and lengths blown up) reach the reader; every outcome is
// a molecule or a typed error, and an accepted molecule survives what the
// library then does with it (writing, SMILES, hydrogens, sanitization).
// Seeded; the regular run is bounded by a round count and a time budget, the
// disabled one runs long (--gtest_also_run_disabled_tests).
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "archive_seeds.hpp"
#include "ops/sanitize_op.hpp"

namespace tarvex::archive {
namespace {

using namespace testing;

void damage(std::vector<std::uint8_t>& data, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits && !data.empty(); ++e) {
    const std::size_t at = random() % data.size();
    switch (random() % 6) {
      case 0:
        data[at] = static_cast<std::uint8_t>(random());
        break;
      case 1:
        data[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 2:
        data.erase(data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + 1 + random() % 8)));
        break;
      case 3:
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
        break;
      case 4: {
        const std::size_t length = std::min<std::size_t>(data.size() - at, 1 + random() % 16);
        std::vector<std::uint8_t> chunk(data.begin() + static_cast<std::ptrdiff_t>(at),
                                        data.begin() + static_cast<std::ptrdiff_t>(at + length));
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(random() % data.size()), chunk.begin(),
                    chunk.end());
        break;
      }
      default:
        // A count, length or tag blown up: 0xFF bytes where a number sits.
        for (std::size_t k = at; k < std::min(data.size(), at + 1 + random() % 5); ++k) data[k] = 0xFF;
    }
  }
}

void exercise(const ops::Molecule& m) {
  auto bytes = molecule_to_archive(m);
  if (bytes) {
    auto back = molecule_from_archive(*bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message();
  }
  (void)canonical_smiles(m);
  (void)ops::with_hydrogens_op(m, {});
  (void)ops::sanitize_op(m, {});
}

void run(std::uint32_t seed, int rounds, std::chrono::seconds budget) {
  const auto inputs = generation_seeds();
  std::mt19937 random(seed);
  const auto start = std::chrono::steady_clock::now();
  int accepted = 0;
  int round = 0;
  for (; round < rounds; ++round) {
    if (round % 256 == 0 && std::chrono::steady_clock::now() - start > budget) break;
    std::vector<std::uint8_t> data = inputs[random() % inputs.size()];
    damage(data, random);
    auto molecule = molecule_from_archive(data);
    if (molecule) {
      ++accepted;
      exercise(*molecule);
    } else {
      EXPECT_FALSE(molecule.error().message().empty());
    }
  }
  std::printf("%d damaged archives, %d accepted\n", round, accepted);
}

TEST(ArchiveFuzz, DamagedArchivesNeverCrash) { run(20240528, 50000, std::chrono::seconds(20)); }

TEST(ArchiveFuzz, DISABLED_LongRun) { run(7, 2000000, std::chrono::seconds(1200)); }

}  // namespace
}  // namespace tarvex::archive
