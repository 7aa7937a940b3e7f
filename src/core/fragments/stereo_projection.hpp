// Stereo re-expressed for a subset of a molecule's atoms and bonds (a
// fragment copied out, a fragment written on its own).
//
// - A double bond whose stereo reference atom is left out takes the end
//   atom's other neighbour as reference and flips cis/trans; Z and E become
//   cis and trans, whose meaning rests on the references alone. A needed
//   substitute that is missing leaves the bond without stereo.
// - A stereo group keeps the members that are kept, renumbered, and is
//   dropped when none of its atoms, or none of its bonds, is kept.
//
// Subsets are given as old-to-new maps: one optional new index per old row,
// absent for a row left out.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "model/bond.hpp"
#include "model/enums.hpp"
#include "model/errors.hpp"
#include "model/groups.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct BondStereoRemap {
  model::BondStereo stereo = model::BondStereo::None;
  bool has_atoms = false;
  // New atom indices; meaningful when `has_atoms` is set.
  std::array<model::AtomId, 2> atoms{};
  friend bool operator==(const BondStereoRemap&, const BondStereoRemap&) = default;
};

// The stereo of `bond` (a row of `topology`) in the subset's numbering. A
// bond without exactly two stereo atoms keeps its code and gets no atoms.
BondStereoRemap remap_bond_stereo_to_subset(const model::TopologyBlock& topology,
                                            const model::Bond& bond,
                                            model::IndexMapView atom_old_to_new);

// The group in the subset's numbering, keeping the source's read and write
// ids; nothing when it is dropped; the error of `new_stereo_group` for a
// repeated member (which an injective renumbering never produces).
std::expected<std::optional<model::StereoGroup>, model::StereoGroupMemberError>
project_stereo_group_to_subset(const model::StereoGroup& group, model::IndexMapView atom_old_to_new,
                               model::IndexMapView bond_old_to_new);

}  // namespace tarvex::core
