/*
 * Fills ring records by three routes that end in the same append step, where a ring's atoms are
 * turned into bonds through the adjacency rows. The fast route walks depth first and takes one
 * ring per back edge. The other two build or reuse a cached decomposition of the bond graph, then
 * either keep an independent set of its prototypes or append every cycle of every family; large
 * molecules asking for the independent set go to a separate finder. Rings are appended first and
 * memberships rebuilt once afterwards, so the rows per atom and bond are complete only when a
 * finder returns.
 */
#include "core/rings/ring_finding.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <utility>

#include "core/rings/sssr_rings.hpp"
#include "model/invariant.hpp"
#include "ringdecomposer/decomposition.hpp"
#include "ringdecomposer/family_cycles.hpp"

namespace tarvex::core {

namespace {

using errors::RingInfoError;
using ringdecomposer::RingDecomposition;
using Rings = std::vector<std::vector<std::uint64_t>>;

// A view without adjacency gives an empty row for each atom, so the fast walk finds no ring and a
// bond lookup fails with an error instead of dereferencing null.
std::span<const model::AdjacencyEntry> neighbours(const RingGraphView& view, std::uint64_t atom) {
  if (view.adjacency == nullptr) return {};
  return model::adjacency_neighbors(*view.adjacency, atom);
}

std::uint64_t neighbour_row_count(const RingGraphView& view) {
  if (view.adjacency == nullptr || view.adjacency->offsets.empty()) return 0;
  // Offsets hold one entry more than there are rows: 7 offsets delimit 6 rows.
  return view.adjacency->offsets.size() - 1;
}

// The bonds of a ring: the one joining each consecutive pair of atoms, then
// the closing one, each the first match in the first atom's neighbour row.
std::expected<std::vector<std::uint64_t>, RingInfoError> ring_bonds(const RingGraphView& view,
                                                                    const std::vector<std::uint64_t>& atoms) {
  std::vector<std::uint64_t> bonds;
  bonds.reserve(atoms.size());
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    const std::uint64_t a = atoms[k];
    // The modulo wraps the last atom to the first: atoms 3, 5, 9 give the pairs 3-5, 5-9 and 9-3.
    const std::uint64_t b = atoms[(k + 1) % atoms.size()];
    const auto row = neighbours(view, a);
    const auto found = std::ranges::find_if(row, [&](const model::AdjacencyEntry& e) { return e.neighbor.value == b; });
    if (found == row.end()) {
      return std::unexpected(RingInfoError::ExpectedBondNotFound{model::AtomId(a), model::AtomId(b)});
    }
    bonds.push_back(found->bond.value);
  }
  return bonds;
}

// Drops the families, the count and the decomposition whatever the state of
// the record, so that a stale decomposition left by a reset that kept it is
// never reused for a graph it was not computed on.
void drop_cached_families(RingInfo& info) {
  info.atom_ring_families.clear();
  info.bond_ring_families.clear();
  info.relevant_cycle_count.reset();
  info.decomposition.reset();
}

// Starts a finder's fill: the record reset (the cache kept only when asked),
// initialised with `find_type` and one membership row per atom and bond.
void begin_fill(const RingGraphView& view, RingInfo& info, RingFindType find_type, bool drop_cached) {
  reset_ring_info(info, drop_cached);
  if (drop_cached) drop_cached_families(info);
  info.initialized = true;
  info.find_type = find_type;
  resize_ring_membership_rows(info, view.atom_count, view.bonds.size());
}

// Decides which bonds become edges of the decomposition graph. Zero-order bonds never do, hydrogen
// and dative ones only on request, and an order not named here counts as a ring edge.
bool is_ring_edge(model::BondOrder order, bool include_dative, bool include_hydrogen) {
  using model::BondOrder;
  switch (order) {
    case BondOrder::Zero: return false;
    case BondOrder::Hydrogen: return include_hydrogen;
    case BondOrder::DativeOne:
    case BondOrder::Dative:
    case BondOrder::DativeLeft:
    case BondOrder::DativeRight: return include_dative;
    default: return true;
  }
}

// To be called only after ensure_ring_decomposition has succeeded; an absent decomposition here is
// a broken invariant, not an error handed to the caller.
const RingDecomposition& cached_decomposition(const RingInfo& info) {
  if (!info.decomposition) model::broken_invariant("calculated source RDL");
  return *info.decomposition;
}

// ---- GF(2) elimination over 64-bit words ----------------------------------------

using BitRow = std::vector<std::uint64_t>;

bool ring_test_bit(const BitRow& row, std::uint64_t column) { return (row[column / 64] >> (column % 64)) & 1U; }

void swap_columns(BitRow& row, std::uint64_t a, std::uint64_t b) {
  // Equal bits need no exchange; when they differ, flipping both is the exchange.
  if (ring_test_bit(row, a) != ring_test_bit(row, b)) {
    row[a / 64] ^= std::uint64_t{1} << (a % 64);
    row[b / 64] ^= std::uint64_t{1} << (b % 64);
  }
}

std::optional<std::uint64_t> first_set_bit_after(const BitRow& row, std::uint64_t column) {
  for (std::uint64_t word = (column + 1) / 64; word < row.size(); ++word) {
    std::uint64_t bits = row[word];
    // Masks off the columns up to and including `column` in the first word only. For column 5 the
    // search starts at bit 6; for column 63 it starts at word 1 with a shift of 0, so nothing is
    // masked.
    if (word == (column + 1) / 64) bits &= ~std::uint64_t{0} << ((column + 1) % 64);
    if (bits != 0) return word * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
  }
  return std::nullopt;
}

BitRow prototype_bits(const std::vector<std::uint8_t>& prototype) {
  // Rounds up to whole words: 64 edges take one word, 65 take two.
  BitRow row((prototype.size() + 63) / 64, 0);
  for (std::uint64_t k = 0; k < prototype.size(); ++k) {
    if (prototype[k] != 0) row[k / 64] |= std::uint64_t{1} << (k % 64);
  }
  return row;
}

// The SSSR edge lists of one cyclic component: its unique ring families in
// order, each represented by the prototype of its first cycle family, kept
// when independent of those kept before, until the cycle space is spanned.
Rings component_sssr_edges(const ringdecomposer::DecomposedComponent& component) {
  const auto& graph = component.component.graph;
  // Dimension of the cycle space of a connected graph, edges - nodes + 1. Two fused six-rings have
  // 11 edges and 10 nodes, giving 2. Adding 1 before subtracting keeps the unsigned value from
  // wrapping on a tree.
  const std::uint64_t target = graph.edge_count() + 1 - graph.node_count();
  const auto& families = component.cycle_families.families;

  std::vector<const std::vector<std::uint8_t>*> prototypes;
  std::vector<BitRow> candidates;
  for (const auto& urf : component.urf_info.urfs) {
    const auto& prototype = families[urf.front()].prototype;
    prototypes.push_back(&prototype);
    candidates.push_back(prototype_bits(prototype));
  }

  Rings kept_edges;
  std::vector<BitRow> basis;
  for (std::size_t c = 0; c < candidates.size() && basis.size() < target; ++c) {
    BitRow reduced = candidates[c];
    // Basis row i has its pivot in column i and zeros in the columns before it. Taking the rows in
    // ascending order therefore clears column i without setting an earlier one again, and leaves
    // columns 0 to basis.size() - 1 all zero.
    for (std::uint64_t i = 0; i < basis.size(); ++i) {
      if (!ring_test_bit(reduced, i)) continue;
      for (std::size_t w = 0; w < reduced.size(); ++w) reduced[w] ^= basis[i][w];
    }
    // A row reduced to zero is the sum of cycles already kept, so this prototype adds nothing to
    // the basis.
    if (std::ranges::all_of(reduced, [](std::uint64_t w) { return w == 0; })) continue;

    // Keep the pivot of row r in column r by exchanging columns.
    const std::uint64_t r = basis.size();
    if (!ring_test_bit(reduced, r)) {
      const auto pivot = first_set_bit_after(reduced, r);
      if (!pivot) model::broken_invariant("a nonzero reduced source cycle has a pivot");
      // The exchange has to reach the basis, the current row and each candidate still to come, or
      // the same column would stand for different edges in different rows. Both columns are at or
      // beyond r, so the pivots of earlier rows stay where they are.
      for (BitRow& row : basis) swap_columns(row, r, *pivot);
      swap_columns(reduced, r, *pivot);
      for (std::size_t later = c + 1; later < candidates.size(); ++later) {
        swap_columns(candidates[later], r, *pivot);
      }
    }
    basis.push_back(std::move(reduced));

    // Edges are read from the untouched prototype, because the columns of the bit rows have been
    // permuted by now. They are mapped from the component's own numbering to that of the whole
    // graph.
    std::vector<std::uint64_t> edges;
    const auto& prototype = *prototypes[c];
    for (std::uint64_t k = 0; k < prototype.size(); ++k) {
      if (prototype[k] != 0) edges.push_back(component.component.original_edges[k]);
    }
    kept_edges.push_back(std::move(edges));
  }
  return kept_edges;
}

// Appends one ring given by its atoms. On failure the memberships are rebuilt
// over the rings appended so far, so that the record stays consistent.
std::expected<void, RingInfoError> append_ring(const RingGraphView& view, RingInfo& info,
                                               const std::vector<std::uint64_t>& atoms) {
  auto bonds = ring_bonds(view, atoms);
  if (!bonds) {
    // Earlier rings went in without a rebuild, so it has to happen here before the error leaves.
    rebuild_ring_memberships(info);
    return std::unexpected(std::move(bonds.error()));
  }
  append_ring_rows(info, atoms, *bonds);
  return {};
}

}  // namespace

RingGraphView ring_graph_view(const model::TopologyBlock& topology) {
  return RingGraphView{topology.atoms.size(), topology.bonds, &topology.adjacency};
}

// Chains the unordered edges of one cycle into its atoms in ring order, then normalises start and
// direction so that the same cycle gives the same row whatever the order of its edges.
std::vector<std::uint64_t> cycle_atoms_from_edges(const ringdecomposer::Graph& graph,
                                                  std::span<const std::uint64_t> edges) {
  std::vector<std::uint64_t> walk;
  if (edges.empty()) return walk;
  const auto& all_edges = graph.edges();
  const std::size_t k = edges.size();
  walk.reserve(std::max<std::size_t>(k, 2));
  walk.push_back(all_edges[edges[0]].smaller);
  walk.push_back(all_edges[edges[0]].larger);

  std::vector<bool> used(k, false);
  used[0] = true;
  bool progressed = true;
  // The edges come in any order, so one pass may skip an edge that fits only later. With 0-1, 2-3,
  // 1-2, 0-3 the first pass reaches 0, 1, 2 and the second adds 3 through 2-3. The closing edge is
  // never walked, and a pass that adds nothing ends the loop.
  while (walk.size() < k && progressed) {
    progressed = false;
    for (std::size_t i = 1; i < k && walk.size() < k; ++i) {
      if (used[i]) continue;
      const auto& edge = all_edges[edges[i]];
      const std::uint64_t last = walk.back();
      if (edge.smaller != last && edge.larger != last) continue;
      walk.push_back(edge.smaller == last ? edge.larger : edge.smaller);
      used[i] = true;
      progressed = true;
    }
  }

  // Smallest atom first, then the smaller of its two neighbours: 5, 2, 7, 4 rotates to 2, 7, 4, 5
  // and, as 5 is less than 7, turns into 2, 5, 4, 7.
  std::ranges::rotate(walk, std::ranges::min_element(walk));
  if (walk.size() > 2 && walk.back() < walk[1]) std::reverse(walk.begin() + 1, walk.end());
  return walk;
}

// Appends to whatever rings the record already holds and stops at the first failure; append_ring
// has then already rebuilt the memberships.
std::expected<void, RingInfoError> install_rings(const RingGraphView& view, RingInfo& info, const Rings& rings) {
  for (const auto& atoms : rings) {
    if (auto appended = append_ring(view, info, atoms); !appended) return appended;
  }
  rebuild_ring_memberships(info);
  return {};
}

// Gives one ring per back edge of a depth-first walk, so the rings depend on the neighbour order
// and need not be the smallest. It follows adjacency alone and filters no bond order.
std::expected<RingInfo, RingInfoError> find_rings_fast(const RingGraphView& view) {
  RingInfo info;
  init_ring_info(info, RingFindType::Fast, view.atom_count, view.bonds.size());

  // 0 unvisited, 1 on the current path, 2 finished. The walk keeps its own
  // stack so that long chains cannot exhaust the call stack.
  const std::uint64_t atoms = std::max(view.atom_count, neighbour_row_count(view));
  std::vector<std::uint8_t> mark(atoms, 0);
  std::vector<std::uint64_t> path_position(atoms, 0);
  std::vector<std::uint64_t> path;
  struct Frame {
    std::uint64_t atom;
    std::optional<std::uint64_t> parent;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  Rings rings;

  const auto enter = [&](std::uint64_t atom, std::optional<std::uint64_t> parent) {
    mark[atom] = 1;
    path_position[atom] = path.size();
    path.push_back(atom);
    stack.push_back(Frame{atom, parent});
  };

  for (std::uint64_t start = 0; start < atoms; ++start) {
    if (mark[start] != 0) continue;
    // An atom with fewer than two neighbours cannot lie on a ring, so it is finished without
    // entering the path.
    if (neighbours(view, start).size() < 2) {
      mark[start] = 2;
      continue;
    }
    enter(start, std::nullopt);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const auto row = neighbours(view, frame.atom);
      if (frame.next == row.size()) {
        mark[frame.atom] = 2;
        path.pop_back();
        stack.pop_back();
        continue;
      }
      // The position advances before `enter` is called, because pushing a frame may reallocate the
      // stack and leave `frame` dangling.
      const std::uint64_t next = row[frame.next++].neighbor.value;
      if (mark[next] == 0) {
        if (neighbours(view, next).size() < 2) {
          mark[next] = 2;
        } else {
          enter(next, frame.atom);
        }
      } else if (frame.parent && mark[next] == 1 && next != *frame.parent) {
        // A back edge: the ring is the path from this atom down to `next`.
        std::vector<std::uint64_t> ring;
        // Stops just above `next`, which is pushed separately: with path 0, 1, 2, 3 and a bond
        // from 3 back to 1, the ring is 3, 2, 1.
        for (std::uint64_t p = path.size(); p-- > path_position[next] + 1;) ring.push_back(path[p]);
        ring.push_back(next);
        rings.push_back(std::move(ring));
      }
    }
  }

  if (auto installed = install_rings(view, info, rings); !installed) {
    return std::unexpected(std::move(installed.error()));
  }
  return info;
}

std::expected<void, RingInfoError> ensure_ring_decomposition(const RingGraphView& view, RingInfo& info,
                                                             bool include_dative, bool include_hydrogen) {
  if (info.initialized && info.decomposition) return {};
  // A record that gets only a decomposition is marked as not searched, so it does not pass for one
  // with perceived rings.
  if (!info.initialized) {
    info.initialized = true;
    info.find_type = RingFindType::NotSearched;
  }

  // The graph gets at least one node, even for a molecule without atoms.
  ringdecomposer::Graph graph(std::max<std::uint64_t>(view.atom_count, 1));
  std::vector<std::uint64_t> edge_bonds;  // decomposition edge -> bond id
  for (const model::Bond& bond : view.bonds) {
    if (!is_ring_edge(bond.order, include_dative, include_hydrogen)) continue;
    auto edge = graph.add_graph_edge(bond.begin.value, bond.end.value);
    if (!edge) return std::unexpected(RingInfoError::RingDecomposer{std::move(edge.error())});
    // Edge numbers must run 0, 1, 2 and so on in step with edge_bonds, which is indexed by them
    // later. If bond 1 of bonds 0 to 3 is skipped, edges 0, 1, 2 map to bonds 0, 2, 3.
    if (*edge != edge_bonds.size()) return std::unexpected(RingInfoError::RingFamilyEdgeMappingMissing{*edge});
    edge_bonds.push_back(bond.id.value);
  }

  auto decomposition = ringdecomposer::find_relevant_cycles(std::move(graph));
  if (!decomposition) return std::unexpected(RingInfoError::RingDecomposer{std::move(decomposition.error())});

  const double count = decomposition->relevant_cycle_count;
  // The count arrives as a double; only a finite, whole, non-negative value that fits 32 bits is
  // accepted, which makes the later cast exact.
  if (!std::isfinite(count) || count < 0.0 || count != std::trunc(count) || count > 4294967295.0) {
    return std::unexpected(RingInfoError::RelevantCycleCountOutOfRange{});
  }

  // Rows are built in locals and moved into the record after the last check, so a failure leaves
  // its families, count and decomposition as they were.
  RingRows atom_families;
  RingRows bond_families;
  for (const auto& urf : decomposition->urfs) {
    for (const std::uint64_t atom : urf.nodes) {
      if (atom >= view.atom_count) return std::unexpected(RingInfoError::RingAtomOutOfRange{atom, view.atom_count});
    }
    std::vector<std::uint64_t> bonds;
    bonds.reserve(urf.edges.size());
    for (const std::uint64_t edge : urf.edges) {
      if (edge >= edge_bonds.size()) return std::unexpected(RingInfoError::RingFamilyEdgeMappingMissing{edge});
      const std::uint64_t bond = edge_bonds[edge];
      if (bond >= view.bonds.size()) {
        return std::unexpected(RingInfoError::RingBondOutOfRange{bond, view.bonds.size()});
      }
      bonds.push_back(bond);
    }
    atom_families.push_back(urf.nodes);
    bond_families.push_back(std::move(bonds));
  }

  info.decomposition = std::make_shared<const RingDecomposition>(std::move(*decomposition));
  info.relevant_cycle_count = static_cast<std::uint64_t>(count);
  info.atom_ring_families = std::move(atom_families);
  info.bond_ring_families = std::move(bond_families);
  return {};
}

// Fills both the record and `rings`, and returns the number of rings. Above the atom limit the
// record is filled first and copied out; below it the list is built and sorted first, then
// installed.
std::expected<std::uint32_t, RingInfoError> find_sssr(const RingGraphView& view, RingInfo& info, Rings& rings) {
  rings.clear();
  if (view.atom_count > kSssrDecompositionAtoms) {
    if (auto filled = fill_sssr_rings(view, info); !filled) return std::unexpected(std::move(filled.error()));
    rings.reserve(info.atom_rings.size());
    for (std::size_t r = 0; r < info.atom_rings.size(); ++r) {
      const RingRows::Row row = info.atom_rings[r];
      rings.emplace_back(row.begin(), row.end());
    }
    return static_cast<std::uint32_t>(rings.size());
  }
  // The cache has to be dropped before the next call, which would return at once on finding an old
  // decomposition.
  begin_fill(view, info, RingFindType::Sssr, /*drop_cached=*/true);
  if (auto ensured = ensure_ring_decomposition(view, info, false, false); !ensured) {
    return std::unexpected(std::move(ensured.error()));
  }
  const RingDecomposition& decomposition = cached_decomposition(info);

  for (const auto& component : decomposition.components) {
    for (const auto& edges : component_sssr_edges(component)) {
      rings.push_back(cycle_atoms_from_edges(decomposition.graph, edges));
    }
  }
  // Shorter rings first, ties by atom indices. As each walk is already normalised, the order does
  // not depend on how the components were listed.
  std::ranges::stable_sort(rings, [](const auto& a, const auto& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });

  if (auto installed = install_rings(view, info, rings); !installed) {
    return std::unexpected(std::move(installed.error()));
  }
  return static_cast<std::uint32_t>(rings.size());
}

std::expected<RingInfo, RingInfoError> new_sssr_ring_info(const RingGraphView& view) {
  RingInfo info;
  init_ring_info(info, RingFindType::NotSearched, view.atom_count, view.bonds.size());
  Rings rings;
  // The list of rings is discarded here, since the record holds the same rings.
  if (auto found = find_sssr(view, info, rings); !found) return std::unexpected(std::move(found.error()));
  return info;
}

std::expected<void, RingInfoError> find_symmetrized_sssr(const RingGraphView& view, RingInfo& info,
                                                         bool drop_cached, bool include_dative) {
  begin_fill(view, info, RingFindType::SymmSssr, drop_cached);
  // Filled in only when begin_fill left no decomposition, which is what keeping the cache is for.
  if (!info.decomposition) {
    if (auto ensured = ensure_ring_decomposition(view, info, include_dative, false); !ensured) {
      return std::unexpected(std::move(ensured.error()));
    }
  }
  // Held by value: the record's handle must not be what keeps it alive while
  // rings are appended.
  const std::shared_ptr<const RingDecomposition> decomposition = info.decomposition;
  if (!decomposition) model::broken_invariant("source RDL calculated");

  for (const auto& component : decomposition->components) {
    for (const auto& urf : component.urf_info.urfs) {
      // Every cycle of each family is appended, with no independence test, so equivalent rings all
      // appear. A cube graph has 12 edges and 8 nodes, hence a basis of 5 rings, but all 6 faces
      // are listed here.
      for (const std::uint64_t family : urf) {
        auto cycles = ringdecomposer::family_cycle_iter(component, family);
        while (auto cycle = ringdecomposer::next_family_cycle(cycles)) {
          const std::vector<std::uint64_t> atoms =
              cycle_atoms_from_edges(decomposition->graph, *cycle);
          if (auto appended = append_ring(view, info, atoms); !appended) return appended;
        }
      }
    }
  }
  rebuild_ring_memberships(info);
  return {};
}

std::expected<RingInfo, RingInfoError> new_symm_sssr_ring_info(const RingGraphView& view, bool include_dative) {
  RingInfo info;
  init_ring_info(info, RingFindType::NotSearched, view.atom_count, view.bonds.size());
  if (auto found = find_symmetrized_sssr(view, info, true, include_dative); !found) {
    return std::unexpected(std::move(found.error()));
  }
  return info;
}

}  // namespace tarvex::core
