/*
 * Answers geometry questions about a non-tetrahedral centre by table lookup. A ligand atom is
 * turned into its position in the centre's neighbour row, the permutation number picks a table
 * row, and the entry found there is turned back into an atom. ideal_ligand_angle builds on
 * trans_ligand and uses the axis table to tell axial from equatorial ligands. Positions count from
 * 0 and permutation numbers from 1.
 */
#include "core/stereo/nontetrahedral_ligands.hpp"

#include <array>
#include <span>

#include "model/adjacency.hpp"

namespace tarvex::core {

namespace {

using model::ChiralTag;

// Row p (from 1): per ligand position, the position trans to it; an entry
// at or past the ligand count means none.
constexpr std::array<std::array<std::uint8_t, 4>, 3> kSquarePlanarTrans{{
    {2, 3, 0, 1},
    {1, 0, 3, 2},
    {3, 2, 1, 0},
}};

// Value 5 marks an equatorial position, which has no ligand opposite. In row 1, {4, 5, 5, 5, 0},
// positions 0 and 4 are the axial pair and 1 to 3 share the plane.
constexpr std::array<std::array<std::uint8_t, 5>, 20> kTrigonalBipyramidalTrans{{
    {4, 5, 5, 5, 0}, {4, 5, 5, 5, 0}, {3, 5, 5, 0, 5}, {3, 5, 5, 0, 5}, {2, 5, 0, 5, 5},
    {2, 5, 0, 5, 5}, {1, 0, 5, 5, 5}, {1, 0, 5, 5, 5}, {5, 4, 5, 5, 1}, {5, 3, 5, 1, 5},
    {5, 4, 5, 5, 1}, {5, 3, 5, 1, 5}, {5, 2, 1, 5, 5}, {5, 2, 1, 5, 5}, {5, 5, 4, 5, 2},
    {5, 5, 3, 2, 5}, {5, 5, 5, 4, 3}, {5, 5, 5, 4, 3}, {5, 5, 3, 2, 5}, {5, 5, 4, 5, 2},
}};

// Six ligands form three opposite pairs, so each position has a partner that points back at it.
// Row 1 pairs 0 with 5, 1 with 3 and 2 with 4.
constexpr std::array<std::array<std::uint8_t, 6>, 30> kOctahedralTrans{{
    {5, 3, 4, 1, 2, 0}, {5, 3, 4, 1, 2, 0}, {4, 3, 5, 1, 0, 2}, {5, 4, 3, 2, 1, 0},
    {4, 5, 3, 2, 0, 1}, {3, 4, 5, 0, 1, 2}, {3, 5, 4, 0, 2, 1}, {5, 2, 1, 4, 3, 0},
    {4, 2, 1, 5, 0, 3}, {5, 2, 1, 4, 3, 0}, {4, 2, 1, 5, 0, 3}, {3, 2, 1, 0, 5, 4},
    {3, 2, 1, 0, 5, 4}, {5, 4, 3, 2, 1, 0}, {4, 5, 3, 2, 0, 1}, {4, 3, 5, 1, 0, 2},
    {3, 5, 4, 0, 2, 1}, {3, 4, 5, 0, 1, 2}, {2, 4, 0, 5, 1, 3}, {2, 5, 0, 4, 3, 1},
    {2, 3, 0, 1, 5, 4}, {2, 3, 0, 1, 5, 4}, {2, 5, 0, 4, 3, 1}, {2, 4, 0, 5, 1, 3},
    {1, 0, 4, 5, 2, 3}, {1, 0, 5, 4, 3, 2}, {1, 0, 3, 2, 5, 4}, {1, 0, 3, 2, 5, 4},
    {1, 0, 5, 4, 3, 2}, {1, 0, 4, 5, 2, 3},
}};

// The two axial positions of a trigonal bipyramid by permutation number.
constexpr std::array<std::array<std::uint8_t, 2>, 20> kTrigonalBipyramidalAxis{{
    {0, 4}, {0, 4}, {0, 3}, {0, 3}, {0, 2}, {0, 2}, {0, 1}, {0, 1}, {1, 4}, {1, 4},
    {1, 3}, {1, 3}, {1, 2}, {1, 2}, {2, 4}, {2, 3}, {3, 4}, {3, 4}, {2, 3}, {2, 4},
}};

template <std::size_t Rows, std::size_t Columns>
std::optional<std::size_t> ligand_lookup(const std::array<std::array<std::uint8_t, Columns>, Rows>& table,
                                  std::uint32_t permutation, std::size_t position) {
  // The tables have no row for number 0, so it must be turned away before the unsigned subtraction
  // below, which would wrap around.
  if (permutation == 0 || permutation > Rows || position >= Columns) return std::nullopt;
  return table[permutation - 1][position];
}

}  // namespace

std::optional<std::uint64_t> trans_ligand(const model::TopologyBlock& topology,
                                          std::uint64_t centre, std::uint64_t ligand) {
  if (centre >= topology.atoms.size()) return std::nullopt;
  const model::AtomProperties& body = topology.atoms[centre].body;
  const std::uint32_t p = body.chiral_permutation.value_or(0);
  const auto tag = model::code(body.chiral_tag);
  if (p == 0 || tag < 6) return std::nullopt;
  const auto row = model::adjacency_neighbors(topology.adjacency, centre);
  // Codes 6, 7 and 8 allow 4, 5 and 6 neighbours, matching the column counts of the tables. Fewer
  // are accepted, since a ligand may be implicit.
  if (row.empty() || row.size() > tag - 2) return std::nullopt;
  std::optional<std::size_t> position;
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (row[k].neighbor.value == ligand) {
      position = k;
      break;
    }
  }
  if (!position) return std::nullopt;
  std::optional<std::size_t> opposite;
  if (body.chiral_tag == ChiralTag::Octahedral) {
    opposite = ligand_lookup(kOctahedralTrans, p, *position);
  } else if (body.chiral_tag == ChiralTag::TrigonalBipyramidal) {
    opposite = ligand_lookup(kTrigonalBipyramidalTrans, p, *position);
  } else {
    opposite = ligand_lookup(kSquarePlanarTrans, p, *position);
  }
  // An entry past the stored neighbours is either the none marker or a ligand without an atom.
  // Octahedral number 1 with five neighbours gives 5 for position 0, which is not below 5, so
  // there is no answer.
  if (!opposite || *opposite >= row.size()) return std::nullopt;
  return row[*opposite].neighbor.value;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> trigonal_bipyramidal_axis(
    std::uint32_t permutation) {
  if (permutation < 1 || permutation > kTrigonalBipyramidalAxis.size()) return std::nullopt;
  const auto& axis = kTrigonalBipyramidalAxis[permutation - 1];
  return std::pair<std::uint64_t, std::uint64_t>{axis[0], axis[1]};
}

double ideal_ligand_angle(const model::TopologyBlock& topology, std::uint64_t centre,
                          std::uint64_t a, std::uint64_t b) {
  if (centre >= topology.atoms.size()) return 0.0;
  const model::AtomProperties& body = topology.atoms[centre].body;
  switch (body.chiral_tag) {
    case ChiralTag::SquarePlanar:
    case ChiralTag::Octahedral:
      // An empty result from trans_ligand compares unequal to b, so an unknown permutation gives
      // 90 here.
      return trans_ligand(topology, centre, a) == b ? 180.0 : 90.0;
    case ChiralTag::TrigonalBipyramidal: {
      if (trans_ligand(topology, centre, a) == b) return 180.0;
      const auto row = model::adjacency_neighbors(topology.adjacency, centre);
      const std::uint32_t p = body.chiral_permutation.value_or(0);
      if (row.size() <= 5 && p >= 1 && p <= 20) {
        // The opposite pair has already returned, so a pair that includes an axial atom is at
        // right angles. With number 1 and five neighbours, positions 0 and 1 give 90, while 1 and
        // 2 match neither axial position and reach 120.
        for (const std::uint8_t axial : kTrigonalBipyramidalAxis[p - 1]) {
          if (axial >= row.size()) continue;
          const std::uint64_t atom = row[axial].neighbor.value;
          if (atom == a || atom == b) return 90.0;
        }
      }
      return 120.0;
    }
    default:
      return 0.0;
  }
}

}  // namespace tarvex::core
