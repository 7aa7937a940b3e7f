#include "core/aromaticity/aromaticity.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/aromaticity/aromatic_candidates.hpp"
#include "core/aromaticity/aromaticity_detail.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/elements/periodic_table.hpp"
#include "core/elements/valence_row_check.hpp"
#include "core/rings/scratch_row.hpp"

namespace tarvex::core {

namespace {

using errors::AromaticityError;
using namespace aromaticity_detail;

constexpr std::uint64_t kMaxSubsetRings = 6;
// Systems this large are tried with single rings and pairs only.
constexpr std::uint64_t kLargeSystemRings = 301;
// Longer rings never count as fused to another.
constexpr std::uint64_t kMaxFusedRingBonds = 24;
// Up to this many rings the fused-ring table is built pair by pair.
constexpr std::uint64_t kPairwiseNeighborRings = 8;
// Their fused neighbours fit one byte per ring.
static_assert(kPairwiseNeighborRings <= 8);

// ---- fused systems ------------------------------------------------------------------

// For at most kPairwiseNeighborRings rings: bit j of entry i is set when
// rings i and j share exactly one bond (ortho-fused) and neither is longer
// than kMaxFusedRingBonds; bridged rings share more.
std::array<std::uint8_t, kPairwiseNeighborRings> pairwise_neighbor_masks(
    const RingRows& bond_rings) {
  std::array<std::uint8_t, kPairwiseNeighborRings> fused_to{};
  const std::uint64_t ring_count = bond_rings.size();
  // Bit b % 64 for each bond b of a ring: rings whose bits do not meet share
  // no bond, which is what most pairs of a molecule's rings are.
  std::array<std::uint64_t, kPairwiseNeighborRings> bond_bits{};
  for (std::uint64_t ring = 0; ring < ring_count; ++ring) {
    for (const std::uint64_t bond : bond_rings[ring]) bond_bits[ring] |= 1ULL << (bond % 64);
  }
  for (std::uint64_t ring = 0; ring < ring_count; ++ring) {
    const RingRows::Row bonds = bond_rings[ring];
    if (bonds.empty() || bonds.size() > kMaxFusedRingBonds) continue;
    for (std::uint64_t other = ring + 1; other < ring_count; ++other) {
      if ((bond_bits[ring] & bond_bits[other]) == 0) continue;
      const RingRows::Row other_bonds = bond_rings[other];
      if (other_bonds.size() > kMaxFusedRingBonds) continue;
      std::uint64_t shared = 0;
      for (const std::uint64_t bond : bonds) {
        if (std::ranges::find(other_bonds, bond) != other_bonds.end() && ++shared > 1) break;
      }
      if (shared == 1) {
        fused_to[ring] |= static_cast<std::uint8_t>(1U << other);
        fused_to[other] |= static_cast<std::uint8_t>(1U << ring);
      }
    }
  }
  return fused_to;
}

// The neighbour rows of the first `ring_count` masks, each ascending, into
// `map` (rows it holds already are reused).
void fill_map_from_masks(const std::array<std::uint8_t, kPairwiseNeighborRings>& fused_to,
                         std::uint64_t ring_count, IndexRows& map) {
  map.resize(ring_count);
  for (std::uint64_t ring = 0; ring < ring_count; ++ring) {
    map[ring].clear();
    for (unsigned bits = fused_to[ring]; bits != 0; bits &= bits - 1) {
      map[ring].push_back(static_cast<std::uint64_t>(std::countr_zero(bits)));
    }
  }
}

IndexRows map_from_masks(const std::array<std::uint8_t, kPairwiseNeighborRings>& fused_to,
                         std::uint64_t ring_count) {
  IndexRows map;
  fill_map_from_masks(fused_to, ring_count, map);
  return map;
}

// The rings reachable from `start` (in range of both rows) through the map,
// in depth-first order, into `found`; `visited` flags the rings reached.
template <class Flags>
std::expected<void, AromaticityError> fused_walk(
    std::uint64_t start, const IndexRows& neighbor_map, Flags& visited,
    std::vector<std::uint64_t>& found,
    std::vector<std::pair<std::uint64_t, std::size_t>>& stack) {
  found.assign(1, start);
  visited[start] = true;
  stack.assign(1, {start, 0});
  while (!stack.empty()) {
    auto& [ring, position] = stack.back();
    const std::span<const std::uint64_t> row =
        ring < neighbor_map.size() ? std::span<const std::uint64_t>(neighbor_map[ring])
                                   : std::span<const std::uint64_t>();
    if (position >= row.size()) {
      stack.pop_back();
      continue;
    }
    const std::uint64_t next = row[position++];
    if (next >= visited.size()) {
      return std::unexpected(
          unsupported_state("fused ring neighbor", "ring neighbor index is out of range"));
    }
    if (visited[next]) continue;
    visited[next] = true;
    found.push_back(next);
    stack.emplace_back(next, 0);
  }
  return {};
}

// ---- one fused system -------------------------------------------------------------

// The rows ConnectedSubsets works in, kept with the Hueckel rows of the
// thread so that enumerating a system's sets allocates nothing.
struct SubsetRows {
  // (ring, position) for every position of the system, sorted.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> positions;
  // Every link (p, q), both ways, sorted and each once; then as rows: the
  // links of p are link_values[link_ends[p], link_ends[p + 1]).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> links;
  std::vector<std::uint64_t> link_ends;
  std::vector<std::uint64_t> link_values;
  // The positions chosen so far, and the extension list of each depth.
  std::vector<std::uint64_t> chosen;
  std::array<std::vector<std::uint64_t>, kMaxSubsetRings> extensions;

  void release_large_rows() {
    release_if_large(positions, links);
    release_if_large(link_ends, link_values, chosen);
    for (std::vector<std::uint64_t>& row : extensions) release_if_large(row);
  }
};

// The working rows of the Hueckel search, kept across the systems of one
// molecule; every flag is back to zero once a system is done.
struct HuckelScratch {
  // One count per topology atom; zero between subsets.
  std::vector<std::uint8_t> occurrences;
  // One slot per topology atom: the atoms a subset touches, then its
  // peripheral atoms.
  std::vector<std::uint64_t> touched;
  // The bonds of the subset under test.
  ScratchRow<std::uint64_t> subset_bonds;
  std::vector<std::uint64_t> system_bonds;
  // One flag per topology bond: flagged aromatic by a passing subset of the
  // system; `marked` lists them.
  std::vector<std::uint8_t> marked_bond;
  ScratchRow<std::uint64_t> marked;
  // One flag per ring: in a passing subset of the system; `aromatic` lists
  // them.
  std::vector<std::uint8_t> aromatic_ring;
  ScratchRow<std::uint64_t> aromatic;
  // The walk over fused rings: rings reached, the system found and the
  // walk's stack of (ring, next neighbour position).
  std::vector<std::uint8_t> visited;
  std::vector<std::uint64_t> system;
  std::vector<std::pair<std::uint64_t, std::size_t>> stack;
  // The fused-ring map of the candidate rings.
  IndexRows neighbor_map;
  SubsetRows subsets;
  // Whether `occurrences`, `marked_bond` and `aromatic_ring` hold zeros
  // throughout, as a search that ran to its end leaves them; a search under
  // way or cut short by an error leaves this false.
  bool flags_zero = false;

  HuckelScratch() = default;
  HuckelScratch(std::uint64_t atom_count, std::uint64_t bond_count, std::uint64_t ring_count) {
    reset(atom_count, bond_count, ring_count);
  }

  // Every flag zero and every list empty, for a molecule of these sizes.
  void reset(std::uint64_t atom_count, std::uint64_t bond_count, std::uint64_t ring_count) {
    if (flags_zero) {
      // Entries a row grows by are zero, as are those it keeps.
      occurrences.resize(atom_count);
      marked_bond.resize(bond_count);
      aromatic_ring.resize(ring_count);
    } else {
      occurrences.assign(atom_count, 0);
      marked_bond.assign(bond_count, 0);
      aromatic_ring.assign(ring_count, 0);
    }
    flags_zero = false;
    subset_bonds.clear();
    system_bonds.clear();
    marked.clear();
    aromatic.clear();
    touched.resize(atom_count);
    // Sized once for any subset: a subset touches each atom once and holds
    // each bond at most twice (a bond inside it).
    system_bonds.reserve(2 * bond_count);
  }

  // Lets go of rows grown past what a drug-sized molecule needs, when the
  // rows are kept with the thread.
  void release_large_rows() {
    release_if_large(occurrences);
    release_if_large(marked_bond);
    release_if_large(aromatic_ring, visited, system, stack);
    for (auto* list : {&touched, &system_bonds}) release_if_large(*list);
    release_scratch_if_large(subset_bonds, marked, aromatic);
    if (neighbor_map.size() > kKeptRowEntries) IndexRows().swap(neighbor_map);
    for (std::vector<std::uint64_t>& row : neighbor_map) release_if_large(row);
    subsets.release_large_rows();
  }

  void end_system() {
    for (const std::uint64_t bond : marked) marked_bond[bond] = 0;
    for (const std::uint64_t ring : aromatic) aromatic_ring[ring] = 0;
    marked.clear();
    aromatic.clear();
  }
};

// The per-system state of the Hueckel search.
struct FusedSearch {
  model::TopologyBlock& topology;
  const RingRows& atom_rings;
  const RingRows& bond_rings;
  std::span<const ElectronDonorType> donor;
  std::uint64_t min_atoms;
  HuckelScratch& scratch;
};

// Sorts a few values in place; the subset rows here hold a ring's bonds or
// a few rings' worth, where an insertion sort needs no set-up. Equal values
// are alike, so any sort gives the same row.
void sort_bonds(std::uint64_t* first, std::uint64_t* last) {
  if (last - first > 32) {
    std::sort(first, last);
    return;
  }
  for (std::uint64_t* at = first + 1; at < last; ++at) {
    const std::uint64_t value = *at;
    std::uint64_t* hole = at;
    for (; hole != first && *(hole - 1) > value; --hole) *hole = *(hole - 1);
    *hole = value;
  }
}

// Rings up to this many bonds, the rings of nearly every molecule, are
// marked without sorting their bonds when they are tested alone.
constexpr std::size_t kLoneRingBonds = 8;

// Whether the bonds are within the bond rows, distinct modulo 64, and so
// distinct, and each has both ends within the atom rows. Bonds 64 apart are
// left to the sorted walk.
bool distinct_bonds_in_range(const model::TopologyBlock& topology, RingRows::Row bonds) {
  const std::uint64_t atom_count = topology.atoms.size();
  const std::uint64_t bond_count = topology.bonds.size();
  std::uint64_t seen = 0;
  for (const std::uint64_t index : bonds) {
    const std::uint64_t bit = 1ULL << (index % 64);
    if (index >= bond_count || (seen & bit) != 0) return false;
    const model::Bond& bond = topology.bonds[index];
    if (bond.begin.value >= atom_count || bond.end.value >= atom_count) return false;
    seen |= bit;
  }
  return true;
}

// Flags the bonds lying in exactly one ring of `subset` (see
// mark_aromatic_subset) and hands each to `mark`; `bonds` is scratch.
template <class Row, class Mark>
std::expected<void, AromaticityError> mark_subset(model::TopologyBlock& topology,
                                                  const RingRows& bond_rings,
                                                  std::span<const std::uint64_t> subset,
                                                  Row& bonds, Mark&& mark) {
  const std::uint64_t bond_count = topology.bonds.size();
  const std::uint64_t atom_count = topology.atoms.size();
  // A lone ring's bonds, each once and with both ends in range, all lie in
  // exactly one ring of the subset: they are marked in row order, which
  // flags the same bonds and atoms as the sorted walk below.
  if (subset.size() == 1 && subset.front() < bond_rings.size()) {
    const RingRows::Row row = bond_rings[subset.front()];
    if (row.size() <= kLoneRingBonds && distinct_bonds_in_range(topology, row)) {
      for (const std::uint64_t index : row) {
        model::Bond& bond = topology.bonds[index];
        bond.is_aromatic = true;
        if (bond.order == model::BondOrder::Single || bond.order == model::BondOrder::Double) {
          bond.order = model::BondOrder::Aromatic;
          topology.atoms[bond.begin.index()].body.is_aromatic = true;
          topology.atoms[bond.end.index()].body.is_aromatic = true;
        }
        mark(index);
      }
      return {};
    }
  }
  std::size_t gathered = 0;
  bonds.clear();
  for (const std::uint64_t ring : subset) {
    if (ring >= bond_rings.size()) {
      return std::unexpected(unsupported_state("aromatic ring id", "ring index is out of range"));
    }
    const RingRows::Row row = bond_rings[ring];
    bonds.resize(gathered + row.size());
    std::uint64_t* slots = bonds.data() + gathered;
    for (const std::uint64_t bond : row) {
      if (bond >= bond_count) return std::unexpected(bond_out_of_range(bond, bond_count));
      *slots++ = bond;
    }
    gathered += row.size();
  }
  std::uint64_t* const sorted = bonds.data();
  sort_bonds(sorted, sorted + gathered);
  for (std::size_t i = 0; i < gathered;) {
    std::size_t j = i;
    while (j < gathered && sorted[j] == sorted[i]) ++j;
    const std::uint64_t bond_index = sorted[i];
    const bool once = j - i == 1;
    i = j;
    // A bond shared by two rings of the subset lies inside it.
    if (!once) continue;
    model::Bond& bond = topology.bonds[bond_index];
    bond.is_aromatic = true;
    if (bond.order == model::BondOrder::Single || bond.order == model::BondOrder::Double) {
      bond.order = model::BondOrder::Aromatic;
      for (const model::AtomId end : {bond.begin, bond.end}) {
        if (end.value >= atom_count)
          return std::unexpected(atom_out_of_range(end.value, atom_count));
        topology.atoms[end.index()].body.is_aromatic = true;
      }
    }
    mark(bond_index);
  }
  return {};
}

// The atoms of a lone ring of at most kLoneRingBonds atoms into `touched`,
// in row order, when they are in range and distinct modulo 64, and so
// distinct: each then lies once in the subset's one ring, so every one is
// peripheral. False for any other ring, left to the counting walk.
bool lone_ring_atoms(const FusedSearch& search, std::uint64_t ring, std::uint64_t* touched,
                     std::size_t& count) {
  if (ring >= search.atom_rings.size()) return false;
  const RingRows::Row atoms = search.atom_rings[ring];
  if (atoms.size() > kLoneRingBonds) return false;
  const std::uint64_t atom_count = search.topology.atoms.size();
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const std::uint64_t atom = atoms[i];
    const std::uint64_t bit = 1ULL << (atom % 64);
    if (atom >= atom_count || (seen & bit) != 0) return false;
    seen |= bit;
    touched[i] = atom;
  }
  count = atoms.size();
  return true;
}

// Tests one subset of rings (already known to be connected) and marks it
// when it passes.
std::expected<void, AromaticityError> test_subset(FusedSearch& search,
                                                  std::span<const std::uint64_t> subset) {
  HuckelScratch& scratch = search.scratch;
  // Each atom is touched once and is in range, so the slots suffice.
  std::uint64_t* const touched = scratch.touched.data();
  std::size_t peripheral = 0;
  if (subset.size() != 1 || !lone_ring_atoms(search, subset.front(), touched, peripheral)) {
    const std::uint64_t atom_count = search.topology.atoms.size();
    std::size_t touched_count = 0;
    std::expected<void, AromaticityError> result;
    for (const std::uint64_t ring : subset) {
      if (ring >= search.atom_rings.size()) {
        result =
            std::unexpected(unsupported_state("fused atom ring id", "ring index is out of range"));
        break;
      }
      for (const std::uint64_t atom : search.atom_rings[ring]) {
        if (atom >= atom_count) {
          result = std::unexpected(atom_out_of_range(atom, atom_count));
          break;
        }
        std::uint8_t& count = scratch.occurrences[atom];
        if (count == std::numeric_limits<std::uint8_t>::max()) {
          result = std::unexpected(overflow("fused atom occurrence count"));
          break;
        }
        if (count == 0) touched[touched_count++] = atom;
        ++count;
      }
      if (!result) break;
    }
    // The peripheral atoms (in one or two rings) stay in the slots in
    // first-touch order: the Hueckel count is a sum, so the order of the
    // atoms changes nothing.
    for (std::size_t i = 0; i < touched_count; ++i) {
      const std::uint64_t atom = touched[i];
      const std::uint8_t count = scratch.occurrences[atom];
      scratch.occurrences[atom] = 0;
      if (count == 1 || count == 2) touched[peripheral++] = atom;
    }
    if (!result) return result;
  }

  const auto passes = satisfies_huckel(std::span<const std::uint64_t>(touched, peripheral),
                                       search.donor, search.min_atoms);
  if (!passes) return std::unexpected(passes.error());
  if (!*passes) return {};
  const auto mark = [&](std::uint64_t bond) {
    if (scratch.marked_bond[bond] == 0) {
      scratch.marked_bond[bond] = 1;
      scratch.marked.push_back(bond);
    }
  };
  if (auto marked =
          mark_subset(search.topology, search.bond_rings, subset, scratch.subset_bonds, mark);
      !marked) {
    return marked;
  }
  for (const std::uint64_t ring : subset) {
    if (scratch.aromatic_ring[ring] == 0) {
      scratch.aromatic_ring[ring] = 1;
      scratch.aromatic.push_back(ring);
    }
  }
  return {};
}

// Whether every ring of `subset` is reachable from its first through the
// map's rows without leaving the subset.
// Sorts the first `count` entries (insertion sort: there are at most six).
void sort_first(std::array<std::uint64_t, kMaxSubsetRings>& values, std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) {
    const std::uint64_t value = values[i];
    std::size_t j = i;
    for (; j > 0 && values[j - 1] > value; --j) values[j] = values[j - 1];
    values[j] = value;
  }
}

// `subset` holds at most kMaxSubsetRings distinct rings.
bool reaches_whole_subset(std::span<const std::uint64_t> subset, const IndexRows& neighbor_map) {
  std::array<std::uint64_t, kMaxSubsetRings> reached{subset.front()};
  std::size_t reached_count = 1;
  for (std::size_t i = 0; i < reached_count; ++i) {
    for (const std::uint64_t next : neighbor_map[reached[i]]) {
      const auto reached_so_far = std::span(reached).first(reached_count);
      if (std::ranges::find(subset, next) != subset.end() &&
          std::ranges::find(reached_so_far, next) == reached_so_far.end()) {
        reached[reached_count++] = next;
      }
    }
  }
  return reached_count == subset.size();
}

// Enumerates the connected sets of `k` positions of the system, each once
// (extension from its lowest position through exclusive neighbours), and
// hands each set of distinct rings to `visit`.
class ConnectedSubsets {
 public:
  ConnectedSubsets(std::span<const std::uint64_t> system, const IndexRows& neighbor_map,
                   SubsetRows& rows)
      : system_(system), neighbor_map_(neighbor_map), rows_(rows) {
    auto& positions = rows.positions;
    positions.clear();
    for (std::uint64_t p = 0; p < system.size(); ++p) positions.emplace_back(system[p], p);
    std::ranges::sort(positions);
    // Links both ways: connectivity is decided on the undirected graph here
    // and confirmed along the map's own rows before a subset is used.
    auto& links = rows.links;
    links.clear();
    for (std::uint64_t p = 0; p < system.size(); ++p) {
      for (const std::uint64_t neighbor : neighbor_map[system[p]]) {
        const auto holders = std::ranges::equal_range(
            positions, neighbor, {}, &std::pair<std::uint64_t, std::uint64_t>::first);
        for (const auto& [ring, q] : holders) {
          if (q == p) continue;
          links.emplace_back(p, q);
          links.emplace_back(q, p);
        }
      }
    }
    std::ranges::sort(links);
    links.erase(std::unique(links.begin(), links.end()), links.end());
    rows.link_ends.assign(system.size() + 1, 0);
    rows.link_values.clear();
    for (const auto& [p, q] : links) {
      ++rows.link_ends[p + 1];
      rows.link_values.push_back(q);
    }
    for (std::size_t p = 0; p < system.size(); ++p) rows.link_ends[p + 1] += rows.link_ends[p];
  }

  template <class Visit>
  std::expected<void, AromaticityError> each(std::uint64_t k, Visit&& visit) {
    k_ = k;
    for (std::uint64_t root = 0; root < system_.size(); ++root) {
      rows_.chosen.assign(1, root);
      std::vector<std::uint64_t>& extension = rows_.extensions[0];
      extension.clear();
      for (const std::uint64_t q : links_of(root)) {
        if (q > root) extension.push_back(q);
      }
      if (auto ok = extend(0, root, visit); !ok) return ok;
    }
    return {};
  }

 private:
  [[nodiscard]] std::span<const std::uint64_t> links_of(std::uint64_t p) const {
    return std::span<const std::uint64_t>(rows_.link_values)
        .subspan(rows_.link_ends[p], rows_.link_ends[p + 1] - rows_.link_ends[p]);
  }

  bool adjacent_to_any(std::uint64_t q, const std::vector<std::uint64_t>& chosen) const {
    return std::ranges::any_of(chosen, [&](std::uint64_t p) {
      return p == q || std::ranges::binary_search(links_of(p), q);
    });
  }

  // Grows the chosen positions from the extension list of `depth` (one
  // less than the positions chosen); each child's list is the next depth's.
  template <class Visit>
  std::expected<void, AromaticityError> extend(std::size_t depth, std::uint64_t root,
                                               Visit& visit) {
    std::vector<std::uint64_t>& chosen = rows_.chosen;
    if (chosen.size() == k_) return emit(chosen, visit);
    std::vector<std::uint64_t>& extension = rows_.extensions[depth];
    std::vector<std::uint64_t>& grown = rows_.extensions[depth + 1];
    while (!extension.empty()) {
      const std::uint64_t next = extension.back();
      extension.pop_back();
      grown.assign(extension.begin(), extension.end());
      for (const std::uint64_t q : links_of(next)) {
        if (q > root && !adjacent_to_any(q, chosen) && std::ranges::find(grown, q) == grown.end()) {
          grown.push_back(q);
        }
      }
      chosen.push_back(next);
      auto ok = extend(depth + 1, root, visit);
      chosen.pop_back();
      if (!ok) return ok;
    }
    return {};
  }

  template <class Visit>
  std::expected<void, AromaticityError> emit(const std::vector<std::uint64_t>& chosen,
                                             Visit& visit) {
    // At most kMaxSubsetRings positions are chosen.
    const std::size_t k = chosen.size();
    std::array<std::uint64_t, kMaxSubsetRings> positions{};
    std::ranges::copy(chosen, positions.begin());
    sort_first(positions, k);
    std::array<std::uint64_t, kMaxSubsetRings> rings{};
    for (std::size_t i = 0; i < k; ++i) rings[i] = system_[positions[i]];
    std::array<std::uint64_t, kMaxSubsetRings> distinct = rings;
    sort_first(distinct, k);
    if (std::adjacent_find(distinct.begin(), distinct.begin() + k) != distinct.begin() + k) {
      return {};
    }
    const std::span<const std::uint64_t> subset(rings.data(), k);
    if (!reaches_whole_subset(subset, neighbor_map_)) return {};
    return visit(subset);
  }

  std::span<const std::uint64_t> system_;
  const IndexRows& neighbor_map_;
  SubsetRows& rows_;
  std::uint64_t k_ = 0;
};

// A single ring is connected by itself; its row must still name rings of
// the map.
std::expected<void, AromaticityError> check_single_ring(std::uint64_t ring,
                                                        const IndexRows& neighbor_map) {
  if (ring >= neighbor_map.size()) {
    return std::unexpected(
        unsupported_state("fused ring subset", "selected ring index is out of range"));
  }
  for (const std::uint64_t neighbor : neighbor_map[ring]) {
    if (neighbor >= neighbor_map.size()) {
      return std::unexpected(
          unsupported_state("fused ring neighbor", "ring neighbor index is out of range"));
    }
  }
  return {};
}

// apply_huckel_to_fused with rows kept by the caller; the scratch is clean
// again after a successful call.
std::expected<std::uint64_t, AromaticityError> huckel_over_system(
    model::TopologyBlock& topology, const RingRows& atom_rings, const RingRows& bond_rings,
    std::span<const std::uint64_t> system, std::span<const ElectronDonorType> donor,
    const IndexRows& neighbor_map, std::uint64_t min_atoms, HuckelScratch& scratch) {
  const std::uint64_t n = system.size();
  if (n == 0) return 0;
  std::vector<std::uint64_t>& system_bonds = scratch.system_bonds;
  system_bonds.clear();
  for (const std::uint64_t ring : system) {
    if (ring >= bond_rings.size()) {
      return std::unexpected(unsupported_state("fused ring id", "ring index is out of range"));
    }
  }
  // The count of distinct bonds only stops the search between subset sizes;
  // a lone ring is tried by itself alone, so whether it has bonds is enough.
  std::uint64_t distinct_bonds = n == 1 ? bond_rings[system.front()].size() : 0;
  if (n > 1) {
    // Counted with the bond flags, which are zero until the search marks
    // bonds, and cleared again at once; a bond past them (the search then
    // reports it) is counted by sorting.
    std::vector<std::uint8_t>& seen = scratch.marked_bond;
    bool in_range = true;
    for (const std::uint64_t ring : system) {
      for (const std::uint64_t bond : bond_rings[ring]) {
        if (bond >= seen.size()) {
          in_range = false;
        } else if (seen[bond] == 0) {
          seen[bond] = 1;
          system_bonds.push_back(bond);
        }
      }
    }
    for (const std::uint64_t bond : system_bonds) seen[bond] = 0;
    distinct_bonds = system_bonds.size();
    if (!in_range) {
      system_bonds.clear();
      for (const std::uint64_t ring : system) {
        system_bonds.insert(system_bonds.end(), bond_rings[ring].begin(), bond_rings[ring].end());
      }
      std::ranges::sort(system_bonds);
      distinct_bonds = static_cast<std::uint64_t>(std::distance(
          system_bonds.begin(), std::unique(system_bonds.begin(), system_bonds.end())));
    }
  }
  FusedSearch search{.topology = topology,
                     .atom_rings = atom_rings,
                     .bond_rings = bond_rings,
                     .donor = donor,
                     .min_atoms = min_atoms,
                     .scratch = scratch};
  const bool check_connected = !neighbor_map.empty();
  std::optional<ConnectedSubsets> connected;
  for (std::uint64_t k = 1; k <= std::min(n, kMaxSubsetRings); ++k) {
    if (n >= kLargeSystemRings && k == 3) break;
    if (scratch.marked.size() >= distinct_bonds) break;
    if (k == 1) {
      for (const std::uint64_t ring : system) {
        if (check_connected) {
          if (auto ok = check_single_ring(ring, neighbor_map); !ok)
            return std::unexpected(ok.error());
        }
        const std::uint64_t subset[] = {ring};
        if (auto ok = test_subset(search, subset); !ok) return std::unexpected(ok.error());
      }
      continue;
    }
    if (check_connected) {
      // Only connected sets can pass the connectivity test, so only those
      // are generated: the count of all k-combinations of a large system is
      // far beyond reach, that of its connected ones is not.
      if (!connected) connected.emplace(system, neighbor_map, scratch.subsets);
      auto ok = connected->each(
          k, [&](std::span<const std::uint64_t> rings) { return test_subset(search, rings); });
      if (!ok) return std::unexpected(ok.error());
      continue;
    }
    std::vector<std::uint64_t> positions(k);
    for (std::uint64_t i = 0; i < k; ++i) positions[i] = i;
    std::vector<std::uint64_t> subset(k);
    do {
      for (std::uint64_t i = 0; i < k; ++i) subset[i] = system[positions[i]];
      if (auto ok = test_subset(search, subset); !ok) return std::unexpected(ok.error());
    } while (next_ring_combination(positions, n));
  }
  const std::uint64_t found = scratch.aromatic.size();
  scratch.end_system();
  return found;
}

// ---- candidate rings ---------------------------------------------------------------

// Rings of at least this many atoms are large: see large_ring_donor.
constexpr std::uint64_t kLargeRingAtoms = 9;

// A neutral two-connected oxygen or sulphur without multiple bonds gives its
// lone pair to small rings only: in rings of nine or more atoms (crown
// ethers, macrocyclic thioethers) it is no donor.
std::expected<ElectronDonorType, AromaticityError> large_ring_donor(
    const model::TopologyBlock& topology, std::uint64_t atom, std::uint64_t ring_size,
    ElectronDonorType donor) {
  const model::Atom& row = topology.atoms[atom];
  const auto adjacent = neighbors(topology, atom);
  if (donor != ElectronDonorType::TwoElectron || ring_size < kLargeRingAtoms ||
      (row.atomic_number != 8 && row.atomic_number != 16) || adjacent.size() != 2 ||
      row.body.formal_charge != 0) {
    return donor;
  }
  for (const model::AdjacencyEntry& entry : adjacent) {
    if (entry.bond.value >= topology.bonds.size()) {
      return std::unexpected(bond_out_of_range(entry.bond.value, topology.bonds.size()));
    }
  }
  for (const model::AdjacencyEntry& entry : adjacent) {
    const model::BondOrder order = topology.bonds[entry.bond.index()].order;
    if (order == model::BondOrder::Double || order == model::BondOrder::Triple) return donor;
  }
  return ElectronDonorType::NoElectron;
}

// What the candidate search gives one atom: its donor type and whether it
// may sit in an aromatic ring.
struct AtomJudgement {
  ElectronDonorType donor = ElectronDonorType::NoElectron;
  bool candidate = false;
};

// The default valence and outer electrons of the elements judge_plain_atom
// judges (carbon, nitrogen, oxygen and sulphur), by atomic number, read from
// the element table once: a zero valence for any other element and for one
// whose default valence is below two, which the checked calls judge.
struct PlainElements {
  static constexpr std::uint8_t kCount = 17;
  std::array<std::int32_t, kCount> default_valence{};
  std::array<std::int32_t, kCount> outer_electrons{};
};

const PlainElements& plain_elements() {
  static const PlainElements elements = [] {
    const PeriodicTable& table = periodic_table();
    PlainElements out;
    for (const std::uint8_t z : {6, 7, 8, 16}) {
      const ElementRow& element = table.rows[z];
      if (element.valences.front() < 2) continue;
      out.default_valence[z] = element.valences.front();
      out.outer_electrons[z] = element.outer_electrons;
    }
    return out;
  }();
  return elements;
}

// The rows judge_plain_atom reads, taken from the topology once per
// molecule: the element addresses stay in hand instead of being looked up
// again through the topology for every atom (each byte stored to the
// judgement rows might otherwise alias them).
struct PlainRows {
  const model::Atom* atoms = nullptr;
  const model::Bond* bonds = nullptr;
  const std::int32_t* explicit_valence = nullptr;
  const std::int32_t* implicit_hydrogens = nullptr;
  const std::uint64_t* offsets = nullptr;
  const model::AdjacencyEntry* entries = nullptr;
  const RingRows* bond_members = nullptr;

  PlainRows(const model::TopologyBlock& topology, const ValenceRows& valence_rows,
            const RingRows& ring_bonds)
      : atoms(topology.atoms.data()),
        bonds(topology.bonds.data()),
        explicit_valence(valence_rows.explicit_valence.data()),
        implicit_hydrogens(valence_rows.implicit_hydrogens.data()),
        offsets(topology.adjacency.offsets.data()),
        entries(topology.adjacency.entries.data()),
        bond_members(&ring_bonds) {}

  // The atom's adjacency row, as neighbors() gives it.
  [[nodiscard]] std::span<const model::AdjacencyEntry> row(std::uint64_t atom) const {
    return {entries + offsets[atom], static_cast<std::size_t>(offsets[atom + 1] - offsets[atom])};
  }
  // bond_in_ring over the ring information's bond rows.
  [[nodiscard]] bool bond_in_ring(std::uint64_t bond) const {
    return bond < bond_members->size() && !(*bond_members)[bond].empty();
  }
};

// A bound on the row of an atom judge_plain_atom judges that, with the small
// valence rows, keeps every sum there within 32 bits.
constexpr std::uint64_t kSmallRow = 255;

// Whether judge_plain_atom judges `atom`: a neutral carbon, nitrogen, oxygen
// or sulphur without radical electrons and with a row of at most kSmallRow
// entries. Any other atom is left to the checked calls, with their errors.
[[gnu::always_inline]] inline bool plain_judgeable(const PlainRows& rows,
                                                   const PlainElements& elements,
                                                   std::uint64_t atom) {
  const model::Atom& row = rows.atoms[atom];
  const std::uint8_t z = row.atomic_number;
  return z < PlainElements::kCount && elements.default_valence[z] != 0 &&
         row.body.formal_charge == 0 && row.body.radical_electrons == 0 &&
         rows.offsets[atom + 1] - rows.offsets[atom] <= kSmallRow;
}

// The judgement of an atom plain_judgeable accepts, whose row is plain
// (every bond counted at the atom) and whose valence rows are small and not
// negative: the donor type classify_electron_donor gives it (after
// large_ring_donor unless `mdl`) and what is_aromaticity_candidate says, in
// one walk of its row, none of whose checks can then fail. These atoms make
// up nearly every ring of a drug-like molecule. `atom` is within the atom
// rows, and the topology and rows are plain for walks (is_plain_for_walks):
// every entry of the row names a bond and a neighbour in range whose order
// counts at the atom, every element is in the table, and both valence rows
// are small and not negative.
[[gnu::always_inline]] inline void judge_plain_atom(const PlainRows& rows,
                                                    const PeriodicTable& table,
                                                    const PlainElements& elements,
                                                    std::uint64_t atom, std::uint64_t ring_size,
                                                    bool mdl, AtomJudgement& out) {
  using model::BondOrder;
  const model::Atom& row = rows.atoms[atom];
  const std::uint8_t z = row.atomic_number;
  const std::int32_t explicit_valence = rows.explicit_valence[atom];
  const std::int32_t implicit_hydrogens = rows.implicit_hydrogens[atom];
  const std::span<const model::AdjacencyEntry> adjacent = rows.row(atom);
  const auto degree = static_cast<std::int32_t>(adjacent.size());
  const std::int32_t total_degree =
      std::int32_t{row.body.explicit_hydrogens} + degree + implicit_hydrogens;
  // Four or more neighbours and hydrogens leave no pi electron to give, so
  // the atom is no donor and no candidate whatever its bonds.
  if (total_degree > 3) {
    out = {.donor = ElectronDonorType::NoElectron, .candidate = false};
    return;
  }
  constexpr std::uint64_t kNoPartner = std::numeric_limits<std::uint64_t>::max();
  // The first neighbour over a multiple bond outside rings, in row order.
  std::uint64_t partner = kNoPartner;
  bool ring_multiple_bond = false;
  int double_or_triple = 0;
  bool triple = false;
  bool exocyclic_double_or_triple = false;
  for (const model::AdjacencyEntry& entry : adjacent) {
    const model::Bond& bond = rows.bonds[entry.bond.value];
    if (!is_multiple_order(bond.order)) continue;
    const bool in_ring = rows.bond_in_ring(entry.bond.value);
    if (in_ring) {
      ring_multiple_bond = true;
    } else if (partner == kNoPartner) {
      partner = entry.neighbor.value;
    }
    if (bond.order == BondOrder::Double || bond.order == BondOrder::Triple) {
      ++double_or_triple;
      triple = triple || bond.order == BondOrder::Triple;
      exocyclic_double_or_triple = exocyclic_double_or_triple || !in_ring;
    }
  }
  const std::int32_t default_valence = elements.default_valence[z];
  const std::int32_t outer_electrons = elements.outer_electrons[z];
  std::int32_t partner_outer = 0;
  std::uint8_t partner_z = 0;
  if (partner != kNoPartner) {
    partner_z = rows.atoms[partner].atomic_number;
    partner_outer = table.rows[partner_z].outer_electrons;
  }
  const bool has_partner = partner != kNoPartner;
  // The partner is the more electronegative: see more_electronegative.
  const bool partner_steals =
      has_partner && (partner_outer > outer_electrons ||
                      (partner_outer == outer_electrons && partner_z < z));

  // The pi electrons as count_available_pi_electrons counts them.
  const std::int32_t lone_pair_electrons = std::max(0, outer_electrons - default_valence);
  std::int32_t electrons = default_valence - total_degree + lone_pair_electrons;
  if (electrons >= 2 && explicit_valence - degree >= 2) electrons = 1;
  ElectronDonorType donor = ElectronDonorType::NoElectron;
  if (electrons == 0) {
    if (has_partner) {
      donor = ElectronDonorType::Vacant;
    } else if (ring_multiple_bond) {
      donor = ElectronDonorType::OneElectron;
    }
  } else if (electrons == 1) {
    if (has_partner) {
      donor = !mdl && partner_steals ? ElectronDonorType::Vacant : ElectronDonorType::OneElectron;
    } else if (explicit_valence != std::int32_t{row.body.explicit_hydrogens} + degree) {
      donor = ElectronDonorType::OneElectron;
    }
  } else if (electrons > 1) {
    if (!mdl && partner_steals) --electrons;
    donor = electrons % 2 == 1 ? ElectronDonorType::OneElectron : ElectronDonorType::TwoElectron;
  }
  // large_ring_donor: ether and thioether oxygens and sulphurs of large rings.
  if (!mdl && donor == ElectronDonorType::TwoElectron && ring_size >= kLargeRingAtoms &&
      (z == 8 || z == 16) &&
      degree == 2 && double_or_triple == 0) {
    donor = ElectronDonorType::NoElectron;
  }
  out.donor = donor;
  // is_aromaticity_candidate under the options of the model.
  bool candidate = donor != ElectronDonorType::NoElectron;
  if (mdl) {
    candidate = candidate && donor == ElectronDonorType::OneElectron && (z == 6 || z == 7) &&
                !exocyclic_double_or_triple;
  }
  if (default_valence > 0 && explicit_valence + implicit_hydrogens > default_valence) {
    candidate = false;
  }
  if (explicit_valence - degree >= 2 && (double_or_triple >= 2 || (mdl && triple))) {
    candidate = false;
  }
  out.candidate = candidate;
}

// How one model picks its candidate atoms.
struct CandidateRules {
  std::uint64_t min_ring_size = 0;
  std::uint64_t max_ring_size = 0;
  // Mdl: only one-electron carbon and nitrogen, exocyclic bonds not stealing.
  bool mdl = false;
  // Each bond row of the ring information is what ring_bonds_from_atoms
  // gives for its atom row, so a candidate's bonds are copied from there.
  bool bond_rows_walked = false;
  // is_plain_for_walks of the topology and valence rows, when the caller
  // knows it; found here otherwise.
  std::optional<bool> plain_for_walks;
};

// Per-atom rows of the candidate search, kept with the thread.
struct CandidateScratch {
  std::vector<std::uint8_t> judged;
  std::vector<ElectronDonorType> donor;
  // The candidate rings by index, when their bonds are copied.
  std::vector<std::uint32_t> passed;
  // Their rows gathered flat: the row ends, which the atom and bond rows of
  // a ring share, and the values of each.
  std::vector<std::uint32_t> ends;
  std::vector<std::uint32_t> atom_values;
  std::vector<std::uint32_t> bond_values;

  void release_large_rows() {
    release_if_large(judged, donor, passed);
    release_if_large(ends, atom_values, bond_values);
  }
};

struct CandidateRings {
  RingRows atom_rings;
  RingRows bond_rings;
  // When every ring of the ring information is a candidate and its bond
  // rows were walked from its atom rows: its two tables, read instead of
  // copies of them.
  const RingInfo* every_ring = nullptr;
  // One entry per atom, in the caller's scratch.
  std::span<const ElectronDonorType> donor;

  [[nodiscard]] const RingRows& atoms() const {
    return every_ring != nullptr ? every_ring->atom_rings : atom_rings;
  }
  [[nodiscard]] const RingRows& bonds() const {
    return every_ring != nullptr ? every_ring->bond_rings : bond_rings;
  }
};

// A bond whose order bears valence at neither atom (unspecified, ionic,
// hydrogen or zero order) and that no query pins to an order. A ring through
// one is never aromatic: with its other bonds aromatic, each atom of such a
// bond would sum one aromatic bond to a half valence, rounded up, and lose
// the hydrogen its Kekule form had, so that form and the written aromatic
// text would no longer be the same molecule.
bool bears_no_valence(const model::Bond& bond, const model::QueryState* query_state) {
  using model::BondOrder;
  constexpr std::uint32_t kValenceFreeOrders =
      1U << static_cast<unsigned>(BondOrder::Unspecified) |
      1U << static_cast<unsigned>(BondOrder::Ionic) |
      1U << static_cast<unsigned>(BondOrder::Hydrogen) |
      1U << static_cast<unsigned>(BondOrder::Zero);
  const auto code = static_cast<unsigned>(bond.order);
  if (code >= 32 || ((kValenceFreeOrders >> code) & 1U) == 0) return false;
  if (query_state == nullptr || bond.id.value >= query_state->bonds.size()) return true;
  const model::QueryBond& query = query_state->bonds[bond.id.value];
  return query.predicate_origin != model::PredicateOrigin::Explicit ||
         !query_fixes_bond_order(query.predicate);
}

// Whether a ring given by its atoms closes through a bond that bears no
// valence. A pair of ring atoms without a bond is left to the ring-bond
// lookup, which reports it.
bool ring_has_valence_free_bond(const model::TopologyBlock& topology, RingRows::Row ring,
                                const model::QueryState* query_state) {
  for (std::size_t j = 0; j < ring.size(); ++j) {
    const std::uint64_t end = j + 1 < ring.size() ? ring[j + 1] : ring[0];
    for (const model::AdjacencyEntry& entry : neighbors(topology, ring[j])) {
      if (entry.neighbor.value != end) continue;
      if (entry.bond.value < topology.bonds.size() &&
          bears_no_valence(topology.bonds[entry.bond.value], query_state)) {
        return true;
      }
      break;
    }
  }
  return false;
}

// ring_has_valence_free_bond for a ring whose bond row was walked from its
// atom row: the row holds the very bonds that walk would look up.
bool row_has_valence_free_bond(const model::TopologyBlock& topology, RingRows::Row bonds,
                               const model::QueryState* query_state) {
  return std::ranges::any_of(bonds, [&](const std::uint64_t bond) {
    return bears_no_valence(topology.bonds[bond], query_state);
  });
}

// The donor type (into `donor`) and candidacy of a ring atom that
// judge_plain_atom leaves to the checked calls, with their errors. Few atoms
// of a drug-like molecule come here, so the code stays out of the ring loop.
[[gnu::cold, gnu::noinline]] std::expected<bool, AromaticityError> judge_checked_atom(
    const model::TopologyBlock& topology, const RingInfo& ring_info,
    const ValenceRows& valence_rows, const model::QueryState* query_state, bool mdl,
    std::uint64_t atom, std::uint64_t ring_size, ElectronDonorType& donor) {
  const AromaticCandidateOptions options =
      mdl ? AromaticCandidateOptions{.only_carbon_nitrogen = true}
          : AromaticCandidateOptions{.allow_third_row = true,
                                     .allow_triple_bonds = true,
                                     .allow_selenium_tellurium = true,
                                     .only_carbon_nitrogen = false,
                                     .allow_exocyclic_multiple_bonds = true};
  auto classified = classify_electron_donor(topology, ring_info.bond_members, valence_rows, atom,
                                            /*exocyclic_bonds_steal_electrons=*/!mdl, query_state);
  if (!classified) return std::unexpected(classified.error());
  if (!mdl) {
    classified = large_ring_donor(topology, atom, ring_size, *classified);
    if (!classified) return std::unexpected(classified.error());
  }
  donor = *classified;
  if (mdl && donor != ElectronDonorType::OneElectron) return false;
  const auto passes = is_aromaticity_candidate(topology, ring_info.bond_members, valence_rows,
                                               atom, donor, options);
  if (!passes) return std::unexpected(passes.error());
  return *passes;
}

std::expected<CandidateRings, AromaticityError> candidate_rings(
    const model::TopologyBlock& topology, const RingInfo& ring_info,
    const ValenceRows& valence_rows, const model::QueryState* query_state,
    const CandidateRules& rules, CandidateScratch& scratch) {
  const std::uint64_t atom_count = topology.atoms.size();
  const PeriodicTable& table = periodic_table();
  const PlainElements& elements = plain_elements();
  const PlainRows plain_rows(topology, valence_rows, ring_info.bond_members);
  // Query atoms and topologies that are not plain for walks are judged by
  // the checked calls alone.
  const bool plain_judgements =
      query_state == nullptr && (rules.plain_for_walks ? *rules.plain_for_walks
                                                       : is_plain_for_walks(topology, valence_rows));
  CandidateRings out;
  std::vector<ElectronDonorType>& donors = scratch.donor;
  donors.assign(atom_count, ElectronDonorType::NoElectron);
  out.donor = donors;
  // Per atom: 0 not judged yet, 1 judged no candidate, 2 a candidate, or
  // kPending plus the size (at most kLargeRingAtoms) of the first ring that
  // met it, when that ring had already failed.
  constexpr std::uint8_t kUnjudged = 0;
  constexpr std::uint8_t kRejected = 1;
  constexpr std::uint8_t kCandidate = 2;
  constexpr std::uint8_t kPending = 3;
  std::vector<std::uint8_t>& judged = scratch.judged;
  judged.assign(atom_count, kUnjudged);
  // Room for every ring at once: the candidates are some of them.
  // Walked bond rows are copied once the candidates are known, or not at
  // all when every ring is one.
  std::vector<std::uint32_t>& passed = scratch.passed;
  passed.clear();
  // Ordinary molecules hold no such bond: their rings are not walked again.
  // Walked bond rows name each ring's bonds, so a passing ring's own row is
  // read instead of every bond of the molecule.
  const bool valence_free_bonds =
      !rules.bond_rows_walked && std::ranges::any_of(topology.bonds, [&](const model::Bond& bond) {
        return bears_no_valence(bond, query_state);
      });
  if (!ring_info.atom_rings.empty() && !rules.bond_rows_walked) {
    out.atom_rings.reserve(ring_info.atom_rings.size(), ring_info.atom_rings.value_count());
  }
  // Held in locals: a byte stored to the judgement rows might otherwise
  // alias the containers, which would then be read again for every atom.
  const model::Atom* const atoms = topology.atoms.data();
  std::uint8_t* const judgements = judged.data();
  ElectronDonorType* const donor_row = donors.data();
  for (std::size_t ring_index = 0; ring_index < ring_info.atom_rings.size(); ++ring_index) {
    const RingRows::Row ring = ring_info.atom_rings[ring_index];
    const std::uint64_t size = ring.size();
    if (size == 0 || size < rules.min_ring_size) continue;
    if (rules.max_ring_size != 0 && size > rules.max_ring_size) continue;
    bool all_dummy = true;
    bool all_candidates = true;
    for (const std::uint64_t atom : ring) {
      if (atom >= atom_count) return std::unexpected(atom_out_of_range(atom, atom_count));
      std::uint8_t judgement = judgements[atom];
      if (judgement == kUnjudged || judgement >= kPending) {
        // Pending atoms passed the plain test when they were met.
        const bool plain = judgement >= kPending ||
                           (plain_judgements && plain_judgeable(plain_rows, elements, atom));
        if (plain && !all_candidates) {
          // Once a ring has failed, its plain atoms wait for a ring that
          // still might pass; they can fail no check, and a ring size only
          // matters to them up to kLargeRingAtoms, so they are judged then
          // as if here, in the first ring that met them.
          if (judgement == kUnjudged) {
            judgements[atom] =
                static_cast<std::uint8_t>(kPending + std::min(size, kLargeRingAtoms));
          }
          continue;
        }
        if (plain) {
          AtomJudgement out;
          judge_plain_atom(plain_rows, table, elements, atom,
                           judgement >= kPending ? judgement - kPending : size, rules.mdl, out);
          donor_row[atom] = out.donor;
          judgement = out.candidate ? kCandidate : kRejected;
        } else {
          judgements[atom] = kRejected;
          const auto candidate = judge_checked_atom(topology, ring_info, valence_rows,
                                                    query_state, rules.mdl, atom, size,
                                                    donor_row[atom]);
          if (!candidate) return std::unexpected(candidate.error());
          judgement = *candidate ? kCandidate : kRejected;
        }
        judgements[atom] = judgement;
      }
      if (atoms[atom].atomic_number != 0) all_dummy = false;
      if (judgement != kCandidate) all_candidates = false;
    }
    if (!all_candidates || all_dummy) continue;
    if (rules.bond_rows_walked) {
      // Walked bond rows hold bonds of adjacency entries, each of which
      // counts at its atom in rows plain for walks: none bears no valence.
      if (plain_judgements ||
          !row_has_valence_free_bond(topology, ring_info.bond_rings[ring_index], query_state)) {
        passed.push_back(static_cast<std::uint32_t>(ring_index));
      }
    } else if (!(valence_free_bonds && ring_has_valence_free_bond(topology, ring, query_state))) {
      out.atom_rings.push_back(ring);
    }
  }
  if (rules.bond_rows_walked) {
    if (passed.size() == ring_info.atom_rings.size()) {
      out.every_ring = &ring_info;
      return out;
    }
    // Gathered flat, each table is made in one piece. A ring's atom and bond
    // rows have one length (check_aromaticity_ring_info), so one list of row
    // ends serves both.
    std::vector<std::uint32_t>& ends = scratch.ends;
    std::vector<std::uint32_t>& atom_values = scratch.atom_values;
    std::vector<std::uint32_t>& bond_values = scratch.bond_values;
    ends.clear();
    atom_values.clear();
    bond_values.clear();
    for (const std::uint32_t index : passed) {
      const RingRows::Row atoms = ring_info.atom_rings[index];
      const RingRows::Row bonds = ring_info.bond_rings[index];
      atom_values.insert(atom_values.end(), atoms.begin(), atoms.end());
      bond_values.insert(bond_values.end(), bonds.begin(), bonds.end());
      ends.push_back(static_cast<std::uint32_t>(atom_values.size()));
    }
    out.atom_rings = RingRows::from_row_ends(ends, atom_values);
    out.bond_rings = RingRows::from_row_ends(ends, bond_values);
    return out;
  }
  auto bonds = ring_bonds_from_atoms(topology, out.atom_rings);
  if (!bonds) return std::unexpected(bonds.error());
  out.bond_rings = std::move(*bonds);
  return out;
}

std::expected<std::uint64_t, AromaticityError> add_count(std::uint64_t total, std::uint64_t more) {
  if (more > std::numeric_limits<std::uint64_t>::max() - total) {
    return std::unexpected(overflow("aromatic ring count"));
  }
  return total + more;
}

// Runs the Hueckel search over the candidate rings (at least one), system
// by system, with rows reset for the molecule.
std::expected<std::uint64_t, AromaticityError> mark_candidate_systems(
    model::TopologyBlock& topology, const CandidateRings& rings, bool fused,
    std::uint64_t min_atoms, HuckelScratch& scratch) {
  std::uint64_t total = 0;
  const std::uint64_t ring_count = rings.atoms().size();
  if (!fused) {
    const IndexRows no_map;
    for (std::uint64_t ring = 0; ring < ring_count; ++ring) {
      const std::uint64_t system[] = {ring};
      const auto found = huckel_over_system(topology, rings.atoms(), rings.bonds(), system,
                                            rings.donor, no_map, min_atoms, scratch);
      if (!found) return std::unexpected(found.error());
      const auto sum = add_count(total, *found);
      if (!sum) return sum;
      total = *sum;
    }
    return total;
  }
  if (ring_count == 1) {
    // One ring is a system by itself with no neighbour: nothing to map.
    const std::uint64_t system[] = {0};
    const IndexRows no_map;
    return huckel_over_system(topology, rings.atoms(), rings.bonds(), system, rings.donor,
                              no_map, min_atoms, scratch);
  }
  std::array<std::uint8_t, kPairwiseNeighborRings> fused_to{};
  if (ring_count <= kPairwiseNeighborRings) {
    // Rings fused to none are systems by themselves, tried with no map, in
    // ring order as the walk below would take them.
    fused_to = pairwise_neighbor_masks(rings.bonds());
    if (std::ranges::all_of(fused_to, [](std::uint8_t mask) { return mask == 0; })) {
      const IndexRows no_map;
      for (std::uint64_t ring = 0; ring < ring_count; ++ring) {
        const std::uint64_t system[] = {ring};
        const auto found = huckel_over_system(topology, rings.atoms(), rings.bonds(),
                                              system, rings.donor, no_map, min_atoms, scratch);
        if (!found) return std::unexpected(found.error());
        const auto sum = add_count(total, *found);
        if (!sum) return sum;
        total = *sum;
      }
      return total;
    }
  }
  IndexRows& neighbor_map = scratch.neighbor_map;
  if (ring_count <= kPairwiseNeighborRings) {
    fill_map_from_masks(fused_to, ring_count, neighbor_map);
  } else {
    neighbor_map = build_ring_neighbor_map(rings.bonds());
  }
  std::vector<std::uint8_t>& visited = scratch.visited;
  visited.assign(ring_count, 0);
  for (std::uint64_t start = 0; start < ring_count; ++start) {
    if (visited[start] != 0) continue;
    if (auto ok = fused_walk(start, neighbor_map, visited, scratch.system, scratch.stack); !ok) {
      return std::unexpected(ok.error());
    }
    const auto found = huckel_over_system(topology, rings.atoms(), rings.bonds(),
                                          scratch.system, rings.donor, neighbor_map, min_atoms,
                                          scratch);
    if (!found) return std::unexpected(found.error());
    const auto sum = add_count(total, *found);
    if (!sum) return sum;
    total = *sum;
  }
  return total;
}

// Runs the Hueckel search over the candidate rings, system by system.
std::expected<std::uint64_t, AromaticityError> mark_candidate_rings(model::TopologyBlock& topology,
                                                                    const CandidateRings& rings,
                                                                    bool fused,
                                                                    std::uint64_t min_atoms) {
  const std::uint64_t ring_count = rings.atoms().size();
  // Without candidate rings there is nothing to search, nor rows to size.
  if (ring_count == 0) return std::uint64_t{0};
  // The rows are kept with the thread, so a drug-sized molecule allocates
  // none of them.
  const ThreadRows<HuckelScratch> lease;
  HuckelScratch& scratch = *lease;
  scratch.reset(topology.atoms.size(), topology.bonds.size(), ring_count);
  auto total = mark_candidate_systems(topology, rings, fused, min_atoms, scratch);
  // A search that ran to its end put every flag back to zero; one that
  // failed may have left some set.
  scratch.flags_zero = total.has_value();
  return total;
}

}  // namespace

// ---- the Mdl model ------------------------------------------------------------------

std::expected<AromaticityResult, AromaticityError> aromaticity_detail::perceive_mdl(
    const model::TopologyBlock& topology, const RingInfo& ring_info,
    const model::QueryState* query_state) {
  if (auto ok = check_aromaticity_ring_info(topology, ring_info); !ok) {
    return std::unexpected(ok.error());
  }
  ValenceRows storage;
  const auto rows = checked_valence_rows(topology, nullptr, storage);
  if (!rows) return std::unexpected(rows.error());
  const ThreadRows<CandidateScratch> lease;
  const auto rings = candidate_rings(
      topology, ring_info, **rows, query_state,
      CandidateRules{.mdl = true, .bond_rows_walked = false, .plain_for_walks = std::nullopt},
      *lease);
  if (!rings) return std::unexpected(rings.error());
  AromaticityResult result{.topology = topology, .aromatic_ring_count = 0};
  const auto count = mark_candidate_rings(result.topology, *rings, /*fused=*/true, /*min_atoms=*/6);
  if (!count) return std::unexpected(count.error());
  result.aromatic_ring_count = *count;
  return result;
}

// ---- perception ----------------------------------------------------------------------

std::expected<AromaticityResult, AromaticityError> perceive_aromaticity(
    model::TopologyBlock topology, const RingInfo& ring_info, std::uint64_t min_ring_size,
    std::uint64_t max_ring_size, bool fused, const model::QueryState* query_state,
    const ValenceRows* valence_rows) {
  const auto count = perceive_aromaticity_in_place(topology, ring_info, min_ring_size,
                                                   max_ring_size, fused, query_state, valence_rows);
  if (!count) return std::unexpected(count.error());
  return AromaticityResult{.topology = std::move(topology), .aromatic_ring_count = *count};
}

std::expected<std::uint64_t, AromaticityError> perceive_aromaticity_in_place(
    model::TopologyBlock& topology, const RingInfo& ring_info, std::uint64_t min_ring_size,
    std::uint64_t max_ring_size, bool fused, const model::QueryState* query_state,
    const ValenceRows* valence_rows, bool bond_rows_walked, std::optional<bool> plain_for_walks) {
  if (auto ok = check_aromaticity_ring_info(topology, ring_info); !ok) {
    return std::unexpected(ok.error());
  }
  ValenceRows storage;
  const auto rows = checked_valence_rows(topology, valence_rows, storage);
  if (!rows) return std::unexpected(rows.error());
  const ThreadRows<CandidateScratch> lease;
  const auto rings = candidate_rings(
      topology, ring_info, **rows, query_state,
      CandidateRules{.min_ring_size = min_ring_size,
                     .max_ring_size = max_ring_size,
                     .bond_rows_walked = bond_rows_walked,
                     .plain_for_walks = valence_rows != nullptr ? plain_for_walks : std::nullopt},
      *lease);
  if (!rings) return std::unexpected(rings.error());
  return mark_candidate_rings(topology, *rings, fused, /*min_atoms=*/0);
}

IndexRows build_ring_neighbor_map(const RingRows& bond_rings) {
  const std::uint64_t ring_count = bond_rings.size();
  IndexRows map(ring_count);
  // A lone ring has no neighbour.
  if (ring_count < 2) return map;
  // A few rings (a drug has two to five) are compared pair by pair, which
  // needs no bond table; each row lists its bits in ascending order, as
  // below.
  if (ring_count <= kPairwiseNeighborRings) {
    return map_from_masks(pairwise_neighbor_masks(bond_rings), ring_count);
  }
  // (bond, ring) for every bond of a ring of at most 24 bonds, sorted: the
  // rings holding a bond form one ascending run of distinct rings.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> holders;
  for (std::uint64_t ring = 0; ring < ring_count; ++ring) {
    if (bond_rings[ring].size() > kMaxFusedRingBonds) continue;
    for (const std::uint64_t bond : bond_rings[ring]) holders.emplace_back(bond, ring);
  }
  std::ranges::sort(holders);
  holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
  std::vector<std::uint64_t> shared(ring_count, 0);
  std::vector<std::uint64_t> seen;
  for (std::uint64_t ring = 0; ring < ring_count; ++ring) {
    const RingRows::Row bonds = bond_rings[ring];
    if (bonds.empty() || bonds.size() > kMaxFusedRingBonds) continue;
    seen.clear();
    for (const std::uint64_t bond : bonds) {
      // The run of `bond`, past the rings up to this one.
      auto holder = std::ranges::upper_bound(holders, std::pair(bond, ring));
      for (; holder != holders.end() && holder->first == bond; ++holder) {
        const std::uint64_t other = holder->second;
        if (shared[other]++ == 0) seen.push_back(other);
      }
    }
    std::ranges::sort(seen);
    for (const std::uint64_t other : seen) {
      // Exactly one shared bond: ortho-fused. Bridged rings share more.
      if (shared[other] == 1) {
        map[ring].push_back(other);
        map[other].push_back(ring);
      }
      shared[other] = 0;
    }
  }
  // Rings are visited in ascending order, so every row is ascending.
  return map;
}

std::expected<std::vector<std::uint64_t>, AromaticityError> collect_fused_rings(
    std::uint64_t start, const IndexRows& neighbor_map, std::vector<bool>& visited) {
  if (start >= neighbor_map.size() || start >= visited.size()) {
    return std::unexpected(
        unsupported_state("fused ring index", "ring neighbor map index is out of range"));
  }
  std::vector<std::uint64_t> found;
  std::vector<std::pair<std::uint64_t, std::size_t>> stack;
  if (auto ok = fused_walk(start, neighbor_map, visited, found, stack); !ok) {
    return std::unexpected(ok.error());
  }
  return found;
}

std::expected<std::uint64_t, AromaticityError> apply_huckel_to_fused(
    model::TopologyBlock& topology, const RingRows& atom_rings, const RingRows& bond_rings,
    std::span<const std::uint64_t> system, std::span<const ElectronDonorType> donor,
    const IndexRows& neighbor_map, std::uint64_t min_atoms) {
  HuckelScratch scratch(topology.atoms.size(), topology.bonds.size(), atom_rings.size());
  return huckel_over_system(topology, atom_rings, bond_rings, system, donor, neighbor_map,
                            min_atoms, scratch);
}

std::expected<bool, AromaticityError> satisfies_huckel(std::span<const std::uint64_t> atoms,
                                                       std::span<const ElectronDonorType> donor,
                                                       std::uint64_t min_atoms) {
  if (atoms.empty() || atoms.size() < min_atoms) return false;
  // The fewest and most electrons each donor type gives, by its code:
  // vacant and non-donor atoms none, a dummy atom one or two; codes past the
  // last type give none.
  constexpr std::array<std::uint8_t, 6> kFewest = {0, 1, 2, 1, 1, 0};
  constexpr std::array<std::uint8_t, 6> kMost = {0, 1, 2, 2, 2, 0};
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  bool dummy_seen = false;
  for (const std::uint64_t atom : atoms) {
    if (atom >= donor.size()) return std::unexpected(atom_out_of_range(atom, donor.size()));
    const ElectronDonorType type = donor[atom];
    if (type == ElectronDonorType::AnyElectron) {
      // A dummy atom can stand for anything, but only once per set.
      if (dummy_seen) return false;
      dummy_seen = true;
    }
    const auto code = static_cast<std::uint8_t>(type);
    if (code < kFewest.size()) {
      lower += kFewest[code];
      upper += kMost[code];
    }
    // Neither sum is negative and the lower never passes the upper, so the
    // upper one shows whether either left 32 bits.
    if (!fits_int32(upper)) {
      return std::unexpected(overflow(fits_int32(lower) ? "maximum aromatic electrons"
                                                        : "minimum aromatic electrons"));
    }
  }
  // The cyclopropenyl cation's two electrons are the smallest 4n+2.
  if (upper < 6) return upper == 2;
  for (std::int64_t electrons = lower; electrons <= upper; ++electrons) {
    if (electrons % 4 == 2) return true;
  }
  return false;
}

std::vector<std::uint64_t> huckel_atoms_of_subset(std::span<const std::uint8_t> occurrences) {
  std::vector<std::uint64_t> atoms;
  for (std::uint64_t atom = 0; atom < occurrences.size(); ++atom) {
    if (occurrences[atom] == 1 || occurrences[atom] == 2) atoms.push_back(atom);
  }
  return atoms;
}

std::expected<void, AromaticityError> mark_aromatic_subset(model::TopologyBlock& topology,
                                                           const RingRows& bond_rings,
                                                           std::span<const std::uint64_t> subset,
                                                           std::set<std::uint64_t>& marked) {
  std::vector<std::uint64_t> bonds;
  return mark_subset(topology, bond_rings, subset, bonds,
                     [&](std::uint64_t bond) { marked.insert(bond); });
}

bool next_ring_combination(std::vector<std::uint64_t>& positions, std::uint64_t n) {
  const std::uint64_t k = positions.size();
  if (k == 0 || k > n) return false;
  for (std::uint64_t i = k; i-- > 0;) {
    if (positions[i] < n - k + i) {
      ++positions[i];
      for (std::uint64_t j = i + 1; j < k; ++j) positions[j] = positions[j - 1] + 1;
      return true;
    }
  }
  return false;
}

}  // namespace tarvex::core
