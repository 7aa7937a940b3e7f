// The per-atom valence facts behind the atom read views of a molecule.
//
// With `recalculate` the valences of every atom are assigned afresh under the
// strict rules and thrown away after the facts are read; without it the facts
// come from the valence rows the molecule's derived cache retained, and a
// molecule that retained none fails at its first atom. The molecule is never
// changed: a recalculation is not kept.
#pragma once

#include <expected>
#include <vector>

#include "core/elements/valence_facts.hpp"
#include "model/errors.hpp"
#include "ops/molecule.hpp"

namespace tarvex::ops {

// One record per atom in atom order, or the valence error met.
std::expected<std::vector<core::AtomValenceFacts>, model::AtomValenceError> atom_metadata_view(
    const Molecule& molecule, bool recalculate);

}  // namespace tarvex::ops
