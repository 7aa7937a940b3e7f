// The CX sections of substance groups: data groups ("SgD:"), polymer groups
// ("Sg:") and the parent-child hierarchy of the written groups ("SgH:").
// Groups are numbered from 0 among those written: data groups first, then
// polymer groups.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "model/groups.hpp"
#include "model/topology.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// The CX type code of a polymer-like group ("n", "mon", "alt", "ran", "blk",
// "xl", "grf", "mod", "mer", "any", "c", "mix", "f", "gen"), or nothing.
std::expected<std::optional<std::string>, SmilesError> cx_sgroup_type_code(
    const model::SubstanceGroup& group);

// Whether `TYPE` is "DAT", or, without `TYPE`, the kind is Data.
bool is_cx_data_sgroup(const model::SubstanceGroup& group);

std::expected<std::string, SmilesError> write_cx_data_sgroups(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atom_order);

std::expected<std::string, SmilesError> write_cx_polymer_sgroups(
    const model::TopologyBlock& topology, std::span<const std::uint64_t> atom_order,
    std::span<const std::uint64_t> bond_order);

// `data_written` and `polymer_written` say which kinds the block holds.
std::expected<std::string, SmilesError> write_cx_sgroup_hierarchy(
    const model::TopologyBlock& topology, bool data_written, bool polymer_written);

}  // namespace tarvex::smiles
