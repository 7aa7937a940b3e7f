/*
 * Builds the starting state of the search in two passes. The first fills the queue, from SMARTS
 * matches or bond by bond: each seed is made empty, given its atoms before its bonds, finished
 * with a blank match cache and fresh bounds, then handed to test_and_queue_seed, which reports
 * whether it passed. The second reads the atom tables and ring records to choose a single atom,
 * and runs whether or not some bond seed passed. The first error from either pass ends the build,
 * and the partly filled result is dropped.
 */
#include "mcs/initial_seeds.hpp"

#include "search/substruct_search.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::mcs {
namespace {

// Rows below 0 are new: the whole seed is the start of the bound walk.
std::expected<void, McsError> finish_seed(McsSeed& seed, const model::TopologyBlock& query,
                                          std::size_t target_count) {
  seed.first_new_atom = 0;
  seed.first_new_bond = 0;
  // One blank entry per target, so the cache can be indexed like the target list. The bounds come
  // last because they are computed from the seed as it then stands, with its atoms, bonds and
  // exclusions in place.
  seed.match_cache.assign(target_count, TargetMatchEntry{});
  return compute_remaining_bounds(seed, query);
}

// Turns each match into one seed: all mapped atoms, then the query bonds that lie under the
// pattern's bonds. A query bond the pattern lacks is not added, even between two matched atoms: a
// three-atom chain matched on a three-membered ring gives a seed with two bonds.
std::expected<void, McsError> initial_smarts_seeds(InitialSeeds& out, const SeedSearch& search,
                                                   const McsParameters& parameters) {
  const McsInputView& query = *search.query;
  const model::TopologyBlock& qt = *query.topology;
  auto pattern = smarts::parse_smarts_query(parameters.initial_seed);
  if (!pattern) return std::unexpected(McsError{McsError::InitialSeedParse{std::move(pattern.error())}});
  // No limits: every match is a seed, as every bond is one without the
  // pattern.
  search::SubstructMatchParams match_params;
  match_params.max_matches = 0;
  match_params.max_recursive_matches = 0;
  match_params.num_threads = 1;
  match_params.uniquify = true;
  match_params.recursion_possible = true;
  const search::MatchTarget target =
      search::match_target_of(qt, query.coordinates, query.ring_info, query.valence);
  auto matches = search::find_substruct_matches(target, *pattern, match_params);
  if (!matches) return std::unexpected(McsError{McsError::InitialSeedMatch{std::move(matches.error())}});
  for (const search::MatchResult& match : *matches) {
    McsSeed seed = new_seed(qt.atoms.size(), qt.bonds.size(), parameters.store_all);
    for (const std::uint64_t atom : match.atom_mapping) {
      // The mapping indexes per-atom data of the query from here on, so an index past the end must
      // stop the build first.
      if (atom >= qt.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"initial SMARTS match", atom}));
      add_seed_atom(seed, atom);
    }
    // Going atom by atom meets a pattern bond once from either end. With bonds 0-1 and 1-2, atom 0
    // finds the first, atom 1 finds both and atom 2 finds the second again.
    for (std::size_t a = 0; a < pattern->atoms.size(); ++a) {
      for (std::size_t b = 0; b < pattern->bonds.size(); ++b) {
        const model::Bond& bond = pattern->bonds[b].bond;
        if (bond.begin.index() != a && bond.end.index() != a) continue;
        const std::uint64_t first = match.atom_mapping[a];
        const std::uint64_t second =
            match.atom_mapping[bond.begin.index() == a ? bond.end.index() : bond.begin.index()];
        auto molecule_bond = mcs_bond_between(qt, first, second);
        // Both ends were matched, yet the query has no bond between them. The error carries the
        // pattern's bond index, not a query index.
        if (!molecule_bond) return std::unexpected(McsError{McsError::InitialSeedBondMissing{b}});
        // Leaves out a query bond that is already marked in this seed, which matters on the visit
        // from the bond's other end.
        if (seed.excluded_bonds[*molecule_bond] != 0) continue;
        if (auto added = add_seed_bond(seed, qt, *molecule_bond); !added) {
          return std::unexpected(std::move(added.error()));
        }
      }
    }
    if (auto finished = finish_seed(seed, qt, search.targets.size()); !finished) {
      return std::unexpected(std::move(finished.error()));
    }
    auto passed = test_and_queue_seed(seed, out.queue, search);
    if (!passed) return std::unexpected(std::move(passed.error()));
    if (*passed) out.passed_measure = seed.bond_count();
  }
  return {};
}

std::expected<void, McsError> one_bond_seeds(InitialSeeds& out, const SeedSearch& search,
                                             const McsParameters& parameters) {
  const model::TopologyBlock& qt = *search.query->topology;
  std::vector<std::uint8_t> started(qt.bonds.size(), 0);
  for (std::uint64_t k = 0; k < qt.bonds.size(); ++k) {
    McsSeed seed = new_seed(qt.atoms.size(), qt.bonds.size(), parameters.store_all);
    add_seed_atom(seed, qt.bonds[k].begin.value);
    add_seed_atom(seed, qt.bonds[k].end.value);
    // Copied before started[k] is set, so seed 2 begins with bonds 0 and 1 excluded but not its
    // own. It must also precede add_seed_bond, since the assignment replaces the seed's whole
    // exclusion list.
    seed.excluded_bonds = started;
    if (auto added = add_seed_bond(seed, qt, k); !added) return std::unexpected(std::move(added.error()));
    started[k] = 1;
    if (auto finished = finish_seed(seed, qt, search.targets.size()); !finished) {
      return std::unexpected(std::move(finished.error()));
    }
    auto passed = test_and_queue_seed(seed, out.queue, search);
    if (!passed) return std::unexpected(std::move(passed.error()));
    if (*passed) {
      ++out.passed_measure;
    } else {
      // Seeds queued earlier were copied before bond k was tried, so they are told here not to
      // grow into it. Later seeds get the same mark through started.
      out.queue.for_each([k](McsSeed& queued) { queued.excluded_bonds[k] = 1; });
    }
  }
  return {};
}

// More neighbours, then the higher charge, then the higher element; a
// complete tie goes to the candidate.
bool prefer_single_atom(const model::TopologyBlock& query, std::uint64_t candidate,
                        std::uint64_t current) {
  // The keys are strict in order: a neutral carbon with three neighbours beats a charged nitrogen
  // with two, because charge and element are read only on equal degree.
  const auto degree = [&](std::uint64_t atom) { return mcs_neighbors(query, atom).size(); };
  if (degree(candidate) != degree(current)) return degree(candidate) > degree(current);
  const model::Atom& a = query.atoms[candidate];
  const model::Atom& b = query.atoms[current];
  if (a.body.formal_charge != b.body.formal_charge) return a.body.formal_charge > b.body.formal_charge;
  if (a.atomic_number != b.atomic_number) return a.atomic_number > b.atomic_number;
  return true;
}

// Counts, for each query atom, the targets with at least one compatible atom. Reaching the
// threshold is enough for single_atom_count; becoming single_atom also needs the qualified flag,
// so the count can be above zero while no atom is chosen.
std::expected<void, McsError> pick_single_atom(InitialSeeds& out, const McsInputView& query,
                                               std::span<const McsInputView> targets,
                                               std::span<const TargetMatchTables> tables,
                                               std::uint64_t threshold_count,
                                               const McsParameters& parameters) {
  const model::TopologyBlock& qt = *query.topology;
  const bool complete_rings = parameters.bond_compare_parameters.complete_rings_only;
  // Stops at the shorter list, since i indexes both.
  const std::size_t count = std::min(targets.size(), tables.size());
  for (std::uint64_t a = 0; a < qt.atoms.size(); ++a) {
    std::uint64_t counting = 0;
    bool qualified = false;
    for (std::size_t i = 0; i < count; ++i) {
      const MatchTable& table = tables[i].atom_table;
      // A table without columns is let through whatever its row count, as the scan below then
      // reads no cell.
      if (a >= table.rows && table.columns > 0) {
        return std::unexpected(McsError{McsError::MatchTableOutOfRange{"atom", a, 0}});
      }
      std::optional<std::uint64_t> first;
      for (std::uint64_t t = 0; t < table.columns; ++t) {
        if (table.at(a, t)) {
          first = t;
          break;
        }
      }
      if (!first) continue;
      ++counting;
      const bool disqualified =
          complete_rings && (mcs_atom_in_ring(query.ring_info, a) ||
                             mcs_atom_in_ring(targets[i].ring_info, *first));
      qualified = qualified || !disqualified;
    }
    if (counting < threshold_count) continue;
    ++out.single_atom_count;
    if (!qualified) continue;
    // Atoms are tried in ascending order and a complete tie favours the candidate, so of atoms 1
    // and 4 with equal keys atom 4 is kept.
    if (!out.single_atom || prefer_single_atom(qt, a, *out.single_atom)) out.single_atom = a;
  }
  return {};
}

}  // namespace

std::expected<InitialSeeds, McsError> build_initial_seeds(const McsInputView& query,
                                                          std::span<const McsInputView> targets,
                                                          std::span<const TargetMatchTables> tables,
                                                          std::uint64_t threshold_count,
                                                          const McsParameters& parameters,
                                                          bool use_final_check) {
  InitialSeeds out;
  SeedSearch search;
  // The search record holds addresses of the caller's arguments, so it is kept local to this call.
  search.query = &query;
  search.targets = targets;
  search.tables = tables;
  search.threshold_count = threshold_count;
  search.options = use_final_check ? &parameters : nullptr;
  search.parameters = &parameters;
  auto filled = parameters.initial_seed.empty() ? one_bond_seeds(out, search, parameters)
                                                : initial_smarts_seeds(out, search, parameters);
  if (!filled) return std::unexpected(std::move(filled.error()));
  if (auto picked = pick_single_atom(out, query, targets, tables, threshold_count, parameters); !picked) {
    return std::unexpected(std::move(picked.error()));
  }
  return out;
}

}  // namespace tarvex::mcs
