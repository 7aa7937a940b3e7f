#include "core/hydrogens/tautomer_perception.hpp"

#include <limits>
#include <utility>

#include "core/aromaticity/aromaticity.hpp"
#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/aromaticity/kekulize.hpp"
#include "core/rings/ring_finding.hpp"
#include "model/property_value.hpp"

namespace tarvex::core {

namespace {

// Counts below this have a lasting store of their own.
constexpr std::int32_t kSharedNumAromCounts = 64;

// Whether the store holds nothing (none, or an emptied computed list): it
// then ends holding the computed list naming the count and the count alone.
bool holds_nothing(const model::PropertyStore& store) {
  if (store.empty()) return true;
  if (store.size() != 1) return false;
  const model::PropertyStore::Entry& entry = store.pairs().front();
  const auto* names =
      entry.first == model::computed_props_key ? entry.second.if_string_vector() : nullptr;
  return names != nullptr && names->empty();
}

std::expected<void, model::PropertyStoreError> add_num_arom(model::PropertyStore& store,
                                                            std::int32_t count) {
  if (auto listed = model::add_computed_prop_key(store, num_arom_key); !listed) return listed;
  return store.insert(model::PropertyText(num_arom_key), model::PropertyValue::int32(count));
}

// Nearly every molecule read holds nothing else when its count is stored:
// one immutable store per count, made as the general path makes it, is
// shared by all of them instead of two entries built per molecule.
const model::PropertyStore* shared_num_arom_store(std::int32_t count) {
  if (count < 0 || count >= kSharedNumAromCounts) return nullptr;
  static const model::PropertyStore* const stores = [] {
    auto* made = new model::PropertyStore[kSharedNumAromCounts];
    for (std::int32_t n = 0; n < kSharedNumAromCounts; ++n) {
      if (!add_num_arom(made[n], n)) {
        // Unreachable (the key is fixed and not empty); the general path
        // then serves every count.
        delete[] made;
        return static_cast<model::PropertyStore*>(nullptr);
      }
      made[n].make_lasting();
    }
    return made;
  }();
  return stores == nullptr ? nullptr : stores + count;
}

}  // namespace

std::expected<void, model::PropertyStoreError> store_num_arom(model::MoleculeProperties& properties,
                                                              std::int32_t count) {
  if (holds_nothing(properties.props)) {
    if (const model::PropertyStore* shared = shared_num_arom_store(count)) {
      properties.props = *shared;
      return {};
    }
  }
  if (auto listed = model::add_computed_prop_key(properties.props, num_arom_key); !listed) {
    return listed;
  }
  return properties.props.insert(model::PropertyText(num_arom_key),
                                 model::PropertyValue::int32(count));
}

std::expected<std::int32_t, errors::SanitizeError> num_arom_value(std::uint64_t count) {
  if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    return std::unexpected(errors::SanitizeError::Aromaticity{
        errors::SanitizeStage::SetAromaticity,
        errors::AromaticityError(errors::AromaticityError::IntegerOverflow{"source numArom int"})});
  }
  return static_cast<std::int32_t>(count);
}

namespace {

using errors::SanitizeError;
using errors::SanitizeStage;

std::expected<void, SanitizeError> clear_candidate_computed(model::TopologyBlock& topology,
                                                            model::MoleculeProperties& properties) {
  if (auto done = model::clear_computed_props(properties.props); !done) {
    return std::unexpected(SanitizeError::MoleculeProperty{done.error()});
  }
  for (model::Atom& atom : topology.atoms) {
    if (auto done = model::clear_computed_props(atom.body.props); !done) {
      const auto* kind = done.error().get_if<model::PropertyStoreError::ComputedListKind>();
      return std::unexpected(SanitizeError::AtomProperty{
          kind ? model::AtomPropertyError(model::AtomPropertyError::ComputedListKind{kind->source})
               : model::AtomPropertyError(model::AtomPropertyError::EmptyKey{})});
    }
  }
  for (model::Bond& bond : topology.bonds) {
    if (auto done = model::clear_computed_props(bond.properties); !done) {
      const auto* kind = done.error().get_if<model::PropertyStoreError::ComputedListKind>();
      return std::unexpected(SanitizeError::BondProperty{
          kind ? model::BondPropertyError(model::BondPropertyError::ComputedListKind{kind->source})
               : model::BondPropertyError(model::BondPropertyError::EmptyPropertyKey{})});
    }
  }
  return {};
}

}  // namespace

std::expected<void, SanitizeError> refresh_tautomer_candidate(model::TopologyBlock& topology,
                                                              model::MoleculeProperties& properties,
                                                              ValenceRows& valences,
                                                              RingInfo& ring_info) {
  if (auto done = clear_candidate_computed(topology, properties); !done) return done;

  auto assigned = assign_valences(topology.atoms, topology.bonds, topology.adjacency, false);
  if (!assigned) {
    return std::unexpected(SanitizeError::Properties{
        SanitizeStage::Properties, errors::PropertyCacheError(errors::PropertyCacheError::Valence{
                                       std::move(assigned.error())})});
  }
  valences = std::move(*assigned);

  // Nothing runs between the valence assignment above and this step, so its
  // rows are taken as they are instead of being assigned again atom by atom.
  const KekulizeParams kekulize{.mark_atoms_bonds = true,
                                .canonical = true,
                                .max_backtracks = 100,
                                .valences_current = true};
  if (auto done = kekulize_in_place(topology, valences, ring_info, kekulize); !done) {
    return std::unexpected(
        SanitizeError::Kekulize{SanitizeStage::Kekulize, std::move(done.error())});
  }

  if (!ring_info.initialized) {
    auto rings = symmetrized_sssr_rings(ring_graph_view(topology), false);
    if (!rings) {
      return std::unexpected(
          SanitizeError::Rings{SanitizeStage::SymmRings, std::move(rings.error())});
    }
    ring_info = std::move(*rings);
  }

  // The default model's perception on the candidate's own rows rather than
  // on a copy handed back, with the bound sanitization puts on the count.
  auto aromatic = sanitize_aromaticity_in_place(topology, ring_info, valences, nullptr);
  if (!aromatic) {
    return std::unexpected(
        SanitizeError::Aromaticity{SanitizeStage::SetAromaticity, std::move(aromatic.error())});
  }
  auto count = num_arom_value(*aromatic);
  if (!count) return std::unexpected(std::move(count.error()));
  if (auto stored = store_num_arom(properties, *count); !stored) {
    return std::unexpected(SanitizeError::MoleculeProperty{std::move(stored.error())});
  }

  // In place: a failed candidate is discarded whole.
  if (auto conjugated = set_conjugation(topology, valences); !conjugated) {
    return std::unexpected(
        SanitizeError::Conjugation{SanitizeStage::SetConjugation, std::move(conjugated.error())});
  }

  if (auto done = set_hybridization(topology, valences); !done) {
    return std::unexpected(
        SanitizeError::Hybridization{SanitizeStage::SetHybridization, std::move(done.error())});
  }

  if (auto adjusted = adjust_hydrogens_in_place(topology, valences, nullptr); !adjusted) {
    return std::unexpected(
        SanitizeError::AdjustHs{SanitizeStage::AdjustHs, std::move(adjusted.error())});
  }
  return {};
}

}  // namespace tarvex::core
