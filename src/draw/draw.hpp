// Drawing molecules as SVG documents and PNG images.
//
// `draw_molecule_svg` takes a borrowed view of one molecule and a canvas size
// and returns the SVG document; `render_svg_to_png` rasterises that document
// into a PNG image of exactly the canvas size. A drawing runs these steps:
//
// 1. Preparation, on private copies: the request and the cached rows are
//    checked (a zero width or height, SD property lists and cached rows of
//    the wrong length are typed errors), the molecule is kekulized (one that
//    cannot be is drawn with its aromatic bonds), chiral ring-fusion atoms get
//    explicit hydrogens, a molecule without 2D coordinates is laid out in
//    canonical orientation, wedges are chosen for chiral centres and
//    atropisomer axes, and valences are assigned. Coordinates must be one
//    finite point per atom.
// 2. The atom pass fills the drawing model (`DrawingState`, y growing down
//    the page): label text and sides (isotope, symbol, map number, charge,
//    hydrogens, measured with a fixed Helvetica width table, never a font),
//    variable attachment points, every bond as lines, wedges or dative
//    arrows cut back at labels, joins at unlabelled atoms, clashing labels
//    turned to free sides, highlighted bonds, atom and bond notes, radical
//    marks, data substance groups, bracketed groups with their labels and
//    link nodes.
// 3. The driver fits the drawing into the canvas less a 5% margin (the font
//    held between 6 and 40 pixels), moves the records into pixels, places the
//    molecule note, marks atoms drawn within 3 pixels of each other, and
//    writes the document with fixed number formats (one digit after the
//    point) and classes naming the atoms and bonds of every element.
//
// The same molecule always gives the same bytes, and nothing of the caller's
// molecule changes. SVG for rasterising is the user's document with another
// namespace line, rewritten by `renderer_document` into a form that librsvg
// paints to the same pixels at less cost, and cut by `renderer_layers` into
// documents and the bond paths and label characters painted between them as
// librsvg would paint them. Label text of PNG images is set in Noto Sans Regular, the one
// font the renderer sees. Every failure is a
// `DrawingError` value; only the two diagnostic switches of the drawing model
// and three warnings about malformed inputs read the environment or write to
// standard error, and they never change a drawing. Drawings may run on several
// threads at once.
#pragma once

#include "draw/atom_pass.hpp"
#include "draw/bond_drawing.hpp"
#include "draw/bond_ends.hpp"
#include "draw/draw_errors.hpp"
#include "draw/draw_prepare.hpp"
#include "draw/drawing_model.hpp"
#include "draw/label_orientation.hpp"
#include "draw/label_text.hpp"
#include "draw/multiple_bonds.hpp"
#include "draw/notes.hpp"
#include "draw/png_rendering.hpp"
#include "draw/renderer_svg.hpp"
#include "draw/sgroup_drawing.hpp"
#include "draw/svg_document.hpp"
#include "draw/svg_primitives.hpp"
#include "draw/wedge_geometry.hpp"
