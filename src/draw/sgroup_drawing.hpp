// Substance groups and link nodes in a drawing. Data groups become text
// notes at their display position (or beside their atom); other groups with
// brackets get the brackets with hooks turned toward the group's atoms and
// their connection and type labels; bonds marked as link-node ends get a
// small bracket across the bond and one "(1-1)" text.
#pragma once

#include <expected>

#include "draw/draw_errors.hpp"
#include "draw/drawing_model.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::draw {

std::expected<void, errors::DrawingError> draw_data_sgroups(const model::TopologyBlock& topology,
                                                            DrawingState& state);

void draw_sgroup_brackets(const model::TopologyBlock& topology, DrawingState& state);

std::expected<void, errors::DrawingError> draw_link_nodes(
    const model::TopologyBlock& topology, DrawingState& state,
    const model::MoleculeProperties& properties);

}  // namespace tarvex::draw
