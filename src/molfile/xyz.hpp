// XYZ files: a count line, a comment line and one "element x y z" line per
// atom. The reader builds atoms and one 3D conformer and infers no bonds;
// the writer writes the atoms with one chosen conformer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "molfile/xyz_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::molfile {

struct XyzWriteParams {
  // None: the first conformer (in stored order when one is recorded).
  std::optional<std::uint64_t> conformer_id;
  // Digits after the point; at most 65530.
  std::uint32_t precision = 6;
  friend bool operator==(const XyzWriteParams&, const XyzWriteParams&) = default;
};

// The blocks of a molecule read from XYZ text.
struct XyzBlocks {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
};

// Reads XYZ text. The comment line becomes "_FileComments" when atoms were
// read and it is not empty.
std::expected<XyzBlocks, errors::XyzReadError> read_xyz_block(std::string_view text);

// One coordinate field: only digits and "+,-." are accepted ("1e-3", "nan"
// are refused); the value is that of its longest leading decimal number.
std::expected<double, errors::XyzReadError> parse_xyz_coordinate(std::string_view field,
                                                                 std::uint64_t line);

// The XYZ text of the atoms with the chosen conformer; empty without any.
// The comment line holds the "_Name" property, else the name; one that
// would not read back as written (holding a line feed, ending in a carriage
// return) is refused with `UnwritableText`.
std::expected<std::string, errors::XyzWriteError> write_xyz_block(
    std::span<const model::Atom> atoms, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const XyzWriteParams& params);

}  // namespace tarvex::molfile
