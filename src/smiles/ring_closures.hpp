// Ring-closure bonds and the chirality adjustment to storage order.
//
// `resolve_ring_closures` turns each completed ring label pair into a bond,
// appended after every chain bond (in ring-index order, stable), and records
// where that bond stands among its atoms' neighbours. Once the adjacency of
// the final bond set is built, `adjust_chirality_to_storage_order` rewrites
// every chiral tag so that it describes the same geometry relative to the
// order in which the adjacency lists the neighbours rather than the order in
// which the text wrote them.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "smiles/read_graph.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// The reading-order number of a ring-closure bond (UInt), used to find
// bonds by their CX bond number; removed by the parse clean-up.
inline constexpr std::string_view kCxSmilesBondIdx = "_cxsmilesBondIdx";

// Appends the ring bonds to `bonds` and resolves the slots. A label that
// bonds an atom to itself or repeats an existing bond is a `Syntax` error at
// the closing label. `bonds` holds the chain bonds as read, which
// `chain_parents` (SmilesGraph::chain_parents) describes. With
// `number_bonds` each ring bond carries its kCxSmilesBondIdx; a caller whose
// clean-up removes them unread leaves it off.
// The records are reordered and their bond queries moved into the bonds.
std::expected<void, SmilesError> resolve_ring_closures(
    const std::vector<model::Atom>& atoms, std::vector<model::Bond>& bonds,
    std::span<const std::uint64_t> chain_parents, std::vector<RingClosureRecord>& records,
    NeighborOrderSlots& slots, bool number_bonds = true);

// A bond of an atom that the text wrote in the chain, not as a ring
// closure: the neighbour and the bond.
struct ChainBond {
  std::uint64_t neighbor = 0;
  std::uint64_t bond = 0;
};

// The bonds of `atom` in the order the text wrote them, from its chain bonds
// (in adjacency order) and its ring-closure bonds (in label order): the
// chain bonds to lower-indexed neighbours, then the ring closures, then the
// chain bonds to higher-indexed neighbours; bonds to one neighbour keep
// their order. SMILES and SMARTS stereo both read neighbours so.
std::vector<std::uint64_t> written_bond_order(std::uint64_t atom, std::vector<ChainBond> chain,
                                              std::span<const std::uint64_t> closures);

struct SmilesNeighborOrder {
  std::vector<std::uint64_t> bonds;
  std::uint64_t ring_closures = 0;
};

// The bonds of `atom` in the order the text wrote them: bonds to
// lower-indexed neighbours, then the ring closures in label order, then bonds
// to higher-indexed neighbours.
SmilesNeighborOrder smiles_neighbor_order(std::uint64_t atom, std::span<const model::Bond> bonds,
                                          std::span<const model::AdjacencyEntry> row,
                                          std::span<const NeighborOrderSlot> slots);

// Rewrites the tetrahedral tags (1, 2) and the permutations of the square
// planar, trigonal bipyramidal and octahedral tags (6, 7, 8) in place.
// `tagged_atoms` lists, in rising order, every atom that may carry a tag
// (the others are passed over unread). A permutation that cannot be
// converted is a `Model` error.
std::expected<void, SmilesError> adjust_chirality_to_storage_order(
    std::vector<model::Atom>& atoms, std::span<const model::Bond> bonds,
    const model::Adjacency& adjacency, const NeighborOrderSlots& slots,
    std::span<const std::uint64_t> chain_parents, std::span<const std::uint64_t> tagged_atoms);

}  // namespace tarvex::smiles
