/*
 * Translates between the two ways a stereo group can name an atropisomer axis: by its bond or by
 * its end atoms. The rebuild finds axes from the atom members through the adjacency rows and the
 * stereo codes on the bonds, so those codes must be final before it runs. Going the other way, the
 * row builder turns bond members back into the end atoms that have a wedge next to them. The
 * functions read the topology and return fresh lists, or the first error met.
 */
#include "core/stereo/atropisomer_groups.hpp"

#include <algorithm>
#include <utility>

namespace tarvex::core {

namespace {

using errors::AtropisomerError;

bool is_group_atrop(model::BondStereo stereo) {
  return stereo == model::BondStereo::AtropCw || stereo == model::BondStereo::AtropCcw;
}

bool has_wedge_mark(model::BondDirection direction) {
  return direction == model::BondDirection::BeginWedge ||
         direction == model::BondDirection::BeginDash;
}

}  // namespace

// Bonds are collected in the order the group lists its atoms, then in adjacency order. An atom
// that ends two axes brings in both bonds.
std::expected<std::vector<model::StereoGroup>, AtropisomerError> rebuild_atropisomer_stereo_groups(
    const model::TopologyBlock& topology) {
  std::vector<model::StereoGroup> result;
  result.reserve(topology.stereo_groups.size());
  for (const model::StereoGroup& group : topology.stereo_groups) {
    std::vector<model::AtomId> kept;
    std::vector<model::BondId> found;
    for (const model::AtomId atom : group.atoms) {
      bool is_end = false;
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology.adjacency, atom)) {
        if (entry.bond.index() >= topology.bonds.size()) continue;
        if (!is_group_atrop(topology.bonds[entry.bond.index()].stereo)) continue;
        // Set before the duplicate test, so the second end of an axis is dropped as well. If bond
        // 7 joins atoms 3 and 4 and is an axis, a group of atoms 3, 4 and 9 gives found = {7} and
        // kept = {9}.
        is_end = true;
        if (std::find(found.begin(), found.end(), entry.bond) == found.end()) {
          found.push_back(entry.bond);
        }
      }
      if (!is_end) kept.push_back(atom);
    }
    // Copying the whole group here is what preserves its ids; the path below makes a new one.
    if (found.empty()) {
      result.push_back(group);
      continue;
    }
    auto rebuilt = model::new_stereo_group(group.kind, std::move(kept), std::move(found));
    if (!rebuilt) return std::unexpected(AtropisomerError::StereoGroup{std::move(rebuilt.error())});
    result.push_back(std::move(*rebuilt));
  }
  return result;
}

std::expected<std::vector<std::vector<std::uint64_t>>, AtropisomerError> build_stereo_group_rows(
    const model::TopologyBlock& topology, const std::vector<model::StereoGroup>& groups,
    const std::map<std::uint64_t, WedgeChoice>* wedges) {
  const std::uint64_t atom_count = topology.atoms.size();
  const std::uint64_t bond_count = topology.bonds.size();
  std::vector<std::vector<std::uint64_t>> rows;
  rows.reserve(groups.size());
  for (const model::StereoGroup& group : groups) {
    // Both member lists are checked before any row is filled, because the bond members index the
    // bond table directly below.
    for (const model::AtomId atom : group.atoms) {
      if (atom.value >= atom_count) {
        return std::unexpected(AtropisomerError::StereoGroupAtomOutOfRange{atom, atom_count});
      }
    }
    for (const model::BondId bond : group.bonds) {
      if (bond.value >= bond_count) {
        return std::unexpected(AtropisomerError::StereoGroupBondOutOfRange{bond, bond_count});
      }
    }
    std::vector<std::uint64_t> row;
    row.reserve(group.atoms.size());
    for (const model::AtomId atom : group.atoms) row.push_back(atom.value);
    for (const model::BondId bond : group.bonds) {
      const model::Bond& axis = topology.bonds[bond.index()];
      for (const model::AtomId end : {axis.begin, axis.end}) {
        if (end.value >= atom_count) {
          return std::unexpected(AtropisomerError::StereoGroupAtomOutOfRange{end, atom_count});
        }
        // The row of an atom is bounded by its own offset and the next one, so the next must
        // exist: with 4 offsets, atom 2 has a row and atom 3 fails.
        if (end.value + 1 >= topology.adjacency.offsets.size()) {
          return std::unexpected(AtropisomerError::SourcePrecondition{
              "source stereo-group atom adjacency row is absent"});
        }
        bool qualifies = false;
        for (const model::AdjacencyEntry& entry :
             model::adjacency_neighbors(topology.adjacency, end)) {
          if (entry.bond.value >= bond_count) {
            return std::unexpected(
                AtropisomerError::StereoGroupBondOutOfRange{entry.bond, bond_count});
          }
          // A mark on the axis itself does not make its ends qualify.
          if (entry.bond == bond) continue;
          // The loop does not stop at the first mark, so the remaining entries are still
          // range-checked.
          if (has_wedge_mark(topology.bonds[entry.bond.index()].direction)) qualifies = true;
          // A planned wedge counts as much as a stored one, which lets a caller pass choices not
          // yet written to the bonds. Entries for chiral centers do not count.
          if (wedges != nullptr) {
            const auto choice = wedges->find(entry.bond.value);
            if (choice != wedges->end() && !choice->second.is_chiral_center()) qualifies = true;
          }
        }
        // The end may already be in the row as an atom member, or as the end of another axis in
        // the group.
        if (qualifies && std::find(row.begin(), row.end(), end.value) == row.end()) {
          row.push_back(end.value);
        }
      }
    }
    // Pushed even when empty, so that row i always belongs to group i.
    rows.push_back(std::move(row));
  }
  return rows;
}

// The range is tested here first so that a bad index is reported as AxialBondOutOfRange and not as
// the general precondition error of atropisomer_bond_ends. A bond lacking a neighbour bond at one
// end is an error here, though that function reports it as an empty result.
std::expected<std::vector<AtropisomerBondEndRecord>, AtropisomerError> collect_atrop_bond_ends(
    const model::TopologyBlock& topology, const std::vector<std::uint64_t>& bonds) {
  std::vector<AtropisomerBondEndRecord> records;
  records.reserve(bonds.size());
  for (const std::uint64_t bond : bonds) {
    if (bond >= topology.bonds.size()) {
      return std::unexpected(
          AtropisomerError::AxialBondOutOfRange{model::BondId(bond), topology.bonds.size()});
    }
    auto ends = atropisomer_bond_ends(topology, bond);
    if (!ends) return std::unexpected(std::move(ends.error()));
    if (!ends->has_value()) {
      return std::unexpected(AtropisomerError::SourcePrecondition{"bad index"});
    }
    records.push_back({bond, std::move(**ends)});
  }
  return records;
}

}  // namespace tarvex::core
