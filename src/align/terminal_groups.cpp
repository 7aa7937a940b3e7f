// Conjugated terminal groups: in a carboxylate, nitro group or amidine the
// two terminal O or N on one atom are equivalent, yet the graph draws one
// single- and one double-bonded (and may charge one). Matches of a molecule
// onto a copy of itself then miss the swapped assignment unless the query
// lets the two swap.
#include "align/align.hpp"
#include "search/substruct_search.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::align {
namespace {

// A terminal O or N (one explicit neighbour) single-bonded to an atom that
// is double-bonded to another terminal O or N, or the other way round, and
// that atom.
constexpr std::string_view kTerminalGroupSmarts =
    "[O,N;D1;$([O,N;D1]-[*]=[O,N;D1]),$([O,N;D1]=[*]-[O,N;D1])]~[*]";

// Parsed and compiled once per process, on first use (a failed parse is
// kept and reported on every call).
const std::expected<search::CompiledQuery, smarts::SmartsParseError>& terminal_group_pattern() {
  static const std::expected<search::CompiledQuery, smarts::SmartsParseError> pattern =
      []() -> std::expected<search::CompiledQuery, smarts::SmartsParseError> {
    auto parsed = smarts::parse_smarts_query(kTerminalGroupSmarts);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return search::compile_query_graph(std::move(*parsed));
  }();
  return pattern;
}

bool terminal_atom(const model::TopologyBlock& topology, std::uint64_t atom) {
  const std::uint8_t element = topology.atoms[atom].atomic_number;
  const model::Adjacency& adjacency = topology.adjacency;
  return (element == 7 || element == 8) && adjacency.offsets[atom + 1] - adjacency.offsets[atom] == 1;
}

// Whether some atom holds a terminal O or N by a single bond and another by
// a double bond: the pattern can match nowhere else, and most molecules
// have no such atom, so the search is spared.
bool may_hold_terminal_pair(const model::TopologyBlock& topology) {
  const model::Adjacency& adjacency = topology.adjacency;
  for (std::uint64_t centre = 0; centre < topology.atoms.size(); ++centre) {
    bool single = false;
    bool double_bond = false;
    for (std::uint64_t k = adjacency.offsets[centre]; k < adjacency.offsets[centre + 1]; ++k) {
      const model::AdjacencyEntry& entry = adjacency.entries[k];
      if (!terminal_atom(topology, entry.neighbor.value)) continue;
      const model::BondOrder order = topology.bonds[entry.bond.value].order;
      single = single || order == model::BondOrder::Single;
      double_bond = double_bond || order == model::BondOrder::Double;
    }
    if (single && double_bond) return true;
  }
  return false;
}

bool aliphatic_terminal_atom(const model::TopologyBlock& topology, std::uint64_t atom) {
  return terminal_atom(topology, atom) && !topology.atoms[atom].body.is_aromatic;
}

// Marks the terminal atoms a of every chain a-c-b (a's bond of order
// `first`, c's bond to b of order `second`, b another terminal atom).
void mark_chain_roots(const model::TopologyBlock& topology, model::BondOrder first, model::BondOrder second,
                      std::vector<std::uint8_t>& roots) {
  const model::Adjacency& adjacency = topology.adjacency;
  for (std::uint64_t a = 0; a < topology.atoms.size(); ++a) {
    if (!aliphatic_terminal_atom(topology, a)) continue;
    const model::AdjacencyEntry& to_centre = adjacency.entries[adjacency.offsets[a]];
    if (topology.bonds[to_centre.bond.value].order != first) continue;
    const std::uint64_t c = to_centre.neighbor.value;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, c)) {
      const std::uint64_t b = entry.neighbor.value;
      if (b == a || b == c || topology.bonds[entry.bond.value].order != second) continue;
      if (!aliphatic_terminal_atom(topology, b)) continue;
      roots[a] = 1;
      break;
    }
  }
}

// The (terminal, centre) matches of the pattern, as its search returns them,
// read off the graph: a terminal atom heads a single-double or a
// double-single chain to another terminal atom, and its one neighbour is the
// centre. Nothing when the atom ids are not their positions (the pattern's
// tests read atoms by id): the search answers then.
std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> terminal_group_matches(
    const model::TopologyBlock& topology) {
  const std::size_t n = topology.atoms.size();
  for (std::size_t atom = 0; atom < n; ++atom) {
    if (topology.atoms[atom].id.value != atom) return std::nullopt;
  }
  std::vector<std::uint8_t> roots(n, 0);
  if (n >= 3) {
    mark_chain_roots(topology, model::BondOrder::Single, model::BondOrder::Double, roots);
    mark_chain_roots(topology, model::BondOrder::Double, model::BondOrder::Single, roots);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> matches;
  for (std::uint64_t a = 0; a < n; ++a) {
    if (roots[a] != 0) matches.emplace_back(a, topology.adjacency.entries[topology.adjacency.offsets[a]].neighbor.value);
  }
  return matches;
}

}  // namespace

std::expected<model::QueryGraph, AlignmentError> symmetrize_terminal_groups(model::QueryGraph query,
                                                                            const AlignMolecule& molecule) {
  const auto& pattern = terminal_group_pattern();
  if (!pattern) return std::unexpected(AlignmentError(AlignmentError::QueryParse{pattern.error()}));
  // No limits: every terminal group of a large molecule is loosened.
  search::SubstructMatchParams params;
  params.max_matches = 0;
  params.uniquify = true;
  params.recursion_possible = true;
  params.max_recursive_matches = 0;
  params.num_threads = 1;
  const model::TopologyBlock& topology = *molecule.topology;
  if (!may_hold_terminal_pair(topology)) return query;
  auto matches = terminal_group_matches(topology);
  if (!matches) {
    const search::MatchTarget target = search::match_target_of(topology, molecule.coordinates, molecule.ring_info);
    auto found = search::substruct_matches_compiled(target, *pattern, params, nullptr);
    if (!found) return std::unexpected(AlignmentError(AlignmentError::Matching{std::move(found.error())}));
    matches.emplace();
    for (const search::MatchResult& match : *found) matches->emplace_back(match.atom_mapping[0], match.atom_mapping[1]);
  }
  for (const auto& [terminal, centre] : *matches) {
    std::optional<std::uint64_t> bond;
    const model::Adjacency& adjacency = topology.adjacency;
    for (std::uint64_t k = adjacency.offsets[terminal]; k < adjacency.offsets[terminal + 1]; ++k) {
      if (adjacency.entries[k].neighbor.value == centre) {
        bond = adjacency.entries[k].bond.value;
        break;
      }
    }
    if (!bond || *bond >= query.bonds.size() || terminal >= query.atoms.size()) {
      return std::unexpected(
          AlignmentError(AlignmentError::TerminalGroupSymmetrization{"could not find expected terminal bond"}));
    }
    query.atoms[terminal].body.formal_charge = 0;
    const model::Bond& original = topology.bonds[*bond];
    model::QueryBond row;
    row.bond.id = original.id;
    row.bond.begin = original.begin;
    row.bond.end = original.end;
    row.predicate = model::BondPredicate::of(
        model::BondOrderInLeaf{{model::BondOrder::Single, model::BondOrder::Double}});
    row.predicate_origin = model::PredicateOrigin::Explicit;
    query.bonds[*bond] = std::move(row);
  }
  return query;
}

}  // namespace tarvex::align
