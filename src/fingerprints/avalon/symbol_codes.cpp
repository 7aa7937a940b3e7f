/*
 * Answers questions about atom symbols from four embedded text tables and the element model. The
 * first call that needs a table parses all four into one constant structure, which later lookups
 * scan linearly in row order, so the first matching row wins. Symbol codes bypass the tables: a
 * switch settles the special single letters and the element model the rest.
 */
#include "fingerprints/avalon/symbol_codes.hpp"

#include <charconv>
#include <string>
#include <vector>

#include "model/element.hpp"

namespace tarvex::embedded {
extern const std::string_view avalon_element_groups;
extern const std::string_view avalon_valences;
extern const std::string_view avalon_isotopes;
extern const std::string_view avalon_mass_weights;
}  // namespace tarvex::embedded

namespace tarvex::fingerprints::avalon {
namespace {

struct Group {
  std::string name;
  std::vector<std::string> members;
};

// When any is set, low, high and base go unused.
struct IsotopeRow {
  std::string symbol;
  std::int32_t low = 0, high = 0, base = 0;
  bool any = false;
};

struct WeightRow {
  std::string symbol;
  float weight = 0;
};

struct Tables {
  std::vector<Group> groups;
  std::vector<AvalonValenceRow> valences;
  std::vector<IsotopeRow> isotopes;
  std::vector<WeightRow> weights;
};

// The fields of the non-comment lines of a table, split at tabs and blanks.
template <class Row>
void each_row(std::string_view text, Row row) {
  // A last line without a newline is still read: substr with npos takes the rest, and text then
  // becomes empty. Only a '#' in the first column marks a comment.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
      while (at < line.size() && (line[at] == '\t' || line[at] == ' ')) ++at;
      std::size_t stop = at;
      while (stop < line.size() && line[stop] != '\t' && line[stop] != ' ') ++stop;
      // The test fails only after trailing blanks, so no empty field reaches the callback.
      if (stop > at) fields.push_back(line.substr(at, stop - at));
      at = stop;
    }
    if (!fields.empty()) row(fields);
  }
}

// from_chars leaves value untouched when no digits lead, so "*" reads as 0, and it ignores what
// follows the digits.
std::int32_t number(std::string_view text) {
  std::int32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The local static is initialized once, even with concurrent first calls, and never changes
// afterwards, so pointers and spans into it stay valid between calls.
const Tables& tables() {
  static const Tables kTables = [] {
    Tables t;
    each_row(embedded::avalon_element_groups, [&](const std::vector<std::string_view>& f) {
      Group group{std::string(f[0]), {}};
      for (std::size_t i = 1; i < f.size(); ++i) group.members.emplace_back(f[i]);
      t.groups.push_back(std::move(group));
    });
    each_row(embedded::avalon_valences, [&](const std::vector<std::string_view>& f) {
      // Rows with too few fields are dropped before indexing; extra fields are ignored.
      if (f.size() < 6) return;
      t.valences.push_back({std::string(f[0]), number(f[1]), number(f[2]), number(f[3]),
                            number(f[4]), number(f[5])});
    });
    each_row(embedded::avalon_isotopes, [&](const std::vector<std::string_view>& f) {
      if (f.size() < 4) return;
      t.isotopes.push_back(
          {std::string(f[0]), number(f[1]), number(f[2]), number(f[3]), f[1] == "*"});
    });
    each_row(embedded::avalon_mass_weights, [&](const std::vector<std::string_view>& f) {
      if (f.size() < 2) return;
      float weight = 0;
      std::from_chars(f[1].data(), f[1].data() + f[1].size(), weight);
      t.weights.push_back({std::string(f[0]), weight});
    });
    return t;
  }();
  return kTables;
}

const Group* find_group(std::string_view name) {
  for (const Group& group : tables().groups) {
    if (group.name == name) return &group;
  }
  return nullptr;
}

bool in_group(const Group& group, std::string_view symbol) {
  for (const std::string& member : group.members) {
    if (member == symbol) return true;
  }
  return false;
}

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

std::int32_t avalon_symbol_code_in_general(std::string_view symbol) {
  if (symbol.size() == 1) {
    switch (symbol[0]) {
      case 'A': return 124;
      case 'C': return 6;
      case 'D': return 1;
      case 'T': return 1;
      case 'M': return 122;
      case 'N': return 7;
      case 'O': return 8;
      case 'Q': return 121;
      case 'R': return 123;
      case 'X': return 120;
      default: break;
    }
  }
  if (symbol == "*") return 0;
  const auto z = model::Element::from_symbol(symbol);
  // Plutonium (94) is the last element with a code of its own; americium (95) gives 0 like an
  // unknown symbol.
  if (!z || *z >= 95) return 0;
  return *z;
}

bool avalon_symbol_in_list(std::string_view symbol, std::string_view list) {
  bool several = false;
  // The loop runs one step past the last character so that the final token is tested too: "C,N"
  // yields "C" at end 1 and "N" at end 3.
  for (std::size_t start = 0, end = 0; end <= list.size(); ++end) {
    if (end < list.size() && list[end] != ',') continue;
    const std::string_view token = list.substr(start, end - start);
    if (!token.empty()) {
      if (token.size() == 3 && is_lower(token[0])) {
        if (const Group* group = find_group(token); group && in_group(*group, symbol)) {
          return true;
        }
      }
      if (token == symbol) return true;
    }
    // Set only at a real comma, so a single-token list keeps it false.
    several |= end < list.size();
    start = end + 1;
  }
  // The whole list as a generic symbol; no group's name holds a comma.
  if (list == "A") return symbol != "H";
  // Generic names count only as the whole list: "Q" reaches the group lookup, while in "C,Q" the Q
  // matches just the symbol "Q". Lower-case names stop here, as the loop has already tried those
  // of three letters.
  if (several || list.empty() || is_lower(list[0])) return false;
  const Group* group = find_group(list);
  return group != nullptr && in_group(*group, symbol);
}

std::span<const AvalonValenceRow> avalon_valence_table() { return tables().valences; }

std::optional<std::int32_t> avalon_isotope_difference(std::string_view symbol, std::int32_t mass) {
  for (const IsotopeRow& row : tables().isotopes) {
    if (row.symbol != symbol) continue;
    // A wildcard row returns the mass itself, not a difference.
    if (row.any) return mass;
    // A mass outside the range moves on to later rows of the same symbol. With low 10, high 14 and
    // base 12, mass 13 would give 1.
    if (mass >= row.low && mass <= row.high) return mass - row.base;
  }
  return std::nullopt;
}

std::optional<float> avalon_mass_weight(std::string_view symbol) {
  for (const WeightRow& row : tables().weights) {
    if (row.symbol == symbol) return row.weight;
  }
  return std::nullopt;
}

}  // namespace tarvex::fingerprints::avalon
