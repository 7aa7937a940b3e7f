// The Murcko scaffold operations, each one transaction that returns a new
// molecule: `murcko_scaffold` (terminal atoms pruned), `net_scaffold`
// (substituent atoms turned into dummy atoms) and `murcko_decompose` (rings,
// linkers and exocyclic double bonds; it needs the source's ring
// information). Conformers and SD property lists follow the kept atoms.
#pragma once

#include <expected>

#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

std::expected<Molecule, OperationError> murcko_scaffold_op(const Molecule& source);
std::expected<Molecule, OperationError> net_scaffold_op(const Molecule& source);
std::expected<Molecule, OperationError> murcko_decompose_op(const Molecule& source);

}  // namespace tarvex::ops
