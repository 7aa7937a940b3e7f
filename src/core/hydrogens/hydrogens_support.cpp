#include "core/hydrogens/hydrogens_support.hpp"

namespace tarvex::core {

namespace {

// The atom or bond property failure of a store whose computed-property list
// cannot be read.
errors::HydrogenError atom_store_error(const model::PropertyStoreError& error) {
  if (const auto* kind = error.get_if<model::PropertyStoreError::ComputedListKind>()) {
    return errors::HydrogenError::AtomProperty{
        model::AtomPropertyError(model::AtomPropertyError::ComputedListKind{kind->source})};
  }
  return errors::HydrogenError::AtomProperty{
      model::AtomPropertyError(model::AtomPropertyError::EmptyKey{})};
}

errors::HydrogenError bond_store_error(const model::PropertyStoreError& error) {
  if (const auto* kind = error.get_if<model::PropertyStoreError::ComputedListKind>()) {
    return errors::HydrogenError::BondProperty{
        model::BondPropertyError(model::BondPropertyError::ComputedListKind{kind->source})};
  }
  return errors::HydrogenError::BondProperty{
      model::BondPropertyError(model::BondPropertyError::EmptyPropertyKey{})};
}

}  // namespace

std::expected<void, errors::HydrogenError> clear_atom_computed(model::Atom& atom) {
  auto done = model::clear_computed_props(atom.body.props);
  if (done) return {};
  return std::unexpected(atom_store_error(done.error()));
}

std::expected<void, errors::HydrogenError> clear_bond_computed(model::Bond& bond) {
  auto done = model::clear_computed_props(bond.properties);
  if (done) return {};
  return std::unexpected(bond_store_error(done.error()));
}

std::expected<void, errors::HydrogenError> clear_hydrogen_computed_props(
    model::TopologyBlock& topology, model::MoleculeProperties& properties) {
  if (auto done = model::clear_computed_props(properties.props); !done) {
    return std::unexpected(errors::HydrogenError::InvalidProperty{done.error()});
  }
  // Most stores are empty or hold no computed list: they are passed over
  // without a call, and the others' failures are translated only when
  // there is one.
  for (model::Atom& atom : topology.atoms) {
    if (atom.body.props.empty()) continue;
    if (auto done = model::clear_listed_computed_props(atom.body.props); !done) {
      return std::unexpected(atom_store_error(done.error()));
    }
  }
  for (model::Bond& bond : topology.bonds) {
    if (bond.properties.empty()) continue;
    if (auto done = model::clear_listed_computed_props(bond.properties); !done) {
      return std::unexpected(bond_store_error(done.error()));
    }
  }
  return {};
}

}  // namespace tarvex::core
