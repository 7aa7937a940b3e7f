// The SVG document librsvg rasterises: the drawing's own document, rewritten
// into a form that paints the same pixels at a fraction of the renderer's
// cost. librsvg spends most of an image on parsing attributes, cascading
// style declarations and setting up one element after another, so the form
// carries less of each:
//
// 1. A bare header (namespace, canvas size, whitespace handling), with the
//    ISO-8859-1 declaration only when a byte outside ASCII needs it.
// 2. No class attributes: no style sheet ever reads them.
// 3. No style declarations that repeat a property's initial value (butt
//    caps, miter joins, full stroke opacity, upright normal-weight text, text
//    anchored at its start, no stroke on text; the fill rule of unfilled
//    lines).
// 4. Style declarations written as presentation attributes.
// 5. Path elements of identical style joined as subpaths of one element when
//    that cannot change a pixel: cairo rasterises each pixel row from the
//    edges crossing it, so subpaths whose pixel rows (stroke and antialiasing
//    included) are disjoint cover every pixel as they did alone; an element
//    moves earlier in the painting order only past elements whose pixels it
//    does not touch; and axis-aligned paths, which cairo fills as exact boxes,
//    join only each other.
//
// Every other line is copied as it is and keeps its place in the painting
// order. The document handed to users is not this one.
//
// `renderer_layers` goes one step further for label text, which costs
// librsvg most per element (an element to parse and cascade, a Pango context
// and layout to build, shape and measure, for every character): a text
// element of the one shape the drawing writes for a label character (plain
// ASCII, whole-pixel font size, opaque fill) is lifted out of the document and
// handed over as a `LabelGlyph`, painted the way librsvg paints it. Path
// elements of the shapes the drawing writes for bonds, wedges and filled
// polygons (move-to, line-to and close commands on plain one-decimal numbers,
// an opaque stroke with butt caps and miter joins, no fill or an opaque one)
// are lifted the same way, as `LiftedPath`s. The painting order stays: the
// document is cut into layers, each the elements left to librsvg, then lifted
// paths, then lifted characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::draw {

// `svg` is a document as the drawing writes it: the header up to its end
// comment, then one element per line.
std::string renderer_document(std::string_view svg);

// One label character: the text element's anchor in single precision (as
// librsvg reads lengths), its font size in pixels and its fill.
struct LabelGlyph {
  float x = 0.0F;
  float y = 0.0F;
  std::uint32_t font_size = 0;
  std::array<std::uint8_t, 3> rgb{};
  char text = 0;  // printable ASCII, not a space
};

// One path element as librsvg takes it in: points in double precision (the
// plain one-decimal numbers the drawing writes read exactly so), the stroke
// width and miter limit in single precision (as librsvg reads lengths), the
// colours as given.
struct LiftedPath {
  enum class Step : std::uint8_t { move, line, close };
  std::vector<Step> steps;
  std::vector<double> points;  // x, y of every move and line step
  std::array<std::uint8_t, 3> stroke{};
  bool filled = false;
  std::array<std::uint8_t, 3> fill{};
  bool even_odd = false;
  float line_width = 1.0F;
  float miter_limit = 4.0F;
};

// Painted in order: the document (none when empty), the paths, then the
// characters.
struct RendererLayer {
  std::string document;
  std::vector<LiftedPath> paths;
  std::vector<LabelGlyph> glyphs;
};

// The layers painting `svg`, onto a canvas cleared to opaque white when
// `white_canvas` says so: the drawing's opaque white background, covering
// the canvas from its first line, leaves every pixel exactly white, which
// the canvas can start as instead of librsvg painting it. A document without
// the drawing's header is one layer of itself.
struct RendererLayers {
  bool white_canvas = false;
  std::vector<RendererLayer> layers;
};
RendererLayers renderer_layers(std::string_view svg);

}  // namespace tarvex::draw
