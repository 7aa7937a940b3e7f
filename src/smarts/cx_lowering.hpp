// Applying a parsed CX block to a query graph read from SMARTS.
//
// The walk follows the CX reader's progress events in text order, so each
// record takes effect when its events arrive. It checks that every record's
// events come in a well-formed order (begin, items in sequence, completion),
// applies atom labels, values, properties, radicals, coordinates and the
// substance-group hierarchy itself, and hands the other records to
// cx_records.hpp. Once the whole block was read it finishes with the special
// query-atom labels. On a failure the graph keeps what was applied before it.
#pragma once

#include <cstdint>
#include <expected>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"
#include "smiles/cx_read.hpp"

namespace tarvex::smarts {

// `position` receives the source position of each event before it is
// handled, so that after a failure it holds the position of the failing step.
std::expected<void, SmartsParseError> lower_cx_onto_query_graph(
    model::QueryGraph& graph, const smiles::CxExtensions& extensions, std::uint64_t& position);

}  // namespace tarvex::smarts
