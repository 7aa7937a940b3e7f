#include "inchi/inchi_text_check.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

namespace tarvex::inchi {
namespace {

// The library's atom numbers are 16-bit signed: no atom count, atom number
// or multiplier beyond this survives its parser.
constexpr std::uint64_t kMaxAtoms = 32767;
// An atom's charge and hydrogen count are one signed byte in the library.
constexpr std::uint64_t kMaxByteField = 127;
// The largest isotopic mass shift the library stores.
constexpr std::uint64_t kMaxMassShift = 100;
// Numbers are read up to this value and held there, so that one of any
// length is read once and without overflow.
constexpr std::uint64_t kSaturated = 1'000'000'000'000ull;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// Reads the decimal number at `i` (saturated at kSaturated); nothing when
// no digit stands there.
std::optional<std::uint64_t> read_number(std::string_view s, std::size_t& i) {
  if (i >= s.size() || !is_digit(s[i])) return std::nullopt;
  std::uint64_t value = 0;
  while (i < s.size() && is_digit(s[i])) {
    value = std::min(value * 10 + static_cast<std::uint64_t>(s[i] - '0'), kSaturated);
    ++i;
  }
  return value;
}

// The components of a formula ("C2H6O.2ClH"), in order with multipliers
// expanded: the heavy atoms each numbers (nothing for a component of
// hydrogens only, whose numbering this check does not follow) and the atoms
// each holds, hydrogens included; and the atoms of the whole formula.
struct Formula {
  std::vector<std::optional<std::uint64_t>> components;
  std::vector<std::uint64_t> component_atoms;
  std::uint64_t atoms = 0;
};

enum class FormulaFault { Malformed, TooLarge };

std::expected<Formula, FormulaFault> read_formula(std::string_view formula) {
  Formula out;
  std::uint64_t heavy_total = 0;
  std::size_t start = 0;
  while (start <= formula.size()) {
    std::size_t end = formula.find('.', start);
    if (end == std::string_view::npos) end = formula.size();
    const std::string_view part = formula.substr(start, end - start);
    std::size_t i = 0;
    std::uint64_t multiplier = 1;
    if (i < part.size() && is_digit(part[i])) {
      multiplier = *read_number(part, i);
      if (multiplier == 0) return std::unexpected(FormulaFault::Malformed);
    }
    if (i >= part.size()) return std::unexpected(FormulaFault::Malformed);
    std::uint64_t heavy = 0;
    std::uint64_t hydrogens = 0;
    while (i < part.size()) {
      if (!is_upper(part[i])) return std::unexpected(FormulaFault::Malformed);
      const bool hydrogen = part[i] == 'H' && (i + 1 >= part.size() || !is_lower(part[i + 1]));
      ++i;
      while (i < part.size() && is_lower(part[i])) ++i;
      std::uint64_t n = 1;
      if (i < part.size() && is_digit(part[i])) n = *read_number(part, i);
      if (n > kMaxAtoms) return std::unexpected(FormulaFault::TooLarge);
      (hydrogen ? hydrogens : heavy) += n;
      if (heavy > kMaxAtoms || hydrogens > kSaturated) {
        return std::unexpected(FormulaFault::TooLarge);
      }
    }
    // Every component holds at least one atom: the component count is
    // bounded as the atom count is, and so is the list made here.
    if (multiplier > kMaxAtoms || out.components.size() + multiplier > kMaxAtoms ||
        heavy_total + multiplier * heavy > kMaxAtoms) {
      return std::unexpected(FormulaFault::TooLarge);
    }
    heavy_total += multiplier * heavy;
    out.atoms += multiplier * (heavy + hydrogens);
    out.components.insert(out.components.end(), multiplier,
                          heavy == 0 ? std::nullopt : std::optional<std::uint64_t>(heavy));
    out.component_atoms.insert(out.component_atoms.end(), multiplier, heavy + hydrogens);
    if (end == formula.size()) break;
    start = end + 1;
  }
  return out;
}

std::string formula_problem(FormulaFault fault, std::string_view which) {
  if (fault == FormulaFault::Malformed) return std::string(which) + " is malformed";
  return std::string(which) + " holds more than " + std::to_string(kMaxAtoms) + " atoms";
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
      const std::uint64_t number = *read_number(body, i);
      if (number == 0 || number > kMaxAtoms) return where + " names no valid atom";
      if (atoms && number > *atoms) {
        return where + " names atom " + std::to_string(number) + " of " + std::to_string(*atoms);
      }
      if (atoms) named[number] = true;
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

// The multiplier of a component part ("2*1-2(3)4"): its value and the part
// after the "*"; 1 and the part as it is without one; nothing when the
// multiplier is malformed.
std::optional<std::uint64_t> take_multiplier(std::string_view& part) {
  const std::size_t star = part.find('*');
  if (star == std::string_view::npos) return 1;
  std::size_t i = 0;
  auto read = read_number(part, i);
  if (!read || i != star || *read == 0) return std::nullopt;
  part.remove_prefix(star + 1);
  return *read;
}

std::string connection_layer_problem(std::string_view layer, const Formula& formula) {
  const auto& counts = formula.components;
  std::size_t component = 0;
  std::size_t start = 0;
  while (start <= layer.size()) {
    std::size_t end = layer.find(';', start);
    if (end == std::string_view::npos) end = layer.size();
    std::string_view part = layer.substr(start, end - start);
    const std::optional<std::uint64_t> multiplier = take_multiplier(part);
    if (!multiplier) return "connection layer has a malformed multiplier";
    if (*multiplier > counts.size() - std::min(counts.size(), component)) {
      return "connection layer has more components than the formula";
    }
    // The components of one multiplier share the part: it is read again
    // only where the atom count changes, so the work stays that of the text.
    for (std::uint64_t k = 0; k < *multiplier; ++k, ++component) {
      if (k > 0 && counts[component] == counts[component - 1]) continue;
      // A component of hydrogens only has one numbered atom: the library
      // reads a connection to any other past the end of its atom rows.
      if (std::string problem = component_problem(part, counts[component].value_or(1), component);
          !problem.empty()) {
        return problem;
      }
    }
    if (end == layer.size()) break;
    start = end + 1;
  }
  return {};
}

// The layers whose ";"-separated parts stand for the formula's components.
bool is_component_layer(char tag) {
  return tag == 'h' || tag == 'q' || tag == 'b' || tag == 't' || tag == 'i';
}

std::string layer_components_problem(char tag, std::string_view body, const Formula& formula) {
  std::uint64_t named = 0;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find(';', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view part = body.substr(start, end - start);
    const std::optional<std::uint64_t> multiplier = take_multiplier(part);
    const std::string layer = std::string("layer /") + tag;
    if (!multiplier) return layer + " has a malformed multiplier";
    named += *multiplier;
    if (named > formula.components.size()) return layer + " names more components than the formula";
    if (end == body.size()) break;
    start = end + 1;
  }
  return {};
}

// The charge of each component ("/q+1;2*-1;") against what its atoms can
// carry: the library gives each atom a one-byte charge, so that a larger
// charge on a single atom wraps ("/q+200" on sodium reads as -56).
std::string charge_layer_problem(std::string_view body, const Formula& formula) {
  std::size_t component = 0;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find(';', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view part = body.substr(start, end - start);
    // Multipliers and the component count were checked before.
    const std::uint64_t multiplier = take_multiplier(part).value_or(1);
    std::size_t i = part.find_first_of("0123456789");
    const std::uint64_t charge = i == std::string_view::npos ? 0 : *read_number(part, i);
    for (std::uint64_t k = 0; k < multiplier && component < formula.component_atoms.size();
         ++k, ++component) {
      const std::uint64_t atoms = std::max<std::uint64_t>(formula.component_atoms[component], 1);
      if (charge > kMaxByteField * atoms) {
        return "layer /q holds charge " + std::to_string(charge) + " for component " +
               std::to_string(component + 1) + ", more than " + std::to_string(kMaxByteField) +
               " times its atom count " + std::to_string(atoms);
      }
    }
    if (end == body.size()) break;
    start = end + 1;
  }
  return {};
}

// What a number of a layer counts, and so the field the library reads it into.
enum class NumberKind { Atoms, Charge, Protons, Hydrogens, MassShift };

NumberKind number_kind(char tag, std::string_view body, std::size_t begin, std::size_t end) {
  // A number directly before "*" is a multiplier, bounded as atoms are.
  if (end < body.size() && body[end] == '*') return NumberKind::Atoms;
  if (tag == 'q') return NumberKind::Charge;
  if (tag == 'p') return NumberKind::Protons;
  const char before = begin == 0 ? '\0' : body[begin - 1];
  const bool hydrogen_count = before == 'H' || before == 'D' || before == 'T';
  if (hydrogen_count && (tag == 'h' || tag == 'i')) return NumberKind::Hydrogens;
  // "/i12+1": the signed number after an atom is its mass shift; one that
  // hydrogens follow ("1-2D") closes a range of atoms.
  const bool after_sign = before == '+' || before == '-';
  const bool hydrogens_follow = end < body.size() && (body[end] == 'H' || body[end] == 'D' ||
                                                      body[end] == 'T');
  if (tag == 'i' && after_sign && !hydrogens_follow) return NumberKind::MassShift;
  return NumberKind::Atoms;
}

// The numbers of one layer, each against the field the library reads it into.
std::string layer_numbers_problem(char tag, std::string_view body, const Formula& formula) {
  const std::uint64_t proton_limit = std::max<std::uint64_t>(formula.atoms, 1);
  std::size_t i = 0;
  while (i < body.size()) {
    if (!is_digit(body[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    const std::uint64_t value = *read_number(body, i);
    const std::string layer = std::string("layer /") + tag;
    switch (number_kind(tag, body, begin, i)) {
      case NumberKind::Atoms:
        if (value > kMaxAtoms) {
          return layer + " holds number " + std::to_string(value) + ", more than " +
                 std::to_string(kMaxAtoms);
        }
        break;
      case NumberKind::Charge:
        // Bounded per component by `charge_layer_problem`.
        break;
      case NumberKind::Protons:
        if (value > proton_limit) {
          return layer + " holds proton count " + std::to_string(value) +
                 ", beyond the atom count " + std::to_string(proton_limit) + " of the formula";
        }
        break;
      case NumberKind::Hydrogens:
        if (value > kMaxByteField) {
          return layer + " holds hydrogen count " + std::to_string(value) + ", more than " +
                 std::to_string(kMaxByteField);
        }
        break;
      case NumberKind::MassShift:
        if (value > kMaxMassShift) {
          return layer + " holds isotopic mass shift " + std::to_string(value) + ", more than " +
                 std::to_string(kMaxMassShift);
        }
        break;
    }
  }
  return {};
}

}  // namespace

std::string inchi_text_problem(std::string_view text) {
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
  // A bare proton ("InChI=1S/p+1") has a layer where the formula stands.
  if (segments.size() < 2 || segments[1].empty()) return {};
  Formula formula;
  std::size_t first_layer = 1;
  if (!is_lower(segments[1].front())) {
    auto read = read_formula(segments[1]);
    if (!read) return formula_problem(read.error(), "formula");
    formula = std::move(*read);
    first_layer = 2;
  }
  // The components of the layer's own formula, which a fixed-hydrogen
  // formula must keep.
  std::vector<std::optional<std::uint64_t>> main_components = formula.components;
  for (std::size_t s = first_layer; s < segments.size(); ++s) {
    const std::string_view segment = segments[s];
    if (segment.empty()) continue;
    const char tag = segment.front();
    // Every layer after the formula starts with its lowercase letter; the
    // library takes some other starts for a formula of its own and copies
    // past the rows it sized for it.
    if (!is_lower(tag)) {
      return "layer " + std::to_string(s) + " starts with '" + std::string(1, tag) +
             "' instead of a layer letter";
    }
    const std::string_view body = segment.substr(1);
    if (tag == 'r') {
      // The reconnected layers start over with a formula of their own.
      auto read = read_formula(body);
      if (!read) return formula_problem(read.error(), "formula of the reconnected layers");
      formula = std::move(*read);
      main_components = formula.components;
      continue;
    }
    if (tag == 'f') {
      if (!body.empty()) {
        auto read = read_formula(body);
        if (!read) return formula_problem(read.error(), "formula of the fixed-hydrogen layers");
        // Fixed hydrogens move hydrogens only: the components keep their
        // heavy atoms, perhaps in another order. The library copies the
        // fixed-hydrogen atoms into rows sized by the main layer, and reads
        // past them when a component grows.
        std::vector<std::optional<std::uint64_t>> fixed = read->components;
        std::vector<std::optional<std::uint64_t>> main = main_components;
        std::sort(fixed.begin(), fixed.end());
        std::sort(main.begin(), main.end());
        if (fixed != main) {
          return "formula of the fixed-hydrogen layers has components of other sizes than the main "
                 "formula";
        }
        formula = std::move(*read);
      }
      continue;
    }
    if (tag == 'c') {
      if (std::string problem = connection_layer_problem(body, formula); !problem.empty()) {
        return problem;
      }
    } else if (is_component_layer(tag)) {
      if (std::string problem = layer_components_problem(tag, body, formula); !problem.empty()) {
        return problem;
      }
      if (tag == 'q') {
        if (std::string problem = charge_layer_problem(body, formula); !problem.empty()) {
          return problem;
        }
      }
    }
    if (std::string problem = layer_numbers_problem(tag, body, formula); !problem.empty()) {
      return problem;
    }
  }
  return {};
}

}  // namespace tarvex::inchi
