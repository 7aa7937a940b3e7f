// Molecules and texts shared by the batch tests.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.hpp"
#include "ops/block_equality.hpp"
#include "smiles/write.hpp"
#include "test_paths.hpp"

namespace batch_test {

namespace batch = tarvex::batch;
namespace ops = tarvex::ops;

// Every SMILES text of the drug set, in file order.
inline const std::vector<std::string>& drug_smiles() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    const auto path = tarvex::testing::data_file("drugbank_7236.smi");
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) out.push_back(line.substr(0, line.find('\t')));
    }
    return out;
  }();
  return texts;
}

inline std::vector<std::string_view> views_of(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// The drug set as a batch kept under Keep, unreadable texts as failure
// records in their slots.
inline const batch::MoleculeBatch& drug_batch() {
  static const batch::MoleculeBatch made = [] {
    batch::BatchParams keep;
    keep.errors = batch::BatchErrorMode::Keep;
    keep.n_jobs = 4;
    const std::vector<std::string_view> views = views_of(drug_smiles());
    auto parsed = batch::batch_from_smiles_list(views, {}, keep);
    return parsed ? std::move(*parsed) : batch::MoleculeBatch{};
  }();
  return made;
}

inline std::string canonical_smiles(const ops::Molecule& molecule) {
  auto written = tarvex::smiles::write_smiles(molecule.topology(), molecule.properties(), nullptr, {});
  return written ? written->text : "<unwritable>";
}

// The first slot where two record lists differ (a molecule against a
// failure, topologies or coordinates that differ, or failure texts that
// differ, unless `failure_texts` is off), or their common size when they
// agree.
inline std::size_t first_difference(const std::vector<batch::BatchRecord>& a,
                                    const std::vector<batch::BatchRecord>& b,
                                    bool failure_texts = true) {
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].has_value() != b[i].has_value()) return i;
    if (!a[i]) {
      if (failure_texts && a[i].error().error.message() != b[i].error().error.message()) return i;
      continue;
    }
    if (!ops::topology_block_eq(a[i]->topology(), b[i]->topology()) ||
        !ops::coordinate_block_eq(a[i]->coordinates(), b[i]->coordinates())) {
      return i;
    }
  }
  return a.size();
}

}  // namespace batch_test
