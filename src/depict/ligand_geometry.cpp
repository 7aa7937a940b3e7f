/*
 * Uses a centre's permutation number as a table row and a ligand's place in the adjacency row as
 * the column. trans_ligand finds that column, reads the opposite one from the table and translates
 * it back to an atom index; ideal_ligand_angle builds on the result. Because columns are adjacency
 * positions, reordering a centre's neighbours changes the answers unless its permutation number
 * changes too.
 */
#include "depict/ligand_geometry.hpp"

#include <array>

namespace tarvex::depict {

namespace {

using model::ChiralTag;

// Per permutation number (row 0 is number 1), the position trans to each
// ligand position; a value at or beyond the ligand count means none.
constexpr std::array<std::array<std::uint8_t, 4>, 3> kSquarePlanar{{
    {2, 3, 0, 1},
    {1, 0, 3, 2},
    {3, 2, 1, 0},
}};

// Each row pairs just two positions, and the other three hold 5, which is past the last position
// here. In the first row, positions 0 and 4 name each other.
constexpr std::array<std::array<std::uint8_t, 5>, 20> kTrigonalBipyramidal{{
    {4, 5, 5, 5, 0}, {4, 5, 5, 5, 0}, {3, 5, 5, 0, 5}, {3, 5, 5, 0, 5}, {2, 5, 0, 5, 5},
    {2, 5, 0, 5, 5}, {1, 0, 5, 5, 5}, {1, 0, 5, 5, 5}, {5, 4, 5, 5, 1}, {5, 3, 5, 1, 5},
    {5, 4, 5, 5, 1}, {5, 3, 5, 1, 5}, {5, 2, 1, 5, 5}, {5, 2, 1, 5, 5}, {5, 5, 4, 5, 2},
    {5, 5, 3, 2, 5}, {5, 5, 5, 4, 3}, {5, 5, 5, 4, 3}, {5, 5, 3, 2, 5}, {5, 5, 4, 5, 2},
}};

// Here 5 is a real position and not a marker, since all six positions have a partner. The first
// row pairs 0 with 5, 1 with 3 and 2 with 4.
constexpr std::array<std::array<std::uint8_t, 6>, 30> kOctahedral{{
    {5, 3, 4, 1, 2, 0}, {5, 3, 4, 1, 2, 0}, {4, 3, 5, 1, 0, 2}, {5, 4, 3, 2, 1, 0},
    {4, 5, 3, 2, 0, 1}, {3, 4, 5, 0, 1, 2}, {3, 5, 4, 0, 2, 1}, {5, 2, 1, 4, 3, 0},
    {4, 2, 1, 5, 0, 3}, {5, 2, 1, 4, 3, 0}, {4, 2, 1, 5, 0, 3}, {3, 2, 1, 0, 5, 4},
    {3, 2, 1, 0, 5, 4}, {5, 4, 3, 2, 1, 0}, {4, 5, 3, 2, 0, 1}, {4, 3, 5, 1, 0, 2},
    {3, 5, 4, 0, 2, 1}, {3, 4, 5, 0, 1, 2}, {2, 4, 0, 5, 1, 3}, {2, 5, 0, 4, 3, 1},
    {2, 3, 0, 1, 5, 4}, {2, 3, 0, 1, 5, 4}, {2, 5, 0, 4, 3, 1}, {2, 4, 0, 5, 1, 3},
    {1, 0, 4, 5, 2, 3}, {1, 0, 5, 4, 3, 2}, {1, 0, 3, 2, 5, 4}, {1, 0, 3, 2, 5, 4},
    {1, 0, 5, 4, 3, 2}, {1, 0, 4, 5, 2, 3},
}};

constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 20> kAxis{{
    {0, 4}, {0, 4}, {0, 3}, {0, 3}, {0, 2}, {0, 2}, {0, 1}, {0, 1}, {1, 4}, {1, 4},
    {1, 3}, {1, 3}, {1, 2}, {1, 2}, {2, 4}, {2, 3}, {3, 4}, {3, 4}, {2, 3}, {2, 4},
}};

std::uint64_t tag_code(ChiralTag tag) { return static_cast<std::uint64_t>(tag); }

}  // namespace

std::optional<std::uint64_t> trans_ligand(const model::TopologyBlock& topology,
                                          std::uint64_t centre, std::uint64_t ligand) {
  if (centre >= topology.atoms.size()) return std::nullopt;
  const model::AtomProperties& body = topology.atoms[centre].body;
  // Zero is treated like a missing permutation. It has to be turned away before the table lookups,
  // which index with p - 1.
  if (!body.chiral_permutation || *body.chiral_permutation == 0) return std::nullopt;
  const std::uint64_t code = tag_code(body.chiral_tag);
  if (code < 6) return std::nullopt;
  const auto row = model::adjacency_neighbors(topology.adjacency, centre);
  // The class's position count comes from the tag's numeric value: code 6 allows 4 ligands, 7
  // allows 5 and 8 allows 6. Renumbering the enum would break this. The check for codes below 6
  // also keeps the unsigned subtraction from wrapping.
  if (row.empty() || row.size() > code - 2) return std::nullopt;
  std::size_t position = row.size();
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i].neighbor.value == ligand) position = i;
  }
  if (position == row.size()) return std::nullopt;
  const std::uint32_t p = *body.chiral_permutation;
  std::uint64_t opposite = 0;
  if (body.chiral_tag == ChiralTag::Octahedral) {
    if (p > 30 || position >= 6) return std::nullopt;
    opposite = kOctahedral[p - 1][position];
  } else if (body.chiral_tag == ChiralTag::TrigonalBipyramidal) {
    if (p > 20 || position >= 5) return std::nullopt;
    opposite = kTrigonalBipyramidal[p - 1][position];
  } else {
    if (p > 3 || position >= 4) return std::nullopt;
    opposite = kSquarePlanar[p - 1][position];
  }
  // Catches both the table's "none" value and a partner position that has no ligand. An octahedral
  // centre with four ligands and permutation 1 pairs position 0 with 5, which is beyond the row,
  // so the answer is none.
  if (opposite >= row.size()) return std::nullopt;
  return row[opposite].neighbor.value;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> trigonal_bipyramidal_axis(
    std::uint32_t permutation) {
  if (permutation < 1 || permutation > 20) return std::nullopt;
  return std::pair<std::uint64_t, std::uint64_t>{kAxis[permutation - 1].first,
                                                 kAxis[permutation - 1].second};
}

// The result is in degrees, unlike the radians used for anchor angles in neighbour placement.
double ideal_ligand_angle(const model::TopologyBlock& topology, std::uint64_t centre,
                          std::uint64_t a, std::uint64_t b) {
  if (centre >= topology.atoms.size()) return 0.0;
  const model::AtomProperties& body = topology.atoms[centre].body;
  switch (body.chiral_tag) {
    case ChiralTag::SquarePlanar:
    case ChiralTag::Octahedral:
      // An empty optional never equals b, so a pair whose trans partner is unknown, for example
      // for lack of a permutation, gets 90.
      return trans_ligand(topology, centre, a) == b ? 180.0 : 90.0;
    case ChiralTag::TrigonalBipyramidal: {
      if (trans_ligand(topology, centre, a) == b) return 180.0;
      const auto row = model::adjacency_neighbors(topology.adjacency, centre);
      if (row.size() <= 5 && body.chiral_permutation) {
        if (const auto axis = trigonal_bipyramidal_axis(*body.chiral_permutation)) {
          for (const std::uint64_t position : {axis->first, axis->second}) {
            // A centre may have fewer than five ligands, so an axial position can lie beyond the
            // row and has no atom to compare.
            if (position >= row.size()) continue;
            const std::uint64_t axial = row[position].neighbor.value;
            if (axial == a || axial == b) return 90.0;
          }
        }
      }
      // Also the answer when the permutation is missing or outside 1 to 20, because no axis can be
      // looked up then.
      return 120.0;
    }
    default:
      return 0.0;
  }
}

}  // namespace tarvex::depict
