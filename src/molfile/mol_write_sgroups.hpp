// Substance groups in molblocks: the V2000 property lines of all groups and
// the V3000 entry of one group, with the value lookups both share (a
// group's own property wins over its field). Internal to the molblock
// writer.
//
// Every text a group line takes from a value reads back as written, or the
// write is refused with `UnwritableText` naming the group and the text
// (unless the block's texts go unchecked). What reads back follows the
// reader of each line: a field of a V2000 SDT line holds at most its
// column's width and loses white space at its end, an SAP label holds at
// most its two columns; the rest of a V2000 line (SMT, SDD, SCL) loses a
// carriage return at its end, and a field that begins inside a UTF-8
// character reads as no text; a data value goes over SCD and SED lines of
// 69 bytes, joined and trimmed at the end; a V3000 value is quoted where it
// must be, and a FIELDDATA value holds at most 200 bytes; the type, subtype
// and connection codes and a superatom's V3000 class are ones the reader
// accepts. No text may hold a line feed, which would end its line.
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

// Every substance-group line of a V2000 block (empty without groups). With
// `check_texts`, a text that would not read back is refused.
std::expected<std::string, errors::MolWriteError> write_v2000_sgroup_lines(
    std::span<const model::SubstanceGroup> groups, bool check_texts = true);

// The lines of one group of a V3000 SGROUP block; `number` is 1-based.
std::expected<std::string, errors::MolWriteError> write_v3000_sgroup(
    std::uint64_t number, const model::SubstanceGroup& group, std::span<const model::Bond> bonds,
    bool check_texts = true);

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
