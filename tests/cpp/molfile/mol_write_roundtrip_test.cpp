// The molblock writer against the reader: molecules written as V2000 and
// V3000 blocks and SD records read back to the same canonical SMILES.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "molfile/mol_write.hpp"
#include "molfile_test_support.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::molfile::testing {
namespace {

std::optional<ops::Molecule> from_smiles(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!molecule) return std::nullopt;
  return std::move(*molecule);
}

// The canonical SMILES of `molecule` with the tags cleared that no drawing
// can give back: a centre with a bond that is neither single nor aromatic
// (a metal held by dative bonds, say) gets no tag from its wedges unless it
// is phosphorus or sulfur, so such a tag does not survive a MOL block.
std::optional<std::string> canonical_smiles_as_drawn(const ops::Molecule& molecule) {
  auto topology = std::make_shared<model::TopologyBlock>(molecule.topology());
  std::vector<bool> other_bond(topology->atoms.size(), false);
  for (const model::Bond& bond : topology->bonds) {
    if (bond.order == model::BondOrder::Single || bond.order == model::BondOrder::Aromatic) continue;
    other_bond[bond.begin.index()] = true;
    other_bond[bond.end.index()] = true;
  }
  for (model::Atom& atom : topology->atoms) {
    if (other_bond[atom.id.index()] && atom.atomic_number != 15 && atom.atomic_number != 16) {
      atom.body.chiral_tag = model::ChiralTag::Unspecified;
    }
  }
  ops::MoleculeBlocks blocks = *molecule.blocks();
  blocks.topology = std::move(topology);
  return canonical_smiles(ops::Molecule(std::make_shared<const ops::MoleculeBlocks>(std::move(blocks))));
}

struct RoundTrip {
  std::string expected;
  std::string actual;
  std::string failure;
};

// Writes `molecule` with `params`, reads the text back and compares the
// canonical SMILES of both.
RoundTrip round_trip(const ops::Molecule& molecule, const MolBlockWriteParams& params) {
  RoundTrip result;
  result.expected = canonical_smiles(molecule).value_or("<unwritable>");
  auto text = ops::molecule_to_sdf_record(molecule, params);
  if (!text) {
    result.failure = "write: " + text.error().message();
    return result;
  }
  auto back = ops::molecule_from_sdf_text(*text, SdfParseOptions{});
  if (!back) {
    result.failure = "read: " + back.error().message() + "\n" + *text;
    return result;
  }
  result.actual = canonical_smiles(*back).value_or("<unwritable>");
  if (result.actual != result.expected &&
      result.actual != canonical_smiles_as_drawn(molecule).value_or("<unwritable>")) {
    result.failure = *text;
  }
  return result;
}

// Every `step`-th drug, V2000 and V3000, through generated 2D coordinates.
void check_drug_round_trips(std::size_t step) {
  const auto drugs = drug_smiles();
  if (drugs.empty()) GTEST_SKIP() << "drug set not found";
  std::size_t index = 0;
  std::size_t checked = 0;
  std::vector<std::string> failures;
  for (const auto& [id, smiles] : drugs) {
    if (index++ % step != 0) continue;
    auto molecule = from_smiles(smiles);
    if (!molecule) continue;
    for (const SdfFormat format : {SdfFormat::V2000, SdfFormat::V3000}) {
      MolBlockWriteParams params;
      params.format = format;
      const RoundTrip trip = round_trip(*molecule, params);
      if (!trip.failure.empty()) {
        failures.push_back(id + (format == SdfFormat::V2000 ? " V2000 " : " V3000 ") +
                           trip.expected + " -> " + trip.actual + "\n" + trip.failure);
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, drugs.size() / step / 2);
  for (const auto& failure : failures) ADD_FAILURE() << failure.substr(0, failure.find("\n\n"));
}

TEST(MolWriteRoundTrip, DrugSample) { check_drug_round_trips(7); }

// Cage molecules (ginkgolides), where neighbouring centres compete for the
// same bonds: each centre still gets a wedge or hash starting at it.
TEST(MolWriteRoundTrip, EveryCentreOfACageGetsAMark) {
  const std::vector<std::string> cages = {
      "C[C@@H]1C(=O)O[C@H]2C[C@@]34[C@H]5C[C@@H](C(C)(C)C)[C@@]33[C@@H](O)C(=O)O[C@H]3O[C@@]4("
      "C(=O)O5)[C@@]12O",
      "C[C@@H]1C(=O)O[C@H]2[C@H](O)[C@]34[C@@H]5OC(=O)[C@]3(O[C@@H]3OC(=O)[C@H](O)[C@]43[C@@H]([C@"
      "H]5O)C(C)(C)C)[C@@]12O",
  };
  for (const std::string& smiles : cages) {
    auto molecule = from_smiles(smiles);
    ASSERT_TRUE(molecule.has_value()) << smiles;
    std::set<std::uint64_t> centres;
    for (const model::Atom& atom : molecule->topology().atoms) {
      if (atom.body.chiral_tag == model::ChiralTag::TetrahedralCw ||
          atom.body.chiral_tag == model::ChiralTag::TetrahedralCcw) {
        centres.insert(atom.id.value + 1);
      }
    }
    auto text = ops::molecule_to_mol_block(*molecule, MolBlockWriteParams{});
    ASSERT_TRUE(text.has_value()) << text.error().message();
    // Bond lines follow the counts line and the atom lines.
    std::istringstream lines(*text);
    std::string line;
    for (int i = 0; i < 4; ++i) std::getline(lines, line);
    const std::size_t atoms = std::stoul(line.substr(0, 3));
    const std::size_t bonds = std::stoul(line.substr(3, 3));
    for (std::size_t i = 0; i < atoms; ++i) std::getline(lines, line);
    std::set<std::uint64_t> marked;
    for (std::size_t i = 0; i < bonds; ++i) {
      std::getline(lines, line);
      const int stereo = std::stoi(line.substr(9, 3));
      if (stereo == 1 || stereo == 6) marked.insert(std::stoul(line.substr(0, 3)));
    }
    EXPECT_EQ(marked, centres) << smiles;
  }
}

// The whole drug set (slow: every molecule gets a 2D layout).
TEST(MolWriteRoundTrip, DISABLED_WholeDrugSet) { check_drug_round_trips(1); }

}  // namespace
}  // namespace tarvex::molfile::testing
