#include "fingerprints/path_graph.hpp"

#include <algorithm>
#include <limits>

#include "core/graph/graph_view.hpp"
#include "core/graph/paths.hpp"
#include "core/graph/subgraphs.hpp"
#include "search/query_compatibility.hpp"

namespace tarvex::fingerprints {

namespace {

core::GraphView view_of(const PathGraph& graph) {
  if (const auto* const* topology = std::get_if<const model::TopologyBlock*>(&graph)) {
    return core::GraphView(**topology);
  }
  return core::GraphView(*std::get<const model::QueryGraph*>(graph));
}

std::expected<PathMap, PathFingerprintError> collect_bond_paths(
    const PathGraph& graph, const core::GraphView& view, std::uint32_t min_path,
    std::uint32_t max_path, bool use_hs, bool branched_paths, std::optional<std::uint64_t> root,
    const std::optional<std::vector<bool>>& ignore) {
  PathMap out;
  if (branched_paths) {
    core::SubgraphSearchParams params;
    params.rooted_at_atom = root;
    params.ignore_atoms = ignore;
    params.use_hs = use_hs;
    auto found = core::find_subgraphs_in_range(view, min_path, max_path, params);
    if (!found) return std::unexpected(PathFingerprintError::Paths{std::move(found.error())});
    for (auto& [length, sets] : *found) {
      if (!sets.empty()) out[length] = std::move(sets);
    }
    return out;
  }
  core::PathSearchParams params;
  params.rooted_at_atom = root;
  params.ignore_atoms = ignore;
  params.use_hs = use_hs;
  auto found = std::holds_alternative<const model::TopologyBlock*>(graph)
                   ? core::find_paths_in_range(*std::get<const model::TopologyBlock*>(graph), min_path,
                                               max_path, params)
                   : core::enumerate_graph_paths(view, min_path, max_path, params);
  if (!found) return std::unexpected(PathFingerprintError::Paths{std::move(found.error())});
  for (auto& [length, paths] : *found) {
    auto& list = out[length];
    list.reserve(paths.size());
    for (core::GraphPath& path : paths) {
      if (path.kind != core::PathKind::Bonds) {
        return std::unexpected(
            PathFingerprintError::InvalidArguments{"bond path enumeration returned atom path"});
      }
      list.push_back(std::move(path.indices));
    }
  }
  return out;
}

}  // namespace

std::expected<PathMap, PathFingerprintError> enumerate_fingerprint_paths(
    const PathGraph& graph, std::uint32_t min_path, std::uint32_t max_path, bool use_hs,
    bool branched_paths, const std::optional<std::vector<std::uint32_t>>& from_atoms,
    const std::optional<std::vector<std::uint8_t>>& ignore_flags) {
  if (min_path < 1 || min_path > max_path) {
    return std::unexpected(PathFingerprintError::InvalidArguments{"invalid path lengths"});
  }
  const std::uint64_t n = graph_atom_count(graph);
  std::optional<std::vector<bool>> ignore;
  if (ignore_flags) {
    if (ignore_flags->size() != n) {
      return std::unexpected(PathFingerprintError::InvalidArguments{"bad ignoreAtoms size"});
    }
    ignore.emplace(n, false);
    for (std::uint64_t a = 0; a < n; ++a) (*ignore)[a] = (*ignore_flags)[a] == 1;
  }
  const core::GraphView view = view_of(graph);
  // No path or set holds more bonds than the graph has: a longer maximum
  // finds nothing more, and the searches are not asked to make room for
  // lengths that cannot occur (a huge maximum would not fit their tables).
  // A linear search closes a ring only at its maximum length, so its maximum
  // stays one above the bond count: a ring of every bond is then not closed,
  // as with any longer maximum.
  const std::uint64_t longest = graph_bond_count(graph) + (branched_paths ? 0 : 1);
  const auto bound = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(longest, std::numeric_limits<std::uint32_t>::max()));
  const std::uint32_t reach = std::max(min_path, std::min(max_path, bound));
  if (!from_atoms) {
    return collect_bond_paths(graph, view, min_path, reach, use_hs, branched_paths, std::nullopt, ignore);
  }
  // The roots are a set: an atom listed again is searched once, in the place
  // of its first listing. Every root beyond the graph finds nothing; the
  // first of them (the last slot) stands for all.
  std::vector<std::uint32_t> roots;
  std::vector<char> listed(n + 1, 0);
  for (std::uint32_t root : *from_atoms) {
    char& seen = listed[std::min<std::uint64_t>(root, n)];
    if (seen) continue;
    seen = 1;
    roots.push_back(root);
  }
  std::vector<PathMap> runs;
  runs.reserve(roots.size());
  for (std::uint32_t root : roots) {
    auto run = collect_bond_paths(graph, view, min_path, reach, use_hs, branched_paths, root, ignore);
    if (!run) return std::unexpected(std::move(run.error()));
    runs.push_back(std::move(*run));
  }
  // Per length, the paths of the last root come first, each root's in the
  // order its search found them.
  PathMap merged;
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    for (auto& [length, paths] : *run) {
      auto& list = merged[length];
      list.insert(list.end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    }
  }
  return merged;
}

bool bond_predicate_is_complex(const model::BondPredicate& predicate) {
  using model::BondOrder;
  const auto single_or_aromatic = [](const model::BondPredicate& p) {
    if (!p.is_leaf()) return false;
    const auto* order = std::get_if<model::BondOrderLeaf>(&p.leaf);
    return order != nullptr && (order->order == BondOrder::Single || order->order == BondOrder::Aromatic);
  };
  if (predicate.is_leaf()) {
    if (std::holds_alternative<model::BondOrderLeaf>(predicate.leaf)) return false;
    if (const auto* in = std::get_if<model::BondOrderInLeaf>(&predicate.leaf)) {
      return !(in->orders.size() == 2 && in->orders[0] == BondOrder::Single &&
               in->orders[1] == BondOrder::Aromatic);
    }
    return true;
  }
  if (predicate.node == model::PredicateNode::Or && predicate.children.size() == 2) {
    return !(single_or_aromatic(predicate.children[0]) && single_or_aromatic(predicate.children[1]));
  }
  return true;
}

bool atom_predicate_is_complex_for_paths(const model::AtomPredicate& predicate, bool any_is_complex) {
  if (predicate.is_leaf()) {
    if (std::holds_alternative<model::AtomAnyLeaf>(predicate.leaf)) return any_is_complex;
    return !std::holds_alternative<model::AtomicNumberLeaf>(predicate.leaf) &&
           !std::holds_alternative<model::AtomTypeLeaf>(predicate.leaf);
  }
  if (predicate.node != model::PredicateNode::And) return true;
  bool has_element = false;
  for (const model::AtomPredicate& child : predicate.children) {
    if (search::atom_predicate_is_complex(child, has_element)) return true;
  }
  return !has_element;
}

}  // namespace tarvex::fingerprints
