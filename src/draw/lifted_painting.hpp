// Elements lifted out of the rasterised document (`renderer_layers`) painted
// straight onto the canvas, pixel for pixel as librsvg paints them. librsvg
// sets each element up afresh (parsing, cascading, a saved and restored
// context, a bounding box from the extents of fill and stroke, and for text
// a Pango context and layout to build, shape and measure); none of that
// changes a pixel, so a lifted element costs only its own painting. Colours
// are set as librsvg sets an opaque paint: each channel a single-precision
// fraction of 255, widened to double.
//
// Paths (`path_painting.cpp`): the subpaths built from the element's points
// under the canvas's identity transformation (librsvg sets one on a canvas of
// the document's own size), cairo's default antialiasing and tolerance, the
// element's line width and miter limit, butt caps, miter joins and no
// dashes; the fill first (nonzero or even-odd rule) when there is one, then
// the stroke.
//
// Label characters (`label_painting.cpp`): a Pango layout of the character in
// the generic sans-serif family (Noto Sans, the one font the renderer sees)
// at the size in pixels, unhinted outlines and metrics, unrounded glyph
// positions, its baseline put on the element's y; the glyph outlines filled
// (nonzero rule, default antialiasing) in the fill colour. The laid-out
// character is kept per thread and character size, so a character costs only
// its outline and its fill.
#pragma once

#ifdef TARVEX_HAVE_RSVG

#include <cairo.h>

#include <array>
#include <cstdint>
#include <span>

#include "draw/renderer_svg.hpp"

namespace tarvex::draw {

// Paints the paths in order onto the context, which must have an identity
// transformation and cairo's defaults for everything else; the context's
// state is as it was when the paths are painted.
void paint_lifted_paths(cairo_t* context, std::span<const LiftedPath> paths);

// Paints the characters in order onto the context, which must have an
// identity transformation and cairo's default fill settings.
void paint_label_glyphs(cairo_t* context, std::span<const LabelGlyph> glyphs);

inline void set_librsvg_colour(cairo_t* context, const std::array<std::uint8_t, 3>& rgb) {
  const auto channel = [](std::uint8_t value) {
    return static_cast<double>(static_cast<float>(value) / 255.0F);
  };
  cairo_set_source_rgba(context, channel(rgb[0]), channel(rgb[1]), channel(rgb[2]), 1.0);
}

}  // namespace tarvex::draw

#endif
