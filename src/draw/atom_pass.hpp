// The atom drawing pass: one run fills the whole drawing model of a
// molecule. Per atom it chooses the side its label grows toward, writes the
// label text (isotope, symbol, map number, charge, hydrogens; no label for a
// carbon with bonds unless it sits straight through two equal bonds) and
// measures it; it marks variable attachment points, has every bond drawn,
// joins bond lines at unlabelled atoms, turns clashing labels to free
// sides, adds highlight lines and, where asked, attachment-point lines, then
// notes, stereo annotations, radical marks, substance groups and link nodes.
// Every run starts from empty lists.
#pragma once

#include <expected>
#include <span>

#include "core/rings/ring_info.hpp"
#include "draw/draw_errors.hpp"
#include "draw/drawing_model.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::draw {

// The atoms a V3000 end-points array names ("(3 1 2 3)"): one-based indices
// read as an input stream would, warnings on standard error for a missing
// opening or closing parenthesis.
std::expected<std::vector<std::int64_t>, errors::UnsignedStreamArrayError> read_v3000_array(
    std::string_view text);

// `coords` holds one point per atom in drawing coordinates (y down); `rings`
// may be absent.
std::expected<void, errors::DrawingError> draw_molecule_pass(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const core::RingInfo* rings, std::span<const Point> coords, DrawingState& state,
    double font_scale);

}  // namespace tarvex::draw
