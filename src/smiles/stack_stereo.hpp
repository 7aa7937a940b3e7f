// Stereo in output order. A chiral tag in the model is relative to the order
// of the atom's bonds in its adjacency row, in SMILES to the order of the
// neighbours in the text; this step rewrites the working copy's chiral tags,
// permutation numbers, ring stereo and stereo groups for the text order, and
// has the "/" and "\" directions assigned.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <vector>

#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "model/topology.hpp"
#include "smiles/emit.hpp"
#include "smiles/traversal.hpp"
#include "smiles/write_errors.hpp"

namespace tarvex::smiles {

// A group's lowest-ranked atom to the group's position in the stereo-group list.
using StereoGroupMap = std::map<std::uint64_t, std::uint64_t>;

struct StackStereoInputs {
  model::TopologyBlock* topology = nullptr;
  const core::ValenceRows* valences = nullptr;
  const core::RingInfo* ring_info = nullptr;
  const TraversalStack* stack = nullptr;
  const std::vector<std::vector<std::size_t>>* atom_traversal_bond_order = nullptr;
  std::span<const std::uint8_t> traversal_ring_closure_bonds;
  bool isomeric_smiles = true;
  const StereoGroupMap* group_map = nullptr;
};

// For the writer driver: one component's stack, its atoms and the call's scratch.
std::expected<void, WriterError> prepare_stack_stereo(const StackStereoInputs& inputs,
                                                      std::span<const std::uint64_t> component_atoms,
                                                      EmissionScratch& scratch);

// For the fragment writers: atoms selected by `atom_mask`; an atom with a
// bond outside `bond_mask` loses its chirality (`_brokenChirality`). Returns
// the emission atom table, every entry default.
std::expected<std::vector<EmissionAtomEntry>, WriterError> prepare_fragment_stack(
    const StackStereoInputs& inputs, std::span<const std::uint8_t> atom_mask,
    const std::vector<std::uint8_t>* bond_mask);

// The stack preparation of the fragment writer's pieces, written one after
// another, as prepare_fragment_stack prepares each: the per-atom and per-bond
// rows and the emission atom table are kept from piece to piece, each
// piece's entries cleared after it (clear_piece), so that a piece costs in
// proportion to itself rather than to the molecule.
class FragmentPieceStereo {
 public:
  explicit FragmentPieceStereo(const model::TopologyBlock& topology);

  // `piece_atoms` are the atoms of the stack; `drawn_atoms` hold at least
  // the atoms of the topology's connected components that the piece lies
  // in, whose drawn tags the ring stereo step reads. Marks `_brokenChirality`
  // on the piece's atoms with a bond outside `bond_mask` and returns the
  // emission atom table, every entry default.
  std::expected<std::span<const EmissionAtomEntry>, WriterError> prepare_piece(
      const StackStereoInputs& inputs, std::span<const std::uint64_t> piece_atoms,
      std::span<const std::uint64_t> drawn_atoms, const std::vector<std::uint8_t>& bond_mask);

  // Clears the entries of the piece's atoms and of their bonds.
  void clear_piece(const model::TopologyBlock& topology, std::span<const std::uint64_t> piece_atoms);

 private:
  EmissionScratch scratch_;
  std::vector<EmissionAtomEntry> table_;
};

// `_chiralPermutation`, else the atom's permutation field, else 0.
std::expected<std::int32_t, WriterError> read_chiral_permutation(const model::Atom& atom);

}  // namespace tarvex::smiles
