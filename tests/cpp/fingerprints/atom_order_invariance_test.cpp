// Atom order never changes a fingerprint: every drug of the drug set that
// reads gets the same fingerprint of every kind as five random SMILES of it
// (fixed seeds) read back. The kinds cover Morgan (with and without
// chirality, features), atom pairs, torsions, the path, layered and pattern
// fingerprints, MACCS keys and the molecular hash.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fingerprint_support.hpp"
#include "fingerprints/fingerprints.hpp"
#include "smiles/random_smiles.hpp"
#include "test_paths.hpp"

namespace tarvex::fingerprints {
namespace {

// A text that changes whenever any fingerprint of the molecule changes:
// the environment-based kinds and the hash, and with `screening` the path,
// layered, pattern and MACCS fingerprints too.
std::string signature(const ops::Molecule& m, bool screening) {
  std::ostringstream out;
  auto add_counts = [&](const auto& fp) {
    if (!fp) {
      out << "E:" << fp.error().message() << ';';
      return;
    }
    for (const auto& [id, count] : fp->elements) out << id << ':' << count << ',';
    out << ';';
  };
  auto add_words = [&](const Fingerprint& fp) {
    for (std::uint64_t w : fp.words) out << std::hex << w << std::dec << ',';
    out << ';';
  };
  auto add_bits = [&](const auto& fp) {
    if (!fp) {
      out << "E:" << fp.error().message() << ';';
      return;
    }
    add_words(*fp);
  };
  MorganFingerprintParams morgan;
  morgan.radius = 2;
  add_counts(compute_morgan_sparse_counts(m, morgan));
  MorganFingerprintParams chiral = morgan;
  chiral.include_chirality = true;
  add_counts(compute_morgan_sparse_counts(m, chiral));
  MorganFingerprintParams features = morgan;
  features.invariants.kind = MorganAtomInvariantKind::Features;
  add_counts(compute_morgan_sparse_counts(m, features));
  add_counts(compute_atom_pair_sparse_counts(m));
  add_counts(compute_tt_sparse_counts(m));
  auto hash = molecular_hash(m);
  out << (hash ? std::to_string(*hash) : "E:" + hash.error().message()) << ';';
  if (!screening) return out.str();
  TopologicalFingerprintParams path;
  auto topological = topological_path_fingerprint(&m.topology(), path);
  if (topological) {
    add_words(topological->fingerprint);
  } else {
    out << "E:" << topological.error().message() << ';';
  }
  LayeredFingerprintParams layered;
  auto layers = layered_fingerprint(&m.topology(), nullptr, layered);
  if (layers) {
    add_words(layers->fingerprint);
  } else {
    out << "E:" << layers.error().message() << ';';
  }
  add_bits(pattern_fingerprint(&m.topology(), nullptr));
  add_bits(maccs_fingerprint(m));
  return out.str();
}

// Every `stride`-th drug and five random SMILES of each.
void check_drug_set(std::size_t stride, bool screening) {
  const auto path = tarvex::testing::data_file("drugbank_7236.smi");
  std::ifstream in(path);
  std::string line;
  std::size_t checked = 0;
  std::size_t differing = 0;
  std::size_t row = 0;
  while (std::getline(in, line)) {
    if (row++ % stride != 0) continue;
    const std::string smiles = line.substr(0, line.find('\t'));
    auto molecule = ops::molecule_from_smiles(smiles, {});
    if (!molecule) continue;
    const std::string expected = signature(*molecule, screening);
    auto randoms = smiles::write_random_smiles(molecule->topology(), molecule->properties(), nullptr, 5,
                                               static_cast<std::int32_t>(row), {});
    ASSERT_TRUE(randoms) << smiles;
    for (const std::string& random : *randoms) {
      auto reread = ops::molecule_from_smiles(random, {});
      ASSERT_TRUE(reread) << smiles << " as " << random;
      if (const std::string got = signature(*reread, screening); got != expected) {
        std::size_t part = 0;
        for (std::size_t i = 0; i < std::min(got.size(), expected.size()) && got[i] == expected[i]; ++i) {
          if (got[i] == ';') ++part;
        }
        ADD_FAILURE() << "fingerprint " << part << " of " << smiles << " differs when written as " << random;
        if (++differing > 10) return;
      }
    }
    ++checked;
  }
  EXPECT_GT(checked * stride, 7000u);
}

// Morgan, atom pairs, torsions and the hash over every fifth drug.
TEST(AtomOrderInvarianceTest, EnvironmentFingerprintsOfDrugs) { check_drug_set(5, false); }

// Every kind over every fiftieth drug.
TEST(AtomOrderInvarianceTest, EveryKindOfASampleOfDrugs) { check_drug_set(50, true); }

// Every kind over every drug (about a minute and a half on one core).
TEST(AtomOrderInvarianceTest, DISABLED_EveryKindOfEveryDrug) { check_drug_set(1, true); }

}  // namespace
}  // namespace tarvex::fingerprints
