// Notes, stereo annotations and radical marks: the small texts and dots the
// atom pass adds beside atoms and bonds. Texts come from the `atomNote` and
// `bondNote` properties and, when the state asks for stereo annotations,
// from `_CIPCode` and `_BondStereo`; each is placed by a search around its
// atom (`place_atom_note`) or along its bond (`place_bond_note`) for the
// first spot that clashes with nothing drawn so far, else the least bad one.
// Radical marks take the first free side of their atom, their own label
// side first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "draw/drawing_model.hpp"
#include "model/topology.hpp"

namespace tarvex::draw {

// A note of the state's annotation size (annotation font scale times font
// scale), measured and centred, not yet placed.
DrawAnnotation make_note(const DrawingState& state, std::string text, std::string_view class_name,
                         const DrawColour& colour);

// Puts the note next to the atom: a direction away from its bonds, then
// rings of radius 0.25, 0.5 and 0.75 (from 0.5 for a labelled atom) at
// 30-degree steps.
void place_atom_note(const DrawingState& state, const model::TopologyBlock& topology,
                     std::uint32_t atom, DrawAnnotation& note);

// Puts the note beside the bond, at fractions 0.5, 0.33, 0.66, 0.25, 0.75 of
// it and one to five offsets to either side (from two for multiple bonds).
void place_bond_note(const DrawingState& state, const model::Bond& bond, DrawAnnotation& note);

// `atomNote` of every atom, then `bondNote` of every bond.
void add_atom_notes(DrawingState& state, const model::TopologyBlock& topology);
void add_bond_notes(DrawingState& state, const model::TopologyBlock& topology);

// "(R)"-style texts from `_CIPCode` of atoms and bonds, "(E)"/"(Z)" from a
// bond's `_BondStereo`.
void add_stereo_annotations(DrawingState& state, const model::TopologyBlock& topology);

// Rebuilds `radicals`: one mark per atom with unpaired electrons.
void add_radical_marks(DrawingState& state, std::span<const model::Atom> atoms);

}  // namespace tarvex::draw
