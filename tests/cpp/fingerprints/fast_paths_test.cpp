// The fast paths of the fingerprint engine agree with the straightforward
// computations they replace, over a sample of the drug set: the path
// fingerprint hashed from per-atom counters against the one that builds each
// bond set's atom list (asked for when bit information is wanted).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "fingerprints/fingerprints.hpp"
#include "ops/smiles_op.hpp"
#include "test_paths.hpp"

namespace tarvex::fingerprints {
namespace {

// Every `stride`-th drug that reads.
std::vector<ops::Molecule> drugs(std::size_t stride) {
  std::vector<ops::Molecule> out;
  const auto path = tarvex::testing::shared_data_file("drugbank_7236.smi");
  if (path.empty()) return out;
  std::ifstream in(path);
  std::string line;
  std::size_t row = 0;
  while (std::getline(in, line)) {
    if (row++ % stride != 0) continue;
    auto molecule = ops::molecule_from_smiles(line.substr(0, line.find('\t')), {});
    if (molecule) out.push_back(std::move(*molecule));
  }
  return out;
}

TEST(FastPathTest, PathFingerprintMatchesTheAtomListHash) {
  const auto molecules = drugs(12);
  if (molecules.empty()) GTEST_SKIP() << "drugbank_7236.smi not found";
  std::vector<TopologicalFingerprintParams> settings(3);
  settings[1].use_bond_order = false;
  settings[1].num_bits_per_feature = 1;
  settings[2].max_path = 5;
  settings[2].fp_size = 1024;
  std::size_t differing = 0;
  for (const ops::Molecule& m : molecules) {
    for (const TopologicalFingerprintParams& params : settings) {
      auto fast = topological_path_fingerprint(&m.topology(), params);
      auto reference = topological_path_fingerprint(&m.topology(), params, false, true);
      ASSERT_TRUE(fast && reference);
      if (fast->fingerprint.words != reference->fingerprint.words) ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace tarvex::fingerprints
