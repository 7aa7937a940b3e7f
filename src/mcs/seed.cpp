/*
 * Grows connected fragments of the query bond by bond and queues those that still embed in enough
 * targets. A seed keeps its atoms and bonds both in the order added and as sorted keys, together
 * with a mask of bonds it may no longer take and upper bounds on what it can still gain. grow_seed
 * collects the bonds leaving the newest atoms, tries them all at once, then one by one, then in
 * the remaining combinations. A child is copied from its parent, extended, compared with the best
 * result so far, given the parent's match cache and only then tested. In each extension an atom
 * must be added before the bonds that end on it.
 */
#include "mcs/seed.hpp"

#include <algorithm>
#include <bit>
#include <set>

#include "mcs/target_match.hpp"

namespace tarvex::mcs {
namespace {

std::expected<void, McsError> check_growth_bond(const McsSeed& seed,
                                                const model::TopologyBlock& query,
                                                const std::vector<std::uint8_t>& marks,
                                                std::uint64_t bond) {
  // The bond number is used to index both the query's bonds and the caller's mask, so it has to
  // fit both. The mask may be the seed's own or a working copy.
  if (bond >= query.bonds.size()) return std::unexpected(mcs_state(McsStateError::BondIndex{"query", bond}));
  if (bond >= marks.size()) return std::unexpected(mcs_state(McsStateError::ExcludedMaskRows{marks.size(), bond}));
  (void)seed;
  return {};
}

std::expected<std::uint64_t, McsError> far_end_of(const model::TopologyBlock& query,
                                                  std::uint64_t bond, std::uint64_t atom) {
  const model::Bond& row = query.bonds[bond];
  if (row.begin.value == atom) return row.end.value;
  if (row.end.value == atom) return row.begin.value;
  return std::unexpected(mcs_state(McsStateError::NotEndpoint{atom, bond}));
}

NewBond new_bond_to(const McsSeed& seed, std::uint64_t bond, std::uint64_t far) {
  NewBond entry;
  entry.bond = bond;
  entry.far_atom = far;
  // A far atom that already has a row means the bond closes a ring and needs no new atom. With
  // atoms 4 and 7 at rows 0 and 1, a bond from 4 to 7 gets end_row 1, and a bond from 4 to 9 gets
  // new_atom 9.
  if (far < seed.atom_rows.size() && seed.atom_rows[far] >= 0) {
    entry.end_row = static_cast<std::uint64_t>(seed.atom_rows[far]);
  } else {
    entry.new_atom = far;
  }
  return entry;
}

// Whether a ring bond may join the seed when only complete rings count: the
// seed with the rest of the bond's ring (walked from `source` through the
// ring's bonds of one ring only) must still embed in enough targets.
std::expected<bool, McsError> complete_ring_admits(const McsSeed& seed, const SeedSearch& search,
                                                   std::uint64_t bond, std::uint64_t source) {
  const core::RingInfo* rings = search.query->ring_info;
  const model::TopologyBlock& query = *search.query->topology;
  if (rings == nullptr) return std::unexpected(mcs_state(McsStateError::NoRingInfo{"query"}));
  // Chain bonds and fused bonds are admitted untested.
  if (bond >= rings->bond_members.size() || rings->bond_members[bond].size() != 1) return true;
  const std::uint32_t ring = rings->bond_members[bond][0];
  if (ring >= rings->bond_rings.size()) return std::unexpected(McsError{McsError::RingOutOfRange{ring}});
  // The bonds that this ring shares with another ring are left out, as is the tested bond itself,
  // which starts the walk.
  std::set<std::uint64_t> others;
  for (const std::uint32_t b : rings->bond_rings[ring]) {
    if (b != bond && b < rings->bond_members.size() && rings->bond_members[b].size() == 1) others.insert(b);
  }
  // A trial copy that is thrown away after the check; the seed itself gains nothing from a ring
  // that passes.
  McsSeed child;
  copy_seed_from_parent(child, seed);
  std::vector<std::uint8_t> marked(query.atoms.size(), 0);
  std::vector<NewBond> walk;
  std::uint64_t current = bond;
  std::uint64_t at = source;
  while (true) {
    // Bonds that the seed already holds or has excluded are passed over and mark no atoms, since
    // add_seed_bond would refuse them.
    if (child.excluded_bonds[current] == 0) {
      marked[query.bonds[current].begin.index()] = 1;
      marked[query.bonds[current].end.index()] = 1;
      auto far = far_end_of(query, current, at);
      if (!far) return std::unexpected(std::move(far.error()));
      // Rows are looked up before the walk's atoms are added, so two walk bonds meeting at a new
      // atom both name it as new; add_new_bonds then adds it once.
      walk.push_back(new_bond_to(child, current, *far));
    }
    // The next bond must touch an atom already reached. This keeps the walk in an order where the
    // near atom of each entry has a row by the time its bond is added: it is either `source` or
    // the far atom of an earlier entry. The ordered set makes the lowest bond number win.
    auto next = std::find_if(others.begin(), others.end(), [&](std::uint64_t b) {
      return marked[query.bonds[b].begin.index()] != 0 || marked[query.bonds[b].end.index()] != 0;
    });
    if (next == others.end()) break;
    current = *next;
    at = marked[query.bonds[current].begin.index()] != 0 ? query.bonds[current].begin.value
                                                         : query.bonds[current].end.value;
    others.erase(next);
  }
  if (walk.empty()) return false;
  if (auto added = add_new_bonds(seed, child, query, walk); !added) {
    return std::unexpected(std::move(added.error()));
  }
  // copy_seed_from_parent leaves the cache empty, so the parent's is handed over before the check.
  child.match_cache = seed.match_cache;
  return check_seed_against_targets(child, *search.query, search.targets, search.tables,
                                    search.threshold_count, search.options);
}

}  // namespace

std::optional<std::uint64_t> mcs_bond_between(const model::TopologyBlock& topology, std::uint64_t a,
                                              std::uint64_t b) {
  // The offsets hold one entry more than there are atoms, so atom `a` has a neighbour range only
  // if a + 1 is a valid index. With 3 atoms and 4 offsets, a = 2 passes and a = 3 gives no bond.
  if (a + 1 >= topology.adjacency.offsets.size()) return std::nullopt;
  for (const model::AdjacencyEntry& entry : mcs_neighbors(topology, a)) {
    if (entry.neighbor.value == b) return entry.bond.value;
  }
  return std::nullopt;
}

McsSeed new_seed(std::uint64_t query_atoms, std::uint64_t query_bonds, bool keep_ties) {
  McsSeed seed;
  // Row -1 stands for a query atom that is not in the seed.
  seed.atom_rows.assign(query_atoms, -1);
  seed.excluded_bonds.assign(query_bonds, 0);
  seed.keep_ties = keep_ties;
  return seed;
}

std::uint64_t add_seed_atom(McsSeed& seed, std::uint64_t query_atom) {
  // Rows follow the order of adding while atom_key stays sorted: adding 5 and then 2 gives rows 0
  // and 1 but the key {2, 5}. The same atom set thus has the same key however it was reached.
  // Callers must not add an atom twice, as nothing here refuses a second row for it.
  const std::uint64_t row = seed.atoms.size();
  seed.atoms.push_back(query_atom);
  seed.topology.rows.push_back(query_atom);
  if (query_atom >= seed.atom_rows.size()) seed.atom_rows.resize(query_atom + 1, -1);
  seed.atom_rows[query_atom] = static_cast<std::int64_t>(row);
  seed.atom_key.insert(std::lower_bound(seed.atom_key.begin(), seed.atom_key.end(), query_atom),
                       query_atom);
  return row;
}

std::expected<std::uint64_t, McsError> add_seed_bond(McsSeed& seed,
                                                     const model::TopologyBlock& query,
                                                     std::uint64_t bond) {
  if (auto checked = check_growth_bond(seed, query, seed.excluded_bonds, bond); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The mask serves two purposes: it marks the bonds in the seed as well as those ruled out for
  // it, and neither kind may be added.
  if (seed.excluded_bonds[bond] != 0) return std::unexpected(mcs_state(McsStateError::BondAlreadyExcluded{bond}));
  seed.excluded_bonds[bond] = 1;
  seed.bonds.push_back(bond);
  const std::uint64_t begin = query.bonds[bond].begin.value;
  const std::uint64_t end = query.bonds[bond].end.value;
  const auto row_of = [&](std::uint64_t atom) -> std::int64_t {
    return atom < seed.atom_rows.size() ? seed.atom_rows[atom] : -1;
  };
  // By now the bond is marked and listed but has no edge or key entry, so a seed that gets this
  // error must be given up. The callers do so by passing the error on.
  if (row_of(begin) < 0) return std::unexpected(mcs_state(McsStateError::NoMappedRow{begin}));
  if (row_of(end) < 0) return std::unexpected(mcs_state(McsStateError::NoMappedRow{end}));
  seed.topology.edges.push_back(SeedEdge{bond, static_cast<std::uint64_t>(row_of(begin)),
                                         static_cast<std::uint64_t>(row_of(end))});
  seed.bond_key.insert(std::lower_bound(seed.bond_key.begin(), seed.bond_key.end(), bond), bond);
  return seed.bonds.size();
}

std::expected<void, McsError> compute_remaining_bounds(McsSeed& seed,
                                                       const model::TopologyBlock& query) {
  // Flood fill over what the seed can still reach, starting from its newest atoms just as
  // fill_new_bonds does. In a chain 0-1-2-3 with only 1 and 2 in the seed, both new, it counts two
  // bonds and two atoms. The count may be higher than what growth achieves, but it must not be
  // lower, or can_grow_bigger would discard seeds that could still win.
  seed.remaining_bonds = 0;
  seed.remaining_atoms = 0;
  // A working copy, since marking counted bonds in the seed itself would bar them from being added
  // later.
  std::vector<std::uint8_t> counted = seed.excluded_bonds;
  std::vector<std::uint8_t> atom_marks(query.atoms.size(), 0);
  for (const std::uint64_t atom : seed.atoms) {
    if (atom >= query.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"seed", atom}));
    atom_marks[atom] = 1;
  }
  std::vector<std::uint64_t> stack;
  const auto visit = [&](std::uint64_t atom) -> std::expected<void, McsError> {
    for (const model::AdjacencyEntry& entry : mcs_neighbors(query, atom)) {
      const std::uint64_t bond = entry.bond.value;
      if (auto checked = check_growth_bond(seed, query, counted, bond); !checked) return checked;
      if (counted[bond] == 0) {
        counted[bond] = 1;
        ++seed.remaining_bonds;
      }
      const std::uint64_t n = entry.neighbor.value;
      if (atom_marks[n] == 0) {
        atom_marks[n] = 1;
        ++seed.remaining_atoms;
        stack.push_back(n);
      }
    }
    return {};
  };
  for (std::uint64_t row = seed.first_new_atom; row < seed.atoms.size(); ++row) {
    if (auto visited = visit(seed.atoms[row]); !visited) return visited;
  }
  while (!stack.empty()) {
    const std::uint64_t atom = stack.back();
    stack.pop_back();
    if (auto visited = visit(atom); !visited) return visited;
  }
  return {};
}

void copy_seed_from_parent(McsSeed& child, const McsSeed& parent) {
  child.atoms = parent.atoms;
  child.bonds = parent.bonds;
  child.atom_rows = parent.atom_rows;
  child.topology = parent.topology;
  child.excluded_bonds = parent.excluded_bonds;
  child.atom_key = parent.atom_key;
  child.bond_key = parent.bond_key;
  child.remaining_bonds = parent.remaining_bonds;
  child.remaining_atoms = parent.remaining_atoms;
  child.keep_ties = parent.keep_ties;
  // Everything added after this point counts as new, so the copy has to be made before the child
  // is extended. The next growth step scans only the atoms from this row on.
  child.first_new_atom = parent.atoms.size();
  child.first_new_bond = parent.bonds.size();
  child.stage = 0;
  child.new_bonds.clear();
  child.match_cache.clear();
  child.queued = false;
}

std::expected<void, McsError> add_new_bonds(const McsSeed& parent, McsSeed& child,
                                            const model::TopologyBlock& query,
                                            std::span<const NewBond> new_bonds) {
  std::vector<std::uint8_t> added(query.atoms.size(), 0);
  std::uint64_t new_atoms = 0;
  for (const NewBond& entry : new_bonds) {
    if (!entry.end_row) {
      if (entry.far_atom >= query.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"frontier", entry.far_atom}));
      // Two leaving bonds can end on the same new atom. It gets one row and counts once, while
      // both bonds are added.
      if (added[entry.far_atom] == 0) {
        if (!entry.new_atom) return std::unexpected(mcs_state(McsStateError::NoNewAtomPayload{entry.far_atom}));
        add_seed_atom(child, *entry.new_atom);
        added[entry.far_atom] = 1;
        ++new_atoms;
      }
    }
    if (auto bond = add_seed_bond(child, query, entry.bond); !bond) {
      return std::unexpected(std::move(bond.error()));
    }
  }
  // The counts are unsigned, so the subtractions below would wrap around if the parent's bounds
  // were smaller than what was added. With 5 bonds and 4 atoms remaining, two bonds to one shared
  // atom leave 3 and 3. Subtracting suffices because this function excludes no further bonds.
  if (parent.remaining_bonds < new_bonds.size()) {
    return std::unexpected(mcs_state(McsStateError::RemainingBondBound{parent.remaining_bonds, new_bonds.size()}));
  }
  if (parent.remaining_atoms < new_atoms) {
    return std::unexpected(mcs_state(McsStateError::RemainingAtomBound{parent.remaining_atoms, new_atoms}));
  }
  child.remaining_bonds = parent.remaining_bonds - new_bonds.size();
  child.remaining_atoms = parent.remaining_atoms - new_atoms;
  return {};
}

bool can_grow_bigger(const McsSeed& seed, std::uint64_t best_bonds, std::uint64_t best_atoms) {
  // Bonds decide first and atoms break a tie. A seed with 4 bonds and 3 remaining can reach 7:
  // against a best of 8 it is given up, against 6 it goes on, and against 7 the atom totals are
  // compared. If these are equal too, only a seed that keeps ties goes on.
  const std::uint64_t bonds = seed.bond_count() + seed.remaining_bonds;
  if (bonds != best_bonds) return bonds > best_bonds;
  const std::uint64_t atoms = seed.atom_count() + seed.remaining_atoms;
  if (atoms != best_atoms) return atoms > best_atoms;
  return seed.keep_ties;
}

std::expected<bool, McsError> test_and_queue_seed(McsSeed& seed, SeedQueue& queue,
                                                  const SeedSearch& search) {
  auto passed = check_seed_against_targets(seed, *search.query, search.targets, search.tables,
                                           search.threshold_count, search.options);
  if (!passed || !*passed) return passed;
  // The copy is made after the check, and only for a passing seed; the caller's own seed stays
  // usable for further growth.
  McsSeed copy = seed;
  copy.queued = true;
  queue.push_after_equals(std::move(copy));
  return true;
}

namespace {

// `test_and_queue_seed` for a child nobody reads afterwards: a passing child
// moves into the queue instead of being copied (its cache with it).
std::expected<bool, McsError> test_and_queue_child(McsSeed&& child, SeedQueue& queue,
                                                   const SeedSearch& search) {
  auto passed = check_seed_against_targets(child, *search.query, search.targets, search.tables,
                                           search.threshold_count, search.options);
  if (!passed || !*passed) return passed;
  child.queued = true;
  queue.push_after_equals(std::move(child));
  return true;
}

}  // namespace

McsSeed SeedQueue::pop_front() {
  // The queue must not be empty. Emptied buckets are erased at once, so the first bucket has a
  // seed to give.
  auto bucket = buckets_.begin();
  McsSeed seed = std::move(bucket->second.front());
  bucket->second.pop_front();
  if (bucket->second.empty()) buckets_.erase(bucket);
  --size_;
  return seed;
}

void SeedQueue::push_after_equals(McsSeed seed) {
  // The bond count is read before the seed is moved from. Seeds of equal size leave the queue in
  // the order they came in.
  const std::uint64_t bonds = seed.bond_count();
  buckets_[bonds].push_back(std::move(seed));
  ++size_;
}

void SeedQueue::push_before_equals(McsSeed seed) {
  // The seed goes ahead of others with the same bond count and so becomes the next of that size to
  // be taken.
  const std::uint64_t bonds = seed.bond_count();
  buckets_[bonds].push_front(std::move(seed));
  ++size_;
}

void SeedQueue::drop_front_of(std::uint64_t bond_count) {
  // A bucket for `bond_count` must exist, as the lookup result is used directly.
  auto bucket = buckets_.find(bond_count);
  bucket->second.pop_front();
  if (bucket->second.empty()) buckets_.erase(bucket);
  --size_;
}

std::expected<void, McsError> fill_new_bonds(McsSeed& seed, const SeedSearch& search) {
  const model::TopologyBlock& query = *search.query->topology;
  // Marking in a copy offers a bond between two new atoms once rather than from both ends. The
  // seed's own mask must stay as it is, because children inherit it and add_seed_bond would refuse
  // the marked bonds.
  std::vector<std::uint8_t> excluded = seed.excluded_bonds;
  const bool complete_rings = search.parameters != nullptr &&
                              search.parameters->bond_compare_parameters.complete_rings_only;
  for (std::uint64_t row = seed.first_new_atom; row < seed.atoms.size(); ++row) {
    const std::uint64_t atom = seed.atoms[row];
    if (atom >= query.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"query", atom}));
    for (const model::AdjacencyEntry& entry : mcs_neighbors(query, atom)) {
      const std::uint64_t bond = entry.bond.value;
      if (auto checked = check_growth_bond(seed, query, excluded, bond); !checked) return checked;
      if (excluded[bond] != 0) continue;
      excluded[bond] = 1;
      if (complete_rings) {
        auto admitted = complete_ring_admits(seed, search, bond, atom);
        if (!admitted) return std::unexpected(std::move(admitted.error()));
        // A refused bond stays marked in the copy, so it is not tested again from its other end.
        if (!*admitted) continue;
      }
      auto far = far_end_of(query, bond, atom);
      if (!far) return std::unexpected(std::move(far.error()));
      seed.new_bonds.push_back(new_bond_to(seed, bond, *far));
    }
  }
  return {};
}

namespace {

// A child of `parent` with the entries of `mask` (bit i: entry i) added.
// The leaving bonds it does not take (and those whose single child failed,
// `dropped`) are excluded from it: every supergraph holding one of them
// and the chosen ones is grown from the sibling whose mask holds it too, so
// the search reaches each common substructure once instead of through every
// order of adding its bonds.
std::expected<McsSeed, McsError> combination_child(const McsSeed& parent,
                                                   const model::TopologyBlock& query,
                                                   std::uint64_t mask,
                                                   std::span<const std::uint64_t> dropped) {
  McsSeed child;
  copy_seed_from_parent(child, parent);
  std::vector<std::uint8_t> added(query.atoms.size(), 0);
  for (std::size_t i = 0; i < parent.new_bonds.size(); ++i) {
    if (((mask >> i) & 1U) == 0) continue;
    const NewBond& entry = parent.new_bonds[i];
    if (!entry.end_row) {
      if (entry.far_atom >= query.atoms.size()) return std::unexpected(mcs_state(McsStateError::AtomIndex{"frontier", entry.far_atom}));
      if (added[entry.far_atom] == 0) {
        if (!entry.new_atom) return std::unexpected(mcs_state(McsStateError::NoNewAtomPayload{entry.far_atom}));
        add_seed_atom(child, *entry.new_atom);
        added[entry.far_atom] = 1;
      }
    }
    if (auto bond = add_seed_bond(child, query, entry.bond); !bond) {
      return std::unexpected(std::move(bond.error()));
    }
  }
  // Given leaving bonds 4, 6 and 9, mask 5 (binary 101) adds 4 and 9 and rules out 6 for this
  // child and its descendants.
  for (std::size_t i = 0; i < parent.new_bonds.size(); ++i) {
    if (((mask >> i) & 1U) == 0) child.excluded_bonds[parent.new_bonds[i].bond] = 1;
  }
  for (const std::uint64_t bond : dropped) child.excluded_bonds[bond] = 1;
  // The bounds are counted afresh, after the exclusions, because ruling out bonds can cut off
  // parts of the query that the parent could still reach.
  if (auto bounds = compute_remaining_bounds(child, query); !bounds) {
    return std::unexpected(std::move(bounds.error()));
  }
  return child;
}

}  // namespace

std::expected<void, McsError> grow_seed(McsSeed& seed, SeedQueue& queue, const SeedSearch& search) {
  const model::TopologyBlock& query = *search.query->topology;
  // Stage 0 means the leaving bonds are not collected yet, 1 that the child with all of them has
  // been tried, and -1 that the seed is finished.
  if (seed.stage == 0) {
    if (auto filled = fill_new_bonds(seed, search); !filled) return filled;
    if (seed.new_bonds.empty()) {
      seed.stage = -1;
      return {};
    }
    McsSeed child;
    copy_seed_from_parent(child, seed);
    if (auto added = add_new_bonds(seed, child, query, seed.new_bonds); !added) return added;
    // The child's total equals the seed's own: 3 bonds with 5 remaining become 5 with 3 after
    // adding two. If that cannot beat the best, no smaller combination can either, so the seed is
    // finished.
    if (!can_grow_bigger(child, search.best_bonds, search.best_atoms)) {
      seed.stage = -1;
      return {};
    }
    child.match_cache = seed.match_cache;
    auto passed = test_and_queue_child(std::move(child), queue, search);
    if (!passed) return std::unexpected(std::move(passed.error()));
    seed.stage = 1;
    // With a single leaving bond the child just tested was the only combination.
    if (seed.new_bonds.size() == 1) {
      seed.stage = -1;
      return {};
    }
    // The seed rests at stage 1 while its largest child waits in the queue; another call takes up
    // the smaller combinations, by then perhaps against a better result. If the largest child
    // failed, they are tried right away.
    if (*passed) return {};
  }
  if (seed.stage != 1) return {};
  if (seed.new_bonds.size() < 2) {
    seed.stage = -1;
    return {};
  }
  std::vector<std::uint8_t> erased(seed.new_bonds.size(), 0);
  bool any_erased = false;
  for (std::size_t i = 0; i < seed.new_bonds.size(); ++i) {
    auto child = combination_child(seed, query, std::uint64_t{1} << i, {});
    if (!child) return std::unexpected(std::move(child.error()));
    // A child skipped on its bound was not tested, so its bond is kept and can still take part in
    // larger combinations.
    if (!can_grow_bigger(*child, search.best_bonds, search.best_atoms)) continue;
    child->match_cache = seed.match_cache;
    auto passed = test_and_queue_child(std::move(*child), queue, search);
    if (!passed) return std::unexpected(std::move(passed.error()));
    // If the seed with this one bond does not embed in enough targets, neither does a larger
    // combination holding it, so the bond is dropped from them all.
    if (!*passed) {
      erased[i] = 1;
      any_erased = true;
    }
  }
  std::vector<std::uint64_t> dropped;
  if (any_erased) {
    std::vector<NewBond> kept;
    for (std::size_t i = 0; i < seed.new_bonds.size(); ++i) {
      if (erased[i] == 0) {
        kept.push_back(seed.new_bonds[i]);
      } else {
        dropped.push_back(seed.new_bonds[i].bond);
      }
    }
    seed.new_bonds = std::move(kept);
    // One bond left over has already had its single child, so there is nothing to combine.
    if (seed.new_bonds.size() < 2) {
      seed.stage = -1;
      return {};
    }
  }
  const std::size_t k = seed.new_bonds.size();
  // 63 is the largest k for which the 64-bit shift below is defined.
  if (k > 63) return std::unexpected(McsError{McsError::TooManyNewBonds{k}});
  // For k = 3 the masks run from 7 down to 1. Those with one bit (4, 2, 1) were tried above, and 7
  // is the child from stage 0 unless bonds were dropped, which leaves 6, 5 and 3. After a drop,
  // the full mask covers a smaller set that has not been tried yet and is kept.
  const std::uint64_t full = (std::uint64_t{1} << k) - 1;
  for (std::uint64_t x = 0; x <= full - 1; ++x) {
    // The number of masks doubles with each leaving bond, so the time is checked before each one.
    // Running out still finishes the seed, leaving its other combinations untried.
    if (search.out_of_time()) break;
    const std::uint64_t mask = full - x;
    if (std::popcount(mask) < 2) continue;
    if (mask == full && !any_erased) continue;
    auto child = combination_child(seed, query, mask, dropped);
    if (!child) return std::unexpected(std::move(child.error()));
    if (!can_grow_bigger(*child, search.best_bonds, search.best_atoms)) continue;
    child->match_cache = seed.match_cache;
    auto passed = test_and_queue_child(std::move(*child), queue, search);
    // Only errors matter here; a combination that fails the check is simply not queued.
    if (!passed) return std::unexpected(std::move(passed.error()));
  }
  seed.stage = -1;
  return {};
}

}  // namespace tarvex::mcs
