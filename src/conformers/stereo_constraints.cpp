#include "conformers/stereo_constraints.hpp"

#include "core/stereo/atropisomer.hpp"

namespace tarvex::conformers {

namespace {

using errors::EmbeddingError;
using model::BondStereo;
using model::ChiralTag;

bool in_coord_map(const CoordinateMap* coord_map, std::uint64_t atom) {
  return coord_map != nullptr && atom <= static_cast<std::uint64_t>(INT32_MAX) &&
         coord_map->contains(static_cast<std::int32_t>(atom));
}

// More than one ring of size 3 or 4 through the atom: such a centre is
// strained enough that its volume check is relaxed later.
std::uint64_t small_ring_flag(const core::RingInfo& rings, std::uint64_t atom) {
  if (atom >= rings.atom_members.size()) return 0;
  std::uint64_t count = 0;
  for (const std::uint32_t ring : rings.atom_members[atom]) {
    if (rings.atom_rings[ring].size() < 5) ++count;
  }
  return count > 1 ? 1 : 0;
}

std::uint64_t ring_count(const core::RingInfo& rings, std::uint64_t atom) {
  return atom < rings.atom_members.size() ? rings.atom_members[atom].size() : 0;
}

std::uint64_t other_atom(const model::Bond& bond, std::uint64_t atom) {
  return bond.begin.value == atom ? bond.end.value : bond.begin.value;
}

}  // namespace

std::expected<CentreConstraints, EmbeddingError> collect_chiral_centres(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    const CoordinateMap* coord_map) {
  CentreConstraints out;
  for (std::uint64_t atom = 0; atom < topology.atoms.size(); ++atom) {
    const model::Atom& row = topology.atoms[atom];
    if (row.atomic_number == 1) continue;
    const ChiralTag tag = row.body.chiral_tag;
    const bool tagged = tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw;
    const auto neighbours = model::adjacency_neighbors(topology.adjacency, atom);
    if (tagged) {
      if (neighbours.size() < 3) return std::unexpected(EmbeddingError::Input{"Cannot be a chiral center"});
    } else if ((row.atomic_number != 6 && row.atomic_number != 7) || neighbours.size() != 4) {
      continue;
    }
    std::vector<std::uint64_t> points;
    for (const auto& entry : neighbours) points.push_back(entry.neighbor.value);
    if (points.size() == 3) points.push_back(atom);
    const double magnitude = neighbours.size() >= 4 ? 5.0 : 2.0;
    ChiralSet set{atom, points[0], points[1], points[2], points[3], 0.0, 0.0,
                  small_ring_flag(ring_info, atom)};
    if (tag == ChiralTag::TetrahedralCw) {
      set.lower_volume_bound = -100.0;
      set.upper_volume_bound = -magnitude;
      out.chiral_sets.push_back(std::make_shared<const ChiralSet>(set));
    } else if (tag == ChiralTag::TetrahedralCcw) {
      set.lower_volume_bound = magnitude;
      set.upper_volume_bound = 100.0;
      out.chiral_sets.push_back(std::make_shared<const ChiralSet>(set));
    } else {
      if (in_coord_map(coord_map, atom)) continue;
      if (ring_info.initialized &&
          (ring_count(ring_info, atom) < 2 || core::is_atom_in_ring_size(ring_info, atom, 3))) {
        continue;
      }
      out.tetrahedral_centres.push_back(std::make_shared<const ChiralSet>(set));
    }
  }
  return out;
}

std::expected<std::vector<std::uint64_t>, EmbeddingError> collect_atropisomer_sets(
    const model::TopologyBlock& topology, ChiralSetList& chiral_sets) {
  std::vector<std::uint64_t> ignored;
  for (std::uint64_t b = 0; b < topology.bonds.size(); ++b) {
    const BondStereo stereo = topology.bonds[b].stereo;
    if (stereo != BondStereo::AtropCw && stereo != BondStereo::AtropCcw) continue;
    auto ends = core::atropisomer_bond_ends(topology, b);
    if (!ends) return std::unexpected(EmbeddingError::Atropisomer{std::move(ends.error())});
    if (!ends->has_value()) {
      return std::unexpected(EmbeddingError::Input{"Atropisomer bond has no exo substituents"});
    }
    const auto& [a_end, b_end] = **ends;
    const auto far = [&](const core::AtropisomerEnd& end, std::size_t k) {
      return other_atom(topology.bonds[end.bonds[k]], end.atom);
    };
    const bool a_two = a_end.bonds.size() == 2;
    const bool b_two = b_end.bonds.size() == 2;
    if (!a_two && !b_two) {
      ignored.push_back(b);
      continue;
    }
    ChiralSet set;
    set.centre = a_end.atom;
    if (a_two) {
      set.idx1 = far(a_end, 0);
      set.idx2 = far(a_end, 1);
      set.idx3 = far(b_end, 0);
      set.idx4 = b_two ? far(b_end, 1) : a_end.atom;
    } else {
      set.idx1 = far(a_end, 0);
      set.idx2 = far(b_end, 0);
      set.idx3 = far(b_end, 1);
      set.idx4 = a_end.atom;
    }
    if (stereo == BondStereo::AtropCw) {
      set.lower_volume_bound = 1.0;
      set.upper_volume_bound = 100.0;
    } else {
      set.lower_volume_bound = -100.0;
      set.upper_volume_bound = -1.0;
    }
    chiral_sets.push_back(std::make_shared<const ChiralSet>(set));
  }
  return ignored;
}

std::expected<void, EmbeddingError> collect_double_bond_constraints(
    const model::TopologyBlock& topology, std::vector<LinearTriple>& triples,
    std::vector<StereoDoubleBond>& stereo_double_bonds, const CoordinateMap* coord_map) {
  triples.clear();
  stereo_double_bonds.clear();
  for (const model::Bond& bond : topology.bonds) {
    if (bond.order != model::BondOrder::Double) continue;
    for (const std::uint64_t a : {bond.begin.value, bond.end.value}) {
      const std::uint64_t c = other_atom(bond, a);
      const auto neighbours = model::adjacency_neighbors(topology.adjacency, a);
      if (neighbours.size() <= 1) continue;
      for (const auto& entry : neighbours) {
        if (entry.neighbor.value == c) continue;
        // At a two-coordinate end (an allene or cumulene centre) only a
        // single bond's neighbour must stay off the line.
        if (neighbours.size() == 2 &&
            topology.bonds[entry.bond.value].order != model::BondOrder::Single) {
          continue;
        }
        triples.push_back(LinearTriple{{entry.neighbor.value, a, c}});
      }
    }
    if (bond.stereo <= BondStereo::Any) continue;
    if (bond.stereo_atoms.size() != 2) {
      return std::unexpected(
          EmbeddingError::Input{"stereo double bond requires two controlling atoms"});
    }
    const std::uint64_t s1 = bond.stereo_atoms[0].value;
    const std::uint64_t s2 = bond.stereo_atoms[1].value;
    if (in_coord_map(coord_map, s1) && in_coord_map(coord_map, s2)) continue;
    const bool cis = bond.stereo == BondStereo::Z || bond.stereo == BondStereo::Cis;
    stereo_double_bonds.push_back(
        StereoDoubleBond{{s1, bond.begin.value, bond.end.value, s2}, cis ? -1 : 1});
  }
  return {};
}

}  // namespace tarvex::conformers
