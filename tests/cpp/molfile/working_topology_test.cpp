// The writer's working copy reuses rows its thread keeps: a copy is the
// molecule whatever the rows held before, two copies alive at once do not
// share rows, and blocks written one after another on a thread are the
// blocks a fresh thread writes.
#include "molfile/working_topology.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "molfile/mol_write.hpp"
#include "ops/molfile_op.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::molfile {
namespace {

model::TopologyBlock topology_of(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(molecule.has_value()) << smiles;
  return molecule ? molecule->topology() : model::TopologyBlock{};
}

const std::vector<std::string> kSmiles = {
    "c1ccc2ccccc2c1CCCCCCCCCN(C)C(=O)O",  // larger first
    "CC",
    "C/C=C/c1ccc[nH]1",                     // directional bonds and a hydrogen to hand over
    "[O-][n+]1ccccc1.Cl",
    "",
    "C[C@H](N)c1ccccc1",
};

TEST(WorkingTopology, CopiesAreTheMoleculeWhateverTheRowsHeld) {
  for (int round = 0; round < 2; ++round) {
    for (const std::string& smiles : kSmiles) {
      const model::TopologyBlock source = topology_of(smiles);
      WorkingTopology working;
      EXPECT_EQ(working.copy_of(source), source) << smiles;
      // A second copy alive at the same time has rows of its own.
      WorkingTopology other;
      other.copy_of(topology_of("CCO"));
      EXPECT_EQ(working.block(), source) << smiles;
      // A moved copy keeps its rows.
      WorkingTopology moved(std::move(working));
      EXPECT_EQ(moved.block(), source) << smiles;
    }
  }
}

TEST(WorkingTopology, BlocksWrittenInTurnAreTheBlocksOfAFreshThread) {
  std::vector<ops::Molecule> molecules;
  for (const std::string& smiles : kSmiles) {
    auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
    ASSERT_TRUE(molecule.has_value()) << smiles;
    molecules.push_back(std::move(*molecule));
  }
  MolBlockWriteParams params;
  params.include_coordinates = false;
  const auto text = [&](const ops::Molecule& molecule) {
    auto block = ops::molecule_to_mol_block(molecule, params);
    return block ? *block : "error: " + block.error().message();
  };
  std::vector<std::string> in_turn;
  for (int round = 0; round < 2; ++round) {
    for (const ops::Molecule& molecule : molecules) in_turn.push_back(text(molecule));
  }
  for (std::size_t i = 0; i < in_turn.size(); ++i) {
    std::string fresh;
    std::thread([&] { fresh = text(molecules[i % molecules.size()]); }).join();
    EXPECT_EQ(in_turn[i], fresh) << kSmiles[i % molecules.size()];
  }
}

}  // namespace
}  // namespace tarvex::molfile
