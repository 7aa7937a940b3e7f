// Path elements painted straight onto the canvas, pixel for pixel as librsvg
// paints the element they were lifted from: the subpaths built from the
// element's points, antialiasing, tolerance and transformation as the canvas
// has them by default (librsvg sets an identity transformation on a canvas of
// the document's own size), the element's line width and miter limit, butt
// caps, miter joins and no dashes; the fill first (nonzero or even-odd rule)
// when there is one, then the stroke, each in its opaque colour, whose
// channels librsvg takes as single-precision fractions of 255.
//
// librsvg sets up each element afresh (parsing, cascading, a saved and
// restored context, the extents of fill and stroke for its bounding box);
// none of that changes a pixel, so a lifted path costs only its own fill and
// stroke.
#pragma once

#ifdef TARVEX_HAVE_RSVG

#include <cairo.h>

#include <span>

#include "draw/renderer_svg.hpp"

namespace tarvex::draw {

// Paints the paths in order onto the context, which must have an identity
// transformation and cairo's defaults for everything else; the context's
// state is as it was when the paths are painted.
void paint_lifted_paths(cairo_t* context, std::span<const LiftedPath> paths);

}  // namespace tarvex::draw

#endif
