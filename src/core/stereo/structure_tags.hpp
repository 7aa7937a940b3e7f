// Chiral tags read off a 3D conformer.
//
// Tetrahedral centres take their tag from the sign of the volume spanned by
// the bonds to their first three neighbours (the fourth decides when the
// first three are coplanar with the centre). Heavier atoms (phosphorus and
// beyond) are first tried as square-planar, trigonal-bipyramidal or
// octahedral centres, unless the environment variable
// ZAV_ENABLE_NONTETRAHEDRAL_STEREO is "0". Atropisomer axes are perceived
// again from the same conformer afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "core/elements/valence.hpp"
#include "errors/stereo_errors.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// Options of `with_chiral_tags_from_structure`.
struct StructureTagParams {
  // A negative id means "the first 3D conformer".
  std::int32_t conformer_id = -1;
  bool replace_existing_tags = true;
  friend bool operator==(const StructureTagParams&, const StructureTagParams&) = default;
};

struct StructureTagResult {
  // The conformer used; absent when the molecule has no 3D conformer.
  std::optional<std::uint64_t> conformer_id;
  model::TopologyBlock topology;
  // False when nothing was perceived (no conformer, or one not flagged 3D).
  bool perceived = false;
};

// The name of the environment switch for non-tetrahedral perception.
inline constexpr const char* nontetrahedral_stereo_switch = "ZAV_ENABLE_NONTETRAHEDRAL_STEREO";

// Assigns chiral tags from the chosen 3D conformer of `conformers` on a copy
// of `topology`. Tagged atoms that had no tag or wedge of their own get
// "_NonExplicit3DChirality" = 1; non-tetrahedral ones also their permutation
// number in `chiral_permutation` and "_chiralPermutation". Without
// `replace_existing_tags` atoms that already carry a tag are left alone.
std::expected<StructureTagResult, errors::StereoGeometryError> assign_chiral_tags_from_3d(
    const model::TopologyBlock& topology, std::span<const model::Conformer3D> conformers,
    const ValenceRows& valences, const StructureTagParams& params);

// The element's van der Waals radius in angstroms; nothing beyond the table.
std::optional<double> element_vdw_radius(std::uint8_t atomic_number);

}  // namespace tarvex::core
