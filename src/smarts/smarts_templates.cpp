/*
 * Fills a fixed SMARTS template with an atom expression and turns the text into a query graph that
 * is kept for later calls. terminal_atom_pattern holds the result, graph or error, so a failed
 * build is not tried again. The build runs the parser's own steps by hand (labelling, grammar,
 * chirality, bond stereo, cleanup) and passes on the first error.
 */
#include "smarts/smarts_templates.hpp"

#include <map>

#include "smarts/smarts_chirality.hpp"
#include "smarts/smarts_cleanup.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::smarts {
namespace {

constexpr std::string_view kTerminalAtomTemplate =
    "[{atomPattern};$([{atomPattern}]-[*]=[{atomPattern}]),$([{atomPattern}]=[*]-[{atomPattern}])]~[*]";

std::expected<model::QueryGraph, SmartsParseError> build_terminal_atom_pattern() {
  const std::string text = filled_terminal_atom_template();
  auto carrier = parse_labelled_smarts(label_recursive_patterns(text));
  if (!carrier) return std::unexpected(std::move(carrier.error()));
  auto graph = adjust_parsed_chirality(std::move(*carrier));
  if (!graph) return graph;
  if (auto ok = detect_bond_stereo_if_needed(*graph); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = cleanup_after_parsing(*graph); !ok) return std::unexpected(std::move(ok.error()));
  return graph;
}

}  // namespace

std::string filled_terminal_atom_template() {
  const std::map<std::string, std::string> placeholders = {{"{atomPattern}", "O,N;D1"}};
  std::string text(kTerminalAtomTemplate);
  for (const auto& [key, value] : placeholders) {
    std::string out;
    std::size_t from = 0;
    // The search resumes behind the replaced key in the old text, so inserted text is not scanned
    // again and a value that contained its own key could not loop.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
      out.append(text, from, at - from);
      out += value;
      from = at + key.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

const std::expected<model::QueryGraph, SmartsParseError>& terminal_atom_pattern() {
  // A function-local static is initialised exactly once, with concurrent
  // callers waiting for it.
  static const std::expected<model::QueryGraph, SmartsParseError> pattern = build_terminal_atom_pattern();
  return pattern;
}

}  // namespace tarvex::smarts
