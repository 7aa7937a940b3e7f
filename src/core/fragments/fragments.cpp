#include "core/fragments/fragments.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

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

// Each row's entries through `map`; nothing when one has no image.
std::optional<IndexRows> renumbered_rows(const IndexRows& rows, model::IndexMapView map) {
  IndexRows out;
  out.reserve(rows.size());
  for (const std::vector<std::uint64_t>& row : rows) {
    std::vector<std::uint64_t>& mapped = out.emplace_back();
    mapped.reserve(row.size());
    for (const std::uint64_t index : row) {
      if (index >= map.size() || !map[index]) return std::nullopt;
      mapped.push_back(*map[index]);
    }
  }
  return out;
}

// The membership rows of the part's atoms or bonds, picked from the
// source's.
IndexRows picked_rows(const IndexRows& rows, model::IndexMapView new_to_old) {
  IndexRows out;
  out.reserve(new_to_old.size());
  for (const auto& old : new_to_old) out.push_back(rows[static_cast<std::size_t>(*old)]);
  return out;
}

// The source's ring record in the part's numbering, when the part holds
// every ring atom and ring bond: rings, families and fused data keep their
// order and their counts. Nothing when a ring lies outside the part.
std::shared_ptr<const RingInfo> part_ring_info(const std::shared_ptr<const RingInfo>& source,
                                               const model::TopologyIndexMap& maps) {
  const std::uint64_t atoms = maps.atom_new_to_old.size();
  const std::uint64_t bonds = maps.bond_new_to_old.size();
  // A part with every atom and bond is the source itself. A fresh
  // sanitisation keeps no relevant-cycle decomposition either; a record
  // without one is shared as it is.
  if (atoms == source->atom_members.size() && bonds == source->bond_members.size()) {
    if (!source->decomposition) return source;
    RingInfo copy = *source;
    copy.decomposition.reset();
    return std::make_shared<const RingInfo>(std::move(copy));
  }
  auto atom_rings = renumbered_rows(source->atom_rings, maps.atom_old_to_new);
  auto bond_rings = renumbered_rows(source->bond_rings, maps.bond_old_to_new);
  auto atom_families = renumbered_rows(source->atom_ring_families, maps.atom_old_to_new);
  auto bond_families = renumbered_rows(source->bond_ring_families, maps.bond_old_to_new);
  if (!atom_rings || !bond_rings || !atom_families || !bond_families) return nullptr;
  RingInfo info;
  info.initialized = true;
  info.find_type = source->find_type;
  info.atom_members = picked_rows(source->atom_members, maps.atom_new_to_old);
  info.bond_members = picked_rows(source->bond_members, maps.bond_new_to_old);
  info.atom_rings = std::move(*atom_rings);
  info.bond_rings = std::move(*bond_rings);
  info.atom_ring_families = std::move(*atom_families);
  info.bond_ring_families = std::move(*bond_families);
  info.relevant_cycle_count = source->relevant_cycle_count;
  info.fused_rings = source->fused_rings;
  info.num_fused_bonds = source->num_fused_bonds;
  return std::make_shared<const RingInfo>(std::move(info));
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

// Clearing the computed properties of many rows, each cleared store shared
// with the rows that clear to the same content. In a sanitised molecule most
// atoms hold only their CIP rank, and the centres a label besides, so a
// handful of stores stand for every row instead of each row unsharing and
// rewriting its own.
class SharedClearing {
 public:
  std::expected<void, model::PropertyStoreError> clear(model::PropertyStore& store) {
    if (store.empty()) return {};
    const std::span<const Entry> entries = store.pairs();
    const auto list = std::ranges::find_if(entries, [](const Entry& entry) { return is_list(entry); });
    const auto* names = list != entries.end() ? list->second.if_string_vector() : nullptr;
    // Nothing to clear, a list of the wrong kind (an error), or a list that
    // names itself: cleared as it stands.
    if (names == nullptr || names->empty() || named(*names, list->first)) {
      return model::clear_computed_props(store);
    }
    for (const model::PropertyStore& result : results_) {
      if (clears_to(entries, *names, result.pairs())) {
        store = result;
        return {};
      }
    }
    if (auto cleared = model::clear_computed_props(store); !cleared) return cleared;
    if (results_.size() < kKept) results_.push_back(store);
    return {};
  }

 private:
  using Entry = model::PropertyStore::Entry;
  static constexpr std::size_t kKept = 8;

  static bool is_list(const Entry& entry) {
    // The library's own key: the text of every list shares its body, so
    // this compares one address (another body compares its bytes).
    static const model::PropertyText list_key(model::computed_props_key);
    return entry.first == list_key;
  }

  static bool named(const std::vector<model::PropertyText>& names, const model::PropertyText& key) {
    return std::ranges::find(names, key) != names.end();
  }

  // Whether clearing `entries` (their list holding `names`) gives exactly
  // `result`: the entries not named, in their order, the list emptied in its
  // place.
  static bool clears_to(std::span<const Entry> entries, const std::vector<model::PropertyText>& names,
                        std::span<const Entry> result) {
    std::size_t next = 0;
    for (const Entry& entry : entries) {
      if (named(names, entry.first)) continue;
      if (next == result.size() || !(result[next].first == entry.first)) return false;
      const model::PropertyValue& kept = result[next++].second;
      if (is_list(entry)) {
        const auto* emptied = kept.if_string_vector();
        if (emptied == nullptr || !emptied->empty()) return false;
      } else if (!model::property_value_eq(kept, entry.second)) {
        return false;
      }
    }
    return next == result.size();
  }

  std::vector<model::PropertyStore> results_;
};

// `clear_topology_computed_props` through one `SharedClearing`.
std::expected<void, errors::SanitizeError> clear_part_computed_props(
    model::TopologyBlock& topology) {
  using errors::SanitizeError;
  SharedClearing clearing;
  for (model::Atom& atom : topology.atoms) {
    if (auto done = clearing.clear(atom.body.props); !done) {
      return std::unexpected(SanitizeError::AtomProperty{atom_property_error(done.error())});
    }
  }
  for (model::Bond& bond : topology.bonds) {
    if (auto done = clearing.clear(bond.properties); !done) {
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
