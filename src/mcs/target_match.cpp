/*
 * Decides whether a seed embeds in enough targets. For each target, check_seed_against_targets
 * first tries to extend the cached embedding by the seed bonds it lacks; if that gives no hit,
 * match_seed_topology runs a backtracking search over the seed's rows, and what it finds is
 * written back to the cache. Both paths submit a complete mapping to the same acceptor, which can
 * still refuse it. The cache relies on seed bonds being appended in order, so that an entry's bond
 * count tells where to resume. Errors are reserved for inconsistent indices or sizes; failing to
 * embed is an ordinary result.
 */
#include "mcs/target_match.hpp"

#include <algorithm>
#include <numeric>

#include "mcs/final_check.hpp"

namespace tarvex::mcs {
namespace {

// Storage that outlives a single search so that its vectors keep their capacity. Contents left by
// the previous search are stale until match_seed_topology resets the part the new seed uses.
struct FullSearchRows {
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> incident;
  std::vector<std::int64_t> image;
  std::vector<std::uint8_t> taken;
  std::vector<EmbeddingPair> pairs;
  std::vector<std::vector<std::uint64_t>> candidate_rows;
};

// One backtracking search, a recursion with one level per seed row. It holds references only, so
// the state lives in a FullSearchRows. Between steps `image` and `taken` agree: a target atom is
// marked taken exactly while some row maps to it.
struct FullSearch {
  const SeedTopology& seed;
  const model::TopologyBlock& target;
  const TargetMatchTables& tables;
  const EmbeddingAcceptor& accept;
  // Per row: (other row, query bond) of its edges, in edge order.
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>>& incident;
  // Target atom per row, or -1 while the row is unmapped.
  std::vector<std::int64_t>& image;
  // Per target atom, 1 while a row holds it; this keeps two rows from sharing an atom.
  std::vector<std::uint8_t>& taken;
  std::vector<EmbeddingPair>& pairs;
  // One list per recursion level, since a caller is still iterating its own list while deeper rows
  // fill theirs. The outer vector must have its full size before the search starts: resizing it
  // midway would invalidate the references held by the callers.
  std::vector<std::vector<std::uint64_t>>& candidate_rows;

  // True when the search is over (an accepted embedding is in `pairs`).
  std::expected<bool, McsError> map_row(std::uint64_t row) {
    // Every row is mapped. If the acceptor says false, the caller takes that as a dead end and
    // moves on to its next candidate, so refused embeddings do not end the search. A seed with no
    // rows arrives here at once with an empty list.
    if (row == seed.rows.size()) {
      pairs.clear();
      for (std::uint64_t r = 0; r < seed.rows.size(); ++r) {
        pairs.emplace_back(r, static_cast<std::uint64_t>(image[r]));
      }
      return accept(pairs);
    }
    const std::uint64_t q = seed.rows[row];
    const MatchTable& atoms = tables.atom_table;
    // A row joined to a mapped row can only go to a neighbour of that row's
    // image: those neighbours, ascending, are the candidates the full scan
    // would not refuse at once. Atoms with fewer neighbours than the row has
    // seed edges cannot take all of them.
    std::vector<std::uint64_t>& candidates = candidate_rows[row];
    candidates.clear();
    const std::pair<std::uint64_t, std::uint64_t>* anchor = nullptr;
    for (const auto& edge : incident[row]) {
      if (image[edge.first] >= 0) {
        anchor = &edge;
        break;
      }
    }
    if (anchor != nullptr) {
      for (const model::AdjacencyEntry& entry :
           mcs_neighbors(target, static_cast<std::uint64_t>(image[anchor->first]))) {
        candidates.push_back(entry.neighbor.value);
      }
      // Adjacency comes in stored order. Sorting makes the anchored case try atoms in the same
      // ascending order as the full scan, which determines which embedding is found first.
      std::sort(candidates.begin(), candidates.end());
    } else {
      candidates.resize(target.atoms.size());
      std::iota(candidates.begin(), candidates.end(), std::uint64_t{0});
    }
    // Counts edges to rows still unmapped as well: a row with three seed edges skips a target atom
    // with two neighbours right away, before deeper rows are tried.
    const std::size_t needed = incident[row].size();
    for (const std::uint64_t c : candidates) {
      if (taken[c] != 0) continue;
      if (mcs_neighbors(target, c).size() < needed) continue;
      if (q >= atoms.rows || c >= atoms.columns) {
        return std::unexpected(McsError{McsError::MatchTableOutOfRange{"atom", q, c}});
      }
      if (!atoms.at(q, c)) continue;
      bool fits = true;
      // Edges to unmapped rows are passed over here. Such an edge is listed at both of its rows,
      // so it is tested when the later one is placed.
      for (const auto& [other, query_bond] : incident[row]) {
        if (image[other] < 0) continue;
        auto bond = mcs_bond_between(target, c, static_cast<std::uint64_t>(image[other]));
        if (!bond) {
          fits = false;
          break;
        }
        if (query_bond >= tables.bond_table.rows || *bond >= tables.bond_table.columns) {
          return std::unexpected(McsError{McsError::MatchTableOutOfRange{"bond", query_bond, *bond}});
        }
        if (!tables.bond_table.at(query_bond, *bond)) {
          fits = false;
          break;
        }
      }
      if (!fits) continue;
      image[row] = static_cast<std::int64_t>(c);
      taken[c] = 1;
      auto done = map_row(row + 1);
      // An error or an accepted embedding returns without undoing the assignment; only a dead end
      // restores the row and frees the atom for the next candidate.
      if (!done || *done) return done;
      image[row] = -1;
      taken[c] = 0;
    }
    return false;
  }
};

std::int64_t mapped_target_atom(const TargetMatchEntry& entry, std::uint64_t query_atom) {
  return query_atom < entry.atom_map.size() ? entry.atom_map[query_atom] : -1;
}

// Extends a cached entry greedily by the seed bonds it does not cover yet;
// true when the extended embedding is accepted.
std::expected<bool, McsError> extend_entry(TargetMatchEntry& entry, const McsSeed& seed,
                                           const McsInputView& target,
                                           const TargetMatchTables& tables,
                                           const EmbeddingAcceptor& accept) {
  const model::TopologyBlock& tt = *target.topology;
  // Resumes after the bonds already covered: with 4 mapped bonds and a 6-bond seed, only bonds 4
  // and 5 are placed. The entry is changed in place, so a false result can leave it partly
  // extended and the caller has to clear it.
  for (std::uint64_t j = entry.mapped_bonds; j < seed.bonds.size(); ++j) {
    if (j >= seed.topology.edges.size()) return std::unexpected(mcs_state(McsStateError::BondIndex{"seed topology", j}));
    const SeedEdge& edge = seed.topology.edges[j];
    const std::uint64_t qb = seed.bonds[j];
    if (edge.row_a >= seed.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"seed", edge.row_a}));
    if (edge.row_b >= seed.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"seed", edge.row_b}));
    // Rows are embedded in order, so the anchor is the end already mapped.
    const bool a_is_anchor = mapped_target_atom(entry, seed.atoms[edge.row_a]) >= 0;
    const std::uint64_t anchor = a_is_anchor ? edge.row_a : edge.row_b;
    const std::uint64_t other = a_is_anchor ? edge.row_b : edge.row_a;
    const std::int64_t t = mapped_target_atom(entry, seed.atoms[anchor]);
    if (t < 0) return std::unexpected(mcs_state(McsStateError::NoTargetAtom{seed.atoms[anchor]}));
    std::optional<std::uint64_t> chosen;
    if (mapped_target_atom(entry, seed.atoms[other]) >= 0) {
      const std::int64_t u = mapped_target_atom(entry, seed.atoms[other]);
      if (u < 0) return std::unexpected(mcs_state(McsStateError::NoTargetAtom{seed.atoms[other]}));
      // Both ends are mapped, so only the bond between these two target atoms will do. The loop
      // stops at that neighbour whether or not the bond qualifies.
      for (const model::AdjacencyEntry& adjacent : mcs_neighbors(tt, static_cast<std::uint64_t>(t))) {
        if (static_cast<std::int64_t>(adjacent.neighbor.value) != u) continue;
        const std::uint64_t b = adjacent.bond.value;
        if (b >= entry.used_bonds.size()) return std::unexpected(mcs_state(McsStateError::BondIndex{"target match cache", b}));
        if (entry.used_bonds[b] == 0 && tables.bond_table.at(qb, b)) chosen = b;
        break;
      }
      if (!chosen) return false;
    } else {
      const std::uint64_t other_atom = seed.atoms[other];
      // Takes the first free compatible neighbour and never revisits the choice. If two neighbours
      // fit but only the second can carry the next seed bond, the extension fails although an
      // embedding exists; hence a false result here is not a miss until the full search agrees.
      for (const model::AdjacencyEntry& adjacent : mcs_neighbors(tt, static_cast<std::uint64_t>(t))) {
        const std::uint64_t n = adjacent.neighbor.value;
        const std::uint64_t b = adjacent.bond.value;
        if (b >= entry.used_bonds.size()) return std::unexpected(mcs_state(McsStateError::BondIndex{"target match cache", b}));
        if (n >= entry.used_atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"target match cache", n}));
        if (entry.used_bonds[b] != 0 || entry.used_atoms[n] != 0) continue;
        if (!tables.atom_table.at(other_atom, n) || !tables.bond_table.at(qb, b)) continue;
        chosen = b;
        entry.atom_map[other_atom] = static_cast<std::int64_t>(n);
        entry.used_atoms[n] = 1;
        ++entry.mapped_atoms;
        break;
      }
      if (!chosen) return false;
    }
    entry.bond_map[qb] = static_cast<std::int64_t>(*chosen);
    entry.used_bonds[*chosen] = 1;
    ++entry.mapped_bonds;
  }
  if (entry.mapped_atoms != seed.atoms.size()) return false;
  std::vector<EmbeddingPair> pairs;
  pairs.reserve(seed.topology.rows.size());
  // The cache is keyed by query atom while the acceptor expects rows, so the pairs are rebuilt in
  // row order.
  for (std::uint64_t row = 0; row < seed.topology.rows.size(); ++row) {
    const std::int64_t t = mapped_target_atom(entry, seed.topology.rows[row]);
    if (t < 0) return std::unexpected(mcs_state(McsStateError::NoTargetAtom{seed.topology.rows[row]}));
    pairs.emplace_back(row, static_cast<std::uint64_t>(t));
  }
  return accept(pairs);
}

std::expected<void, McsError> entry_from_embedding(TargetMatchEntry& entry, const McsSeed& seed,
                                                   const McsInputView& query,
                                                   const McsInputView& target,
                                                   std::span<const EmbeddingPair> pairs) {
  const model::TopologyBlock& qt = *query.topology;
  const model::TopologyBlock& tt = *target.topology;
  // Sizes and resets all four vectors, so an entry that was only cleared can be refilled in its
  // old storage.
  entry.atom_map.assign(qt.atoms.size(), -1);
  entry.bond_map.assign(qt.bonds.size(), -1);
  entry.used_bonds.assign(tt.bonds.size(), 0);
  entry.used_atoms.assign(tt.atoms.size(), 0);
  entry.mapped_bonds = 0;
  for (const auto& [row, t] : pairs) {
    if (row >= seed.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"seed match", row}));
    const std::uint64_t q = seed.atoms[row];
    if (q >= entry.atom_map.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"query", q}));
    if (t >= tt.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"target match", t}));
    entry.atom_map[q] = static_cast<std::int64_t>(t);
    entry.used_atoms[t] = 1;
  }
  entry.mapped_atoms = pairs.size();
  for (const std::uint64_t qb : seed.bonds) {
    if (qb >= qt.bonds.size()) return std::unexpected(mcs_state(McsStateError::BondIndex{"query", qb}));
    const std::int64_t a = entry.atom_map[qt.bonds[qb].begin.index()];
    const std::int64_t b = entry.atom_map[qt.bonds[qb].end.index()];
    if (a < 0) return std::unexpected(mcs_state(McsStateError::NoTargetAtom{qt.bonds[qb].begin.value}));
    if (b < 0) return std::unexpected(mcs_state(McsStateError::NoTargetAtom{qt.bonds[qb].end.value}));
    auto bond = mcs_bond_between(tt, static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
    if (!bond) continue;
    entry.bond_map[qb] = static_cast<std::int64_t>(*bond);
    entry.used_bonds[*bond] = 1;
    ++entry.mapped_bonds;
  }
  entry.empty = false;
  return {};
}

}  // namespace

std::expected<std::optional<std::vector<EmbeddingPair>>, McsError> match_seed_topology(
    const SeedTopology& seed, const McsInputView& target, const TargetMatchTables& tables,
    const EmbeddingAcceptor& accept) {
  const model::TopologyBlock& tt = *target.topology;
  // Rows need distinct target atoms, so a target smaller than the seed is ruled out before any
  // working rows are touched.
  if (tt.atoms.size() < seed.rows.size() || tt.bonds.size() < seed.edges.size()) {
    return std::optional<std::vector<EmbeddingPair>>{};
  }
  // The working rows of the last search on this thread are reused: the
  // search runs for every seed test, and allocating them anew dominated
  // long searches. An acceptor that itself searches gets fresh ones.
  thread_local FullSearchRows kept_rows;
  thread_local bool kept_rows_busy = false;
  FullSearchRows fresh_rows;
  const bool reuse = !kept_rows_busy;
  FullSearchRows& rows = reuse ? kept_rows : fresh_rows;
  // Frees the kept rows on every way out, error returns included. A nested search has `active`
  // false, so its end does not release rows the outer search is still using.
  struct Release {
    bool active;
    ~Release() {
      if (active) kept_rows_busy = false;
    }
  } release{reuse};
  kept_rows_busy = true;
  FullSearch search{seed, tt, tables, accept, rows.incident, rows.image, rows.taken, rows.pairs,
                    rows.candidate_rows};
  // Grows only. Shrinking would destroy the inner vectors and their capacity; rows beyond the
  // current seed may hold old data but are not read.
  if (search.candidate_rows.size() < seed.rows.size()) search.candidate_rows.resize(seed.rows.size());
  if (search.incident.size() < seed.rows.size()) search.incident.resize(seed.rows.size());
  for (std::size_t r = 0; r < seed.rows.size(); ++r) search.incident[r].clear();
  for (const SeedEdge& edge : seed.edges) {
    if (edge.row_a >= seed.rows.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"seed topology", edge.row_a}));
    if (edge.row_b >= seed.rows.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"seed topology", edge.row_b}));
    search.incident[edge.row_a].emplace_back(edge.row_b, edge.query_bond);
    search.incident[edge.row_b].emplace_back(edge.row_a, edge.query_bond);
  }
  search.image.assign(seed.rows.size(), -1);
  search.taken.assign(tt.atoms.size(), 0);
  auto done = search.map_row(0);
  if (!done) return std::unexpected(std::move(done.error()));
  if (!*done) return std::optional<std::vector<EmbeddingPair>>{};
  // Copies the pairs out, because the next search on this thread may overwrite the kept rows.
  return std::optional<std::vector<EmbeddingPair>>{search.pairs};
}

std::expected<bool, McsError> check_seed_against_targets(McsSeed& seed, const McsInputView& query,
                                                         std::span<const McsInputView> targets,
                                                         std::span<const TargetMatchTables> tables,
                                                         std::uint64_t threshold_count,
                                                         const McsParameters* options) {
  if (targets.size() != tables.size()) {
    return std::unexpected(McsError{McsError::TargetTableCount{targets.size(), tables.size()}});
  }
  if (threshold_count > targets.size()) {
    return std::unexpected(McsError{McsError::ThresholdCountOutOfRange{threshold_count, targets.size()}});
  }
  // With 10 targets and a threshold of 8, two misses are tolerated: the third ends the test with
  // false, the eighth hit ends it with true.
  const std::uint64_t allowed_misses = targets.size() - threshold_count;
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
  // One acceptor for all targets, holding a single pointer so that it needs
  // no allocation.
  struct AcceptContext {
    const McsSeed* seed;
    const McsInputView* query;
    const McsInputView* target;
    const McsParameters* options;
  } context{&seed, &query, nullptr, options};
  const EmbeddingAcceptor accept = [&context](std::span<const EmbeddingPair> pairs) -> std::expected<bool, McsError> {
    if (context.options == nullptr) return true;
    return final_mapping_check(context.seed->topology, *context.query, *context.target, *context.options,
                               pairs, nullptr);
  };
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const McsInputView& target = targets[i];
    context.target = &target;
    bool hit = false;
    // The cache is either empty or has one slot per target. A slot marked empty goes straight to
    // the full search.
    if (!seed.match_cache.empty() && !seed.match_cache[i].empty) {
      TargetMatchEntry entry = std::move(seed.match_cache[i]);
      seed.match_cache[i] = TargetMatchEntry{};
      std::expected<bool, McsError> extended = false;
      if (entry.mapped_bonds >= seed.bonds.size()) {
        // Already covering the whole seed: tested afresh below.
        if (entry.mapped_bonds != seed.bonds.size() || entry.mapped_atoms != seed.atoms.size()) entry.clear();
      } else {
        extended = extend_entry(entry, seed, target, tables[i], accept);
        // A partly extended entry no longer describes a prefix of the seed, so it is emptied. Its
        // storage is kept for the full search to refill.
        if (extended && !*extended) entry.clear();
      }
      seed.match_cache[i] = std::move(entry);
      if (!extended) return std::unexpected(std::move(extended.error()));
      hit = *extended;
    }
    if (!hit) {
      auto found = match_seed_topology(seed.topology, target, tables[i], accept);
      if (!found) return std::unexpected(std::move(found.error()));
      if (!*found) {
        // Leaves no embedding behind for a target that missed, so a child copying this cache
        // starts that target with a full search.
        if (!seed.match_cache.empty()) seed.match_cache[i].clear();
        ++misses;
        if (misses > allowed_misses) return false;
        continue;
      }
      if (seed.match_cache.empty()) seed.match_cache.resize(targets.size());
      if (auto built = entry_from_embedding(seed.match_cache[i], seed, query, target, **found); !built) {
        return std::unexpected(std::move(built.error()));
      }
    }
    ++hits;
    // Targets after this point are not tested, and their entries stay as inherited. They may cover
    // fewer bonds than the seed, which extend_entry allows for by resuming at each entry's own
    // count.
    if (hits >= threshold_count) return true;
  }
  // Reached only when the threshold is zero and no target was hit, including the case of no
  // targets; the result is then true.
  return misses <= allowed_misses;
}

}  // namespace tarvex::mcs
