// The options of molfile and SD-file reading.
//
// `strict_parsing` chooses the strict grammar in molblocks and data fields;
// `process_property_lists` turns "atom.prop.*" and "bond.prop.*" data fields
// into per-atom and per-bond properties; `coordinate_mode` keeps the
// conformer as read or forces it to 2D or 3D; the post-processing part, when
// present, finishes each molblock (attachment points, query promotion, data
// groups, stereo, sanitization, hydrogen removal).
#pragma once

#include <cstdint>
#include <optional>

namespace tarvex::molfile {

enum class SdfCoordinateMode : std::uint8_t { Preserve = 0, Require2D = 1, Require3D = 2 };

struct MolfileFinalizeOptions {
  bool sanitize = true;
  bool remove_hs = true;
  bool expand_attachment_points = false;
  friend bool operator==(const MolfileFinalizeOptions&, const MolfileFinalizeOptions&) = default;
};

struct SdfParseOptions {
  bool strict_parsing = true;
  bool process_property_lists = true;
  SdfCoordinateMode coordinate_mode = SdfCoordinateMode::Preserve;
  // Absent: the molblock is returned as read, without post-processing.
  std::optional<MolfileFinalizeOptions> postprocess = MolfileFinalizeOptions{};
  friend bool operator==(const SdfParseOptions&, const SdfParseOptions&) = default;
};

}  // namespace tarvex::molfile
