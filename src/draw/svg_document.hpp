// The SVG driver: one prepared molecule becomes one SVG document. It runs
// the atom pass at font scale 1 (again at a clamped font scale when the font
// would leave 6 to 40 pixels), fits everything drawn into the canvas less a
// 5% margin on each side, centred, moves the drawn records into pixels,
// places the molecule's own note, marks atoms drawn within 3 pixels of each
// other with a red square, and writes header, background, bonds in draw
// order, shapes, labels, annotations, radical dots, highlight shapes and the
// molecule note, then the closing tag.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "draw/draw_errors.hpp"
#include "draw/drawing_model.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::draw {

// Sets x_min, x_max, y_min, y_max from everything drawn (the atoms only when
// nothing is drawn; (-1, 1, -1, 1) without atoms).
void find_extremes(DrawingState& state);

// Sets x_range and y_range; a range below 1e-4 becomes 2, centred.
void compute_ranges(DrawingState& state);

// `coords` is the first 2D conformer in molecule units (y up); the valence
// rows hold one entry per atom. `public_namespace` picks the header's
// product namespace (SVG for users) or the renderer's (SVG for PNG).
std::expected<std::string, errors::DrawingError> render_svg_document(
    const model::TopologyBlock& topology, std::span<const std::array<double, 2>> coords,
    const model::MoleculeProperties& properties, const core::ValenceRows& valences,
    const core::RingInfo* rings, std::uint32_t width, std::uint32_t height,
    bool public_namespace);

}  // namespace tarvex::draw
