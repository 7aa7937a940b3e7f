/*
 * Searches one target for a query graph and returns atom maps, match results, a count or a yes or
 * no. The find, count and general existence entries meet in run_entry, which refuses unsupported
 * predicates, searches the recursive patterns innermost first into a cache, and then calls
 * run_search for the query itself. That order matters, because the main search is handed the
 * finished cache. Accepted mappings travel as one flat array, one image per query atom for each
 * match, and are cut up only at the end. Counts and existence questions may first try a cheaper
 * search over the target's records.
 */
#include "search/substruct_search.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "base/interrupt.hpp"
#include "core/values/property_i32.hpp"
#include "smarts/stderr_lines.hpp"
#include "search/query_screen.hpp"
#include "search/screen_search.hpp"
#include "search/search_context.hpp"
#include "search/vf2.hpp"

namespace tarvex::search {
namespace {

constexpr std::string_view kInterruptedLine =
    "Substructure search was interrupted, result may not include all matches";
constexpr std::string_view kRootAtomProperty = "_queryRootAtom";

// The predicate tree of such an atom is not walked: both the support check and the preparation of
// recursive patterns pass over it.
bool substruct_is_concrete(const model::QueryAtom& atom) {
  return atom.predicate_origin == model::PredicateOrigin::CarrierDerived;
}
bool substruct_derived_from_order(const model::QueryBond& bond) {
  return bond.predicate_origin == model::PredicateOrigin::CarrierDerived;
}

// Walks the tree depth first and returns the first unsupported leaf as an error naming `function`.
// A recursive leaf leads back to check_query_graph_supported, so a fault deep inside a nested
// pattern is found before any search starts. A recursive leaf without a graph passes, since
// prepare_recursive gives it an empty entry.
template <class Leaf>
std::expected<void, SubstructError> check_tree(const model::PredicateTree<Leaf>& node,
                                               std::string_view function) {
  // The kind of inner node is not looked at: an unsupported leaf fails the whole tree, even where
  // a sibling branch alone could have decided the predicate.
  if (node.node != model::PredicateNode::Leaf) {
    for (const auto& child : node.children) {
      if (auto ok = check_tree(child, function); !ok) return ok;
    }
    return {};
  }
  // std::get_if does not compile for a type its variant lacks, so each kind of tree is asked only
  // about its own leaves.
  if constexpr (std::is_same_v<Leaf, model::AtomPredicateLeaf>) {
    if (const auto* unsupported = std::get_if<model::AtomUnsupportedFeatureLeaf>(&node.leaf)) {
      return std::unexpected(SubstructError::Unsupported{unsupported->value, function});
    }
    if (const auto* recursive = std::get_if<model::RecursiveSmartsLeaf>(&node.leaf)) {
      if (recursive->query().query_graph) return check_query_graph_supported(*recursive->query().query_graph);
    }
  } else {
    if (const auto* unsupported = std::get_if<model::BondUnsupportedFeatureLeaf>(&node.leaf)) {
      return std::unexpected(SubstructError::Unsupported{unsupported->value, function});
    }
  }
  return {};
}

// The interrupt scope of one entry call, shared by its recursive patterns'
// searches and its main search, so that an interrupt stops them all; and
// whether the interrupt line was written.
struct RunControl {
  LazyInterruptScope interrupt;
  // Set by the first run_search that sees the interrupt, so the line is written once however many
  // pattern searches of the same call are cut short.
  bool interrupt_reported = false;
};

// A query as an entry searches it: the graph, and what compilation worked
// out for it (absent for a graph searched as it is).
struct QueryForm {
  // The graph and the pointers below are borrowed and must outlive the form. Where rows, codes or
  // demands are null, run_search works them out when it needs them; where the compiled tests are
  // null, it goes without them.
  const model::QueryGraph& graph;
  const model::Adjacency* rows = nullptr;
  const std::vector<ElementCodes>* codes = nullptr;
  const std::vector<CodeDemand>* demands = nullptr;
  const std::optional<SubstructError>* unsupported = nullptr;
  const std::vector<AtomTest>* atom_tests = nullptr;
  const std::vector<BondTest>* bond_tests = nullptr;
  // True unless compilation knows better: for a plain graph, run_entry has to walk the predicates
  // to find out.
  bool may_recurse = true;
  // When set, `unsupported` must not be null, because run_entry then reads it instead of checking
  // the graph.
  bool compiled = false;
  // Counted in atom order (ordered_count_matches): no hook can observe it.
  bool ordered = false;
  // The compiled forms of the recursive patterns of its predicates.
  std::span<const CompiledPattern> patterns{};
};

// Whether skipping a search that cannot match changes nothing the search
// would report (no hook to call, no predicate that could fail).
bool screen_allowed(const MatchTarget& target, const SubstructMatchParams& params,
                    const PreparedTarget& prepared) {
  // A pending interrupt turns screening off because the early returns in run_search come before
  // the place where the interrupt line is written; a screened search would end without it.
  const TargetSummary* summary = prepared.summary();
  return summary != nullptr && summary->complete && !params.extra_atom_check &&
         !params.extra_bond_check && !params.use_query_query_matches &&
         !target.atomic_number_overrides && !interrupt_requested();
}

// Whether candidate pairs may be rejected by the element codes and degrees
// of the target's records: the default atom test decides them (no
// overriding hook, no query-versus-query test) over the rows' own atomic
// numbers, no predicate could have failed, and the records are those of the
// rows and adjacency the search reads.
bool facts_filter_pairs(const MatchTarget& target, const SubstructMatchParams& params,
                        const PreparedTarget& prepared) {
  // The adjacency is compared by address, so an equal copy counts as different and merely loses
  // the filter. A hook that adds to the default atom check leaves the filter on, but one that
  // overrides it turns it off, since such a hook could accept a pair whose element codes disagree.
  const TargetSummary* summary = prepared.summary();
  return summary != nullptr && summary->facts_usable &&
         &prepared.adjacency() == &target.topology->adjacency &&
         prepared.atom_facts().size() == target.atom_count() &&
         !(params.extra_atom_check && params.extra_atom_check_overrides_default_check) &&
         !params.use_query_query_matches && !target.atomic_number_overrides;
}

// Whether the compiled atom tests give the atom pairs' answers: besides the
// above, nothing else takes part in the pair check (chirality, a hook,
// property keys, a target that is a query).
bool atom_tests_decide(const MatchTarget& target, const SubstructMatchParams& params) {
  // This does not repeat the tests of facts_filter_pairs, so a true result counts only where that
  // one holds as well. Both callers ask it first.
  return !params.use_chirality && !params.extra_atom_check && params.atom_properties.empty() &&
         target.query_rows == nullptr;
}

// The same of the bond tests, over the same usable records.
bool bond_tests_decide(const MatchTarget& target, const SubstructMatchParams& params) {
  // The aromatic options change which bonds may pair up, and the compiled tests belong to the
  // query, not to the parameters of one search, so either option sends bond pairs to the full
  // check.
  return !params.use_chirality && !params.use_query_query_matches && !params.extra_bond_check &&
         !params.aromatic_matches_conjugated && !params.aromatic_matches_single_or_double &&
         params.bond_properties.empty() && target.query_rows == nullptr;
}

// Screens, picks the fastest search the parameters allow, and runs it. A null `mappings` asks for
// a count alone. `cache` must already hold the recursive patterns of the query. The early returns
// leave `accepted` untouched, so callers start it at zero.
std::expected<void, SubstructError> run_search(const MatchTarget& target, const QueryForm& form,
                                               const SubstructMatchParams& params,
                                               const RecursionCache& cache,
                                               const PreparedTarget& prepared,
                                               std::vector<std::uint64_t>* mappings,
                                               std::uint64_t& accepted, RunControl& control) {
  const model::QueryGraph& query = form.graph;
  const std::uint64_t nq = query.atoms.size();
  const std::uint64_t nt = target.atom_count();
  // Query atoms map to distinct target atoms, so 7 of them cannot fit into 6. An empty query
  // yields no match here, not one empty match.
  if (nq == 0 || nq > nt) return {};
  const std::vector<ElementCodes>* compiled_codes = form.codes;
  const std::vector<CodeDemand>* compiled_demands = form.demands;
  std::vector<ElementCodes> computed_codes;
  std::vector<CodeDemand> computed_demands;
  if (screen_allowed(target, params, prepared)) {
    if (compiled_codes == nullptr) {
      computed_codes = query_atom_codes(query);
      compiled_codes = &computed_codes;
      // Demands are derived from codes, so they are dropped together with the missing codes and
      // built again from the new ones below.
      compiled_demands = nullptr;
    }
    const TargetSummary& summary = *prepared.summary();
    // Returning here, before the scratch is leased and the stereo map built, is what makes a
    // screened target cheap.
    if (query_cannot_match(*compiled_codes, summary.codes)) return {};
    // Demands are compared with per-code counts, which cannot be used after an overflow; then the
    // code screen above is the only one.
    if (!summary.counts.overflow) {
      if (compiled_demands == nullptr) {
        computed_demands = code_demands(*compiled_codes);
        compiled_demands = &computed_demands;
      }
      if (demands_unmet(*compiled_demands, summary.counts)) return {};
    }
  }
  const AtomFacts* atom_facts = nullptr;
  const ElementCodes* atom_codes = nullptr;
  const AtomTest* atom_tests = nullptr;
  const BondTest* bond_tests = nullptr;
  BondFacts bond_facts;
  // Codes can still be missing here, when screening was not allowed and the query was not
  // compiled; the pair checks then get no records at all. The compiled tests are handed over only
  // inside this block, because they read those same records. computed_codes lives to the end of
  // the function, so the pointer into it stays valid.
  if (compiled_codes != nullptr && facts_filter_pairs(target, params, prepared)) {
    atom_facts = prepared.atom_facts().data();
    atom_codes = compiled_codes->data();
    if (form.atom_tests != nullptr && atom_tests_decide(target, params)) {
      atom_tests = form.atom_tests->data();
    }
    if (form.bond_tests != nullptr && bond_tests_decide(target, params)) {
      bond_tests = form.bond_tests->data();
      bond_facts = prepared.bond_facts(target.topology->bonds);
    }
  }
  // The lease must last as long as the search state and the context that refer to it. Nested
  // patterns have finished their searches before the pattern or query that uses them starts, so
  // the searches of one call lease the scratch in turn.
  const SearchScratchLease scratch;
  // Clears what an earlier search left behind and sizes the set for this target's atoms.
  scratch->seen.reset(nt);
  // The searches below return nothing, so a failing check leaves its error in this slot, which is
  // read once they are done.
  ErrorSlot errors;
  const TargetStereoGroupMap groups =
      build_target_stereo_group_map(target.stereo_groups, nt, params.use_enhanced_stereo);
  // Keeps the rows alive for the whole function when the form brings none, as `rows` is only a
  // reference.
  std::optional<model::Adjacency> built_rows;
  if (form.rows == nullptr) built_rows = query_neighbor_rows(query);
  const model::Adjacency& rows = form.rows != nullptr ? *form.rows : *built_rows;
  const SearchContext context{query,      rows,          target,     params,     &cache,
                              prepared,   groups,        scratch->seen, errors, &control.interrupt,
                              atom_facts, atom_codes,    atom_tests, bond_tests, bond_facts};
  // The two shortcuts only count, so a caller that wants mappings always gets the general search.
  // The single-atom case is asked first, and so also takes ordered queries of one atom.
  if (mappings == nullptr && single_atom_count_allowed(query, params)) {
    single_atom_count_matches(context, params.max_matches, accepted);
  } else if (mappings == nullptr && form.ordered) {
    ordered_count_matches(context, *scratch, params.max_matches, accepted);
  } else {
    Vf2State state(rows, nq, target.topology->adjacency, nt, *scratch);
    if (mappings != nullptr) {
      vf2_search(state, context, params.max_matches, *mappings, accepted);
    } else {
      vf2_count_matches(state, context, params.max_matches, accepted);
    }
  }
  // An interrupt is not a failure: the matches found so far stand and the line tells the user they
  // may be incomplete. An error takes precedence, and then no line is written.
  if (!errors.error && interrupt_requested() && !control.interrupt_reported) {
    control.interrupt_reported = true;
    smarts::write_stderr_line(kInterruptedLine);
  }
  if (errors.error) return std::unexpected(std::move(*errors.error));
  return {};
}

// The values are matched to the fields of QueryForm by position, and the neighbouring flags are
// all bool, so swapping two of them would still compile. In order they say that the query may
// recurse, that it is compiled, and that it is not counted in atom order. The form points into
// `query`, which must outlive it.
QueryForm form_of(const CompiledQuery& query) {
  return {query.query,         &query.neighbor_rows, &query.atom_codes,
          &query.code_demands, &query.unsupported,   &query.atom_tests,
          &query.bond_tests,   query.has_recursion,  true,
          false,               query.recursive_patterns};
}

// `patterns`: the compiled forms of the recursive patterns the tree may
// hold (a pattern without one is searched as its graph).
std::expected<void, SubstructError> prepare_recursive(const MatchTarget& target,
                                                       const model::AtomPredicate& node,
                                                       const SubstructMatchParams& params,
                                                       RecursionCache& cache,
                                                       const PreparedTarget* prepared,
                                                       RunControl& control,
                                                       std::span<const CompiledPattern> patterns) {
  // Each child is visited whatever the operator, so that a pattern has its cache entry even in a
  // branch that evaluation might skip.
  if (node.node != model::PredicateNode::Leaf) {
    for (const auto& child : node.children) {
      if (auto ok = prepare_recursive(target, child, params, cache, prepared, control, patterns);
          !ok) {
        return ok;
      }
    }
    return {};
  }
  const auto* leaf = std::get_if<model::RecursiveSmartsLeaf>(&node.leaf);
  if (leaf == nullptr) return {};
  const model::RecursiveStructureQuery& recursive = leaf->query();
  const RecursionKey key = recursion_key(recursive);
  // A pattern that occurs under several atoms is searched once; later occurrences find its entry
  // here.
  if (cache.contains(key)) return {};
  const std::uint64_t nt = target.atom_count();
  if (!recursive.query_graph) {
    // Stores an empty entry, so that the key counts as prepared though there is nothing to search.
    cache.store(key, {});
    return {};
  }
  const model::QueryGraph& graph = *recursive.query_graph;
  const CompiledQuery* compiled = compiled_pattern(patterns, &graph);
  const QueryForm form = compiled != nullptr ? form_of(*compiled) : QueryForm{graph};
  SubstructMatchParams inner = params;
  // Two matches over the same atoms can have different roots, and each root must be recorded. A
  // two-atom pattern on target atoms 3 and 4 maps as (3,4) and (4,3); dropping one as a duplicate
  // would lose atom 3 or atom 4 from the members.
  inner.uniquify = false;
  // A small limit on the outer search must not cut the set of roots short: with max_matches 1 and
  // max_recursive_matches 1000, the pattern is searched for up to 1000 matches.
  inner.max_matches = std::max(params.max_matches, params.max_recursive_matches);
  // Patterns nested in this one come first, since its own search below reads their entries from
  // the cache.
  for (const model::QueryAtom& atom : graph.atoms) {
    if (substruct_is_concrete(atom)) continue;
    if (auto ok = prepare_recursive(target, atom.predicate, inner, cache, prepared, control,
                                    form.patterns);
        !ok) {
      return ok;
    }
  }
  std::optional<PreparedTarget> assembled;
  if (prepared == nullptr) assembled.emplace(borrowed_prepared_target(target));
  std::vector<std::uint64_t> flat;
  std::uint64_t accepted = 0;
  if (auto ran = run_search(target, form, inner, cache,
                            prepared != nullptr ? *prepared : *assembled, &flat, accepted, control);
      !ran) {
    return ran;
  }
  const std::uint64_t width = graph.atoms.size();
  const model::PropertyValue* root_property = graph.props.get(kRootAtomProperty);
  // One byte per target atom, set when some match of the pattern puts its root on that atom.
  std::vector<std::uint8_t> members(nt, 0);
  std::uint64_t counter = 0;
  for (std::uint64_t match = 0; match < accepted; ++match) {
    std::uint64_t root = 0;
    // Without the property the root is query atom 0. The value is read inside the loop, so one
    // that is not an integer is an error only if the pattern matched at all.
    if (root_property != nullptr) {
      auto value = core::property_value_as_i32(*root_property);
      if (!value) {
        return std::unexpected(SubstructError::PropertyInteger{kRootAtomProperty, std::move(value.error())});
      }
      // A negative value wraps to a large one: -1 becomes 4294967295, which fails the test against
      // `width` below and never indexes the array.
      root = static_cast<std::uint32_t>(*value);
    }
    // Matches lie one after another, `width` images each: for match 2 of a three-atom pattern with
    // root 1, this reads flat[7].
    const std::uint64_t image =
        root < width ? flat[match * width + root] : kUnmatched;
    if (root < width && image != kUnmatched && image < nt) {
      members[image] = 1;
      // Counts matches, not distinct atoms: two matches rooted on target atom 4 add two here but
      // set a single byte.
      ++counter;
    } else if (root_property != nullptr) {
      smarts::write_stderr_line("no match found for queryRootAtom");
    }
    if (inner.max_matches != 0 && counter == inner.max_matches) break;
  }
  cache.store(key, std::move(members));
  return {};
}


// The steps shared by every entry.
std::expected<void, SubstructError> run_entry(const MatchTarget& target, const QueryForm& query,
                                              const SubstructMatchParams& params,
                                              const PreparedTarget* prepared,
                                              std::vector<std::uint64_t>* mappings,
                                              std::uint64_t& accepted) {
  // A compiled query brings its verdict along, so the trees are walked on each call only for a
  // plain graph.
  if (query.compiled) {
    if (*query.unsupported) return std::unexpected(**query.unsupported);
  } else if (auto ok = check_query_graph_supported(query.graph); !ok) {
    return ok;
  }
  const std::uint64_t nq = query.graph.atoms.size();
  const std::uint64_t nt = target.atom_count();
  // Tested before the recursive patterns are prepared, so that a query too large for the target
  // does not pay for their searches.
  if (nt == 0 || nq == 0 || nq > nt) return {};
  RunControl control;
  RecursionCache cache;
  // Recursive patterns are prepared with the same `control` as the main search, so both share one
  // interrupt scope and one interrupt line.
  if (params.recursion_possible && query.may_recurse) {
    for (const model::QueryAtom& atom : query.graph.atoms) {
      if (substruct_is_concrete(atom)) continue;
      if (auto ok = prepare_recursive(target, atom.predicate, params, cache, prepared, control,
                                      query.patterns);
          !ok) {
        return ok;
      }
    }
  }
  std::optional<PreparedTarget> assembled;
  // The caller gave no prepared target, so a borrowing one is assembled for the main search;
  // `assembled` keeps it alive until run_search returns.
  if (prepared == nullptr) assembled.emplace(borrowed_prepared_target(target));
  return run_search(target, query, params, cache, prepared != nullptr ? *prepared : *assembled,
                    mappings, accepted, control);
}

// `flat` must hold at least accepted * width images. With two matches of width 3, the maps are the
// ranges [0, 3) and [3, 6).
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

// The search yields atom images only, so each bond image is recovered here from the images of its
// two ends. The bond mapping follows the order of the query's bonds and holds kUnmatched where no
// target bond was found.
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
      // Scans the neighbours of one end for the other: if query atoms 0 and 1 map to 5 and 2, the
      // bond 0-1 gets the index stored with neighbour 2 in the row of atom 5.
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

// Whether a compiled query matches at all, answered by the existence search
// over the target's records (screen_search.hpp) when nothing but the atom and
// bond tests takes part; nothing when it cannot answer. The element-code
// screens run first, as in the general search.
std::optional<std::uint64_t> screen_answer(const MatchTarget& target, const CompiledQuery& query,
                                           const SubstructMatchParams& params,
                                           const PreparedTarget& prepared) {
  // The screening query is optional and is read unchecked, so callers make sure it exists.
  const ScreeningQuery& screening = *query.screening;
  // facts_filter_pairs also establishes that the summary is not null, which the lines below rely
  // on. Parameters with a cancel go to the general search, as the existence search is given only
  // the interrupt scope.
  if (!screening.plan.decided || query.unsupported || query.has_recursion ||
      params.use_generic_matchers || params.cancel || interrupt_requested() ||
      !facts_filter_pairs(target, params, prepared) || !atom_tests_decide(target, params) ||
      !bond_tests_decide(target, params)) {
    return std::nullopt;
  }
  const TargetSummary& summary = *prepared.summary();
  // With the counts kept, a query atom that admits none of the target's
  // codes leaves its code set's demand unmet (every query atom of a set
  // that admits any code finds the target's atoms), so the per-atom code
  // sets are read only past the slots.
  if (screening.plan.steps.size() > target.atom_count() ||
      (summary.counts.overflow ? query_cannot_match(screening.atom_codes, summary.codes)
                               : demands_unmet(screening.code_demands, summary.counts))) {
    // Zero is a definite "no match", unlike the empty result above, which sends the caller on to
    // the general search.
    return 0;
  }
  RunControl control;
  const ScreenAnswer answer = screen_for_match(
      screening.plan, screening.atom_tests.data(), screening.bond_tests.data(), summary,
      prepared.atom_facts(), prepared.bond_facts(target.topology->bonds), target.topology->adjacency,
      control.interrupt);
  switch (answer) {
    case ScreenAnswer::match: return 1;
    case ScreenAnswer::no_match: return 0;
    case ScreenAnswer::interrupted:
      smarts::write_stderr_line(kInterruptedLine);
      // Nothing had been found when the interrupt came, so the answer is the count so far, with
      // the line as the warning.
      return 0;
    case ScreenAnswer::cannot_answer: return std::nullopt;
  }
  // Each enumerator returns above; this line gives the function a result on the path after the
  // switch.
  return std::nullopt;
}

}  // namespace

// Reports the first unsupported leaf, atoms before bonds, each in index order. check_tree calls
// this for nested patterns, so one call covers every depth.
std::expected<void, SubstructError> check_query_graph_supported(const model::QueryGraph& graph) {
  for (const model::QueryAtom& atom : graph.atoms) {
    if (substruct_is_concrete(atom)) continue;
    if (auto ok = check_atom_predicate_supported(atom.predicate); !ok) return ok;
  }
  for (const model::QueryBond& bond : graph.bonds) {
    if (substruct_derived_from_order(bond)) continue;
    if (auto ok = check_bond_predicate_supported(bond.predicate); !ok) return ok;
  }
  return {};
}

// The result refers to the target's ring information, adjacency and valence caches and must not
// outlive them. Because it borrows the topology's own adjacency, the address test in
// facts_filter_pairs can hold.
PreparedTarget borrowed_prepared_target(const MatchTarget& target) {
  PreparedTarget prepared = PreparedTarget::borrowing(target.ring_info, target.topology->adjacency,
                                                      target.valence_caches);
  // The screens and the record filter read this summary; screen_allowed and facts_filter_pairs
  // both refuse without one.
  prepared.summarize(*target.topology);
  return prepared;
}

std::expected<void, SubstructError> check_atom_predicate_supported(
    const model::AtomPredicate& predicate) {
  return check_tree(predicate, "QueryAtom::Match");
}

std::expected<void, SubstructError> check_bond_predicate_supported(
    const model::BondPredicate& predicate) {
  return check_tree(predicate, "QueryBond::Match");
}

// Fills a cache that the caller keeps and can pass to run_vf2_interruptible. The patterns are
// searched as plain graphs, since no compiled forms are given, and under an interrupt scope of
// this call's own.
std::expected<void, SubstructError> prepare_recursive_queries(const MatchTarget& target,
                                                              const model::AtomPredicate& predicate,
                                                              const SubstructMatchParams& params,
                                                              RecursionCache& cache,
                                                              const PreparedTarget* prepared) {
  RunControl control;
  return prepare_recursive(target, predicate, params, cache, prepared, control, {});
}

// Goes straight to run_search: it neither checks that the query is supported nor prepares
// recursive patterns, so both must be done beforehand. Null `query_rows` are built on the way.
// `mappings` is cleared first and filled only on success, so it is empty after an error.
std::expected<void, SubstructError> run_vf2_interruptible(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params,
    const RecursionCache& cache, const PreparedTarget& prepared,
    const model::Adjacency* query_rows, std::vector<AtomMap>& mappings) {
  mappings.clear();
  std::vector<std::uint64_t> flat;
  std::uint64_t accepted = 0;
  RunControl control;
  QueryForm form{query};
  form.rows = query_rows;
  if (auto ran = run_search(target, form, params, cache, prepared, &flat, accepted, control);
      !ran) {
    return ran;
  }
  mappings = split_maps(flat, accepted, query.atoms.size());
  return {};
}

namespace {

// The accepted mappings of an entry, flat: `accepted` rows of query-atom
// images.
struct FlatMatches {
  std::vector<std::uint64_t> flat;
  std::uint64_t accepted = 0;
};

// Wraps run_entry for the entries that return mappings, so that they differ only in how they cut
// up the flat array.
std::expected<FlatMatches, SubstructError> flat_matches(const MatchTarget& target, const QueryForm& query,
                                                        const SubstructMatchParams& params,
                                                        const PreparedTarget* prepared) {
  FlatMatches found;
  if (auto ran = run_entry(target, query, params, prepared, &found.flat, found.accepted); !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return found;
}

}  // namespace

std::expected<std::vector<MatchResult>, SubstructError> find_substruct_matches(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params) {
  auto found = flat_matches(target, QueryForm{query}, params, nullptr);
  if (!found) return std::unexpected(std::move(found.error()));
  return to_results(target, query, found->flat, found->accepted);
}

std::expected<std::vector<MatchResult>, SubstructError> find_substruct_matches_prepared(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared) {
  auto found = flat_matches(target, QueryForm{query}, params, &prepared);
  if (!found) return std::unexpected(std::move(found.error()));
  return to_results(target, query, found->flat, found->accepted);
}

std::expected<std::vector<AtomMap>, SubstructError> find_query_atom_maps(
    const MatchTarget& target, const model::QueryGraph& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared) {
  auto found = flat_matches(target, QueryForm{query}, params, &prepared);
  if (!found) return std::unexpected(std::move(found.error()));
  return split_maps(found->flat, found->accepted, query.atoms.size());
}

std::expected<std::vector<AtomMap>, SubstructError> find_compiled_atom_maps(
    const MatchTarget& target, const CompiledQuery& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared) {
  auto found = flat_matches(target, form_of(query), params, &prepared);
  if (!found) return std::unexpected(std::move(found.error()));
  return split_maps(found->flat, found->accepted, query.query.atoms.size());
}

// `prepared` may be null here, in which case run_entry assembles one from the target.
std::expected<std::vector<MatchResult>, SubstructError> substruct_matches_compiled(
    const MatchTarget& target, const CompiledQuery& query, const SubstructMatchParams& params,
    const PreparedTarget* prepared) {
  auto found = flat_matches(target, form_of(query), params, prepared);
  if (!found) return std::unexpected(std::move(found.error()));
  return to_results(target, query.query, found->flat, found->accepted);
}

std::expected<std::uint64_t, SubstructError> count_compiled_matches(
    const MatchTarget& target, const CompiledQuery& query, const SubstructMatchParams& params,
    const PreparedTarget& prepared) {
  // The count is the same in any order, so the rarest atoms go first, and
  // the search keeps to that order, when nothing could tell the difference.
  const TargetSummary* summary = prepared.summary();
  const bool reorder = query.screening && !params.extra_atom_check &&
                       !params.extra_bond_check && !params.extra_final_check &&
                       !params.use_query_query_matches && !target.atomic_number_overrides &&
                       summary != nullptr && summary->complete;
  // With a limit of one, the count is just whether a match exists. An empty answer is no failure:
  // the counting search below then decides.
  if (reorder && params.max_matches == 1) {
    if (auto answer = screen_answer(target, query, params, prepared)) return *answer;
  }
  // Graph, rows, codes, demands and tests must all come from the screening query, because they are
  // indexed by its atom order. The unsupported verdict, the recursion flag and the patterns do not
  // depend on that order and stay those of the query.
  const QueryForm form =
      reorder ? QueryForm{query.screening->graph,       &query.screening->rows,
                          &query.screening->atom_codes,  &query.screening->code_demands,
                          &query.unsupported,            &query.screening->atom_tests,
                          &query.screening->bond_tests,  query.has_recursion,
                          true,                          true,
                          query.recursive_patterns}
              : form_of(query);
  std::uint64_t accepted = 0;
  if (auto ran = run_entry(target, form, params, &prepared, nullptr, accepted); !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return accepted;
}

// An empty result means that this search cannot tell, not that there is no match; the caller then
// has to use searched_match_exists.
std::optional<bool> screened_match_exists(const MatchTarget& target, const CompiledQuery& query,
                                          const SubstructMatchParams& params,
                                          const PreparedTarget& prepared) {
  const TargetSummary* summary = prepared.summary();
  // The existence search only reads the compiled tests: no predicate is
  // evaluated, so none can fail, and the order cannot show. It never reads
  // max_matches.
  const bool screen = query.screening && !params.extra_atom_check && !params.extra_bond_check &&
                      !params.extra_final_check && !params.use_query_query_matches &&
                      !target.atomic_number_overrides && summary != nullptr && summary->complete;
  if (!screen) return std::nullopt;
  const auto answer = screen_answer(target, query, params, prepared);
  if (!answer) return std::nullopt;
  return *answer != 0;
}

std::expected<bool, SubstructError> searched_match_exists(const MatchTarget& target,
                                                          const CompiledQuery& query,
                                                          const SubstructMatchParams& params,
                                                          const PreparedTarget& prepared) {
  // Parameters that already ask for one match are searched as they are:
  // copying them would copy their lists and hooks on every call, and even
  // an empty slot for the copy is cleared whole on every call.
  if (params.max_matches != 1) {
    // The copy asks for one match, so the repeated call skips this branch and the recursion is one
    // level deep.
    SubstructMatchParams limited = params;
    limited.max_matches = 1;
    return searched_match_exists(target, query, limited, prepared);
  }
  std::uint64_t accepted = 0;
  // Null mappings make this a count that stops at one, and the query keeps its own order through
  // form_of.
  if (auto ran = run_entry(target, form_of(query), params, &prepared, nullptr, accepted); !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return accepted != 0;
}

// Tries the record search first and falls back to the general one when it gives no answer. Only
// the general search can return an error.
std::expected<bool, SubstructError> compiled_match_exists(const MatchTarget& target,
                                                         const CompiledQuery& query,
                                                         const SubstructMatchParams& params,
                                                         const PreparedTarget& prepared) {
  if (const auto screened = screened_match_exists(target, query, params, prepared)) {
    return *screened;
  }
  return searched_match_exists(target, query, params, prepared);
}

}  // namespace tarvex::search
