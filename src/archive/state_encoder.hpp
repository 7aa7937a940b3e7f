// Writing the NativeStateV2 section: one `MoleculeState` record in the wire
// codec, streamed straight from the molecule's blocks.
//
// Field by field: the atom rows as 20-field `AtomRecord`s, the bond rows as
// `BondRecord`s (stereo atoms as a pair, or as a list when there are neither
// zero nor two), the 2D and 3D conformers with their text properties in key
// order, the source dimension and conformer order, the substance groups as
// 24-field `SGroup` records, the stereo groups, then the molecule's name,
// property rows, SD data fields and SD property lists. Property stores travel
// as rows in key order; every typed value as a `Value` whose payload is the
// packed compact form.
#pragma once

#include <string>

#include "archive/wire_codec.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::archive {

// Writes the record (header 0x98 and its twelve fields). Returns an empty
// text, or the fault that stopped the writer (a property store whose key
// order names a key its value map lacks).
std::string encode_molecule_state(WireWriter& writer, const model::TopologyBlock& topology,
                                  const model::CoordinateBlock& coordinates,
                                  const model::MoleculeProperties& properties);

// One typed value as an archive `Value`: 0x82, the variant, the packed
// payload.
void write_property_value(WireWriter& writer, const model::PropertyValue& value);

}  // namespace tarvex::archive
