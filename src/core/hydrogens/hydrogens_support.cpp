/*
 * Clears cached computed properties and turns a property store failure into the hydrogen error for
 * its owner: molecule, atom or bond. The single-store functions always make the clearing call,
 * while the whole-topology function filters out empty stores first.
 */
#include "core/hydrogens/hydrogens_support.hpp"

#include "core/stereo/legacy_properties.hpp"

namespace tarvex::core {

std::expected<void, errors::HydrogenError> clear_atom_computed(model::Atom& atom) {
  auto done = model::clear_computed_props(atom.body.props);
  if (done) return {};
  return std::unexpected(errors::HydrogenError::AtomProperty{atom_property_error(done.error())});
}

std::expected<void, errors::HydrogenError> clear_bond_computed(model::Bond& bond) {
  auto done = model::clear_computed_props(bond.properties);
  if (done) return {};
  return std::unexpected(errors::HydrogenError::BondProperty{bond_property_error(done.error())});
}

// Stops at the first failure without rolling back: a bad list on the third atom leaves the
// molecule's store and the first two atoms already cleared, and no bond touched.
std::expected<void, errors::HydrogenError> clear_hydrogen_computed_props(
    model::TopologyBlock& topology, model::MoleculeProperties& properties) {
  if (auto done = model::clear_computed_props(properties.props); !done) {
    return std::unexpected(errors::HydrogenError::InvalidProperty{done.error()});
  }
  // Most stores are empty or hold no computed list: they are passed over
  // without a call, and the others' failures are translated only when
  // there is one.
  for (model::Atom& atom : topology.atoms) {
    // The emptiness test comes first because it avoids a call per atom; the bond loop does the
    // same.
    if (atom.body.props.empty()) continue;
    if (auto done = model::clear_listed_computed_props(atom.body.props); !done) {
      return std::unexpected(errors::HydrogenError::AtomProperty{atom_property_error(done.error())});
    }
  }
  for (model::Bond& bond : topology.bonds) {
    if (bond.properties.empty()) continue;
    if (auto done = model::clear_listed_computed_props(bond.properties); !done) {
      return std::unexpected(errors::HydrogenError::BondProperty{bond_property_error(done.error())});
    }
  }
  return {};
}

}  // namespace tarvex::core
