// Stored CIP labels read back from property stores: the descriptor code of
// "_CIPCode" and the neighbour order of "_CIPNeighborOrder".
//
// The neighbour order is stored either as an IntVector, whose entries must
// be non-negative, or as a String holding a JSON array of unsigned 32-bit
// integers (whitespace allowed), the form the CIP labeller writes.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "model/errors.hpp"
#include "model/molecule_properties.hpp"
#include "model/property_value.hpp"

namespace tarvex::model {

// The descriptor of a stored "_CIPCode" value: a String naming one of the
// twelve codes; Property for another kind, InvalidStoredDescriptor for any
// other text.
std::expected<CipDescriptor, CipPropertyError> parse_stored_cip_descriptor(
    const PropertyValue& value);

// The entries of a stored "_CIPNeighborOrder" value. A negative IntVector
// entry is InvalidNeighborOrder with the entry's decimal text and the reason
// "out of range integral type conversion attempted"; a String that is not a
// JSON array of unsigned 32-bit integers is InvalidNeighborOrder with the text
// and the reader's message, which ends " at line {} column {}"; any other
// kind is Property (expected IntVector).
std::expected<std::vector<std::uint32_t>, CipPropertyError> parse_cip_neighbor_order(
    const PropertyValue& value);

}  // namespace tarvex::model
