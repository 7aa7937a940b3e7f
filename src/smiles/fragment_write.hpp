// SMILES of a selected part of a molecule. The selection is a list of atoms
// (and optionally bonds) of the whole molecule; every index given or
// returned stays a whole-molecule index. The writer works on one copy of the
// whole topology with per-atom and per-bond selection masks and writes the
// connected pieces of the selection one after the other, joined by ".", in
// the order their start atoms are picked (no sorting of pieces). A keyboard
// interrupt ends a write with the writer's `Interrupted` error and no text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"
#include "smiles/cx_write.hpp"
#include "smiles/smiles_error.hpp"
#include "smiles/write.hpp"
#include "smiles/write_params.hpp"

namespace tarvex::smiles {

using FragmentWriteError = FragmentSmilesError;

// The selection and its replacement tokens. `atom_symbols` and
// `bond_symbols` are indexed by whole-molecule atom and bond index and must
// cover every atom or bond; longer lists are accepted.
struct FragmentSelection {
  std::vector<std::uint64_t> atoms;
  std::optional<std::vector<std::uint64_t>> bonds;
  std::optional<std::vector<std::string>> atom_symbols;
  std::optional<std::vector<std::string>> bond_symbols;
};

// The molecule's derived facts the writer may reuse: ring information (used
// when initialised) and valence rows (used when complete and valid).
// `read_group_senses` is no cache: it makes the canonical ranks read the drawn
// sense of every stereo group's members, for a caller that writes every form
// of the groups (see `stereo_groups_need_every_form`).
struct FragmentCaches {
  const core::RingInfo* ring_info = nullptr;
  const core::ValenceRows* valences = nullptr;
  bool read_group_senses = false;
};

std::expected<SmilesWriteResult, FragmentWriteError> write_fragment_smiles(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const SmilesWriteParams& params, const FragmentSelection& selection,
    const FragmentCaches& caches);

// The fragment SMILES followed by a CX block whose positions count only the
// written atoms and bonds. The sections read the molecule's own topology.
std::expected<std::string, FragmentWriteError> write_fragment_cx_smiles(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const CxSmilesWriteParams& params,
    const FragmentSelection& selection, const FragmentCaches& caches);

// Selected double bonds whose stereo reference atom lies outside the
// selection take the first selected other neighbour of that end as their
// reference (the stereo value flipping between cis and trans), or lose
// their stereo when there is none.
void repair_fragment_double_bond_references(model::TopologyBlock& topology,
                                            std::span<const std::uint8_t> atom_mask,
                                            std::span<const std::uint8_t> bond_mask);

}  // namespace tarvex::smiles
