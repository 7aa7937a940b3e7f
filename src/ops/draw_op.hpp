// Drawing molecule values: the SVG text of a molecule and its PNG image.
//
// A drawing only reads the molecule: its topology, coordinates and
// properties, and its ring information and valences when its derived cache
// holds them. A molecule without 2D coordinates is drawn from a layout made
// for the drawing alone; nothing is stored on the molecule.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "draw/draw.hpp"
#include "ops/molecule.hpp"

namespace tarvex::ops {

// The SVG document as text; bytes that are not UTF-8 (from note properties)
// fail with SvgTextProjection.
std::expected<std::string, errors::DrawingError> molecule_svg_text(const Molecule& molecule,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height);

// The PNG image of the molecule, width x height pixels, RGBA.
std::expected<std::vector<std::uint8_t>, errors::DrawingError> molecule_png(
    const Molecule& molecule, std::uint32_t width, std::uint32_t height);

// Writes the bytes to the file at `path`, created or truncated, in one step.
std::expected<void, errors::DrawingWriteError> write_drawing_file(const std::string& path,
                                                                  std::string_view bytes);

}  // namespace tarvex::ops
