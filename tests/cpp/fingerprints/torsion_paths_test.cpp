// Torsion ids and path scores: the score of every torsion path of a molecule
// is one of its torsion ids, in either direction, and decodes back to the
// path atoms' elements and neighbour counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fingerprint_support.hpp"
#include "fingerprints/topological_torsion.hpp"
#include "fingerprints/torsion_paths.hpp"
#include "model/topology.hpp"

namespace tarvex::fingerprints {
namespace {

using testing::mol;

// Every simple path of four atoms, by brute force over the adjacency.
std::vector<std::vector<std::uint64_t>> four_atom_paths(const model::TopologyBlock& topology) {
  std::vector<std::vector<std::uint64_t>> paths;
  std::vector<std::uint64_t> path;
  auto grow = [&](auto&& self) -> void {
    if (path.size() == 4) {
      paths.push_back(path);
      return;
    }
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology.adjacency, path.back())) {
      const std::uint64_t next = entry.neighbor.value;
      if (std::find(path.begin(), path.end(), next) != path.end()) continue;
      path.push_back(next);
      self(self);
      path.pop_back();
    }
  };
  for (std::uint64_t start = 0; start < topology.atoms.size(); ++start) {
    path = {start};
    grow(grow);
  }
  return paths;
}

TEST(TorsionPathsTest, PathScoresAreTheTorsionIds) {
  for (const char* smiles : {"CCCC", "CC(=O)Nc1ccc(O)cc1", "C1CC2CCC1C2", "OC(=O)C=CC#N"}) {
    const ops::Molecule m = mol(smiles);
    auto ids = compute_topological_torsion_ids(m);
    ASSERT_TRUE(ids) << smiles;
    std::vector<std::uint64_t> scores;
    for (const auto& path : four_atom_paths(m.topology())) {
      if (path.front() > path.back()) continue;  // each path once
      auto score = topological_torsion_path_score(m, path, 4);
      ASSERT_TRUE(score) << smiles;
      std::vector<std::uint64_t> reversed(path.rbegin(), path.rend());
      EXPECT_EQ(*score, *topological_torsion_path_score(m, reversed, 4)) << smiles;
      scores.push_back(*score);
    }
    std::sort(scores.begin(), scores.end());
    EXPECT_EQ(scores, *ids) << smiles;
  }
}

TEST(TorsionPathsTest, ScoresDecodeToTheAtoms) {
  const ops::Molecule m = mol("CC(C)N");
  const std::vector<std::uint64_t> path{0, 1, 3};
  auto score = topological_torsion_path_score(m, path, 3);
  ASSERT_TRUE(score);
  // The carbon end has the smaller code, so the path keeps its order.
  const PathScoreAtom first = explain_path_score_atom(*score, 0, 3);
  const PathScoreAtom middle = explain_path_score_atom(*score, 1, 3);
  const PathScoreAtom last = explain_path_score_atom(*score, 2, 3);
  EXPECT_EQ(first.symbol, "C");
  EXPECT_EQ(first.degree, 1u);
  EXPECT_EQ(middle.symbol, "C");
  EXPECT_EQ(middle.degree, 3u);
  EXPECT_EQ(last.symbol, "N");
  EXPECT_EQ(last.degree, 1u);
}

TEST(TorsionPathsTest, Refusals) {
  const ops::Molecule m = mol("CCCCCCCCCC");
  const std::vector<std::uint64_t> nine{0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(topological_torsion_path_score(m, nine, 0).error().variant_name(), "ZeroSize");
  EXPECT_EQ(topological_torsion_path_score(m, std::span(nine).first(3), 4).error().variant_name(),
            "ShortPath");
  EXPECT_EQ(topological_torsion_path_score(m, nine, 9).error().variant_name(), "PackedCode");
  // The packing refuses an empty path and one whose codes would shift past 64 bits.
  const struct {
    std::size_t size;
    bool chirality;
    const char* message;
  } packing[] = {
      {0, false, "invalid fingerprint arguments: empty topological torsion code path is undefined in pinned source"},
      {8, false, nullptr},
      {9, false, "invalid fingerprint arguments: topological torsion code executes a shift outside source uint64 width"},
      {6, true, nullptr},
      {7, true, "invalid fingerprint arguments: topological torsion code executes a shift outside source uint64 width"},
  };
  for (const auto& c : packing) {
    const std::vector<std::uint32_t> path_codes(c.size, 1);
    const auto packed = pack_torsion_codes(path_codes, c.chirality);
    EXPECT_EQ(packed ? std::string() : packed.error().message(), c.message ? c.message : "") << c.size;
  }
  EXPECT_TRUE(topological_torsion_path_score(m, nine, 8));
  const std::vector<std::uint64_t> outside{0, 10};
  EXPECT_EQ(topological_torsion_path_score(m, outside, 2).error().message(),
            "atom index 10 is out of range");
  const std::vector<std::uint32_t> codes(10, 1);
  EXPECT_EQ(topological_torsion_path_score(m, nine, 3, codes).error().variant_name(),
            "AtomCodeUnderflow");
  // Torsions longer than any path find none and fail on their width, with
  // nothing sized by the length asked for.
  const ops::Molecule cyclopropane = mol("CC1CC1C");
  EXPECT_EQ(compute_topological_torsion_ids(cyclopropane, 0x80000000u).error().message(),
            "Topological Torsion generation failed: invalid fingerprint arguments: topological torsion result-size "
            "width overflow");
}

}  // namespace
}  // namespace tarvex::fingerprints
