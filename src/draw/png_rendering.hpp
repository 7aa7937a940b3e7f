// PNG images of molecules: the SVG drawing of the molecule, in the layers
// `renderer_layers` cuts it into, parsed and rasterised by librsvg (through
// cairo and Pango) onto a transparent RGBA canvas of the requested size, the
// lifted paths and label characters painted between them as librsvg would
// paint them (`lifted_painting.hpp`; drawings of drug molecules leave nothing
// to librsvg), the rows deflated by `deflate_rows` and the file framed by
// libpng. Label text is set in Noto Sans Regular, the only font the
// renderer is shown (a private fontconfig configuration that maps sans-serif
// to it), so an image does not depend on the fonts a machine happens to have.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "draw/draw_errors.hpp"
#include "draw/draw_prepare.hpp"

namespace tarvex::draw {

// The PNG file's bytes: 8-bit RGBA with straight alpha, width x height.
// Canvases of more than 268,435,456 pixels (a GiB of pixels) are refused
// with PixmapAllocation.
std::expected<std::vector<std::uint8_t>, errors::DrawingError> render_svg_to_png(
    const DrawingInput& input, std::uint32_t width, std::uint32_t height);

// How `svg_canvas_pixels` paints a document: as PNG images are painted, in
// the layers of `renderer_layers`, or all of `renderer_document` by librsvg.
enum class SvgPainting { layered, librsvg };

// The canvas an SVG document of the drawing's form paints, as premultiplied
// native-endian ARGB words row after row, the way `painting` says. The two
// ways paint the same pixels; tests hold them to it.
std::expected<std::vector<std::uint32_t>, errors::DrawingError> svg_canvas_pixels(
    std::string_view svg, std::uint32_t width, std::uint32_t height, SvgPainting painting);

}  // namespace tarvex::draw
