// The starting coordinates of one embedding iteration, before any force
// field has touched them.
//   - Metric matrix: a random distance between every lower and upper bound,
//     the squared distances turned into the matrix of inner products about
//     the centroid (the Crippen-Havel metric matrix), and the D largest
//     eigenpairs of that matrix, found by power iteration with deflation,
//     as the coordinate axes. It fails (and the iteration is retried) when
//     the centroid lies too close to an atom, or when the spectrum has
//     negative or zero eigenvalues that the settings do not tolerate.
//   - Random box: every coordinate uniform in a cube around the origin, the
//     atoms of a coordinate map put at their mapped places.
// Matrices are packed lower triangles with the diagonal, element (i, j),
// j <= i, at i (i + 1) / 2 + j. Points are one flat list, coordinate c of
// point p at p * dimension + c.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "conformers/conformer_errors.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/embedding/random_source.hpp"
#include "core/geometry/geometry.hpp"

namespace tarvex::conformers {

using errors::EmbeddingError;

// The D largest-magnitude eigenpairs of the packed symmetric matrix of
// size n, which the solver consumes. `eigenvalues` gets k values and
// `eigenvectors` k rows of n. A pair whose iteration runs out of its 1000
// steps keeps its estimate; the pairs after a vanishing eigenvalue stay 0.
// A seed below 1 is replaced by the processor clock. Answers whether all k
// pairs converged.
std::expected<bool, EmbeddingError> power_eigen_solver(std::vector<double>& packed, std::size_t n,
                                                       std::size_t k, std::span<double> eigenvalues,
                                                       std::span<double> eigenvectors,
                                                       std::int32_t seed);
// The same with the caller's buffer for the full matrix the iteration runs
// on (n x n values, kept between calls).
std::expected<bool, EmbeddingError> power_eigen_solver(std::vector<double>& packed, std::size_t n,
                                                       std::size_t k, std::span<double> eigenvalues,
                                                       std::span<double> eigenvectors,
                                                       std::int32_t seed, std::vector<double>& square);

// The settings of the metric-matrix start.
struct MetricMatrixSettings {
  bool rand_neg_eig = true;
  std::uint32_t num_zero_fail = 1;
};

// Scratch buffers one embedding call reuses from iteration to iteration. It
// keeps a packed copy of the bounds matrix it was last used with, known by
// its address: one scratch serves one bounds matrix that does not change.
struct MetricMatrixScratch {
  std::vector<double> distances;
  std::vector<double> metric;
  std::vector<double> eigenvalues;
  std::vector<double> eigenvectors;
  std::vector<double> centred;
  std::vector<double> square;
  std::vector<double> draws;
  std::vector<double> packed_lower;
  std::vector<double> packed_width;
  const double* packed_from = nullptr;
};

// `bounds` is the n x n row-major bounds block (lower bound of i > j at
// (i, j), upper at (j, i)) with n = point count. Answers whether the start
// was drawn; false leaves `points` unspecified.
std::expected<bool, EmbeddingError> metric_matrix_coordinates(std::span<double> points,
                                                              std::size_t point_count,
                                                              std::size_t dimension,
                                                              std::span<const double> bounds,
                                                              const MetricMatrixSettings& settings,
                                                              MinstdGenerator& random,
                                                              MetricMatrixScratch& scratch);

// The side of the random box: 5 x the factor when it is positive, else its
// magnitude; neither positive nor finite gives the `Input` error.
std::expected<double, EmbeddingError> random_box_side(double box_size_mult);

std::expected<void, EmbeddingError> random_box_coordinates(std::span<double> points,
                                                           std::size_t point_count,
                                                           std::size_t dimension, double side,
                                                           const CoordinateMap* coord_map,
                                                           MinstdGenerator& random);

}  // namespace tarvex::conformers
