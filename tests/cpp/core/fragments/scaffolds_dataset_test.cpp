// Murcko scaffolds over the drug set: the scaffold's canonical SMILES does
// not depend on the atom order of the input (each drug is read again from a
// random SMILES of it); the other two operations succeed on a sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../smiles/read_data_file.hpp"
#include "core/graph/components.hpp"
#include "ops/scaffold_op.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/random_smiles.hpp"
#include "smiles/write.hpp"

namespace tarvex::core {
namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr std::size_t kStride = 10;
#else
constexpr std::size_t kStride = 1;
#endif

std::string canonical(const ops::Molecule& molecule) {
  auto written = smiles::write_smiles(molecule.topology(), molecule.properties(), nullptr, {});
  return written ? written->text : "<" + written.error().message() + ">";
}

// Every `stride`-th drug.
void expect_invariant_scaffolds(std::size_t stride) {
  const auto path = smiles::testing::shared_data_file("drugbank_7236.smi");
  if (path.empty()) GTEST_SKIP() << "drugbank_7236.smi not found";
  const auto lines = smiles::testing::read_lines(path);
  std::size_t checked = 0;
  std::size_t empty = 0;
  std::vector<std::string> differing;
  for (std::size_t i = 0; i < lines.size(); i += stride) {
    auto molecule = ops::molecule_from_smiles(lines[i], {});
    if (!molecule) continue;
    auto scaffold = ops::murcko_scaffold_op(*molecule);
    ASSERT_TRUE(scaffold) << lines[i] << ": " << scaffold.error().message();
    if (i % (4 * stride) == 0) {
      ASSERT_TRUE(ops::net_scaffold_op(*molecule)) << lines[i];
      ASSERT_TRUE(ops::murcko_decompose_op(*molecule)) << lines[i];
    }
    const std::string expected = canonical(*scaffold);
    empty += scaffold->topology().atoms.empty() ? 1 : 0;

    auto shuffled = smiles::write_random_smiles(molecule->topology(), molecule->properties(),
                                                nullptr, 1, static_cast<std::int32_t>(i + 1), {});
    ASSERT_TRUE(shuffled) << lines[i];
    auto reread = ops::molecule_from_smiles(shuffled->front(), {});
    ASSERT_TRUE(reread) << shuffled->front();
    auto again = ops::murcko_scaffold_op(*reread);
    ASSERT_TRUE(again);
    if (canonical(*again) != expected) {
      differing.push_back(lines[i] + " | " + shuffled->front() + " | " + expected + " | " +
                          canonical(*again));
    }
    ++checked;
  }
  EXPECT_GT(checked, 7000u / stride);
  EXPECT_GT(empty, 100u / stride);  // acyclic drugs
  EXPECT_TRUE(differing.empty()) << differing.size() << " differ, first: " << differing.front();
}

TEST(ScaffoldsDatasetTest, ScaffoldsAreInvariantUnderAtomOrder) { expect_invariant_scaffolds(4 * kStride); }

// The whole drug set (about five seconds alone).
TEST(ScaffoldsDatasetTest, DISABLED_WholeDrugSetIsInvariant) { expect_invariant_scaffolds(1); }

}  // namespace
}  // namespace tarvex::core
