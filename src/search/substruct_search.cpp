#include "search/substruct_search.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "base/interrupt.hpp"
#include "core/values/property_i32.hpp"
#include "smarts/stderr_lines.hpp"
#include "search/search_context.hpp"
#include "search/vf2.hpp"

namespace tarvex::search {
namespace {

constexpr std::string_view kInterruptedLine =
    "Substructure search was interrupted, result may not include all matches";
constexpr std::string_view kRootAtomProperty = "_queryRootAtom";

bool is_concrete(const model::QueryAtom& atom) {
  return atom.predicate_origin == model::PredicateOrigin::CarrierDerived;
}
bool derived_from_order(const model::QueryBond& bond) {
  return bond.predicate_origin == model::PredicateOrigin::CarrierDerived;
}

std::expected<void, SubstructError> check_graph_supported(const model::QueryGraph& graph);

template <class Leaf>
std::expected<void, SubstructError> check_tree(const model::PredicateTree<Leaf>& node,
                                               std::string_view function) {
  if (node.node != model::PredicateNode::Leaf) {
    for (const auto& child : node.children) {
      if (auto ok = check_tree(child, function); !ok) return ok;
    }
    return {};
  }
  if constexpr (std::is_same_v<Leaf, model::AtomPredicateLeaf>) {
    if (const auto* unsupported = std::get_if<model::AtomUnsupportedFeatureLeaf>(&node.leaf)) {
      return std::unexpected(SubstructError::Unsupported{unsupported->value, function});
    }
    if (const auto* recursive = std::get_if<model::RecursiveSmartsLeaf>(&node.leaf)) {
      if (recursive->query().query_graph) return check_graph_supported(*recursive->query().query_graph);
    }
  } else {
    if (const auto* unsupported = std::get_if<model::BondUnsupportedFeatureLeaf>(&node.leaf)) {
      return std::unexpected(SubstructError::Unsupported{unsupported->value, function});
    }
  }
  return {};
}

std::expected<void, SubstructError> check_graph_supported(const model::QueryGraph& graph) {
  for (const model::QueryAtom& atom : graph.atoms) {
    if (is_concrete(atom)) continue;
    if (auto ok = check_atom_predicate_supported(atom.predicate); !ok) return ok;
  }
  for (const model::QueryBond& bond : graph.bonds) {
    if (derived_from_order(bond)) continue;
    if (auto ok = check_bond_predicate_supported(bond.predicate); !ok) return ok;
  }
  return {};
}

// Whether the interrupt line was written during the current entry call.
struct RunControl {
  bool interrupt_reported = false;
};

std::expected<void, SubstructError> run_search(const MatchTarget& target,
                                               const model::QueryGraph& query,
                                               const model::Adjacency* compiled_rows,
                                               const SubstructMatchParams& params,
                                               const RecursionCache& cache,
                                               const PreparedTarget& prepared,
                                               std::vector<std::uint64_t>* mappings,
                                               std::uint64_t& accepted, RunControl& control) {
  const std::uint64_t nq = query.atoms.size();
  const std::uint64_t nt = target.atom_count();
  if (nq == 0 || nq > nt) return {};
  SeenMatchSet seen(nt);
  ErrorSlot errors;
  const TargetStereoGroupMap groups =
      build_target_stereo_group_map(target.stereo_groups, nt, params.use_enhanced_stereo);
  std::optional<model::Adjacency> built_rows;
  if (compiled_rows == nullptr) built_rows = query_neighbor_rows(query);
  const model::Adjacency& rows = compiled_rows != nullptr ? *compiled_rows : *built_rows;
  Vf2State state(rows, nq, target.topology->adjacency, nt);
  const SearchContext context{query, rows, target, params, &cache, prepared, groups, seen, errors};
  {
    const InterruptScope scope;
    if (mappings != nullptr) {
      vf2_search(state, context, params.max_matches, *mappings, accepted);
    } else {
      vf2_count_matches(state, context, params.max_matches, accepted);
    }
    if (!errors.error && interrupt_requested() && !control.interrupt_reported) {
      control.interrupt_reported = true;
      smarts::write_stderr_line(kInterruptedLine);
    }
  }
  if (errors.error) return std::unexpected(std::move(*errors.error));
  return {};
}

std::expected<void, SubstructError> prepare_recursive(const MatchTarget& target,
                                                       const model::AtomPredicate& node,
                                                       const SubstructMatchParams& params,
                                                       RecursionCache& cache,
                                                       const PreparedTarget* prepared,
                                                       RunControl& control) {
  if (node.node != model::PredicateNode::Leaf) {
    for (const auto& child : node.children) {
      if (auto ok = prepare_recursive(target, child, params, cache, prepared, control); !ok) {
        return ok;
      }
    }
    return {};
  }
  const auto* leaf = std::get_if<model::RecursiveSmartsLeaf>(&node.leaf);
  if (leaf == nullptr) return {};
  const model::RecursiveStructureQuery& recursive = leaf->query();
  const RecursionKey key = recursion_key(recursive);
  if (cache.contains(key)) return {};
  const std::uint64_t nt = target.atom_count();
  if (!recursive.query_graph) {
    cache.store(key, {});
    return {};
  }
  const model::QueryGraph& graph = *recursive.query_graph;
  SubstructMatchParams inner = params;
  inner.uniquify = false;
  inner.max_matches = std::max(params.max_matches, params.max_recursive_matches);
  for (const model::QueryAtom& atom : graph.atoms) {
    if (is_concrete(atom)) continue;
    if (auto ok = prepare_recursive(target, atom.predicate, inner, cache, prepared, control); !ok) {
      return ok;
    }
  }
  std::optional<PreparedTarget> assembled;
  if (prepared == nullptr) assembled.emplace(borrowed_prepared_target(target));
  std::vector<std::uint64_t> flat;
  std::uint64_t accepted = 0;
  if (auto ran = run_search(target, graph, nullptr, inner, cache,
                            prepared != nullptr ? *prepared : *assembled, &flat, accepted, control);
      !ran) {
    return ran;
  }
  const std::uint64_t width = graph.atoms.size();
  const model::PropertyValue* root_property = graph.props.get(kRootAtomProperty);
  std::vector<std::uint8_t> members(nt, 0);
  std::uint64_t counter = 0;
  for (std::uint64_t match = 0; match < accepted; ++match) {
    std::uint64_t root = 0;
    if (root_property != nullptr) {
      auto value = core::property_value_as_i32(*root_property);
      if (!value) {
        return std::unexpected(SubstructError::PropertyInteger{kRootAtomProperty, std::move(value.error())});
      }
      root = static_cast<std::uint32_t>(*value);
    }
    const std::uint64_t image =
        root < width ? flat[match * width + root] : kUnmatched;
    if (root < width && image != kUnmatched && image < nt) {
      members[image] = 1;
      ++counter;
    } else if (root_property != nullptr) {
      smarts::write_stderr_line("no match found for queryRootAtom");
    }
    if (inner.max_matches != 0 && counter == inner.max_matches) break;
  }
  cache.store(key, std::move(members));
  return {};
}

// The steps shared by every entry; `rows` are compiled rows or null.
std::expected<void, SubstructError> run_entry(const MatchTarget& target,
                                              const model::QueryGraph& query,
                                              const model::Adjacency* rows,
                                              const SubstructMatchParams& params,
                                              const PreparedTarget* prepared,
                                              std::vector<std::uint64_t>* mappings,
                                              std::uint64_t& accepted) {
  if (auto ok = check_graph_supported(query); !ok) return ok;
  const std::uint64_t nq = query.atoms.size();
  const std::uint64_t nt = target.atom_count();
  if (nt == 0 || nq == 0 || nq > nt) return {};
  // One scope over the preparation and the search: an interrupt during a
  // recursive pattern's search stops the main search too.
  const InterruptScope scope;
  RunControl control;
  RecursionCache cache;
  if (params.recursion_possible) {
    for (const model::QueryAtom& atom : query.atoms) {
      if (is_concrete(atom)) continue;
      if (auto ok = prepare_recursive(target, atom.predicate, params, cache, prepared, control);
          !ok) {
        return ok;
      }
    }
  }
  std::optional<PreparedTarget> assembled;
  if (prepared == nullptr) assembled.emplace(borrowed_prepared_target(target));
  return run_search(target, query, rows, params, cache,
                    prepared != nullptr ? *prepared : *assembled, mappings, accepted, control);
}

std::vector<AtomMap> split_maps(const std::vector<std::uint64_t>& flat, std::uint64_t accepted,
                                std::uint64_t width) {
  std::vector<AtomMap> maps;
  maps.reserve(accepted);
  for (std::uint64_t i = 0; i < accepted; ++i) {
    maps.emplace_back(flat.begin() + static_cast<std::ptrdiff_t>(i * width),
                      flat.begin() + static_cast<std::ptrdiff_t>((i + 1) * width));
  }
  return maps;
}

std::vector<MatchResult> to_results(const MatchTarget& target, const model::QueryGraph& query,
                                    const std::vector<std::uint64_t>& flat,
                                    std::uint64_t accepted) {
  const std::uint64_t width = query.atoms.size();
  std::vector<MatchResult> results;
  results.reserve(accepted);
  const model::Adjacency& adjacency = target.topology->adjacency;
  for (std::uint64_t i = 0; i < accepted; ++i) {
    MatchResult result;
    result.atom_mapping.assign(flat.begin() + static_cast<std::ptrdiff_t>(i * width),
                               flat.begin() + static_cast<std::ptrdiff_t>((i + 1) * width));
    result.bond_mapping.assign(query.bonds.size(), kUnmatched);
    for (std::size_t b = 0; b < query.bonds.size(); ++b) {
      const model::Bond& bond = query.bonds[b].bond;
      if (bond.begin.value >= width || bond.end.value >= width) continue;
      const std::uint64_t ta = result.atom_mapping[bond.begin.value];
      const std::uint64_t tb = result.atom_mapping[bond.end.value];
      if (ta == kUnmatched || tb == kUnmatched) continue;
      for (const auto& entry : model::adjacency_neighbors(adjacency, ta)) {
        if (entry.neighbor.value == tb) {
          result.bond_mapping[b] = entry.bond.value;
          break;
        }
      }
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace

PreparedTarget borrowed_prepared_target(const MatchTarget& target) {
  return PreparedTarget::borrowing(target.ring_info, target.topology->adjacency,
                                   target.valence_caches);
}

std::expected<void, SubstructError> check_atom_predicate_supported(
    const model::AtomPredicate& predicate) {
  return check_tree(predicate, "QueryAtom::Match");
}

std::expected<void, SubstructError> check_bond_predicate_supported(
    const model::BondPredicate& predicate) {
  return check_tree(predicate, "QueryBond::Match");
}

std::expected<void, SubstructError> prepare_recursive_queries(const MatchTarget& target,
                                                              const model::AtomPredicate& predicate,
                                                              const SubstructMatchParams& params,
                                                              RecursionCache& cache,
                                                              const PreparedTarget* prepared) {
  RunControl control;
  return prepare_recursive(target, predicate, params, cache, prepared, control);
}

std::expected<void, SubstructError> run_vf2_interruptible(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params,
    const RecursionCache& cache, const PreparedTarget& prepared,
    const model::Adjacency* query_rows, std::vector<AtomMap>& mappings) {
  mappings.clear();
  std::vector<std::uint64_t> flat;
  std::uint64_t accepted = 0;
  RunControl control;
  if (auto ran = run_search(target, query, query_rows, params, cache, prepared, &flat, accepted,
                            control);
      !ran) {
    return ran;
  }
  mappings = split_maps(flat, accepted, query.atoms.size());
  return {};
}

std::expected<std::vector<MatchResult>, SubstructError> find_substruct_matches(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params) {
  std::vector<std::uint64_t> flat;
  std::uint64_t accepted = 0;
  if (auto ran = run_entry(target, query, nullptr, params, nullptr, &flat, accepted); !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return to_results(target, query, flat, accepted);
}

std::expected<std::vector<MatchResult>, SubstructError> find_substruct_matches_prepared(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared) {
  std::vector<std::uint64_t> flat;
  std::uint64_t accepted = 0;
  if (auto ran = run_entry(target, query, nullptr, params, &prepared, &flat, accepted); !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return to_results(target, query, flat, accepted);
}

std::expected<std::vector<AtomMap>, SubstructError> find_query_atom_maps(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared) {
  std::vector<std::uint64_t> flat;
  std::uint64_t accepted = 0;
  if (auto ran = run_entry(target, query, nullptr, params, &prepared, &flat, accepted); !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return split_maps(flat, accepted, query.atoms.size());
}

std::expected<std::vector<AtomMap>, SubstructError> find_compiled_atom_maps(
    const MatchTarget& target, const CompiledQuery& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared) {
  std::vector<std::uint64_t> flat;
  std::uint64_t accepted = 0;
  if (auto ran = run_entry(target, query.query, &query.neighbor_rows, params, &prepared, &flat,
                           accepted);
      !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return split_maps(flat, accepted, query.query.atoms.size());
}

std::expected<std::vector<MatchResult>, SubstructError> substruct_matches_compiled(
    const MatchTarget& target, const CompiledQuery& query, const SubstructMatchParams& params,
    const PreparedTarget* prepared) {
  std::vector<std::uint64_t> flat;
  std::uint64_t accepted = 0;
  if (auto ran = run_entry(target, query.query, &query.neighbor_rows, params, prepared, &flat,
                           accepted);
      !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return to_results(target, query.query, flat, accepted);
}

std::expected<std::uint64_t, SubstructError> count_compiled_matches(
    const MatchTarget& target, const CompiledQuery& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared) {
  std::uint64_t accepted = 0;
  if (auto ran = run_entry(target, query.query, &query.neighbor_rows, params, &prepared, nullptr,
                           accepted);
      !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return accepted;
}

}  // namespace tarvex::search
