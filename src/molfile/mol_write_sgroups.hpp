// Substance groups in molblocks: the V2000 property lines of all groups and
// the V3000 entry of one group, with the value lookups both share (a
// group's own property wins over its field). Internal to the molblock
// writer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "molfile/mol_write_errors.hpp"
#include "model/bond.hpp"
#include "model/groups.hpp"

namespace tarvex::molfile::write_detail {

// Every substance-group line of a V2000 block (empty without groups).
std::expected<std::string, errors::DetachedWriteError> write_v2000_sgroup_lines(
    std::span<const model::SubstanceGroup> groups);

// The lines of one group of a V3000 SGROUP block; `number` is 1-based.
std::expected<std::string, errors::DetachedWriteError> write_v3000_sgroup(
    std::uint64_t number, const model::SubstanceGroup& group, std::span<const model::Bond> bonds);

// The type code of a group: its "TYPE" property, else the code of its kind.
std::expected<std::string, errors::DetachedWriteError> sgroup_type_code(
    const model::SubstanceGroup& group);

// A keyword piece of a V3000 group: " KEY=value", the value quoted when it
// holds a blank, a double quote or an opening parenthesis; empty for no value.
std::string v3000_keyword_value_piece(std::string_view keyword,
                                      const std::optional<std::string>& text);

// Adds one piece to the current V3000 line, continuing onto further lines.
void append_v3000_piece(std::string& output, std::string& line, std::string_view piece);

}  // namespace tarvex::molfile::write_detail
