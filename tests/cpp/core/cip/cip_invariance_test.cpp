// CIP labels of the drug set do not depend on the atom order: each molecule
// is written again as three randomized SMILES (atom maps carry the original
// indices across) and labelled again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cip/cip.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/random_smiles.hpp"

namespace tarvex::core::cip {
namespace {

// The lines of the drug set under tests/data (TARVEX_SOURCE_DIR names the
// checkout; a binary started by hand runs from its top); empty when it cannot
// be read, which the tests assert against. Written out here: the test data
// helpers open a namespace named `testing` inside tarvex, which would hide
// GoogleTest's from the stereo tests this file is compiled with.
std::vector<std::string> cip_drug_lines() {
  const char* root = std::getenv("TARVEX_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(root != nullptr ? root : ".") / "tests/data/drugbank_7236.smi");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

struct DrugLabels {
  bool ok = false;
  std::string error;
  // original atom index -> label, (begin, end) of the bond -> label
  std::map<std::uint64_t, std::string> atoms;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> bonds;
};

std::string drug_label_text(const model::PropertyStore& store) {
  const model::PropertyValue* value = store.get("_CIPCode");
  if (value == nullptr || value->if_string() == nullptr) return "";
  return value->if_string()->str();
}

// Labels `topology`; `original` maps its atoms to the indices of the molecule
// first read (the identity when empty).
DrugLabels drug_labels(const model::TopologyBlock& topology, const std::vector<std::uint64_t>& original) {
  DrugLabels out;
  auto result = run_cip_labeler(std::make_shared<model::TopologyBlock>(topology),
                                std::make_shared<model::MoleculeProperties>(), {});
  if (!result) {
    out.error = result.error().message();
    return out;
  }
  out.ok = true;
  auto index = [&](std::uint64_t atom) { return original.empty() ? atom : original[atom]; };
  const model::TopologyBlock& labelled = *result->topology;
  for (std::size_t a = 0; a < labelled.atoms.size(); ++a) {
    std::string label = drug_label_text(labelled.atoms[a].body.props);
    if (!label.empty()) out.atoms[index(a)] = label;
  }
  for (const model::Bond& bond : labelled.bonds) {
    std::string label = drug_label_text(bond.properties);
    if (label.empty()) continue;
    auto ends = std::minmax(index(bond.begin.value), index(bond.end.value));
    out.bonds[{ends.first, ends.second}] = label;
  }
  return out;
}

// Every `stride`-th molecule of the drug set, each under three atom orders.
void expect_cip_labels_invariant(std::size_t stride) {
  const std::vector<std::string> lines = cip_drug_lines();
  ASSERT_FALSE(lines.empty()) << "drugbank_7236.smi not found";
  std::size_t molecules = 0;
  std::size_t labelled_elements = 0;
  std::size_t failed_runs = 0;
  std::size_t mismatches = 0;
  for (std::size_t row = 0; row < lines.size(); row += stride) {
    const std::string& line = lines[row];
    const std::string smiles_text = line.substr(0, line.find_first_of(" \t"));
    auto molecule = ops::molecule_from_smiles(smiles_text, {});
    if (!molecule) continue;
    ++molecules;
    const model::TopologyBlock& topology = molecule->topology();
    DrugLabels first = drug_labels(topology, {});
    if (!first.ok) ++failed_runs;
    labelled_elements += first.atoms.size() + first.bonds.size();
    model::TopologyBlock mapped = topology;
    for (std::size_t a = 0; a < mapped.atoms.size(); ++a) {
      mapped.atoms[a].body.atom_map = static_cast<std::uint32_t>(a + 1);
    }
    auto texts = smiles::write_random_smiles(mapped, model::MoleculeProperties{}, nullptr, 3,
                                             static_cast<std::int32_t>(molecules), {});
    ASSERT_TRUE(texts.has_value()) << smiles_text;
    for (const std::string& text : *texts) {
      auto again = ops::molecule_from_smiles(text, {});
      ASSERT_TRUE(again.has_value()) << text;
      const model::TopologyBlock& shuffled = again->topology();
      std::vector<std::uint64_t> original(shuffled.atoms.size());
      for (std::size_t a = 0; a < shuffled.atoms.size(); ++a) {
        original[a] = shuffled.atoms[a].body.atom_map.value_or(1) - 1;
      }
      DrugLabels second = drug_labels(shuffled, original);
      if (second.ok != first.ok || second.atoms != first.atoms || second.bonds != first.bonds) {
        ++mismatches;
        if (mismatches <= 10) {
          ADD_FAILURE() << smiles_text << " against " << text << " (" << first.error << " / "
                        << second.error << ")";
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(labelled_elements, 10000u / stride);
  std::printf("CIP invariance: %zu molecules, %zu labels, %zu failed runs\n", molecules,
              labelled_elements, failed_runs);
}

TEST(CipInvariance, DrugSetLabelsDoNotDependOnAtomOrder) { expect_cip_labels_invariant(8); }

// The whole drug set (about twenty seconds alone).
TEST(CipInvariance, DISABLED_WholeDrugSet) { expect_cip_labels_invariant(1); }

}  // namespace
}  // namespace tarvex::core::cip

namespace tarvex::core::cip {
namespace {

// The SMILES of the mirror image: every @@ becomes @ and every @ @@.
std::string mirrored_smiles(const std::string& smiles) {
  std::string out;
  for (std::size_t i = 0; i < smiles.size(); ++i) {
    if (smiles[i] != '@') {
      out += smiles[i];
    } else if (i + 1 < smiles.size() && smiles[i + 1] == '@') {
      out += '@';
      ++i;
    } else {
      out += "@@";
    }
  }
  return out;
}

// Reflection turns R into S and M into P; the geometry of double bonds
// stays, and so do the pseudo-asymmetric labels (r, s, m, p, e, z), which
// describe the same atom or bond of what is then the same compound.
std::string mirrored_label(const std::string& label) {
  static const std::map<std::string, std::string> swapped = {
      {"R", "S"}, {"S", "R"}, {"r", "r"}, {"s", "s"}, {"M", "P"}, {"P", "M"},
      {"m", "m"}, {"p", "p"}, {"e", "e"}, {"z", "z"}, {"E", "E"}, {"Z", "Z"}};
  auto found = swapped.find(label);
  return found == swapped.end() ? "?" : found->second;
}

TEST(CipInvariance, MirrorImagesOfTheDrugSetGetMirroredLabels) {
  const std::vector<std::string> lines = cip_drug_lines();
  ASSERT_FALSE(lines.empty()) << "drugbank_7236.smi not found";
  std::size_t compared = 0;
  std::size_t mismatches = 0;
  for (std::size_t row = 0; row < lines.size(); row += 4) {
    const std::string text = lines[row].substr(0, lines[row].find_first_of(" \t"));
    auto molecule = ops::molecule_from_smiles(text, {});
    auto mirror = ops::molecule_from_smiles(mirrored_smiles(text), {});
    if (!molecule || !mirror) continue;
    DrugLabels left = drug_labels(molecule->topology(), {});
    DrugLabels right = drug_labels(mirror->topology(), {});
    if (!left.ok || !right.ok) continue;
    std::map<std::uint64_t, std::string> expected_atoms;
    for (const auto& [atom, label] : left.atoms) expected_atoms[atom] = mirrored_label(label);
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> expected_bonds;
    for (const auto& [bond, label] : left.bonds) expected_bonds[bond] = mirrored_label(label);
    compared += left.atoms.size() + left.bonds.size();
    if (expected_atoms != right.atoms || expected_bonds != right.bonds) {
      if (++mismatches <= 10) ADD_FAILURE() << text << " / " << mirrored_smiles(text);
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_GT(compared, 2000u);
}

}  // namespace
}  // namespace tarvex::core::cip
