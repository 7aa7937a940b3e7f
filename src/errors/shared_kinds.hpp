// Error kinds that several error types of the core vocabulary carry with the
// same name, message and fields. Each is declared once here and taken into
// each error type by a `using`, so that the texts cannot drift apart; an
// error type still lists it among the alternatives of its own variant.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/error_type.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"

namespace tarvex::errors::kinds {

// Property stores the core edits: the failure of the store, wrapped.
TARVEX_ERROR_WRAP(MoleculeProperty, "molecule property operation failed: {0}",
                  Box<model::PropertyStoreError>);
TARVEX_ERROR_WRAP(BondProperty, "bond property operation failed: {0}",
                  Box<model::BondPropertyError>);
TARVEX_ERROR_WRAP(AtomProperty, "atom property operation failed: {0}",
                  Box<model::AtomPropertyError>);

// Valence rows handed in by the caller (perception that reads the explicit
// and implicit valence of every atom).
TARVEX_ERROR_VARIANT(ValenceAssignmentLength,
                     "valence assignment field {field} has {actual} rows; expected {expected}",
                     (std::string_view, field), (std::uint64_t, actual), (std::uint64_t, expected));
TARVEX_ERROR_VARIANT(InvalidValenceRow, "invalid valence row for atom {atom}: {field}={value}",
                     (model::AtomId, atom), (std::string_view, field), (std::int32_t, value));

// The same checks as stereo perception words them.
TARVEX_ERROR_VARIANT(InvalidValence, "valence field {field} has {actual} rows, expected {atom_count}",
                     (std::string_view, field), (std::uint64_t, actual),
                     (std::uint64_t, atom_count));
TARVEX_ERROR_VARIANT(InvalidValenceValue,
                     "valence field {field} has invalid value {value} for atom {atom}",
                     (std::string_view, field), (model::AtomId, atom), (std::int32_t, value));

// Atom and bond ids checked against the topology.
TARVEX_ERROR_VARIANT(AtomOutOfRange, "atom {atom} is outside {atom_count} topology atoms",
                     (model::AtomId, atom), (std::uint64_t, atom_count));
TARVEX_ERROR_VARIANT(BondOutOfRange, "bond {bond} is outside {bond_count} topology bonds",
                     (model::BondId, bond), (std::uint64_t, bond_count));

}  // namespace tarvex::errors::kinds
