#include "descriptors/crippen.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <span>

#include "core/elements/valence.hpp"
#include "core/graph/ring_tables.hpp"
#include "core/hydrogens/hydrogens.hpp"
#include "core/rings/ring_info.hpp"
#include "descriptors/smarts_counts.hpp"
#include "search/predicates.hpp"
#include "search/substruct_search.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::embedded {
extern const std::string_view crippen_table_txt;
}

namespace tarvex::descriptors {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The data lines of the table text, by the line rules of the format.
std::vector<std::vector<std::string_view>> data_lines(std::string_view text) {
  std::vector<std::vector<std::string_view>> lines;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool header = number++ == 0;
    if (header || line.starts_with('#')) continue;
    std::vector<std::string_view> cells;
    while (true) {
      const std::size_t tab = line.find('\t');
      cells.push_back(line.substr(0, tab));
      if (tab == std::string_view::npos) break;
      line = line.substr(tab + 1);
    }
    lines.push_back(std::move(cells));
  }
  return lines;
}

// A pattern whose bonds form a tree, its atoms listed outward from the first
// one, each after its parent: it embeds with its first atom on a given
// target atom when its atoms can be placed one by one on distinct
// neighbours of their parents' images. Patterns with rings, recursion or
// rows matched by value are left to the search.
struct TreePattern {
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> parent;
  std::vector<std::uint32_t> parent_bond;
};

std::optional<TreePattern> tree_of(const search::CompiledQuery& pattern) {
  const model::QueryGraph& graph = pattern.query;
  const std::size_t n = graph.atoms.size();
  if (n == 0 || pattern.has_recursion || graph.bonds.size() + 1 != n) return std::nullopt;
  for (const auto& atom : graph.atoms) {
    if (atom.predicate_origin == model::PredicateOrigin::CarrierDerived) return std::nullopt;
  }
  for (const auto& bond : graph.bonds) {
    if (bond.predicate_origin == model::PredicateOrigin::CarrierDerived) return std::nullopt;
    if (bond.bond.begin.value >= n || bond.bond.end.value >= n) return std::nullopt;
  }
  TreePattern tree;
  tree.parent.assign(n, 0);
  tree.parent_bond.assign(n, 0);
  std::vector<bool> placed(n, false);
  tree.order.push_back(0);
  placed[0] = true;
  for (std::size_t next = 0; next < tree.order.size(); ++next) {
    const std::uint32_t atom = tree.order[next];
    for (std::size_t b = 0; b < graph.bonds.size(); ++b) {
      const auto& bond = graph.bonds[b].bond;
      std::uint64_t other = 0;
      if (bond.begin.value == atom) {
        other = bond.end.value;
      } else if (bond.end.value == atom) {
        other = bond.begin.value;
      } else {
        continue;
      }
      if (placed[other]) continue;
      placed[other] = true;
      tree.parent[other] = atom;
      tree.parent_bond[other] = static_cast<std::uint32_t>(b);
      tree.order.push_back(static_cast<std::uint32_t>(other));
    }
  }
  if (tree.order.size() != n) return std::nullopt;
  return tree;
}

struct CrippenTable {
  std::vector<CrippenRow> rows;
  std::vector<std::shared_ptr<const search::CompiledQuery>> patterns;
  std::vector<std::optional<TreePattern>> trees;
  std::optional<DescriptorError> failure;
};

// Whether the tree pattern embeds with its first atom on `root`; nothing
// when a predicate cannot be evaluated.
class TreeEmbedding {
 public:
  // `used` is one zero per target atom, left all zero again.
  TreeEmbedding(const search::CompiledQuery& pattern, const TreePattern& tree,
                const model::TopologyBlock& topology, const MatchSubject& subject,
                std::vector<char>& used)
      : pattern_(pattern), tree_(tree), topology_(topology), subject_(subject),
        image_(tree.order.size(), 0), used_(used) {}

  std::optional<bool> embeds(std::uint64_t root) {
    image_[0] = root;
    used_[root] = 1;
    const std::optional<bool> found = place(1);
    used_[root] = 0;
    return found;
  }

 private:
  std::optional<bool> place(std::size_t step) {
    if (step == tree_.order.size()) return true;
    const std::uint32_t q = tree_.order[step];
    const model::QueryAtom& query_atom = pattern_.query.atoms[q];
    const model::QueryBond& query_bond = pattern_.query.bonds[tree_.parent_bond[q]];
    const std::uint64_t from = image_[tree_.parent[q]];
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology_.adjacency, from)) {
      const std::uint64_t t = entry.neighbor.value;
      if (t >= used_.size() || used_[t] != 0 || entry.bond.value >= topology_.bonds.size()) continue;
      auto bond_ok = search::evaluate_bond_predicate(query_bond.predicate,
                                                     topology_.bonds[entry.bond.value],
                                                     subject_.prepared);
      if (!bond_ok) return std::nullopt;
      if (!*bond_ok) continue;
      if (q < pattern_.atom_codes.size() &&
          !pattern_.atom_codes[q].has(search::atom_code(topology_.atoms[t]))) {
        continue;
      }
      auto atom_ok = search::evaluate_atom_predicate(query_atom.predicate, topology_.atoms[t],
                                                     subject_.target, false, nullptr,
                                                     subject_.prepared);
      if (!atom_ok) return std::nullopt;
      if (!*atom_ok) continue;
      image_[q] = t;
      used_[t] = 1;
      const std::optional<bool> rest = place(step + 1);
      used_[t] = 0;
      if (!rest || *rest) return rest;
    }
    return false;
  }

  const search::CompiledQuery& pattern_;
  const TreePattern& tree_;
  const model::TopologyBlock& topology_;
  const MatchSubject& subject_;
  std::vector<std::uint64_t> image_;
  std::vector<char>& used_;
};

const CrippenTable& crippen_table() {
  static const CrippenTable* table = [] {
    auto* built = new CrippenTable();  // lives for the process
    auto rows = parse_crippen_table(embedded::crippen_table_txt);
    if (!rows) {
      built->failure = std::move(rows.error());
      return built;
    }
    built->rows = std::move(*rows);
    for (const CrippenRow& row : built->rows) {
      auto parsed = smarts::parse_smarts_query(row.smarts);
      built->patterns.push_back(
          parsed ? std::make_shared<const search::CompiledQuery>(
                       search::compile_query_graph(std::move(*parsed)))
                 : nullptr);
      built->trees.push_back(built->patterns.back() ? tree_of(*built->patterns.back())
                                                    : std::nullopt);
    }
    return built;
  }();
  return *table;
}

enum class RootScreen : std::uint8_t { None, Some, Undecided };

// Lists in `roots` the untyped atoms (ascending) that pass the test of the
// pattern's first atom.
RootScreen screen_roots(const search::CompiledQuery& pattern, const model::TopologyBlock& topology,
                        std::span<const std::uint32_t> untyped, const MatchSubject& subject,
                        std::vector<std::uint32_t>& roots) {
  roots.clear();
  // A root matched by its row rather than by a predicate is left to the
  // search.
  if (pattern.query.atoms.empty() ||
      pattern.query.atoms[0].predicate_origin == model::PredicateOrigin::CarrierDerived) {
    return RootScreen::Undecided;
  }
  const model::AtomPredicate& root = pattern.query.atoms[0].predicate;
  const search::ElementCodes* codes =
      pattern.atom_codes.empty() ? nullptr : &pattern.atom_codes.front();
  for (std::uint32_t atom : untyped) {
    // The element codes a predicate admits rule out most atoms before it runs.
    if (codes != nullptr && !codes->has(search::atom_code(topology.atoms[atom]))) continue;
    auto holds = search::evaluate_atom_predicate(root, topology.atoms[atom], subject.target, false,
                                                 nullptr, subject.prepared);
    if (!holds) return RootScreen::Undecided;
    if (*holds) roots.push_back(atom);
  }
  return roots.empty() ? RootScreen::None : RootScreen::Some;
}

// The contributions of every atom of a topology, typed by the table.
// Atoms already typed by the caller (`known`, one flag per atom, its
// contributions already in `out`) are skipped.
std::expected<CrippenContributions, DescriptorError> type_atoms(
    const model::TopologyBlock& topology, const core::RingInfo& rings,
    const ValenceRowsView& valence, std::optional<CrippenContributions> known = std::nullopt,
    std::vector<bool> known_flags = {}) {
  constexpr std::string_view kFunction = "crippen_cold_kernel";
  const CrippenTable& table = crippen_table();
  if (table.failure) return std::unexpected(*table.failure);
  const std::size_t atom_count = topology.atoms.size();
  CrippenContributions out = known ? std::move(*known)
                                   : CrippenContributions{std::vector<double>(atom_count, 0.0),
                                                          std::vector<double>(atom_count, 0.0)};
  if (atom_count == 0) return out;
  auto subject = prepare_subject(kFunction, topology, &rings, valence);
  if (!subject) return std::unexpected(std::move(subject.error()));
  search::SubstructMatchParams params;
  params.max_matches = 1000;
  params.max_recursive_matches = 1000;
  params.uniquify = false;
  std::vector<bool> typed = known_flags.size() == atom_count ? std::move(known_flags)
                                                              : std::vector<bool>(atom_count, false);
  std::vector<std::uint32_t> untyped;
  for (std::uint32_t atom = 0; atom < atom_count; ++atom) {
    if (!typed[atom]) untyped.push_back(atom);
  }
  // The element codes still untyped: a row whose first atom admits none of
  // them is skipped without looking at any atom.
  const auto codes_of = [&]() {
    search::ElementCodes codes;
    for (std::uint32_t atom : untyped) codes.add(search::atom_code(topology.atoms[atom]));
    return codes;
  };
  search::ElementCodes untyped_codes = codes_of();
  std::vector<std::uint32_t> roots;
  std::vector<char> scratch(atom_count, 0);
  // The limit of 1000 matches cannot bind below 1000 atoms.
  const bool below_limit = atom_count <= params.max_matches;
  const std::size_t rows = std::min(table.rows.size(), table.patterns.size());
  for (std::size_t k = 0; k < rows && !untyped.empty(); ++k) {
    const CrippenRow& row = table.rows[k];
    if (!table.patterns[k]) {
      return std::unexpected(DescriptorError::MissingCrippenDefaultPattern{row.row});
    }
    const search::CompiledQuery& pattern = *table.patterns[k];
    if (!pattern.atom_codes.empty() && !pattern.atom_codes.front().intersects(untyped_codes)) {
      continue;
    }
    // Only the pattern's first atom is typed: a row none of whose possible
    // roots is still untyped cannot type anything. A root test that cannot
    // be decided here is left to the search, which reports it.
    const RootScreen screen = screen_roots(pattern, topology, untyped, *subject, roots);
    if (screen == RootScreen::None) continue;
    bool any_typed = false;
    const auto type_atom = [&](std::uint64_t atom) {
      if (atom >= atom_count || typed[atom]) return;
      typed[atom] = true;
      out.logp[atom] = row.logp;
      out.mr[atom] = row.mr;
      any_typed = true;
    };
    bool done = false;
    if (screen == RootScreen::Some && below_limit) {
      if (pattern.atom_count == 1 && !pattern.has_recursion) {
        // A one-atom pattern types its roots without a search.
        for (std::uint32_t atom : roots) type_atom(atom);
        done = true;
      } else if (table.trees[k]) {
        // A tree pattern is matched root by root; below the match limit
        // this types exactly the roots the search would.
        TreeEmbedding embedding(pattern, *table.trees[k], topology, *subject, scratch);
        std::vector<std::uint32_t> found;
        done = true;
        for (std::uint32_t atom : roots) {
          const std::optional<bool> embeds = embedding.embeds(atom);
          if (!embeds) {
            done = false;
            break;
          }
          if (*embeds) found.push_back(atom);
        }
        if (done) {
          for (std::uint32_t atom : found) type_atom(atom);
        }
      }
    }
    if (!done) {
      // The search need not place the first atom elsewhere than on the
      // screened roots.
      search::SubstructMatchParams row_params = params;
      if (screen == RootScreen::Some && below_limit) {
        for (std::uint32_t atom : roots) scratch[atom] = 1;
        row_params.extra_atom_check = std::make_shared<const search::ExtraAtomCheck>(
            [&scratch](const model::QueryGraph&, std::size_t query_atom, std::size_t,
                       const search::MatchTarget&, std::size_t target_atom) {
              return query_atom != 0 || (target_atom < scratch.size() && scratch[target_atom] != 0);
            });
      }
      auto maps = search::find_compiled_atom_maps(subject->target, pattern, row_params,
                                                  subject->prepared);
      for (std::uint32_t atom : roots) scratch[atom] = 0;
      if (!maps) {
        return std::unexpected(
            search_failure(kFunction, DescriptorSearchError::Match{std::move(maps.error())}));
      }
      for (const search::AtomMap& match : *maps) {
        if (!match.empty()) type_atom(match.front());
      }
    }
    if (any_typed) {
      std::erase_if(untyped, [&](std::uint32_t atom) { return typed[atom]; });
      untyped_codes = codes_of();
    }
  }
  return out;
}

double sum_in_order(const std::vector<double>& values) {
  double total = 0.0;
  for (double value : values) total += value;
  return total;
}

// The contributions of a copy of the molecule whose hydrogens are atoms.
std::expected<CrippenContributions, DescriptorError> contributions_with_hydrogens(
    const DescriptorInput& input) {
  constexpr std::string_view kFunction = "crippen_totals";
  // The heavy atoms type as they do on the molecule itself: no row tests
  // explicit degree or valence, the hydrogen counts include hydrogen atoms,
  // and the context atoms of the rows exclude hydrogen. Only the added
  // hydrogens are typed on the copy.
  auto heavy = type_atoms(input.topology, *input.ring_info, input.valence);
  if (!heavy) return std::unexpected(std::move(heavy.error()));
  // The molecule's prepared rows stand for the lenient assignment the
  // hydrogen addition would otherwise make first, and the rows it returns
  // for the copy stand for a second assignment.
  core::ValenceRows rows;
  rows.explicit_valence.assign(input.valence.explicit_valence.begin(),
                               input.valence.explicit_valence.end());
  rows.implicit_hydrogens.assign(input.valence.implicit_hydrogens.begin(),
                                 input.valence.implicit_hydrogens.end());
  auto added = core::add_hydrogens(input.topology, input.coordinates, input.properties,
                                   core::AddHsParams{}, nullptr, std::move(rows));
  if (!added) return std::unexpected(DescriptorError::Hydrogens{kFunction, std::move(added.error())});
  const model::TopologyBlock& topology = added->topology;
  auto rings = core::ring_info_from_rings(topology.atoms.size(), topology.bonds.size(),
                                          input.ring_info->atom_rings,
                                          input.ring_info->bond_rings);
  if (!rings) return std::unexpected(ring_failure(kFunction, std::move(rings.error())));
  const core::ValenceRows* valences = &added->valences;
  std::optional<core::ValenceRows> assigned;
  if (valences->explicit_valence.size() != topology.atoms.size() ||
      valences->implicit_hydrogens.size() != topology.atoms.size()) {
    auto computed =
        core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
    if (!computed) {
      return std::unexpected(DescriptorError::Unsupported{kFunction, computed.error().message()});
    }
    assigned = std::move(*computed);
    valences = &*assigned;
  }
  const std::size_t original = input.topology.atoms.size();
  const std::size_t total = topology.atoms.size();
  heavy->logp.resize(total, 0.0);
  heavy->mr.resize(total, 0.0);
  std::vector<bool> known(total, false);
  std::fill(known.begin(), known.begin() + static_cast<std::ptrdiff_t>(std::min(original, total)),
            true);
  return type_atoms(topology, *rings, view_of(*valences), std::move(*heavy), std::move(known));
}

}  // namespace

std::optional<double> parse_crippen_number(std::string_view cell) {
  std::string_view body = cell;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (body.size() >= 3 && equals_ignoring_case(body.substr(0, 3), "nan")) {
    const std::string_view rest = body.substr(3);
    if (rest.empty() || (rest.front() == '(' && rest.back() == ')')) {
      return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    }
    return std::nullopt;
  }
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (error != std::errc{} || end != body.data() + body.size()) return std::nullopt;
  return sign * value;
}

std::expected<std::vector<CrippenRow>, DescriptorError> parse_crippen_table(std::string_view text) {
  std::vector<CrippenRow> rows;
  for (const auto& cells : data_lines(text)) {
    CrippenRow row;
    row.row = static_cast<std::uint32_t>(rows.size());
    row.type = cells.empty() ? std::string() : std::string(cells[0]);
    row.smarts = cells.size() > 1 ? std::string(cells[1]) : std::string();
    const std::string_view logp = cells.size() > 2 ? cells[2] : std::string_view{};
    auto parsed = parse_crippen_number(logp);
    if (!parsed) {
      return std::unexpected(DescriptorError::CrippenParamNumeric{"logP", std::string(logp)});
    }
    row.logp = *parsed;
    row.mr = cells.size() > 3 ? parse_crippen_number(cells[3]).value_or(0.0) : 0.0;
    rows.push_back(std::move(row));
  }
  return rows;
}

const std::vector<CrippenRow>& crippen_table_rows() { return crippen_table().rows; }

std::expected<CrippenContributions, DescriptorError> crippen_contributions(
    const DescriptorInput& input, bool force, DescriptorQueryCache& cache) {
  std::optional<std::vector<double>>& logp = list_slot(cache, slot::kCrippenLogp);
  std::optional<std::vector<double>>& mr = list_slot(cache, slot::kCrippenMr);
  const std::size_t atom_count = input.topology.atoms.size();
  if (!force && logp) {
    if (!mr) {
      return std::unexpected(DescriptorError::MissingCrippenMrContributions{"crippen_contributions"});
    }
    if (logp->size() == atom_count && mr->size() == atom_count) {
      return CrippenContributions{*logp, *mr};
    }
  }
  auto typed = type_atoms(input.topology, *input.ring_info, input.valence);
  if (!typed) return std::unexpected(std::move(typed.error()));
  logp = typed->logp;
  mr = typed->mr;
  return std::move(*typed);
}

std::expected<CrippenTotals, DescriptorError> crippen_totals(const DescriptorInput& input,
                                                             bool include_hydrogens, bool force,
                                                             DescriptorQueryCache& cache) {
  std::optional<double>& logp_total = scalar_slot(cache, slot::kCrippenLogpTotal);
  std::optional<double>& mr_total = scalar_slot(cache, slot::kCrippenMrTotal);
  if (!force && logp_total) {
    if (!mr_total) return std::unexpected(DescriptorError::MissingCrippenMr{"crippen_totals"});
    return CrippenTotals{*logp_total, *mr_total};
  }
  auto contributions = include_hydrogens ? contributions_with_hydrogens(input)
                                         : crippen_contributions(input, force, cache);
  if (!contributions) return std::unexpected(std::move(contributions.error()));
  const CrippenTotals totals{sum_in_order(contributions->logp), sum_in_order(contributions->mr)};
  logp_total = totals.logp;
  mr_total = totals.mr;
  return totals;
}

}  // namespace tarvex::descriptors
