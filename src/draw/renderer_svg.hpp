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
#pragma once

#include <string>
#include <string_view>

namespace tarvex::draw {

// `svg` is a document as the drawing writes it: the header up to its end
// comment, then one element per line.
std::string renderer_document(std::string_view svg);

}  // namespace tarvex::draw
