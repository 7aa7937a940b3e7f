/*
 * Ranks atoms by sorting them into classes and splitting those classes until nothing changes. Each
 * public entry checks its input, builds a graph view with play masks and derives starting
 * invariants; a shared routine then partitions, refines by neighbourhood and, on request, breaks
 * the remaining ties. A class number is the sorted position of the first member of the class, so
 * numbers stay below the atom count and may have gaps. Refinement and tie breaking both depend on
 * that numbering. Without tie breaking, atoms the invariants and neighbourhoods cannot tell apart
 * share a rank.
 */
#include "core/ranking.hpp"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <utility>

#include "core/ring_finding.hpp"

namespace tarvex::core {
namespace {

using errors::CanonicalRankError;

// Per-atom starting invariants, compared field by field.
struct AtomInvariant {
  // Kept first in the key so that it outweighs the other fields: with one of four atoms
  // unselected, that atom gets rank 3.
  bool out_of_play = false;  // unselected atoms rank last
  std::uint8_t atomic_number = 0;
  std::uint16_t isotope = 0;
  std::int8_t formal_charge = 0;
  std::uint64_t total_hydrogens = 0;
  std::uint64_t degree = 0;
  bool in_ring = false;
  std::uint32_t atom_map = 0;
  std::uint64_t chiral_tag = 0;
  std::string symbol;

  // Returns a tuple of references into this object, so the key must not outlive it. Field order is
  // the ranking priority, and changing it changes the ranks.
  auto key() const {
    return std::tie(out_of_play, atomic_number, isotope, formal_charge, total_hydrogens, degree,
                    in_ring, atom_map, chiral_tag, symbol);
  }
};

// A view for one ranking call: the spans and the adjacency reference point into the caller's data,
// which must outlive it, while the masks and labels are owned copies. A mask byte of zero means
// out of play.
struct RankGraph {
  std::span<const model::Atom> atoms;
  std::span<const model::Bond> bonds;
  const model::Adjacency& adjacency;
  std::vector<std::uint8_t> atom_in_play;
  std::vector<std::uint8_t> bond_in_play;
  // Extra per-bond invariant (bond symbols), 0 when none.
  std::vector<std::uint64_t> bond_labels;
};

// Partition indices of `atoms` ordered by `less`/`equal`: each atom gets the
// position of the first atom of its class.
template <class Less, class Equal>
std::vector<std::uint64_t> partition_indices(std::size_t count, Less less, Equal equal) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), less);
  std::vector<std::uint64_t> classes(count, 0);
  for (std::size_t pos = 0; pos < count; ++pos) {
    const bool same = pos > 0 && equal(order[pos - 1], order[pos]);
    // A tied atom copies the number of its predecessor, which was written one step earlier, so the
    // whole class inherits the position of its first member.
    classes[order[pos]] = same ? classes[order[pos - 1]] : pos;
  }
  return classes;
}

std::size_t distinct_count(const std::vector<std::uint64_t>& classes) {
  std::vector<std::uint64_t> sorted = classes;
  std::sort(sorted.begin(), sorted.end());
  return static_cast<std::size_t>(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

// Splits classes by the multiset of (neighbour class, bond) pairs until the
// partition is stable.
void refine(const RankGraph& graph, std::vector<std::uint64_t>& classes) {
  const std::size_t n = classes.size();
  std::size_t count = distinct_count(classes);
  while (true) {
    std::vector<std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>>> signatures(n);
    for (std::size_t a = 0; a < n; ++a) {
      // Atoms out of play keep an empty signature, so refinement never separates those that start
      // out tied.
      if (graph.atom_in_play[a] == 0) continue;
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(graph.adjacency, a)) {
        const std::size_t b = entry.bond.index();
        const std::size_t neighbor = entry.neighbor.index();
        if (b >= graph.bonds.size() || neighbor >= n) continue;
        if (graph.bond_in_play[b] == 0 || graph.atom_in_play[neighbor] == 0) continue;
        // Doubling the order code leaves the low bit for the aromatic flag, so two bonds share a
        // key only when both order and flag agree.
        const std::uint64_t bond_key =
            model::code(graph.bonds[b].order) * 2 + (graph.bonds[b].is_aromatic ? 1 : 0);
        signatures[a].emplace_back(classes[neighbor], bond_key, graph.bond_labels[b]);
      }
      // Sorting makes the comparison independent of the order in which the adjacency lists the
      // neighbours.
      std::sort(signatures[a].begin(), signatures[a].end());
    }
    // The current class is compared before the signature, so a round can split a class but never
    // merge two or reorder them.
    const auto less = [&](std::size_t x, std::size_t y) {
      return std::tie(classes[x], signatures[x]) < std::tie(classes[y], signatures[y]);
    };
    const auto equal = [&](std::size_t x, std::size_t y) {
      return classes[x] == classes[y] && signatures[x] == signatures[y];
    };
    // Signatures and predicates read the old classes throughout the round; the new ones go in only
    // after partitioning, so the result does not depend on atom order.
    std::vector<std::uint64_t> next = partition_indices(n, less, equal);
    const std::size_t next_count = distinct_count(next);
    classes = std::move(next);
    // Since classes only split, an equal count means an unchanged partition. The count cannot
    // exceed the number of atoms, which bounds the loop.
    if (next_count == count) return;
    count = next_count;
  }
}

// Gives the lowest-index atom of the lowest tied class a class of its own,
// refining after each break, until no class is shared.
void break_ties(const RankGraph& graph, std::vector<std::uint64_t>& classes) {
  const std::size_t n = classes.size();
  while (distinct_count(classes) < n) {
    std::vector<std::size_t> size_at(n, 0);
    // Indexing by class is in range because each class number is a sorted position below the atom
    // count.
    for (const std::uint64_t c : classes) ++size_at[c];
    std::uint64_t tied = n;
    for (std::size_t c = 0; c < n; ++c) {
      if (size_at[c] > 1) {
        tied = c;
        break;
      }
    }
    std::size_t chosen = n;
    // With classes 0, 2, 0 the tied class is 0: atom 0 keeps it and atom 2 moves to 1, giving 0,
    // 2, 1. The numbers remain first positions, as the next refinement expects.
    for (std::size_t a = 0; a < n; ++a) {
      if (classes[a] != tied) continue;
      if (chosen == n) {
        chosen = a;
      } else {
        // The rest of the class moves up one position; the class occupies at
        // least two positions, so no other class is reached.
        classes[a] = tied + 1;
      }
    }
    refine(graph, classes);
  }
}

std::vector<std::uint64_t> rank_graph(const RankGraph& graph,
                                      const std::vector<AtomInvariant>& invariants,
                                      bool break_all_ties) {
  const std::size_t n = invariants.size();
  std::vector<std::uint64_t> classes = partition_indices(
      n, [&](std::size_t x, std::size_t y) { return invariants[x].key() < invariants[y].key(); },
      [&](std::size_t x, std::size_t y) { return invariants[x].key() == invariants[y].key(); });
  refine(graph, classes);
  if (break_all_ties) break_ties(graph, classes);
  return classes;
}

std::vector<AtomInvariant> atom_invariants(const RankGraph& graph, const ValenceRows& valences,
                                           const RingInfo* ring_info,
                                           const CanonRankOptions& options,
                                           const std::optional<std::vector<std::string>>& symbols) {
  const std::size_t n = graph.atoms.size();
  std::vector<AtomInvariant> invariants(n);
  for (std::size_t a = 0; a < n; ++a) {
    const model::Atom& atom = graph.atoms[a];
    AtomInvariant& inv = invariants[a];
    inv.out_of_play = graph.atom_in_play[a] == 0;
    inv.atomic_number = atom.atomic_number;
    // A disabled option leaves its field at the default for every atom, so it cannot split a
    // class. An absent isotope ranks like isotope 0.
    if (options.include_isotopes) inv.isotope = atom.body.isotope.value_or(0);
    inv.formal_charge = atom.body.formal_charge;
    if (options.include_atom_maps) inv.atom_map = atom.body.atom_map.value_or(0);
    if (options.include_chirality) inv.chiral_tag = model::code(atom.body.chiral_tag);
    if (symbols) inv.symbol = (*symbols)[a];
    std::uint64_t full_degree = 0;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(graph.adjacency, a)) {
      ++full_degree;
      const std::size_t b = entry.bond.index();
      const std::size_t neighbor = entry.neighbor.index();
      if (b < graph.bond_in_play.size() && graph.bond_in_play[b] != 0 && neighbor < n &&
          graph.atom_in_play[neighbor] != 0) {
        ++inv.degree;
      }
    }
    const std::int32_t implicit = valences.implicit_hydrogens[a];
    // Bonds that do not count towards the degree are added as hydrogens, so cutting a fragment
    // does not lower the total. With three neighbours, one of them masked out, and one implicit
    // hydrogen, the degree is 2 and the total is 0 + 1 + (3 - 2) = 2. A negative implicit count
    // adds nothing.
    inv.total_hydrogens = atom.body.explicit_hydrogens +
                          static_cast<std::uint64_t>(implicit > 0 ? implicit : 0) +
                          (full_degree - inv.degree);
    // Missing ring information, or a membership table too short for this atom, counts as not in a
    // ring.
    inv.in_ring = ring_info != nullptr && a < ring_info->atom_members.size() &&
                  !ring_info->atom_members[a].empty();
  }
  return invariants;
}

// The implicit hydrogen row is later indexed by atom without a bounds check, so the lengths must
// match before any invariant is built.
std::expected<void, CanonicalRankError> check_valences(const ValenceRows& valences,
                                                       std::uint64_t atom_count) {
  if (valences.explicit_valence.size() != atom_count ||
      valences.implicit_hydrogens.size() != atom_count) {
    return std::unexpected(CanonicalRankError::PreparedValenceLength{
        atom_count, valences.explicit_valence.size(), valences.implicit_hydrogens.size()});
  }
  return {};
}

}  // namespace

std::expected<std::vector<std::uint64_t>, CanonicalRankError> rank_fragment_atoms(
    const model::TopologyBlock& topology, std::span<const std::uint8_t> atom_mask,
    std::span<const std::uint8_t> bond_mask,
    const std::optional<std::vector<std::string>>& atom_symbols,
    const std::optional<std::vector<std::string>>& bond_symbols, const CanonRankOptions& options,
    const ValenceRows& valences, const RingInfo* ring_info) {
  const std::uint64_t n = topology.atoms.size();
  const std::uint64_t m = topology.bonds.size();
  // Masks and symbol lists are indexed by atom or bond id later on, so their lengths are checked
  // first, even for a topology without atoms.
  if (atom_mask.size() != n) {
    return std::unexpected(CanonicalRankError::AtomMaskLength{n, atom_mask.size()});
  }
  if (bond_mask.size() != m) {
    return std::unexpected(CanonicalRankError::BondMaskLength{m, bond_mask.size()});
  }
  if (atom_symbols && atom_symbols->size() != n) {
    return std::unexpected(CanonicalRankError::AtomSymbolLength{n, atom_symbols->size()});
  }
  if (bond_symbols && bond_symbols->size() != m) {
    return std::unexpected(CanonicalRankError::BondSymbolLength{m, bond_symbols->size()});
  }
  if (n == 0) return std::vector<std::uint64_t>{};
  if (auto checked = check_valences(valences, n); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  RankGraph graph{topology.atoms, topology.bonds, topology.adjacency,
                  std::vector<std::uint8_t>(atom_mask.begin(), atom_mask.end()),
                  std::vector<std::uint8_t>(bond_mask.begin(), bond_mask.end()),
                  std::vector<std::uint64_t>(m, 0)};
  if (bond_symbols) {
    // Bond symbols take part through their rank among the distinct symbols.
    std::vector<std::string> distinct = *bond_symbols;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (std::size_t b = 0; b < m; ++b) {
      // The lookup always finds its symbol because the distinct list was built from the same
      // strings. Symbols b, a, b give labels 1, 0, 1.
      graph.bond_labels[b] = static_cast<std::uint64_t>(
          std::lower_bound(distinct.begin(), distinct.end(), (*bond_symbols)[b]) - distinct.begin());
    }
  }
  const auto invariants = atom_invariants(graph, valences, ring_info, options, atom_symbols);
  return rank_graph(graph, invariants, options.break_ties);
}

std::expected<std::vector<std::uint64_t>, CanonicalRankError> rank_atoms_with_options(
    std::span<const model::StereoGroup> /*stereo_groups*/, const CanonRankOptions& options,
    const PreparedRankState& state) {
  const std::uint64_t n = state.atoms.size();
  if (n == 0) return std::vector<std::uint64_t>{};
  // An absent valence pointer becomes empty rows, which then fail the length check, as there is at
  // least one atom here.
  static const ValenceRows no_valences;
  const ValenceRows& valences = state.valences != nullptr ? *state.valences : no_valences;
  if (auto checked = check_valences(valences, n); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  static const model::Adjacency no_adjacency;
  const model::Adjacency& adjacency = state.adjacency != nullptr ? *state.adjacency : no_adjacency;
  RankGraph graph{state.atoms, state.bonds, adjacency, std::vector<std::uint8_t>(n, 1),
                  std::vector<std::uint8_t>(state.bonds.size(), 1),
                  std::vector<std::uint64_t>(state.bonds.size(), 0)};
  const auto invariants = atom_invariants(graph, valences, state.ring_info, options, std::nullopt);
  return rank_graph(graph, invariants, options.break_ties);
}

std::expected<std::vector<std::uint64_t>, CanonicalRankError> rank_topology_atoms(
    const model::TopologyBlock& topology, const CanonRankOptions& options) {
  if (topology.atoms.empty()) return std::vector<std::uint64_t>{};
  auto rings = find_rings_fast(ring_graph_view(topology));
  if (!rings) return std::unexpected(CanonicalRankError::RingFinding{std::move(rings.error())});
  // Non-strict assignment is used here, and a ring finding failure is reported before valences are
  // tried.
  auto valences =
      assign_valences(topology.atoms, topology.bonds, topology.adjacency, /*strict=*/false);
  if (!valences) return std::unexpected(CanonicalRankError::Valence{std::move(valences.error())});
  // The state only points at the local rings and valences, so ranking has to finish before this
  // function returns.
  const PreparedRankState state{&*rings, &*valences, topology.atoms, topology.bonds,
                                &topology.adjacency};
  return rank_atoms_with_options(topology.stereo_groups, options, state);
}

}  // namespace tarvex::core
