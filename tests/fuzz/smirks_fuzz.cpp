// Reaction SMIRKS and reaction SMARTS reading as Reaction.from_smirks and
// from_smirks_with_params do it: the first byte's low bits pick the template
// language (SMARTS or SMILES, sanitized or not) and whether a CX block is
// read. A reaction read is validated and initialized, and must write SMIRKS
// and CX-SMIRKS text that reads again with the same settings.
#include "fuzz_support.hpp"
#include "reactions/smirks_parse.hpp"
#include "reactions/smirks_write.hpp"
#include "reactions/validation.hpp"

namespace tarvex::fuzz::smirks_target {

using namespace tarvex;

// The writer refuses what SMARTS cannot express: an OR under an AND under
// an OR in a template's query tree; and the CX wedge item refuses to wedge a
// chiral centre from coordinates that put a neighbour on top of it (an empty
// coordinate item reads as every atom at the origin).
constexpr std::initializer_list<std::string_view> kNoText = {
    "OrAboveAndBelowAnd", "non-smartable query", "cannot normalize zero-length vector"};

void check_written(const reactions::Reaction& reaction, const reactions::ReactionParseParams& params,
                   bool include_cx) {
  auto text = include_cx ? reactions::reaction_to_cx_smirks(reaction)
                         : reactions::reaction_to_smirks(reaction);
  if (!fuzz::require_ok_unless(text, kNoText, "a reaction read writes SMIRKS")) return;
  auto again = reactions::parse_reaction_smirks(*text, params, params.use_smiles);
  fuzz::require_ok(again, "written SMIRKS reads again");
  auto text_again = include_cx ? reactions::reaction_to_cx_smirks(*again)
                               : reactions::reaction_to_smirks(*again);
  fuzz::require_ok(text_again, "SMIRKS read back writes again");
}

TARVEX_FUZZ_TARGET(smirks) {
  if (size == 0) return 0;
  reactions::ReactionParseParams params;
  params.use_smiles = (data[0] & 1) != 0;
  params.sanitize = (data[0] & 2) != 0;
  params.allow_cxsmiles = (data[0] & 4) == 0;
  auto reaction =
      reactions::parse_reaction_smirks(fuzz::input_text(data + 1, size - 1), params, params.use_smiles);
  if (!reaction) {
    fuzz::check_refusal(reaction.error());
    return 0;
  }
  // Templates read as SMILES write as SMARTS of atomic numbers, which read
  // back only as SMARTS.
  reactions::ReactionParseParams back = params;
  back.use_smiles = false;
  check_written(*reaction, back, false);
  if (params.allow_cxsmiles) check_written(*reaction, back, true);
  if (auto report = reactions::validate_reaction_op(*reaction, true); !report) {
    fuzz::check_refusal(report.error());
  }
  if (auto initialized = reactions::initialize_reaction_op(*reaction, true); !initialized) {
    fuzz::check_refusal(initialized.error());
  }
  return 0;
}

}  // namespace tarvex::fuzz::smirks_target
