/*
 * Builds small starting fragments: one around a stereo centre at the origin, or one along the x
 * axis for a stereo double bond. For a centre, the ligands are taken in rank order, the chiral tag
 * picks a routine that fills an atom-to-point map, and that map is turned into a fragment at the
 * end. For a double bond, two atom records are written directly and the attach points are rebuilt
 * from them. Errors from any step are handed back to the caller.
 */
#include "depict/stereo_seeds.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "depict/depiction_rank.hpp"
#include "depict/fragment_moves.hpp"
#include "depict/ligand_geometry.hpp"
#include "depict/neighbour_placement.hpp"

namespace tarvex::depict {

namespace {

using model::ChiralTag;

// 1.5 at 30 degrees, and 1.5 over the square root of two.
constexpr double kCos30 = 1.2990375;
constexpr double kDiagonal = 1.0606605;

constexpr Point2D kTop{0.0, 1.5};
constexpr Point2D kBottom{0.0, -1.5};
constexpr Point2D kUpperRight{kCos30, 0.75};
constexpr Point2D kLowerLeft{-kCos30, -0.75};
constexpr Point2D kLowerRight{kCos30, -0.75};
constexpr Point2D kUpperLeft{-kCos30, 0.75};
// Two points on the left and one on the right, each 1.5 from the centre, filled in this order.
constexpr Point2D kEquatorial[] = {{-kCos30, 0.75}, {-kCos30, -0.75}, {1.5, 0.0}};
// Corners run clockwise from the upper right, so slots 0 and 2 are opposite each other, as are 1
// and 3.
constexpr Point2D kSquare[] = {
    {kDiagonal, kDiagonal}, {kDiagonal, -kDiagonal}, {-kDiagonal, -kDiagonal}, {-kDiagonal, kDiagonal}};

bool is_trans(double angle) { return std::abs(angle - 180.0) < 0.1; }
bool is_cis(double angle) { return std::abs(angle - 90.0) <= 0.1; }

// Picks a vertical axis first, then up to two trans pairs around it. With ligands a to f in rank
// order and trans pairs a-f, b-e and c-d, a goes to the top, f to the bottom, b upper right, e
// lower left, c lower right and d upper left.
void place_octahedral(const model::TopologyBlock& topology, std::uint64_t centre,
                      const std::vector<std::uint64_t>& ligands, CoordinateMap& positions) {
  std::vector<std::uint64_t> axial;
  for (std::size_t i = 0; i < ligands.size() && axial.empty(); ++i) {
    const std::uint64_t a = ligands[i];
    bool all_cis = true;
    for (std::size_t j = i + 1; j < ligands.size(); ++j) {
      const double angle = ideal_ligand_angle(topology, centre, a, ligands[j]);
      if (is_trans(angle)) {
        axial = {a, ligands[j]};
        break;
      }
      if (!is_cis(angle)) all_cis = false;
    }
    // Without a trans partner, a ligand at right angles to all later ones becomes a one-ended
    // axis. The last ligand has no later ones to fail against, so a non-empty list always yields
    // an axis.
    if (axial.empty() && all_cis) axial = {a};
  }
  if (!axial.empty()) positions[axial[0]] = kTop;
  if (axial.size() == 2) positions[axial[1]] = kBottom;
  auto is_axial = [&](std::uint64_t atom) {
    return std::find(axial.begin(), axial.end(), atom) != axial.end();
  };
  std::optional<std::uint64_t> first;
  std::optional<std::uint64_t> first_trans;
  for (const std::uint64_t e : ligands) {
    if (is_axial(e)) continue;
    first = e;
    positions[e] = kUpperRight;
    first_trans = trans_ligand(topology, centre, e);
    if (first_trans) positions[*first_trans] = kLowerLeft;
    break;
  }
  if (!first) return;
  bool after = false;
  for (const std::uint64_t g : ligands) {
    if (g == *first) {
      after = true;
      continue;
    }
    // Skips the first pair and the axis, so this finds the second pair. An empty first_trans
    // compares unequal to every ligand and skips nothing.
    if (!after || is_axial(g) || g == first_trans) continue;
    positions[g] = kLowerRight;
    if (const auto opposite = trans_ligand(topology, centre, g)) positions[*opposite] = kUpperLeft;
    break;
  }
}

// The axis comes from the chiral permutation as positions in the adjacency row, not in the ranked
// ligand list. Without an axis every ligand counts as equatorial, so a fourth one fails with the
// overflow error.
std::expected<void, DepictError> place_trigonal_bipyramidal(
    const model::TopologyBlock& topology, std::uint64_t centre,
    const std::vector<std::uint64_t>& ligands, CoordinateMap& positions) {
  const auto row = model::adjacency_neighbors(topology.adjacency, centre);
  const auto& permutation = topology.atoms[centre].body.chiral_permutation;
  std::vector<std::uint64_t> axial;
  if (row.size() <= 5 && permutation) {
    if (const auto axis = trigonal_bipyramidal_axis(*permutation)) {
      // An axis position past the end of the row stands for an absent ligand, and that end of the
      // axis stays empty.
      if (axis->first < row.size()) {
        axial.push_back(row[axis->first].neighbor.value);
        positions[axial.back()] = kTop;
      }
      if (axis->second < row.size()) {
        axial.push_back(row[axis->second].neighbor.value);
        positions[axial.back()] = kBottom;
      }
    }
  }
  std::size_t slot = 0;
  for (const std::uint64_t ligand : ligands) {
    if (std::find(axial.begin(), axial.end(), ligand) != axial.end()) continue;
    if (slot == 3) {
      return std::unexpected(DepictError(DepictError::NonTetrahedralLigandOverflow{centre}));
    }
    positions[ligand] = kEquatorial[slot++];
  }
  return {};
}

// Places everything relative to the highest-placed entry of the ranked list, ligands[0]. With four
// ligands where the third is trans to the first, they take corners 0, 1, 2 and 3 in turn.
std::expected<void, DepictError> place_square_planar(const model::TopologyBlock& topology,
                                                     std::uint64_t centre,
                                                     const std::vector<std::uint64_t>& ligands,
                                                     CoordinateMap& positions) {
  if (ligands.empty()) {
    return std::unexpected(DepictError(DepictError::NonTetrahedralNoLigand{centre}));
  }
  const std::uint64_t first = ligands[0];
  positions[first] = kSquare[0];
  bool cis_placed = false;
  for (std::size_t i = 1; i < ligands.size(); ++i) {
    if (is_trans(ideal_ligand_angle(topology, centre, first, ligands[i]))) {
      positions[ligands[i]] = kSquare[2];
    } else if (!cis_placed) {
      positions[ligands[i]] = kSquare[1];
      cis_placed = true;
    } else {
      positions[ligands[i]] = kSquare[3];
    }
  }
  return {};
}

}  // namespace

std::expected<EmbeddedFragment, DepictError> seed_non_tetrahedral_centre(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info, std::uint64_t centre,
    std::span<const std::int32_t> ranks, RankCache* cache) {
  const std::vector<std::uint64_t> ligands = neighbours_by_rank(topology, centre, ranks);
  CoordinateMap positions;
  // The centre is in the map before its ligands; a tag handled by no case below leaves it there
  // alone.
  positions[centre] = {0.0, 0.0};
  switch (topology.atoms[centre].body.chiral_tag) {
    case ChiralTag::Octahedral:
      place_octahedral(topology, centre, ligands, positions);
      break;
    case ChiralTag::TrigonalBipyramidal:
      if (auto done = place_trigonal_bipyramidal(topology, centre, ligands, positions); !done) {
        return std::unexpected(std::move(done.error()));
      }
      break;
    case ChiralTag::SquarePlanar:
      if (auto done = place_square_planar(topology, centre, ligands, positions); !done) {
        return std::unexpected(std::move(done.error()));
      }
      break;
    default:
      break;
  }
  return fragment_from_coordinate_map(topology, ring_info, positions, cache);
}

std::expected<std::optional<EmbeddedFragment>, DepictError> seed_stereo_double_bond(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info, std::uint64_t bond,
    RankCache* cache) {
  auto seeds = [&](const model::Bond& row) {
    return row.order == model::BondOrder::Double && row.stereo != model::BondStereo::None &&
           row.stereo != model::BondStereo::Any && !bond_in_ring(ring_info, row.id.value) &&
           row.stereo_atoms.size() == 2;
  };
  if (bond >= topology.bonds.size() || !seeds(topology.bonds[bond])) return std::nullopt;
  const std::uint64_t id = topology.bonds[bond].id.value;
  // The bond is read by position and then again by its stored id. If the row under that id does
  // not qualify, this is an error, whereas an unsuitable bond at the given position just yields no
  // seed.
  if (id >= topology.bonds.size() || !seeds(topology.bonds[id])) {
    return std::unexpected(DepictError(DepictError::CisTransBondInvalid{id}));
  }
  const model::Bond& row = topology.bonds[id];
  const bool cis = row.stereo == model::BondStereo::Z || row.stereo == model::BondStereo::Cis;
  EmbeddedFragment fragment = empty_fragment(topology, ring_info, cache);
  EmbeddedAtom begin;
  begin.position = {0.0, 0.0};
  begin.normal = {0.0, -1.0};
  begin.first_neighbour = row.end.value;
  begin.stereo_neighbour = row.stereo_atoms[0].value;
  begin.clockwise = false;
  EmbeddedAtom end;
  end.position = {kBondLength, 0.0};
  // The trans end is the begin record turned by half a turn, so its clockwise flag stays false.
  // The cis end is the mirror image, so the flag flips along with the normal.
  end.normal = {0.0, cis ? -1.0 : 1.0};
  end.first_neighbour = row.begin.value;
  end.stereo_neighbour = row.stereo_atoms[1].value;
  end.clockwise = cis;
  fragment.atoms.emplace(row.begin.value, std::move(begin));
  fragment.atoms.emplace(row.end.value, std::move(end));
  if (auto done = rebuild_attach_points(fragment); !done) return std::unexpected(done.error());
  return fragment;
}

}  // namespace tarvex::depict
