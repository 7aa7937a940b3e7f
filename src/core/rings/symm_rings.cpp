// The symmetrized SSSR without keeping the relevant-cycle decomposition.
//
// The result is the one `find_symmetrized_sssr` gives (the same rings in the
// same order, the same ring families and relevant-cycle count); only the
// decomposition itself is not built. Everything runs on flat rows kept with
// the thread, so a call on a drug-sized molecule allocates little beyond the
// tables it fills. The ring graph's biconnected components are found in the
// order the decomposer finds them; a component that is a simple cycle (as
// many edges as vertices), by far the most common ring system, is its own
// unique ring family with one relevant cycle; any other component is
// decomposed on its own by detail::ComponentCycles.
//
// The same search gives the SSSR of large graphs (`fill_sssr_rings`): per
// component, the first cycle of each unique ring family taken while it is
// independent of those taken before, as the decomposition's SSSR takes them.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/rings/relevant_cycles.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/rings/scratch_row.hpp"
#include "core/rings/sssr_rings.hpp"
#include "model/invariant.hpp"

namespace tarvex::core {

namespace {

using detail::Arc;
using errors::RingInfoError;
constexpr std::uint32_t kNoSymmRing = ~std::uint32_t{0};
constexpr double kLargestStoredCount = 4294967295.0;

// The bond orders that make no ring edge, as bits of their codes: zero and
// hydrogen bonds always, dative bonds unless asked for. Codes beyond the
// mask are ring edges.
std::uint32_t refused_ring_edge_orders(bool include_dative) {
  using model::BondOrder;
  const auto bit = [](BondOrder order) {
    return std::uint32_t{1} << static_cast<std::uint32_t>(order);
  };
  static_assert(static_cast<std::uint32_t>(BondOrder::Zero) < 32 &&
                static_cast<std::uint32_t>(BondOrder::Hydrogen) < 32 &&
                static_cast<std::uint32_t>(BondOrder::DativeOne) < 32 &&
                static_cast<std::uint32_t>(BondOrder::Dative) < 32 &&
                static_cast<std::uint32_t>(BondOrder::DativeLeft) < 32 &&
                static_cast<std::uint32_t>(BondOrder::DativeRight) < 32);
  std::uint32_t refused = bit(BondOrder::Zero) | bit(BondOrder::Hydrogen);
  if (!include_dative) {
    refused |= bit(BondOrder::DativeOne) | bit(BondOrder::Dative) | bit(BondOrder::DativeLeft) |
               bit(BondOrder::DativeRight);
  }
  return refused;
}

bool is_symm_ring_edge(model::BondOrder order, std::uint32_t refused) {
  const auto code = static_cast<std::uint32_t>(order);
  return code >= 32 || ((refused >> code) & 1U) == 0;
}

// A vertex the search left to visit a child: where its row stands, the
// tree edge it was reached by (kNoSymmRing for a search root) and its low
// point so far.
struct TarjanFrame {
  std::uint32_t vertex;
  std::uint32_t next;  // the next arc of the vertex's row
  std::uint32_t via_edge;
  std::uint32_t low;
};

// The two ends of a ring-graph edge, smaller first; read together, so that
// checking an edge against a pair of atoms is one comparison.
struct EdgeEnds {
  std::uint32_t smaller;
  std::uint32_t larger;
};

std::uint64_t ends_key(EdgeEnds ends) { return std::bit_cast<std::uint64_t>(ends); }

// Working rows of one search.
struct SearchRows {
  // The ring graph: the ring edges in bond order, each vertex's row listing
  // its edges in that order (as the decomposer's graph keeps them).
  std::uint32_t node_count = 0;
  // Whether the graph was read off the molecule's own neighbour rows, so
  // that edge i is bond i and the rows name it for its two atoms.
  bool edges_are_bonds = false;
  ScratchRow<std::uint64_t> edge_bond;
  ScratchRow<EdgeEnds> edge_ends;
  ScratchRow<std::uint32_t> offsets;
  std::vector<std::uint32_t> fill;
  ScratchRow<Arc> arcs;

  // Biconnected components: the id (from 1) of every edge, and the edges
  // grouped by id.
  ScratchRow<std::uint32_t> discovery;
  std::vector<std::uint32_t> component_of_edge;
  ScratchRow<std::uint32_t> edge_stack;
  ScratchRow<TarjanFrame> frames;
  ScratchRow<std::uint32_t> component_starts;
  ScratchRow<std::uint32_t> component_edges;
  // Per component, its edges in the order the search met them and the
  // vertex it hangs from: round a simple cycle, the walk from that vertex.
  ScratchRow<std::uint32_t> component_paths;
  ScratchRow<std::uint32_t> component_tops;

  // The component at hand over local indices.
  std::vector<std::uint32_t> local_of;  // kNone outside the component
  ScratchRow<std::uint32_t> nodes;     // local -> ring-graph vertex
  std::vector<std::uint32_t> local_offsets;
  std::vector<Arc> local_arcs;
  detail::ComponentCycles decomposer;
  bool decomposed = false;  // since the rows were last looked over
  std::size_t atoms_and_bonds = 0;  // of the graph the rows were last sized for

  // What the search found: family rows, and cycles as ring-graph edges.
  ScratchRow<std::uint32_t> family_atoms;
  ScratchRow<std::uint32_t> family_atom_ends;
  ScratchRow<std::uint32_t> family_bonds;  // checked below the bond count
  ScratchRow<std::uint32_t> family_bond_ends;
  std::vector<std::uint32_t> cycle_edges;
  std::vector<std::uint32_t> cycle_ends;
  // Per cycle, whether its atoms (and, on the molecule's rows, its bonds)
  // already stand in `ring_atom_rows` and `ring_bond_rows` at its edges'
  // place: rings and fused faces are walked as they are found, the cycles
  // of a decomposition only once every cycle is known.
  ScratchRow<std::uint8_t> cycle_walked;
  double count = 0.0;
  // Asked for by the SSSR: the rings of a smallest set of smallest rings,
  // as ring-graph edges, and the families they come from.
  bool want_sssr = false;
  std::vector<std::uint32_t> sssr_edges;
  std::vector<std::uint32_t> sssr_ends;
  std::vector<std::uint32_t> selected;
  std::vector<std::uint32_t> prototype;

  // Rings fused in a row or a tree, each on one bond: component degrees
  // (as found, and as rings are taken off), each ring's atoms in ring order
  // and its edges, and the order the rings come in.
  ScratchRow<std::uint32_t> first_degree;
  ScratchRow<std::uint32_t> degree;
  ScratchRow<std::uint32_t> face_atoms;
  ScratchRow<std::uint32_t> face_edges;
  ScratchRow<std::uint32_t> face_ends;
  ScratchRow<std::array<std::uint32_t, 4>> face_order;  // size, root, found at, face
  ScratchRow<std::uint32_t> ring_atoms;
  ScratchRow<std::uint32_t> ring_edges;
  ScratchRow<std::uint32_t> waiting;  // atoms of degree three to shed a ring from

  // Walking a cycle: the two ring neighbours of each atom and the edges to
  // them.
  std::vector<std::uint32_t> ring_neighbours;
  // Whether `local_of` and `ring_neighbours` hold kNone throughout: each use
  // puts back what it changed, so the next only grows them.
  bool local_of_blank = true;
  bool ring_neighbours_blank = true;
  ScratchRow<std::uint32_t> walk;
  // The rings walked so far: atoms and bonds, and where each ring ends.
  ScratchRow<std::uint32_t> ring_atom_rows;
  ScratchRow<std::uint32_t> ring_bond_rows;
  ScratchRow<std::uint32_t> ring_ends;

  void release_large_rows() {
    // Without a decomposition no row holds more than two entries per atom
    // and bond, far below what a thread gives back.
    if (!decomposed && atoms_and_bonds <= kKeptRowEntries / 8) return;
    release_rows();
  }

  // Out of line, so that the lease's end on a drug-sized molecule stays a
  // few instructions.
  [[gnu::noinline]] void release_rows() {
    decomposed = false;
    atoms_and_bonds = 0;
    release_if_large(fill, component_of_edge, local_of, local_offsets, local_arcs, cycle_edges,
                     cycle_ends, ring_neighbours, sssr_edges, sssr_ends, selected, prototype);
    release_scratch_if_large(edge_bond, edge_ends, offsets, arcs, discovery, edge_stack, frames,
                             component_starts, component_edges, component_paths, component_tops,
                             nodes,
                             family_atoms, family_atom_ends, family_bonds, family_bond_ends,
                             first_degree, degree, face_atoms, face_edges, face_ends, face_order,
                             ring_atoms, ring_edges, waiting, walk, ring_atom_rows, ring_bond_rows,
                             ring_ends, cycle_walked);
    decomposer.release_large_rows();
  }
};

// Makes `row` at least `size` entries of kNone for a use that will put
// back every entry it changes, and marks it in use; a row left in use (by
// an exception) is filled afresh.
void take_blank_row(std::vector<std::uint32_t>& row, bool& blank, std::size_t size) {
  if (!blank) {
    row.assign(size, kNoSymmRing);
  } else if (row.size() < size) {
    row.resize(size, kNoSymmRing);
  }
  blank = false;
}

// Each bond's position and ends into the edge rows, when every bond is a
// ring edge at its own position with both ends below `n`. Out of line, so
// that the pass holds all it needs in registers; most bonds run from their
// smaller end, so the swap is a branch seldom taken.
[[gnu::noinline]] bool read_bond_ends(std::span<const model::Bond> bonds, std::uint32_t n,
                                      std::uint32_t refused, std::uint64_t* edge_bond,
                                      EdgeEnds* edge_ends) {
  for (std::size_t b = 0; b < bonds.size(); ++b) {
    const model::Bond& bond = bonds[b];
    std::uint64_t smaller = bond.begin.value;
    std::uint64_t larger = bond.end.value;
    if (larger < smaller) std::swap(smaller, larger);
    // Both ends are in range when the larger is; the checks are taken
    // together, as any of them sends the search to rows built afresh.
    if (!is_symm_ring_edge(bond.order, refused) || ((bond.id.value != b) | (larger >= n))) {
      return false;
    }
    edge_bond[b] = b;
    edge_ends[b] = {static_cast<std::uint32_t>(smaller), static_cast<std::uint32_t>(larger)};
  }
  return true;
}

// The ring graph read off the molecule's own neighbour rows, when every bond
// is a ring edge and the rows are the ones the bonds were built into: each
// row then lists its bonds by rising position, as the ring graph's rows
// list their edges, and an edge is its bond. The rows promise no loop and no
// repeated edge for the bonds they were built from; every entry is checked
// against its bond's current ends, so that bonds edited since are caught.
// Returns false, with the rows to be built afresh, on any doubt. Without
// `copy_rows` only the edge rows are made: the search then reads the
// molecule's rows itself and checks the entries as it goes.
bool adopt_plain_adjacency(const RingGraphView& view, std::uint32_t refused, SearchRows& rows,
                           bool copy_rows) {
  const model::Adjacency* adjacency = view.adjacency;
  const std::size_t bond_count = view.bonds.size();
  if (adjacency == nullptr || !adjacency->built_as_plain_rows() || view.atom_count == 0 ||
      adjacency->offsets.size() != view.atom_count + 1 ||
      adjacency->entries.size() != 2 * bond_count) {
    return false;
  }
  const auto n = static_cast<std::uint32_t>(view.atom_count);
  rows.edge_bond.resize(bond_count);
  rows.edge_ends.resize(bond_count);
  if (!read_bond_ends(view.bonds, n, refused, rows.edge_bond.data(), rows.edge_ends.data())) {
    return false;
  }
  rows.node_count = n;
  rows.atoms_and_bonds = std::max(rows.atoms_and_bonds, std::size_t{n} + bond_count);
  if (!copy_rows) return true;
  const EdgeEnds* edge_ends = rows.edge_ends.data();
  const std::uint64_t* row_offsets = adjacency->offsets.data();
  const model::AdjacencyEntry* entries = adjacency->entries.data();
  rows.offsets.resize(std::size_t{n} + 1);
  rows.arcs.resize(2 * bond_count);
  std::uint32_t* offsets = rows.offsets.data();
  Arc* arcs = rows.arcs.data();
  offsets[0] = 0;
  const model::AdjacencyEntry* entry = entries;
  Arc* arc = arcs;
  for (std::uint32_t v = 0; v < n; ++v) {
    const model::AdjacencyEntry* row_end = entries + row_offsets[v + 1];
    for (; entry != row_end; ++entry, ++arc) {
      // In range, as built; the ends are compared as they stand now.
      const auto w = static_cast<std::uint32_t>(entry->neighbor.value);
      const auto b = static_cast<std::uint32_t>(entry->bond.value);
      if (ends_key(edge_ends[b]) != ends_key({std::min(v, w), std::max(v, w)})) return false;
      *arc = {w, b};
    }
    offsets[v + 1] = static_cast<std::uint32_t>(row_offsets[v + 1]);
  }
  return true;
}

// Fails on an edge the decomposer's graph would refuse: an end out of range,
// a loop or a repeated edge. The bond rows are read once, into edge rows
// sized for every bond; the neighbour rows are filled from the edge rows.
bool build_ring_graph_afresh(const RingGraphView& view, bool include_dative, SearchRows& rows) {
  rows.edges_are_bonds = false;
  const std::uint32_t n = static_cast<std::uint32_t>(std::max<std::uint64_t>(view.atom_count, 1));
  rows.node_count = n;
  const std::size_t most = view.bonds.size();
  rows.atoms_and_bonds = std::max(rows.atoms_and_bonds, std::size_t{n} + most);
  rows.edge_bond.resize(most);
  rows.edge_ends.resize(most);
  rows.offsets.assign(std::size_t{n} + 1, 0);
  std::uint64_t* edge_bond = rows.edge_bond.data();
  EdgeEnds* edge_ends = rows.edge_ends.data();
  std::uint32_t* offsets = rows.offsets.data();
  const std::uint32_t refused = refused_ring_edge_orders(include_dative);
  std::size_t edges = 0;
  for (const model::Bond& bond : view.bonds) {
    if (!is_symm_ring_edge(bond.order, refused)) continue;
    const std::uint64_t u = bond.begin.value;
    const std::uint64_t v = bond.end.value;
    if (u >= n || v >= n || u == v) return false;
    edge_bond[edges] = bond.id.value;
    edge_ends[edges] = {static_cast<std::uint32_t>(std::min(u, v)),
                        static_cast<std::uint32_t>(std::max(u, v))};
    ++edges;
    ++offsets[u + 1];
    ++offsets[v + 1];
  }
  rows.edge_bond.resize(edges);
  rows.edge_ends.resize(edges);
  for (std::uint32_t v = 0; v < n; ++v) offsets[v + 1] += offsets[v];
  rows.arcs.resize(offsets[n]);
  Arc* arcs = rows.arcs.data();
  // Rows fill from their ends backward, so that edges taken in reverse
  // order land ascending and `offsets[v]` ends up at the start of row v.
  for (std::size_t edge = edges; edge-- > 0;) {
    const std::uint32_t u = edge_ends[edge].smaller;
    const std::uint32_t v = edge_ends[edge].larger;
    arcs[--offsets[u + 1]] = {v, static_cast<std::uint32_t>(edge)};
    arcs[--offsets[v + 1]] = {u, static_cast<std::uint32_t>(edge)};
  }
  // Row v now sits at [offsets[v + 1], offsets[v + 2]); shift the starts back.
  for (std::uint32_t v = 0; v < n; ++v) offsets[v] = offsets[v + 1];
  offsets[n] = static_cast<std::uint32_t>(2 * edges);
  // A repeated edge shows as a neighbour met twice within one row; rows of
  // two and three, most of them, are compared outright.
  for (std::uint32_t v = 0; v < n; ++v) {
    const Arc* row = arcs + offsets[v];
    const std::uint32_t size = offsets[v + 1] - offsets[v];
    if (size < 2) continue;
    if (size == 2) {
      if (row[0].node == row[1].node) return false;
    } else if (size == 3) {
      if (row[0].node == row[1].node || row[0].node == row[2].node || row[1].node == row[2].node) {
        return false;
      }
    } else {
      for (std::uint32_t i = 1; i < size; ++i) {
        for (std::uint32_t j = 0; j < i; ++j) {
          if (row[i].node == row[j].node) return false;
        }
      }
    }
  }
  return true;
}

// The ring graph, from the molecule's rows where they still describe the
// bonds (copied into the graph's rows with `copy_rows`; see
// adopt_plain_adjacency), otherwise afresh; false as build_ring_graph_afresh.
bool build_ring_graph(const RingGraphView& view, bool include_dative, SearchRows& rows,
                      bool copy_rows = true) {
  if (view.atom_count >= kNoSymmRing) throw std::length_error("ring graph beyond 32-bit indices");
  rows.edges_are_bonds =
      adopt_plain_adjacency(view, refused_ring_edge_orders(include_dative), rows, copy_rows);
  return rows.edges_are_bonds || build_ring_graph_afresh(view, include_dative, rows);
}

// Sorts by `less`; ring systems have few edges and rings, and a plain
// insertion sort beats the general sort's set-up there. The values sorted
// here are all distinct, so any sort gives the same order.
template <class T, class Less = std::less<>>
void sort_small(T* first, T* last, Less less = {}) {
  if (last - first > 16) {
    std::sort(first, last, less);
    return;
  }
  for (T* at = first + 1; at < last; ++at) {
    const T value = *at;
    T* hole = at;
    while (hole != first && less(value, *(hole - 1))) {
      *hole = *(hole - 1);
      --hole;
    }
    *hole = value;
  }
}

// Tarjan's biconnected components with an explicit stack, visiting vertices
// and neighbours in the decomposer's order so that the components come out
// in the same order. The vertex at hand, where its row stands, the edge that
// reached it and its low point stay in locals; a frame is written only on
// the way down, and only the vertex at hand ever has its low point read or
// lowered, so no vertex keeps one in a row. The graph has no repeated edge,
// so the edge back to the parent is the one that reached the vertex. A
// neighbour with no other neighbour (most atoms outside rings) is its own
// bridge, closed on the spot as the search would close it on leaving it.
// Kept out of line: it then holds its state in registers.
//
// Numbering (kNumberBridges) gives every edge the id (from 1) of its
// component, bridges included, and returns the largest id. Otherwise only
// components of two edges or more are kept, each as its edges ascending in
// `component_edges` up to its end in `component_starts`, and their number is
// returned.
//
// On the molecule's own rows (MoleculeArcs) each bond is checked against its
// current ends once, at the arc from its smaller end, or from its larger end
// when the smaller end is a neighbour closed on the spot (whose row is never
// read); the rows as built list the bond at its other end too. A bond that
// has moved since returns kNoSymmRing, and nothing found counts.
template <bool kNumberBridges, class Starts, class Arcs>
[[gnu::noinline]] std::uint32_t find_biconnected_components(SearchRows& rows, Starts offsets,
                                                            Arcs arcs) {
  constexpr bool kCheckBonds = !std::is_pointer_v<Arcs>;
  const std::uint32_t n = rows.node_count;
  const std::size_t edge_count = rows.edge_bond.size();
  const EdgeEnds* edge_ends = rows.edge_ends.data();
  rows.discovery.assign(n, 0);
  rows.edge_stack.resize(edge_count);
  rows.frames.resize(n);
  if constexpr (kNumberBridges) {
    rows.component_of_edge.assign(edge_count, 0);
  } else {
    rows.component_edges.resize(edge_count);
    rows.component_paths.resize(edge_count);
    rows.component_starts.clear();
    rows.component_tops.clear();
  }
  std::uint32_t* discovery = rows.discovery.data();
  std::uint32_t* component_of_edge = rows.component_of_edge.data();
  std::uint32_t* component_edges = rows.component_edges.data();
  std::uint32_t* component_paths = rows.component_paths.data();
  std::uint32_t* edge_stack = rows.edge_stack.data();
  TarjanFrame* frames = rows.frames.data();
  std::uint32_t counter = 0;
  std::uint32_t next_id = 0;
  std::uint32_t kept = 0;  // component edges placed so far
  std::uint32_t* stacked = edge_stack;  // past the last edge stacked
  TarjanFrame* frame_top = frames;      // past the last frame
  for (std::uint32_t start = 0; start < n; ++start) {
    if (discovery[start] != 0 || offsets[start] == offsets[start + 1]) continue;
    discovery[start] = ++counter;
    std::uint32_t v = start;
    std::uint32_t v_discovery = counter;
    std::uint32_t low = counter;
    std::uint32_t via = kNoSymmRing;
    std::uint32_t next = offsets[start];
    while (true) {
      // The rest of the row of `v`, up to a child to go down to.
      const std::uint32_t end = offsets[v + 1];
      bool down = false;
      while (next < end) {
        const Arc arc = arcs[next++];
        const std::uint32_t w = arc.node;
        if constexpr (kCheckBonds) {
          if (v < w && ends_key(edge_ends[arc.edge]) != ends_key({v, w})) return kNoSymmRing;
        }
        const std::uint32_t w_discovery = discovery[w];
        if (w_discovery == 0) {
          discovery[w] = ++counter;
          if (offsets[w + 1] - offsets[w] == 1) {
            if constexpr (kCheckBonds) {
              if (w < v && ends_key(edge_ends[arc.edge]) != ends_key({w, v})) return kNoSymmRing;
            }
            if constexpr (kNumberBridges) component_of_edge[arc.edge] = ++next_id;
            continue;
          }
          *stacked++ = arc.edge;
          *frame_top++ = {v, next, via, low};
          via = arc.edge;
          v = w;
          v_discovery = counter;
          low = counter;
          next = offsets[w];
          down = true;
          break;
        }
        if (w_discovery < v_discovery && arc.edge != via) {
          *stacked++ = arc.edge;
          low = std::min(low, w_discovery);
        }
      }
      if (down) continue;
      if (frame_top == frames) break;
      const std::uint32_t child_low = low;
      const std::uint32_t child_via = via;
      const TarjanFrame frame = *--frame_top;
      v = frame.vertex;
      via = frame.via_edge;
      next = frame.next;
      v_discovery = discovery[v];
      low = std::min(frame.low, child_low);
      if (child_low < v_discovery) continue;
      // The edges stacked since `child_via` make one component.
      std::uint32_t* const top = stacked;
      while (stacked != edge_stack && *--stacked != child_via) {
      }
      if constexpr (kNumberBridges) {
        const std::uint32_t id = ++next_id;
        for (const std::uint32_t* k = stacked; k < top; ++k) component_of_edge[*k] = id;
      } else {
        if (top - stacked < 2) continue;  // a bridge
        std::uint32_t* placed = component_edges + kept;
        std::copy(stacked, top, placed);
        std::copy(stacked, top, component_paths + kept);
        kept += static_cast<std::uint32_t>(top - stacked);
        sort_small(placed, component_edges + kept);
        rows.component_starts.push_back(kept);
        rows.component_tops.push_back(v);
      }
    }
    // Every vertex met (most molecules are one piece): none is left to start from.
    if (counter == n) break;
  }
  if constexpr (kNumberBridges) {
    return next_id;
  } else {
    return static_cast<std::uint32_t>(rows.component_starts.size());
  }
}

// Appends one family's rows: its atoms as given, its bonds through the
// ring-graph edges.
template <class EdgeOf>
std::expected<void, RingInfoError> add_family(const RingGraphView& view, SearchRows& rows,
                                              std::span<const std::uint32_t> atoms,
                                              std::size_t edge_count, EdgeOf edge_of) {
  const std::size_t at = rows.family_bonds.size();
  rows.family_bonds.resize(at + edge_count);
  std::uint32_t* bonds = rows.family_bonds.data() + at;
  const std::uint64_t* edge_bond = rows.edge_bond.data();
  for (std::size_t k = 0; k < edge_count; ++k) {
    const std::uint64_t bond = edge_bond[edge_of(k)];
    if (bond >= view.bonds.size()) {
      rows.family_bonds.resize(at + k);
      return std::unexpected(RingInfoError::RingBondOutOfRange{bond, view.bonds.size()});
    }
    bonds[k] = static_cast<std::uint32_t>(bond);
  }
  rows.family_bond_ends.push_back(static_cast<std::uint32_t>(rows.family_bonds.size()));
  rows.family_atoms.append(atoms.begin(), atoms.end());
  rows.family_atom_ends.push_back(static_cast<std::uint32_t>(rows.family_atoms.size()));
  return {};
}

// A component that is not a simple cycle, decomposed on its own.
std::expected<void, RingInfoError> add_general_component(const RingGraphView& view,
                                                         SearchRows& rows,
                                                         std::span<const std::uint32_t> edges) {
  const auto local_count = static_cast<std::uint32_t>(rows.nodes.size());
  rows.local_offsets.assign(std::size_t{local_count} + 1, 0);
  for (const std::uint32_t edge : edges) {
    ++rows.local_offsets[rows.local_of[rows.edge_ends[edge].smaller] + 1];
    ++rows.local_offsets[rows.local_of[rows.edge_ends[edge].larger] + 1];
  }
  for (std::uint32_t v = 0; v < local_count; ++v) {
    rows.local_offsets[v + 1] += rows.local_offsets[v];
  }
  rows.local_arcs.resize(rows.local_offsets[local_count]);
  rows.fill.assign(rows.local_offsets.begin(), rows.local_offsets.end() - 1);
  for (std::uint32_t k = 0; k < edges.size(); ++k) {
    const std::uint32_t a = rows.local_of[rows.edge_ends[edges[k]].smaller];
    const std::uint32_t b = rows.local_of[rows.edge_ends[edges[k]].larger];
    rows.local_arcs[rows.fill[a]++] = {b, k};
    rows.local_arcs[rows.fill[b]++] = {a, k};
  }
  const detail::ComponentGraph graph{local_count, static_cast<std::uint32_t>(edges.size()),
                                     rows.local_offsets, rows.local_arcs};
  rows.decomposed = true;
  auto decomposed = rows.decomposer.decompose(graph);
  if (!decomposed) {
    return std::unexpected(RingInfoError::RingDecomposer{std::move(decomposed.error())});
  }
  rows.count += *decomposed;
  if (!std::isfinite(rows.count)) {
    return std::unexpected(RingInfoError::RingDecomposer{ringdecomposer::RingDecomposerError(
        ringdecomposer::RingDecomposerError::RelevantCycleCountOverflow{})});
  }
  ScratchRow<std::uint32_t>& atoms = rows.walk;  // free until the walks
  for (std::size_t family = 0; family < rows.decomposer.family_count(); ++family) {
    atoms.clear();
    for (const std::uint32_t local : rows.decomposer.family_nodes(family)) {
      atoms.push_back(rows.nodes[local]);
    }
    const auto family_edges = rows.decomposer.family_edges(family);
    if (auto added = add_family(view, rows, atoms, family_edges.size(),
                                [&](std::size_t k) { return edges[family_edges[k]]; });
        !added) {
      return added;
    }
  }
  if (rows.want_sssr) {
    rows.decomposer.select_basis(rows.selected);
    for (const std::uint32_t family : rows.selected) {
      rows.decomposer.family_prototype(family, rows.prototype);
      for (const std::uint32_t local : rows.prototype) rows.sssr_edges.push_back(edges[local]);
      rows.sssr_ends.push_back(static_cast<std::uint32_t>(rows.sssr_edges.size()));
    }
    return {};
  }
  // Past this count the search fails once done, so the cycles are never read.
  if (rows.count <= kLargestStoredCount) {
    rows.decomposer.append_cycles(edges, rows.cycle_edges, rows.cycle_ends);
    const std::size_t walked = rows.cycle_walked.size();
    rows.cycle_walked.resize(rows.cycle_ends.size());
    std::fill(rows.cycle_walked.begin() + walked, rows.cycle_walked.end(), std::uint8_t{0});
  }
  return {};
}

// Writes the walk of a cycle as walk_cycle gives it (from its smallest atom
// toward the smaller of that atom's two ring neighbours) to the ring rows at
// `at`, from its `size` atoms in ring order and the edges from each to the
// next (the last one closing the cycle).
void walk_face(SearchRows& rows, const std::uint32_t* atoms, const std::uint32_t* steps,
               std::uint32_t size, std::size_t at) {
  rows.ring_atom_rows.resize(at + size);
  rows.ring_bond_rows.resize(at + size);
  std::uint32_t* walk = rows.ring_atom_rows.data() + at;
  std::uint32_t* walk_steps = rows.ring_bond_rows.data() + at;
  std::uint32_t first = 0;
  for (std::uint32_t k = 1; k < size; ++k) {
    if (atoms[k] < atoms[first]) first = k;
  }
  const std::uint32_t after = first + 1 == size ? 0 : first + 1;
  const std::uint32_t before = first == 0 ? size - 1 : first - 1;
  if (atoms[after] < atoms[before]) {
    // Forward: from `first` to the end, then round from the start.
    const std::uint32_t tail = size - first;
    std::copy(atoms + first, atoms + size, walk);
    std::copy(atoms, atoms + first, walk + tail);
    std::copy(steps + first, steps + size, walk_steps);
    std::copy(steps, steps + first, walk_steps + tail);
  } else {
    // Backward, each step the edge from the atom before: down from `first`
    // to the start, then round from the end.
    std::uint32_t k = 0;
    for (std::uint32_t i = first + 1; i-- > 0;) walk[k++] = atoms[i];
    for (std::uint32_t i = size; i-- > first + 1;) walk[k++] = atoms[i];
    k = 0;
    for (std::uint32_t i = first; i-- > 0;) walk_steps[k++] = steps[i];
    for (std::uint32_t i = size; i-- > first;) walk_steps[k++] = steps[i];
  }
  rows.cycle_walked.push_back(1);
}

// Writes the walk of a component that is a simple cycle as walk_face does,
// from the edges in the order the search met them: the tree edges down from
// the vertex the component hangs from, round to the back edge that closes
// the cycle there.
void walk_simple_cycle(SearchRows& rows, std::span<const std::uint32_t> path, std::uint32_t top,
                       std::size_t at) {
  const auto size = static_cast<std::uint32_t>(path.size());
  rows.walk.resize(size);
  std::uint32_t* atoms = rows.walk.data();
  const EdgeEnds* edge_ends = rows.edge_ends.data();
  std::uint32_t atom = top;
  for (std::uint32_t k = 0; k < size; ++k) {
    atoms[k] = atom;
    atom ^= edge_ends[path[k]].smaller ^ edge_ends[path[k]].larger;
  }
  walk_face(rows, atoms, path.data(), size, at);
}

// Rings fused in a row or a tree (naphthalene, indole, phenanthrene,
// steroids): rings of four atoms or more, each pair sharing at most one bond
// and no atom in three rings. Such a system sheds its rings one at a time: a
// ring whose atoms but two have no other ring, joined to the rest by the bond
// between those two, until one ring is left. The rings are then its relevant
// cycles, each a family of its own: any other cycle is the sum of two or
// more rings and longer than each of them. Each ring is its own geodesic
// (a path leaving it comes back across a shared bond's ends the long way),
// so the decomposition finds it once, from its highest-ordered atom (by
// degree in the component, then component order), at its atom farthest from
// there (of an odd ring's two, the higher-ordered one); families come by
// size, then root, then that atom. Families list their atoms in component
// order and their edges ascending. Returns false, adding nothing, for any
// other component.
template <class Starts, class Arcs>
bool add_fused_rings(const RingGraphView& view, SearchRows& rows, Starts offsets, Arcs arcs,
                     std::span<const std::uint32_t> edges, std::expected<void, RingInfoError>& added) {
  const auto local_count = static_cast<std::uint32_t>(rows.nodes.size());
  const std::size_t ring_count = edges.size() + 1 - local_count;
  ScratchRow<std::uint32_t>& first_degree = rows.first_degree;
  ScratchRow<std::uint32_t>& degree = rows.degree;
  first_degree.assign(local_count, 0);
  for (const std::uint32_t edge : edges) {
    ++first_degree[rows.local_of[rows.edge_ends[edge].smaller]];
    ++first_degree[rows.local_of[rows.edge_ends[edge].larger]];
  }
  for (const std::uint32_t d : first_degree) {
    if (d > 3) return false;
  }
  degree.assign(first_degree.begin(), first_degree.end());
  // Plain pointers to rows that keep their size from here on, so that the
  // rows appended to below do not make them be looked up again.
  const std::uint32_t* local_of = rows.local_of.data();
  std::uint32_t* degrees = degree.data();
  const std::uint32_t* first_degrees = first_degree.data();
  // A ring taken off leaves its own atoms with degree zero, and every one of
  // its bonds but the shared one touches one of them: a bond between atoms
  // still bonded is still there.
  const auto live = [&](const Arc& arc) {
    const std::uint32_t local = local_of[arc.node];
    return local != kNoSymmRing && degrees[local] != 0;
  };
  const auto degree_of = [&](std::uint32_t node) -> std::uint32_t& {
    return degrees[local_of[node]];
  };
  // The next atom from `at` over a bond still there, other than `previous`,
  // adding the bond to the ring's edges; none at a dead end.
  const auto step = [&](std::uint32_t at, std::uint32_t previous) {
    for (std::uint32_t j = offsets[at]; j < offsets[at + 1]; ++j) {
      const Arc arc = arcs[j];
      if (!live(arc) || arc.node == previous) continue;
      rows.face_edges.push_back(arc.edge);
      return arc.node;
    }
    return kNoSymmRing;
  };
  rows.face_atoms.clear();
  rows.face_edges.clear();
  rows.face_ends.clear();
  // Sheds rings until one is left. The atoms of degree three wait on a
  // stack; one that has no ring to shed yet is put aside until a ring shed
  // next to it reaches it: a ring becomes sheddable only when a shed ring's
  // shared atoms drop to degree two and so join a run of its, and the atoms
  // of degree three at the ends of those runs are stacked again. Each
  // shedding thus looks at a few atoms, not the whole system.
  ScratchRow<std::uint32_t>& waiting = rows.waiting;
  waiting.clear();
  for (std::uint32_t local = local_count; local-- > 0;) {
    if (degrees[local] == 3) waiting.push_back(rows.nodes[local]);
  }
  // Stacks the atom of degree three at the end of the run of degree-two
  // atoms leaving `from` toward `toward`.
  const auto stack_run_end = [&](std::uint32_t from, std::uint32_t toward) {
    std::uint32_t previous = from;
    std::uint32_t at = toward;
    for (std::uint32_t steps = 0; degree_of(at) == 2 && steps <= local_count; ++steps) {
      std::uint32_t next = kNoSymmRing;
      for (std::uint32_t j = offsets[at]; j < offsets[at + 1]; ++j) {
        if (live(arcs[j]) && arcs[j].node != previous) {
          next = arcs[j].node;
          break;
        }
      }
      if (next == kNoSymmRing) return;
      previous = at;
      at = next;
    }
    if (degree_of(at) == 3) waiting.push_back(at);
  };
  for (std::size_t shed = 1; shed < ring_count; ++shed) {
    bool found = false;
    while (!waiting.empty() && !found) {
      const std::uint32_t from = waiting.back();
      waiting.pop_back();
      if (degree_of(from) != 3) continue;
      for (std::uint32_t i = offsets[from]; i < offsets[from + 1] && !found; ++i) {
        const Arc start = arcs[i];
        if (!live(start) || degree_of(start.node) != 2) continue;
        // The run of atoms of degree two from here, to the next atom of degree three.
        const std::size_t atoms_from = rows.face_atoms.size();
        const std::size_t edges_from = rows.face_edges.size();
        rows.face_atoms.push_back(from);
        rows.face_atoms.push_back(start.node);
        rows.face_edges.push_back(start.edge);
        std::uint32_t previous = from;
        std::uint32_t at = start.node;
        while (degree_of(at) == 2) {
          const std::uint32_t next = step(at, previous);
          if (next == kNoSymmRing || rows.face_atoms.size() - atoms_from > local_count) return false;
          previous = at;
          at = next;
          rows.face_atoms.push_back(at);
        }
        // A ring of four atoms or more closed by a bond between the ends.
        std::uint32_t closing = kNoSymmRing;
        if (at != from && rows.face_edges.size() - edges_from >= 3) {
          for (std::uint32_t j = offsets[from]; j < offsets[from + 1]; ++j) {
            if (live(arcs[j]) && arcs[j].node == at) closing = arcs[j].edge;
          }
        }
        if (closing == kNoSymmRing) {
          rows.face_atoms.resize(atoms_from);
          rows.face_edges.resize(edges_from);
          continue;
        }
        for (std::size_t k = atoms_from + 1; k + 1 < rows.face_atoms.size(); ++k) {
          degree_of(rows.face_atoms[k]) = 0;
        }
        --degree_of(from);
        --degree_of(at);
        rows.face_edges.push_back(closing);
        rows.face_ends.push_back(static_cast<std::uint32_t>(rows.face_atoms.size()));
        found = true;
        // The shared atoms now lie on runs of the rings beside; once the
        // last ring but one is shed, nothing waits any more (the walk would
        // only go round the ring left).
        if (shed + 1 == ring_count) break;
        for (const std::uint32_t end : {from, at}) {
          if (degree_of(end) != 2) continue;
          for (std::uint32_t j = offsets[end]; j < offsets[end + 1]; ++j) {
            if (live(arcs[j])) stack_run_end(end, arcs[j].node);
          }
        }
      }
    }
    if (!found) return false;
  }
  // The ring left: every atom still bonded has degree two.
  std::uint32_t first = kNoSymmRing;
  std::size_t left_atoms = 0;
  for (std::uint32_t local = 0; local < local_count; ++local) {
    if (degrees[local] == 0) continue;
    if (degrees[local] != 2) return false;
    if (first == kNoSymmRing) first = rows.nodes[local];
    ++left_atoms;
  }
  if (first == kNoSymmRing || left_atoms < 4) return false;
  {
    const std::size_t atoms_from = rows.face_atoms.size();
    std::uint32_t previous = kNoSymmRing;
    std::uint32_t at = first;
    do {
      rows.face_atoms.push_back(at);
      const std::uint32_t next = step(at, previous);
      if (next == kNoSymmRing || rows.face_atoms.size() - atoms_from > left_atoms) return false;
      previous = at;
      at = next;
    } while (at != first);
    if (rows.face_atoms.size() - atoms_from != left_atoms) return false;
    rows.face_ends.push_back(static_cast<std::uint32_t>(rows.face_atoms.size()));
  }
  // Where the decomposition finds each ring.
  const auto higher = [&](std::uint32_t a, std::uint32_t b) {
    const std::uint32_t la = local_of[a];
    const std::uint32_t lb = local_of[b];
    return first_degrees[la] != first_degrees[lb] ? first_degrees[la] > first_degrees[lb] : la > lb;
  };
  rows.face_order.clear();
  for (std::uint32_t face = 0; face < rows.face_ends.size(); ++face) {
    const std::uint32_t from = face == 0 ? 0 : rows.face_ends[face - 1];
    const std::uint32_t size = rows.face_ends[face] - from;
    const std::uint32_t* atoms = rows.face_atoms.data() + from;
    std::uint32_t top = 0;
    for (std::uint32_t k = 1; k < size; ++k) {
      if (higher(atoms[k], atoms[top])) top = k;
    }
    std::uint32_t far = atoms[(top + size / 2) % size];
    if (size % 2 != 0) {
      const std::uint32_t other = atoms[(top + size / 2 + 1) % size];
      if (higher(other, far)) far = other;
    }
    rows.face_order.push_back({size, local_of[atoms[top]], local_of[far], face});
  }
  sort_small(rows.face_order.data(), rows.face_order.data() + rows.face_order.size());
  // Past this count the search fails once done, so the cycles are never read.
  const bool store_cycles =
      !rows.want_sssr && rows.count + static_cast<double>(ring_count) <= kLargestStoredCount;
  for (const auto& order : rows.face_order) {
    const std::uint32_t face = order[3];
    const std::uint32_t from = face == 0 ? 0 : rows.face_ends[face - 1];
    const std::uint32_t size = rows.face_ends[face] - from;
    rows.ring_atoms.assign(rows.face_atoms.begin() + from, rows.face_atoms.begin() + rows.face_ends[face]);
    sort_small(rows.ring_atoms.data(), rows.ring_atoms.data() + rows.ring_atoms.size(),
               [&](std::uint32_t a, std::uint32_t b) { return local_of[a] < local_of[b]; });
    // The family's edges ascending are its one cycle's.
    const std::size_t at = rows.cycle_edges.size();
    std::uint32_t* edges_in_order = nullptr;
    if (store_cycles) {
      rows.cycle_edges.insert(rows.cycle_edges.end(), rows.face_edges.begin() + from,
                              rows.face_edges.begin() + rows.face_ends[face]);
      edges_in_order = rows.cycle_edges.data() + at;
    } else {
      rows.ring_edges.assign(rows.face_edges.begin() + from, rows.face_edges.begin() + rows.face_ends[face]);
      edges_in_order = rows.ring_edges.data();
    }
    sort_small(edges_in_order, edges_in_order + size);
    added = add_family(view, rows, rows.ring_atoms, size,
                       [&](std::size_t i) { return edges_in_order[i]; });
    if (!added) return true;
    if (store_cycles) {
      rows.cycle_ends.push_back(static_cast<std::uint32_t>(rows.cycle_edges.size()));
      walk_face(rows, rows.face_atoms.data() + from, rows.face_edges.data() + from, size, at);
    }
  }
  rows.count += static_cast<double>(ring_count);
  if (rows.want_sssr) {
    // The rings are independent and as many as the cycle space needs; each
    // face's edges end where its atoms do.
    const auto base = static_cast<std::uint32_t>(rows.sssr_edges.size());
    rows.sssr_edges.insert(rows.sssr_edges.end(), rows.face_edges.begin(), rows.face_edges.end());
    for (const std::uint32_t end : rows.face_ends) rows.sssr_ends.push_back(base + end);
  }
  return true;
}

// Empties what a search finds, leaving a graph with no ring.
void clear_found(SearchRows& rows) {
  rows.family_atoms.clear();
  rows.family_atom_ends.clear();
  rows.family_bonds.clear();
  rows.family_bond_ends.clear();
  rows.cycle_edges.clear();
  rows.cycle_ends.clear();
  rows.cycle_walked.clear();
  rows.sssr_edges.clear();
  rows.sssr_ends.clear();
  rows.count = 0.0;
}

// What the bonds' tree shows: a forest, a forest and one ring, or a graph
// for the full search.
enum class TreeRings { kNone, kOne, kSearch };

// The rings of a graph that is a forest, or a forest and one more edge,
// told apart from the rest by a test that suffices: no two edges share
// their larger end, but for one closing edge at most. The other edges are
// then a forest, each vertex hanging from the
// smaller end of its edge (a cycle of them would need two at its largest
// vertex), and the one edge more closes a ring when its ends hang in one
// tree. A chain or a tree of rings written without more than one ring
// closure numbers each atom after the one it hangs from, so the bonds of
// most molecules with no ring or one ring pass; the rest goes to the full
// search. Loops are left to the full search, which refuses them.
//
// A forest has no ring on any rows. A ring is found as the search finds a
// component that is a simple cycle, from the molecule's rows; so it is
// taken only when the rows name every bond with its current ends: as
// built, the rows list each bond once at each of its ends, which the bonds
// then still have, and the rows are the graph's.
[[gnu::noinline]] TreeRings find_tree_rings(const RingGraphView& view, SearchRows& rows) {
  const std::uint32_t n = rows.node_count;
  const auto edges = static_cast<std::uint32_t>(rows.edge_ends.size());
  const EdgeEnds* edge_ends = rows.edge_ends.data();
  rows.discovery.assign(n, 0);
  std::uint32_t* up_edge = rows.discovery.data();  // plus one; zero at a root
  std::uint32_t closing = kNoSymmRing;
  for (std::uint32_t e = 0; e < edges; ++e) {
    const EdgeEnds ends = edge_ends[e];
    if (ends.smaller == ends.larger) return TreeRings::kSearch;
    if (up_edge[ends.larger] == 0) {
      up_edge[ends.larger] = e + 1;
    } else if (closing == kNoSymmRing) {
      closing = e;
    } else {
      return TreeRings::kSearch;
    }
  }
  if (closing == kNoSymmRing) return TreeRings::kNone;

  const std::uint64_t* row_offsets = view.adjacency->offsets.data();
  const model::AdjacencyEntry* entries = view.adjacency->entries.data();
  // The entries from a smaller atom to a larger one are, as built, each
  // bond's once, from its smaller end.
  for (std::uint32_t v = 0; v < n; ++v) {
    const model::AdjacencyEntry* row_end = entries + row_offsets[v + 1];
    for (const model::AdjacencyEntry* entry = entries + row_offsets[v]; entry != row_end; ++entry) {
      const std::uint64_t w = entry->neighbor.value;
      if (w <= v) continue;
      const std::uint64_t b = entry->bond.value;
      if (b >= edges || w >= n ||
          ends_key(edge_ends[b]) != ends_key({v, static_cast<std::uint32_t>(w)})) {
        return TreeRings::kSearch;
      }
    }
  }

  // Up from both ends of the closing edge to where they meet: a vertex
  // hangs from a smaller one, so the larger of the two is never the other's
  // ancestor and moves up.
  ScratchRow<std::uint32_t>& from_smaller = rows.walk;
  ScratchRow<std::uint32_t>& from_larger = rows.waiting;
  from_smaller.clear();
  from_larger.clear();
  std::uint32_t x = edge_ends[closing].smaller;
  std::uint32_t y = edge_ends[closing].larger;
  while (x != y) {
    std::uint32_t& higher = x > y ? x : y;
    if (up_edge[higher] == 0) return TreeRings::kSearch;  // two trees: no ring
    (x > y ? from_smaller : from_larger).push_back(higher);
    higher = edge_ends[up_edge[higher] - 1].smaller;
  }
  const auto size =
      static_cast<std::uint32_t>(from_smaller.size() + 1 + from_larger.size());
  if (size < 3) return TreeRings::kSearch;
  // Round the ring: up from the smaller end, down to the larger, back over
  // the closing edge; each step the edge to the next atom.
  ScratchRow<std::uint32_t>& atoms = rows.face_atoms;
  ScratchRow<std::uint32_t>& steps = rows.face_edges;
  atoms.clear();
  steps.clear();
  for (const std::uint32_t atom : from_smaller) {
    atoms.push_back(atom);
    steps.push_back(up_edge[atom] - 1);
  }
  atoms.push_back(x);
  for (std::size_t k = from_larger.size(); k-- > 0;) {
    steps.push_back(up_edge[from_larger[k]] - 1);
    atoms.push_back(from_larger[k]);
  }
  steps.push_back(closing);

  // As the search leaves a simple cycle: its edges ascending, its atoms as
  // those edges first meet them.
  clear_found(rows);
  rows.cycle_edges.assign(steps.begin(), steps.end());
  std::uint32_t* cycle = rows.cycle_edges.data();
  sort_small(cycle, cycle + size);
  take_blank_row(rows.local_of, rows.local_of_blank, n);
  rows.nodes.clear();
  for (std::uint32_t k = 0; k < size; ++k) {
    for (const std::uint32_t atom : {edge_ends[cycle[k]].smaller, edge_ends[cycle[k]].larger}) {
      if (rows.local_of[atom] != kNoSymmRing) continue;
      rows.local_of[atom] = 0;
      rows.nodes.push_back(atom);
    }
  }
  for (const std::uint32_t atom : rows.nodes) rows.local_of[atom] = kNoSymmRing;
  rows.local_of_blank = true;
  if (rows.nodes.size() != size ||
      !add_family(view, rows, rows.nodes, size, [&](std::size_t k) { return cycle[k]; })) {
    return TreeRings::kSearch;
  }
  rows.count = 1.0;
  rows.cycle_ends.push_back(size);
  walk_face(rows, atoms.data(), steps.data(), size, 0);
  return TreeRings::kOne;
}

// The rings of the ring graph held in `rows`, read through `offsets` and
// `arcs`. Returns false, having found nothing, when the molecule's own rows
// turn out not to describe its bonds.
template <class Starts, class Arcs>
std::expected<bool, RingInfoError> search(const RingGraphView& view, SearchRows& rows,
                                          Starts offsets, Arcs arcs) {
  clear_found(rows);
  const std::uint32_t components = find_biconnected_components<false>(rows, offsets, arcs);
  if (components == kNoSymmRing) return false;
  if (components == 0) return true;
  take_blank_row(rows.local_of, rows.local_of_blank, rows.node_count);
  for (std::uint32_t c = 0; c < components; ++c) {
    const std::uint32_t from = c == 0 ? 0 : rows.component_starts[c - 1];
    const std::span<const std::uint32_t> edges(rows.component_edges.data() + from,
                                               rows.component_starts[c] - from);
    // Room for both ends of every edge; cut to the vertices met.
    rows.nodes.resize(2 * edges.size());
    {
      std::uint32_t* nodes = rows.nodes.data();
      std::uint32_t* local_of = rows.local_of.data();
      const EdgeEnds* edge_ends = rows.edge_ends.data();
      std::uint32_t met = 0;
      for (const std::uint32_t edge : edges) {
        const std::uint32_t a = edge_ends[edge].smaller;
        if (local_of[a] == kNoSymmRing) {
          local_of[a] = met;
          nodes[met++] = a;
        }
        const std::uint32_t b = edge_ends[edge].larger;
        if (local_of[b] == kNoSymmRing) {
          local_of[b] = met;
          nodes[met++] = b;
        }
      }
      rows.nodes.resize(met);
    }
    std::expected<void, RingInfoError> added;
    if (rows.nodes.size() == edges.size()) {
      // A simple cycle: one family made of every vertex and edge, holding
      // one relevant cycle.
      added = add_family(view, rows, rows.nodes, edges.size(),
                         [&](std::size_t k) { return edges[k]; });
      rows.count += 1.0;
      if (added && rows.want_sssr) {
        rows.sssr_edges.insert(rows.sssr_edges.end(), edges.begin(), edges.end());
        rows.sssr_ends.push_back(static_cast<std::uint32_t>(rows.sssr_edges.size()));
      } else if (added && rows.count <= kLargestStoredCount) {
        const std::size_t at = rows.cycle_edges.size();
        rows.cycle_edges.insert(rows.cycle_edges.end(), edges.begin(), edges.end());
        rows.cycle_ends.push_back(static_cast<std::uint32_t>(rows.cycle_edges.size()));
        walk_simple_cycle(rows, {rows.component_paths.data() + from, edges.size()},
                          rows.component_tops[c], at);
      }
    } else if (!add_fused_rings(view, rows, offsets, arcs, edges, added)) {
      added = add_general_component(view, rows, edges);
    }
    for (const std::uint32_t node : rows.nodes) rows.local_of[node] = kNoSymmRing;
    if (!added) {
      rows.local_of_blank = true;
      return std::unexpected(std::move(added.error()));
    }
  }
  rows.local_of_blank = true;
  return true;
}

// The ring graph's own rows, built by build_ring_graph.
std::expected<bool, RingInfoError> search(const RingGraphView& view, SearchRows& rows) {
  return search(view, rows, rows.offsets.data(), rows.arcs.data());
}

// The molecule's neighbour rows read as the ring graph's, where edge i is
// bond i (see adopt_plain_adjacency).
struct MoleculeRowStarts {
  const std::uint64_t* offsets;
  std::uint32_t operator[](std::size_t v) const { return static_cast<std::uint32_t>(offsets[v]); }
};
struct MoleculeArcs {
  const model::AdjacencyEntry* entries;
  Arc operator[](std::size_t j) const {
    return {static_cast<std::uint32_t>(entries[j].neighbor.value),
            static_cast<std::uint32_t>(entries[j].bond.value)};
  }
};

// The atoms of a cycle given as ring-graph edges, from its smallest atom
// toward the smaller of that atom's two ring neighbours, written to `walk`,
// which has room for one atom per edge. With `steps`, the edge from each
// atom to the next (the last one closing the cycle) goes there too. Each
// atom's row in `ring_neighbours` holds its two ring neighbours, then the
// edges to them.
void walk_cycle(SearchRows& rows, std::span<const std::uint32_t> edges, std::uint32_t* walk,
                std::uint32_t* steps = nullptr) {
  if (edges.empty()) return;
  std::uint32_t* neighbours = rows.ring_neighbours.data();
  const EdgeEnds* edge_ends = rows.edge_ends.data();
  std::uint32_t start = kNoSymmRing;
  for (const std::uint32_t edge : edges) {
    const std::uint32_t a = edge_ends[edge].smaller;
    const std::uint32_t b = edge_ends[edge].larger;
    start = std::min(start, a);
    std::uint32_t* slots = neighbours + 4 * std::size_t{a};
    std::size_t slot = slots[0] == kNoSymmRing ? 0 : 1;
    slots[slot] = b;
    slots[slot + 2] = edge;
    slots = neighbours + 4 * std::size_t{b};
    slot = slots[0] == kNoSymmRing ? 0 : 1;
    slots[slot] = a;
    slots[slot + 2] = edge;
  }
  const std::uint32_t* first = neighbours + 4 * std::size_t{start};
  const std::size_t size = edges.size();
  std::uint32_t previous = start;
  const std::size_t toward = first[1] < first[0] ? 1 : 0;
  std::uint32_t current = first[toward];
  std::uint32_t step = first[toward + 2];
  std::size_t walked = 0;
  walk[walked++] = start;
  while (current != start && walked < size) {
    if (steps != nullptr) steps[walked - 1] = step;
    walk[walked++] = current;
    const std::uint32_t* slots = neighbours + 4 * std::size_t{current};
    const std::size_t onward = slots[0] == previous ? 1 : 0;
    previous = current;
    current = slots[onward];
    step = slots[onward + 2];
  }
  if (steps != nullptr && walked == size) steps[size - 1] = step;
  for (const std::uint32_t edge : edges) {
    std::fill_n(neighbours + 4 * std::size_t{edge_ends[edge].smaller}, 4, kNoSymmRing);
    std::fill_n(neighbours + 4 * std::size_t{edge_ends[edge].larger}, 4, kNoSymmRing);
  }
  if (walked != size) model::broken_invariant("a relevant cycle is a simple cycle");
}

// The bond joining each consecutive pair of the `size` atoms of `walk` and
// the closing one, each the first match in the first atom's neighbour row,
// written to `bonds`. The first pair with no bond fails; past that, a bond
// index beyond 32 bits throws.
std::expected<void, RingInfoError> find_walk_bonds(const RingGraphView& view,
                                                   const std::uint32_t* walk, std::size_t size,
                                                   std::uint32_t* bonds) {
  const model::AdjacencyEntry* entries = nullptr;
  const std::uint64_t* offsets = nullptr;
  std::uint64_t rows = 0;
  if (view.adjacency != nullptr && !view.adjacency->offsets.empty()) {
    entries = view.adjacency->entries.data();
    offsets = view.adjacency->offsets.data();
    rows = view.adjacency->offsets.size() - 1;
  }
  std::uint64_t widest = 0;
  for (std::size_t k = 0; k < size; ++k) {
    const std::uint32_t a = walk[k];
    const std::uint32_t b = walk[k + 1 == size ? 0 : k + 1];
    const model::AdjacencyEntry* found = nullptr;
    if (a < rows) {
      for (std::uint64_t j = offsets[a]; j < offsets[a + 1]; ++j) {
        if (entries[j].neighbor.value == b) {
          found = entries + j;
          break;
        }
      }
    }
    if (found == nullptr) {
      return std::unexpected(
          RingInfoError::ExpectedBondNotFound{model::AtomId(a), model::AtomId(b)});
    }
    widest = std::max(widest, found->bond.value);
    bonds[k] = static_cast<std::uint32_t>(found->bond.value);
  }
  if (widest > UINT32_MAX) throw std::length_error("ring table index beyond 32 bits");
  return {};
}

// Empties `info` for a new search of `find_type`, the ring families and the
// decomposition included (even when it was never initialised), keeping the
// storage of its tables.
void restart_ring_info(RingInfo& info, RingFindType find_type) {
  reset_ring_info(info, true);
  info.atom_ring_families.clear();
  info.bond_ring_families.clear();
  info.relevant_cycle_count.reset();
  info.decomposition.reset();
  info.initialized = true;
  info.find_type = find_type;
}

// Why the decomposer's graph refuses an edge list the flat builder refused.
// Cold and out of line: a molecule's bonds almost never make such a list.
[[gnu::cold, gnu::noinline]] RingInfoError refused_ring_graph(const RingGraphView& view,
                                                             bool include_dative) {
  ringdecomposer::Graph reference(std::max<std::uint64_t>(view.atom_count, 1));
  const std::uint32_t refused = refused_ring_edge_orders(include_dative);
  for (const model::Bond& bond : view.bonds) {
    if (!is_symm_ring_edge(bond.order, refused)) continue;
    auto edge = reference.add_graph_edge(bond.begin.value, bond.end.value);
    if (!edge) return RingInfoError::RingDecomposer{std::move(edge.error())};
  }
  model::broken_invariant("a ring graph refused only by the flat builder");
}

void rebuild_memberships(const RingGraphView& view, RingInfo& info, RingPool& pool) {
  info.atom_members = memberships_of(info.atom_rings, view.atom_count, &pool);
  info.bond_members = memberships_of(info.bond_rings, view.bonds.size(), &pool);
}

}  // namespace

std::expected<void, RingInfoError> fill_symmetrized_sssr_rings(const RingGraphView& view,
                                                               RingInfo& info,
                                                               bool include_dative) {
  restart_ring_info(info, RingFindType::SymmSssr);
  // Tables this large cannot be held; resizing says so.
  if (view.atom_count >= kNoSymmRing || view.bonds.size() >= kNoSymmRing) {
    resize_ring_membership_rows(info, view.atom_count, view.bonds.size());
  }
  // Failures leave one empty membership row per atom and bond.
  const auto fail = [&](RingInfoError error) -> std::expected<void, RingInfoError> {
    resize_ring_membership_rows(info, view.atom_count, view.bonds.size());
    return std::unexpected(std::move(error));
  };

  const ThreadRows<SearchRows> lease;
  SearchRows& rows = *lease;
  rows.want_sssr = false;
  // The search reads the molecule's rows in place where it can; rows found
  // not to describe the bonds send it to a graph built afresh.
  bool built = build_ring_graph(view, include_dative, rows, /*copy_rows=*/false);
  std::expected<bool, RingInfoError> found = false;
  if (built && rows.edges_are_bonds) {
    // No more bonds than atoms is where a molecule with no ring or one ring
    // can be.
    const TreeRings tree = rows.edge_ends.size() <= rows.node_count
                               ? find_tree_rings(view, rows)
                               : TreeRings::kSearch;
    if (tree == TreeRings::kNone) clear_found(rows);
    if (tree != TreeRings::kSearch) {
      found = true;
    } else {
      found = search(view, rows, MoleculeRowStarts{view.adjacency->offsets.data()},
                     MoleculeArcs{view.adjacency->entries.data()});
      if (found && !*found) built = build_ring_graph_afresh(view, include_dative, rows);
    }
  }
  if (!built) return fail(refused_ring_graph(view, include_dative));
  if (found && !*found) found = search(view, rows);
  if (!found) return fail(std::move(found.error()));
  // In range first, which also refuses a count that is not a number, so
  // that the whole-number check is a round trip through 32 bits.
  const double count = rows.count;
  if (!(count >= 0.0 && count <= kLargestStoredCount) ||
      static_cast<double>(static_cast<std::uint32_t>(count)) != count) {
    return fail(RingInfoError::RelevantCycleCountOutOfRange{});
  }
  info.relevant_cycle_count = static_cast<std::uint64_t>(count);

  // The six tables are made in one block from the rows gathered: the rings
  // have as many atoms and bonds as their cycles have edges, and each ring
  // atom and bond is one membership entry.
  const std::size_t cycles = rows.cycle_ends.size();
  const std::size_t ring_values = cycles == 0 ? 0 : rows.cycle_ends.back();
  RingPool pool(6,
                rows.family_atom_ends.size() + rows.family_bond_ends.size() + 2 * cycles +
                    view.atom_count + view.bonds.size(),
                rows.family_atoms.size() + rows.family_bonds.size() + 4 * ring_values);
  info.atom_ring_families =
      RingRows::from_row_ends(rows.family_atom_ends, rows.family_atoms, &pool);
  info.bond_ring_families =
      RingRows::from_row_ends(rows.family_bond_ends, rows.family_bonds, &pool);

  const bool any_to_walk =
      std::find(rows.cycle_walked.begin(), rows.cycle_walked.end(), 0) != rows.cycle_walked.end();
  if (cycles != 0) {
    info.fused_rings.clear();
    info.num_fused_bonds.clear();
  }
  if (any_to_walk) {
    take_blank_row(rows.ring_neighbours, rows.ring_neighbours_blank,
                   4 * std::size_t{rows.node_count});
  }
  // A walk has one atom and one bond per edge of its cycle, so every ring
  // goes straight to its place; a failed walk is cut off again.
  rows.ring_atom_rows.resize(ring_values);
  rows.ring_bond_rows.resize(ring_values);
  rows.ring_ends.resize(cycles);
  std::expected<void, RingInfoError> walked;
  std::size_t ring_count = 0;
  for (; ring_count < cycles; ++ring_count) {
    const std::size_t c = ring_count;
    const std::uint32_t from = c == 0 ? 0 : rows.cycle_ends[c - 1];
    const std::uint32_t size = rows.cycle_ends[c] - from;
    std::uint32_t* atoms = rows.ring_atom_rows.data() + from;
    std::uint32_t* bonds = rows.ring_bond_rows.data() + from;
    if (rows.edges_are_bonds) {
      // The molecule's rows hold each pair's one bond, the edge walked.
      if (rows.cycle_walked[c] == 0) {
        walk_cycle(rows, {rows.cycle_edges.data() + from, size}, atoms, bonds);
      }
    } else {
      if (rows.cycle_walked[c] == 0) walk_cycle(rows, {rows.cycle_edges.data() + from, size}, atoms);
      walked = find_walk_bonds(view, atoms, size, bonds);
    }
    if (!walked) {
      rows.ring_atom_rows.resize(from);
      rows.ring_bond_rows.resize(from);
      break;
    }
    rows.ring_ends[c] = rows.cycle_ends[c];
  }
  rows.ring_ends.resize(ring_count);
  if (any_to_walk) rows.ring_neighbours_blank = true;
  if (info.atom_rings.empty() && info.bond_rings.empty()) {
    info.atom_rings = RingRows::from_row_ends(rows.ring_ends, rows.ring_atom_rows, &pool);
    info.bond_rings = RingRows::from_row_ends(rows.ring_ends, rows.ring_bond_rows, &pool);
    // Every atom walked is a ring-graph vertex, and on the molecule's rows
    // every bond walked is an edge: both below their counts.
    info.atom_members = memberships_below(info.atom_rings, view.atom_count, &pool);
    info.bond_members = rows.edges_are_bonds
                            ? memberships_below(info.bond_rings, view.bonds.size(), &pool)
                            : memberships_of(info.bond_rings, view.bonds.size(), &pool);
    return walked;
  }
  // Rows held before the search stay in front.
  for (std::size_t c = 0; c < rows.ring_ends.size(); ++c) {
    const std::uint32_t from = c == 0 ? 0 : rows.ring_ends[c - 1];
    const std::uint32_t size = rows.ring_ends[c] - from;
    info.atom_rings.push_back(RingRows::Row(rows.ring_atom_rows.data() + from, size));
    info.bond_rings.push_back(RingRows::Row(rows.ring_bond_rows.data() + from, size));
  }
  rebuild_memberships(view, info, pool);
  return walked;
}

std::expected<void, RingInfoError> fill_sssr_rings(const RingGraphView& view, RingInfo& info) {
  restart_ring_info(info, RingFindType::Sssr);
  resize_ring_membership_rows(info, view.atom_count, view.bonds.size());

  const ThreadRows<SearchRows> lease;
  SearchRows& rows = *lease;
  if (!build_ring_graph(view, /*include_dative=*/false, rows)) {
    return std::unexpected(refused_ring_graph(view, false));
  }
  rows.want_sssr = true;
  auto found = search(view, rows);
  rows.want_sssr = false;
  if (!found) return std::unexpected(std::move(found.error()));
  const double count = rows.count;
  if (!std::isfinite(count) || count < 0.0 || count != std::trunc(count) ||
      count > kLargestStoredCount) {
    return std::unexpected(RingInfoError::RelevantCycleCountOutOfRange{});
  }
  info.relevant_cycle_count = static_cast<std::uint64_t>(count);
  for (std::size_t f = 0; f < rows.family_atom_ends.size(); ++f) {
    const std::uint32_t atoms_from = f == 0 ? 0 : rows.family_atom_ends[f - 1];
    const std::uint32_t bonds_from = f == 0 ? 0 : rows.family_bond_ends[f - 1];
    info.atom_ring_families.push_back(RingRows::Row(rows.family_atoms.data() + atoms_from,
                                                    rows.family_atom_ends[f] - atoms_from));
    info.bond_ring_families.push_back(RingRows::Row(rows.family_bonds.data() + bonds_from,
                                                    rows.family_bond_ends[f] - bonds_from));
  }

  std::vector<std::vector<std::uint64_t>> rings(rows.sssr_ends.size());
  take_blank_row(rows.ring_neighbours, rows.ring_neighbours_blank, 4 * std::size_t{rows.node_count});
  for (std::size_t c = 0; c < rows.sssr_ends.size(); ++c) {
    const std::uint32_t from = c == 0 ? 0 : rows.sssr_ends[c - 1];
    const std::uint32_t size = rows.sssr_ends[c] - from;
    rows.walk.resize(size);
    walk_cycle(rows, {rows.sssr_edges.data() + from, size}, rows.walk.data());
    rings[c].assign(rows.walk.begin(), rows.walk.end());
  }
  rows.ring_neighbours_blank = true;
  std::ranges::stable_sort(rings, [](const auto& a, const auto& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
  });
  return install_rings(view, info, rings);
}

std::optional<std::vector<std::uint64_t>> ring_graph_component_ids(const RingGraphView& view,
                                                                   bool include_dative) {
  const ThreadRows<SearchRows> lease;
  SearchRows& rows = *lease;
  if (!build_ring_graph(view, include_dative, rows)) return std::nullopt;
  std::vector<std::uint64_t> ids(view.bonds.size(), 0);
  find_biconnected_components<true>(rows, rows.offsets.data(), rows.arcs.data());
  for (std::size_t edge = 0; edge < rows.component_of_edge.size(); ++edge) {
    const std::uint64_t bond = rows.edge_bond[edge];
    if (bond < ids.size()) ids[bond] = rows.component_of_edge[edge];
  }
  return ids;
}

std::expected<RingInfo, RingInfoError> symmetrized_sssr_rings(const RingGraphView& view,
                                                              bool include_dative) {
  RingInfo info;
  if (auto found = fill_symmetrized_sssr_rings(view, info, include_dative); !found) {
    return std::unexpected(std::move(found.error()));
  }
  return info;
}

}  // namespace tarvex::core
