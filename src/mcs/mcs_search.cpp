/*
 * Runs the whole search for one call. The driver orders the inputs by bond count and makes passes
 * in which one input is the query and all others are targets: a pass tabulates the pairings, fills
 * a seed queue and grows the seeds. The best fragment outlives its pass, so a later query has to
 * beat it, or tie with it when all results are kept. Fragments hold indices into their own query,
 * so each is kept with the inputs it was found in, and the final step rebuilds the tables from
 * those.
 */
#include "mcs/mcs_search.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

#include "base/interrupt.hpp"
#include "mcs/initial_seeds.hpp"
#include "mcs/result_query.hpp"
#include "mcs/seed.hpp"

namespace tarvex::mcs {
namespace {

// Indices into the query molecule of the pass that found the fragment; they mean nothing without
// the matching SearchContext.
struct McsFragment {
  std::vector<std::uint64_t> atoms;
  std::vector<std::uint64_t> bonds;
};

// Holds positions in the caller's input list, not in order_, so it stays valid when order_ is
// rearranged between passes.
struct SearchContext {
  std::size_t query_input = 0;
  std::vector<std::size_t> target_inputs;
};

struct DegenerateEntry {
  McsFragment fragment;
  SearchContext context;
};

// Counts the targets that must hold a candidate; the query holds it already, hence the minus one.
// With 5 inputs, threshold 0.5 gives ceil(2.5) = 3 and so 2 targets, and 1.0 gives 4. The result
// lies between 1 and n - 1, so n must be at least 2.
std::uint64_t threshold_target_count(std::uint64_t n, double threshold) {
  const double scaled = std::ceil(static_cast<double>(n) * threshold);
  std::int64_t count = 0;
  // Casting NaN or an out-of-range double to an integer is undefined, so those cases are settled
  // before the cast. The upper limit rounds to 2^63 as a double, which is why the test uses >=.
  if (std::isnan(scaled)) {
    count = 0;
  } else if (scaled >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    count = std::numeric_limits<std::int64_t>::max();
  } else if (scaled <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) {
    count = std::numeric_limits<std::int64_t>::min();
  } else {
    count = static_cast<std::int64_t>(scaled);
  }
  // Subtracting from the smallest value would overflow, so it is left as it is; the clamp then
  // lifts it to 1.
  count = count == std::numeric_limits<std::int64_t>::min() ? count : count - 1;
  count = std::max<std::int64_t>(count, 1);
  count = std::min<std::int64_t>(count, static_cast<std::int64_t>(n - 1));
  return static_cast<std::uint64_t>(count);
}

// Some flags imply others. Complete rings on the atom side switch on both ring flags of the bonds
// as well as the atom ring flag, while complete rings on the bond side leave the atom flags alone.
McsParameters effective_parameters(const McsParameters& parameters) {
  McsParameters out = parameters;
  McsAtomCompareParameters& atoms = out.atom_compare_parameters;
  McsBondCompareParameters& bonds = out.bond_compare_parameters;
  if (atoms.match_chiral_tag) bonds.match_stereo = true;
  if (atoms.complete_rings_only) {
    bonds.ring_matches_ring_only = true;
    bonds.complete_rings_only = true;
    atoms.ring_matches_ring_only = true;
  } else if (bonds.complete_rings_only) {
    bonds.ring_matches_ring_only = true;
  }
  return out;
}

// Whether a candidate holds its rings whole: every ring it enters through a
// bond of one ring only is complete (bonds shared with another such ring
// aside), and, when only fused bonds are held, some ring of theirs is.
std::expected<bool, McsError> ring_closure_passes(const McsSeed& seed, const McsInputView& query,
                                                  bool atom_complete_rings) {
  const core::RingInfo* rings = query.ring_info;
  if (rings == nullptr) return std::unexpected(mcs_state(McsStateError::NoRingInfo{"query"}));
  const std::uint64_t bond_count = query.topology->bonds.size();
  // Seed bonds index this vector unchecked, so they must be bond indices of this same query.
  std::vector<std::uint8_t> in_fragment(bond_count, 0);
  for (const std::uint64_t bond : seed.bonds) in_fragment[bond] = 1;
  std::vector<std::uint8_t> marked(rings->ring_count(), 0);
  bool any_marked = false;
  for (const std::uint64_t bond : seed.bonds) {
    if (bond >= rings->bond_members.size() || rings->bond_members[bond].size() != 1) continue;
    const std::uint32_t ring = rings->bond_members[bond][0];
    if (ring >= marked.size()) return std::unexpected(McsError{McsError::RingOutOfRange{ring}});
    marked[ring] = 1;
    any_marked = true;
  }
  for (std::size_t r = 0; r < marked.size(); ++r) {
    if (marked[r] == 0) continue;
    // In naphthalene, a seed with one whole ring marks that ring only, so the shared bond is
    // required and present. A seed with the 10 outer bonds marks both rings, and the shared bond
    // may be absent.
    for (const std::uint32_t bond : rings->bond_rings[r]) {
      bool in_other_marked = false;
      if (bond < rings->bond_members.size()) {
        for (const std::uint32_t other : rings->bond_members[bond]) {
          if (other != r && other < marked.size() && marked[other] != 0) in_other_marked = true;
        }
      }
      if (in_other_marked) continue;
      if (bond >= in_fragment.size() || in_fragment[bond] == 0) return false;
    }
  }
  // Stricter atom rule: a ring atom must lie in a marked ring, so a seed that touches a ring only
  // through a chain bond to one of its atoms is refused.
  if (atom_complete_rings) {
    for (const std::uint64_t atom : seed.atoms) {
      if (!mcs_atom_in_ring(rings, atom)) continue;
      bool in_marked = false;
      for (const std::uint32_t ring : rings->atom_members[atom]) {
        in_marked = in_marked || (ring < marked.size() && marked[ring] != 0);
      }
      if (!in_marked) return false;
    }
  }
  // The marked rings were checked above. What follows serves seeds without a single-ring bond,
  // where one whole ring among those of the fused bonds is enough.
  if (any_marked) return true;
  std::vector<std::uint8_t> fused(rings->ring_count(), 0);
  bool any_fused = false;
  for (const std::uint64_t bond : seed.bonds) {
    if (bond >= rings->bond_members.size() || rings->bond_members[bond].size() < 2) continue;
    for (const std::uint32_t ring : rings->bond_members[bond]) {
      if (ring >= fused.size()) return std::unexpected(McsError{McsError::RingOutOfRange{ring}});
      fused[ring] = 1;
      any_fused = true;
    }
  }
  if (!any_fused) return true;
  for (std::size_t r = 0; r < fused.size(); ++r) {
    if (fused[r] == 0) continue;
    bool whole = true;
    for (const std::uint32_t bond : rings->bond_rings[r]) whole = whole && bond < in_fragment.size() && in_fragment[bond] != 0;
    if (whole) return true;
  }
  return false;
}

// Serves one call to run: the best fragment, the flags and the order are never reset, so a second
// run would start from old results.
class McsDriver {
 public:
  McsDriver(std::span<const McsInputView> inputs, const McsParameters& parameters)
      : parameters_(effective_parameters(parameters)), views_(inputs.begin(), inputs.end()) {
    // The search gets two parameter sets: this one, with the fused-ring flags off, as its options,
    // and the full one beside it.
    seed_options_ = parameters_;
    seed_options_.bond_compare_parameters.match_fused_rings = false;
    seed_options_.bond_compare_parameters.match_fused_rings_strict = false;
  }

  std::expected<McsResult, McsError> run() {
    const std::uint64_t n = views_.size();
    if (n < 2) return std::unexpected(mcs_state(McsStateError::TooFewInputs{n}));
    if (parameters_.threshold > 1.0) return std::unexpected(mcs_state(McsStateError::ThresholdAboveOne{}));
    threshold_count_ = threshold_target_count(n, parameters_.threshold);
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    // The sort is stable, so inputs with equal bond counts keep the caller's order and the choice
    // of query is repeatable.
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return views_[a].topology->bonds.size() < views_[b].topology->bonds.size();
    });
    // A result is held by threshold_count_ + 1 inputs, and only threshold_count_ inputs lie past
    // the candidates, so at least one holder is a candidate. With 5 inputs and 2 required targets,
    // the first 3 suffice.
    const std::size_t candidates = n - threshold_count_;
    std::optional<std::size_t> first;
    for (std::size_t p = 0; p < candidates; ++p) {
      if (!views_[order_[p]].topology->atoms.empty()) {
        first = p;
        break;
      }
    }
    McsResult result;
    // When no candidate has atoms the result is empty and still marked completed.
    if (!first) return result;
    // Sized once before the addresses are taken; a later resize would leave the views with
    // dangling ring pointers.
    own_rings_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (views_[i].ring_info == nullptr || !views_[i].ring_info->initialized) {
        // Only the atom and bond counts are passed, not the bonds. The views are the driver's
        // copies, so the caller's views keep their own pointers.
        core::init_ring_info(own_rings_[i], core::RingFindType::Fast,
                             views_[i].topology->atoms.size(), views_[i].topology->bonds.size());
        views_[i].ring_info = &own_rings_[i];
      }
    }
    start_ = std::chrono::steady_clock::now();
    if (auto searched = run_passes(*first, candidates); !searched) {
      return std::unexpected(std::move(searched.error()));
    }
    return build_result();
  }

 private:
  bool out_of_time() {
    // Polled before the timeout test, so an interrupt also ends a search that has no time limit.
    if (interrupts_.poll()) return true;
    if (parameters_.timeout == 0) return false;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now() - start_)
                             .count();
    // The comparison is strict: with a timeout of 1, exactly 1000000 microseconds is still in
    // time. The 64-bit product matters from 4295 seconds up, where 32 bits would overflow.
    return elapsed > 0 && static_cast<std::uint64_t>(elapsed) >
                              std::uint64_t{parameters_.timeout} * 1'000'000U;
  }

  // Makes the input at position d of order_ the query. The three target lists are filled in the
  // same order, so one index means the same target in each of them.
  std::expected<void, McsError> prepare_pass(std::size_t d) {
    query_input_ = order_[d];
    target_inputs_.clear();
    target_views_.clear();
    tables_.clear();
    for (std::size_t p = 0; p < order_.size(); ++p) {
      if (p == d) continue;
      target_inputs_.push_back(order_[p]);
      target_views_.push_back(views_[order_[p]]);
    }
    for (const McsInputView& target : target_views_) {
      auto tables = build_match_tables(parameters_, views_[query_input_], target);
      if (!tables) return std::unexpected(std::move(tables.error()));
      tables_.push_back(std::move(*tables));
    }
    return {};
  }

  // Compares a seed with the best on two keys. When bonds come first and the best has 6 bonds and
  // 6 atoms, a seed with 6 bonds and 7 atoms wins, and one with 5 bonds loses whatever its atoms.
  std::expected<void, McsError> consider(const McsSeed& seed) {
    const std::uint64_t a = seed.atom_count();
    const std::uint64_t b = seed.bond_count();
    bool better = false;
    bool tie = false;
    if (parameters_.maximize_bonds) {
      better = b > best_.bonds.size() || (b == best_.bonds.size() && a > best_.atoms.size());
    } else {
      better = a > best_.atoms.size() || (a == best_.atoms.size() && b > best_.bonds.size());
    }
    tie = a == best_.atoms.size() && b == best_.bonds.size();
    if (!better && !(tie && parameters_.store_all)) return {};
    // The ring test runs only for seeds that would be kept, since it walks whole rings.
    if (parameters_.bond_compare_parameters.complete_rings_only && b > 0) {
      auto closed = ring_closure_passes(seed, views_[query_input_],
                                        parameters_.atom_compare_parameters.complete_rings_only);
      if (!closed) return std::unexpected(std::move(closed.error()));
      if (!*closed) return {};
    }
    best_ = McsFragment{seed.atoms, seed.bonds};
    // Set for a kept tie as well: best_ now holds this query's indices, so run_passes must renew
    // the context.
    improved_ = true;
    if (parameters_.store_all) {
      // A tie joins the entries already there; a better seed makes them all too small.
      if (better) degenerate_.clear();
      degenerate_[seed.bond_key] =
          DegenerateEntry{best_, SearchContext{query_input_, target_inputs_}};
    }
    return {};
  }

  // Takes the front seed, grows it, puts it back and considers whatever is then in front, which
  // may be a new child. A seed stays in the queue until its stage is -1.
  std::expected<void, McsError> search_loop(InitialSeeds& seeds) {
    SeedQueue& queue = seeds.queue;
    SeedSearch search;
    search.query = &views_[query_input_];
    search.targets = target_views_;
    search.tables = tables_;
    search.threshold_count = threshold_count_;
    search.options = &seed_options_;
    search.parameters = &parameters_;
    search.expired = [this] { return out_of_time(); };
    while (best_.bonds.size() != seeds.passed_measure && !queue.empty()) {
      McsSeed seed = queue.pop_front();
      // The best may have changed in the last round, so the sizes are renewed before each growth
      // step.
      search.best_bonds = best_.bonds.size();
      search.best_atoms = best_.atoms.size();
      if (!can_grow_bigger(seed, best_.bonds.size(), best_.atoms.size())) {
        // A seed that cannot beat the best is not grown; this stage makes the end of the round
        // drop it.
        seed.stage = -1;
      } else if (auto grown = grow_seed(seed, queue, search); !grown) {
        return grown;
      }
      // Read before the move below, because the count is needed afterwards to find the seed again
      // among those of its size.
      const std::uint64_t bonds = seed.bond_count();
      queue.push_before_equals(std::move(seed));
      if (queue.front().queued) {
        if (auto considered = consider(queue.front()); !considered) return considered;
      }
      if (queue.front_of(bonds).stage == -1) queue.drop_front_of(bonds);
      // Tested after the front seed was considered, so a result found in the last round still
      // counts.
      if (out_of_time()) {
        timed_out_ = true;
        break;
      }
    }
    return {};
  }

  // Runs passes with the query at position d of order_. The best carries over from pass to pass; a
  // time-out, a pass without seeds or the end of the candidates stops them.
  std::expected<void, McsError> run_passes(std::size_t d, std::size_t candidates) {
    std::size_t counter = d;
    while (true) {
      if (auto prepared = prepare_pass(d); !prepared) return prepared;
      const McsInputView& query = views_[query_input_];
      auto seeds = build_initial_seeds(query, target_views_, tables_, threshold_count_, parameters_, false);
      if (!seeds) return std::unexpected(std::move(seeds.error()));
      const bool had_seeds = !seeds->queue.empty();
      if (had_seeds) {
        improved_ = false;
        if (auto searched = search_loop(*seeds); !searched) return searched;
        // Without an improvement the best still belongs to an earlier pass, and so must its
        // context.
        if (improved_) context_ = SearchContext{query_input_, target_inputs_};
      }
      if (best_.bonds.empty()) {
        // No bonds were kept, so the seeds are built again with the last argument true, and the
        // best becomes the front seed or else a single atom. An atom left from an earlier pass is
        // dropped together with its context.
        best_ = McsFragment{};
        context_.reset();
        auto checked = build_initial_seeds(query, target_views_, tables_, threshold_count_, parameters_, true);
        if (!checked) return std::unexpected(std::move(checked.error()));
        if (had_seeds && !checked->queue.empty()) {
          const McsSeed& front = checked->queue.front();
          // One ring bond alone can never be a complete ring, so it is refused when rings must be
          // whole.
          const bool ring_bond_refused =
              parameters_.bond_compare_parameters.complete_rings_only && front.bond_count() == 1 &&
              mcs_bond_in_ring(query.ring_info, front.bonds.front());
          if (!ring_bond_refused) {
            best_ = McsFragment{front.atoms, front.bonds};
            context_ = SearchContext{query_input_, target_inputs_};
          }
        }
        // An unset context means that the seed above was not taken, so the single atom cannot
        // replace a bond.
        if (!context_ && checked->single_atom) {
          best_ = McsFragment{{*checked->single_atom}, {}};
          context_ = SearchContext{query_input_, target_inputs_};
        }
        last_single_atom_ = checked->single_atom;
      } else {
        last_single_atom_ = seeds->single_atom;
      }
      if (timed_out_ || !had_seeds) break;
      // Brings the next candidate to position d. From A B C D E with d = 0 and 3 candidates, the
      // order becomes B A C D E and then C A B D E, so A, B and C each serve once as query.
      if (!best_.bonds.empty() && counter + 1 < candidates) std::swap(order_[counter + 1], order_[d]);
      ++counter;
      if (counter >= candidates) break;
    }
    return {};
  }

  // Builds the tables anew, because tables_ holds those of the last pass, while the fragment may
  // come from an earlier one with another query.
  std::expected<std::pair<model::QueryGraph, std::string>, McsError> result_of(
      const McsFragment& fragment, const SearchContext& context) {
    std::vector<McsInputView> targets;
    std::vector<TargetMatchTables> tables;
    for (const std::size_t input : context.target_inputs) {
      targets.push_back(views_[input]);
      auto built = build_match_tables(parameters_, views_[context.query_input], views_[input]);
      if (!built) return std::unexpected(std::move(built.error()));
      tables.push_back(std::move(*built));
    }
    return build_result_query(fragment.atoms, fragment.bonds, views_[context.query_input], targets,
                              tables, parameters_);
  }

  std::expected<McsResult, McsError> build_result() {
    McsResult result;
    result.atom_count = best_.atoms.size();
    result.bond_count = best_.bonds.size();
    result.completed = !timed_out_;
    // Neither a bond nor an atom was found: the counts and the completed flag are returned without
    // a query.
    if (best_.bonds.empty() && !last_single_atom_) return result;
    if (!parameters_.store_all) {
      if (!context_) return std::unexpected(McsError{McsError::ResultContextMissing{}});
      auto built = result_of(best_, *context_);
      if (!built) return std::unexpected(std::move(built.error()));
      result.query = std::move(built->first);
      result.smarts = std::move(built->second);
      return result;
    }
    // With store_all the results go into degenerate, and query and smarts stay empty.
    for (const auto& [key, entry] : degenerate_) {
      auto built = result_of(entry.fragment, entry.context);
      if (!built) return std::unexpected(std::move(built.error()));
      // Fragments with the same SMARTS share one entry, and the first in key order is kept.
      result.degenerate.try_emplace(std::move(built->second), std::move(built->first));
    }
    return result;
  }

  McsParameters parameters_;
  McsParameters seed_options_;
  std::vector<McsInputView> views_;
  std::vector<core::RingInfo> own_rings_;
  // Input positions by rising bond count at first; run_passes swaps entries within the candidate
  // range.
  std::vector<std::size_t> order_;
  std::uint64_t threshold_count_ = 1;
  std::chrono::steady_clock::time_point start_;
  LazyInterruptScope interrupts_;
  bool timed_out_ = false;
  bool improved_ = false;
  McsFragment best_;
  // The inputs best_ was found in; set and reset together with it.
  std::optional<SearchContext> context_;
  std::optional<std::uint64_t> last_single_atom_;
  // Keyed by the bond key of the seed, so keeping the same key again replaces the entry instead of
  // adding one.
  std::map<std::vector<std::uint64_t>, DegenerateEntry> degenerate_;
  // The pass under way.
  std::size_t query_input_ = 0;
  std::vector<std::size_t> target_inputs_;
  std::vector<McsInputView> target_views_;
  std::vector<TargetMatchTables> tables_;
};

}  // namespace

std::expected<McsResult, McsError> find_mcs(std::span<const McsInputView> inputs,
                                            const McsParameters& parameters) {
  // The driver lives only for this call but borrows the molecules, which must stay alive and
  // unchanged until it returns.
  McsDriver driver(inputs, parameters);
  return driver.run();
}

}  // namespace tarvex::mcs
