// Diagnostic lines of the SVG driver, written to standard error only when
// TARVEX_DEBUG_SVG_ROW names their row; they read the drawing state and
// never change it. Row 58 traces coordinates, extents, ranges, the transform
// and the joined-line shapes, with the bit patterns of every double; row 123
// the scale fit and the box of each label and radical mark; row 12 the labels
// and coordinates of atoms 0 and 1 before the transform and after the close
// contacts. Doubles carry 17 digits after the point.
#pragma once

#include <string_view>

#include "draw/drawing_model.hpp"

namespace tarvex::draw {

// Row 58, at set-up: "NIVLAR_AT_CDS" per atom.
void trace_atom_coords(const DrawingState& state);
// Row 58, after the extents: "NIVLAR_EXTREME"; row 123, while the extents
// are found: "NIVLAR_LABEL_EXTREME" per label, "NIVLAR_RADICAL_EXTREME" per
// radical mark.
void trace_extremes(const DrawingState& state);
// Row 58, from the ranges: "NIVLAR_RANGE".
void trace_ranges(const DrawingState& state);
// Row 123, around the scale fit: "NIVLAR_CALC_SCALE_PRE" before it with the
// scale it starts from, "NIVLAR_CALC_SCALE_POST" after it.
void trace_scale_before(const DrawingState& state);
void trace_scale_after(const DrawingState& state);
// Row 58, at the transform: "NIVLAR_TRANSFORM", then "NIVLAR_JOIN_DRAW" per
// entry of `shapes` once moved to pixels.
void trace_transform(const DrawingState& state, Point offset);
// Row 12: the labels and coordinates of atoms 0 and 1, the lines beginning
// with `stage` ("row12-pre-draw" or "row12-post-draw").
void trace_first_atoms(const DrawingState& state, std::string_view stage);

}  // namespace tarvex::draw
