// The drug set: molecules that read and have a standard InChI give the same
// InChI and key in another atom order, and InChI -> molecule -> InChI gives
// the InChI back (exceptions are listed and stay below 1%). The regular
// tests take every fourth molecule; the disabled one takes them all
// (--gtest_also_run_disabled_tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "inchi/from_inchi.hpp"
#include "inchi/inchi_key.hpp"
#include "inchi/inchi_text_check.hpp"
#include "inchi/to_inchi.hpp"
#include "ops/smiles_op.hpp"
#include "read_data_file.hpp"
#include "smiles/random_smiles.hpp"

namespace tarvex::inchi {
namespace {

struct Drug {
  std::string smiles;
  std::string id;
  ops::Molecule molecule;
};

std::vector<Drug> load_drugs(std::size_t stride) {
  std::vector<Drug> out;
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  for (std::size_t n = 0; n < lines.size(); n += stride) {
    const std::string& line = lines[n];
    {
      const auto tab = line.find('\t');
      std::string text = line.substr(0, tab);
      std::string id = tab == std::string::npos ? std::string() : line.substr(tab + 1);
      auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
      if (!molecule) continue;
      out.push_back({std::move(text), std::move(id), std::move(*molecule)});
    }
  }
  return out;
}

const std::vector<Drug>& drugs() {
  static const std::vector<Drug> loaded = load_drugs(4);
  return loaded;
}

void check_round_trips(const std::vector<Drug>& set) {
  std::size_t with_inchi = 0;
  std::vector<std::string> exceptions;
  for (const Drug& drug : set) {
    auto inchi = molecule_to_inchi(drug.molecule, "");
    if (!inchi) continue;
    ++with_inchi;
    auto back = molecule_from_inchi(*inchi, {});
    if (!back) {
      exceptions.push_back(drug.id + " read: " + back.error().message());
      continue;
    }
    auto again = molecule_to_inchi(*back, "");
    if (!again || *again != *inchi) {
      exceptions.push_back(drug.id + " " + *inchi + " -> " + (again ? *again : again.error().message()));
    }
  }
  for (const std::string& line : exceptions) std::printf("round trip exception: %s\n", line.c_str());
  std::printf("%zu molecules with InChI, %zu round-trip exceptions\n", with_inchi,
              exceptions.size());
  EXPECT_GT(with_inchi, set.size() * 95 / 100);
  EXPECT_LT(exceptions.size() * 100, with_inchi);
}

TEST(DrugSet, InchiRoundTripsThroughMolecules) {
  ASSERT_FALSE(drugs().empty()) << "drugbank_7236.smi not found";
  check_round_trips(drugs());
}

TEST(DrugSet, DISABLED_WholeSetRoundTrips) {
  const std::vector<Drug> all = load_drugs(1);
  ASSERT_FALSE(all.empty()) << "drugbank_7236.smi not found";
  check_round_trips(all);
}

// The check that guards the library from damaged text lets every InChI the
// library writes pass: standard ones, and those with fixed-hydrogen and
// reconnected-metal layers (their own formulas and per-component layers).
TEST(DrugSet, InchiTheLibraryWritesPassesTheTextCheck) {
  ASSERT_FALSE(drugs().empty()) << "drugbank_7236.smi not found";
  std::size_t checked = 0;
  for (const char* options : {"", "/FixedH /RecMet"}) {
    for (const Drug& drug : drugs()) {
      auto inchi = molecule_to_inchi(drug.molecule, options);
      if (!inchi) continue;
      ++checked;
      EXPECT_EQ(inchi_text_problem(*inchi), "") << drug.id << " " << *inchi;
    }
  }
  EXPECT_GT(checked, drugs().size());
}

TEST(DrugSet, InchiDoesNotDependOnAtomOrder) {
  ASSERT_FALSE(drugs().empty()) << "drugbank_7236.smi not found";
  std::mt19937 random(7236);
  std::size_t compared = 0;
  for (std::size_t n = 0; n < drugs().size(); n += 2) {
    const Drug& drug = drugs()[n];
    auto inchi = molecule_to_inchi(drug.molecule, "");
    if (!inchi) continue;
    auto key = molecule_to_inchi_key(drug.molecule, "");
    ASSERT_TRUE(key.has_value()) << drug.id;
    // Another atom order: a random SMILES of the molecule read back.
    auto written = smiles::write_random_smiles(
        drug.molecule.topology(), drug.molecule.properties(), nullptr, 1,
        static_cast<std::int32_t>(random() % 1000000 + 1), smiles::RandomSmilesWriteParams{});
    if (!written || written->empty()) continue;
    const std::string* shuffled = &written->front();
    auto other = ops::molecule_from_smiles(*shuffled, smiles::SmilesParseParams{});
    if (!other) continue;  // a few random forms do not read back; not this test's subject
    auto other_inchi = molecule_to_inchi(*other, "");
    ASSERT_TRUE(other_inchi.has_value()) << drug.id;
    EXPECT_EQ(*other_inchi, *inchi) << drug.id << " " << drug.smiles << " vs " << *shuffled;
    auto other_key = molecule_to_inchi_key(*other, "");
    ASSERT_TRUE(other_key.has_value());
    EXPECT_EQ(*other_key, *key) << drug.id;
    ++compared;
  }
  EXPECT_GT(compared, 800u);
}

}  // namespace
}  // namespace tarvex::inchi
