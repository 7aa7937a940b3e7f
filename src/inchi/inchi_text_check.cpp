#include "inchi/inchi_text_check.hpp"

#include <cctype>
#include <cstdint>
#include <optional>
#include <vector>

namespace tarvex::inchi {
namespace {

// Atoms a component numbers: its non-hydrogen atoms; nothing for a
// component of hydrogens only (whose numbering this check does not follow).
using AtomCounts = std::vector<std::optional<std::uint64_t>>;

constexpr std::uint64_t kMaxCount = 1u << 20;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Reads a decimal number at `i`; nothing when there is none or it is huge.
std::optional<std::uint64_t> read_number(std::string_view s, std::size_t& i) {
  if (i >= s.size() || !is_digit(s[i])) return std::nullopt;
  std::uint64_t value = 0;
  while (i < s.size() && is_digit(s[i])) {
    value = value * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (value > kMaxCount) return std::nullopt;
    ++i;
  }
  return value;
}

// The atom counts of a formula ("C2H6O.2ClH"), components in order with
// multipliers expanded; nothing when the text is no formula.
std::optional<AtomCounts> formula_counts(std::string_view formula) {
  AtomCounts counts;
  std::size_t start = 0;
  while (start <= formula.size()) {
    std::size_t end = formula.find('.', start);
    if (end == std::string_view::npos) end = formula.size();
    const std::string_view part = formula.substr(start, end - start);
    std::size_t i = 0;
    std::uint64_t multiplier = 1;
    if (i < part.size() && is_digit(part[i])) {
      auto read = read_number(part, i);
      if (!read || *read == 0) return std::nullopt;
      multiplier = *read;
    }
    if (i >= part.size()) return std::nullopt;
    std::uint64_t heavy = 0;
    while (i < part.size()) {
      if (!is_upper(part[i])) return std::nullopt;
      const bool hydrogen = part[i] == 'H' && (i + 1 >= part.size() || !is_lower(part[i + 1]));
      ++i;
      while (i < part.size() && is_lower(part[i])) ++i;
      std::uint64_t n = 1;
      if (i < part.size() && is_digit(part[i])) {
        auto read = read_number(part, i);
        if (!read) return std::nullopt;
        n = *read;
      }
      if (!hydrogen) heavy += n;
      if (heavy > kMaxCount) return std::nullopt;
    }
    if (multiplier > kMaxCount || counts.size() + multiplier > kMaxCount) return std::nullopt;
    for (std::uint64_t k = 0; k < multiplier; ++k) {
      counts.push_back(heavy == 0 ? std::nullopt : std::optional<std::uint64_t>(heavy));
    }
    if (end == formula.size()) break;
    start = end + 1;
  }
  return counts;
}

// One component of a connection layer: numbers joined by "-", "," and
// parentheses, every number an atom of the component, every atom named.
std::string component_problem(std::string_view body, std::optional<std::uint64_t> atoms,
                              std::size_t component) {
  const std::string where = "connection layer of component " + std::to_string(component + 1);
  std::vector<bool> named(atoms.value_or(0) + 1, false);
  int depth = 0;
  bool expect_number = true;
  bool after_branch = false;  // a branch closed: the chain goes on from the atom before it
  std::size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (is_digit(c)) {
      if (!expect_number && !after_branch) return where + " is malformed";
      after_branch = false;
      auto number = read_number(body, i);
      if (!number || *number == 0) return where + " names no valid atom";
      if (atoms && *number > *atoms) {
        return where + " names atom " + std::to_string(*number) + " of " + std::to_string(*atoms);
      }
      if (atoms) named[*number] = true;
      expect_number = false;
      continue;
    }
    if (c == '(') {
      if (expect_number) return where + " is malformed";
      ++depth;
      expect_number = true;
      after_branch = false;
    } else if (c == ')') {
      if (depth == 0 || expect_number) return where + " is malformed";
      --depth;
      after_branch = true;
    } else if (c == '-' || c == ',') {
      after_branch = false;
      if (expect_number) return where + " is malformed";
      expect_number = true;
    } else {
      return where + " holds an unexpected character";
    }
    ++i;
  }
  if (depth != 0 || (expect_number && !body.empty())) return where + " is malformed";
  if (atoms && *atoms > 1) {
    for (std::uint64_t a = 1; a <= *atoms; ++a) {
      if (!named[a]) {
        return where + " leaves atom " + std::to_string(a) + " of " + std::to_string(*atoms) +
               " unconnected";
      }
    }
  }
  return {};
}

std::string connection_layer_problem(std::string_view layer, const AtomCounts& counts) {
  std::size_t component = 0;
  std::size_t start = 0;
  while (start <= layer.size()) {
    std::size_t end = layer.find(';', start);
    if (end == std::string_view::npos) end = layer.size();
    std::string_view part = layer.substr(start, end - start);
    std::uint64_t multiplier = 1;
    const std::size_t star = part.find('*');
    if (star != std::string_view::npos) {
      std::size_t i = 0;
      auto read = read_number(part, i);
      if (!read || i != star || *read == 0) return "connection layer has a malformed multiplier";
      multiplier = *read;
      part.remove_prefix(star + 1);
    }
    for (std::uint64_t k = 0; k < multiplier; ++k, ++component) {
      if (component >= counts.size()) return "connection layer has more components than the formula";
      if (std::string problem = component_problem(part, counts[component], component);
          !problem.empty()) {
        return problem;
      }
    }
    if (end == layer.size()) break;
    start = end + 1;
  }
  return {};
}

}  // namespace

std::string inchi_connection_problem(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.rfind("InChI=", 0) != 0) return {};
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    segments.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                         : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  std::optional<AtomCounts> counts;
  for (std::size_t s = 1; s < segments.size(); ++s) {
    const std::string_view segment = segments[s];
    if (s == 1) {
      // A bare proton ("InChI=1S/p+1") has a layer where the formula stands.
      if (segment.empty() || is_lower(segment.front())) return {};
      counts = formula_counts(segment);
      if (!counts) return "formula is malformed";
      continue;
    }
    if (segment.empty()) continue;
    const char tag = segment.front();
    if (tag == 'r') {
      // The reconnected layers start over with a formula of their own.
      counts = formula_counts(segment.substr(1));
      if (!counts) return "formula of the reconnected layers is malformed";
    } else if (tag == 'f') {
      if (segment.size() > 1) {
        auto fixed = formula_counts(segment.substr(1));
        if (!fixed) return "formula of the fixed-hydrogen layers is malformed";
        counts = std::move(fixed);
      }
    } else if (tag == 'c') {
      if (std::string problem = connection_layer_problem(segment.substr(1), *counts);
          !problem.empty()) {
        return problem;
      }
    }
  }
  return {};
}

}  // namespace tarvex::inchi
