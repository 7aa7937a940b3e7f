#include "core/fragments/fragments.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/fragments/computed_props.hpp"
#include "core/fragments/scaffold_state.hpp"
#include "core/graph/components.hpp"
#include "core/sanitize/cleanup.hpp"
#include "core/sanitize/sanitize.hpp"
#include "core/stereo/legacy_properties.hpp"

namespace tarvex::core {

namespace {

// Whether the facts describe `topology`: one valence row and one membership
// row per atom, one membership row per bond, rings searched.
bool describes(const SanitizedSource& sanitized, const model::TopologyBlock& topology) {
  if (!sanitized.ring_info) return false;
  const std::size_t n = topology.atoms.size();
  const RingInfo& rings = *sanitized.ring_info;
  return sanitized.valences.explicit_valence.size() == n &&
         sanitized.valences.implicit_hydrogens.size() == n && rings.initialized &&
         rings.find_type != RingFindType::NotSearched && rings.atom_members.size() == n &&
         rings.bond_members.size() == topology.bonds.size();
}

// The source's ring record in the part's numbering, when the part holds
// every ring atom and ring bond; nothing when a ring lies outside the part.
std::shared_ptr<const RingInfo> part_ring_info(const std::shared_ptr<const RingInfo>& source,
                                               const model::TopologyIndexMap& maps) {
  // A part with every atom and bond is the source itself. A fresh
  // sanitisation keeps no relevant-cycle decomposition either; a record
  // without one is shared as it is.
  if (maps.atom_new_to_old.size() == source->atom_members.size() &&
      maps.bond_new_to_old.size() == source->bond_members.size()) {
    if (!source->decomposition) return source;
    RingInfo copy = *source;
    copy.decomposition.reset();
    return std::make_shared<const RingInfo>(std::move(copy));
  }
  return ring_info_after_deletions(*source, maps);
}

// What sanitising the part again would find, taken from the sanitisation of
// its source (whose facts describe it): the valence rows of its atoms and
// the ring record renumbered. That holds where the part has no metal and
// every ring of the source: sanitisation works component by component, the
// other parts (acyclic) add no ring, family or relevant cycle, and a
// sanitised component sanitises to itself. Around a metal the
// organometallic clean-up turns bonds dative and the hybridisation of its
// ligands reads those bonds, so a second pass is not known to leave the
// part as it is; such parts, and parts of molecules whose rings are spread
// over several parts, are sanitised again.
std::optional<FragmentDerived> inherited_facts(const FragmentPart& part,
                                               const SanitizedSource& sanitized) {
  const bool metal_free = std::ranges::all_of(part.topology.atoms, [](const model::Atom& atom) {
    return is_cleanup_nonmetal(atom.atomic_number);
  });
  const std::size_t source_atoms = sanitized.valences.explicit_valence.size();
  const auto within = [](model::IndexMapView new_to_old, std::size_t count) {
    return std::ranges::all_of(new_to_old, [&](const auto& old) { return old && *old < count; });
  };
  if (!metal_free || !within(part.maps.atom_new_to_old, source_atoms) ||
      !within(part.maps.bond_new_to_old, sanitized.ring_info->bond_members.size())) {
    return std::nullopt;
  }
  std::shared_ptr<const RingInfo> rings = part_ring_info(sanitized.ring_info, part.maps);
  if (!rings) return std::nullopt;
  if (part.maps.atom_new_to_old.size() == source_atoms) {
    return FragmentDerived{sanitized.valences, std::move(rings)};
  }
  ValenceRows valences;
  valences.explicit_valence.reserve(part.maps.atom_new_to_old.size());
  valences.implicit_hydrogens.reserve(part.maps.atom_new_to_old.size());
  for (const auto& old : part.maps.atom_new_to_old) {
    valences.explicit_valence.push_back(sanitized.valences.explicit_valence[*old]);
    valences.implicit_hydrogens.push_back(sanitized.valences.implicit_hydrogens[*old]);
  }
  return FragmentDerived{std::move(valences), std::move(rings)};
}

// `clear_topology_computed_props`, the cleared stores shared.
std::expected<void, errors::SanitizeError> clear_part_computed_props(
    model::TopologyBlock& topology) {
  using errors::SanitizeError;
  for (model::Atom& atom : topology.atoms) {
    if (auto done = clear_computed_props_shared(atom.body.props); !done) {
      return std::unexpected(SanitizeError::AtomProperty{atom_property_error(done.error())});
    }
  }
  for (model::Bond& bond : topology.bonds) {
    if (auto done = clear_computed_props_shared(bond.properties); !done) {
      return std::unexpected(SanitizeError::BondProperty{bond_property_error(done.error())});
    }
  }
  return {};
}

}  // namespace

std::expected<std::vector<FragmentOutput>, errors::FragmentsError> split_into_fragments(
    const model::TopologyBlock& topology, const CoordinateView& coordinates,
    const model::MoleculeProperties& properties, const SanitizedSource* sanitized) {
  using errors::FragmentsError;
  const FragmentIds labels = atom_fragment_ids(topology);
  auto parts = build_fragment_parts(topology, coordinates, properties, labels);
  if (!parts) return std::unexpected(FragmentsError::Build{std::move(parts.error())});

  const bool facts = sanitized != nullptr && describes(*sanitized, topology);
  std::vector<FragmentOutput> outputs;
  outputs.reserve(parts->size());
  for (std::size_t index = 0; index < parts->size(); ++index) {
    FragmentPart& part = (*parts)[index];
    if (auto cleared = model::clear_computed_props(part.properties.props); !cleared) {
      return std::unexpected(
          FragmentsError::FinalComputedProperties{index, std::move(cleared.error())});
    }
    if (auto derived = facts ? inherited_facts(part, *sanitized) : std::nullopt) {
      // Computed atom and bond properties go, as in a fresh sanitisation.
      if (auto cleared = clear_part_computed_props(part.topology); !cleared) {
        return std::unexpected(FragmentsError::FinalSanitize{index, std::move(cleared.error())});
      }
      outputs.push_back(FragmentOutput{std::move(part), std::move(derived)});
      continue;
    }
    // The part is dropped on failure, so its topology can be handed over.
    auto fresh = sanitize_topology(std::move(part.topology), sanitize_operations::all);
    if (!fresh) {
      return std::unexpected(FragmentsError::FinalSanitize{index, std::move(fresh.error())});
    }
    part.topology = std::move(fresh->topology);
    std::optional<FragmentDerived> derived;
    if (fresh->checked_valences && fresh->ring_info) {
      derived = FragmentDerived{std::move(*fresh->checked_valences),
                                std::make_shared<const RingInfo>(std::move(*fresh->ring_info))};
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
