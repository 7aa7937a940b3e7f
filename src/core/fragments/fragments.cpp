#include "core/fragments/fragments.hpp"

#include <algorithm>
#include <utility>

#include "core/graph/components.hpp"
#include "core/sanitize/cleanup.hpp"
#include "core/sanitize/sanitize.hpp"

namespace tarvex::core {

namespace {

// Whether the facts can stand for a second sanitisation of `topology`: they
// describe it (one valence row and one membership row per atom, one
// membership row per bond, rings searched) and it holds no metal. Around a
// metal the organometallic clean-up turns bonds dative and the hybridisation
// of its ligands reads those bonds, so a second pass is not known to leave
// the molecule as it is; such molecules are sanitised again.
bool inheritable(const SanitizedSource& sanitized, const model::TopologyBlock& topology) {
  const std::size_t n = topology.atoms.size();
  const RingInfo& rings = sanitized.ring_info;
  const bool metal_free = std::ranges::all_of(topology.atoms, [](const model::Atom& atom) {
    return is_cleanup_nonmetal(atom.atomic_number);
  });
  return metal_free && sanitized.valences.explicit_valence.size() == n &&
         sanitized.valences.implicit_hydrogens.size() == n && rings.initialized &&
         rings.find_type != RingFindType::NotSearched && rings.atom_members.size() == n &&
         rings.bond_members.size() == topology.bonds.size();
}

// The single part of a sanitised molecule of one component, with the
// source's perception taken over.
std::expected<FragmentOutput, errors::FragmentsError> inherited_whole_part(
    FragmentPart part, const SanitizedSource& sanitized) {
  using errors::FragmentsError;
  if (auto cleared = model::clear_computed_props(part.properties.props); !cleared) {
    return std::unexpected(FragmentsError::FinalComputedProperties{0, std::move(cleared.error())});
  }
  if (auto cleared = clear_topology_computed_props(part.topology); !cleared) {
    return std::unexpected(FragmentsError::FinalSanitize{0, std::move(cleared.error())});
  }
  RingInfo rings = sanitized.ring_info;
  // A fresh sanitisation keeps no relevant-cycle decomposition either.
  rings.decomposition.reset();
  return FragmentOutput{std::move(part), FragmentDerived{sanitized.valences, std::move(rings)}};
}

}  // namespace

std::expected<std::vector<FragmentOutput>, errors::FragmentsError> split_into_fragments(
    const model::TopologyBlock& topology, const CoordinateView& coordinates,
    const model::MoleculeProperties& properties, const SanitizedSource* sanitized) {
  using errors::FragmentsError;
  const FragmentIds labels = atom_fragment_ids(topology);
  auto parts = build_fragment_parts(topology, coordinates, properties, labels);
  if (!parts) return std::unexpected(FragmentsError::Build{std::move(parts.error())});

  std::vector<FragmentOutput> outputs;
  if (sanitized != nullptr && parts->size() == 1 && inheritable(*sanitized, topology)) {
    auto output = inherited_whole_part(std::move(parts->front()), *sanitized);
    if (!output) return std::unexpected(std::move(output.error()));
    outputs.push_back(std::move(*output));
    return outputs;
  }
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
    const model::MoleculeProperties& properties, const SanitizedSource* sanitized) {
  return split_into_fragments(topology, coordinate_view(coordinates), properties, sanitized);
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
