// Splitting a molecule into its connected components, each a self-contained
// molecule part sanitised afresh, with the index maps that relate it to the
// source; and the choice of the largest fragment.
//
//   1. label the components (component k: the k-th smallest lowest atom);
//   2. build one part per component (fragment_part.hpp);
//   3. per part: clear the computed molecule properties, then sanitise the
//      topology with every operation.
//
// The source is only read. The first failure ends the call; nothing partial
// is returned.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/fragments/fragment_part.hpp"
#include "core/rings/ring_info.hpp"
#include "errors/sanitize_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// What the final sanitisation learned about a part.
struct FragmentDerived {
  ValenceRows valences;
  RingInfo ring_info;
};

struct FragmentOutput {
  // Its topology is the sanitised one.
  FragmentPart part;
  // Absent when the sanitisation gave no checked valences or no ring
  // information (never with every operation, as here).
  std::optional<FragmentDerived> derived;
};

std::expected<std::vector<FragmentOutput>, errors::FragmentsError> split_into_fragments(
    const model::TopologyBlock& topology, const CoordinateView& coordinates,
    const model::MoleculeProperties& properties);

std::expected<std::vector<FragmentOutput>, errors::FragmentsError> split_into_fragments_from_blocks(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties);

// The output whose topology has the most atoms, the later one on a tie;
// nothing for an empty list.
std::optional<std::size_t> largest_fragment_index(std::span<const FragmentOutput> outputs);

}  // namespace tarvex::core
