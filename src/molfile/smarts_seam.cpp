/*
 * Passes SMARTS text from a molfile to the SMARTS parser and packs a parsed graph with its source
 * text as a recursive query. The parser's own error is dropped: each failure comes back as
 * Invalid.
 */
#include "molfile/smarts_seam.hpp"

#include "smarts/smarts_parse.hpp"

namespace tarvex::molfile {

std::expected<model::QueryGraph, SmartsSeamFailure> parse_smarts_for_molfile(
    std::string_view text) {
  auto parsed = smarts::parse_smarts_query(text, smarts::SmartsParseParams{});
  if (!parsed) return std::unexpected(SmartsSeamFailure::Invalid);
  return std::move(*parsed);
}

model::RecursiveStructureQuery recursive_smarts_query(std::shared_ptr<const model::QueryGraph> graph,
                                                      std::string_view smarts) {
  model::RecursiveStructureQuery query;
  query.query_graph = std::move(graph);
  query.source_smarts = std::string(smarts);
  return query;
}

}  // namespace tarvex::molfile
