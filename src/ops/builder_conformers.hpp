// A service beside the operations: the conformer table of a molecule under
// construction.
//
// The builder table hands every new conformer the smallest id its dimension
// does not use yet (2D and 3D ids are counted apart), refuses coordinates
// that do not fit the atoms, and records the order in which 2D and 3D
// conformers arrived so that "the" conformer of the built molecule is the
// first one given.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "errors/error_type.hpp"
#include "model/coordinates.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

// The conformers of a molecule being built. The order holds one
// `model::kConformerOrder2D` / `kConformerOrder3D` marker per conformer in
// insertion order; it is absent once 2D and 3D conformers were present
// together without one.
struct BuilderConformerTable {
  std::vector<model::Conformer2D> conformers_2d;
  std::vector<model::Conformer3D> conformers_3d;
  std::optional<std::vector<std::uint8_t>> source_conformer_order;
  std::uint64_t atom_count = 0;
};

// Coordinate rows offered to the table; the alternative is the dimension.
using BuilderPoints2D = std::vector<std::array<double, 2>>;
using BuilderPoints3D = std::vector<std::array<double, 3>>;
using BuilderConformerRows = std::variant<BuilderPoints2D, BuilderPoints3D>;

// Appends a conformer (empty property map; 3D conformers flagged 3D) and
// returns its id. Fails with InvalidCoordinates (RowCount, or
// NonFiniteCoordinate naming the first bad row and axis) and leaves the table
// unchanged; the offered rows are consumed either way.
std::expected<std::uint64_t, OperationError> add_conformer_to_builder(BuilderConformerTable& table,
                                                                      BuilderConformerRows rows);

// The row-count refusal `add_conformer_to_builder` gives rows of
// `row_count` points of a dimension (3D when `three_d`), or nothing when the
// count fits: lets a caller refuse a long input before reading it.
std::optional<OperationError> builder_row_count_refusal(const BuilderConformerTable& table,
                                                        bool three_d, std::uint64_t row_count);

}  // namespace tarvex::ops
