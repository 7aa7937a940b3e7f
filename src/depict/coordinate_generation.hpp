// 2D coordinates for depiction: the single entry of the layout engine.
//
// `compute_2d_coords` never changes the molecule; it returns one 2D
// conformer (id 0, one point per atom, bonds 1.5 long). The steps:
//
//   1. valences (lenient) and the symmetrized SSSR of the molecule;
//   2. legacy stereo perception on a working copy, unless the molecule's
//      properties hold "_StereochemDone";
//   3. the initial layout: one fragment per connected component;
//   4. per fragment, random flip sampling when both `samples` and
//      `flips_per_sample` are set, otherwise collision removal by flips;
//   5. per fragment, terminal and ring-path relief, then (by default) path
//      angle expansion, then untangling flips for the crossings and close
//      atoms still left, then moves that make every stereocentre readable;
//   6. canonical orientation (optional, only without a coordinate map):
//      each fragment centred and turned onto its principal axis;
//   7. packing: further fragments beside the first, a gap of 1.0 between
//      boxes, in a row to the right while the layout is tall and stacked
//      upwards while it is wide;
//   8. a one-entry coordinate map translates the layout onto its point.
//
// A Ctrl-C during the clean-up of a molecule of more than a few hundred
// atoms (which holds the interrupt handler for the call) ends it and fails
// the layout with `Interrupted`; so does one during any layout while
// another computation's handler is in place (a batch run, say).
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "depict/embedded_fragment.hpp"
#include "depict/neighbour_placement.hpp"
#include "depict/depict_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::depict {

struct Coordinate2DParams {
  // Caller-fixed positions by atom index; empty for none.
  CoordinateMap coordinate_map;
  bool canonical_orientation = false;
  // Read by the storing operation only: drop the molecule's 2D conformers
  // before storing the new one.
  bool clear_existing_2d = true;
  std::uint32_t flips_per_sample = 0;
  std::uint32_t samples = 0;
  // Resets the sampling generator for every sampled fragment when positive.
  std::int32_t sample_seed = 0;
  bool permute_degree_four = false;
  // Carried for callers; the layout never reads it.
  bool force_orvane = false;
  bool use_ring_templates = false;
  bool use_path_angle_expansion = true;
};

std::expected<model::Conformer2D, errors::Coordinate2DError> compute_2d_coords(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const Coordinate2DParams& params);

// The final steps on laid-out fragments: orientation, packing, the
// one-entry coordinate map, and the conformer of `atom_count` rows.
std::expected<model::Conformer2D, errors::Coordinate2DError> orient_pack_and_collect(
    std::vector<EmbeddedFragment>& fragments, const Coordinate2DParams& params,
    std::uint64_t atom_count);

}  // namespace tarvex::depict
