// Makers of the SMILES errors the writer raises, so that every writer step
// builds its errors the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

using WriterError = SmilesError;

// Raised when a stereo group cut down to one component is refused by the model's own check.
WriterError stereo_group_error(model::StereoGroupMemberError error);
WriterError model_error(std::string text);
// The index comes before the length, and both have the same type, so swapped arguments would still
// compile. Atom 12 in a topology of 10 atoms is reported as ("atom", 12, 10).
WriterError traversal_state_index_error(std::string_view array, std::uint64_t index,
                                        std::uint64_t length);
WriterError too_many_open_rings_error();
WriterError interrupted_error();
WriterError writer_numeric_error(errors::PropertyU32ReadError error);
WriterError atom_property_error(errors::AnyError error);
WriterError bond_property_error(errors::AnyError error);
WriterError property_kind_error(model::PropertyValueError error);
WriterError writer_canonical_invariant_error(std::string text);
WriterError writer_int_error(errors::PropertyI32ReadError error);
WriterError writer_ulong_error(errors::PropertyU64ReadError error);
WriterError writer_potential_stereo_error(errors::PotentialStereoError error);
WriterError writer_parser_stereo_order_error(errors::AnyError error);
WriterError writer_stereo_order_error(errors::StereoOrderError error);
WriterError writer_property_error(errors::AnyError error);
// Shared by several steps: bad `_ringStereoAtoms` entries, a failed ring search and a component
// whose rows do not form a topology. The text has to tell them apart.
WriterError writer_stereo_error(std::string text);
WriterError writer_valence_error(std::string text);
WriterError writer_kekulize_error(errors::KekulizeError error);
WriterError canonical_rank_error(std::string text);
WriterError unsupported_writer_error(std::string text);
// As with the traversal index error, the offending atom goes first and the count second.
WriterError root_atom_out_of_range_error(std::uint64_t atom, std::uint64_t atom_count);
WriterError writer_stereo_bond_error(model::BondPropertyError error);

}  // namespace tarvex::smiles
