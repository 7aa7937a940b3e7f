// MoleculeBuilder and the atom and bond descriptions it consumes, AtomSpec and BondSpec.
// A builder owns its topology, coordinates and properties outright; every
// edit is validated as it is made, so build() only copies and assembles.
#pragma once

#include "python/src/machinery/class_machinery.hpp"
#include "ops/ops.hpp"

namespace tarvex::py {

ClassTypeCell& atom_spec_cell();
ClassTypeCell& bond_spec_cell();
ClassTypeCell& molecule_builder_cell();

// A new MoleculeBuilder holding the state, with a free borrow counter.
Ref molecule_builder_object(ops::MoleculeBuilderState state);

}  // namespace tarvex::py
