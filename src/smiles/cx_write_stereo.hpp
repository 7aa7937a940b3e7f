// The CX sections of enhanced-stereo groups ("a:", "o<id>:", "&<id>:") and
// of molfile link nodes ("LN:"). Atoms are referred to by their position in
// the atom output order.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/stereo/wedge_records.hpp"
#include "model/groups.hpp"
#include "model/property_value.hpp"
#include "model/topology.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// One stereo group as written: its kind, write id and the ascending output
// positions of its member atoms.
struct CxStereoGroupRecord {
  model::StereoGroupKind kind = model::StereoGroupKind::Absolute;
  std::uint32_t write_id = 0;
  std::vector<std::uint64_t> positions;
  friend bool operator==(const CxStereoGroupRecord&, const CxStereoGroupRecord&) = default;
};

// Over records sorted by kind, write id and positions, separately for OR and
// AND groups: a write id already taken by an earlier group of the same kind
// is reported on standard error and reset to 0; each group with id 0 then
// takes the next free id above the last one handed out, counting from 1.
// Absolute groups keep their ids.
void assign_cx_stereo_group_ids(std::vector<CxStereoGroupRecord>& records);

// Empty when the molecule has no stereo group with an atom in the output.
// `wedges`: the wedge choice of the wedge section, or null.
std::expected<std::string, SmilesError> write_cx_stereo_groups(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atom_order,
    const std::map<std::uint64_t, core::WedgeChoice>* wedges);

// "LN:" entries from the molecule property `_molLinkNodes`; unusable entries
// are reported on standard error and skipped. Empty without link nodes.
std::expected<std::string, SmilesError> write_cx_link_nodes(
    const model::TopologyBlock& topology, const model::PropertyStore& properties,
    std::span<const std::uint64_t> atom_order);

}  // namespace tarvex::smiles
