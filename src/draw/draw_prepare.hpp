// The drawing entry: every drawing of a molecule, SVG text or PNG image,
// starts here. It checks the request and the cached rows it was given, then
// works on private copies of the molecule: the Kekulé form (a molecule that
// cannot be kekulized is drawn with its aromatic bonds), explicit hydrogens
// on chiral ring-fusion atoms, 2D coordinates laid out in canonical
// orientation when none are stored, wedges chosen for the chiral centres and
// atropisomer axes, and valences. The caller's molecule is never changed,
// and the same molecule always gives the same bytes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "draw/draw_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::draw {

// A borrowed view of one molecule; every part belongs to the caller.
struct DrawingInput {
  const model::TopologyBlock& topology;
  const model::CoordinateBlock& coordinates;
  const model::MoleculeProperties& properties;
  // The valence rows cached with the molecule, when it holds them.
  const core::ValenceRows* valences = nullptr;
  // The ring information cached with the molecule, when it holds one.
  const core::RingInfo* ring_info = nullptr;
};

// The SVG document of the molecule on a canvas of width x height pixels.
// `public_namespace` is true for SVG handed to a user, false for SVG that is
// rasterised.
std::expected<std::string, errors::DrawingError> draw_molecule_svg(const DrawingInput& input,
                                                                   std::uint32_t width,
                                                                   std::uint32_t height,
                                                                   bool public_namespace);

}  // namespace tarvex::draw
