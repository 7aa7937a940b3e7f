// The two depth-first passes that shape a SMILES string: the first finds the
// ring-closure bonds, the second writes the traversal stack of atoms, bonds,
// ring-closure numbers and branch marks that the text emission turns into
// text. Neighbours are ordered by canonical rank (or by random keys), so one
// molecule always gives one stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/unset_allocator.hpp"
#include "model/topology.hpp"
#include "smiles/ring_numbers.hpp"
#include "smiles/write_errors.hpp"

namespace tarvex::smiles {

enum class StackElementKind : std::uint32_t {
  Atom = 0,
  Bond = 1,
  Ring = 2,
  BranchOpen = 3,
  BranchClose = 4,
};

// A plain record with no default values, so that making room for elements
// costs nothing: each one is written whole where it is pushed, and `{}`
// still gives a zeroed element.
struct StackElement {
  StackElementKind kind;
  // Ring: the ring-closure number (from 1); branch marks: the position of the
  // branch's candidate among the sorted candidates (from 0).
  std::uint32_t number;
  // Atom: the atom; Bond: the bond.
  std::size_t index;
  // Bond: the atom the bond is written from.
  std::size_t from_atom;
  friend bool operator==(const StackElement&, const StackElement&) = default;
};

// The walk sizes the stack ahead for a whole component and writes every
// element it keeps, so the room it makes is left unset.
using TraversalStack = std::vector<StackElement, base::UnsetAllocator<StackElement>>;

struct RingIdRecord {
  bool present = false;
  std::uint32_t number = 0;
  friend bool operator==(const RingIdRecord&, const RingIdRecord&) = default;
};

struct TraversalCandidate {
  std::int64_t key = 0;
  std::size_t neighbor = 0;
  std::size_t bond = 0;
};

// The inputs both passes share. `colors` is 0 for unvisited atoms, 1 on the
// current path and 2 when finished; the two passes use separate arrays.
struct TraversalInputs {
  const model::TopologyBlock* topology = nullptr;
  std::vector<std::uint8_t>* colors = nullptr;
  std::span<const std::int32_t> ranks;
  std::span<const std::uint8_t> ring_info;
  const std::vector<std::uint8_t>* bonds_in_play = nullptr;
  const std::vector<std::string>* bond_symbols = nullptr;
  std::vector<std::vector<std::size_t>>* atom_ring_closures = nullptr;
  // The shared generator state of random SMILES, or null.
  std::uint32_t* random_state = nullptr;
  // The rows of `topology`, writable, when the stack pass is also to record
  // in their properties what it decides ("_TraversalRingClosureBond" on each
  // ring-closure bond, and the removal of "_TraversalBondIndexOrder" from
  // each visited atom), for callers that read the rows afterwards. Null: the
  // walks only read the rows, the ring-closure numbers live in `ring_ids`
  // alone, and stale marks on the rows are not read.
  model::TopologyBlock* marked_rows = nullptr;
};

// The further state of the stack pass.
struct StackPassState {
  std::vector<RingIdRecord>* ring_ids = nullptr;
  RingNumberPool* ring_numbers = nullptr;
  TraversalStack* stack = nullptr;
  // Per atom, its bonds in output order: written for the atoms with a chiral
  // tag, the only ones the stack stereo step reads; other rows are left as
  // they are.
  std::vector<std::vector<std::size_t>>* atom_traversal_bond_order = nullptr;
  std::vector<std::uint8_t>* traversal_ring_closure_bonds = nullptr;
};

// The minimal-standard generator step: state * 48271 mod (2^31 - 1).
std::uint32_t advance_random_state(std::uint32_t& state);

// Records every ring-closure bond of the component of `atom` at both of its
// atoms (atom_ring_closures).
std::expected<void, WriterError> find_ring_closure_bonds(const TraversalInputs& inputs,
                                                         std::size_t atom,
                                                         std::optional<std::size_t> incoming_bond);

// Appends the component of `atom` to the stack. `ring_numbers` must hold no
// number and the component's `colors` be 0.
std::expected<void, WriterError> build_traversal_stack(const TraversalInputs& inputs,
                                                       const StackPassState& state,
                                                       std::size_t atom,
                                                       std::optional<std::size_t> incoming_bond);

// Stable sort by key, ascending.
void sort_traversal_candidates(std::vector<TraversalCandidate>& candidates);
void sort_traversal_candidates(std::span<TraversalCandidate> candidates);

std::expected<const std::string*, WriterError> bond_symbol_at(
    const std::vector<std::string>& symbols, std::size_t bond);
// Inline: the emitter and the walks read a bond per step, and the error,
// built out of line, is met only on broken rows.
inline std::expected<const model::Bond*, WriterError> bond_row_at(
    const model::TopologyBlock& topology, std::size_t bond) {
  if (bond >= topology.bonds.size()) {
    return std::unexpected(traversal_state_index_error("bond", bond, topology.bonds.size()));
  }
  return &topology.bonds[bond];
}

}  // namespace tarvex::smiles
