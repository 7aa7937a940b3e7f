// Wedge geometry: a single bond drawn as a solid (`BeginWedge`) or hashed
// (`BeginDash`) wedge becomes a `WedgeShape`, a flat list of triangles from
// a tip at the begin atom to a wide end of the multiple-bond offset at the
// end atom. A solid wedge's wide end is cut along, or notched between, the
// end atom's other bonds so it meets them without a gap, and a wedge between
// atoms of two colours is split at the midpoints of its sides. After all
// bonds, the line of an end atom's one other bond is moved to the wedge's
// outer corner so the two meet without a notch.
#pragma once

#include <cstdint>
#include <span>

#include "draw/drawing_model.hpp"
#include "model/atom.hpp"

namespace tarvex::draw {

// Appends the wedge of the bond at `bond_index` (drawn from its begin atom
// to its end atom) and its draw-order entry.
void draw_wedge(DrawingState& state, std::span<const model::Atom> atoms,
                std::span<const model::Bond> bonds, std::size_t bond_index);

// Joins each solid wedge whose unlabelled end atom has one other bond to
// that bond's line.
void join_wedge_lines(DrawingState& state, std::span<const model::Bond> bonds);

}  // namespace tarvex::draw
