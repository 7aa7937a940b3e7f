// Label characters painted straight onto the canvas, pixel for pixel as
// librsvg paints the text element they were lifted from: a Pango layout of
// the character in the generic sans-serif family (Noto Sans, the one font the
// renderer sees) at the size in pixels, unhinted outlines and metrics,
// unrounded glyph positions, its baseline put on the element's y; the glyph
// outlines filled (nonzero rule, default antialiasing) in the opaque fill
// colour, whose channels librsvg takes as single-precision fractions of 255.
//
// What librsvg builds afresh for every element is built once per thread and
// character size here: the laid-out character keeps its baseline and shaped
// glyphs, so a character costs only its outline and its fill.
#pragma once

#ifdef TARVEX_HAVE_RSVG

#include <cairo.h>

#include <span>

#include "draw/renderer_svg.hpp"

namespace tarvex::draw {

// Paints the characters in order onto the context, which must have an
// identity transformation and cairo's default fill settings.
void paint_label_glyphs(cairo_t* context, std::span<const LabelGlyph> glyphs);

}  // namespace tarvex::draw

#endif
