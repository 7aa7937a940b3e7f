#include "core/fragments/scaffolds.hpp"

#include <limits>
#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <utility>

#include "core/graph/distance_matrix.hpp"
#include "core/fragments/scaffold_stereo.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/legacy_properties.hpp"

namespace tarvex::core {

namespace {

using errors::ScaffoldError;

bool is_ring_atom(const RingInfo& ring_info, std::uint64_t atom) {
  return atom < ring_info.atom_members.size() &&
         !ring_info.atom_members[static_cast<std::size_t>(atom)].empty();
}

bool found_by_search(const std::shared_ptr<const RingInfo>& ring_info) {
  return ring_info && ring_info->initialized && ring_info->find_type != RingFindType::NotSearched;
}

// The hydrogens a pruned atom's bond leaves on its neighbour.
std::int32_t hydrogen_contribution(model::BondOrder order) {
  using model::BondOrder;
  switch (order) {
    case BondOrder::Single:
    case BondOrder::Aromatic:
      return 1;
    case BondOrder::Double:
      return 2;
    case BondOrder::Triple:
      return 3;
    case BondOrder::Quadruple:
      return 4;
    case BondOrder::Quintuple:
      return 5;
    case BondOrder::Hextuple:
      return 6;
    default:
      return 0;
  }
}

// Every implicit hydrogen becomes part of the stored count, from the cached
// valence rows when the state has them, else from each atom's cached pair;
// then each atom's pair is recomputed. Works in place: on failure the state
// is dropped by its caller.
std::expected<void, ScaffoldError> fold_implicit_hydrogens(ScaffoldState& state) {
  model::TopologyBlock& topology = state.topology;
  const std::uint64_t n = topology.atoms.size();
  const ValenceRows* rows = state.valence_rows ? &*state.valence_rows : nullptr;
  if (rows != nullptr) {
    if (rows->explicit_valence.size() != n) {
      return std::unexpected(
          ScaffoldError::ValenceRowCount{"explicit_valence", rows->explicit_valence.size(), n});
    }
    if (rows->implicit_hydrogens.size() != n) {
      return std::unexpected(
          ScaffoldError::ValenceRowCount{"implicit_hydrogens", rows->implicit_hydrogens.size(), n});
    }
  }
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    model::AtomProperties& body = topology.atoms[atom].body;
    if (body.no_implicit) continue;
    const std::int32_t count =
        rows != nullptr ? rows->implicit_hydrogens[atom] : body.source_valence_facts.implicit_valence;
    if (count < 0) return std::unexpected(ScaffoldError::MissingImplicitHydrogens{model::AtomId(atom)});
    if (body.explicit_hydrogens + count > std::numeric_limits<std::uint8_t>::max()) {
      return std::unexpected(ScaffoldError::Valence{model::AtomValenceError(
          model::AtomValenceError::HydrogenCountOverflow{model::AtomId(atom), body.explicit_hydrogens,
                                                        count, 0})});
    }
    body.explicit_hydrogens = static_cast<std::uint8_t>(body.explicit_hydrogens + count);
  }
  for (model::Atom& atom : topology.atoms) atom.body.no_implicit = true;
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    auto facts = calc_atom_valence(topology.atoms, topology.bonds, topology.adjacency,
                                   model::AtomId(atom), false);
    if (!facts) return std::unexpected(ScaffoldError::Valence{std::move(facts.error())});
    topology.atoms[atom].body.source_valence_facts = {facts->explicit_valence,
                                                      facts->implicit_hydrogens};
  }
  return {};
}

// The pruning rounds, run on degree counts without touching the topology:
// each round takes the atoms left with at most one neighbour, and their
// remaining neighbours take over the bonds as hydrogens (and, where they
// stay, the stereo the pruned atoms carried). Deleting everything at the end
// in one batch gives what deleting after every round would.
std::expected<std::vector<std::uint64_t>, ScaffoldError> prune_terminal_atoms(
    model::TopologyBlock& topology) {
  const std::uint64_t n = topology.atoms.size();
  std::vector<std::uint8_t> gone(static_cast<std::size_t>(n), 0);
  std::vector<std::uint64_t> degree(static_cast<std::size_t>(n));
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    degree[atom] = model::adjacency_neighbors(topology.adjacency, atom).size();
  }
  auto remaining_link = [&](std::uint64_t atom) -> const model::AdjacencyEntry* {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      if (gone[entry.neighbor.index()] == 0) return &entry;
    }
    return nullptr;
  };

  std::vector<std::uint64_t> pruned;
  std::vector<std::uint64_t> round;
  std::vector<std::uint64_t> next;
  std::vector<const model::AdjacencyEntry*> links;
  std::vector<std::uint8_t> pruned_neighbors(static_cast<std::size_t>(n), 0);
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    if (degree[atom] <= 1) round.push_back(atom);
  }
  while (!round.empty()) {
    // Links are read before the round's atoms are flagged gone.
    links.clear();
    for (const std::uint64_t atom : round) {
      const model::AdjacencyEntry* link = degree[atom] == 1 ? remaining_link(atom) : nullptr;
      links.push_back(link);
      if (link != nullptr) ++pruned_neighbors[link->neighbor.index()];
    }
    for (const std::uint64_t atom : round) gone[atom] = 1;

    for (std::size_t i = 0; i < round.size(); ++i) {
      const model::AdjacencyEntry* link = links[i];
      if (link == nullptr) continue;
      const std::uint64_t neighbor = link->neighbor.value;
      model::AtomProperties& body = topology.atoms[neighbor].body;
      std::int32_t added = hydrogen_contribution(topology.bonds[link->bond.index()].order);
      if (!body.no_implicit) {
        const std::int32_t implicit = body.source_valence_facts.implicit_valence;
        if (implicit < 0) {
          return std::unexpected(ScaffoldError::MissingImplicitHydrogens{model::AtomId(neighbor)});
        }
        added += implicit;
      }
      // A stored count is one byte; more hydrogens than that is no molecule.
      if (body.explicit_hydrogens + added > std::numeric_limits<std::uint8_t>::max()) {
        return std::unexpected(ScaffoldError::Valence{
            model::AtomValenceError(model::AtomValenceError::HydrogenCountOverflow{
                model::AtomId(neighbor), body.explicit_hydrogens, added, 0})});
      }
      body.explicit_hydrogens = static_cast<std::uint8_t>(body.explicit_hydrogens + added);
      body.no_implicit = true;
      if (gone[neighbor] == 0) {
        // A centre that loses two neighbours at once is no centre any more.
        if (pruned_neighbors[neighbor] == 1) hand_over_chirality(topology, neighbor, link->bond, gone);
        hand_over_double_bond_mark(topology, neighbor, link->bond, gone);
      }
    }
    // The next round: the atoms left that this round brought down to one
    // neighbour or none (every other such atom was in this round), in
    // index order.
    next.clear();
    for (std::size_t i = 0; i < round.size(); ++i) {
      if (links[i] == nullptr) continue;
      const std::uint64_t neighbor = links[i]->neighbor.value;
      --degree[neighbor];
      pruned_neighbors[neighbor] = 0;
      if (gone[neighbor] == 0 && degree[neighbor] <= 1) next.push_back(neighbor);
    }
    pruned.insert(pruned.end(), round.begin(), round.end());
    std::ranges::sort(next);
    const auto repeated = std::ranges::unique(next);
    next.erase(repeated.begin(), repeated.end());
    round.swap(next);
  }
  std::ranges::sort(pruned);
  return pruned;
}

// Per ring start atom b: the atom before x on the chosen shortest path from
// b to x, or -1.
class ShortestPathRows {
 public:
  ShortestPathRows(const model::TopologyBlock& topology, std::vector<std::int32_t> relaxed)
      : topology_(topology), relaxed_(std::move(relaxed)) {}

  const std::int32_t* row(std::uint64_t b) {
    const std::uint64_t n = topology_.atoms.size();
    if (!relaxed_.empty()) return relaxed_.data() + b * n;
    auto [found, inserted] = searched_.try_emplace(b);
    if (inserted) found->second = breadth_first_row(b);
    return found->second.data();
  }

 private:
  std::vector<std::int32_t> breadth_first_row(std::uint64_t start) const {
    const auto n = static_cast<std::size_t>(topology_.atoms.size());
    std::vector<std::int32_t> previous(n, -1);
    std::vector<std::uint8_t> seen(n, 0);
    std::vector<std::uint64_t> queue{start};
    seen[start] = 1;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::uint64_t atom = queue[head];
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology_.adjacency, atom)) {
        const std::uint64_t next = entry.neighbor.value;
        if (next >= n || seen[next] != 0) continue;
        seen[next] = 1;
        previous[next] = static_cast<std::int32_t>(
            std::min<std::uint64_t>(atom, std::numeric_limits<std::int32_t>::max()));
        queue.push_back(next);
      }
    }
    return previous;
  }

  const model::TopologyBlock& topology_;
  std::vector<std::int32_t> relaxed_;
  std::map<std::uint64_t, std::vector<std::int32_t>> searched_;
};

std::expected<std::vector<std::int32_t>, ScaffoldError> relaxed_predecessors(
    const model::TopologyBlock& topology) {
  const std::uint64_t n = topology.atoms.size();
  std::vector<double> distances(static_cast<std::size_t>(n * n), kUnreachableDistance);
  for (std::uint64_t i = 0; i < n; ++i) distances[static_cast<std::size_t>(i * n + i)] = 0.0;
  for (const model::Bond& bond : topology.bonds) {
    distances[static_cast<std::size_t>(bond.begin.value * n + bond.end.value)] = 1.0;
    distances[static_cast<std::size_t>(bond.end.value * n + bond.begin.value)] = 1.0;
  }
  std::vector<std::uint64_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), std::uint64_t{0});
  auto predecessors = floyd_warshall_with_predecessors(n, distances, order);
  if (!predecessors) return std::unexpected(ScaffoldError::Matrix{std::move(predecessors.error())});
  return std::move(*predecessors);
}

std::expected<void, ScaffoldError> clear_all_computed(ScaffoldState& state) {
  for (model::Atom& atom : state.topology.atoms) {
    if (auto cleared = model::clear_computed_props(atom.body.props); !cleared) {
      return std::unexpected(ScaffoldError::AtomProperty{atom_property_error(cleared.error())});
    }
  }
  for (model::Bond& bond : state.topology.bonds) {
    if (auto cleared = model::clear_computed_props(bond.properties); !cleared) {
      return std::unexpected(ScaffoldError::BondProperty{bond_property_error(cleared.error())});
    }
  }
  if (auto cleared = model::clear_computed_props(state.properties.props); !cleared) {
    return std::unexpected(ScaffoldError::Property{std::move(cleared.error())});
  }
  return {};
}

// `branch_reaches_ring_atom` for many walks: a walk's visited atoms carry
// its number, so no mask is cleared between walks.
class BranchWalker {
 public:
  BranchWalker(const model::TopologyBlock& topology, const RingInfo& ring_info)
      : topology_(topology), ring_info_(ring_info), stamp_(topology.atoms.size(), 0) {}

  // Whether a walk from `start` that never enters `blocked` meets a ring atom.
  bool reaches_ring(std::uint64_t start, std::uint64_t blocked) {
    ++walk_;
    stamp_[blocked] = walk_;
    stamp_[start] = walk_;
    stack_.assign(1, start);
    while (!stack_.empty()) {
      const std::uint64_t current = stack_.back();
      stack_.pop_back();
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology_.adjacency, current)) {
        const std::uint64_t next = entry.neighbor.value;
        if (stamp_[next] == walk_) continue;
        if (is_ring_atom(ring_info_, next)) return true;
        stamp_[next] = walk_;
        stack_.push_back(next);
      }
    }
    return false;
  }

 private:
  const model::TopologyBlock& topology_;
  const RingInfo& ring_info_;
  std::vector<std::uint64_t> stamp_;
  std::vector<std::uint64_t> stack_;
  std::uint64_t walk_ = 0;
};

// Which atoms `net_scaffold` keeps, in one pass over the chains where the
// atoms outside rings form a forest (no cycle among them, which holds
// whenever the ring atoms are those on cycles): rooted in each tree, an atom
// learns whether its subtree, and whether the rest of the graph beyond its
// parent, touches a ring atom, so that every branch of a chain atom is
// answered without a walk. A ring atom next to a chain atom answers by a ring
// neighbour of its own; the rare one without leaves the answer to the walk,
// and so does any graph whose chain atoms hold a cycle.
class LinkerFinder {
 public:
  LinkerFinder(const model::TopologyBlock& topology, const RingInfo& ring_info)
      : topology_(topology), ring_info_(ring_info) {
    const std::size_t n = topology.atoms.size();
    ring_.resize(n);
    for (std::size_t atom = 0; atom < n; ++atom) ring_[atom] = is_ring_atom(ring_info, atom) ? 1 : 0;
    forest_ = root_chain_forest();
  }

  // Whether the atom stays: a ring atom, or a chain atom two of whose
  // branches lead to a ring.
  bool keeps(std::uint64_t atom) {
    if (ring_[atom] != 0) return true;
    std::uint64_t branches = 0;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology_.adjacency, atom)) {
      if (branch_leads_to_ring(entry.neighbor.value, atom)) ++branches;
      if (branches >= 2) return true;
    }
    return false;
  }

 private:
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  bool walk(std::uint64_t start, std::uint64_t blocked) {
    if (!walker_) walker_ = std::make_unique<BranchWalker>(topology_, ring_info_);
    return walker_->reaches_ring(start, blocked);
  }

  bool branch_leads_to_ring(std::uint64_t start, std::uint64_t blocked) {
    if (!forest_) return walk(start, blocked);
    if (ring_[start] != 0) {
      for (const model::AdjacencyEntry& entry :
           model::adjacency_neighbors(topology_.adjacency, start)) {
        if (entry.neighbor.value != blocked && ring_[entry.neighbor.index()] != 0) return true;
      }
      return walk(start, blocked);
    }
    // Both chain atoms: joined by a tree edge, one the other's parent.
    return parent_[start] == blocked ? below_[start] != 0 : beyond_[blocked] != 0;
  }

  // Roots every tree of chain atoms at its lowest atom and fills `below_`
  // (the atom's subtree touches a ring atom) and `beyond_` (the graph past
  // the atom's parent edge does); false, with nothing filled, when the chain
  // atoms hold a cycle (or a bond joins an atom to itself or twice to
  // another).
  bool root_chain_forest() {
    const std::size_t n = topology_.atoms.size();
    parent_.assign(n, kNone);
    std::vector<std::uint8_t> seen(n, 0);
    std::vector<std::uint64_t> order;
    std::vector<std::uint8_t> touches(n, 0);
    for (std::size_t root = 0; root < n; ++root) {
      if (ring_[root] != 0 || seen[root] != 0) continue;
      seen[root] = 1;
      const std::size_t first = order.size();
      order.push_back(root);
      for (std::size_t head = first; head < order.size(); ++head) {
        const std::uint64_t atom = order[head];
        bool parent_met = false;
        for (const model::AdjacencyEntry& entry :
             model::adjacency_neighbors(topology_.adjacency, atom)) {
          const std::uint64_t next = entry.neighbor.value;
          if (ring_[next] != 0) {
            touches[atom] = 1;
            continue;
          }
          // The parent is met once; meeting it again, or meeting any other
          // atom already seen, closes a cycle.
          if (next == parent_[atom] && !parent_met) {
            parent_met = true;
            continue;
          }
          if (seen[next] != 0) return false;
          seen[next] = 1;
          parent_[next] = atom;
          order.push_back(next);
        }
      }
    }
    below_.assign(n, 0);
    std::vector<std::uint32_t> children_below(n, 0);
    for (std::size_t k = order.size(); k-- > 0;) {
      const std::uint64_t atom = order[k];
      below_[atom] = touches[atom] != 0 || children_below[atom] != 0 ? 1 : 0;
      if (parent_[atom] != kNone && below_[atom] != 0) ++children_below[parent_[atom]];
    }
    beyond_.assign(n, 0);
    for (const std::uint64_t atom : order) {
      const std::uint64_t parent = parent_[atom];
      if (parent == kNone) continue;
      const std::uint32_t siblings = children_below[parent] - (below_[atom] != 0 ? 1 : 0);
      beyond_[atom] = touches[parent] != 0 || beyond_[parent] != 0 || siblings > 0 ? 1 : 0;
    }
    return true;
  }

  const model::TopologyBlock& topology_;
  const RingInfo& ring_info_;
  // Built on first use: most graphs never need it.
  std::unique_ptr<BranchWalker> walker_;
  std::vector<std::uint8_t> ring_;
  bool forest_ = false;
  std::vector<std::uint64_t> parent_;
  std::vector<std::uint8_t> below_;
  std::vector<std::uint8_t> beyond_;
};

}  // namespace

bool branch_reaches_ring_atom(const model::TopologyBlock& topology, std::uint64_t atom,
                              const RingInfo& ring_info, std::vector<std::uint8_t>& visited) {
  // Iterative, as chains can be as long as the molecule; reaching a ring
  // atom does not depend on the order of the walk.
  std::vector<std::uint64_t> stack{atom};
  visited[atom] = 1;
  while (!stack.empty()) {
    const std::uint64_t current = stack.back();
    stack.pop_back();
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, current)) {
      const std::uint64_t next = entry.neighbor.value;
      if (next >= visited.size() || visited[next] != 0) continue;
      if (is_ring_atom(ring_info, next)) return true;
      visited[next] = 1;
      stack.push_back(next);
    }
  }
  return false;
}

std::vector<std::uint8_t> net_scaffold_kept_atoms(const model::TopologyBlock& topology,
                                                  const RingInfo& ring_info) {
  const std::uint64_t n = topology.atoms.size();
  std::vector<std::uint8_t> kept(static_cast<std::size_t>(n), 0);
  LinkerFinder linkers(topology, ring_info);
  for (std::uint64_t atom = 0; atom < n; ++atom) kept[atom] = linkers.keeps(atom) ? 1 : 0;
  return kept;
}

std::expected<void, ScaffoldError> murcko_scaffold(ScaffoldState& state) {
  if (auto folded = fold_implicit_hydrogens(state); !folded) return folded;
  std::shared_ptr<const RingInfo> remembered =
      state.ring_info && state.ring_info->initialized ? state.ring_info : nullptr;
  const std::shared_ptr<const RingInfo> sanitized = state.sanitized_rings ? remembered : nullptr;
  auto pruned = prune_terminal_atoms(state.topology);
  if (!pruned) return std::unexpected(std::move(pruned.error()));
  if (pruned->empty()) return finalize_scaffold_state(state, std::move(remembered));
  if (auto removed = remove_atoms_batch(state, *pruned); !removed) return removed;
  // The source's rings describe the scaffold only while nothing went; a
  // pruned scaffold has its rings found afresh by the finalization (whose
  // stereo clean-up may still take its symmetrized rings from a sanitised
  // source's).
  return finalize_scaffold_state(state, nullptr, sanitized.get());
}

std::expected<void, ScaffoldError> net_scaffold(ScaffoldState& state) {
  if (auto folded = fold_implicit_hydrogens(state); !folded) return folded;
  std::shared_ptr<const RingInfo> ring_info = state.ring_info;
  const std::shared_ptr<const RingInfo> sanitized = state.sanitized_rings ? ring_info : nullptr;
  if (!found_by_search(ring_info)) {
    auto found = find_rings_fast(ring_graph_view(state.topology));
    if (!found) return std::unexpected(ScaffoldError::Rings{std::move(found.error())});
    ring_info = std::make_shared<const RingInfo>(std::move(*found));
  }

  model::TopologyBlock& topology = state.topology;
  const std::uint64_t n = topology.atoms.size();
  const std::vector<std::uint8_t> kept = net_scaffold_kept_atoms(topology, *ring_info);

  std::vector<std::uint64_t> deletion;
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    if (kept[atom] != 0) continue;
    const auto row = model::adjacency_neighbors(topology.adjacency, atom);
    const bool attached = std::ranges::any_of(
        row, [&](const model::AdjacencyEntry& entry) { return kept[entry.neighbor.index()] != 0; });
    if (!attached) {
      deletion.push_back(atom);
      continue;
    }
    // A substitution point: a dummy atom on the framework.
    model::Atom& dummy = topology.atoms[atom];
    dummy.atomic_number = 0;
    dummy.body.no_implicit = true;
    dummy.body.formal_charge = 0;
    dummy.body.explicit_hydrogens = 0;
    dummy.body.isotope.reset();
  }
  if (deletion.empty()) return finalize_scaffold_state(state, std::move(ring_info));
  if (auto removed = remove_atoms_batch(state, deletion); !removed) return removed;
  // As in `murcko_scaffold`: after a deletion the finalization finds the
  // scaffold's own rings.
  return finalize_scaffold_state(state, nullptr, sanitized.get());
}

std::expected<void, ScaffoldError> murcko_decompose(ScaffoldState& state) {
  const model::TopologyBlock& source = state.topology;
  const std::uint64_t n = source.atoms.size();
  if (n == 0) return {};
  if (n > std::numeric_limits<std::uint64_t>::max() / n) {
    return std::unexpected(ScaffoldError::MatrixSize{n});
  }
  std::vector<std::int32_t> relaxed;
  if (n <= kDecomposeRelaxationLimit) {
    auto predecessors = relaxed_predecessors(source);
    if (!predecessors) return std::unexpected(std::move(predecessors.error()));
    relaxed = std::move(*predecessors);
  }
  if (!state.ring_info || !state.ring_info->initialized) {
    return std::unexpected(ScaffoldError::MissingRingInfo{});
  }
  const RingInfo& rings = *state.ring_info;

  std::vector<std::uint8_t> retained(static_cast<std::size_t>(n), 0);
  for (std::uint64_t atom = 0; atom < n; ++atom) retained[atom] = is_ring_atom(rings, atom) ? 1 : 0;

  ShortestPathRows paths(source, std::move(relaxed));
  const auto& ring_atoms = rings.atom_rings;
  for (std::size_t i = 0; i < ring_atoms.size(); ++i) {
    if (ring_atoms[i].empty() || ring_atoms[i].front() >= n) continue;
    const std::uint64_t from = ring_atoms[i].front();
    for (std::size_t j = i + 1; j < ring_atoms.size(); ++j) {
      if (ring_atoms[j].empty() || ring_atoms[j].front() >= n) continue;
      const std::uint64_t to = ring_atoms[j].front();
      if (from == to) continue;
      const std::int32_t* previous = paths.row(to);
      std::uint64_t current = from;
      for (std::uint64_t steps = 0; steps < n; ++steps) {
        retained[current] = 1;
        const std::int32_t next = previous[current];
        if (next < 0 || static_cast<std::uint64_t>(next) == to) break;
        current = static_cast<std::uint64_t>(next);
      }
    }
  }

  model::TopologyBlock& topology = state.topology;
  std::vector<std::uint64_t> deletion;
  for (std::uint64_t atom = 0; atom < n; ++atom) {
    if (retained[atom] != 0) continue;
    bool stays = false;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      const std::uint64_t neighbor = entry.neighbor.value;
      if (retained[neighbor] == 0) continue;
      // An exocyclic double bond belongs to the framework.
      if (topology.bonds[entry.bond.index()].order == model::BondOrder::Double) {
        stays = true;
        break;
      }
      model::Atom& kept = topology.atoms[neighbor];
      if (kept.body.is_aromatic && (kept.atomic_number != 6 || kept.body.formal_charge == 1)) {
        kept.body.explicit_hydrogens = 1;
      } else if (kept.body.no_implicit || kept.body.chiral_tag != model::ChiralTag::Unspecified) {
        kept.body.no_implicit = false;
        kept.body.explicit_hydrogens = 0;
        kept.body.chiral_tag = model::ChiralTag::Unspecified;
      }
    }
    if (!stays) deletion.push_back(atom);
  }
  std::vector<std::uint8_t> removed(static_cast<std::size_t>(n), 0);
  for (const std::uint64_t atom : deletion) removed[atom] = 1;
  for (const std::uint64_t atom : deletion) {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      if (removed[entry.neighbor.index()] != 0) continue;
      hand_over_double_bond_mark(topology, entry.neighbor.value, entry.bond, removed);
    }
  }
  if (auto done = remove_atoms_batch(state, deletion); !done) return done;
  return clear_all_computed(state);
}

}  // namespace tarvex::core
