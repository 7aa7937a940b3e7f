// The coordinate section of a CX block and the number format it uses.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "model/coordinates.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smiles {

// Six significant digits in the manner of C's "%g" (1234567 gives
// "1.23457e+06", 1.50 gives "1.5"); zero as "0", negative zero as "-0";
// non-finite values as a Double property prints them.
std::string format_cx_number(double value);

// Atoms in output order separated by ";", each "x,y,z"; 2D conformers and
// 3D conformers that are not three-dimensional leave the third field empty,
// as does a z that prints as "0". Magnitudes below 1e-4 print as "0".
std::expected<std::string, SmilesError> write_cx_coordinates(const model::Conformer2D& conformer,
                                                             std::span<const std::uint64_t> order);
std::expected<std::string, SmilesError> write_cx_coordinates(const model::Conformer3D& conformer,
                                                             std::span<const std::uint64_t> order);

}  // namespace tarvex::smiles
