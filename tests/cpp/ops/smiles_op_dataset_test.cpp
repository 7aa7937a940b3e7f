// The drug set through molecule construction with sanitization: every line
// either becomes a molecule or fails with the typed error of a later step,
// never of the reader.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../smiles/read_data_file.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::ops {
namespace {

// Sanitizer builds run the whole pipeline many times slower: a sample does.
#ifdef __SANITIZE_ADDRESS__
constexpr std::size_t kStride = 10;
#else
constexpr std::size_t kStride = 1;
#endif

TEST(SmilesOpDatasetTest, DrugSetBuildsOrFailsAfterParsing) {
  const auto path = smiles::testing::shared_data_file("drugbank_7236.smi");
  if (path.empty()) GTEST_SKIP() << "drugbank_7236.smi not found";
  const auto lines = smiles::testing::read_lines(path);
  for (bool remove_hs : {false, true}) {
    smiles::SmilesParseParams params;
    params.remove_hs = remove_hs;
    std::map<std::string, std::size_t> failures;
    for (std::size_t i = 0; i < lines.size(); i += kStride) {
      const std::string& line = lines[i];
      auto molecule = molecule_from_smiles(line, params);
      if (molecule) continue;
      ++failures[std::string(molecule.error().variant_name())];
      EXPECT_NE(molecule.error().variant_name(), "Parse")
          << line << ": " << molecule.error().message();
    }
    // Some entries are aromatic forms no Kekulé structure fits.
    EXPECT_LT(failures["Sanitize"] + failures["Hydrogen"], 200u / kStride + 1)
        << "remove_hs " << remove_hs;
  }
}

}  // namespace
}  // namespace tarvex::ops
