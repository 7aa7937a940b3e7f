// SMARTS reading into a query graph as parse_smarts does it, without the CX
// block; the graph is compiled for matching, as a substructure search does
// next. A graph read must write back to SMARTS, and that SMARTS must read
// again.
#include "fuzz_support.hpp"
#include "search/compiled_query.hpp"
#include "smarts/smarts_parse.hpp"
#include "smarts/smarts_write.hpp"

namespace tarvex::fuzz::smarts_target {

using namespace tarvex;

TARVEX_FUZZ_TARGET(smarts) {
  smarts::SmartsParseParams params;
  params.allow_cxsmiles = false;
  auto graph = smarts::parse_smarts_query(fuzz::input_text(data, size), params);
  if (!graph) {
    fuzz::check_refusal(graph.error());
    return 0;
  }
  auto text = smarts::query_graph_to_smarts(*graph, smarts::SmartsWriteParams{});
  // An OR under an AND under an OR has no SMARTS text.
  if (!fuzz::require_ok_unless(text, {"OrAboveAndBelowAnd"},
                               "a query graph read from SMARTS writes SMARTS")) {
    return 0;
  }
  auto again = smarts::parse_smarts_query(*text, params);
  fuzz::require_ok(again, "written SMARTS reads again");
  fuzz::require_ok(smarts::query_graph_to_smarts(*again, smarts::SmartsWriteParams{}),
                   "SMARTS read back writes again");
  const search::CompiledQuery compiled = search::compile_query_graph(std::move(*graph));
  (void)compiled;
  return 0;
}

}  // namespace tarvex::fuzz::smarts_target
