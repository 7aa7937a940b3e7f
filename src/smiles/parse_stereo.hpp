// Stereo steps of the SMILES reader: chirality from wedges and from 3D
// conformers, the final stereo pass after sanitization or hydrogen removal,
// and the clean-up of parse-time properties.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "core/rings/ring_info.hpp"
#include "core/elements/valence.hpp"
#include "model/coordinates.hpp"
#include "smiles/parse_carrier.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// One conformer of a coordinate block: exactly one pointer is set.
struct ConformerRef {
  const model::Conformer2D* two_d = nullptr;
  const model::Conformer3D* three_d = nullptr;
  [[nodiscard]] bool flagged_3d() const { return three_d && three_d->is_3d; }
  [[nodiscard]] std::uint64_t id() const { return two_d ? two_d->id : three_d->id; }
};

// The conformer with `id` (a negative id asks for the first one). Fails with
// `Model` ("No conformations available on the molecule", "Can't find
// conformation with ID: {id}") or `Coordinates` (mixed collections without a
// usable source order).
std::expected<ConformerRef, SmilesError> conformer_by_id(const model::CoordinateBlock& block,
                                                         std::int32_t id);

struct StereoConformers {
  std::optional<ConformerRef> other;    // the first conformer that is not a flagged 3D one
  std::optional<ConformerRef> flagged;  // the first 3D conformer with `is_3d` set
};

std::expected<StereoConformers, SmilesError> find_stereo_conformers(
    const model::CoordinateBlock& block);

// Chiral tags from wedges, when the CX lowering asked for it with
// `_needsDetectAtomStereo`.
std::expected<void, SmilesError> detect_atom_stereo_from_wedges(ParsedGraphCarrier& carrier);

// Chiral tags from the geometry, when every conformer is a flagged 3D one.
std::expected<void, SmilesError> apply_3d_chirality(ParsedGraphCarrier& carrier);

// The final stereo pass. The slots belong to the caller and keep what the
// pass stored in them, also on failure.
std::expected<ParsedGraphCarrier, DetachedPreparationError> finalize_parsed_stereo(
    ParsedGraphCarrier carrier, bool sanitized, bool remove_hs,
    std::optional<core::ValenceRows>& valences, std::optional<core::RingInfo>& rings,
    std::optional<std::uint64_t> conformer);

// The same pass on the caller's carrier, which holds the result (and, after
// a failure, what the failing step left, to be dropped).
std::expected<void, DetachedPreparationError> finalize_parsed_stereo_in_place(
    ParsedGraphCarrier& carrier, bool sanitized, bool remove_hs,
    std::optional<core::ValenceRows>& valences, std::optional<core::RingInfo>& rings,
    std::optional<std::uint64_t> conformer);

// Removes the parse-time properties and marks attachment-point dummies with
// `_fromAttchpt`.
std::expected<void, SmilesError> cleanup_parsed_smiles(ParsedGraphCarrier& carrier);

}  // namespace tarvex::smiles
