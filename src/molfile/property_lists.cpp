// SD data fields that carry one value per atom or bond.
#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "core/values/property_i32.hpp"
#include "core/values/property_numeric.hpp"
#include "molfile/rows.hpp"
#include "molfile/sdf.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileReadError;

// Chooses how convert reads each token of a list.
enum class ValueKind { String, Int, Double, Bool };

struct Prefix {
  std::string_view text;
  model::SdfPropertyListTarget target;
  ValueKind kind;
};

// No prefix here is the start of another, so at most one can match a name and the order of the
// rows does not matter.
constexpr Prefix kPrefixes[] = {
    {"atom.prop.", model::SdfPropertyListTarget::Atom, ValueKind::String},
    {"atom.iprop.", model::SdfPropertyListTarget::Atom, ValueKind::Int},
    {"atom.dprop.", model::SdfPropertyListTarget::Atom, ValueKind::Double},
    {"atom.bprop.", model::SdfPropertyListTarget::Atom, ValueKind::Bool},
    {"bond.prop.", model::SdfPropertyListTarget::Bond, ValueKind::String},
    {"bond.iprop.", model::SdfPropertyListTarget::Bond, ValueKind::Int},
    {"bond.dprop.", model::SdfPropertyListTarget::Bond, ValueKind::Double},
    {"bond.bprop.", model::SdfPropertyListTarget::Bond, ValueKind::Bool},
};

// The atom properties the molfile writers read as numbers: a list value
// under one of these names must read as that number, or the molecule read
// could not be written back.
bool holds_writable_atom_number(std::string_view name, const model::PropertyValue& value) {
  // Names outside this list and "_MolFileRLabel" pass with any value. The test looks at the
  // converted value and not at the list's kind, so it also holds for string lists such as
  // "atom.prop.molSubstCount".
  static constexpr std::string_view kSigned[] = {
      "molAttachOrder",    "molAttachPoint",  "molAtomSeqId",     "molRxnExactChange",
      "molStereoCare",     "molSubstCount",   "molRingBondCount", "molRxnRole",
      "molRxnComponent"};
  if (name == "_MolFileRLabel") return core::property_value_as_u32(value).has_value();
  if (std::ranges::find(kSigned, name) == std::end(kSigned)) return true;
  return core::property_value_as_i32(value).has_value();
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Split at every run of separators; runs at either end give empty tokens.
std::vector<std::string_view> split_tokens(std::string_view value) {
  // The tokens are views into value and must not outlive it. For example, " a  b " gives four
  // tokens: empty, "a", "b" and empty. An empty value gives one empty token, which counts as a
  // value for a single item.
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  std::size_t i = 0;
  // Runs one step past the last character so that a final token with no separator after it is
  // pushed too.
  while (i <= value.size()) {
    if (i == value.size() || is_separator(value[i])) {
      tokens.push_back(value.substr(start, i - start));
      while (i < value.size() && is_separator(value[i])) ++i;
      if (i == value.size()) {
        // The run that was just skipped reached the end, so the empty token after it has to be
        // added by hand.
        if (!value.empty() && is_separator(value.back())) tokens.emplace_back();
        break;
      }
      start = i;
      continue;
    }
    ++i;
  }
  return tokens;
}

// Takes one optional sign and then digits up to the end of the token; anything else, or a number
// outside 32 bits, gives nullopt.
std::optional<std::int32_t> parse_int(std::string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  if (i == token.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return std::nullopt;
    value = value * 10 + (token[i] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the token is. The
    // bound is one above the largest int32 to let "-2147483648" through; without the minus sign
    // that number is refused below.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<double> parse_double(std::string_view token) {
  bool negative = false;
  // The sign is taken off by hand because std::from_chars does not accept a leading '+'.
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  // A second sign is refused here, since from_chars would accept a '-' and read "+-1" as a number.
  if (token.empty() || token.front() == '+' || token.front() == '-') return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() && error != std::errc::result_out_of_range) return std::nullopt;
  // The whole token must be used up: "1.5x" stops at the 'x' and is refused.
  if (end != token.data() + token.size()) return std::nullopt;
  return negative ? -value : value;
}

// A nullopt means that the token does not fit the kind; the caller reports it and leaves that item
// without a value. Booleans are written only as "1" or "0", so "true" is refused.
std::optional<model::PropertyValue> convert(std::string_view token, ValueKind kind) {
  switch (kind) {
    case ValueKind::String:
      return model::property_value_from_str(token);
    case ValueKind::Int:
      if (auto value = parse_int(token)) return model::PropertyValue::int32(*value);
      return std::nullopt;
    case ValueKind::Double:
      if (auto value = parse_double(token)) return model::PropertyValue::float64(*value);
      return std::nullopt;
    case ValueKind::Bool:
      if (token == "1") return model::PropertyValue::boolean(true);
      if (token == "0") return model::PropertyValue::boolean(false);
      return std::nullopt;
  }
  return std::nullopt;
}

// A record holds either a plain molecule or a query graph, and the number of its atoms or bonds is
// the number of values a list must have.
std::size_t item_count(const ParsedSdfRecord& record, model::SdfPropertyListTarget target) {
  const bool atoms = target == model::SdfPropertyListTarget::Atom;
  if (const auto* molecule = std::get_if<MolGraph>(&record.graph)) {
    return atoms ? molecule->topology.atoms.size() : molecule->topology.bonds.size();
  }
  const auto& graph = std::get<model::QueryGraph>(record.graph);
  return atoms ? graph.atoms.size() : graph.bonds.size();
}

// Makes the same choice of graph and target as item_count, which is what bounds i: the index is
// not checked here. The reference points into the record, so an insert through it changes the
// record itself.
model::PropertyStore& item_store(ParsedSdfRecord& record, model::SdfPropertyListTarget target,
                                 std::size_t i) {
  const bool atoms = target == model::SdfPropertyListTarget::Atom;
  if (auto* molecule = std::get_if<MolGraph>(&record.graph)) {
    return atoms ? molecule->topology.atoms[i].body.props : molecule->topology.bonds[i].properties;
  }
  auto& graph = std::get<model::QueryGraph>(record.graph);
  return atoms ? graph.atoms[i].body.props : graph.bonds[i].bond.properties;
}

}  // namespace

// Works in two passes: all tokens are converted first, then the values are stored on the atoms or
// bonds. A name without one of the prefixes is no property list and leaves the record as it is,
// with success.
std::expected<void, MolfileReadError> apply_sdf_property_list(ParsedSdfRecord& record,
                                                              std::string_view name,
                                                              std::string_view value, bool strict) {
  const Prefix* prefix = nullptr;
  for (const Prefix& candidate : kPrefixes) {
    // The name must be longer than the prefix, so a bare "atom.prop." with no property name is not
    // taken as a list.
    if (name.size() > candidate.text.size() && name.starts_with(candidate.text)) {
      prefix = &candidate;
      break;
    }
  }
  if (prefix == nullptr) return {};
  const std::size_t n = item_count(record, prefix->target);
  const std::vector<std::string_view> tokens = split_tokens(value);
  std::string_view marker = "n/a";
  std::size_t first_value = 0;
  // An exact count is tested first, so a bracketed first token is then an ordinary value. Only
  // with one token too many is it the marker: for three atoms, "[?] 1 ? 3" sets the marker to "?"
  // and leaves the second atom without a value.
  if (tokens.size() == n) {
    // All tokens are values.
  } else if (tokens.size() == n + 1 && tokens.front().size() >= 2 &&
             tokens.front().front() == '[' && tokens.front().back() == ']') {
    marker = tokens.front().substr(1, tokens.front().size() - 2);
    first_value = 1;
    if (marker.empty()) {
      write_diagnostic("Missing value marker for property " + std::string(name) + " is empty.");
    }
  } else {
    const std::string_view target =
        prefix->target == model::SdfPropertyListTarget::Atom ? "atom" : "bond";
    // A wrong count is an error in strict mode only; otherwise the whole list is left out, as
    // values could no longer be matched to items.
    if (strict) {
      return std::unexpected(
          MolfileReadError::PropertyListCount{target, std::string(name), tokens.size(), n});
    }
    write_diagnostic("Property list " + std::string(name) + " has incompatible size, " +
                     std::to_string(tokens.size()) + " elements found; expecting " +
                     std::to_string(n) + ". Ignoring it.");
    return {};
  }
  model::SdfPropertyList list;
  list.target = prefix->target;
  list.name = model::PropertyText(name.substr(prefix->text.size()));
  // Every slot starts without a value, and those of missing or unreadable tokens stay that way.
  list.values.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view token = tokens[first_value + i];
    if (token == marker) continue;
    auto converted = convert(token, prefix->kind);
    if (converted && prefix->target == model::SdfPropertyListTarget::Atom &&
        !holds_writable_atom_number(list.name.view(), *converted)) {
      // Clearing the value sends it through the same report as a token that could not be read.
      converted.reset();
    }
    if (!converted) {
      // An unreadable value never fails the read, not even in strict mode; only its own item goes
      // without.
      write_diagnostic("Value " + std::string(token) + " for property " + std::string(name) +
                       " of item " + std::to_string(i) + " can not be parsed. Ignoring it.");
      continue;
    }
    list.values[i] = *converted;
  }
  for (std::size_t i = 0; i < n; ++i) {
    // An item without a value is not touched, so a property it already has under this name is
    // kept.
    if (!list.values[i]) continue;
    if (auto stored = item_store(record, prefix->target, i).insert(list.name, *list.values[i]);
        !stored) {
      if (prefix->target == model::SdfPropertyListTarget::Atom) {
        return std::unexpected(
            MolfileReadError::AtomProperty{atom_property_error(std::move(stored.error()))});
      }
      return std::unexpected(
          MolfileReadError::BondValue{bond_property_error(std::move(stored.error()))});
    }
  }
  // Reached only when every value was stored. If an insert fails, the list is not recorded, but
  // the items before it keep their new properties.
  record.properties.sdf_property_lists.push_back(std::move(list));
  return {};
}

}  // namespace tarvex::molfile
