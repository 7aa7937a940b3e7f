#include "conformers/embedding/initial_coordinates.hpp"

#include "conformers/embedding/input_error.hpp"

#include <cmath>
#include <ctime>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tarvex::conformers {
namespace {

std::size_t packed_index(std::size_t i, std::size_t j) {
  return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i;
}

std::int32_t processor_clock_seed() {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::clock()));
}

std::int32_t saturating_i32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

EmbeddingError zero_length_vector() {
  return EmbeddingError(EmbeddingError::Numeric{
      errors::EmbeddingNumericError(errors::EmbeddingNumericError::CannotNormalizeZeroLengthVector{})});
}

// Scales v to unit length.
bool normalize(std::span<double> v) {
  double sum = 0.0;
  for (const double x : v) sum += x * x;
  const double norm = std::sqrt(sum);
  if (!(norm >= 1e-16)) return false;
  for (double& x : v) x /= norm;
  return true;
}

}  // namespace

namespace {

// Lanes of one block of rows of the symmetric product; the lanes hold
// independent sums, so no lane ever mixes with another.
using EigenLanes = double __attribute__((vector_size(32)));
using EigenLanesAt = double __attribute__((vector_size(32), aligned(8)));
constexpr std::size_t kEigenLanes = 4;

// Rows i to i + 4 `Vectors` - 1 of z = A v, reading the rows' entries from
// the column j (the matrix being symmetric, row j holds them side by side).
template <std::size_t Vectors>
[[gnu::always_inline]] inline void eigen_rows(const double* square, std::size_t n, const double* v, double* z,
                                              std::size_t i) {
  EigenLanes sums[Vectors];
  for (std::size_t k = 0; k < Vectors; ++k) sums[k] = EigenLanes{0.0, 0.0, 0.0, 0.0};
  for (std::size_t j = 0; j < n; ++j) {
    const double* row = square + j * n + i;
    const EigenLanes vj = {v[j], v[j], v[j], v[j]};
    for (std::size_t k = 0; k < Vectors; ++k) {
      sums[k] += *reinterpret_cast<const EigenLanesAt*>(row + k * kEigenLanes) * vj;
    }
  }
  for (std::size_t k = 0; k < Vectors; ++k) *reinterpret_cast<EigenLanesAt*>(z + i + k * kEigenLanes) = sums[k];
}

// z = A v for the full symmetric n x n matrix `square`. Every z_i is the
// sum of A(i, j) v_j over j = 0, 1, ..., n - 1 added one term at a time in
// that order, as a plain row loop over the packed triangle forms it; only
// the rows go thirty-two at a time, then sixteen, eight and four for the
// rest (eigen_rows), so that that many independent chains of additions
// overlap and each v_j is spread over the lanes once for them all. No fused
// multiply-add in either build.
[[gnu::target_clones("avx2", "default")]] void eigen_matrix_times(const double* square, std::size_t n,
                                                                  const double* v, double* z) {
  std::size_t i = 0;
  for (; i + 8 * kEigenLanes <= n; i += 8 * kEigenLanes) eigen_rows<8>(square, n, v, z, i);
  if (i + 4 * kEigenLanes <= n) {
    eigen_rows<4>(square, n, v, z, i);
    i += 4 * kEigenLanes;
  }
  if (i + 2 * kEigenLanes <= n) {
    eigen_rows<2>(square, n, v, z, i);
    i += 2 * kEigenLanes;
  }
  if (i + kEigenLanes <= n) {
    eigen_rows<1>(square, n, v, z, i);
    i += kEigenLanes;
  }
  for (; i < n; ++i) {
    const double* row = square + i * n;
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) sum += row[j] * v[j];
    z[i] = sum;
  }
}

// One pair's squared distance from its draw, stored in `q_entry` and added
// to the running total, the row's own sum and the column's sum, in that
// order: the plain walk and the vector walk's single steps share it.
[[gnu::always_inline]] inline void add_squared_distance(double lower, double draw, double width, double& q_entry,
                                                        double& sum_squares, double& own, double& centred_entry) {
  const double d = lower + draw * width;
  const double square = d * d;
  q_entry = square;
  sum_squares += square;
  own += square;
  centred_entry += square;
}

// The squared random distances of the packed triangle into q, row after
// row, with the row sums of the squares in `centred` and their total
// returned, each sum adding its squares in the order of the walk (the
// comment in metric_matrix_coordinates).
double draw_squared_distances(std::size_t n, const double* lowers, const double* widths, MinstdGenerator& random,
                              double* draws, double* q, double* centred) {
  double sum_squares = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = i * (i + 1) / 2;
    random.fill_uniform(draws, i);
    double own = 0.0;
    for (std::size_t j = 0; j < i; ++j) {
      add_squared_distance(lowers[row + j], draws[j], widths[row + j], q[row + j], sum_squares, own, centred[j]);
    }
    q[row + i] = 0.0;
    centred[i] = own;
  }
  return sum_squares;
}

#if defined(__x86_64__)

// draw_squared_distances for processors with AVX2: the four draws of each
// block of pairs come straight from the state in one set of 64-bit lanes
// (MinstdGenerator::fill_uniform tells how the folds reduce the products)
// and go to their pairs without a trip through memory; a row's last pairs
// past its blocks take single steps, as the fill would. The same draws in
// the same order, the same operations on each pair, and every sum still a
// chain of single additions, so the values are those of the plain walk.
[[gnu::target("avx2")]] double draw_squared_distances_avx2(std::size_t n, const double* lowers,
                                                           const double* widths, MinstdGenerator& random,
                                                           double* q, double* centred) {
  const __m256i steps = _mm256_set_epi64x(MinstdGenerator::kStep4, MinstdGenerator::kStep3,
                                          MinstdGenerator::kStep2, MinstdGenerator::kStep1);
  const __m256i modulus = _mm256_set1_epi64x(MinstdGenerator::kModulus);
  // The low halves of the four 64-bit lanes.
  const __m256i low_halves = _mm256_set_epi32(7, 5, 3, 1, 6, 4, 2, 0);
  const __m128i one = _mm_set1_epi32(1);
  const __m256d range = _mm256_set1_pd(2147483646.0);
  std::uint32_t& state = random.state_ref();
  double sum_squares = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = i * (i + 1) / 2;
    double own = 0.0;
    std::size_t j = 0;
    for (; j + 4 <= i; j += 4) {
      __m256i steps_on = _mm256_mul_epu32(_mm256_set1_epi64x(state), steps);
      for (int fold = 0; fold < 2; ++fold) {
        steps_on = _mm256_add_epi64(_mm256_and_si256(steps_on, modulus), _mm256_srli_epi64(steps_on, 31));
      }
      const __m128i drawn = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(steps_on, low_halves));
      state = static_cast<std::uint32_t>(_mm_extract_epi32(drawn, 3));
      const __m256d draws = _mm256_div_pd(_mm256_cvtepi32_pd(_mm_sub_epi32(drawn, one)), range);
      const __m256d d = _mm256_add_pd(_mm256_loadu_pd(lowers + row + j),
                                      _mm256_mul_pd(draws, _mm256_loadu_pd(widths + row + j)));
      const __m256d squares = _mm256_mul_pd(d, d);
      _mm256_storeu_pd(q + row + j, squares);
      _mm256_storeu_pd(centred + j, _mm256_add_pd(_mm256_loadu_pd(centred + j), squares));
      alignas(32) double lanes[4];
      _mm256_store_pd(lanes, squares);
      for (const double square : lanes) {
        sum_squares += square;
        own += square;
      }
    }
    for (; j < i; ++j) {
      add_squared_distance(lowers[row + j], random.uniform(), widths[row + j], q[row + j], sum_squares, own,
                           centred[j]);
    }
    q[row + i] = 0.0;
    centred[i] = own;
  }
  return sum_squares;
}

bool draws_have_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  return avx2;
}

#endif

}  // namespace

std::expected<bool, EmbeddingError> power_eigen_solver(std::vector<double>& packed, std::size_t n,
                                                       std::size_t k, std::span<double> eigenvalues,
                                                       std::span<double> eigenvectors,
                                                       std::int32_t seed) {
  std::vector<double> square;
  return power_eigen_solver(packed, n, k, eigenvalues, eigenvectors, seed, square);
}

std::expected<bool, EmbeddingError> power_eigen_solver(std::vector<double>& packed, std::size_t n,
                                                       std::size_t k, std::span<double> eigenvalues,
                                                       std::span<double> eigenvectors,
                                                       std::int32_t seed, std::vector<double>& square) {
  if (k == 0) return false;
  if (seed < 1) seed = processor_clock_seed();
  // The iteration runs on the full matrix, whose rows are contiguous; the
  // packed triangle keeps the deflated values the caller is given back.
  square.resize(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = i * (i + 1) / 2;
    for (std::size_t j = 0; j <= i; ++j) {
      square[i * n + j] = packed[row + j];
      square[j * n + i] = packed[row + j];
    }
  }
  std::vector<double> v(n);
  std::vector<double> z(n);
  std::uint32_t chain = static_cast<std::uint32_t>(seed);
  bool all_settled = true;
  for (std::size_t e = 0; e < k; ++e) {
    chain += static_cast<std::uint32_t>(e);
    std::int32_t pair_seed = static_cast<std::int32_t>(chain);
    if (pair_seed < 1) pair_seed = processor_clock_seed() + 1;
    MinstdGenerator random(static_cast<std::uint32_t>(pair_seed) % 2147483647U);
    for (double& x : v) x = random.uniform();
    if (!normalize(v)) return std::unexpected(zero_length_vector());

    double previous = -1e10;
    double lambda = 0.0;
    bool settled = false;
    for (int step = 0; step < 1000; ++step) {
      eigen_matrix_times(square.data(), n, v.data(), z.data());
      std::size_t largest = 0;
      for (std::size_t i = 1; i < n; ++i) {
        if (std::fabs(z[i]) > std::fabs(z[largest])) largest = i;
      }
      lambda = z[largest];
      if (!(std::fabs(lambda) >= 1e-10)) return false;
      for (std::size_t i = 0; i < n; ++i) v[i] = z[i] / lambda;
      if (std::fabs(lambda - previous) < 0.001) {
        settled = true;
        break;
      }
      previous = lambda;
    }
    // An iteration that runs out of steps keeps its estimate: the axes of a
    // large molecule, whose leading eigenvalues lie close together, settle
    // slowly to the absolute tolerance, yet after 1000 steps they are close
    // enough for a starting geometry that the minimisation refines. Leaving
    // the pair at 0 instead would count as a zero eigenvalue and fail every
    // attempt of such a molecule.
    all_settled = all_settled && settled;
    if (!normalize(v)) return std::unexpected(zero_length_vector());
    eigenvalues[e] = lambda;
    for (std::size_t i = 0; i < n; ++i) eigenvectors[e * n + i] = v[i];
    // Each entry and its mirror get the same value: the factor of the row
    // (the larger index) first, as the packed triangle forms it.
    for (std::size_t i = 0; i < n; ++i) {
      const double scaled = v[i] * lambda;
      const std::size_t row = i * (i + 1) / 2;
      for (std::size_t j = 0; j <= i; ++j) {
        packed[row + j] -= scaled * v[j];
        square[i * n + j] = packed[row + j];
        square[j * n + i] = packed[row + j];
      }
    }
  }
  return true;
}

std::expected<bool, EmbeddingError> metric_matrix_coordinates(std::span<double> points,
                                                              std::size_t point_count,
                                                              std::size_t dimension,
                                                              std::span<const double> bounds,
                                                              const MetricMatrixSettings& settings,
                                                              MinstdGenerator& random,
                                                              MetricMatrixScratch& scratch) {
  const std::size_t n = point_count;
  if (bounds.size() != n * n) {
    return std::unexpected(input_error("Wrong size metric matrix"));
  }
  const std::size_t packed_size = n * (n + 1) / 2;
  // Squared random distances straight away: the distances themselves are
  // read only through their squares.
  //
  // The row sums of the squares grow with the draws: row i takes its
  // entries left of the diagonal while the draws walk row i, and those
  // right of it, (j, i) for j > i, as the later rows come, so each sum
  // still adds its entries in column order. (The diagonal's 0 adds nothing
  // to a sum of squares.)
  std::vector<double>& q = scratch.distances;
  q.resize(packed_size);
  std::vector<double>& centred = scratch.centred;
  centred.assign(n, 0.0);
  // The pairs' lower bounds and widths in draw order, made once per bounds
  // matrix: the upper bounds lie down a column of the matrix, one cache line
  // per pair.
  if (scratch.packed_from != bounds.data() || scratch.packed_lower.size() != packed_size) {
    scratch.packed_lower.resize(packed_size);
    scratch.packed_width.resize(packed_size);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t row = i * (i + 1) / 2;
      for (std::size_t j = 0; j < i; ++j) {
        scratch.packed_lower[row + j] = bounds[i * n + j];
        scratch.packed_width[row + j] = bounds[j * n + i] - bounds[i * n + j];
      }
    }
    scratch.packed_from = bounds.data();
  }
  const double* lowers = scratch.packed_lower.data();
  const double* widths = scratch.packed_width.data();
  std::vector<double>& draws = scratch.draws;
  draws.resize(n);
#if defined(__x86_64__)
  const double sum_squares =
      draws_have_avx2() ? draw_squared_distances_avx2(n, lowers, widths, random, q.data(), centred.data())
                        : draw_squared_distances(n, lowers, widths, random, draws.data(), q.data(), centred.data());
#else
  const double sum_squares =
      draw_squared_distances(n, lowers, widths, random, draws.data(), q.data(), centred.data());
#endif
  const double nd = static_cast<double>(n);
  const double mean = sum_squares / (nd * nd);
  for (std::size_t i = 0; i < n; ++i) {
    centred[i] = centred[i] / nd - mean;
    if (n > 3 && centred[i] < 0.001) return false;
  }
  std::vector<double>& metric = scratch.metric;
  metric.resize(packed_size);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      const std::size_t index = packed_index(i, j);
      metric[index] = 0.5 * (centred[i] + centred[j] - q[index]);
    }
  }

  const std::size_t k = dimension < n ? dimension : n;
  scratch.eigenvalues.assign(dimension, 0.0);
  scratch.eigenvectors.assign(dimension * n, 0.0);
  auto solved = power_eigen_solver(metric, n, k, scratch.eigenvalues, scratch.eigenvectors,
                                   saturating_i32(mean * nd), scratch.square);
  if (!solved) return std::unexpected(std::move(solved.error()));

  bool negative = false;
  std::uint32_t zeros = 0;
  for (double& lambda : scratch.eigenvalues) {
    if (lambda > 0.001) {
      lambda = std::sqrt(lambda);
    } else if (std::fabs(lambda) < 0.001) {
      lambda = 0.0;
      ++zeros;
    } else {
      negative = true;
    }
  }
  if (negative && !settings.rand_neg_eig) return false;
  if (n > 3 && zeros >= settings.num_zero_fail) return false;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < dimension; ++j) {
      const double lambda = scratch.eigenvalues[j];
      points[i * dimension + j] =
          lambda >= 0.0 ? lambda * scratch.eigenvectors[j * n + i] : 1.0 - 2.0 * random.uniform();
    }
  }
  return true;
}

std::expected<double, EmbeddingError> random_box_side(double box_size_mult) {
  const double side = box_size_mult > 0.0 ? 5.0 * box_size_mult : -box_size_mult;
  if (!(side > 0.0) || !std::isfinite(side)) {
    return std::unexpected(
        input_error("random coordinate box size must be positive and finite"));
  }
  return side;
}

std::expected<void, EmbeddingError> random_box_coordinates(std::span<double> points,
                                                           std::size_t point_count,
                                                           std::size_t dimension, double side,
                                                           const CoordinateMap* coord_map,
                                                           MinstdGenerator& random) {
  for (std::size_t i = 0; i < point_count * dimension; ++i) points[i] = (random.uniform() - 0.5) * side;
  if (coord_map == nullptr) return {};
  for (const auto& [atom, place] : *coord_map) {
    if (atom < 0) {
      return std::unexpected(input_error("negative coordinate map index"));
    }
    if (static_cast<std::size_t>(atom) >= point_count) {
      return std::unexpected(input_error("coordinate map index out of range"));
    }
    if (dimension < 3) {
      return std::unexpected(input_error("point dimension less than three"));
    }
    double* point = &points[static_cast<std::size_t>(atom) * dimension];
    point[0] = place.x;
    point[1] = place.y;
    point[2] = place.z;
    for (std::size_t c = 3; c < dimension; ++c) point[c] = 0.0;
  }
  return {};
}

}  // namespace tarvex::conformers
