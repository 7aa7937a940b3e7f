// Atropisomer bonds in enhanced stereo groups.
//
// A stereo group may name an atropisomer axis as a bond member or, as many
// inputs do, through one of the axis's end atoms. The rebuild moves such atom
// members onto their axis bonds; writers go the other way and list, for each
// axis of a group, the end atoms that carry a wedge.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <vector>

#include "core/stereo/atropisomer.hpp"
#include "core/stereo/wedge_records.hpp"
#include "errors/stereo_errors.hpp"
#include "model/groups.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The stereo groups of `topology` with every atom member that ends an
// AtropCw/AtropCcw bond replaced by that bond. A group touching no such bond
// is copied unchanged (ids included); a changed group is made afresh (no read
// id, write id 0) from its kept atoms and the bonds found. The caller installs
// the list.
std::expected<std::vector<model::StereoGroup>, errors::AtropisomerError>
rebuild_atropisomer_stereo_groups(const model::TopologyBlock& topology);

// One row of atoms per group, in group order: the group's atoms, then for
// each bond member the end atoms (begin first) that carry a stored wedge or
// hash on another bond, or an atropisomer entry (kind other than -1) in
// `wedges` when given; no atom twice.
std::expected<std::vector<std::vector<std::uint64_t>>, errors::AtropisomerError>
build_stereo_group_rows(const model::TopologyBlock& topology,
                        const std::vector<model::StereoGroup>& groups,
                        const std::map<std::uint64_t, WedgeChoice>* wedges);

struct AtropisomerBondEndRecord {
  std::uint64_t bond = 0;
  AtropisomerBondEnds ends;
  friend bool operator==(const AtropisomerBondEndRecord&,
                         const AtropisomerBondEndRecord&) = default;
};

// The axis ends of each listed bond, in list order; a bond out of range is
// AxialBondOutOfRange, a bond without ends on both sides "bad index".
std::expected<std::vector<AtropisomerBondEndRecord>, errors::AtropisomerError>
collect_atrop_bond_ends(const model::TopologyBlock& topology,
                        const std::vector<std::uint64_t>& bonds);

}  // namespace tarvex::core
