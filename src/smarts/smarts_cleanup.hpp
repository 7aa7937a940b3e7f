// The finishing steps of a SMARTS parse.
//
// `detect_bond_stereo_if_needed` turns the "/" and "\" directions written
// around double bonds into Cis or Trans stereo with two reference atoms.
// `cleanup_after_parsing` then removes the properties only the parser needed
// ("_RingClosures", "_SmilesStart", "_unspecifiedOrder", "_cxsmilesBondIdx",
// "_cxsmilesindex"), marks dummy atoms labelled "_AP1" or "_AP2" as
// attachment points ("_fromAttchpt"), and drops non-tetrahedral stereo when
// the environment variable ZAV_ENABLE_NONTETRAHEDRAL_STEREO is exactly "0".
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::smarts {

std::expected<void, SmartsParseError> detect_bond_stereo_if_needed(model::QueryGraph& graph);

std::expected<void, SmartsParseError> cleanup_after_parsing(model::QueryGraph& graph);

// Without leading and trailing bytes 9 to 13 and 32; only white space gives
// an empty view at its start.
std::string_view trim_ascii_whitespace(std::string_view text);

// Stores the String property "_Name".
model::QueryGraph set_query_graph_name(model::QueryGraph graph, std::string_view name);

// Removes a property and its mark in "__computedProps"; an absent key is no
// error.
std::expected<void, model::PropertyStoreError> remove_query_graph_property(
    model::PropertyStore& store, std::string_view key);

}  // namespace tarvex::smarts
