// Aromaticity over the drug set does not depend on how the ring table is
// laid out: the order of its rings (which ring starts a fused system, which
// rings are found isolated first) and where each ring's atom list starts
// (the order its bonds and atoms are met in).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "../aromaticity_molecules.hpp"
#include "../smiles/drug_set_graphs.hpp"
#include "core/aromaticity/aromaticity.hpp"

namespace tarvex::core {
namespace {

// The rings in reverse order, each atom list started `shift` atoms later.
RingInfo relaid_rings(const RingInfo& rings, std::size_t shift) {
  RingInfo out = rings;
  RingRows atom_rings;
  RingRows bond_rings;
  for (std::size_t r = rings.atom_rings.size(); r-- > 0;) {
    const RingRows::Row atoms = rings.atom_rings[r];
    std::vector<std::uint64_t> rotated(atoms.begin(), atoms.end());
    if (!rotated.empty()) {
      std::ranges::rotate(rotated, rotated.begin() + static_cast<std::ptrdiff_t>(
                                                         shift % rotated.size()));
    }
    atom_rings.push_back(rotated);
    bond_rings.push_back(rings.bond_rings[r]);
  }
  out.atom_rings = std::move(atom_rings);
  out.bond_rings = std::move(bond_rings);
  return out;
}

std::string aromaticity_outcome(
    const std::expected<AromaticityResult, errors::AromaticityError>& result) {
  if (!result) return "error: " + result.error().message();
  std::string text = std::to_string(result->aromatic_ring_count) + " rings;";
  for (const model::Atom& atom : result->topology.atoms) text += atom.body.is_aromatic ? "a" : ".";
  text += ";";
  for (const model::Bond& bond : result->topology.bonds) {
    text += std::to_string(static_cast<int>(bond.order));
    text += bond.is_aromatic ? "a" : ".";
  }
  return text;
}

TEST(AromaticityOverDrugSet, IndependentOfRingLayout) {
  const auto graphs = smiles::testing::drug_set_graphs(smiles::testing::kDrugSetStride);
  ASSERT_FALSE(graphs.empty()) << "the drug set is absent";
  std::size_t with_rings = 0;
  std::size_t with_aromatic_rings = 0;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    const model::TopologyBlock& topology = graphs[i];
    const RingInfo rings = core_test::rings_of(topology);
    if (rings.atom_rings.empty()) continue;
    ++with_rings;
    for (const bool fused : {true, false}) {
      const auto perceived = perceive_aromaticity(topology, rings, 0, 0, fused, nullptr, nullptr);
      if (fused && perceived && perceived->aromatic_ring_count > 0) ++with_aromatic_rings;
      const std::string expected = aromaticity_outcome(perceived);
      for (const std::size_t shift : {1u, 2u}) {
        const RingInfo relaid = relaid_rings(rings, shift);
        ASSERT_EQ(aromaticity_outcome(
                      perceive_aromaticity(topology, relaid, 0, 0, fused, nullptr, nullptr)),
                  expected)
            << "graph " << i << (fused ? " fused" : " single rings") << " shift " << shift;
      }
    }
  }
  // The set is real: most molecules have rings, many of them aromatic.
  EXPECT_GT(with_rings, graphs.size() / 2);
  EXPECT_GT(with_aromatic_rings, with_rings / 2);
}

}  // namespace
}  // namespace tarvex::core
