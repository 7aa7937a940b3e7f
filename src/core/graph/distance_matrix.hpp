// Distance matrices of a molecule's atoms.
//
// - `topological_distance_matrix`: the length of the shortest bond path
//   between every pair of atoms, each bond weighing 1 or, with bond orders,
//   1 / order (aromatic 2/3); atom weights 6 / Z may replace the diagonal.
//   Pairs in different fragments hold `kUnreachableDistance`.
// - `floyd_warshall_with_predecessors`: the all-pairs relaxation behind it,
//   which also gives a predecessor matrix from which each shortest path is
//   read back (`path_from_predecessors`).
// - `conformer_distance_matrix`: Euclidean distances in one 3D conformer.
//
// Matrices are dense and row-major; the relaxation is cubic in the atom count
// and callers that need a matrix repeatedly cache it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "errors/core_errors.hpp"
#include "model/atom.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

// The distance of two atoms that no bond path joins.
inline constexpr double kUnreachableDistance = 100000000.0;

// A square matrix of `dimension` rows, row-major.
struct DenseMatrix {
  std::vector<double> values;
  std::uint64_t dimension = 0;

  [[nodiscard]] double at(std::uint64_t row, std::uint64_t column) const {
    return values[static_cast<std::size_t>(row * dimension + column)];
  }
  friend bool operator==(const DenseMatrix&, const DenseMatrix&) = default;
};

struct DistanceMatrixParams {
  // Weigh each bond by 1 / its order instead of 1.
  bool use_bond_order = false;
  // Put 6 / atomic number on the diagonal (+infinity for a dummy atom).
  bool use_atom_weights = false;
  friend bool operator==(const DistanceMatrixParams&, const DistanceMatrixParams&) = default;
};

struct DistanceMatrix3dParams {
  // The 3D conformer to measure; absent: the first stored one.
  std::optional<std::uint64_t> conformer_id;
  bool use_atom_weights = false;
  friend bool operator==(const DistanceMatrix3dParams&, const DistanceMatrix3dParams&) = default;
};

// Rows and columns follow the atoms in index order. A bond of order
// ThreeCenter, DativeLeft, DativeRight or Other fails with
// UnsupportedBondOrder when bond orders are used, unless it is aromatic.
std::expected<DenseMatrix, errors::MatrixError> topological_distance_matrix(
    const model::TopologyBlock& topology, const DistanceMatrixParams& params);

// Replaces `distances` (dimension x dimension, row-major) by the shortest
// distances over the rows listed in `order` and returns the predecessor
// matrix: entry (i, j) is the atom before j on a shortest path from i, or -1
// when i = j or no path is known. A shorter path replaces an entry only when
// strictly shorter, so of equally short paths the first found stays. Entries
// of `order` at or beyond the dimension are ignored. A list that does not
// hold dimension x dimension values fails like an overflowing dimension.
std::expected<std::vector<std::int32_t>, errors::MatrixError> floyd_warshall_with_predecessors(
    std::uint64_t dimension, std::span<double> distances, std::span<const std::uint64_t> order);

// The path from `from` to `to` read back through the predecessor matrix:
// `from` ... `to`, or only the atoms back to the first missing predecessor
// when no path is recorded (the list then does not start with `from`).
std::vector<std::uint64_t> path_from_predecessors(std::span<const std::int32_t> predecessors,
                                                  std::uint64_t dimension, std::uint64_t from,
                                                  std::uint64_t to);

// Distances between the atoms in the chosen 3D conformer (the first stored
// one whose id matches, or the first stored one). A conformer without one
// row per atom fails with InvalidCoordinates.
std::expected<DenseMatrix, errors::MatrixError> conformer_distance_matrix(
    std::span<const model::Atom> atoms, std::span<const model::Conformer3D> conformers,
    const DistanceMatrix3dParams& params);

}  // namespace tarvex::core
