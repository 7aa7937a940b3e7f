// Splitting a molecule into its connected components, each a self-contained
// molecule part sanitised afresh, with the index maps that relate it to the
// source; and the choice of the largest fragment.
//
//   1. label the components (component k: the k-th smallest lowest atom);
//   2. build one part per component (fragment_part.hpp);
//   3. per part: clear the computed molecule properties, then sanitise the
//      topology with every operation.
//
// A source that is itself the product of a full sanitisation may say so
// with the facts that sanitisation found (`SanitizedSource`). Sanitising a
// part again would then only find the same aromaticity, valences and rings
// wherever the part holds no metal atom and every ring of the source (so
// every part of an acyclic mixture, and the single part of a connected
// molecule): such a part takes those facts over (the valence rows of its
// atoms, the ring record in its numbering; computed atom and bond
// properties cleared, as a fresh sanitisation would) instead of
// recomputing them. Other parts are sanitised.
//
// The source is only read. The first failure ends the call; nothing partial
// is returned.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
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

// What the final sanitisation learned about a part. The ring record is
// never null; a part that took over its source's record shares it.
struct FragmentDerived {
  ValenceRows valences;
  std::shared_ptr<const RingInfo> ring_info;
};

struct FragmentOutput {
  // Its topology is the sanitised one.
  FragmentPart part;
  // Absent when the sanitisation gave no checked valences or no ring
  // information (never with every operation, as here).
  std::optional<FragmentDerived> derived;
};

// The results of the full sanitisation (every operation) that produced a
// source topology: its checked valences and its ring information (a null
// record is no record).
struct SanitizedSource {
  const ValenceRows& valences;
  std::shared_ptr<const RingInfo> ring_info;
};

std::expected<std::vector<FragmentOutput>, errors::FragmentsError> split_into_fragments(
    const model::TopologyBlock& topology, const CoordinateView& coordinates,
    const model::MoleculeProperties& properties, const SanitizedSource* sanitized = nullptr);

std::expected<std::vector<FragmentOutput>, errors::FragmentsError> split_into_fragments_from_blocks(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const SanitizedSource* sanitized = nullptr);

// The output whose topology has the most atoms, the later one on a tie;
// nothing for an empty list.
std::optional<std::size_t> largest_fragment_index(std::span<const FragmentOutput> outputs);

}  // namespace tarvex::core
