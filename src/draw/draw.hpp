// Drawing molecules. What exists so far is the drawing model and the parts
// every pass and the SVG writer stand on:
//
// - the drawing model (`DrawingState` and its records: labels, bond lines,
//   wedges, dative arrows, shapes, annotations, radical marks, the draw
//   order), the element palette, and the geometric tests the passes share
//   (straight-through atoms, neighbour lookup, rectangle overlap, the note
//   clash score), with y growing down the page;
// - label text: the "<sub>"/"<sup>"/"<lit>" markup measured with a fixed
//   Helvetica width table into one rectangle per character, anchored as free
//   text or laid out around an atom by label orientation;
// - the bond pass: every bond, in bond order, as lines (grey dashed for
//   unspecified and hydrogen bonds, three for triple bonds), wedges or a
//   half line with an arrow for dative bonds, from these parts:
// - bond geometry: bond ends cut back at the padded characters of atom
//   labels, and solid and hashed wedges whose wide end follows the end
//   atom's other bonds, split in two colours between differently coloured
//   atoms and joined to the neighbouring bond line; double and aromatic
//   bonds as two lines, the second inside the ring, toward the substituents
//   or centred, cut on the bisectors at its ends, dashed when aromatic;
// - SVG element writers with fixed number formats (one digit after the
//   point, shortest opacities, upper-case hex colours) and classes naming
//   the atoms and bonds each element draws, so the same records always give
//   the same bytes.
//
// Everything is a pure function of its inputs or of one state owned by one
// drawing on one thread; only the two diagnostic switches read the
// environment, and they never change a drawing.
#pragma once

#include "draw/bond_drawing.hpp"
#include "draw/bond_ends.hpp"
#include "draw/draw_errors.hpp"
#include "draw/drawing_model.hpp"
#include "draw/label_text.hpp"
#include "draw/multiple_bonds.hpp"
#include "draw/svg_primitives.hpp"
#include "draw/wedge_geometry.hpp"
