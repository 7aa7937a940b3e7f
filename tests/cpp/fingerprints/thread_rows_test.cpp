// The path, Morgan and torsion fingerprints keep their working rows with the
// thread. A fingerprint must not depend on what the thread computed before
// (molecules of other sizes, a molecule large enough to have its rows
// released afterwards) nor on other threads computing at the same time.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fingerprint_support.hpp"
#include "fingerprints/fingerprints.hpp"

namespace tarvex::fingerprints {
namespace {

// Every `stride`-th drug that reads, and a few molecules beside them: a
// long chain and nine fused rings whose rows outgrow what a thread keeps.
std::vector<ops::Molecule> drugs_and_large(std::size_t stride) {
  std::vector<ops::Molecule> out = testing::drugs(stride);
  std::string chain;
  for (int i = 0; i < 300; ++i) chain += "C(F)";
  const std::string rings = "c1ccc2cc3cc4cc5cc6cc7cc8cc9ccccc9cc8cc7cc6cc5cc4cc3cc2c1";
  for (const std::string& smiles : {chain, rings, std::string("CCO"), std::string("C1CC1")}) {
    out.push_back(testing::mol(smiles));
  }
  return out;
}

// The three kinds of one molecule, as comparable words.
std::vector<std::uint64_t> fingerprints_of(const ops::Molecule& m) {
  std::vector<std::uint64_t> out;
  const auto append = [&](const Fingerprint& fp) {
    out.insert(out.end(), fp.words.begin(), fp.words.end());
    out.push_back(fp.on_count);
  };
  TopologicalFingerprintParams path;
  auto branched = topological_path_fingerprint(&m.topology(), path);
  path.max_path = 5;
  path.fp_size = 1000;
  auto shorter = topological_path_fingerprint(&m.topology(), path);
  MorganFingerprintParams morgan;
  morgan.radius = 2;
  auto circular = compute_morgan_fingerprint(m, morgan);
  auto torsion = compute_topological_torsion_fingerprint(m);
  EXPECT_TRUE(branched && shorter && circular && torsion);
  if (!branched || !shorter || !circular || !torsion) return out;
  append(branched->fingerprint);
  append(shorter->fingerprint);
  append(*circular);
  append(*torsion);
  return out;
}

TEST(ThreadRowsTest, ResultsDoNotDependOnCallHistoryOrThreads) {
  const std::vector<ops::Molecule> mols = drugs_and_large(23);
  ASSERT_GE(mols.size(), 4u);
  // Each molecule on a fresh thread: rows nothing else has used.
  std::vector<std::vector<std::uint64_t>> fresh(mols.size());
  for (std::size_t i = 0; i < mols.size(); ++i) {
    std::thread([&, i] { fresh[i] = fingerprints_of(mols[i]); }).join();
  }
  // In order and in reverse order on this thread, the large molecules
  // between the others.
  for (std::size_t i = 0; i < mols.size(); ++i) EXPECT_EQ(fingerprints_of(mols[i]), fresh[i]) << i;
  for (std::size_t i = mols.size(); i-- > 0;) EXPECT_EQ(fingerprints_of(mols[i]), fresh[i]) << i;
  // Four threads at once, each through the whole list from another start.
  std::vector<std::size_t> differing(4, 0);
  std::vector<std::thread> workers;
  for (std::size_t t = 0; t < differing.size(); ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t k = 0; k < mols.size(); ++k) {
        const std::size_t i = (k + t * mols.size() / differing.size()) % mols.size();
        if (fingerprints_of(mols[i]) != fresh[i]) ++differing[t];
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(differing, std::vector<std::size_t>(differing.size(), 0));
}

}  // namespace
}  // namespace tarvex::fingerprints
