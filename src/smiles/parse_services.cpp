#include "smiles/parse_services.hpp"

#include <utility>

#include "model/errors.hpp"

namespace tarvex::smiles::services {

std::expected<void, ChiralityFailure> chiral_tags_from_bond_dirs(
    model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    const model::Conformer3D* conformer) {
  return {};
}

std::expected<model::TopologyBlock, ChiralityFailure> assign_chiral_tags_from_3d(
    model::TopologyBlock topology, std::span<const model::Conformer3D> conformers,
    const core::ValenceRows& valences, std::uint64_t conformer_id, bool final_pass) {
  return topology;
}

std::expected<model::TopologyBlock, errors::AnyError> mark_unknown_bond_stereo(
    model::TopologyBlock topology, bool clean) {
  for (model::Bond& bond : topology.bonds) {
    if (bond.order != model::BondOrder::Single || bond.direction != model::BondDirection::Unknown) {
      continue;
    }
    if (auto stored = bond.properties.insert("_UnknownStereo", model::PropertyValue::int32(1));
        !stored) {
      return std::unexpected(errors::AnyError(std::move(stored.error())));
    }
    bond.direction = model::BondDirection::None;
  }
  return topology;
}

std::expected<model::TopologyBlock, errors::AnyError> assign_bond_stereo_from_3d(
    model::TopologyBlock topology, const core::RingInfo& rings,
    const model::Conformer3D* conformer) {
  return topology;
}

std::expected<model::TopologyBlock, errors::StereoError> assign_stereochemistry_legacy_with_ranks(
    model::TopologyBlock topology, const core::ValenceRows& valences, const core::RingInfo& rings,
    StereoConformer conformer, bool final_pass) {
  return topology;
}

}  // namespace tarvex::smiles::services
