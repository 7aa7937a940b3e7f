// Bond ends at atom labels: a bond drawn to a labelled atom stops where it
// first enters the rectangle, padded by 0.033 of the mean bond length, of
// any character of that atom's label. Every bond line, multiple-bond line
// and wedge starts from these ends.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "draw/drawing_model.hpp"

namespace tarvex::draw {

// The two ends of the bond between the atoms, each cut back at its own
// atom's label; the end atom is cut against the already shortened begin.
std::pair<Point, Point> adjust_bond_ends_for_labels(const DrawingState& state,
                                                    std::uint32_t begin_atom,
                                                    std::uint32_t end_atom);

// Moves `movable` to where the segment from it to `other` crosses each
// padded rectangle edge in turn, the rectangles taken at `movable` as given.
void adjust_bond_end_for_string(Point other, double margin, std::span<const StringRect> rects,
                                Point& movable);

}  // namespace tarvex::draw
