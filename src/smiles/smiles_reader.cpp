#include "smiles/smiles_reader.hpp"

#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <variant>

#include "base/thread_rows.hpp"
#include "smiles/cx_block.hpp"
#include "smiles/parse_finish.hpp"
#include "smiles/parse_stereo.hpp"
#include "smiles/read_facts.hpp"
#include "smiles/read_graph.hpp"
#include "smiles/ring_closures.hpp"

namespace tarvex::smiles {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The UTF-8 encodings of the Unicode white-space characters beyond ASCII.
constexpr std::string_view kWideSpaces[] = {
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
    "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
    "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
    "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The length of the white-space character at the front (or back) of `text`.
std::size_t leading_space(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_space(text.front())) return 1;
  // Every wide space is written with bytes of 0x80 and above only.
  if (static_cast<unsigned char>(text.front()) < 0x80) return 0;
  for (std::string_view space : kWideSpaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t trailing_space(std::string_view text) {
  if (text.empty()) return 0;
  if (is_ascii_space(text.back())) return 1;
  if (static_cast<unsigned char>(text.back()) < 0x80) return 0;
  for (std::string_view space : kWideSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

std::string_view trimmed(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

struct SplitLine {
  std::string_view smiles;
  std::string name;
  std::string_view cx_candidate;
};

SplitLine split_line(std::string_view text, const SmilesParseParams& params) {
  SplitLine split{text, {}, {}};
  // Most lines hold no blank at all: two scans for the blank bytes settle
  // that faster than the walk below, byte by byte, can.
  if (text.find(' ') == std::string_view::npos && text.find('\t') == std::string_view::npos) {
    return split;
  }
  // A blank inside a bracket atom ("[C@ TH1]") belongs to the atom.
  std::size_t blank = 0;
  bool in_bracket = false;
  for (; blank < text.size(); ++blank) {
    const char c = text[blank];
    if (c == '[') {
      in_bracket = true;
    } else if (c == ']') {
      in_bracket = false;
    } else if (is_blank(c) && !in_bracket) {
      break;
    }
  }
  if (blank == text.size() || blank == 0) return split;
  if (params.allow_cxsmiles) {
    split.smiles = text.substr(0, blank);
    split.cx_candidate = trimmed(text.substr(blank));
  } else if (params.parse_name) {
    split.smiles = text.substr(0, blank);
    split.name = std::string(trimmed(text.substr(blank)));
  }
  return split;
}

using Replacements = std::map<std::string, std::string>;

// Whether following "key occurs in the value of" edges from `start` leads
// back to it.
bool reaches(const Replacements& replacements, const std::string& start, const std::string& from,
             std::set<std::string>& visited) {
  const std::string& value = replacements.at(from);
  for (const auto& [key, ignored] : replacements) {
    if (value.find(key) == std::string::npos) continue;
    if (key == start) return true;
    if (!visited.insert(key).second) continue;
    if (reaches(replacements, start, key, visited)) return true;
  }
  return false;
}

// The text with every occurrence of `key` replaced, or none once it would
// pass `limit` bytes (a long value over many occurrences).
std::optional<std::string> replace_all(const std::string& text, const std::string& key,
                                       const std::string& value, std::size_t limit) {
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out += value;
    if (out.size() > limit) return std::nullopt;
    from = at + key.size();
  }
  out.append(text, from, std::string::npos);
  if (out.size() > limit) return std::nullopt;
  return out;
}

// `number_ring_bonds`: whether anything reads the ring bonds' CX numbers
// before the clean-up removes them.
// The reader's side rows (chain parents, bond counts, ring-closure records and
// slots), kept with the thread; the atom and bond rows move on into the
// carrier.
struct KeptGraph {
  SmilesGraph graph;
  void release_large_rows() {
    // Rows a failed text left behind hold bond queries and properties; a
    // text read whole left none (its rows went on to the carrier).
    if (graph.atoms.capacity() != 0) std::vector<model::Atom>().swap(graph.atoms);
    if (graph.bonds.capacity() != 0) std::vector<model::Bond>().swap(graph.bonds);
    graph.ring_closures.clear();
    release_if_large(graph.chain_parents, graph.bond_counts, graph.tagged_atoms,
                     graph.ring_closures, graph.slots.offsets, graph.slots.entries,
                     graph.read_rows.labels, graph.read_rows.label_atoms,
                     graph.read_rows.branches);
  }
};

// Reads the graph into `carrier`, whose blocks are fresh: the caller's own
// result, so that the blocks are built where they are handed on rather than
// moved there through a result of their own.
std::expected<void, SmilesError> build_carrier(std::string_view smiles, bool number_ring_bonds,
                                               ParsedGraphCarrier& carrier) {
  const ThreadRows<KeptGraph> kept;
  SmilesGraph* const graph = &kept->graph;
  if (auto read = read_smiles_graph(smiles, *graph); !read) {
    return std::unexpected(std::move(read.error()));
  }
  if (auto resolved = resolve_ring_closures(graph->atoms, graph->bonds, graph->chain_parents,
                                            graph->ring_closures, graph->slots, number_ring_bonds);
      !resolved) {
    return std::unexpected(std::move(resolved.error()));
  }
  // The rows are plain by construction, so the adjacency is built without
  // the checks of a bond list: every bond's id is its position and its ends
  // are atoms read before it; a chain bond joins its atom to the one before,
  // so each atom is the later end of one chain bond at most and no two chain
  // bonds join the same pair; ring closures that would join an atom to
  // itself or repeat a bond were refused above.
  model::Adjacency adjacency = model::adjacency_of_plain_rows(graph->atoms.size(), graph->bonds);
  if (auto adjusted = adjust_chirality_to_storage_order(graph->atoms, graph->bonds, adjacency,
                                                        graph->slots, graph->chain_parents,
                                                        graph->tagged_atoms);
      !adjusted) {
    return std::unexpected(std::move(adjusted.error()));
  }
  // The carrier's rows are fresh and empty: exchanged, not moved over them,
  // no empty row is destroyed.
  carrier.topology.atoms.swap(graph->atoms);
  carrier.topology.bonds.swap(graph->bonds);
  carrier.topology.adjacency = std::move(adjacency);
  return {};
}

// Sanitization and the final stereo pass of the reaction-template reader.
// Kept out of line: the molecule reader never finishes here, and inlined
// into parse_smiles the pass would spread the code every read runs over
// more cache lines.
[[gnu::noinline]] std::expected<void, SmilesError> finish_carrier(
    ParsedGraphCarrier& carrier, const SmilesParseParams& params) {
  auto conformers = find_stereo_conformers(carrier.coordinates);
  if (!conformers) return std::unexpected(std::move(conformers.error()));
  std::optional<std::uint64_t> conformer;
  if (conformers->other) {
    conformer = conformers->other->id();
  } else if (conformers->flagged) {
    conformer = conformers->flagged->id();
  }

  std::optional<core::ValenceRows> valences;
  std::optional<core::RingInfo> rings;
  if (params.sanitize) {
    auto sanitized = sanitize_parsed(carrier);
    if (!sanitized) {
      if (auto* failed = std::get_if<errors::SanitizeError>(&sanitized.error())) {
        return std::unexpected(SmilesCodecError::ParserSanitize{std::move(*failed)});
      }
      return std::unexpected(SmilesCodecError::MoleculeProperty{
          std::get<model::PropertyStoreError>(std::move(sanitized.error()))});
    }
    valences = std::move(sanitized->valences);
    rings = std::move(sanitized->rings);
  }
  auto finished = finalize_parsed_stereo_in_place(carrier, params.sanitize, params.remove_hs,
                                                  valences, rings, conformer);
  if (!finished)
    return std::unexpected(SmilesCodecError::ParserStereo{std::move(finished.error())});
  if (valences) {
    for (std::size_t a = 0; a < carrier.topology.atoms.size(); ++a) {
      auto& facts = carrier.topology.atoms[a].body.source_valence_facts;
      if (a < valences->explicit_valence.size()) {
        facts.explicit_valence =
            static_cast<std::int8_t>(static_cast<std::uint8_t>(valences->explicit_valence[a]));
      }
      if (a < valences->implicit_hydrogens.size()) {
        facts.implicit_valence =
            static_cast<std::int8_t>(static_cast<std::uint8_t>(valences->implicit_hydrogens[a]));
      }
    }
  }
  return {};
}

}  // namespace

// The bounds of a replacement run: passes over the keys, and bytes of text.
constexpr std::size_t kMaxReplacementPasses = 256;
constexpr std::size_t kMaxReplacedLength = std::size_t{1} << 20;

std::expected<std::string, SmilesError> apply_smiles_replacements(
    std::string text, const Replacements& replacements) {
  if (replacements.empty()) return text;
  for (const auto& [key, value] : replacements) {
    if (key.empty()) return std::unexpected(SmilesCodecError::EmptyReplacementKey{});
  }
  std::vector<std::string> cyclic;
  for (const auto& [key, value] : replacements) {
    std::set<std::string> visited{key};
    if (reaches(replacements, key, key, visited)) cyclic.push_back(key);
  }
  const auto first_key_in = [&](const std::string& current) -> std::string {
    for (const auto& [key, value] : replacements) {
      if (current.find(key) != std::string::npos) return key;
    }
    return replacements.begin()->first;
  };
  std::set<std::string> seen;
  for (std::size_t pass = 0;; ++pass) {
    // Keys can rebuild one another without any value holding a key ({"A":
    // "B", "BB": "CAAB"} on "CAAB" grows forever), so a text that keeps
    // changing is refused like a cycle once it passes the bounds.
    if (pass >= kMaxReplacementPasses || text.size() > kMaxReplacedLength ||
        !seen.insert(text).second)
      return std::unexpected(SmilesCodecError::ReplacementCycle{first_key_in(text)});
    bool replaced = false;
    for (const auto& [key, value] : replacements) {
      if (text.find(key) == std::string::npos) continue;
      auto next = replace_all(text, key, value, kMaxReplacedLength);
      if (!next) return std::unexpected(SmilesCodecError::ReplacementCycle{first_key_in(text)});
      text = std::move(*next);
      replaced = true;
    }
    if (!replaced) return text;
    for (const std::string& key : cyclic) {
      if (text.find(key) != std::string::npos)
        return std::unexpected(SmilesCodecError::ReplacementCycle{key});
    }
  }
}

std::expected<ParsedGraphCarrier, SmilesError> parse_smiles(std::string_view text,
                                                            const SmilesParseParams& params,
                                                            bool finish) {
  ReadFacts facts;
  return parse_smiles(text, params, finish, facts);
}

std::expected<ParsedGraphCarrier, SmilesError> parse_smiles(std::string_view text,
                                                            const SmilesParseParams& params,
                                                            bool finish, ReadFacts& facts) {
  // Every way out returns this one result, so that the molecule is built in
  // the caller's place instead of moved there; a failure replaces it.
  std::expected<ParsedGraphCarrier, SmilesError> carrier;
  const auto fail = [&carrier](auto&& error) {
    carrier = std::unexpected(SmilesError(std::forward<decltype(error)>(error)));
  };
  facts = ReadFacts{};
  SplitLine split = split_line(text, params);
  std::string replaced;
  std::string_view smiles = split.smiles;
  if (params.replacements && !params.replacements->empty()) {
    auto applied = apply_smiles_replacements(std::string(smiles), *params.replacements);
    if (!applied) {
      fail(std::move(applied.error()));
      return carrier;
    }
    replaced = std::move(*applied);
    smiles = replaced;
  }

  // The numbers serve the CX block and callers that keep the parse
  // properties; otherwise the clean-up would remove them unread (the
  // finishing steps are left to see them as ever).
  const bool has_cx = params.allow_cxsmiles && !split.cx_candidate.empty();
  const bool number_ring_bonds = params.skip_cleanup || finish || has_cx;
  if (auto built = build_carrier(smiles, number_ring_bonds, *carrier); !built) {
    fail(std::move(built.error()));
    return carrier;
  }

  // The graph reader writes only counted orders and table elements, and no
  // property on any row.
  facts.lenient_valences_cannot_fail = !has_cx;
  facts.rows_without_properties = !has_cx && !finish;
  std::string name = std::move(split.name);
  if (params.allow_cxsmiles && !split.cx_candidate.empty()) {
    if (auto read = read_cx_block(*carrier, split.cx_candidate, params, name); !read) {
      fail(std::move(read.error()));
      return carrier;
    }
  }
  if (auto detected = detect_atom_stereo_from_wedges(*carrier); !detected) {
    fail(std::move(detected.error()));
    return carrier;
  }
  if (auto applied = apply_3d_chirality(*carrier); !applied) {
    fail(std::move(applied.error()));
    return carrier;
  }
  if (finish) {
    if (auto finished = finish_carrier(*carrier, params); !finished) {
      fail(std::move(finished.error()));
      return carrier;
    }
  }
  // Rows without properties leave the clean-up nothing to remove or add.
  if (!params.skip_cleanup && !facts.rows_without_properties) {
    if (auto cleaned = cleanup_parsed_smiles(*carrier); !cleaned) {
      fail(std::move(cleaned.error()));
      return carrier;
    }
  }
  if (!name.empty()) carrier->properties.name = model::PropertyText(std::move(name));
  return carrier;
}

}  // namespace tarvex::smiles
