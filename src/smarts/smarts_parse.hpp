// Reading SMARTS and CX-SMARTS text into a query graph.
//
// One parse runs these steps in order:
//   1. split the text at its first blank or tab into the pattern and the CX
//      block or name that follows;
//   2. apply the caller's text replacements to the pattern;
//   3. label recursive patterns ("$(...)" becomes "$(...)_100", identical
//      texts sharing one label);
//   4. scan and tokenize (smarts_lexer.hpp), parse the grammar
//      (smarts_grammar.hpp, smarts_atoms.hpp);
//   5. build the graph with chirality in storage order (smarts_chirality.hpp);
//   6. read the CX block and apply it (smiles/cx_read.hpp, cx_lowering.hpp),
//      strictly or leniently;
//   7. optionally merge explicit hydrogen atoms into their neighbours
//      (smarts_hydrogens.hpp);
//   8. detect double-bond stereo from "/" and "\", clean up parse-time
//      properties (smarts_cleanup.hpp) and store the name.
// Positions in errors count bytes of the labelled pattern from its first
// non-blank byte.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"
#include "smarts/smarts_grammar.hpp"

namespace tarvex::smarts {

struct SmartsParseParams {
  // Textual substitutions applied to the pattern, in key order, until none
  // applies.
  std::map<std::string, std::string> replacements;
  // The text after the first blank or tab is a CX block (plus optional name).
  bool allow_cxsmiles = true;
  // CX failures are errors; otherwise they are dropped and no name is read.
  bool strict_cxsmiles = true;
  // The text after the pattern (or after the CX block) names the graph.
  bool parse_name = true;
  bool merge_hs = false;
  bool skip_cleanup = false;
  // Refused: there is no parser trace to show.
  bool debug_parse = false;
  friend bool operator==(const SmartsParseParams&, const SmartsParseParams&) = default;
};

std::expected<model::QueryGraph, SmartsParseError> parse_smarts_query(
    std::string_view text, const SmartsParseParams& params = {});

struct SplitSmarts {
  std::string_view pattern;
  std::string_view name;
  std::string_view cx;
};
SplitSmarts split_smarts_input(std::string_view text, const SmartsParseParams& params);

// Rewrites the pattern by the replacement map; fails on an empty key or
// replacements that keep changing the text.
std::expected<std::string, SmartsParseError> apply_smarts_replacements(
    std::string pattern, const std::map<std::string, std::string>& replacements);

std::string label_recursive_patterns(std::string_view pattern);

// Scanning, tokens and grammar over a labelled pattern; the empty pattern
// gives the empty carrier.
std::expected<QueryGraphCarrier, SmartsParseError> parse_labelled_smarts(std::string_view pattern);

std::expected<void, model::PropertyStoreError> set_cxsmiles_data_property(model::QueryGraph& graph,
                                                                          std::string_view text);

}  // namespace tarvex::smarts
