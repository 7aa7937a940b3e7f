// The bond pass: every bond of a prepared molecule becomes drawing
// primitives, in bond order, each with its draw-order entry: plain lines
// split by element colour, grey dashed lines for unspecified and hydrogen
// bonds, wedges, the two lines of double and aromatic bonds, three
// full-length lines for triple bonds, and a half line with an arrow for
// dative bonds. Bonds whose atoms coincide are skipped; bond ends stop at
// atom labels; after all bonds, wedges are joined to their neighbours.
#pragma once

#include <span>

#include "core/rings/ring_info.hpp"
#include "draw/drawing_model.hpp"
#include "model/atom.hpp"

namespace tarvex::draw {

// Empties the bond lists of the state (the shape lists are kept), sets the
// mean bond length and draws every bond. `rings` may be absent.
void draw_bonds(DrawingState& state, std::span<const model::Atom> atoms,
                std::span<const model::Bond> bonds, const core::RingInfo* rings);

}  // namespace tarvex::draw
