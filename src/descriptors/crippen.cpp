#include "descriptors/crippen.hpp"

#include <algorithm>
#include <array>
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
#include "descriptors/rooted_match.hpp"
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

// A pattern whose bonds form a tree embeds with its first atom on a given
// target atom when its atoms can be placed one by one, in the tree's order,
// on distinct neighbours of their parents' images. Patterns with rings,
// recursion or rows matched by value are left to the search.
using TreePattern = QueryTree;

std::optional<TreePattern> tree_of(const search::CompiledQuery& pattern) {
  const model::QueryGraph& graph = pattern.query;
  if (pattern.has_recursion) return std::nullopt;
  for (const auto& atom : graph.atoms) {
    if (atom.predicate_origin == model::PredicateOrigin::CarrierDerived) return std::nullopt;
  }
  for (const auto& bond : graph.bonds) {
    if (bond.predicate_origin == model::PredicateOrigin::CarrierDerived) return std::nullopt;
  }
  return query_tree(graph);
}

// The rows whose first atom can be a hydrogen, in table order, as the
// built-in table has them, with the pattern atoms (bit per atom index) that
// a second hydrogen on the same parent satisfies. Every bond next to a
// hydrogen in them is a plain single bond test and the first atom is
// "[#1]", so a hydrogen that is not an atom of the topology can be typed
// from its parent alone.
struct HydrogenRowShape {
  std::string_view smarts;
  std::uint8_t sibling_atoms;
};
constexpr std::array<HydrogenRowShape, 9> kHydrogenRowShapes{{
    {"[#1][#6,#1]", 0b10},
    {"[#1]O[CX4,c]", 0},
    {"[#1]O[!#6;!#7;!#8;!#16]", 0b100},
    {"[#1][!#6;!#7;!#8]", 0b10},
    {"[#1][#7]", 0},
    {"[#1]O[#7]", 0},
    {"[#1]OC=[#6,#7,O,S]", 0},
    {"[#1]O[O,S]", 0},
    {"[#1]", 0},
}};

struct HydrogenRow {
  std::size_t row = 0;
  std::uint8_t sibling_atoms = 0;
};

struct CrippenTable {
  std::vector<CrippenRow> rows;
  std::vector<std::shared_ptr<const search::CompiledQuery>> patterns;
  std::vector<std::optional<TreePattern>> trees;
  // Empty when the table's hydrogen rows are not those above: hydrogens are
  // then typed on a copy whose hydrogens are atoms.
  std::vector<HydrogenRow> hydrogen_rows;
  // By atom code, the rows whose first atom can take an atom of that code,
  // in table order; empty when some row is not of the form an atom can be
  // typed by alone (a missing pattern, recursion, a first atom matched by
  // row): the table is then applied row by row.
  std::vector<std::vector<std::uint32_t>> rows_by_code;
  std::optional<DescriptorError> failure;
};

std::vector<std::vector<std::uint32_t>> rows_by_code_of(const CrippenTable& table) {
  constexpr std::size_t kCodes = 8 * 64;
  std::vector<std::vector<std::uint32_t>> by_code(kCodes);
  for (std::size_t k = 0; k < table.rows.size(); ++k) {
    const auto& pattern = table.patterns[k];
    if (!pattern || pattern->has_recursion || pattern->query.atoms.empty() ||
        pattern->query.atoms[0].predicate_origin == model::PredicateOrigin::CarrierDerived ||
        (pattern->atom_count != 1 && !table.trees[k])) {
      return {};
    }
    for (std::uint32_t code = 0; code < kCodes; ++code) {
      if (pattern->atom_codes.empty() || pattern->atom_codes.front().has(code)) {
        by_code[code].push_back(static_cast<std::uint32_t>(k));
      }
    }
  }
  return by_code;
}

// The hydrogen rows of a table, or nothing when they differ from the
// shapes above (or a row before the last of them could also root on a
// hydrogen).
std::vector<HydrogenRow> hydrogen_rows_of(const CrippenTable& table) {
  model::Atom hydrogen;
  hydrogen.atomic_number = 1;
  const std::uint32_t code = search::atom_code(hydrogen);
  std::vector<HydrogenRow> found;
  for (std::size_t k = 0; k < table.rows.size() && found.size() < kHydrogenRowShapes.size(); ++k) {
    const auto& pattern = table.patterns[k];
    if (!pattern) return {};
    if (!pattern->atom_codes.empty() && !pattern->atom_codes.front().has(code)) continue;
    const HydrogenRowShape& shape = kHydrogenRowShapes[found.size()];
    if (table.rows[k].smarts != shape.smarts || pattern->has_recursion || !table.trees[k] ||
        pattern->atom_codes.size() != pattern->query.atoms.size()) {
      return {};
    }
    found.push_back(HydrogenRow{k, shape.sibling_atoms});
  }
  if (found.size() != kHydrogenRowShapes.size()) return {};
  return found;
}

// Whether the tree pattern embeds with its first atom on `root`; nothing
// when a predicate cannot be evaluated.
class TreeEmbedding {
 public:
  // `used` is one zero per target atom, left all zero again.
  TreeEmbedding(const search::CompiledQuery& pattern, const TreePattern& tree,
                const model::TopologyBlock& topology, const MatchSubject& subject,
                std::vector<char>& used)
      : pattern_(pattern), tree_(tree), topology_(topology), subject_(subject), used_(used) {}

  std::optional<bool> embeds(std::uint64_t root) {
    if (tree_.order.size() > image_.size()) return std::nullopt;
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
  // Table patterns are small: their images fit on the stack.
  std::array<std::uint64_t, 16> image_{};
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
    built->hydrogen_rows = hydrogen_rows_of(*built);
    built->rows_by_code = rows_by_code_of(*built);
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
    std::vector<bool> known_flags = {}, const MatchSubject* prepared = nullptr) {
  constexpr std::string_view kFunction = "crippen_cold_kernel";
  const CrippenTable& table = crippen_table();
  if (table.failure) return std::unexpected(*table.failure);
  const std::size_t atom_count = topology.atoms.size();
  CrippenContributions out = known ? std::move(*known)
                                   : CrippenContributions{std::vector<double>(atom_count, 0.0),
                                                          std::vector<double>(atom_count, 0.0)};
  if (atom_count == 0) return out;
  std::optional<MatchSubject> own_subject;
  if (prepared == nullptr) {
    auto made = prepare_subject(kFunction, topology, &rings, valence);
    if (!made) return std::unexpected(std::move(made.error()));
    own_subject = std::move(*made);
    prepared = &*own_subject;
  }
  const MatchSubject* subject = prepared;
  search::SubstructMatchParams params;
  params.max_matches = kMaxPatternMatches;
  params.max_recursive_matches = kMaxPatternMatches;
  params.uniquify = false;
  std::vector<bool> typed = known_flags.size() == atom_count ? std::move(known_flags)
                                                              : std::vector<bool>(atom_count, false);
  std::vector<std::uint32_t> untyped;
  for (std::uint32_t atom = 0; atom < atom_count; ++atom) {
    if (!typed[atom]) untyped.push_back(atom);
  }
  // With no limit on the matches every row types exactly the atoms it
  // embeds on as its first atom, so each atom takes the first row, among
  // those whose first atom admits its code, that embeds on it.
  if (!table.rows_by_code.empty()) {
    std::vector<char> used(atom_count, 0);
    bool decided = true;
    for (std::uint32_t atom : untyped) {
      const model::Atom& row_atom = topology.atoms[atom];
      const std::uint32_t code = search::atom_code(row_atom);
      if (code >= table.rows_by_code.size()) {
        decided = false;
        break;
      }
      for (std::uint32_t k : table.rows_by_code[code]) {
        const search::CompiledQuery& pattern = *table.patterns[k];
        auto holds = search::evaluate_atom_predicate(pattern.query.atoms[0].predicate, row_atom,
                                                     subject->target, false, nullptr,
                                                     subject->prepared);
        if (!holds) {
          decided = false;
          break;
        }
        if (!*holds) continue;
        if (pattern.atom_count != 1) {
          TreeEmbedding embedding(pattern, *table.trees[k], topology, *subject, used);
          const std::optional<bool> embeds = embedding.embeds(atom);
          if (!embeds) {
            decided = false;
            break;
          }
          if (!*embeds) continue;
        }
        out.logp[atom] = table.rows[k].logp;
        out.mr[atom] = table.rows[k].mr;
        break;
      }
      if (!decided) break;
    }
    if (decided) return out;
    // A test this cannot decide is left to the row-by-row typing, which
    // starts over from the caller's contributions.
    for (std::uint32_t atom : untyped) {
      out.logp[atom] = 0.0;
      out.mr[atom] = 0.0;
    }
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
    if (screen == RootScreen::Some) {
      if (pattern.atom_count == 1 && !pattern.has_recursion) {
        // A one-atom pattern types its roots without a search.
        for (std::uint32_t atom : roots) type_atom(atom);
        done = true;
      } else if (table.trees[k]) {
        // A tree pattern is matched root by root, which types exactly the
        // roots the search would.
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
      if (screen == RootScreen::Some) {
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

// Whether a hydrogen row embeds with its first atom on a hydrogen that is
// not an atom of the topology: bonded to `parent` only, next to `siblings`
// more such hydrogens on the same parent. Nothing when a test cannot be
// evaluated.
class VirtualHydrogenEmbedding {
 public:
  VirtualHydrogenEmbedding(const search::CompiledQuery& pattern, const TreePattern& tree,
                           std::uint8_t sibling_atoms, const model::TopologyBlock& topology,
                           const MatchSubject& subject)
      : pattern_(pattern), tree_(tree), sibling_atoms_(sibling_atoms), topology_(topology),
        subject_(subject) {}

  std::optional<bool> embeds(std::uint64_t parent, std::uint32_t siblings) {
    if (tree_.order.size() > image_.size()) return std::nullopt;
    parent_ = parent;
    siblings_ = siblings;
    image_[0] = kHydrogen;
    return place(1, 0);
  }

 private:
  static constexpr std::int64_t kHydrogen = -1;  // the hydrogen being typed
  static constexpr std::int64_t kSibling = -2;   // another hydrogen of the parent

  bool used(std::size_t step, std::int64_t atom) const {
    for (std::size_t k = 0; k < step; ++k) {
      if (image_[tree_.order[k]] == atom) return true;
    }
    return false;
  }

  std::optional<bool> atom_holds(std::uint32_t q, std::uint64_t atom) const {
    if (!pattern_.atom_codes[q].has(search::atom_code(topology_.atoms[atom]))) return false;
    auto holds = search::evaluate_atom_predicate(pattern_.query.atoms[q].predicate,
                                                 topology_.atoms[atom], subject_.target, false,
                                                 nullptr, subject_.prepared);
    if (!holds) return std::nullopt;
    return *holds;
  }

  std::optional<bool> place(std::size_t step, std::uint32_t siblings_used) {
    if (step == tree_.order.size()) return true;
    const std::uint32_t q = tree_.order[step];
    const std::int64_t from = image_[tree_.parent[q]];
    if (from == kSibling) return false;  // its one neighbour, the parent, is placed
    if (from == kHydrogen) {
      if (used(step, static_cast<std::int64_t>(parent_))) return false;
      auto holds = atom_holds(q, parent_);
      if (!holds || !*holds) return holds;
      image_[q] = static_cast<std::int64_t>(parent_);
      return place(step + 1, siblings_used);
    }
    const auto from_atom = static_cast<std::uint64_t>(from);
    const model::QueryBond& query_bond = pattern_.query.bonds[tree_.parent_bond[q]];
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology_.adjacency, from_atom)) {
      const std::uint64_t t = entry.neighbor.value;
      if (t >= topology_.atoms.size() || entry.bond.value >= topology_.bonds.size()) continue;
      if (used(step, static_cast<std::int64_t>(t))) continue;
      auto bond_ok = search::evaluate_bond_predicate(
          query_bond.predicate, topology_.bonds[entry.bond.value], subject_.prepared);
      if (!bond_ok) return std::nullopt;
      if (!*bond_ok) continue;
      auto atom_ok = atom_holds(q, t);
      if (!atom_ok) return std::nullopt;
      if (!*atom_ok) continue;
      image_[q] = static_cast<std::int64_t>(t);
      const std::optional<bool> rest = place(step + 1, siblings_used);
      if (!rest || *rest) return rest;
    }
    if (from_atom == parent_ && siblings_used < siblings_ && q < 8 &&
        ((sibling_atoms_ >> q) & 1u) != 0) {
      image_[q] = kSibling;
      return place(step + 1, siblings_used + 1);
    }
    return false;
  }

  const search::CompiledQuery& pattern_;
  const TreePattern& tree_;
  std::uint8_t sibling_atoms_;
  const model::TopologyBlock& topology_;
  const MatchSubject& subject_;
  std::array<std::int64_t, 8> image_{};
  std::uint64_t parent_ = 0;
  std::uint32_t siblings_ = 0;
};

double sum_in_order(const std::vector<double>& values) {
  double total = 0.0;
  for (double value : values) total += value;
  return total;
}

// The contributions of a copy of the molecule whose hydrogens are atoms.
std::expected<CrippenContributions, DescriptorError> contributions_on_hydrogen_copy(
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
                                          input.ring_info->atom_rings.to_nested(),
                                          input.ring_info->bond_rings.to_nested());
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

// The contributions of the molecule's atoms followed by those of its
// hydrogens (parent by parent, in atom order), the hydrogens typed from
// their parents without a copy of the molecule. Nothing where the copy is
// needed: a molecule with hydrogen or dummy atoms, rows the copy would fail
// on, a test that cannot be evaluated, or a table whose hydrogen rows are
// not the built-in ones.
std::optional<std::expected<CrippenContributions, DescriptorError>> contributions_from_parents(
    const DescriptorInput& input) {
  constexpr std::string_view kFunction = "crippen_cold_kernel";
  const CrippenTable& table = crippen_table();
  if (table.failure || table.hydrogen_rows.empty() || input.ring_info == nullptr) {
    return std::nullopt;
  }
  const model::TopologyBlock& topology = input.topology;
  const std::size_t atom_count = topology.atoms.size();
  if (input.valence.implicit_hydrogens.size() != atom_count ||
      input.valence.explicit_valence.size() != atom_count) {
    return std::nullopt;
  }
  std::vector<std::uint32_t> counts(atom_count, 0);
  std::size_t total = atom_count;
  for (std::size_t atom = 0; atom < atom_count; ++atom) {
    const model::Atom& row = topology.atoms[atom];
    if (row.atomic_number <= 1) return std::nullopt;
    std::uint32_t count = row.body.explicit_hydrogens;
    if (!row.body.no_implicit) {
      const std::int32_t implicit = input.valence.implicit_hydrogens[atom];
      if (implicit < 0 || implicit > std::numeric_limits<std::int8_t>::max()) return std::nullopt;
      count += static_cast<std::uint32_t>(implicit);
    }
    if (count > std::numeric_limits<std::uint8_t>::max()) return std::nullopt;
    counts[atom] = count;
    total += count;
  }
  auto subject = prepare_subject(kFunction, topology, input.ring_info, input.valence);
  if (!subject) return std::unexpected(std::move(subject.error()));
  auto typed =
      type_atoms(topology, *input.ring_info, input.valence, std::nullopt, {}, &*subject);
  if (!typed) return std::unexpected(std::move(typed.error()));
  typed->logp.reserve(total);
  typed->mr.reserve(total);
  for (std::size_t atom = 0; atom < atom_count; ++atom) {
    if (counts[atom] == 0) continue;
    std::optional<std::size_t> row;
    for (const HydrogenRow& candidate : table.hydrogen_rows) {
      VirtualHydrogenEmbedding embedding(*table.patterns[candidate.row],
                                         *table.trees[candidate.row], candidate.sibling_atoms,
                                         topology, *subject);
      const std::optional<bool> embeds = embedding.embeds(atom, counts[atom] - 1);
      if (!embeds) return std::nullopt;
      if (*embeds) {
        row = candidate.row;
        break;
      }
    }
    const double logp = row ? table.rows[*row].logp : 0.0;
    const double mr = row ? table.rows[*row].mr : 0.0;
    typed->logp.insert(typed->logp.end(), counts[atom], logp);
    typed->mr.insert(typed->mr.end(), counts[atom], mr);
  }
  return typed;
}

std::expected<CrippenContributions, DescriptorError> contributions_with_hydrogens(
    const DescriptorInput& input) {
  if (auto fast = contributions_from_parents(input)) return std::move(*fast);
  return contributions_on_hydrogen_copy(input);
}

}  // namespace

std::expected<CrippenTotals, DescriptorError> crippen_totals_on_hydrogen_copy(
    const DescriptorInput& input) {
  auto contributions = contributions_on_hydrogen_copy(input);
  if (!contributions) return std::unexpected(std::move(contributions.error()));
  return CrippenTotals{sum_in_order(contributions->logp), sum_in_order(contributions->mr)};
}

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
