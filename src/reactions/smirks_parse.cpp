/*
 * Turns reaction SMIRKS text into a `Reaction` whose templates are query graphs, stopping at the
 * first step that fails. `parse_reaction_smirks` drives the work: it edits a working copy of the
 * text, cuts it into views at the two arrows and sends each piece through
 * `parse_reaction_template`. The graphs come out of that function without their clean-up, because
 * the CX records are still to be lowered onto them by atom and bond number. Running offsets over
 * reactants, agents and products give each template its window, so no step before the lowering may
 * add, drop or reorder atoms.
 */
#include "reactions/smirks_parse.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "errors/utf8_check.hpp"
#include "model/query_validation.hpp"
#include "reactions/template_stereo.hpp"
#include "search/cx_templates.hpp"
#include "search/query_fragments.hpp"
#include "smarts/smarts_cleanup.hpp"
#include "smarts/smarts_parse.hpp"
#include "base/utf8.hpp"
#include "core/values/property_numeric.hpp"
#include "smiles/cx_record_helpers.hpp"
#include "smiles/smiles_reader.hpp"

namespace tarvex::reactions {
namespace {

// The range from '\t' to '\r' also takes in line feed, vertical tab and form feed. `smirks_blank`
// is narrower: inside the reaction just a space or a tab is stripped or starts a name, so a line
// feed there stays in the template text.
bool smirks_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool smirks_blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, empty when that held white space alone.
std::string_view smirks_trim(std::string_view text) {
  while (!text.empty() && smirks_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && smirks_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// The SMARTS reader passes over every byte up to the blank, and every byte
// from 0x80 up, at the two ends of its text. In a reaction only white space
// may stand there: any other such byte is refused where it stands, as the
// reader refuses it inside the text, so that no byte of a template is lost.
// The position is the reader's: one past the byte.
std::optional<smarts::SmartsParseError> stray_edge_byte(std::string_view text) {
  // The signed cast puts both groups into one test: byte 0xC3 becomes -61 and a tab stays 9,
  // neither of them above 32. The blank itself, 32, fails the test too.
  const auto read_by_smarts = [](char c) { return static_cast<std::int8_t>(c) > 32; };
  const auto refuse = [&](std::size_t at) {
    return smarts::SmartsParseError(smarts::SmartsParseError::UnexpectedCharacter{
        at + 1, static_cast<std::uint8_t>(text[at]), "unexpected character in SMARTS string"});
  };
  std::size_t first = 0;
  while (first < text.size() && !read_by_smarts(text[first])) {
    if (!smirks_ascii_space(text[first])) return refuse(first);
    ++first;
  }
  // The scan runs inward and overwrites `trailing` at each hit, so the leftmost stray byte of the
  // tail is reported, the one a reader going left to right meets first. For "C", 0x01, blank, 0x02
  // the last hit is index 1, reported as position 2.
  std::optional<std::size_t> trailing;
  for (std::size_t at = text.size(); at > first && !read_by_smarts(text[at - 1]); --at) {
    if (!smirks_ascii_space(text[at - 1])) trailing = at - 1;
  }
  if (trailing) return refuse(*trailing);
  return std::nullopt;
}

// A molecule read from SMILES as a template: atoms match on their atomic
// number alone, bonds on their order unless they carry a query.
std::expected<model::QueryGraph, ReactionParseError> smiles_template_to_query_graph(
    smiles::ParsedGraphCarrier parsed, ReactionRole role, std::uint64_t index) {
  // `parsed` was taken by value and is emptied piece by piece into the graph, so each part must be
  // read before the line that moves it.
  model::QueryGraph graph;
  const std::size_t atom_count = parsed.topology.atoms.size();
  graph.atoms.reserve(atom_count);
  for (model::Atom& atom : parsed.topology.atoms) {
    model::QueryAtom row;
    row.id = atom.id;
    row.atomic_number = atom.atomic_number;
    row.body = std::move(atom.body);
    // The predicate holds the atomic number and nothing else: an atom written "[NH4+]" asks for a
    // nitrogen, whatever its charge.
    row.predicate = model::AtomPredicate::of(model::AtomicNumberLeaf{atom.atomic_number});
    row.predicate_origin = model::PredicateOrigin::CarrierDerived;
    graph.atoms.push_back(std::move(row));
  }
  graph.bonds.reserve(parsed.topology.bonds.size());
  for (model::Bond& bond : parsed.topology.bonds) {
    if (bond.begin.index() >= atom_count || bond.end.index() >= atom_count) {
      return std::unexpected(ReactionParseError::Model{
          role, index,
          model::QueryGraphError::InvalidBondEndpoint{bond.id.index()}});
    }
    model::QueryBond row;
    // A query on the bond wins over its order, and `predicate_origin` records which of the two the
    // predicate came from.
    if (bond.query) {
      row.predicate = bond.query->predicate;
      row.predicate_origin = model::PredicateOrigin::Explicit;
    } else {
      row.predicate = model::BondPredicate::of(model::BondOrderLeaf{bond.order});
      row.predicate_origin = model::PredicateOrigin::CarrierDerived;
    }
    // Moved last, since the endpoints, the query and the order above are all read from `bond`.
    row.bond = std::move(bond);
    graph.bonds.push_back(std::move(row));
  }
  graph.stereo_groups = std::move(parsed.topology.stereo_groups);
  graph.props = std::move(parsed.properties.props);
  graph.conformers = std::move(parsed.coordinates);
  if (auto ok = model::validate_query_graph(graph); !ok) {
    return std::unexpected(ReactionParseError::Model{role, index, std::move(ok.error())});
  }
  // Substance groups go on after the graph has passed validation, through a setter that can fail
  // on its own; both failures name the template by role and index.
  if (auto ok = model::set_substance_groups(graph, std::move(parsed.topology.substance_groups));
      !ok) {
    return std::unexpected(ReactionParseError::Model{role, index, std::move(ok.error())});
  }
  return graph;
}

// The agent section is read as one graph and split into one template per
// fragment, but a CX block numbers the bonds of each template from zero, as
// it numbers a reactant's or a product's (and as the writer writes them):
// the numbers the bonds carry from the section's reading are replaced by
// their ranks within their fragment, so that a CX bond reference finds its
// bond in every agent template, not only in the first one with bonds.
// Every bond of the section first gets its number in the section: a bond
// that carries none is numbered by its row, after the carried numbers are
// set aside (as the CX lowering finds it).
void number_agent_bonds_by_section(model::QueryGraph& agents) {
  std::vector<std::uint32_t> carried;
  for (const model::QueryBond& row : agents.bonds) {
    const model::PropertyValue* stored = row.bond.properties.get(smiles::kCxBondIndexKey);
    if (stored == nullptr) continue;
    auto value = core::property_value_as_u32(*stored);
    if (!value) return;  // not a number the lowering could use either
    carried.push_back(*value);
  }
  std::ranges::sort(carried);
  std::uint32_t next = 0;
  auto taken = carried.begin();
  for (model::QueryBond& row : agents.bonds) {
    if (row.bond.properties.contains(smiles::kCxBondIndexKey)) continue;
    // Both the carried numbers and `next` only grow, so one pass finds every gap, and a duplicate
    // falls below `next` and is passed over. With 1 and 3 carried, three unnumbered bonds get 0, 2
    // and 4.
    for (; taken != carried.end() && *taken <= next; ++taken) {
      if (*taken == next) ++next;
    }
    (void)row.bond.properties.insert(model::PropertyText(smiles::kCxBondIndexKey),
                                     model::PropertyValue::uint32(next++));
  }
}

// All or nothing: no rank is written until every bond's number has been read, so one bond without
// a usable number leaves the whole fragment as it was. Bonds carrying 4, 7 and 5 become 0, 2 and
// 1; equal numbers are ranked by row, the second member of the pair.
void number_fragment_bonds_from_zero(model::QueryGraph& fragment) {
  std::vector<std::pair<std::uint32_t, std::size_t>> numbered;
  for (std::size_t k = 0; k < fragment.bonds.size(); ++k) {
    const model::PropertyValue* stored = fragment.bonds[k].bond.properties.get(smiles::kCxBondIndexKey);
    if (stored == nullptr) return;
    auto value = core::property_value_as_u32(*stored);
    if (!value) return;
    numbered.emplace_back(*value, k);
  }
  std::ranges::sort(numbered);
  for (std::size_t rank = 0; rank < numbered.size(); ++rank) {
    (void)fragment.bonds[numbered[rank].second].bond.properties.insert(
        model::PropertyText(smiles::kCxBondIndexKey),
        model::PropertyValue::uint32(static_cast<std::uint32_t>(rank)));
  }
}

}  // namespace

// In "C->N>>O" the ">" at 2 belongs to the dative bond, and the result is 4 and 5. Positions come
// in ascending order, which the callers need to strip from the last one back.
std::vector<std::uint64_t> find_reaction_arrows(std::string_view text) {
  std::vector<std::uint64_t> arrows;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '>' && (i == 0 || text[i - 1] != '-')) arrows.push_back(i);
  }
  return arrows;
}

// A position past the end changes nothing. The blanks after the byte go first, because erasing
// those before it moves the byte to the left and `position` would no longer point at it. "A > B"
// with position 2 becomes "A >B", then "A>B".
void strip_blanks_around(std::string& text, std::uint64_t position) {
  if (position >= text.size()) return;
  std::size_t after = position + 1;
  while (after < text.size() && smirks_blank(text[after])) ++after;
  text.erase(position + 1, after - position - 1);
  std::size_t before = position;
  while (before > 0 && smirks_blank(text[before - 1])) --before;
  text.erase(before, position - before);
}

// Dots cut only at depth 0, and a parenthesis counts as a group only if it opens the piece.
// "(A.B).C" gives "A.B" and "C", whereas "C(=O)O" opens its parenthesis later and is kept as
// written.
std::expected<std::vector<std::string>, ReactionParseError> split_template_texts(
    std::string_view section) {
  if (section.size() >= (std::uint64_t{1} << 32)) {
    return std::unexpected(ReactionParseError::OffsetOverflow{});
  }
  std::vector<std::string> pieces;
  if (section.empty()) return pieces;
  enum class Grouping : std::uint8_t { None, Opened, Closed };
  std::int64_t depth = 0;
  Grouping state = Grouping::None;
  std::size_t start = 0;
  const auto take = [&](std::size_t end) {
    std::string_view piece = section.substr(start, end - start);
    if (state == Grouping::Closed && piece.size() >= 2) {
      piece = piece.substr(1, piece.size() - 2);
    }
    pieces.emplace_back(piece);
  };
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '(') {
      if (i == start) state = Grouping::Opened;
      ++depth;
    } else if (c == ')') {
      if (depth == 1 && state != Grouping::None) state = Grouping::Closed;
      --depth;
    } else if (c == '.' && depth == 0) {
      take(i);
      start = i + 1;
      state = Grouping::None;
    }
  }
  // After a final dot `start` equals the size and nothing is taken, so "A." gives one piece, while
  // ".A" gives an empty piece and then "A".
  if (start < section.size()) take(section.size());
  return pieces;
}

// Parses one template text by the SMARTS or the SMILES route; `role` and `index` serve only to say
// in an error which template failed. The `use_smiles` argument decides the route, not the field of
// the same name in `params`.
std::expected<model::QueryGraph, ReactionParseError> parse_reaction_template(
    std::string_view text, const ReactionParseParams& params, bool use_smiles, ReactionRole role,
    std::uint64_t index) {
  if (!use_smiles) {
    std::optional<smarts::SmartsParseError> stray = stray_edge_byte(text);
    if (!stray && !params.replacements.empty()) {
      // Replacements may bring such a byte to an end of the text.
      auto replaced = smarts::apply_smarts_replacements(std::string(text), params.replacements);
      // A failed replacement is not reported here; the parser below is given the same text and the
      // same replacements.
      if (replaced) stray = stray_edge_byte(*replaced);
    }
    if (stray) {
      return std::unexpected(ReactionParseError::Smarts{role, index, model::PropertyText(text),
                                                        std::move(*stray)});
    }
    smarts::SmartsParseParams smarts_params;
    smarts_params.replacements = params.replacements;
    // The CX block belongs to the whole reaction and numbers atoms across templates, so no single
    // template may read one.
    smarts_params.allow_cxsmiles = false;
    smarts_params.strict_cxsmiles = true;
    smarts_params.parse_name = false;
    // Hydrogens written as atoms are to stay atoms, because the CX windows are counted from the
    // atoms of each graph.
    smarts_params.merge_hs = false;
    // The caller runs the clean-up itself, after the CX records have been lowered.
    smarts_params.skip_cleanup = true;
    smarts_params.debug_parse = false;
    auto graph = smarts::parse_smarts_query(text, smarts_params);
    if (!graph) {
      return std::unexpected(ReactionParseError::Smarts{role, index, model::PropertyText(text),
                                                        std::move(graph.error())});
    }
    return std::move(*graph);
  }
  // Checked before the SMILES reader sees the text; the error carries a lossy copy, since the raw
  // bytes are not valid UTF-8.
  if (auto fault = errors::first_utf8_problem(text)) {
    return std::unexpected(ReactionParseError::ComponentEncoding{
        role, index, model::PropertyText(utf8_lossy(text)), std::move(*fault)});
  }
  smiles::SmilesParseParams smiles_params;
  smiles_params.replacements = params.replacements;
  smiles_params.sanitize = params.sanitize;
  smiles_params.allow_cxsmiles = false;
  smiles_params.strict_cxsmiles = true;
  smiles_params.parse_name = false;
  smiles_params.remove_hs = false;
  smiles_params.skip_cleanup = true;
  smiles_params.debug_parse = false;
  auto parsed = smiles::parse_smiles(text, smiles_params, true);
  if (!parsed) {
    return std::unexpected(ReactionParseError::Smiles{role, index, model::PropertyText(text),
                                                      std::move(parsed.error())});
  }
  return smiles_template_to_query_graph(std::move(*parsed), role, index);
}

// Reads the whole block again for one template, keeping to its atom window: first atom 5 with 3
// atoms gives 5 up to, but not including, 8.
std::expected<smiles::CxExtensions, smiles::CxParseError> parse_template_cx_window(
    std::string_view cx, std::uint64_t first_atom, std::uint64_t atom_count) {
  constexpr std::uint64_t kWindowLimit = std::numeric_limits<std::int32_t>::max();
  // The window holds 32-bit signed numbers, so both ends are clamped to the largest one instead of
  // wrapping to a negative value.
  const auto begin = static_cast<std::int32_t>(std::min(first_atom, kWindowLimit));
  const auto end = static_cast<std::int32_t>(std::min(first_atom + atom_count, kWindowLimit));
  smiles::CxExtensions extensions =
      smiles::parse_cx_extensions(cx, smiles::CxAtomWindow{begin, end});
  // Written before the checks, so that a diagnostic comes out on the failing paths too.
  smiles::write_cx_diagnostic(extensions);
  if (extensions.error) return std::unexpected(std::move(*extensions.error));
  if (!extensions.complete) {
    return std::unexpected(smiles::CxParseError{"failure parsing CXSMILES extensions", 0});
  }
  return extensions;
}

// The numbered steps depend on their order. Sections are cut after the text has its final form,
// inversion flags need both reactants and products, and the CX lowering needs all three roles for
// its offsets.
std::expected<Reaction, ReactionParseError> parse_reaction_smirks(std::string_view text,
                                                                  const ReactionParseParams& params,
                                                                  bool use_smiles) {
  // 1. The CX block runs from the first "|" (not at the start) to the end.
  std::string_view reaction_text = text;
  std::string_view cx_text;
  if (params.allow_cxsmiles) {
    const std::size_t bar = text.find('|');
    // A bar at position 0 would leave no reaction before it, so it is not taken as the start of a
    // CX block.
    if (bar != std::string_view::npos && bar > 0) {
      cx_text = text.substr(bar);
      while (!cx_text.empty() && smirks_ascii_space(cx_text.back())) cx_text.remove_suffix(1);
      reaction_text = text.substr(0, bar);
    }
  }
  // 2, 3. Two arrows at least.
  reaction_text = smirks_trim(reaction_text);
  if (reaction_text.empty()) return std::unexpected(ReactionParseError::Separators{0});
  std::string working(reaction_text);
  std::vector<std::uint64_t> arrows = find_reaction_arrows(working);
  // This early count still includes any ">" in a trailing name, so it can only reject; the count
  // that decides comes after the name is cut.
  if (arrows.size() < 2) return std::unexpected(ReactionParseError::Separators{arrows.size()});
  // 4. Blanks around arrows and dots go, last first so positions hold.
  for (auto it = arrows.rbegin(); it != arrows.rend(); ++it) strip_blanks_around(working, *it);
  std::vector<std::uint64_t> dots;
  for (std::size_t i = 0; i < working.size(); ++i) {
    if (working[i] == '.') dots.push_back(i);
  }
  for (auto it = dots.rbegin(); it != dots.rend(); ++it) strip_blanks_around(working, *it);
  // 5. A remaining blank starts a name.
  const std::size_t blank = working.find_first_of(" \t");
  if (blank != std::string::npos) working.resize(blank);
  // 6. Exactly two arrows.
  arrows = find_reaction_arrows(working);
  if (arrows.size() < 2) return std::unexpected(ReactionParseError::Separators{arrows.size()});
  if (arrows.size() > 2) return std::unexpected(ReactionParseError::MultiStep{arrows.size()});
  // The sections are views into `working`, which must not change from here on. For "A>>B" the
  // arrows are 1 and 2, and the agent section has length 2 - 1 - 1 = 0.
  const std::string_view whole = working;
  const std::string_view reactant_section = whole.substr(0, arrows[0]);
  const std::string_view agent_section = whole.substr(arrows[0] + 1, arrows[1] - arrows[0] - 1);
  const std::string_view product_section = whole.substr(arrows[1] + 1);
  // 7. Template texts.
  auto reactant_texts = split_template_texts(reactant_section);
  if (!reactant_texts) return std::unexpected(std::move(reactant_texts.error()));
  auto product_texts = split_template_texts(product_section);
  if (!product_texts) return std::unexpected(std::move(product_texts.error()));
  // 8, 9. Templates.
  Reaction reaction;
  for (std::size_t i = 0; i < reactant_texts->size(); ++i) {
    auto graph =
        parse_reaction_template((*reactant_texts)[i], params, use_smiles, ReactionRole::Reactant, i);
    if (!graph) return std::unexpected(std::move(graph.error()));
    reaction.reactant_templates.push_back(std::move(*graph));
  }
  for (std::size_t i = 0; i < product_texts->size(); ++i) {
    auto graph =
        parse_reaction_template((*product_texts)[i], params, use_smiles, ReactionRole::Product, i);
    if (!graph) return std::unexpected(std::move(graph.error()));
    reaction.product_templates.push_back(std::move(*graph));
  }
  // 10. Inversion flags.
  if (auto ok = assign_product_inversion_flags(reaction); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  // 11. Agents, one template per fragment.
  if (!agent_section.empty()) {
    // The section goes in as one text without being split at its dots, so an error in any agent is
    // reported with index 0 and the whole section's text.
    auto agents =
        parse_reaction_template(agent_section, params, use_smiles, ReactionRole::Agent, 0);
    if (!agents) return std::unexpected(std::move(agents.error()));
    // Has to run before the split: a bond without a number is numbered by its place among all the
    // section's bonds, which a single fragment no longer shows.
    if (!cx_text.empty()) number_agent_bonds_by_section(*agents);
    auto fragments = search::query_graph_fragments(*agents);
    if (!fragments) {
      return std::unexpected(ReactionParseError::AgentFragments{std::move(fragments.error())});
    }
    for (model::QueryGraph& fragment : *fragments) {
      if (!cx_text.empty()) number_fragment_bonds_from_zero(fragment);
      reaction.agent_templates.push_back(std::move(fragment));
    }
  }
  // The order in which the roles stand in the text, and so the order in which the CX block counts
  // their atoms.
  static constexpr ReactionRole kCxOrder[] = {ReactionRole::Reactant, ReactionRole::Agent,
                                              ReactionRole::Product};
  // 12. The CX block, one window per template.
  if (!cx_text.empty()) {
    // Both offsets run on across templates and roles. "CO>N>C" has the atom windows 0 to 2, 2 to 3
    // and 3 to 4, each without its end, and the bond offsets 0, 1 and 1.
    std::uint64_t atom_offset = 0;
    std::uint64_t bond_offset = 0;
    for (const ReactionRole role : kCxOrder) {
      std::vector<model::QueryGraph>& graphs = templates_of(reaction, role);
      for (std::size_t i = 0; i < graphs.size(); ++i) {
        model::QueryGraph& graph = graphs[i];
        auto window = parse_template_cx_window(cx_text, atom_offset, graph.atoms.size());
        if (!window) {
          return std::unexpected(ReactionParseError::CxParse{role, i, atom_offset, bond_offset,
                                                             std::move(window.error())});
        }
        if (auto ok = search::lower_cx_onto_reaction_template(graph, window->records, atom_offset,
                                                              bond_offset);
            !ok) {
          return std::unexpected(ReactionParseError::CxLowering{role, i, atom_offset, bond_offset,
                                                                std::move(ok.error())});
        }
        atom_offset += graph.atoms.size();
        bond_offset += graph.bonds.size();
      }
    }
  }
  // 13. The clean-up the template parses deferred.
  for (const ReactionRole role : kCxOrder) {
    std::vector<model::QueryGraph>& graphs = templates_of(reaction, role);
    for (std::size_t i = 0; i < graphs.size(); ++i) {
      if (auto ok = smarts::cleanup_after_parsing(graphs[i]); !ok) {
        return std::unexpected(ReactionParseError::ParserCleanup{role, i, std::move(ok.error())});
      }
    }
  }
  // Reached only when every step succeeded; on a failure the partly filled reaction is dropped and
  // the caller gets the error alone.
  reaction.implicit_properties = true;
  return reaction;
}

}  // namespace tarvex::reactions
