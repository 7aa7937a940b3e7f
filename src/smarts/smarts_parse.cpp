/*
 * Reads a SMARTS string into a query graph. `parse_smarts_query` drives the work: it splits the
 * input into pattern and trailing text, rewrites the pattern with replacements and recursion
 * labels, has the grammar build the graph, and takes CX data or a name from the trailing text.
 * Hydrogen merging, stereo detection and clean-up follow in that order, and the name is set last.
 * A failing step ends the parse with its error, except that a CX block that cannot be read or
 * applied is tolerated unless strict reading is asked for.
 */
#include "smarts/smarts_parse.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "smarts/cx_lowering.hpp"
#include "smarts/smarts_chirality.hpp"
#include "smarts/smarts_cleanup.hpp"
#include "smarts/smarts_hydrogens.hpp"
#include "smarts/smarts_lexer.hpp"
#include "smiles/cx_read.hpp"

namespace tarvex::smarts {
namespace {

// Bounds on text replacements that feed each other.
constexpr std::size_t kMaxReplacementPasses = 256;
constexpr std::size_t kMaxReplacedLength = std::size_t{1} << 20;

}  // namespace

// Cuts at the first space or tab; the parts are views into `text`. With CX reading on, the rest
// goes to `cx` even if it is just a name, and `parse_smarts_query` tells the two apart. With both
// options off, or when the text begins with a blank, nothing is cut off and the whole text is the
// pattern.
SplitSmarts split_smarts_input(std::string_view text, const SmartsParseParams& params) {
  SplitSmarts split{text, {}, {}};
  std::size_t k = 0;
  while (k < text.size() && text[k] != ' ' && text[k] != '\t') ++k;
  if (k == text.size() || k == 0) return split;
  if (params.parse_name && !params.allow_cxsmiles) {
    split.pattern = text.substr(0, k);
    split.name = trim_ascii_whitespace(text.substr(k));
  } else if (params.allow_cxsmiles) {
    split.pattern = text.substr(0, k);
    split.cx = trim_ascii_whitespace(text.substr(k));
  }
  return split;
}

std::expected<std::string, SmartsParseError> apply_smarts_replacements(
    std::string pattern, const std::map<std::string, std::string>& replacements) {
  if (replacements.empty()) return pattern;
  for (const auto& [key, value] : replacements) {
    // An empty key would match at every position without moving `from` forward, so the replacement
    // loop could not advance.
    if (key.empty()) {
      return std::unexpected(
          SmartsParseError::Parse{std::string("SMARTS replacement key must not be empty")});
    }
  }
  // One pass applies the keys in map order, each to the result of the one before, and the loop
  // ends at the first pass that finds no key. With X to YY and Y to N, "CX" becomes "CNN" in the
  // first pass and the second returns it. A lone key contained in its own value keeps matching
  // until a limit ends the loop with an error.
  for (std::size_t pass = 0;; ++pass) {
    if (pass >= kMaxReplacementPasses || pattern.size() > kMaxReplacedLength) {
      return std::unexpected(
          SmartsParseError::Parse{std::string("SMARTS replacements do not converge")});
    }
    bool replaced = false;
    for (const auto& [key, value] : replacements) {
      std::size_t at = pattern.find(key);
      if (at == std::string::npos) continue;
      std::string next;
      next.reserve(pattern.size());
      std::size_t from = 0;
      while (at != std::string::npos) {
        next.append(pattern, from, at - from);
        next += value;
        // A long value over many occurrences: stop before the text is built.
        if (next.size() > kMaxReplacedLength) {
          return std::unexpected(
              SmartsParseError::Parse{std::string("SMARTS replacements do not converge")});
        }
        from = at + key.size();
        at = pattern.find(key, from);
      }
      next.append(pattern, from, std::string::npos);
      pattern = std::move(next);
      replaced = true;
      if (pattern.size() > kMaxReplacedLength) {
        return std::unexpected(
            SmartsParseError::Parse{std::string("SMARTS replacements do not converge")});
      }
    }
    if (!replaced) return pattern;
  }
}

// Appends "_" and a number from 100 up to recursive patterns, with equal numbers for equal texts:
// [$(CC),$(N),$(CC)] becomes [$(CC)_100,$(N)_101,$(CC)_100]. Numbers are given as patterns close,
// so a nested one comes before the one around it. A pattern already followed by "_" keeps its
// label.
std::string label_recursive_patterns(std::string_view pattern) {
  if (pattern.find("$(") == std::string_view::npos) return std::string(pattern);
  struct Group {
    bool recursion = false;
    std::size_t dollar = 0;
  };
  std::vector<Group> stack{Group{}};
  std::vector<std::pair<std::string_view, std::string>> labels;
  std::string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '$' && i + 1 < pattern.size() && pattern[i + 1] == '(') {
      stack.push_back(Group{true, i});
      out += "$(";
      ++i;
      continue;
    }
    if (c == '(') {
      stack.push_back(Group{});
      out += c;
      continue;
    }
    if (c == ')') {
      // A ")" with nothing open: the input is returned unchanged, without the labels added so far.
      if (stack.size() == 1) return std::string(pattern);
      const Group group = stack.back();
      stack.pop_back();
      out += c;
      if (group.recursion && (i + 1 >= pattern.size() || pattern[i + 1] != '_')) {
        // Cut from the input and not from `out`, so labels added inside a nested pattern do not
        // affect the comparison.
        const std::string_view text = pattern.substr(group.dollar, i + 1 - group.dollar);
        const std::string* label = nullptr;
        for (const auto& [known, value] : labels) {
          if (known == text) label = &value;
        }
        if (label == nullptr) {
          labels.emplace_back(text, std::to_string(100 + labels.size()));
          label = &labels.back().second;
        }
        out += '_';
        out += *label;
      }
      continue;
    }
    out += c;
  }
  return out;
}

std::expected<QueryGraphCarrier, SmartsParseError> parse_labelled_smarts(std::string_view pattern) {
  // Caught here because `tokenize_smarts_text` would turn empty text into a BadCharacter token.
  if (pattern.empty()) return QueryGraphCarrier{};
  auto tokens = tokenize_smarts_text(pattern);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  std::uint32_t counter = 0;
  SmartsParserState state = init_smarts_parser_state(*tokens, pattern, counter);
  return parse_smarts_molecule(state);
}

std::expected<void, model::PropertyStoreError> set_cxsmiles_data_property(model::QueryGraph& graph,
                                                                          std::string_view text) {
  return graph.props.insert(model::PropertyText("_CXSMILES_Data"), model::property_value_from_str(text));
}

std::expected<model::QueryGraph, SmartsParseError> parse_smarts_query(
    std::string_view text, const SmartsParseParams& params) {
  if (params.debug_parse) {
    return std::unexpected(SmartsParseError::UnsupportedFeature{"Bison debug_parse diagnostic output"});
  }
  const SplitSmarts split = split_smarts_input(text, params);
  // The pattern as the grammar reads it; a copy only when replacements or
  // labels change it.
  std::string rewritten;
  // This view may come to point into `rewritten`, which must then stay unchanged until parsing is
  // done. Labels are added after the replacements because a replacement value can bring in a "$("
  // of its own.
  std::string_view labelled = split.pattern;
  if (!params.replacements.empty()) {
    auto replaced = apply_smarts_replacements(std::string(split.pattern), params.replacements);
    if (!replaced) return std::unexpected(std::move(replaced.error()));
    rewritten = label_recursive_patterns(*replaced);
    labelled = rewritten;
  } else if (labelled.find("$(") != std::string_view::npos) {
    rewritten = label_recursive_patterns(labelled);
    labelled = rewritten;
  }
  auto carrier = parse_labelled_smarts(labelled);
  if (!carrier) return std::unexpected(std::move(carrier.error()));
  // The parse-time properties serve the CX block and are removed by the
  // clean-up: without either there is no need to write them.
  auto graph = adjust_parsed_chirality(std::move(*carrier), params.skip_cleanup || !split.cx.empty());
  if (!graph) return graph;

  std::string_view name = split.name;
  if (!split.cx.empty()) {
    bool parse_name = params.parse_name;
    const std::string_view cx = split.cx;
    if (cx.front() == '|') {
      if (graph->atoms.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(
            SmartsParseError::CxSmiles{std::string("CX atom count exceeds source unsigned32 domain")});
      }
      const auto window = smiles::CxAtomWindow{
          0, static_cast<std::int32_t>(std::min<std::size_t>(
                 graph->atoms.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())))};
      const smiles::CxExtensions extensions = smiles::parse_cx_extensions(cx, window);
      smiles::write_cx_diagnostic(extensions);
      std::uint64_t consumed = extensions.stop_position;
      std::uint64_t failed_at = consumed;
      auto lowered = lower_cx_onto_query_graph(*graph, extensions, failed_at);
      if (!lowered) {
        if (params.strict_cxsmiles) return std::unexpected(std::move(lowered.error()));
        // Without strict reading the query survives: the property below keeps the text up to the
        // point of failure, and what follows is not taken as a name.
        consumed = failed_at;
        parse_name = false;
      } else if (!extensions.complete) {
        if (params.strict_cxsmiles) {
          return std::unexpected(
              SmartsParseError::CxSmiles{std::string("failure parsing CXSMILES extensions")});
        }
        parse_name = false;
      }
      if (consumed > cx.size()) {
        return std::unexpected(
            SmartsParseError::CxSmiles{std::string("CX source cursor exceeds the counted extension")});
      }
      if (auto ok = set_cxsmiles_data_property(*graph, cx.substr(0, consumed)); !ok) {
        return std::unexpected(SmartsParseError::MoleculeProperty{ok.error()});
      }
      if (parse_name && consumed < cx.size()) name = trim_ascii_whitespace(cx.substr(consumed));
    } else if (!params.parse_name && params.strict_cxsmiles) {
      // Text without a leading "|", as in "CC ethane", is the name if names are wanted, an error
      // if they are not and reading is strict, and is otherwise ignored.
      return std::unexpected(SmartsParseError::CxSmiles{
          std::string("CXSMILES extension does not start with | and parseName=false")});
    } else if (params.parse_name) {
      name = cx;
    }
  }
  // Has to follow the CX block, whose atom window is sized by the graph as parsed, because merging
  // removes atoms. Clean-up comes later still, as it removes properties the CX step needs.
  if (params.merge_hs) {
    if (auto ok = merge_query_hydrogens(*graph); !ok) return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = detect_bond_stereo_if_needed(*graph); !ok) return std::unexpected(std::move(ok.error()));
  if (!params.skip_cleanup) {
    if (auto ok = cleanup_after_parsing(*graph); !ok) return std::unexpected(std::move(ok.error()));
  }
  if (!name.empty()) return set_query_graph_name(std::move(*graph), name);
  return graph;
}

}  // namespace tarvex::smarts
