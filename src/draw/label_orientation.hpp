// Label orientation: when two atom labels overlap, one of them is laid out
// again on each of three other sides of its atom in a fixed order, and stays
// on the first side where it touches neither another label nor a drawn bond.
// The geometric tests it needs (label against label, segment against box,
// wedge triangle against box) serve the radical marks too.
#pragma once

#include <cstdint>

#include "draw/drawing_model.hpp"

namespace tarvex::draw {

// True when a corner of a rect of one label lies inside (or on) a rect of
// the other; boxes that only cross each other do not touch.
bool labels_clash(const AtomLabel& first, const AtomLabel& second);

// True when the segment a-b crosses one of the box's four edges; a segment
// wholly inside the box does not.
bool segment_crosses_box(const Box& box, Point a, Point b);

// True when the triangle and the character box (rect at its anchor) overlap:
// a vertex inside the box, a box corner inside the triangle or crossing edges.
bool triangle_hits_rect(const StringRect& rect, Point anchor, Point p0, Point p1, Point p2);

// True when some bond line, wedge triangle or shape segment touches one of
// the label's boxes (arrows and highlight shapes are not tested).
bool label_hits_bonds(const DrawingState& state, const AtomLabel& label);

// Moves the atom's label to the first free side of the three after its own
// (N: S, E, W; E: W, N, S; S: N, W, E; W: E, S, N). A bare two-letter
// element symbol is never moved. When every side clashes the label keeps its
// former orientation and false is returned.
bool reorient_label(DrawingState& state, std::uint32_t atom);

}  // namespace tarvex::draw
