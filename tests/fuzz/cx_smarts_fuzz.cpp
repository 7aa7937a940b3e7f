// CX-SMARTS reading into a query graph as parse_smarts does it with its
// default parameters: the pattern, then the "|...|" block lowered onto the
// graph, then the name. A graph read must write back to CX-SMARTS, and that
// text must read again.
#include "fuzz_support.hpp"
#include "smarts/cx_smarts_write.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::fuzz::cx_smarts_target {

using namespace tarvex;

TARVEX_FUZZ_TARGET(cx_smarts) {
  const smarts::SmartsParseParams params;
  auto graph = smarts::parse_smarts_query(fuzz::input_text(data, size), params);
  if (!graph) {
    fuzz::check_refusal(graph.error());
    return 0;
  }
  auto text = smarts::write_cx_smarts(*graph);
  // An OR under an AND under an OR has no SMARTS text; several conformers of
  // one kind leave the writer to ask which to write; a query whose chiral
  // centre is drawn on top of a neighbour has no wedge direction.
  if (!fuzz::require_ok_unless(text,
                               {"OrAboveAndBelowAnd", "AmbiguousCoordinateSelection",
                                "cannot normalize zero-length vector"},
                               "a query graph read from CX-SMARTS writes CX-SMARTS")) {
    return 0;
  }
  auto again = smarts::parse_smarts_query(*text, params);
  fuzz::require_ok(again, "written CX-SMARTS reads again");
  fuzz::require_ok(smarts::write_cx_smarts(*again), "CX-SMARTS read back writes again");
  return 0;
}

}  // namespace tarvex::fuzz::cx_smarts_target
