// MACCS keys and the molecular hash.
#include <gtest/gtest.h>

#include <numeric>

#include "fingerprint_support.hpp"
#include "fingerprints/maccs.hpp"
#include "fingerprints/molecule_hash.hpp"

namespace tarvex::fingerprints {
namespace {

using testing::mol;

// A failed call is recorded without stopping the test, and the 167-wide fallback lets the caller's
// loop go on to the remaining molecules.
Fingerprint raw_keys(std::string_view smiles) {
  auto raw = maccs_raw_keys(mol(smiles));
  EXPECT_TRUE(raw) << smiles << (raw ? "" : raw.error().message());
  return raw ? *raw : zero_fingerprint(167);
}

TEST(MaccsTest, KeysOfSmallMolecules) {
  struct Case {
    std::string_view smiles;
    // Both lists are samples: a key in neither of them is not checked.
    std::vector<std::uint32_t> set;
    std::vector<std::uint32_t> clear;
  };
  // Neighbouring rows probe thresholds: three oxygens in OCC(O)CO leave key 140 clear, while the
  // fourth in OCC(O)C(O)CO sets it.
  const Case cases[] = {
      {"c1ccccc1", {162, 163, 165}, {145, 125, 1}},
      {"c1ccc2ccccc2c1", {125, 163, 162}, {1}},
      {"OCC(O)CO", {164, 159, 146}, {140}},
      {"OCC(O)C(O)CO", {164, 159, 146, 140}, {}},
      {"[Na+].[Cl-]", {166, 35, 103, 134, 49}, {}},
      {"CI", {27, 134}, {}},
      {"[Rf]", {2}, {}},
      {"[Db]", {}, {2, 3, 4}},
      {"CC(=O)O", {154, 164, 157, 139}, {166}},
  };
  for (const Case& c : cases) {
    const Fingerprint raw = raw_keys(c.smiles);
    EXPECT_EQ(raw.n_bits, 167u);
    // Raw rows are indexed by key number, 1 to 166, so bit 0 stands for no key.
    EXPECT_FALSE(raw.test(0)) << c.smiles;
    for (std::uint32_t key : c.set) EXPECT_TRUE(raw.test(key)) << c.smiles << " key " << key;
    for (std::uint32_t key : c.clear) EXPECT_FALSE(raw.test(key)) << c.smiles << " key " << key;
  }
}

TEST(MaccsTest, ProjectionAndOptions) {
  const ops::Molecule m = mol("CC(=O)Oc1ccccc1C(=O)O");
  auto raw = maccs_raw_keys(m);
  auto fp = maccs_fingerprint(m);
  ASSERT_TRUE(raw && fp);
  EXPECT_EQ(fp->n_bits, 166u);
  EXPECT_EQ(fp->on_count, raw->on_count);
  // Raw key k moves to bit k - 1, so key 166 lands on bit 165. With the equal on_count above, this
  // also rules out extra bits.
  for (std::uint32_t bit : fingerprint_on_bits(*raw)) EXPECT_TRUE(fp->test(bit - 1));
  MaccsFingerprintParams wrong;
  wrong.n_bits = 167;
  auto refused = maccs_fingerprint(m, wrong);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("MaccsFingerprintParams.n_bits"), std::string::npos);
  // An empty molecule is a valid input here, whereas molecular_hash reports an error for it.
  auto empty = maccs_fingerprint(ops::Molecule());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->on_count, 0u);
  EXPECT_EQ(empty->n_bits, 166u);
}

TEST(MolecularHashTest, RanksOrderAndErrors) {
  EXPECT_EQ(molecular_hash(ops::Molecule()).error().message(), "cannot hash an empty molecule");
  const ops::Molecule m = mol("CCO");
  // Ranks are given one per atom, and CCO has three.
  const std::uint32_t short_ranks[] = {0, 1};
  EXPECT_EQ(molecular_hash_with_ranks(m, short_ranks).error().message(),
            "molecular hash rank row has length 2, expected 3");
  auto a = molecular_hash(mol("OCC"));
  auto b = molecular_hash(mol("CCO"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*molecular_hash(mol("CCN")), *b);
  // The two molecules differ only in the chirality mark, so the hash must take stereo into
  // account.
  EXPECT_NE(*molecular_hash(mol("C[C@H](N)O")), *molecular_hash(mol("C[C@@H](N)O")));
  // Renumbered atoms with ranks permuted alike give the same hash.
  const std::uint32_t ranks[] = {2, 0, 1};
  // In both spellings the oxygen has rank 1, the middle carbon 0 and the end carbon 2.
  const std::uint32_t permuted[] = {1, 0, 2};
  EXPECT_EQ(*molecular_hash_with_ranks(mol("CCO"), ranks), *molecular_hash_with_ranks(mol("OCC"), permuted));
}

}  // namespace
}  // namespace tarvex::fingerprints
