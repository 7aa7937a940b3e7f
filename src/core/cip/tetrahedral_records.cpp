/*
 * Turns each tagged atom with four ligands into a record that does not depend on how its
 * neighbours were stored. Ligands are read in adjacency order with hydrogens behind them, then
 * brought to the counter-clockwise sense by at most one swap. The even permutations, which keep
 * that sense, are searched for the smallest order.
 */
#include "core/cip/tetrahedral_records.hpp"

#include <algorithm>
#include <array>

#include "model/adjacency.hpp"

namespace tarvex::core::cip {
namespace {

using Ligand = std::optional<std::uint64_t>;

// Atoms by index, every atom before every hydrogen.
bool ligand_less(const Ligand& a, const Ligand& b) {
  if (a && b) return *a < *b;
  // Two hydrogens tie, as neither is less than the other.
  return a.has_value() && !b.has_value();
}

// The twelve even permutations of four positions.
constexpr std::array<std::array<int, 4>, 12> kEvenPermutations = {{
    {0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 3, 2, 0},
    {2, 0, 1, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 2, 1, 0},
}};

}  // namespace

std::vector<TetrahedralStereoRecord> tetrahedral_stereo_records(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens) {
  std::vector<TetrahedralStereoRecord> records;
  for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
    const model::Atom& atom = topology.atoms[a];
    const model::ChiralTag tag = atom.body.chiral_tag;
    if (tag != model::ChiralTag::TetrahedralCw && tag != model::ChiralTag::TetrahedralCcw) continue;
    auto row = model::adjacency_neighbors(topology.adjacency, a);
    std::int64_t hydrogens = atom.body.explicit_hydrogens;
    if (a < implicit_hydrogens.size()) hydrogens += implicit_hydrogens[a];
    // A total of four keeps the copy below within the array; without the sign test, five
    // neighbours and a count of -1 would pass.
    if (hydrogens < 0 || static_cast<std::int64_t>(row.size()) + hydrogens != 4) continue;
    std::array<Ligand, 4> ligands;
    std::size_t filled = 0;
    for (const model::AdjacencyEntry& entry : row) ligands[filled++] = entry.neighbor.value;
    const bool with_hydrogen = filled < 4;
    while (filled < 4) ligands[filled++] = std::nullopt;
    const bool odd_permutation = atom.body.chiral_permutation && (*atom.body.chiral_permutation % 2 == 1);
    // One swap reverses the sense. A clockwise tag over 1, 2, 3, 4 with no permutation value gives
    // 2, 1, 3, 4, whose smallest even reordering is 1, 2, 4, 3.
    if ((tag == model::ChiralTag::TetrahedralCw) != odd_permutation) std::swap(ligands[0], ligands[1]);
    std::optional<std::array<Ligand, 4>> best;
    for (const auto& permutation : kEvenPermutations) {
      std::array<Ligand, 4> candidate;
      for (int i = 0; i < 4; ++i) candidate[i] = ligands[permutation[i]];
      // For counter-clockwise ligands 5, 2, 7 and one hydrogen, only the three rotations of the
      // atoms remain, and 2, 7, 5 wins.
      if (with_hydrogen && candidate[3].has_value()) continue;
      if (!best) {
        best = candidate;
        continue;
      }
      const std::size_t compared = with_hydrogen ? 3 : 4;
      if (std::lexicographical_compare(candidate.begin(), candidate.begin() + compared,
                                       best->begin(), best->begin() + compared, ligand_less)) {
        best = candidate;
      }
    }
    TetrahedralStereoRecord record;
    record.center = a;
    for (int i = 0; i < 4; ++i) record.ligands[i] = (*best)[i];
    records.push_back(record);
  }
  return records;
}

}  // namespace tarvex::core::cip
