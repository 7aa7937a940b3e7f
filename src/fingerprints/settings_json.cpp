/*
 * Converts fingerprint generators and their parameter structs to JSON, back from JSON, and to
 * one-line info texts. Writing builds the text by hand, with flags and numbers as quoted strings.
 * Reading goes through nlohmann::json into a tree of GeneratorMetadataNode whose scalars are kept
 * as text, which the read functions then parse field by field. The key names and type strings in
 * the writers and the readers have to agree, since nothing else ties the two sides together.
 * Generators are read under with_generator_lock, while the parameter functions work on plain
 * values.
 */
#include "fingerprints/settings_json.hpp"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>

#include "smarts/smarts_parse.hpp"
#include "smarts/smarts_write.hpp"

namespace tarvex::fingerprints {

// A node holds its children by value, and they are nodes too, so these members are defined here,
// where the type is complete. Copying a node copies its whole subtree.
GeneratorMetadataNode::GeneratorMetadataNode() = default;
GeneratorMetadataNode::GeneratorMetadataNode(const GeneratorMetadataNode&) = default;
GeneratorMetadataNode::GeneratorMetadataNode(GeneratorMetadataNode&&) noexcept = default;
GeneratorMetadataNode& GeneratorMetadataNode::operator=(const GeneratorMetadataNode&) = default;
GeneratorMetadataNode& GeneratorMetadataNode::operator=(GeneratorMetadataNode&&) noexcept = default;
GeneratorMetadataNode::~GeneratorMetadataNode() = default;

namespace {

using GJE = GeneratorJsonError;
// Bounds the recursion in build_node, which uses one stack frame per nesting level. The error
// texts in parse_generator_metadata spell the number out and have to change with it.
constexpr int kMaxDepth = 128;

// Scalars end up as text, so a member written as 2 and one written as "2" read the same. A
// container sets its flag and children but no value text, which is why the field readers treat it
// like an empty string.
GeneratorMetadataNode build_node(const nlohmann::json& value) {
  GeneratorMetadataNode node;
  if (value.is_object()) {
    node.is_object = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      // The index must be taken before the child is appended, so that it is the place the child is
      // about to get. The parser has already merged duplicate keys, the last value winning, so
      // key_index and children stay in step.
      node.key_index.emplace(it.key(), node.children.size());
      node.children.emplace_back(it.key(), build_node(it.value()));
    }
  } else if (value.is_array()) {
    node.is_array = true;
    // Array elements get an empty key and no entry in key_index: child() can't find them, and
    // readers walk children instead.
    for (const auto& element : value) node.children.emplace_back(std::string(), build_node(element));
  } else if (value.is_string()) {
    node.value = value.get<std::string>();
  } else {
    // Numbers, booleans and null keep their JSON spelling: true becomes "true", and 2.0 becomes
    // "2.0", which parse_unsigned refuses because of the point.
    node.value = value.dump();
  }
  return node;
}

// Returns a part of the given text without copying, so the result is valid only as long as that
// text is. Vertical tab is not stripped, unlike in blank below.
std::string_view trim_ascii(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Accepts 0, 1, true and false, the numbers with an optional sign and leading zeros. Other text
// gives nullopt, which read_flag takes as "keep the field".
std::optional<bool> parse_flag(std::string_view raw) {
  std::string_view text = trim_ascii(raw);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The cast matters: std::isdigit is undefined for negative values, which bytes of 0x80 and above
  // would be where char is signed.
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
    std::uint64_t value = 0;
    for (char c : text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      // Capping at 10 keeps a long digit string from overflowing and wrapping back to 0 or 1.
      // "100" goes 1, 10, 10 and is refused, while "001" goes 0, 0, 1 and reads as true. Once at
      // 10 the value stays there.
      value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 10);
    }
    if (value == 0) return false;
    // "-1" is no flag, but "-0" has already returned false above.
    if (value == 1 && !negative) return true;
    return std::nullopt;
  }
  text = trim_ascii(text);
  // The words are matched in lower case only, so "True" gives no value.
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

// Whether the trimmed text is a number (a digit after an optional sign),
// which an unsigned field must then read, rather than other text, which
// leaves the field as it is.
bool looks_numeric(std::string_view raw) {
  std::string_view text = trim_ascii(raw);
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  // Only the first character after the sign counts: "5x" passes here and is then refused by
  // parse_unsigned, whereas ".5" is other text and leaves the field alone.
  return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

// An unsigned 32-bit decimal, trimmed, with an optional plus sign. A minus
// sign is taken only before zero: a negative size is refused rather than
// wrapped to a huge one, as are fractions, exponents and values past 2^32 - 1.
std::optional<std::uint32_t> parse_unsigned(std::string_view raw) {
  std::string_view text = trim_ascii(raw);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches blank text and a lone sign, which would otherwise pass the loop untouched and read as
  // 0.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value is at most 2^32 - 1 before the next multiplication and
    // the 64-bit sum can't overflow, however long the text. 4294967295 is accepted; 4294967296 is
    // refused at its last digit.
    if (value > 0xffffffffull) return std::nullopt;
  }
  if (negative && value != 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Lenient where read_unsigned is strict: an absent member and one that is no flag, such as "yes"
// or 2, both leave the field as it was, without an error.
void read_flag(const GeneratorMetadataNode& node, std::string_view key, bool& field) {
  if (const auto* child = node.child(key)) {
    if (auto v = parse_flag(child->value)) field = *v;
  }
}

// An absent member, or one that is no number (a word, an empty text, an
// object), leaves the field; a number must read as an unsigned 32-bit
// integer, else "{key} must be a 32-bit integer": a negative, fractional or
// too large size is refused, never wrapped or dropped silently.
std::expected<void, GJE> read_unsigned(const GeneratorMetadataNode& node, std::string_view key,
                                       std::uint32_t& field) {
  const auto* child = node.child(key);
  if (child == nullptr || !looks_numeric(child->value)) return {};
  auto v = parse_unsigned(child->value);
  // The field has not been touched at this point, so it still holds its earlier value when the
  // error is returned.
  if (!v) return std::unexpected(GJE::Invalid{std::string(key) + " must be a 32-bit integer"});
  field = *v;
  return {};
}

// JSON string text: the solidus escaped too, bytes of 0x80 and above as they are.
void write_string(std::string& out, std::string_view text) {
  out += '"';
  // Iterating as unsigned char keeps bytes of 0x80 and above out of the c < 0x20 test, which they
  // would meet as negative values if char is signed.
  for (unsigned char c : text) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '/': out += "\\/"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Adds one "key":"value" pair and decides on the comma from the last character, so out must
// already hold at least the opening brace. After '{' no comma is written; after a finished value,
// which ends in a quote or a closing bracket, one is. The closing brace is left to the caller.
void member(std::string& out, std::string_view key, std::string_view value) {
  if (out.back() != '{') out += ',';
  write_string(out, key);
  out += ':';
  write_string(out, value);
}
void member_flag(std::string& out, std::string_view key, bool value) {
  member(out, key, std::string_view(value ? "true" : "false"));
}
// The string made by std::to_string lives until the call to member returns, which is long enough
// for the view into it.
void member_number(std::string& out, std::string_view key, std::uint32_t value) {
  member(out, key, std::string_view(std::to_string(value)));
}

// Appends the shared arguments to an object that is already open and leaves it open. The reader
// for these keys is read_common_arguments.
void write_common(std::string& out, const FingerprintArguments& a) {
  member_flag(out, "countSimulation", a.count_simulation);
  member_number(out, "fpSize", a.fp_size);
  member_number(out, "numBitsPerFeature", a.num_bits_per_feature);
  member_flag(out, "includeChirality", a.include_chirality);
  // Written by hand because member can only write string values. The leading comma is right here
  // since the four members above precede it.
  out += ",\"countBounds\":";
  // An empty list is written as an empty string, not as []. Both read back as a node without
  // children, hence as no bounds. A list of 1, 2 and 4 is written as ["1","2","4"].
  if (a.count_bounds.empty()) {
    out += "\"\"";
    return;
  }
  out += '[';
  for (std::size_t i = 0; i < a.count_bounds.size(); ++i) {
    if (i > 0) out += ',';
    write_string(out, std::to_string(a.count_bounds[i]));
  }
  out += ']';
}

// Serves both the fingerprintArguments part of a generator and the stand-alone text of
// MorganParams, so a change to the members shows in both. morgan_generator_from_json compares the
// type string exactly.
std::string morgan_arguments_json(const FingerprintArguments& common, std::uint32_t radius,
                                  bool only_nonzero) {
  std::string out = "{";
  member(out, "type", "MorganArguments");
  member_flag(out, "onlyNonzeroInvariants", only_nonzero);
  member_number(out, "radius", radius);
  write_common(out, common);
  return out + "}";
}

std::string torsion_arguments_json(const TopologicalTorsionSettings& s) {
  std::string out = "{";
  member(out, "type", "TopologicalTorsionArguments");
  member_number(out, "torsionAtomCount", s.torsion_atom_count);
  member_flag(out, "onlyShortestPaths", s.only_shortest_paths);
  // Filled by position: bounds, size, bits per feature, count simulation, chirality.
  // TopologicalTorsionSettings has its fields in another order, and swapping two of the same type
  // would still compile.
  write_common(out, FingerprintArguments{s.count_bounds, s.fp_size, s.bits_per_feature,
                                         s.count_simulation, s.include_chirality});
  return out + "}";
}

// Shared by Morgan generators with atom-pair invariants and by torsion generators;
// read_atom_pair_invariant_flags is its counterpart.
std::string atom_pair_invariants_json(const AtomPairAtomInvariantsGenerator& g) {
  std::string out = "{";
  member(out, "type", "AtomPairAtomInvGenerator");
  member_flag(out, "includeChirality", g.include_chirality);
  member_flag(out, "topologicalTorsionCorrection", g.topological_torsion_correction);
  return out + "}";
}

// For the info texts, which show flags as 1 and 0; the JSON writers use true and false through
// member_flag.
std::string flag(bool value) { return value ? "1" : "0"; }

// Count bounds are not part of this text, so two generators that differ in their bounds alone get
// the same line.
std::string common_info(const FingerprintArguments& a) {
  return "Common arguments : countSimulation=" + flag(a.count_simulation) +
         " fpSize=" + std::to_string(a.fp_size) + " bitsPerFeature=" + std::to_string(a.num_bits_per_feature) +
         " includeChirality=" + flag(a.include_chirality);
}

// The node's "type" child, or the missing-type error naming `name`.
std::expected<std::string_view, GJE> type_of(const GeneratorMetadataNode& node, std::string_view name) {
  // A type that is itself an object or array is found here with empty text, so it passes this
  // check and fails the caller's comparison instead. The returned view points into the node, which
  // has to outlive it.
  const auto* type = node.child("type");
  if (type == nullptr) return std::unexpected(GJE::Invalid{std::string(name) + " type not specified in JSON"});
  return std::string_view(type->value);
}

// A member that is present but no object is treated as absent, so callers report both with the
// same "missing" error.
const GeneratorMetadataNode* object_child(const GeneratorMetadataNode& node, std::string_view key) {
  const auto* child = node.child(key);
  return child != nullptr && child->is_object ? child : nullptr;
}

// The eight syntax kinds of the SMARTS reader; a feature pattern with one of
// them is skipped, any other failure stops the read.
bool is_syntax_error(const smarts::SmartsParseError& error) {
  using E = smarts::SmartsParseError;
  // Decided by type for each alternative of the error. A kind that is not in this list, including
  // one added later, counts as a failure that stops the read.
  return std::visit(
      [](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        return std::is_same_v<K, E::UnclosedBracket> || std::is_same_v<K, E::UnexpectedCharacter> ||
               std::is_same_v<K, E::UnexpectedEnd> || std::is_same_v<K, E::InvalidAtomPrimitive> ||
               std::is_same_v<K, E::UnclosedParenthesis> || std::is_same_v<K, E::UnbalancedRingClosure> ||
               std::is_same_v<K, E::SelfRingClosure> || std::is_same_v<K, E::DuplicateRingBond>;
      },
      error.variant());
}

GJE missing(std::string_view node) { return GJE::Invalid{"missing " + std::string(node) + " node in JSON"}; }

}  // namespace

// Looks up an exact, case-sensitive key and gives nullptr if there is none, as for arrays and
// scalars, whose key_index is empty. The pointer leads into this node's children and must not be
// used after the node is changed or destroyed.
const GeneratorMetadataNode* GeneratorMetadataNode::child(std::string_view key) const {
  const auto it = key_index.find(key);
  return it == key_index.end() ? nullptr : &children[it->second].second;
}

// Builds the node tree for the whole text. The top-level value need not be an object: a bare
// number or string also parses, and yields a node in which child() finds nothing.
std::expected<GeneratorMetadataNode, GeneratorJsonError> parse_generator_metadata(std::string_view text) {
  bool too_deep = false;
  // Returning false makes the parser discard the value but does not raise an error, so the flag is
  // what records that the limit was passed. Once set, it rejects the remaining events as well.
  const nlohmann::json::parser_callback_t limit = [&](int depth, nlohmann::json::parse_event_t,
                                                      nlohmann::json&) {
    if (depth > kMaxDepth) too_deep = true;
    return !too_deep;
  };
  try {
    nlohmann::json parsed = nlohmann::json::parse(text.begin(), text.end(), limit);
    // Without this test, text that nests too deeply would come back as a tree with parts left out,
    // or as an empty value, and look like a valid read.
    if (too_deep) return std::unexpected(GJE::Parse{"JSON nesting exceeds 128 levels"});
    return build_node(parsed);
  } catch (const nlohmann::json::exception& error) {
    // A syntax error can follow after the limit was passed; the depth error is then reported in
    // its place.
    if (too_deep) return std::unexpected(GJE::Parse{"JSON nesting exceeds 128 levels"});
    return std::unexpected(GJE::Parse{std::string(error.what())});
  }
}

// Overwrites the members found in the node and keeps the values args came with for the others,
// count bounds excepted. An error can leave args partly updated, so callers pass a copy.
std::expected<void, GeneratorJsonError> read_common_arguments(const GeneratorMetadataNode& node,
                                                              FingerprintArguments& args) {
  read_flag(node, "countSimulation", args.count_simulation);
  if (auto ok = read_unsigned(node, "fpSize", args.fp_size); !ok) return ok;
  if (auto ok = read_unsigned(node, "numBitsPerFeature", args.num_bits_per_feature); !ok) return ok;
  read_flag(node, "includeChirality", args.include_chirality);
  // The bounds are cleared before the lookup, so a node without countBounds ends with an empty
  // list instead of the one passed in.
  args.count_bounds.clear();
  if (const auto* bounds = node.child("countBounds")) {
    for (const auto& [key, entry] : bounds->children) {
      // Stricter than read_unsigned: a word or an empty entry is an error here, since there is no
      // earlier value for it to fall back on.
      auto v = parse_unsigned(entry.value);
      if (!v) return std::unexpected(GJE::Invalid{"countBounds entry must be a 32-bit integer"});
      args.count_bounds.push_back(*v);
    }
  }
  return {};
}

namespace {

// Lets one reader serve the three parameter types, which name the bits field bits_per_feature
// where FingerprintArguments has num_bits_per_feature. The current values go in first, so absent
// members come back unchanged, and p is written only after the read has succeeded.
template <class Params>
std::expected<void, GeneratorJsonError> read_common_into(const GeneratorMetadataNode& node, Params& p) {
  FingerprintArguments common{p.count_bounds, p.fp_size, p.bits_per_feature, p.count_simulation,
                              p.include_chirality};
  if (auto ok = read_common_arguments(node, common); !ok) return ok;
  p.count_bounds = std::move(common.count_bounds);
  p.fp_size = common.fp_size;
  p.bits_per_feature = common.num_bits_per_feature;
  p.count_simulation = common.count_simulation;
  p.include_chirality = common.include_chirality;
  return {};
}

}  // namespace

// Does not look at the node's "type", so text for the parameters alone may omit it;
// morgan_generator_from_json checks it before calling. If a later member fails, params may already
// hold the new radius.
std::expected<void, GeneratorJsonError> read_morgan_arguments(const GeneratorMetadataNode& node,
                                                              MorganParams& params) {
  if (auto ok = read_unsigned(node, "radius", params.radius); !ok) return ok;
  read_flag(node, "onlyNonzeroInvariants", params.only_nonzero_invariants);
  return read_common_into(node, params);
}

std::expected<void, GeneratorJsonError> read_torsion_arguments(const GeneratorMetadataNode& node,
                                                               TopologicalTorsionParams& params) {
  if (auto ok = read_unsigned(node, "torsionAtomCount", params.torsion_atom_count); !ok) return ok;
  read_flag(node, "onlyShortestPaths", params.only_shortest_paths);
  return read_common_into(node, params);
}

// The three readers share this signature, node first and then the parameters to update, because
// with_json takes them as function pointers.
std::expected<void, GeneratorJsonError> read_atom_pair_arguments(const GeneratorMetadataNode& node,
                                                                 AtomPairParams& params) {
  read_flag(node, "use2D", params.use_2d);
  if (auto ok = read_unsigned(node, "minDistance", params.min_distance); !ok) return ok;
  if (auto ok = read_unsigned(node, "maxDistance", params.max_distance); !ok) return ok;
  return read_common_into(node, params);
}

// Starts from the struct's own defaults, and a flag that is absent or unreadable keeps its
// default. It therefore has no error to return.
AtomPairAtomInvariantsGenerator read_atom_pair_invariant_flags(const GeneratorMetadataNode& node) {
  AtomPairAtomInvariantsGenerator g;
  read_flag(node, "includeChirality", g.include_chirality);
  read_flag(node, "topologicalTorsionCorrection", g.topological_torsion_correction);
  return g;
}

// Writes the settings as one object with nested nodes, while the lock is held. Atom and bond
// invariants are written only if the generator has them, and morgan_generator_from_json takes a
// missing node as none.
std::expected<std::string, MorganError> morgan_generator_to_json(const MorganGenerator& generator) {
  // The return type is spelled out because the body returns both a string and a std::unexpected,
  // from which it could not be deduced.
  auto written = with_generator_lock(*generator, [](const MorganSettings& s) -> std::expected<std::string, MorganError> {
    const MorganArguments& a = s.arguments;
    std::string out = "{";
    member(out, "name", "FingerprintGenerator");
    out += ",\"fingerprintArguments\":" + morgan_arguments_json(a.common, a.radius, a.only_nonzero_invariants);
    out += ",\"atomEnvironmentGenerator\":{\"type\":\"MorganEnvGenerator\"}";
    if (a.atom_invariants) {
      const MorganAtomInvariants& inv = *a.atom_invariants;
      out += ",\"atomInvariantsGenerator\":";
      switch (inv.kind) {
        case MorganAtomInvariantKind::Connectivity: {
          std::string obj = "{";
          member(obj, "type", "MorganAtomInvGenerator");
          member_flag(obj, "includeRingMembership", inv.include_ring_membership);
          out += obj + "}";
          break;
        }
        case MorganAtomInvariantKind::AtomPair:
          // Passed by position: chirality first, then the torsion correction.
          out += atom_pair_invariants_json({inv.include_chirality, inv.topological_torsion_correction});
          break;
        case MorganAtomInvariantKind::Features: {
          std::string obj = "{";
          member(obj, "type", "MorganFeatureAtomInvGenerator");
          // Three states are kept apart: no pattern list writes no member, an empty list writes an
          // empty string, and a filled one writes an array. On reading, a missing member leaves
          // patterns unset, while the empty string gives a list with no entries.
          if (inv.patterns) {
            obj += ",\"patternSMARTS\":";
            if (inv.patterns->empty()) {
              obj += "\"\"";
            } else {
              obj += '[';
              for (std::size_t i = 0; i < inv.patterns->size(); ++i) {
                auto smarts = smarts::query_graph_to_smarts((*inv.patterns)[i]);
                // One pattern that can't be written fails the whole call; the text built so far is
                // dropped.
                if (!smarts) return std::unexpected(MorganError::SmartsWrite{smarts.error().message()});
                if (i > 0) obj += ',';
                write_string(obj, *smarts);
              }
              obj += ']';
            }
          }
          out += obj + "}";
          break;
        }
      }
    }
    if (a.bond_invariants) {
      std::string obj = "{";
      member(obj, "type", "MorganBondInvGenerator");
      member_flag(obj, "useBondTypes", a.bond_invariants->use_bond_types);
      member_flag(obj, "useChirality", a.bond_invariants->use_chirality);
      out += ",\"bondInvariantsGenerator\":" + obj + "}";
    }
    return out + "}";
  });
  // A failure of the outer result is reported as StatePoisoned. Otherwise the result of the lambda
  // is handed on.
  if (!written) return std::unexpected(MorganError::StatePoisoned{});
  return std::move(*written);
}

// Same layout as the Morgan text but without a bond invariants node, which tt_generator_from_json
// would refuse.
std::expected<std::string, TopologicalTorsionError> tt_generator_to_json(
    const TopologicalTorsionGenerator& generator) {
  auto written = with_generator_lock(*generator, [](const TopologicalTorsionGeneratorSettings& s) {
    std::string out = "{";
    member(out, "name", "FingerprintGenerator");
    out += ",\"fingerprintArguments\":" + torsion_arguments_json(s.settings);
    out += ",\"atomEnvironmentGenerator\":{\"type\":\"TopologicalTorsionEnvGenerator\"}";
    if (s.atom_invariants) out += ",\"atomInvariantsGenerator\":" + atom_pair_invariants_json(*s.atom_invariants);
    return out + "}";
  });
  if (!written) return std::unexpected(TopologicalTorsionError::StatePoisoned{});
  return std::move(*written);
}

// Checks the types of the two required nodes before reading any setting, then fills MorganSettings
// and lets morgan_generator_from_settings build the generator. The type views point into tree,
// which lives to the end of the function.
std::expected<MorganGenerator, MorganError> morgan_generator_from_json(std::string_view text) {
  auto tree = parse_generator_metadata(text);
  if (!tree) return std::unexpected(MorganError::Json{std::move(tree.error())});
  const auto* args = object_child(*tree, "fingerprintArguments");
  if (args == nullptr) return std::unexpected(MorganError::Json{missing("fingerprintArguments")});
  auto args_type = type_of(*args, "FingerprintArguments");
  if (!args_type) return std::unexpected(MorganError::Json{std::move(args_type.error())});
  if (*args_type != "MorganArguments") {
    return std::unexpected(MorganError::Json{GJE::Invalid{"JSON does not describe a Morgan fingerprint generator"}});
  }
  const auto* env = object_child(*tree, "atomEnvironmentGenerator");
  if (env == nullptr) return std::unexpected(MorganError::Json{missing("atomEnvironmentGenerator")});
  auto env_type = type_of(*env, "AtomEnvironmentGenerator");
  if (!env_type) return std::unexpected(MorganError::Json{std::move(env_type.error())});
  if (*env_type != "MorganEnvGenerator") {
    // These names belong to other known components and give UnsupportedComponent; a name that is
    // not recognised at all gives Invalid.
    if (*env_type == "OrvaneFPEnvGenerator" || *env_type == "AtomPairEnvGenerator" ||
        *env_type == "TopologicalTorsionEnvGenerator") {
      return std::unexpected(MorganError::Json{GJE::UnsupportedComponent{"atomEnvironmentGenerator", std::string(*env_type)}});
    }
    return std::unexpected(MorganError::Json{GJE::Invalid{"Unknown AtomEnvGenerator type: " + std::string(*env_type)}});
  }
  // Members missing from the text take the defaults of MorganParams, not values from an existing
  // generator.
  MorganParams params;
  if (auto ok = read_morgan_arguments(*args, params); !ok) return std::unexpected(MorganError::Json{ok.error()});
  MorganSettings settings;
  MorganArguments& a = settings.arguments;
  a.common = FingerprintArguments{params.count_bounds, params.fp_size, params.bits_per_feature,
                                  params.count_simulation, params.include_chirality};
  a.radius = params.radius;
  a.only_nonzero_invariants = params.only_nonzero_invariants;
  // The text has no member for this setting, so it is fixed here.
  a.include_redundant_environments = false;
  // Cleared so that a missing node means no invariants generator, whatever MorganSettings starts
  // with.
  a.atom_invariants.reset();
  a.bond_invariants.reset();
  // Uses child and not object_child, so a node that is present but null or a plain string is not
  // skipped: it fails below for want of a type.
  if (const auto* atom = tree->child("atomInvariantsGenerator")) {
    auto type = type_of(*atom, "AtomInvariantsGenerator");
    if (!type) return std::unexpected(MorganError::Json{std::move(type.error())});
    MorganAtomInvariants inv;
    if (*type == "MorganAtomInvGenerator") {
      inv.kind = MorganAtomInvariantKind::Connectivity;
      read_flag(*atom, "includeRingMembership", inv.include_ring_membership);
    } else if (*type == "AtomPairAtomInvGenerator") {
      inv.kind = MorganAtomInvariantKind::AtomPair;
      const auto flags = read_atom_pair_invariant_flags(*atom);
      inv.include_chirality = flags.include_chirality;
      inv.topological_torsion_correction = flags.topological_torsion_correction;
    } else if (*type == "MorganFeatureAtomInvGenerator") {
      inv.kind = MorganAtomInvariantKind::Features;
      if (const auto* patterns = atom->child("patternSMARTS")) {
        // Set before the loop, so the list exists even if it has no entries or each one is
        // skipped.
        inv.patterns.emplace();
        for (const auto& [key, entry] : patterns->children) {
          auto parsed = smarts::parse_smarts_query(entry.value);
          if (parsed) {
            // Skipped patterns leave no gap. If the second of three fails with a syntax error, the
            // third ends up at index 1.
            inv.patterns->push_back(std::move(*parsed));
          } else if (!is_syntax_error(parsed.error())) {
            return std::unexpected(MorganError::SmartsParse{std::move(parsed.error())});
          }
        }
      }
    } else if (*type == "OrvaneFPAtomInvGenerator") {
      return std::unexpected(MorganError::Json{GJE::UnsupportedComponent{"atomInvariantsGenerator", std::string(*type)}});
    } else {
      return std::unexpected(MorganError::Json{GJE::Invalid{"Unknown AtomInvariantsGenerator type: " + std::string(*type)}});
    }
    a.atom_invariants = std::move(inv);
  }
  if (const auto* bond = tree->child("bondInvariantsGenerator")) {
    auto type = type_of(*bond, "BondInvariantsGenerator");
    if (!type) return std::unexpected(MorganError::Json{std::move(type.error())});
    if (*type != "MorganBondInvGenerator") {
      return std::unexpected(MorganError::Json{GJE::Invalid{"Unknown BondInvariantsGenerator type: " + std::string(*type)}});
    }
    // Without the two members, bond types are used and chirality is not.
    MorganBondInvariants inv{true, false};
    read_flag(*bond, "useBondTypes", inv.use_bond_types);
    read_flag(*bond, "useChirality", inv.use_chirality);
    a.bond_invariants = inv;
  }
  // Fixed whatever the text says. The useBondTypes and includeRingMembership read above live in
  // the invariants structs instead.
  settings.params_use_bond_types = true;
  settings.params_include_ring_membership = true;
  return morgan_generator_from_settings(std::move(settings));
}

// Looks for both required nodes before checking either type, so a missing environment node is
// reported ahead of a wrong arguments type. The Morgan reader finishes with the arguments node
// first.
std::expected<TopologicalTorsionGenerator, TopologicalTorsionError> tt_generator_from_json(std::string_view text) {
  using TTE = TopologicalTorsionError;
  auto tree = parse_generator_metadata(text);
  if (!tree) return std::unexpected(TTE::Json{std::move(tree.error())});
  const auto* args = object_child(*tree, "fingerprintArguments");
  if (args == nullptr) return std::unexpected(TTE::Json{missing("FingerprintArguments")});
  const auto* env = object_child(*tree, "atomEnvironmentGenerator");
  if (env == nullptr) return std::unexpected(TTE::Json{missing("AtomEnvironmentGenerator")});
  auto args_type = type_of(*args, "FingerprintArguments");
  if (!args_type) return std::unexpected(TTE::Json{std::move(args_type.error())});
  if (*args_type != "TopologicalTorsionArguments") {
    return std::unexpected(TTE::Json{GJE::Invalid{"JSON does not describe a Topological Torsion fingerprint generator"}});
  }
  auto env_type = type_of(*env, "AtomEnvironmentGenerator");
  if (!env_type) return std::unexpected(TTE::Json{std::move(env_type.error())});
  if (*env_type != "TopologicalTorsionEnvGenerator") {
    // A name unknown to the library gets UnsupportedComponent too; the Morgan reader's split
    // between known and unknown names is not made here.
    return std::unexpected(TTE::Json{GJE::UnsupportedComponent{"atomEnvironmentGenerator", std::string(*env_type)}});
  }
  TopologicalTorsionParams params;
  if (auto ok = read_torsion_arguments(*args, params); !ok) return std::unexpected(TTE::Json{ok.error()});
  TopologicalTorsionGeneratorSettings settings;
  // Filled by position, in an order unlike that of FingerprintArguments: here chirality comes
  // before count simulation and the bounds come last.
  settings.settings = TopologicalTorsionSettings{params.torsion_atom_count, params.only_shortest_paths,
                                                 params.include_chirality, params.count_simulation,
                                                 params.fp_size, params.bits_per_feature, params.count_bounds};
  settings.atom_invariants.reset();
  if (const auto* atom = tree->child("atomInvariantsGenerator")) {
    auto type = type_of(*atom, "AtomInvariantsGenerator");
    if (!type) return std::unexpected(TTE::Json{std::move(type.error())});
    if (*type != "AtomPairAtomInvGenerator") {
      return std::unexpected(TTE::Json{GJE::UnsupportedComponent{"atomInvariantsGenerator", std::string(*type)}});
    }
    settings.atom_invariants = read_atom_pair_invariant_flags(*atom);
  }
  // The presence of this node is enough to fail. Its type is read just to name it in the error,
  // and a node without one gives the missing-type error.
  if (const auto* bond = tree->child("bondInvariantsGenerator")) {
    auto type = type_of(*bond, "BondInvariantsGenerator");
    if (!type) return std::unexpected(TTE::Json{std::move(type.error())});
    return std::unexpected(TTE::Json{GJE::UnsupportedComponent{"bondInvariantsGenerator", std::string(*type)}});
  }
  return torsion_generator_from_settings(std::move(settings));
}

// Yields the same object as the fingerprintArguments node of a generator, and
// morgan_params_with_json can read it back.
std::string morgan_params_to_json(const MorganParams& p) {
  return morgan_arguments_json(FingerprintArguments{p.count_bounds, p.fp_size, p.bits_per_feature,
                                                    p.count_simulation, p.include_chirality},
                               p.radius, p.only_nonzero_invariants);
}

std::string torsion_params_to_json(const TopologicalTorsionParams& p) {
  return torsion_arguments_json(TopologicalTorsionSettings{p.torsion_atom_count, p.only_shortest_paths,
                                                           p.include_chirality, p.count_simulation, p.fp_size,
                                                           p.bits_per_feature, p.count_bounds});
}

// The keys use2D, minDistance and maxDistance are the ones read_atom_pair_arguments looks for; a
// renamed key would be ignored on reading, without an error.
std::string atom_pair_params_to_json(const AtomPairParams& p) {
  std::string out = "{";
  member(out, "type", "AtomPairArguments");
  member_flag(out, "use2D", p.use_2d);
  member_number(out, "minDistance", p.min_distance);
  member_number(out, "maxDistance", p.max_distance);
  write_common(out, FingerprintArguments{p.count_bounds, p.fp_size, p.bits_per_feature, p.count_simulation,
                                         p.include_chirality});
  return out + "}";
}

namespace {

bool blank(std::string_view text) {
  // Trimmed of Unicode whitespace: ASCII whitespace and the UTF-8 forms of
  // the other white-space code points are all that may remain.
  std::size_t i = 0;
  // Each round consumes one whole white-space character or returns false. Empty text skips the
  // loop and counts as blank.
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) {
      ++i;
    } else if (c == 0xc2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) == 0x85 ||
                                                     static_cast<unsigned char>(text[i + 1]) == 0xa0)) {
      i += 2;
    } else if ((c == 0xe2 || c == 0xe3 || c == 0xe1) && i + 2 < text.size()) {
      // The length test above guarantees three bytes here. A lead byte with too few bytes after it
      // goes to the last branch and makes the text not blank.
      const std::string_view three = text.substr(i, 3);
      static constexpr std::string_view kSpaces[] = {
          "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84",
          "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a",
          "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
      bool space = false;
      for (std::string_view s : kSpaces) space = space || three == s;
      if (!space) return false;
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// Applies JSON text on top of existing parameters. Blank text returns them unchanged, bounds
// included, whereas "{}" is read as a document and comes back with empty count bounds, because
// read_common_arguments clears them.
template <class Params, class Reader>
std::expected<Params, GeneratorJsonError> with_json(const Params& params, std::string_view text, Reader read) {
  if (blank(text)) return params;
  auto tree = parse_generator_metadata(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // The reader works on a copy, so a failure midway, say a good radius followed by a bad fpSize,
  // returns the error alone and no half-updated parameters.
  Params copy = params;
  if (auto ok = read(*tree, copy); !ok) return std::unexpected(std::move(ok.error()));
  return copy;
}

}  // namespace

std::expected<MorganParams, GeneratorJsonError> morgan_params_with_json(const MorganParams& params,
                                                                        std::string_view text) {
  return with_json(params, text, &read_morgan_arguments);
}
std::expected<TopologicalTorsionParams, GeneratorJsonError> torsion_params_with_json(
    const TopologicalTorsionParams& params, std::string_view text) {
  return with_json(params, text, &read_torsion_arguments);
}
std::expected<AtomPairParams, GeneratorJsonError> atom_pair_params_with_json(const AtomPairParams& params,
                                                                             std::string_view text) {
  return with_json(params, text, &read_atom_pair_arguments);
}

// Covers only the settings specific to this type; size, bits and the other shared arguments are
// left out. A radius of 3 with the flag off gives "MorganArguments onlyNonzeroInvariants=0
// radius=3".
std::string morgan_params_info(const MorganParams& p) {
  return "MorganArguments onlyNonzeroInvariants=" + flag(p.only_nonzero_invariants) +
         " radius=" + std::to_string(p.radius);
}
std::string torsion_params_info(const TopologicalTorsionParams& p) {
  return "TopologicalTorsionArguments torsionAtomCount=" + std::to_string(p.torsion_atom_count) +
         " onlyShortestPaths=" + flag(p.only_shortest_paths);
}
std::string atom_pair_params_info(const AtomPairParams& p) {
  return "AtomPairArguments use2D=" + flag(p.use_2d) + " minDistance=" + std::to_string(p.min_distance) +
         " maxDistance=" + std::to_string(p.max_distance);
}

// Joins five sections with " --- " in a fixed order: common arguments, Morgan arguments,
// environment, atom invariants, bond invariants. A missing invariants generator gets a sentence of
// its own, so the number of sections stays the same.
std::expected<std::string, MorganError> morgan_generator_info(const MorganGenerator& generator) {
  auto text = with_generator_lock(*generator, [](const MorganSettings& s) {
    const MorganArguments& a = s.arguments;
    std::string atom = "No atom invariants generator";
    if (a.atom_invariants) {
      switch (a.atom_invariants->kind) {
        case MorganAtomInvariantKind::Connectivity:
          atom = "MorganInvariantGenerator includeRingMembership=" + flag(a.atom_invariants->include_ring_membership);
          break;
        case MorganAtomInvariantKind::AtomPair:
          // Names the torsion correction only; the invariants' own includeChirality appears in the
          // JSON but not here.
          atom = "AtomPairInvariantGenerator topologicalTorsionCorrection=" +
                 flag(a.atom_invariants->topological_torsion_correction);
          break;
        case MorganAtomInvariantKind::Features:
          // The patterns are not listed, so generators with different feature patterns can share
          // one text.
          atom = "MorganFeatureInvariantGenerator";
          break;
      }
    }
    std::string bond = "No bond invariants generator";
    if (a.bond_invariants) {
      bond = "MorganInvariantGenerator useBondTypes=" + flag(a.bond_invariants->use_bond_types) +
             " useChirality=" + flag(a.bond_invariants->use_chirality);
    }
    return common_info(a.common) + " --- MorganArguments onlyNonzeroInvariants=" +
           flag(a.only_nonzero_invariants) + " radius=" + std::to_string(a.radius) +
           " --- MorganEnvironmentGenerator --- " + atom + " --- " + bond;
  });
  if (!text) return std::unexpected(MorganError::StatePoisoned{});
  return std::move(*text);
}

// Follows the five-section layout of morgan_generator_info. The settings carry no bond invariants,
// so the last section is constant.
std::expected<std::string, TopologicalTorsionError> torsion_generator_info(
    const TopologicalTorsionGenerator& generator) {
  auto text = with_generator_lock(*generator, [](const TopologicalTorsionGeneratorSettings& g) {
    const TopologicalTorsionSettings& s = g.settings;
    const std::string atom = g.atom_invariants ? "AtomPairInvariantGenerator topologicalTorsionCorrection=" +
                                                     flag(g.atom_invariants->topological_torsion_correction)
                                               : "No atom invariants generator";
    return common_info(FingerprintArguments{s.count_bounds, s.fp_size, s.bits_per_feature, s.count_simulation,
                                            s.include_chirality}) +
           " --- TopologicalTorsionArguments torsionAtomCount=" + std::to_string(s.torsion_atom_count) +
           " onlyShortestPaths=" + flag(s.only_shortest_paths) + " --- TopologicalTorsionEnvGenerator --- " +
           atom + " --- No bond invariants generator";
  });
  if (!text) return std::unexpected(TopologicalTorsionError::StatePoisoned{});
  return std::move(*text);
}

}  // namespace tarvex::fingerprints
