#include "core/hydrogens/hydrogens_support.hpp"

namespace tarvex::core {

std::expected<void, errors::HydrogenError> clear_atom_computed(model::Atom& atom) {
  auto done = model::clear_computed_props(atom.body.props);
  if (done) return {};
  if (const auto* kind = done.error().get_if<model::PropertyStoreError::ComputedListKind>()) {
    return std::unexpected(errors::HydrogenError::AtomProperty{
        model::AtomPropertyError(model::AtomPropertyError::ComputedListKind{kind->source})});
  }
  return std::unexpected(errors::HydrogenError::AtomProperty{
      model::AtomPropertyError(model::AtomPropertyError::EmptyKey{})});
}

std::expected<void, errors::HydrogenError> clear_bond_computed(model::Bond& bond) {
  auto done = model::clear_computed_props(bond.properties);
  if (done) return {};
  if (const auto* kind = done.error().get_if<model::PropertyStoreError::ComputedListKind>()) {
    return std::unexpected(errors::HydrogenError::BondProperty{
        model::BondPropertyError(model::BondPropertyError::ComputedListKind{kind->source})});
  }
  return std::unexpected(errors::HydrogenError::BondProperty{
      model::BondPropertyError(model::BondPropertyError::EmptyPropertyKey{})});
}

std::expected<void, errors::HydrogenError> clear_hydrogen_computed_props(
    model::TopologyBlock& topology, model::MoleculeProperties& properties) {
  if (auto done = model::clear_computed_props(properties.props); !done) {
    return std::unexpected(errors::HydrogenError::InvalidProperty{done.error()});
  }
  // Most stores are empty or hold no computed list: they are passed over
  // without a call.
  for (model::Atom& atom : topology.atoms) {
    if (atom.body.props.empty()) continue;
    if (auto done = clear_atom_computed(atom); !done) return done;
  }
  for (model::Bond& bond : topology.bonds) {
    if (bond.properties.empty()) continue;
    if (auto done = clear_bond_computed(bond); !done) return done;
  }
  return {};
}

}  // namespace tarvex::core
