#include "smiles/ring_closures.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "base/thread_rows.hpp"
#include "core/stereo/parser_stereo_order.hpp"

namespace tarvex::smiles {

namespace {

using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;

std::pair<std::uint64_t, std::uint64_t> ordered_pair(std::uint64_t a, std::uint64_t b) {
  return {std::min(a, b), std::max(a, b)};
}

// A direction written at the other end of the bond reads reversed.
BondDirection flipped_closure(BondDirection direction) {
  if (direction == BondDirection::EndUpRight) return BondDirection::EndDownRight;
  if (direction == BondDirection::EndDownRight) return BondDirection::EndUpRight;
  return direction;
}

void resolve_slot(std::span<NeighborOrderSlot> slots, std::uint32_t ring, std::uint64_t bond) {
  for (NeighborOrderSlot& slot : slots) {
    if (!slot.resolved && slot.ring_index == ring) {
      slot.resolved = true;
      slot.bond = bond;
      return;
    }
  }
}

bool slot_holds(std::span<const NeighborOrderSlot> slots, std::uint64_t bond) {
  return std::any_of(slots.begin(), slots.end(),
                     [&](const NeighborOrderSlot& s) { return s.resolved && s.bond == bond; });
}

// The stored neighbour rows of a tetrahedral centre rarely pass this many
// entries: such a centre's parity is found in fixed rows, without the heap.
constexpr std::size_t kFewStereoNeighbors = 8;

// The swaps that take the stored bond order of `atom` to the written one (see
// `smiles_neighbor_order`), for a row and slots of at most
// kFewStereoNeighbors entries; none for longer ones.
std::optional<std::uint32_t> few_neighbor_order_swaps(std::uint64_t atom,
                                                      std::span<const model::AdjacencyEntry> row,
                                                      std::span<const NeighborOrderSlot> slots) {
  if (row.size() > kFewStereoNeighbors || slots.size() > kFewStereoNeighbors) return std::nullopt;
  // Working rows, written before they are read: plain pairs, so that the
  // rows are not cleared first as rows of ChainBond would be.
  struct RowBond {
    std::uint64_t neighbor;
    std::uint64_t bond;
  };
  std::array<RowBond, kFewStereoNeighbors> chain;
  std::size_t chain_size = 0;
  for (const model::AdjacencyEntry& entry : row) {
    if (slot_holds(slots, entry.bond.value)) continue;
    // Insertion by neighbour, after equal ones: the stable order.
    std::size_t at = chain_size++;
    while (at > 0 && entry.neighbor.value < chain[at - 1].neighbor) {
      chain[at] = chain[at - 1];
      --at;
    }
    chain[at] = RowBond{entry.neighbor.value, entry.bond.value};
  }
  std::array<std::uint64_t, 2 * kFewStereoNeighbors> written;
  std::size_t written_size = 0;
  std::size_t higher = 0;
  while (higher < chain_size && chain[higher].neighbor < atom) {
    written[written_size++] = chain[higher++].bond;
  }
  for (const NeighborOrderSlot& slot : slots) {
    if (slot.resolved) written[written_size++] = slot.bond;
  }
  for (std::size_t k = higher; k < chain_size; ++k) written[written_size++] = chain[k].bond;

  std::array<std::uint64_t, kFewStereoNeighbors> work;
  for (std::size_t k = 0; k < row.size(); ++k) work[k] = row[k].bond.value;
  const std::size_t n = std::min(row.size(), written_size);
  std::uint32_t swaps = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (work[i] == written[i]) continue;
    const auto end = work.begin() + static_cast<std::ptrdiff_t>(row.size());
    auto it = std::find(work.begin() + static_cast<std::ptrdiff_t>(i) + 1, end, written[i]);
    if (it == end) continue;
    std::iter_swap(work.begin() + static_cast<std::ptrdiff_t>(i), it);
    ++swaps;
  }
  return swaps;
}

// The key every ring bond stores its reading position under, made once:
// a library key, so each copy shares its static body.
const model::PropertyText& ring_bond_index_key() {
  static const model::PropertyText key(kCxSmilesBondIdx);
  return key;
}

// The rows of the duplicate test, kept with the thread.
struct ClosureRows {
  std::vector<char> duplicates;
  void release_large_rows() { release_if_large(duplicates); }
};

// Each closure is compared with every earlier one by the chain-parent test:
// past a few dozen the sort is quicker.
constexpr std::size_t kFewClosures = 64;

// The places of a text's few records (at most kFewClosures) in label
// order, ties in closing order: the records close in text order and the
// bonds are made in label order, and places are ordered in a fixed row
// instead of the records themselves being moved.
using ClosureOrder = std::array<std::uint8_t, kFewClosures>;

void order_by_ring_index(std::span<const RingClosureRecord> records, ClosureOrder& order) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Insertion after equal labels: the stable order.
    const std::uint32_t ring = records[i].ring_index;
    std::size_t at = i;
    while (at > 0 && ring < records[order[at - 1]].ring_index) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = static_cast<std::uint8_t>(i);
  }
}

// Marks in `duplicates` (one entry per place of `order`) each closure whose
// two atoms are already bonded by a chain bond or by an earlier closure. The
// reader makes each chain bond as it reads the bond's later atom, so every
// atom is the higher end of at most one chain bond, and a pair is bonded by
// the chain exactly when the higher atom's chain parent is the lower one.
void find_duplicates_by_chain_parent(std::span<const std::uint64_t> chain_parents,
                                     std::span<const RingClosureRecord> records,
                                     const ClosureOrder& order, char* duplicates) {
  for (std::size_t r = 0; r < records.size(); ++r) {
    const RingClosureRecord& record = records[order[r]];
    const auto pair = ordered_pair(record.opening.atom, record.closing.atom);
    bool duplicate =
        pair.second < chain_parents.size() && chain_parents[pair.second] == pair.first + 1;
    for (std::size_t e = 0; e < r && !duplicate; ++e) {
      const RingClosureRecord& earlier = records[order[e]];
      duplicate = ordered_pair(earlier.opening.atom, earlier.closing.atom) == pair;
    }
    duplicates[r] = duplicate ? 1 : 0;
  }
}

// The same marks for any bonds: sorted keys find both kinds of repeat
// without a hash node per bond.
void find_duplicates_by_sorting(std::span<const model::Bond> bonds,
                                std::span<const RingClosureRecord> records,
                                std::vector<char>& duplicates) {
  using AtomPair = std::pair<std::uint64_t, std::uint64_t>;
  std::vector<AtomPair> chain_pairs;
  chain_pairs.reserve(bonds.size());
  for (const model::Bond& bond : bonds)
    chain_pairs.push_back(ordered_pair(bond.begin.value, bond.end.value));
  std::sort(chain_pairs.begin(), chain_pairs.end());
  std::vector<std::pair<AtomPair, std::size_t>> closure_pairs;
  closure_pairs.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    closure_pairs.emplace_back(ordered_pair(records[i].opening.atom, records[i].closing.atom), i);
  }
  std::sort(closure_pairs.begin(), closure_pairs.end());
  duplicates.assign(records.size(), 0);
  for (std::size_t k = 0; k < closure_pairs.size(); ++k) {
    const auto& [pair, record] = closure_pairs[k];
    duplicates[record] = (k > 0 && closure_pairs[k - 1].first == pair) ||
                         std::binary_search(chain_pairs.begin(), chain_pairs.end(), pair);
  }
}

}  // namespace

std::expected<void, SmilesError> resolve_ring_closures(
    const std::vector<model::Atom>& atoms, std::vector<model::Bond>& bonds,
    std::span<const std::uint64_t> chain_parents, std::vector<RingClosureRecord>& records,
    NeighborOrderSlots& slots, bool number_bonds) {
  if (records.empty()) return {};
  // The order and the marks of a text's few closures fit fixed rows, written
  // before they are read; only a text past them has its records sorted in
  // place and takes the thread's kept row.
  const bool few = records.size() <= kFewClosures;
  ClosureOrder order;
  std::array<char, kFewClosures> few_marks;
  std::optional<ThreadRows<ClosureRows>> lease;
  const char* duplicates = few_marks.data();
  if (few) {
    order_by_ring_index(records, order);
    find_duplicates_by_chain_parent(chain_parents, records, order, few_marks.data());
  } else {
    std::stable_sort(records.begin(), records.end(),
                     [](const RingClosureRecord& a, const RingClosureRecord& b) {
                       return a.ring_index < b.ring_index;
                     });
    lease.emplace();
    find_duplicates_by_sorting(bonds, records, (*lease)->duplicates);
    duplicates = (*lease)->duplicates.data();
  }
  bonds.reserve(bonds.size() + records.size());

  for (std::size_t r = 0; r < records.size(); ++r) {
    RingClosureRecord& record = records[few ? order[r] : r];
    const std::uint64_t open_atom = record.opening.atom;
    const std::uint64_t close_atom = record.closing.atom;
    if (open_atom == close_atom) {
      return std::unexpected(SmilesCodecError::Syntax{
          record.closing.offset, "duplicated ring closure " + std::to_string(record.ring_index) +
                                     " bonds atom " + std::to_string(open_atom) + " to itself"});
    }
    if (duplicates[r] != 0) {
      return std::unexpected(SmilesCodecError::Syntax{
          record.closing.offset, "ring closure " + std::to_string(record.ring_index) +
                                     " duplicates bond between atom " + std::to_string(open_atom) +
                                     " and atom " + std::to_string(close_atom)});
    }
    // The side that carries a bond symbol decides the bond; the opening side
    // wins when both do.
    const bool opening_typed = record.opening.bond_kind.has_value();
    RingClosureSide& typed = opening_typed ? record.opening : record.closing;
    RingClosureSide& other = opening_typed ? record.closing : record.opening;

    const BondDirection direction =
        typed.direction != BondDirection::None ? typed.direction : flipped_closure(other.direction);
    const std::uint64_t bond_id = bonds.size();
    // Made in its row (room was made above) rather than built apart and
    // moved there.
    model::Bond& bond = bonds.emplace_back();
    fill_smiles_bond(bond, typed.bond_kind, atoms, typed.atom, other.atom, direction,
                     std::move(typed.bond_query), bond_id);
    if (number_bonds) {
      if (auto stored = bond.properties.insert(
              ring_bond_index_key(),
              model::PropertyValue::uint32(static_cast<std::uint32_t>(record.bond_ordinal)));
          !stored) {
        bonds.pop_back();
        return std::unexpected(
            SmilesCodecError::BondProperty{errors::AnyError(std::move(stored.error()))});
      }
    }
    resolve_slot(slots.of(open_atom), record.ring_index, bond_id);
    resolve_slot(slots.of(close_atom), record.ring_index, bond_id);
  }
  return {};
}

std::vector<std::uint64_t> written_bond_order(std::uint64_t atom, std::vector<ChainBond> chain,
                                              std::span<const std::uint64_t> closures) {
  std::stable_sort(chain.begin(), chain.end(),
                   [](const ChainBond& a, const ChainBond& b) { return a.neighbor < b.neighbor; });
  const auto higher = std::partition_point(
      chain.begin(), chain.end(), [atom](const ChainBond& c) { return c.neighbor < atom; });
  std::vector<std::uint64_t> order;
  order.reserve(chain.size() + closures.size());
  for (auto it = chain.begin(); it != higher; ++it) order.push_back(it->bond);
  order.insert(order.end(), closures.begin(), closures.end());
  for (auto it = higher; it != chain.end(); ++it) order.push_back(it->bond);
  return order;
}

SmilesNeighborOrder smiles_neighbor_order(std::uint64_t atom, std::span<const model::Bond>,
                                          std::span<const model::AdjacencyEntry> row,
                                          std::span<const NeighborOrderSlot> slots) {
  std::vector<ChainBond> chain;
  chain.reserve(row.size());
  for (const model::AdjacencyEntry& entry : row) {
    if (slot_holds(slots, entry.bond.value)) continue;
    chain.push_back(ChainBond{entry.neighbor.value, entry.bond.value});
  }
  std::vector<std::uint64_t> closures;
  for (const NeighborOrderSlot& slot : slots) {
    if (slot.resolved) closures.push_back(slot.bond);
  }
  return SmilesNeighborOrder{written_bond_order(atom, std::move(chain), closures), slots.size()};
}

std::expected<void, SmilesError> adjust_chirality_to_storage_order(
    std::vector<model::Atom>& atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, const NeighborOrderSlots& slots,
    std::span<const std::uint64_t> chain_parents, std::span<const std::uint64_t> tagged_atoms) {
  for (const std::uint64_t a : tagged_atoms) {
    model::Atom& atom = atoms[a];
    const ChiralTag tag = atom.body.chiral_tag;
    // The other tags need nothing from the row.
    if (tag != ChiralTag::TetrahedralCw && tag != ChiralTag::TetrahedralCcw &&
        tag != ChiralTag::SquarePlanar && tag != ChiralTag::TrigonalBipyramidal &&
        tag != ChiralTag::Octahedral) {
      continue;
    }
    const auto row = model::adjacency_neighbors(adjacency, a);
    const auto stored_order = [&] {
      std::vector<std::uint64_t> stored;
      stored.reserve(row.size());
      for (const model::AdjacencyEntry& entry : row) stored.push_back(entry.bond.value);
      return stored;
    };

    if (tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw) {
      // Parity of the permutation taking the stored order to the written one.
      // Without ring labels at the atom the written order is its neighbours
      // by index (the one before it, then the ones after it as they were
      // read), so a row already in that order is the written order itself:
      // nearly every centre, checked without building the order.
      std::uint32_t swaps = 0;
      const auto atom_slots = slots.of(a);
      const auto by_neighbor = [](const model::AdjacencyEntry& x,
                                  const model::AdjacencyEntry& y) {
        return x.neighbor.value < y.neighbor.value;
      };
      const bool written_as_stored =
          atom_slots.empty() && std::is_sorted(row.begin(), row.end(), by_neighbor);
      if (written_as_stored) {
        // No swap.
      } else if (const auto few = few_neighbor_order_swaps(a, row, atom_slots)) {
        swaps = *few;
      } else {
        const SmilesNeighborOrder written = smiles_neighbor_order(a, bonds, row, atom_slots);
        std::vector<std::uint64_t> work = stored_order();
        const std::size_t n = std::min(work.size(), written.bonds.size());
        for (std::size_t i = 0; i < n; ++i) {
          if (work[i] == written.bonds[i]) continue;
          auto it = std::find(work.begin() + static_cast<std::ptrdiff_t>(i) + 1, work.end(),
                              written.bonds[i]);
          if (it == work.end()) continue;
          std::iter_swap(work.begin() + static_cast<std::ptrdiff_t>(i), it);
          ++swaps;
        }
      }
      // With three neighbours the fourth ligand is implicit: a hydrogen
      // written in the bracket or a lone pair. Either stands where the atom
      // itself is written, right after the atom before it, which is also
      // where storage order keeps it; only an atom that starts its
      // component has it first, ahead of every neighbour.
      if (row.size() == 3 && chain_parents[a] == 0) ++swaps;
      if (swaps % 2 == 1) {
        atom.body.chiral_tag =
            tag == ChiralTag::TetrahedralCw ? ChiralTag::TetrahedralCcw : ChiralTag::TetrahedralCw;
      }
      continue;
    }

    if (tag == ChiralTag::SquarePlanar || tag == ChiralTag::TrigonalBipyramidal ||
        tag == ChiralTag::Octahedral) {
      const SmilesNeighborOrder written = smiles_neighbor_order(a, bonds, row, slots.of(a));
      std::vector<core::StereoOrderSlot> probe(written.bonds.begin(), written.bonds.end());
      core::grow_stereo_order_slots(probe, tag, chain_parents[a] == 0);
      auto permutation = core::parser_chiral_permutation(atom.body.chiral_permutation.value_or(0),
                                                         tag, bonds.size(), stored_order(), probe,
                                                         true);
      if (!permutation)
        return std::unexpected(SmilesCodecError::Model{permutation.error().message()});
      atom.body.chiral_permutation = *permutation;
    }
  }
  return {};
}

}  // namespace tarvex::smiles
