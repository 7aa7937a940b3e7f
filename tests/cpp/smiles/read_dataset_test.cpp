// Every molecule of the shared drug set reads, with its row id as the name.
#include <gtest/gtest.h>

#include "core/elements/valence.hpp"
#include "read_data_file.hpp"
#include "smiles/read_facts.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::smiles {
namespace {

TEST(ReadDatasetTest, DrugSetReadsWithoutFailures) {
  const auto path = testing::shared_data_file("drugbank_7236.smi");
  if (path.empty()) GTEST_SKIP() << "drugbank_7236.smi not found";
  const auto lines = testing::read_lines(path);
  ASSERT_EQ(lines.size(), 7236u);
  std::size_t failures = 0;
  std::size_t atoms = 0;
  for (const std::string& line : lines) {
    ReadFacts facts;
    auto result = parse_smiles(line, {}, false, facts);
    if (!result) {
      ++failures;
      ADD_FAILURE() << line << ": " << result.error().message();
      continue;
    }
    atoms += result->topology.atoms.size();
    // What the reader vouches for, the scan confirms.
    if (facts.lenient_valences_cannot_fail) {
      EXPECT_TRUE(core::lenient_valences_cannot_fail(result->topology)) << line;
    }
    ASSERT_TRUE(result->properties.name.has_value()) << line;
    EXPECT_TRUE(result->properties.name->str().starts_with("dbrow_")) << line;
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_GT(atoms, 7236u * 10);
}

}  // namespace
}  // namespace tarvex::smiles
