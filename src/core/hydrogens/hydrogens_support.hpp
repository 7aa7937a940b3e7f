// Small steps shared by adding and removing hydrogens.
#pragma once

#include <expected>

#include "errors/hydrogen_errors.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// Clears the computed properties of one atom or bond store, reporting an
// unreadable computed-property list as the atom or bond property failure.
std::expected<void, errors::HydrogenError> clear_atom_computed(model::Atom& atom);
std::expected<void, errors::HydrogenError> clear_bond_computed(model::Bond& bond);

// The molecule's store, then every atom's, then every bond's.
std::expected<void, errors::HydrogenError> clear_hydrogen_computed_props(
    model::TopologyBlock& topology, model::MoleculeProperties& properties);

}  // namespace tarvex::core
