// Tetrahedral centres in a canonical, comparable form: each centre with its
// four ligands ordered so that the centre would be tagged counter-clockwise,
// then rotated by an even permutation into the smallest such order (atoms by
// index before hydrogens that are not graph atoms; a hydrogen, when there is
// one, last). Two molecules with equal records have the same tetrahedral
// configurations, whatever neighbour order or tag each was stored with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/topology.hpp"

namespace tarvex::core::cip {

struct TetrahedralStereoRecord {
  std::uint64_t center = 0;
  // An atom index, or nothing for a hydrogen that is not a graph atom.
  std::optional<std::uint64_t> ligands[4];
};

// Every atom tagged clockwise or counter-clockwise whose neighbours and
// hydrogens (`implicit_hydrogens` by atom, none when empty, plus the explicit
// count) make exactly four, in atom order. Never fails.
std::vector<TetrahedralStereoRecord> tetrahedral_stereo_records(
    const model::TopologyBlock& topology, std::span<const std::int32_t> implicit_hydrogens = {});

}  // namespace tarvex::core::cip
