// Stereo services the SMILES reader calls, in the reader's own argument
// shapes: chirality from wedges and from 3D geometry, unknown and 3D
// double-bond stereo, and the legacy stereo perception. Each adapts its
// arguments and errors to the stereo perception of the core layer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "errors/error_type.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::smiles::services {

// A failure of chirality assignment: an atropisomer failure, or another one
// shown by its display text.
struct ChiralityFailure {
  std::optional<errors::AtropisomerError> atropisomer;
  std::string text;
};

// Chiral tags from wedge and hash bond directions and a conformer given in 3D
// form (without one only the atropisomer steps run). Existing tags are
// replaced. The topology is worked on in place, so after a failure it is
// left unusable.
std::expected<void, ChiralityFailure> chiral_tags_from_bond_dirs(
    model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const model::Conformer3D* conformer);

// Chiral tags from the geometry of the 3D conformer `conformer_id`;
// `final_pass` replaces tags the atoms already carry.
std::expected<model::TopologyBlock, ChiralityFailure> assign_chiral_tags_from_3d(
    model::TopologyBlock topology, std::span<const model::Conformer3D> conformers,
    const core::ValenceRows& valences, std::uint64_t conformer_id, bool final_pass);

// Single bonds with the unknown direction get `_UnknownStereo` = 1; then
// every single bond loses its direction, except slash/backslash marks when
// `clean` is set.
std::expected<model::TopologyBlock, errors::AnyError> mark_unknown_bond_stereo(
    model::TopologyBlock topology, bool clean);

// Double-bond stereo marks (slash/backslash on the neighbouring single bonds)
// from the conformer's geometry, or from the stored cis/trans codes without
// one. The error is the bond-stereo input error.
std::expected<model::TopologyBlock, errors::AnyError> assign_bond_stereo_from_3d(
    model::TopologyBlock topology, const core::RingInfo& rings,
    const model::Conformer3D* conformer);

// The conformer handed to the legacy perception, with its kind.
struct StereoConformer {
  const model::Conformer2D* two_d = nullptr;
  const model::Conformer3D* three_d = nullptr;
};

// Legacy stereo perception with clean-up on; `final_pass` also flags the
// atoms that could be centres.
std::expected<model::TopologyBlock, errors::StereoError> assign_stereochemistry_legacy_with_ranks(
    model::TopologyBlock topology, const core::ValenceRows& valences, const core::RingInfo& rings,
    StereoConformer conformer, bool final_pass);

}  // namespace tarvex::smiles::services
