// Diagnostic lines of the drawing, written to standard error only when
// TARVEX_DEBUG_SVG_ROW names their row; they read the drawing state and
// never change it. Row 58 traces coordinates, extents, ranges, the transform,
// the joins of bond lines and the joined-line shapes, with the bit patterns
// of every double; row 123 the scale fit, the box of each label and radical
// mark, every radical mark placed and the label sides of atoms 18 and 19;
// row 142 the labels of atoms 59 and 55, the label clashes and new sides of
// atom 59 and the shift of its label between double-bond lines; row 12 the
// labels and coordinates of atoms 0 and 1 before the transform and after the
// close contacts. Doubles carry 17 digits after the point.
#pragma once

#include <cstdint>
#include <span>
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

// Row 123, atoms 18 and 19: "NIVLAR_ATOM_ORIENT_INPUT" (degree, coordinates,
// neighbours and their summed offsets) and "NIVLAR_ATOM_ORIENT" (the side).
void trace_atom_orientation(std::span<const Point> coords, std::uint32_t atom,
                            std::span<const std::uint32_t> neighbours,
                            LabelOrientation orientation);
// Row 142, atoms 59 and 55 once the labels are made:
// "NIVLAR_ROW142_LABEL_EXTRACT", then "NIVLAR_ROW142_LABEL_RECT" per rect.
void trace_label_extracts(const DrawingState& state);
// Row 142, a clashing pair of labels one of which is atom 59's:
// "NIVLAR_ROW142_CLASH".
void trace_label_clash(const DrawingState& state, std::size_t first, std::size_t second);
// Row 58, every join of two bond lines at an unlabelled atom: "NIVLAR_JOIN".
void trace_join(std::uint32_t atom, const BondLine& first, const BondLine& second,
                const DrawShape& shape);
// Row 123, every radical mark placed: "NIVLAR_RADICAL_MARK".
void trace_radical_mark(const RadicalMark& mark);

// Row 142, the new side of atom 59's label ("NIVLAR_ROW142_ORIENT_*"); true
// when the row and the atom are those traced.
bool reorient_traced(std::uint32_t atom);
void trace_reorient_start(const AtomLabel& label);
void trace_reorient_try(const AtomLabel& label);
void trace_reorient_label_clash(const AtomLabel& label, const AtomLabel& other);
void trace_reorient_result(const AtomLabel& label, bool clashes_labels, bool clashes_bonds);
void trace_reorient_end(const AtomLabel& label, bool ok);

// Row 142, atom 59's label moved between the lines of its double bond:
// "NIVLAR_ROW142_DBT_SHIFT_BEFORE" and "NIVLAR_ROW142_DBT_SHIFT_AFTER".
void trace_label_shift(std::uint32_t atom, Point before, Point after);

}  // namespace tarvex::draw
