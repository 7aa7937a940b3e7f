#include "core/fragments/fragments.hpp"

#include <utility>

#include "core/graph/components.hpp"
#include "core/sanitize/sanitize.hpp"

namespace tarvex::core {

std::expected<std::vector<FragmentOutput>, errors::FragmentsError> split_into_fragments(
    const model::TopologyBlock& topology, const CoordinateView& coordinates,
    const model::MoleculeProperties& properties) {
  using errors::FragmentsError;
  const FragmentIds labels = atom_fragment_ids(topology);
  auto parts = build_fragment_parts(topology, coordinates, properties, labels);
  if (!parts) return std::unexpected(FragmentsError::Build{std::move(parts.error())});

  std::vector<FragmentOutput> outputs;
  outputs.reserve(parts->size());
  for (std::size_t index = 0; index < parts->size(); ++index) {
    FragmentPart& part = (*parts)[index];
    if (auto cleared = model::clear_computed_props(part.properties.props); !cleared) {
      return std::unexpected(
          FragmentsError::FinalComputedProperties{index, std::move(cleared.error())});
    }
    // The part is dropped on failure, so its topology can be handed over.
    auto sanitized = sanitize_topology(std::move(part.topology), sanitize_operations::all);
    if (!sanitized) {
      return std::unexpected(FragmentsError::FinalSanitize{index, std::move(sanitized.error())});
    }
    part.topology = std::move(sanitized->topology);
    std::optional<FragmentDerived> derived;
    if (sanitized->checked_valences && sanitized->ring_info) {
      derived = FragmentDerived{std::move(*sanitized->checked_valences),
                                std::move(*sanitized->ring_info)};
    }
    outputs.push_back(FragmentOutput{std::move(part), std::move(derived)});
  }
  return outputs;
}

std::expected<std::vector<FragmentOutput>, errors::FragmentsError> split_into_fragments_from_blocks(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties) {
  return split_into_fragments(topology, coordinate_view(coordinates), properties);
}

std::optional<std::size_t> largest_fragment_index(std::span<const FragmentOutput> outputs) {
  if (outputs.empty()) return std::nullopt;
  std::size_t best = 0;
  for (std::size_t i = 1; i < outputs.size(); ++i) {
    if (outputs[i].part.topology.atoms.size() >= outputs[best].part.topology.atoms.size()) best = i;
  }
  return best;
}

}  // namespace tarvex::core
