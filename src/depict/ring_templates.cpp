/*
 * Reads ring templates from text, one per line, and files them in a library keyed by atom count.
 * Each line is first parsed into a graph of atoms and bonds with one drawing point per atom; a
 * single-bonded topology is then built from that graph only to find its rings, which are stored
 * beside the query. Errors travel up as values, and the first bad line ends the whole load, so a
 * caller gets a full library or none. The built-in text goes through the same path, once per
 * process, and its result is shared.
 */
#include "depict/ring_templates.hpp"

#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "core/rings/ring_finding.hpp"
#include "model/topology.hpp"

namespace tarvex::embedded {
// Input of load_ring_templates. The extern matters: a const at namespace scope otherwise has
// internal linkage.
extern const std::string_view ring_templates_txt;
}  // namespace tarvex::embedded

namespace tarvex::depict {

namespace {

// Template lines use a small subset of SMARTS; what falls outside it is
// reported with the SMARTS reader's own error kinds.
smarts::SmartsParseError syntax_error(std::string message, std::size_t position) {
  // This error kind is built from text alone, so the position goes into the message; atom_error
  // passes it as a value of its own.
  return smarts::SmartsParseError::Parse{message + " at byte " + std::to_string(position)};
}

smarts::SmartsParseError atom_error(std::string detail, std::size_t position) {
  return smarts::SmartsParseError::InvalidAtomPrimitive{position, std::move(detail)};
}

// Returns a view into the same buffer, empty for blank text. Without the early return, substr
// would be given npos as its start and throw.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// "!#200" or "!#200&Dn": any atom, optionally with a fixed connection count.
std::expected<std::optional<std::uint8_t>, smarts::SmartsParseError> parse_atom(
    std::string_view body, std::size_t position) {
  // An empty optional is a success here: the atom sets no connection count. "!#200&D3" gives 3,
  // while "!#200&D" is refused because at least one digit must follow.
  constexpr std::string_view kAny = "!#200";
  if (!body.starts_with(kAny)) return std::unexpected(atom_error("unsupported atom", position));
  body.remove_prefix(kAny.size());
  if (body.empty()) return std::nullopt;
  if (!body.starts_with("&D") || body.size() < 3) {
    return std::unexpected(atom_error("unsupported atom primitive", position));
  }
  unsigned degree = 0;
  const auto digits = body.substr(2);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), degree);
  // The whole rest must be digits, and the range is checked before the narrowing cast, which would
  // turn 256 into 0.
  if (ec != std::errc() || end != digits.data() + digits.size() || degree > 255) {
    return std::unexpected(atom_error("bad connection count", position));
  }
  return static_cast<std::uint8_t>(degree);
}

// The field must be a number from end to end. from_chars skips no leading blanks and takes no plus
// sign, so "1.5, 2" fails on its second field; an empty field fails too.
std::expected<double, smarts::SmartsParseError> parse_number(std::string_view text,
                                                             std::size_t position) {
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(syntax_error("bad coordinate", position));
  }
  return value;
}

// "|(x,y,;x,y,;...)|": one point per atom.
std::expected<std::vector<Point2D>, smarts::SmartsParseError> parse_coordinates(
    std::string_view block, std::size_t offset) {
  if (!block.starts_with("|(") || !block.ends_with(")|") || block.size() < 4) {
    return std::unexpected(syntax_error("expected a coordinate block", offset));
  }
  std::string_view body = block.substr(2, block.size() - 4);
  std::vector<Point2D> points;
  // Byte offset of the current entry, used only in errors. It starts past the opening "|(" and
  // moves on by each entry's length plus its semicolon.
  std::size_t at = offset + 2;
  while (!body.empty()) {
    const auto end = body.find(';');
    const std::string_view entry = body.substr(0, end);
    std::array<std::string_view, 3> fields{};
    std::size_t count = 0;
    std::string_view rest = entry;
    // Splits off at most three fields. "1.5,0," gives "1.5", "0" and an empty third, which is
    // never read; "1.5" alone stops at one field and is refused below.
    while (count < 3) {
      const auto comma = rest.find(',');
      fields[count++] = rest.substr(0, comma);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    if (count < 2) return std::unexpected(syntax_error("incomplete coordinate", at));
    auto x = parse_number(fields[0], at);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = parse_number(fields[1], at);
    if (!y) return std::unexpected(std::move(y.error()));
    points.push_back({*x, *y});
    if (end == std::string_view::npos) break;
    // A semicolon at the very end leaves the body empty and ends the loop without adding a point.
    body.remove_prefix(end + 1);
    at += end + 1;
  }
  return points;
}

}  // namespace

// Walks the pattern once, numbering atoms in the order they are written. `previous` is the atom
// the next bond starts from, `branches` holds the atoms to return to, and `open` holds the first
// atom of each unclosed ring digit. For "[!#200]1~[!#200]~[!#200]~1" the bonds are 0-1 and 1-2,
// then 0-2 when the second 1 finds atom 0 waiting.
std::expected<TemplateQuery, smarts::SmartsParseError> parse_template_line(std::string_view line) {
  const auto split = line.find_first_of(" \t");
  const std::string_view pattern = line.substr(0, split);
  TemplateQuery query;
  std::optional<std::uint32_t> previous;
  std::vector<std::uint32_t> branches;
  std::array<std::optional<std::uint32_t>, 10> open{};
  bool bond_pending = false;
  auto add_bond = [&](std::uint32_t a, std::uint32_t b) {
    query.bonds.emplace_back(a, b);
    query.neighbours[a].push_back(b);
    query.neighbours[b].push_back(a);
  };
  for (std::size_t pos = 0; pos < pattern.size(); ++pos) {
    const char c = pattern[pos];
    if (c == '[') {
      const auto close = pattern.find(']', pos);
      if (close == std::string_view::npos) {
        return std::unexpected(smarts::SmartsParseError::UnclosedBracket{pos});
      }
      auto degree = parse_atom(pattern.substr(pos + 1, close - pos - 1), pos);
      if (!degree) return std::unexpected(std::move(degree.error()));
      // The new atom's index is the count so far. Both per-atom rows must grow before add_bond
      // runs, since it indexes neighbours by the new atom.
      const auto atom = static_cast<std::uint32_t>(query.required_degree.size());
      query.required_degree.push_back(*degree);
      query.neighbours.emplace_back();
      // Adjacent atoms are joined with or without a "~" between them; the flag only catches
      // misplaced or dangling bond signs.
      if (previous) add_bond(*previous, atom);
      previous = atom;
      bond_pending = false;
      // The loop's own increment then steps past the bracket.
      pos = close;
    } else if (c == '~') {
      if (!previous || bond_pending) return std::unexpected(syntax_error("misplaced bond", pos));
      bond_pending = true;
    } else if (c >= '0' && c <= '9') {
      if (!previous) return std::unexpected(syntax_error("ring closure without atom", pos));
      auto& slot = open[static_cast<std::size_t>(c - '0')];
      if (slot) {
        if (*slot == *previous) return std::unexpected(syntax_error("ring closure to itself", pos));
        add_bond(*slot, *previous);
        // Freeing the slot lets the same digit open another ring later in the pattern.
        slot.reset();
      } else {
        slot = *previous;
      }
      // A "~" written before a ring digit belongs to that closure, so it is used up here.
      bond_pending = false;
    } else if (c == '(') {
      if (!previous || bond_pending) return std::unexpected(syntax_error("misplaced branch", pos));
      branches.push_back(*previous);
    } else if (c == ')') {
      if (branches.empty() || bond_pending) {
        return std::unexpected(syntax_error("unmatched branch close", pos));
      }
      // The chain resumes at the atom before the branch: in "[!#200](~[!#200])~[!#200]" both later
      // atoms are bonded to atom 0.
      previous = branches.back();
      branches.pop_back();
    } else {
      return std::unexpected(syntax_error("unsupported character", pos));
    }
  }
  if (query.required_degree.empty()) return std::unexpected(syntax_error("empty pattern", 0));
  if (bond_pending || !branches.empty()) {
    return std::unexpected(syntax_error("unterminated pattern", pattern.size()));
  }
  for (const auto& slot : open) {
    if (slot) return std::unexpected(syntax_error("unclosed ring", pattern.size()));
  }
  // A line with no blank has no block, and the empty view is then refused by parse_coordinates, so
  // coordinates are mandatory.
  const std::string_view block = split == std::string_view::npos ? "" : trim(line.substr(split));
  auto points = parse_coordinates(block, pattern.size() + 1);
  if (!points) return std::unexpected(std::move(points.error()));
  // Points belong to atoms by position alone, so the counts have to agree.
  if (points->size() != query.atom_count()) {
    return std::unexpected(syntax_error("coordinate count differs from atom count", pattern.size()));
  }
  query.coordinates = std::move(*points);
  return query;
}

// Empty text gives an empty library, and a final newline adds no row. A blank line between
// templates is an error, as its pattern is empty. `index` counts lines from 0 and is reported with
// the error.
std::expected<RingTemplateLibrary, RingTemplateError> load_ring_templates_from_text(
    std::string_view text) {
  RingTemplateLibrary library;
  std::uint64_t index = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    auto query = parse_template_line(line);
    if (!query) {
      return std::unexpected(
          RingTemplateError(RingTemplateError::InvalidDefaultRow{index, std::move(query.error())}));
    }
    // A plain topology of the skeleton, for its rings.
    std::vector<model::Atom> atoms(query->atom_count());
    // Ids equal row positions, so the topology numbers atoms and bonds as the query does.
    for (std::size_t i = 0; i < atoms.size(); ++i) atoms[i].id = model::AtomId(i);
    std::vector<model::Bond> bonds(query->bonds.size());
    for (std::size_t i = 0; i < bonds.size(); ++i) {
      bonds[i].id = model::BondId(i);
      bonds[i].begin = model::AtomId(query->bonds[i].first);
      bonds[i].end = model::AtomId(query->bonds[i].second);
      // A template bond carries no order, so one is filled in for the topology.
      bonds[i].order = model::BondOrder::Single;
    }
    auto topology = model::topology_from_rows(std::move(atoms), std::move(bonds), {}, {});
    if (!topology) {
      return std::unexpected(
          RingTemplateError(RingTemplateError::InvalidTopology{index, std::move(topology.error())}));
    }
    // The query is moved out here; from now on only entry.query may be read.
    RingTemplate entry{std::move(*query), {}};
    core::init_ring_info(entry.ring_info, core::RingFindType::NotSearched,
                         topology->atoms.size(), topology->bonds.size());
    if (auto found = core::find_symmetrized_sssr(core::ring_graph_view(*topology),
                                                 entry.ring_info, true, false);
        !found) {
      return std::unexpected(RingTemplateError(
          RingTemplateError::RingInitialization{index, std::move(found.error())}));
    }
    // The key is read before push_back moves the entry. Templates of equal size stay in text
    // order.
    library[entry.query.atom_count()].push_back(std::move(entry));
    ++index;
  }
  return library;
}

// Parsing happens on the first call, and the static's initialization is thread-safe. A failure is
// kept as well: later calls return the same error without trying again. The pointer refers to that
// static, so callers don't own it.
std::expected<const RingTemplateLibrary*, RingTemplateError> load_ring_templates() {
  static const auto loaded = load_ring_templates_from_text(embedded::ring_templates_txt);
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace tarvex::depict
