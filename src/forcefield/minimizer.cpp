#include "forcefield/minimizer.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "base/interrupt.hpp"
#include "base/thread_rows.hpp"

namespace tarvex::forcefield {

namespace {

constexpr double kMaxStepFactor = 100.0;
constexpr double kSufficientDecrease = 1e-4;
constexpr double kMinRelativeStep = 1e-7;
constexpr double kPositionTolerance = 1.2e-7;
constexpr double kCurvatureThreshold = 3e-8;
constexpr int kMaxTrialPoints = 1000;

double bfgs_dot(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

// Largest |v_i| relative to max(|x_i|, 1) (with the lanes below).
double bfgs_relative_max(const std::vector<double>& v, const std::vector<double>& x);

// The squared length of a search direction and its slope along the
// gradient, each summed in increasing i. Out of line so that the sums stay
// in registers: the callers keep their results across evaluations, which
// no register survives, and would otherwise add to them in memory.
struct BfgsStepSums {
  double norm_square = 0.0;
  double slope = 0.0;
};

[[gnu::noinline]] BfgsStepSums bfgs_step_sums(const std::vector<double>& dir, const std::vector<double>& grad) {
  double norm_square = 0.0;
  double slope = 0.0;
  for (std::size_t i = 0; i < dir.size(); ++i) {
    norm_square += dir[i] * dir[i];
    slope += dir[i] * grad[i];
  }
  return {norm_square, slope};
}

// What bfgs_change_sums (with the lanes below) takes in one pass: the
// convergence measure and the three sums of the update's curvature test.
struct BfgsChangeSums {
  double grad_test = 0.0;
  double fac = 0.0;
  double sum_diff = 0.0;
  double sum_dir = 0.0;
};

BfgsChangeSums bfgs_change_sums(const std::vector<double>& grad, const std::vector<double>& x,
                                const std::vector<double>& dir, std::vector<double>& grad_diff);

// The gradient of the first trial point, taken with its energy in one walk
// over the term lists when the search expects to accept that point (as it
// does at nearly every step of a minimisation that has settled on its
// path): `ready` tells that the accepted point is that trial and `grad`
// holds its gradient, scaled by `scale`; `first_accepted` that the search
// accepted its first trial, with or without the gradient.
struct BfgsTrialGradient {
  std::vector<double> grad;
  double scale = 0.0;
  bool wanted = false;
  bool ready = false;
  bool first_accepted = false;
};

// Moves from x along dir until the energy decreases enough; writes the
// accepted point (or x when the step shrinks below its floor) into x_new.
std::expected<double, KernelError> bfgs_line_search(ForceField& field, const std::vector<double>& x,
                                                    double energy, const std::vector<double>& grad,
                                                    std::vector<double>& dir, double max_step,
                                                    std::vector<double>& x_new, BfgsTrialGradient& ahead,
                                                    OnInterrupt on_interrupt) {
  ahead.ready = false;
  ahead.first_accepted = false;
  const std::size_t n = x.size();
  // The two sums side by side, each in its own order: the slope is taken
  // again when the direction is scaled.
  const BfgsStepSums sums = bfgs_step_sums(dir, grad);
  double slope = sums.slope;
  const double norm = std::sqrt(sums.norm_square);
  if (norm > max_step) {
    for (double& v : dir) v *= max_step / norm;
    slope = bfgs_dot(dir, grad);
  }
  if (!(slope < 0.0)) return std::unexpected(KernelError::OptimizerBadDirection{});
  const double lambda_min = kMinRelativeStep / bfgs_relative_max(dir, x);
  if (lambda_min > 1.0) {
    x_new = x;
    return energy;
  }
  double lambda = 1.0;
  double lambda2 = 0.0;
  double energy2 = 0.0;
  for (int trial = 0;; ++trial) {
    // A search that backtracks for long is as slow as many iterations.
    if (trial > 0 && on_interrupt == OnInterrupt::Fail && interrupt_requested()) {
      return std::unexpected(KernelError::Interrupted{});
    }
    for (std::size_t i = 0; i < n; ++i) x_new[i] = x[i] + lambda * dir[i];
    std::expected<double, KernelError> trial_energy;
    bool with_gradient = false;
    if (trial == 0 && ahead.wanted) {
      // A failure here is left to the plain evaluations, which report it
      // where the minimiser always has.
      if (auto both = force_field_calc_energy_and_grad_at(field, x_new, ahead.grad)) {
        trial_energy = both->energy;
        ahead.scale = both->scale;
        with_gradient = true;
      }
    }
    if (!with_gradient) trial_energy = force_field_calc_energy_at(field, x_new);
    if (!trial_energy) return trial_energy;
    const double e_new = *trial_energy;
    if (e_new - energy <= kSufficientDecrease * lambda * slope) {
      ahead.ready = with_gradient;
      ahead.first_accepted = trial == 0;
      return e_new;
    }
    double lambda_trial = 0.0;
    if (trial == 0) {
      lambda_trial = -slope / (2.0 * (e_new - energy - slope));
    } else {
      const double r1 = e_new - energy - lambda * slope;
      const double r2 = energy2 - energy - lambda2 * slope;
      const double a = (r1 / (lambda * lambda) - r2 / (lambda2 * lambda2)) / (lambda - lambda2);
      const double b =
          (-lambda2 * r1 / (lambda * lambda) + lambda * r2 / (lambda2 * lambda2)) / (lambda - lambda2);
      if (a == 0.0) {
        lambda_trial = -slope / (2.0 * b);
      } else {
        const double disc = b * b - 3.0 * a * slope;
        if (disc < 0.0) {
          lambda_trial = 0.5 * lambda;
        } else if (b <= 0.0) {
          lambda_trial = (-b + std::sqrt(disc)) / (3.0 * a);
        } else {
          lambda_trial = -slope / (b + std::sqrt(disc));
        }
      }
      lambda_trial = std::min(lambda_trial, 0.5 * lambda);
    }
    if (trial + 1 >= kMaxTrialPoints) return std::unexpected(KernelError::OptimizerBadDirection{});
    lambda2 = lambda;
    energy2 = e_new;
    lambda = std::max(lambda_trial, 0.1 * lambda);
    if (lambda < lambda_min) {
      x_new = x;
      return energy;
    }
  }
}

// The minimiser's working rows, kept with the thread between calls: the
// inverse Hessian of a drug-sized molecule in four dimensions is a few
// hundred kilobytes, which a fresh allocation per call would have the
// kernel hand out, fault in and zero again every time.
struct BfgsRows {
  std::vector<double> hessian;
  std::vector<double> grad;
  std::vector<double> dir;
  std::vector<double> x_new;
  std::vector<double> grad_diff;
  std::vector<double> hess_diff;
  std::vector<double> a_dir;
  std::vector<double> b_hess;
  std::vector<double> fae_u;
  std::vector<double> partial;
  BfgsTrialGradient ahead;
  // Larger than the shared limit: the triangle of a 200-atom molecule in
  // four dimensions (320,400 entries) stays with the thread.
  void release_large_rows() {
    constexpr std::size_t kKeptHessianEntries = std::size_t{1} << 19;
    if (hessian.capacity() > kKeptHessianEntries) std::vector<double>().swap(hessian);
    release_if_large(grad, dir, x_new, grad_diff, hess_diff, a_dir, b_hess, fae_u, partial, ahead.grad);
  }
};

// The inverse Hessian is symmetric, its entry (i, j) and its mirror being
// the same value (each formed with the factor of the smaller index first),
// so the passes keep only its lower triangle, packed row after row (row m
// holds entries 0 to m and starts at m (m + 1) / 2, so that a pass streams
// through one block of memory half the size of the square), and walk it
// one row at a time, each entry read once: the update forms each entry once, and a
// product takes from row m both the entries of row m's own sum (j <= m)
// and, as mirrors, the entries that row m adds to the sums of the rows
// above it (j < m). The product of row i with v is defined as four
// partial sums over the entries j = 0, 1, 2, 3 mod 4 in increasing j, the
// entries past the last multiple of four added to the first, then
// (s0 + s1) + (s2 + s3); the row walk forms every partial sum in that same
// order (row i's own entries come at row i, its mirrored ones from the
// rows below in increasing order), so the results are those of the full
// matrix row by row, bit for bit. Four doubles at a time, built twice, for
// AVX2 and for the baseline instruction set, with no fused multiply-add in
// either.
using BfgsLanes = double __attribute__((vector_size(32)));
// The same lanes read from and written to any double (rows, unlike the
// vectors, start wherever their index puts them); vectors of doubles may
// alias doubles.
using BfgsLanesAt = double __attribute__((vector_size(32), aligned(8)));
constexpr std::size_t kBfgsLanes = 4;

// Eight doubles, for the group walks of processors with 512-bit vectors:
// two blocks of four entries side by side, every operation on them the
// one the two blocks would get apart.
using BfgsWide = double __attribute__((vector_size(64)));
using BfgsWideAt = double __attribute__((vector_size(64), aligned(8)));
constexpr std::size_t kBfgsWide = 8;

inline BfgsWideAt& bfgs_wide(double* p) { return *reinterpret_cast<BfgsWideAt*>(p); }
inline const BfgsWideAt& bfgs_wide(const double* p) { return *reinterpret_cast<const BfgsWideAt*>(p); }

// The width a group walk hands its block step.
using BfgsNarrowStep = std::integral_constant<std::size_t, kBfgsLanes>;
using BfgsWideStep = std::integral_constant<std::size_t, kBfgsWide>;

inline BfgsLanesAt& bfgs_lanes(double* p) { return *reinterpret_cast<BfgsLanesAt*>(p); }
inline const BfgsLanesAt& bfgs_lanes(const double* p) {
  return *reinterpret_cast<const BfgsLanesAt*>(p);
}

// Where row m of the packed lower triangle starts.
inline std::size_t bfgs_row(std::size_t m) { return m * (m + 1) / 2; }

// The partial sum entry `index` belongs to.
inline std::size_t bfgs_partial(std::size_t index, std::size_t body) {
  return index < body ? index % kBfgsLanes : 0;
}

// The close of row m's part of a product once its entries from j on hold
// their final values and `own` the lane sums of the blocks before j: the
// entries j to m - 1 added to their mirrors one at a time, then row m's own
// sums finished (a whole block when m closes one, else one entry at a time)
// and written to the partial-sum rows.
[[gnu::always_inline]] inline void bfgs_close_row(const double* row, std::size_t n, std::size_t m,
                                                  std::size_t j, BfgsLanes own, const double* v,
                                                  double* mirrors, double* partial) {
  const std::size_t body = n - n % kBfgsLanes;
  const double v_m = v[m];
  for (std::size_t k = j; k < m; ++k) mirrors[k] = mirrors[k] + row[k] * v_m;
  if (j + kBfgsLanes <= m + 1) {
    own += bfgs_lanes(row + j) * bfgs_lanes(v + j);
    j += kBfgsLanes;
  }
  double sums[kBfgsLanes] = {own[0], own[1], own[2], own[3]};
  for (; j <= m; ++j) {
    const std::size_t k = bfgs_partial(j, body);
    sums[k] = sums[k] + row[j] * v[j];
  }
  for (std::size_t k = 0; k < kBfgsLanes; ++k) partial[k * n + m] = sums[k];
}

// Row m (entries 0 to m) of the lower triangle into the four partial-sum
// rows `partial` (partial sum k of row i at k * n + i): row m's own sums
// start here, and every row j < m gains entry (m, j) times v_m. Each block
// of four entries is read once for both.
[[gnu::always_inline]] inline void bfgs_scatter_row(const double* row, std::size_t n, std::size_t m,
                                                    const double* v, double* partial) {
  const std::size_t body = n - n % kBfgsLanes;
  double* mirrors = partial + bfgs_partial(m, body) * n;
  const double v_m = v[m];
  const BfgsLanes v_m_lanes = {v_m, v_m, v_m, v_m};
  BfgsLanes own = {0.0, 0.0, 0.0, 0.0};
  std::size_t j = 0;
  for (; j + kBfgsLanes <= m; j += kBfgsLanes) {
    const BfgsLanes entries = bfgs_lanes(row + j);
    bfgs_lanes(mirrors + j) = bfgs_lanes(mirrors + j) + entries * v_m_lanes;
    own += entries * bfgs_lanes(v + j);
  }
  bfgs_close_row(row, n, m, j, own, v, mirrors, partial);
}

inline void bfgs_finish_product(std::size_t n, const double* partial, double sign, double* out) {
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = sign * ((partial[i] + partial[n + i]) + (partial[2 * n + i] + partial[3 * n + i]));
  }
}

// Rows m0 to m0 + 3 of the body (m0 a multiple of four) walked together.
// A row's own sums form one chain of additions, each waiting for the one
// before it, so a single row runs at the speed of that chain; four rows
// keep four chains in flight and read each block of v once. Row m0 + k
// adds its mirrors to partial-sum row k only, which no other row of the
// group touches, and the entries from m0 on close row after row in order:
// every sum receives the same terms in the same order as with one row at a
// time. `block(k, j, step)` readies the entries j to j + step - 1 of row
// m0 + k (an update stores them) and returns the row; `tail(k)` brings the
// entries from m0 to the diagonal of row m0 + k up to date before the row
// closes. `Wide` walks eight entries at a time while eight remain: their
// products go to the lane sums as the first block of four and then the
// second, as four at a time would add them.
// GCC 12 takes the stores of whole vectors into these arrays of lane
// vectors for partial ones once the walk is built for 512-bit vectors and
// warns that the other lanes may be read uninitialised; every lane is
// written before it is read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <bool Wide, class Block, class Tail>
[[gnu::always_inline]] inline void bfgs_scatter_group(const double* matrix, std::size_t n, std::size_t m0,
                                                      const double* v, double* partial,
                                                      const Block& block, const Tail& tail) {
  BfgsLanes v_m[kBfgsLanes];
  BfgsLanes own[kBfgsLanes];
  for (std::size_t k = 0; k < kBfgsLanes; ++k) {
    const double value = v[m0 + k];
    v_m[k] = BfgsLanes{value, value, value, value};
    own[k] = BfgsLanes{0.0, 0.0, 0.0, 0.0};
  }
  std::size_t j = 0;
  if constexpr (Wide) {
    BfgsWide v_m_wide[kBfgsLanes];
    for (std::size_t k = 0; k < kBfgsLanes; ++k) {
      const double value = v[m0 + k];
      v_m_wide[k] = BfgsWide{value, value, value, value, value, value, value, value};
    }
    for (; j + kBfgsWide <= m0; j += kBfgsWide) {
      const BfgsWide v_j = bfgs_wide(v + j);
      for (std::size_t k = 0; k < kBfgsLanes; ++k) {
        const BfgsWide entries = bfgs_wide(block(k, j, BfgsWideStep{}) + j);
        double* mirrors = partial + k * n;
        bfgs_wide(mirrors + j) = bfgs_wide(mirrors + j) + entries * v_m_wide[k];
        const BfgsWide products = entries * v_j;
        own[k] += __builtin_shufflevector(products, products, 0, 1, 2, 3);
        own[k] += __builtin_shufflevector(products, products, 4, 5, 6, 7);
      }
    }
  }
  for (; j < m0; j += kBfgsLanes) {
    const BfgsLanes v_j = bfgs_lanes(v + j);
    for (std::size_t k = 0; k < kBfgsLanes; ++k) {
      const BfgsLanes entries = bfgs_lanes(block(k, j, BfgsNarrowStep{}) + j);
      double* mirrors = partial + k * n;
      bfgs_lanes(mirrors + j) = bfgs_lanes(mirrors + j) + entries * v_m[k];
      own[k] += entries * v_j;
    }
  }
  for (std::size_t k = 0; k < kBfgsLanes; ++k) {
    const std::size_t m = m0 + k;
    tail(k);
    bfgs_close_row(matrix + bfgs_row(m), n, m, m0, own[k], v, partial + k * n, partial);
  }
}

#pragma GCC diagnostic pop

// The diagonal block of row m (m0 <= m < m0 + 4 for m0 a multiple of four
// below the body's end) once the row's whole blocks before m0 are done:
// the entries m0 to m (updated first when `Update`) added to the mirrors
// of m0 to m - 1 and to the row's own sums, which then go to the
// partial-sum rows and stay in `own`. `held` is what the row's mirrors hold
// from m0 to m - 1, handed in from registers: those are own sums that rows
// m0 to m - 1 of the group closed just before, whose stores a load of the
// whole block would wait for. All four lanes are worked at once, a lane
// that one row alone leaves out adding +0.0 instead: a sum that starts
// from +0.0 never becomes -0.0, so adding +0.0 leaves it as it is, and the
// mirrors this writes from m on are sums of rows that have not closed yet,
// which their closes overwrite. A lane past the diagonal reads the next
// row's entries and stores them back unchanged.
using BfgsMask = long long __attribute__((vector_size(32)));

// The bits of a double but its sign: |x| lane by lane is x & kBfgsMagnitude.
constexpr BfgsMask kBfgsMagnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL,
                                     0x7fffffffffffffffLL};

// The largest of the ratios |v_i| / max(|x_i|, 1), as a fold std::max(most,
// ratio) from 0 in increasing i gives it: every ratio is NaN or at least
// +0.0, the fold passes over a NaN (the comparison fails) and the others
// have one largest value whatever the order, so four folds over every
// fourth ratio, each a lane of its own, give it as well. Built for AVX2 and
// for the baseline.
[[gnu::target_clones("avx2", "default")]] double bfgs_relative_max(const std::vector<double>& v,
                                                                   const std::vector<double>& x) {
  const std::size_t n = v.size();
  const BfgsLanes ones = {1.0, 1.0, 1.0, 1.0};
  BfgsLanes most = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + kBfgsLanes <= n; i += kBfgsLanes) {
    // Each selection is std::max(a, b) lane by lane: b where a < b, else a.
    const BfgsLanes v_i = bfgs_lanes(v.data() + i);
    const BfgsLanes x_i = bfgs_lanes(x.data() + i);
    const BfgsLanes v_abs = reinterpret_cast<BfgsLanes>(reinterpret_cast<BfgsMask>(v_i) & kBfgsMagnitude);
    const BfgsLanes x_abs = reinterpret_cast<BfgsLanes>(reinterpret_cast<BfgsMask>(x_i) & kBfgsMagnitude);
    const BfgsLanes ratio = v_abs / (x_abs < ones ? ones : x_abs);
    most = most < ratio ? ratio : most;
  }
  double largest[kBfgsLanes] = {most[0], most[1], most[2], most[3]};
  for (; i < n; ++i) largest[0] = std::max(largest[0], std::abs(v[i]) / std::max(std::abs(x[i]), 1.0));
  return std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
}

// The gradient change (into `grad_diff`, which holds the previous
// gradient), the convergence measure and the three sums of the update's
// curvature test in one pass: each sum a chain of additions in increasing
// i, as apart, the chains side by side, and the measure a largest value
// taken in four lanes (bfgs_relative_max tells why that is the same).
// Out of line so that the sums stay in registers (bfgs_step_sums); built
// for AVX2 and for the baseline.
[[gnu::noinline, gnu::target_clones("avx2", "default")]] BfgsChangeSums bfgs_change_sums(
    const std::vector<double>& grad, const std::vector<double>& x, const std::vector<double>& dir,
    std::vector<double>& grad_diff) {
  const std::size_t n = grad.size();
  const BfgsLanes ones = {1.0, 1.0, 1.0, 1.0};
  BfgsLanes most = {0.0, 0.0, 0.0, 0.0};
  double fac = 0.0;
  double sum_diff = 0.0;
  double sum_dir = 0.0;
  std::size_t i = 0;
  for (; i + kBfgsLanes <= n; i += kBfgsLanes) {
    const BfgsLanes g = bfgs_lanes(grad.data() + i);
    const BfgsLanes step = bfgs_lanes(dir.data() + i);
    const BfgsLanes diff = g - bfgs_lanes(grad_diff.data() + i);
    bfgs_lanes(grad_diff.data() + i) = diff;
    const BfgsLanes g_abs = reinterpret_cast<BfgsLanes>(reinterpret_cast<BfgsMask>(g) & kBfgsMagnitude);
    const BfgsLanes x_i = bfgs_lanes(x.data() + i);
    const BfgsLanes x_abs = reinterpret_cast<BfgsLanes>(reinterpret_cast<BfgsMask>(x_i) & kBfgsMagnitude);
    const BfgsLanes measure = g_abs * (x_abs < ones ? ones : x_abs);
    most = most < measure ? measure : most;
    const BfgsLanes along = diff * step;
    const BfgsLanes diff_square = diff * diff;
    const BfgsLanes step_square = step * step;
    for (std::size_t k = 0; k < kBfgsLanes; ++k) {
      fac += along[k];
      sum_diff += diff_square[k];
      sum_dir += step_square[k];
    }
  }
  double largest[kBfgsLanes] = {most[0], most[1], most[2], most[3]};
  for (; i < n; ++i) {
    const double diff = grad[i] - grad_diff[i];
    grad_diff[i] = diff;
    largest[0] = std::max(largest[0], std::abs(grad[i]) * std::max(std::abs(x[i]), 1.0));
    fac += diff * dir[i];
    sum_diff += diff * diff;
    sum_dir += dir[i] * dir[i];
  }
  const double grad_test = std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
  return {grad_test, fac, sum_diff, sum_dir};
}

// The rows a walk reads, and writes when it updates them.
template <bool Update>
using BfgsRowsOf = std::conditional_t<Update, double, const double>;

template <bool Update>
[[gnu::always_inline]] inline void bfgs_close_block(BfgsRowsOf<Update>* row, std::size_t n, std::size_t m,
                                                    std::size_t m0, BfgsLanes& own, const double* v, BfgsLanes v_m,
                                                    BfgsLanes held, double* mirrors, double* partial,
                                                    BfgsLanes dir_v, BfgsLanes hess_v, BfgsLanes u_v,
                                                    const double* a_dir, const double* b_hess, const double* fae_u) {
  const BfgsMask lanes = {0, 1, 2, 3};
  const auto last = static_cast<long long>(m - m0);
  const BfgsMask last_v = {last, last, last, last};
  const BfgsMask through = lanes <= last_v;
  const BfgsMask before = lanes < last_v;
  const BfgsLanes zero = {0.0, 0.0, 0.0, 0.0};
  BfgsLanes entries = bfgs_lanes(row + m0);
  if constexpr (Update) {
    const BfgsLanes updated = entries + bfgs_lanes(a_dir + m0) * dir_v - bfgs_lanes(b_hess + m0) * hess_v +
                              bfgs_lanes(fae_u + m0) * u_v;
    entries = through ? updated : entries;
    bfgs_lanes(row + m0) = entries;
  }
  bfgs_lanes(mirrors + m0) = held + (before ? entries * v_m : zero);
  own += through ? entries * bfgs_lanes(v + m0) : zero;
  for (std::size_t k = 0; k < kBfgsLanes; ++k) partial[k * n + m] = own[k];
}

// The factors of `Rows` rows from m0 on, each spread over the lanes: the
// row's entries of dir, hess_diff and u for an update (zero otherwise) and
// of v. A walk over several groups of rows spreads them once for all of
// its groups, which read them from where they lie (BfgsLaneRows).
template <std::size_t Rows>
struct BfgsRowLanes {
  BfgsLanes dir[Rows] = {};
  BfgsLanes hess[Rows] = {};
  BfgsLanes u[Rows] = {};
  BfgsLanes v[Rows] = {};
};

template <bool Update, std::size_t Rows>
[[gnu::always_inline]] inline void bfgs_spread_rows(BfgsRowLanes<Rows>& lanes, std::size_t m0, const double* dir,
                                                    const double* hess_diff, const double* u, const double* v) {
  for (std::size_t k = 0; k < Rows; ++k) {
    if constexpr (Update) {
      const double d = dir[m0 + k], h = hess_diff[m0 + k], w = u[m0 + k];
      lanes.dir[k] = BfgsLanes{d, d, d, d};
      lanes.hess[k] = BfgsLanes{h, h, h, h};
      lanes.u[k] = BfgsLanes{w, w, w, w};
    }
    const double value = v[m0 + k];
    lanes.v[k] = BfgsLanes{value, value, value, value};
  }
}

// The spread factors of a walk's rows from its first row on.
struct BfgsLaneRows {
  const BfgsLanes* dir;
  const BfgsLanes* hess;
  const BfgsLanes* u;
  const BfgsLanes* v;
  template <std::size_t Rows>
  explicit BfgsLaneRows(const BfgsRowLanes<Rows>& lanes) : dir(lanes.dir), hess(lanes.hess), u(lanes.u), v(lanes.v) {}
  BfgsLaneRows(const BfgsLanes* d, const BfgsLanes* h, const BfgsLanes* w, const BfgsLanes* x)
      : dir(d), hess(h), u(w), v(x) {}
  [[nodiscard]] BfgsLaneRows from(std::size_t k) const { return {dir + k, hess + k, u + k, v + k}; }
};

// Rows m0 and m0 + 1 of the body (m0 even), updated when `Update`, walked
// together for the product, for processors with sixteen vector registers:
// the factors of two rows stay in registers where the four rows of a group
// walk would spill theirs and read them back for every block, and two
// chains of own sums keep the additions in flight. Both rows' whole blocks
// end where m0 rounded down to a multiple of four begins; row m0's
// diagonal block closes before row m0 + 1's, whose mirror lands on a sum of
// row m0. `held` is what the two rows' mirrors hold in the diagonal block
// (bfgs_close_block), row m0 + 1's lane at m0 set here from row m0's sums.
// Every sum receives the same terms in the same order as with one row at a
// time. The walk starts at entry `from` (a multiple of four, at most m0
// rounded down to one) with the two rows' own sums of the blocks before it
// in `own`, where it leaves their whole sums.
// (The same false warning as in bfgs_scatter_group.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <bool Update>
[[gnu::always_inline]] inline void bfgs_walk_pair(BfgsRowsOf<Update>* hessian, std::size_t n, std::size_t m0,
                                                  BfgsLaneRows factors, const double* a_dir, const double* b_hess,
                                                  const double* fae_u, const double* v, double* partial,
                                                  std::size_t from, BfgsLanes (&held)[2], BfgsLanes (&own)[2]) {
  BfgsRowsOf<Update>* rows[2] = {hessian + bfgs_row(m0), hessian + bfgs_row(m0 + 1)};
  double* mirrors[2] = {partial + (m0 % kBfgsLanes) * n, partial + ((m0 + 1) % kBfgsLanes) * n};
  const BfgsLanes* dir_v = factors.dir;
  const BfgsLanes* hess_v = factors.hess;
  const BfgsLanes* u_v = factors.u;
  const BfgsLanes* v_m = factors.v;
  const std::size_t block_end = m0 - m0 % kBfgsLanes;
  for (std::size_t j = from; j < block_end; j += kBfgsLanes) {
    const BfgsLanes v_j = bfgs_lanes(v + j);
    if constexpr (Update) {
      const BfgsLanes a = bfgs_lanes(a_dir + j);
      const BfgsLanes b = bfgs_lanes(b_hess + j);
      const BfgsLanes f = bfgs_lanes(fae_u + j);
      for (std::size_t k = 0; k < 2; ++k) {
        const BfgsLanes entries = bfgs_lanes(rows[k] + j) + a * dir_v[k] - b * hess_v[k] + f * u_v[k];
        bfgs_lanes(rows[k] + j) = entries;
        bfgs_lanes(mirrors[k] + j) = bfgs_lanes(mirrors[k] + j) + entries * v_m[k];
        own[k] += entries * v_j;
      }
    } else {
      for (std::size_t k = 0; k < 2; ++k) {
        const BfgsLanes entries = bfgs_lanes(rows[k] + j);
        bfgs_lanes(mirrors[k] + j) = bfgs_lanes(mirrors[k] + j) + entries * v_m[k];
        own[k] += entries * v_j;
      }
    }
  }
  bfgs_close_block<Update>(rows[0], n, m0, block_end, own[0], v, v_m[0], held[0], mirrors[0], partial, dir_v[0],
                           hess_v[0], u_v[0], a_dir, b_hess, fae_u);
  const BfgsMask lanes = {0, 1, 2, 3};
  const auto at = static_cast<long long>(m0 - block_end);
  const BfgsMask at_v = {at, at, at, at};
  const double sum = own[0][(m0 + 1) % kBfgsLanes];
  held[1] = lanes == at_v ? BfgsLanes{sum, sum, sum, sum} : held[1];
  bfgs_close_block<Update>(rows[1], n, m0 + 1, block_end, own[1], v, v_m[1], held[1], mirrors[1], partial,
                           dir_v[1], hess_v[1], u_v[1], a_dir, b_hess, fae_u);
}

#pragma GCC diagnostic pop

// Rows m0 to m0 + 3 of the body (m0 a multiple of four) as two pairs, from
// entry `from` on (bfgs_walk_pair) with the rows' own sums of the blocks
// before it in `own`. What the mirrors of the group's diagonal block hold
// when a row closes is known without reading them: sums that rows of the
// group closed before it (no row below m0 reaches them), and past those,
// sums of rows still to close, which their closes overwrite (+0.0 stands in
// for them).
template <bool Update>
[[gnu::always_inline]] inline void bfgs_walk_quad(BfgsRowsOf<Update>* hessian, std::size_t n, std::size_t m0,
                                                  BfgsLaneRows lanes, const double* a_dir, const double* b_hess,
                                                  const double* fae_u, const double* v, double* partial,
                                                  std::size_t from = 0, const BfgsLanes* own = nullptr) {
  const BfgsLanes zero = {0.0, 0.0, 0.0, 0.0};
  BfgsLanes held[2] = {zero, zero};
  BfgsLanes low[2] = {zero, zero};
  BfgsLanes high[2] = {zero, zero};
  if (own != nullptr) {
    low[0] = own[0];
    low[1] = own[1];
    high[0] = own[2];
    high[1] = own[3];
  }
  bfgs_walk_pair<Update>(hessian, n, m0, lanes, a_dir, b_hess, fae_u, v, partial, from, held, low);
  held[0] = BfgsLanes{low[0][2], low[1][2], 0.0, 0.0};
  held[1] = BfgsLanes{low[0][3], low[1][3], 0.0, 0.0};
  bfgs_walk_pair<Update>(hessian, n, m0 + 2, lanes.from(2), a_dir, b_hess, fae_u, v, partial, from, held, high);
}

// A group of four rows walked on its own (bfgs_walk_quad).
template <bool Update>
[[gnu::always_inline]] inline void bfgs_walk_group(BfgsRowsOf<Update>* hessian, std::size_t n, std::size_t m0,
                                                   const double* dir, const double* hess_diff, const double* u,
                                                   const double* a_dir, const double* b_hess, const double* fae_u,
                                                   const double* v, double* partial) {
  BfgsRowLanes<kBfgsLanes> lanes;
  bfgs_spread_rows<Update>(lanes, m0, dir, hess_diff, u, v);
  bfgs_walk_quad<Update>(hessian, n, m0, BfgsLaneRows(lanes), a_dir, b_hess, fae_u, v, partial);
}

// Rows m0 to m0 + 7 of the body (m0 a multiple of eight), updated when
// `Update`, walked for a product. Rows m0 + k and m0 + 4 + k add their
// mirrors to the same partial-sum row, the first before the second, so over
// the blocks before m0, which all eight rows hold whole, each mirror block
// takes both terms in a register and is read and stored once for two rows;
// eight chains of own sums stay in flight, and each block of the update's
// factors is read once for eight rows. The rest of each row (from m0) is
// the walk of its group of four, the lower group first, so that the upper
// group's mirrors in the lower group's diagonal block land on the sums the
// lower rows have closed. Every sum receives the same terms in the same
// order as with one row at a time. `Wide` walks the blocks before m0 eight
// entries at a time, for processors with 512-bit vectors.
template <bool Update, bool Wide>
[[gnu::always_inline]] inline void bfgs_walk_octet(BfgsRowsOf<Update>* hessian, std::size_t n, std::size_t m0,
                                                   const double* dir, const double* hess_diff, const double* u,
                                                   const double* a_dir, const double* b_hess, const double* fae_u,
                                                   const double* v, double* partial) {
  constexpr std::size_t kRows = 2 * kBfgsLanes;
  BfgsRowLanes<kRows> lanes;
  bfgs_spread_rows<Update>(lanes, m0, dir, hess_diff, u, v);
  const BfgsLanes* dir_v = lanes.dir;
  const BfgsLanes* hess_v = lanes.hess;
  const BfgsLanes* u_v = lanes.u;
  const BfgsLanes* v_m = lanes.v;
  BfgsRowsOf<Update>* rows[kRows];
  BfgsLanes own[kRows];
  for (std::size_t k = 0; k < kRows; ++k) {
    rows[k] = hessian + bfgs_row(m0 + k);
    own[k] = BfgsLanes{0.0, 0.0, 0.0, 0.0};
  }
  std::size_t j = 0;
  if constexpr (Wide) {
    // Eight entries at a time (m0 is a multiple of eight): every operation
    // on them the one the two blocks of four would get apart, their
    // products added to the own sums first half then second half.
    BfgsWide dir_w[kRows] = {};
    BfgsWide hess_w[kRows] = {};
    BfgsWide u_w[kRows] = {};
    BfgsWide v_w[kRows];
    for (std::size_t k = 0; k < kRows; ++k) {
      for (std::size_t lane = 0; lane < kBfgsWide; ++lane) {
        if constexpr (Update) {
          dir_w[k][lane] = dir[m0 + k];
          hess_w[k][lane] = hess_diff[m0 + k];
          u_w[k][lane] = u[m0 + k];
        }
        v_w[k][lane] = v[m0 + k];
      }
    }
    for (; j < m0; j += kBfgsWide) {
      const BfgsWide v_j = bfgs_wide(v + j);
      BfgsWide a = {};
      BfgsWide b = {};
      BfgsWide f = {};
      if constexpr (Update) {
        a = bfgs_wide(a_dir + j);
        b = bfgs_wide(b_hess + j);
        f = bfgs_wide(fae_u + j);
      }
      for (std::size_t k = 0; k < kBfgsLanes; ++k) {
        BfgsWide low = bfgs_wide(rows[k] + j);
        BfgsWide high = bfgs_wide(rows[k + kBfgsLanes] + j);
        if constexpr (Update) {
          low = low + a * dir_w[k] - b * hess_w[k] + f * u_w[k];
          bfgs_wide(rows[k] + j) = low;
          high = high + a * dir_w[k + kBfgsLanes] - b * hess_w[k + kBfgsLanes] + f * u_w[k + kBfgsLanes];
          bfgs_wide(rows[k + kBfgsLanes] + j) = high;
        }
        double* mirrors = partial + k * n + j;
        bfgs_wide(mirrors) = (bfgs_wide(mirrors) + low * v_w[k]) + high * v_w[k + kBfgsLanes];
        const BfgsWide low_products = low * v_j;
        const BfgsWide high_products = high * v_j;
        own[k] += __builtin_shufflevector(low_products, low_products, 0, 1, 2, 3);
        own[k] += __builtin_shufflevector(low_products, low_products, 4, 5, 6, 7);
        own[k + kBfgsLanes] += __builtin_shufflevector(high_products, high_products, 0, 1, 2, 3);
        own[k + kBfgsLanes] += __builtin_shufflevector(high_products, high_products, 4, 5, 6, 7);
      }
    }
  }
  for (; j < m0; j += kBfgsLanes) {
    const BfgsLanes v_j = bfgs_lanes(v + j);
    BfgsLanes a = {};
    BfgsLanes b = {};
    BfgsLanes f = {};
    if constexpr (Update) {
      a = bfgs_lanes(a_dir + j);
      b = bfgs_lanes(b_hess + j);
      f = bfgs_lanes(fae_u + j);
    }
    for (std::size_t k = 0; k < kBfgsLanes; ++k) {
      BfgsLanes low = bfgs_lanes(rows[k] + j);
      BfgsLanes high = bfgs_lanes(rows[k + kBfgsLanes] + j);
      if constexpr (Update) {
        low = low + a * dir_v[k] - b * hess_v[k] + f * u_v[k];
        bfgs_lanes(rows[k] + j) = low;
        high = high + a * dir_v[k + kBfgsLanes] - b * hess_v[k + kBfgsLanes] + f * u_v[k + kBfgsLanes];
        bfgs_lanes(rows[k + kBfgsLanes] + j) = high;
      }
      double* mirrors = partial + k * n + j;
      bfgs_lanes(mirrors) = (bfgs_lanes(mirrors) + low * v_m[k]) + high * v_m[k + kBfgsLanes];
      own[k] += low * v_j;
      own[k + kBfgsLanes] += high * v_j;
    }
  }
  const BfgsLaneRows spread(lanes);
  bfgs_walk_quad<Update>(hessian, n, m0, spread, a_dir, b_hess, fae_u, v, partial, m0, own);
  bfgs_walk_quad<Update>(hessian, n, m0 + kBfgsLanes, spread.from(kBfgsLanes), a_dir, b_hess, fae_u, v, partial, m0,
                         own + kBfgsLanes);
}

// out = sign * H v over the lower triangle; `partial` holds 4 n values.
template <bool Wide>
[[gnu::always_inline]] inline void bfgs_matrix_times_rows(const double* matrix, std::size_t n, const double* v,
                                                          double sign, double* out, double* partial) {
  const std::size_t body = n - n % kBfgsLanes;
  std::size_t m = 0;
  for (; m + 2 * kBfgsLanes <= body; m += 2 * kBfgsLanes) {
    bfgs_walk_octet<false, Wide>(matrix, n, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, v, partial);
  }
  if constexpr (Wide) {
    for (; m < body; m += kBfgsLanes) {
      bfgs_scatter_group<Wide>(
          matrix, n, m, v, partial, [&](std::size_t k, std::size_t, auto) { return matrix + bfgs_row(m + k); },
          [](std::size_t) {});
    }
  } else {
    for (; m < body; m += kBfgsLanes) {
      bfgs_walk_group<false>(matrix, n, m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, v, partial);
    }
  }
  for (; m < n; ++m) bfgs_scatter_row(matrix + bfgs_row(m), n, m, v, partial);
  bfgs_finish_product(n, partial, sign, out);
}

[[gnu::target_clones("avx2", "default")]] void bfgs_matrix_times_narrow(const double* matrix, std::size_t n,
                                                                        const double* v, double sign,
                                                                        double* out, double* partial) {
  bfgs_matrix_times_rows<false>(matrix, n, v, sign, out, partial);
}

// The file compiles without contraction of multiplications and additions
// into fused ones (CMakeLists.txt), which this instruction set would
// otherwise allow and which would round differently.
[[gnu::target("avx512f")]] void bfgs_matrix_times_wide(const double* matrix, std::size_t n, const double* v,
                                                       double sign, double* out, double* partial) {
  bfgs_matrix_times_rows<true>(matrix, n, v, sign, out, partial);
}

bool bfgs_has_wide_lanes() {
  static const bool wide = __builtin_cpu_supports("avx512f") != 0;
  return wide;
}

void bfgs_matrix_times(const double* matrix, std::size_t n, const double* v, double sign, double* out,
                       double* partial) {
  if (bfgs_has_wide_lanes()) {
    bfgs_matrix_times_wide(matrix, n, v, sign, out, partial);
  } else {
    bfgs_matrix_times_narrow(matrix, n, v, sign, out, partial);
  }
}

// The rank-two update of the lower triangle of row i. `identity` says H is
// still the implicit identity, whose entries the update then reads as
// constants instead of from memory.
[[gnu::always_inline]] inline void bfgs_update_row(double* hessian, std::size_t n, std::size_t i,
                                                   bool identity, const double* dir,
                                                   const double* hess_diff, const double* u,
                                                   const double* a_dir, const double* b_hess,
                                                   const double* fae_u) {
  double* row = hessian + bfgs_row(i);
  const double dir_i = dir[i];
  const double hess_i = hess_diff[i];
  const double u_i = u[i];
  const BfgsLanes dir_v = {dir_i, dir_i, dir_i, dir_i};
  const BfgsLanes hess_v = {hess_i, hess_i, hess_i, hess_i};
  const BfgsLanes u_v = {u_i, u_i, u_i, u_i};
  std::size_t j = 0;
  if (identity) {
    const BfgsLanes zero = {0.0, 0.0, 0.0, 0.0};
    for (; j + kBfgsLanes <= i; j += kBfgsLanes) {
      bfgs_lanes(row + j) = zero + bfgs_lanes(a_dir + j) * dir_v - bfgs_lanes(b_hess + j) * hess_v +
                            bfgs_lanes(fae_u + j) * u_v;
    }
    for (; j < i; ++j) row[j] = 0.0 + a_dir[j] * dir_i - b_hess[j] * hess_i + fae_u[j] * u_i;
    row[i] = 1.0 + a_dir[i] * dir_i - b_hess[i] * hess_i + fae_u[i] * u_i;
  } else {
    for (; j + kBfgsLanes <= i + 1; j += kBfgsLanes) {
      bfgs_lanes(row + j) = bfgs_lanes(row + j) + bfgs_lanes(a_dir + j) * dir_v -
                            bfgs_lanes(b_hess + j) * hess_v + bfgs_lanes(fae_u + j) * u_v;
    }
    for (; j <= i; ++j) row[j] = row[j] + a_dir[j] * dir_i - b_hess[j] * hess_i + fae_u[j] * u_i;
  }
}

// The rank-two update of a row's entries from j on, four or eight as the
// lanes hold, the row's own factors broadcast in the lanes (eight entries
// get the operations of four on each half).
template <class Lanes>
[[gnu::always_inline]] inline void bfgs_update_lanes(double* row, std::size_t j, const Lanes& dir_v,
                                                     const Lanes& hess_v, const Lanes& u_v, const double* a_dir,
                                                     const double* b_hess, const double* fae_u) {
  const auto at = [](auto* p) -> auto& {
    if constexpr (std::is_same_v<Lanes, BfgsWide>) {
      return bfgs_wide(p);
    } else {
      return bfgs_lanes(p);
    }
  };
  at(row + j) = at(row + j) + at(a_dir + j) * dir_v - at(b_hess + j) * hess_v + at(fae_u + j) * u_v;
}

// The update of row m's entries j to m, the diagonal among them, once the
// whole blocks before j are done: a whole block when m closes one, else
// one entry at a time.
[[gnu::always_inline]] inline void bfgs_update_row_tail(double* row, std::size_t m, std::size_t j,
                                                        const double* dir, const double* hess_diff,
                                                        const double* u, const double* a_dir,
                                                        const double* b_hess, const double* fae_u) {
  const double dir_m = dir[m];
  const double hess_m = hess_diff[m];
  const double u_m = u[m];
  if (j + kBfgsLanes <= m + 1) {
    const BfgsLanes dir_v = {dir_m, dir_m, dir_m, dir_m};
    const BfgsLanes hess_v = {hess_m, hess_m, hess_m, hess_m};
    const BfgsLanes u_v = {u_m, u_m, u_m, u_m};
    bfgs_update_lanes(row, j, dir_v, hess_v, u_v, a_dir, b_hess, fae_u);
    return;
  }
  for (std::size_t k = j; k <= m; ++k) {
    row[k] = row[k] + a_dir[k] * dir_m - b_hess[k] * hess_m + fae_u[k] * u_m;
  }
}

// bfgs_update_row (of a materialised H) and bfgs_scatter_row of row m in
// one loop: each block of four entries is updated and used for the product
// while still in registers. The same operations on the same values in the
// same order as the two steps one after the other.
[[gnu::always_inline]] inline void bfgs_update_and_scatter_row(double* hessian, std::size_t n,
                                                               std::size_t m, const double* dir,
                                                               const double* hess_diff, const double* u,
                                                               const double* a_dir, const double* b_hess,
                                                               const double* fae_u, const double* v,
                                                               double* partial) {
  const std::size_t body = n - n % kBfgsLanes;
  double* row = hessian + bfgs_row(m);
  double* mirrors = partial + bfgs_partial(m, body) * n;
  const double dir_m = dir[m];
  const double hess_m = hess_diff[m];
  const double u_m = u[m];
  const double v_m = v[m];
  const BfgsLanes dir_v = {dir_m, dir_m, dir_m, dir_m};
  const BfgsLanes hess_v = {hess_m, hess_m, hess_m, hess_m};
  const BfgsLanes u_v = {u_m, u_m, u_m, u_m};
  const BfgsLanes v_m_lanes = {v_m, v_m, v_m, v_m};
  BfgsLanes own = {0.0, 0.0, 0.0, 0.0};
  std::size_t j = 0;
  for (; j + kBfgsLanes <= m; j += kBfgsLanes) {
    bfgs_update_lanes(row, j, dir_v, hess_v, u_v, a_dir, b_hess, fae_u);
    const BfgsLanes entries = bfgs_lanes(row + j);
    bfgs_lanes(mirrors + j) = bfgs_lanes(mirrors + j) + entries * v_m_lanes;
    own += entries * bfgs_lanes(v + j);
  }
  bfgs_update_row_tail(row, m, j, dir, hess_diff, u, a_dir, b_hess, fae_u);
  bfgs_close_row(row, n, m, j, own, v, mirrors, partial);
}

// Rows m0 to m0 + 3 of the body updated and used for the product together
// (bfgs_scatter_group), each block of entries updated just before its use.
// (The same false warning as in bfgs_scatter_group.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <bool Wide>
[[gnu::always_inline]] inline void bfgs_update_and_scatter_group(double* hessian, std::size_t n,
                                                                 std::size_t m0, const double* dir,
                                                                 const double* hess_diff, const double* u,
                                                                 const double* a_dir, const double* b_hess,
                                                                 const double* fae_u, const double* v,
                                                                 double* partial) {
  BfgsLanes dir_v[kBfgsLanes];
  BfgsLanes hess_v[kBfgsLanes];
  BfgsLanes u_v[kBfgsLanes];
  for (std::size_t k = 0; k < kBfgsLanes; ++k) {
    dir_v[k] = BfgsLanes{dir[m0 + k], dir[m0 + k], dir[m0 + k], dir[m0 + k]};
    hess_v[k] = BfgsLanes{hess_diff[m0 + k], hess_diff[m0 + k], hess_diff[m0 + k], hess_diff[m0 + k]};
    u_v[k] = BfgsLanes{u[m0 + k], u[m0 + k], u[m0 + k], u[m0 + k]};
  }
  BfgsWide dir_w[kBfgsLanes];
  BfgsWide hess_w[kBfgsLanes];
  BfgsWide u_w[kBfgsLanes];
  if constexpr (Wide) {
    for (std::size_t k = 0; k < kBfgsLanes; ++k) {
      for (std::size_t lane = 0; lane < kBfgsWide; ++lane) {
        dir_w[k][lane] = dir[m0 + k];
        hess_w[k][lane] = hess_diff[m0 + k];
        u_w[k][lane] = u[m0 + k];
      }
    }
  }
  bfgs_scatter_group<Wide>(
      hessian, n, m0, v, partial,
      [&](std::size_t k, std::size_t j, auto step) {
        double* row = hessian + bfgs_row(m0 + k);
        if constexpr (decltype(step)::value == kBfgsWide) {
          bfgs_update_lanes(row, j, dir_w[k], hess_w[k], u_w[k], a_dir, b_hess, fae_u);
        } else {
          bfgs_update_lanes(row, j, dir_v[k], hess_v[k], u_v[k], a_dir, b_hess, fae_u);
        }
        return row;
      },
      [&](std::size_t k) {
        bfgs_update_row_tail(hessian + bfgs_row(m0 + k), m0 + k, m0, dir, hess_diff, u, a_dir, b_hess, fae_u);
      });
}

#pragma GCC diagnostic pop

// The update followed by the next search direction, out = -H g, in one
// walk over the rows: row m is final once updated, and all the product
// needs of it is row m itself.
template <bool Wide>
[[gnu::always_inline]] inline void bfgs_update_and_direct_rows(
    double* hessian, std::size_t n, bool identity, const double* dir, const double* hess_diff,
    const double* u, const double* a_dir, const double* b_hess, const double* fae_u,
    const double* grad, double* out, double* partial) {
  if (identity) {
    for (std::size_t m = 0; m < n; ++m) {
      bfgs_update_row(hessian, n, m, identity, dir, hess_diff, u, a_dir, b_hess, fae_u);
      bfgs_scatter_row(hessian + bfgs_row(m), n, m, grad, partial);
    }
  } else {
    const std::size_t body = n - n % kBfgsLanes;
    std::size_t m = 0;
    for (; m + 2 * kBfgsLanes <= body; m += 2 * kBfgsLanes) {
      bfgs_walk_octet<true, Wide>(hessian, n, m, dir, hess_diff, u, a_dir, b_hess, fae_u, grad, partial);
    }
    if constexpr (Wide) {
      for (; m < body; m += kBfgsLanes) {
        bfgs_update_and_scatter_group<Wide>(hessian, n, m, dir, hess_diff, u, a_dir, b_hess, fae_u, grad, partial);
      }
    } else {
      for (; m < body; m += kBfgsLanes) {
        bfgs_walk_group<true>(hessian, n, m, dir, hess_diff, u, a_dir, b_hess, fae_u, grad, partial);
      }
    }
    for (; m < n; ++m) {
      bfgs_update_and_scatter_row(hessian, n, m, dir, hess_diff, u, a_dir, b_hess, fae_u, grad, partial);
    }
  }
  bfgs_finish_product(n, partial, -1.0, out);
}

[[gnu::target_clones("avx2", "default")]] void bfgs_update_and_direct_narrow(
    double* hessian, std::size_t n, bool identity, const double* dir, const double* hess_diff,
    const double* u, const double* a_dir, const double* b_hess, const double* fae_u,
    const double* grad, double* out, double* partial) {
  bfgs_update_and_direct_rows<false>(hessian, n, identity, dir, hess_diff, u, a_dir, b_hess, fae_u, grad, out,
                                     partial);
}

[[gnu::target("avx512f")]] void bfgs_update_and_direct_wide(
    double* hessian, std::size_t n, bool identity, const double* dir, const double* hess_diff,
    const double* u, const double* a_dir, const double* b_hess, const double* fae_u,
    const double* grad, double* out, double* partial) {
  bfgs_update_and_direct_rows<true>(hessian, n, identity, dir, hess_diff, u, a_dir, b_hess, fae_u, grad, out,
                                    partial);
}

void bfgs_update_and_direct(double* hessian, std::size_t n, bool identity, const double* dir,
                            const double* hess_diff, const double* u, const double* a_dir, const double* b_hess,
                            const double* fae_u, const double* grad, double* out, double* partial) {
  if (bfgs_has_wide_lanes()) {
    bfgs_update_and_direct_wide(hessian, n, identity, dir, hess_diff, u, a_dir, b_hess, fae_u, grad, out,
                                partial);
  } else {
    bfgs_update_and_direct_narrow(hessian, n, identity, dir, hess_diff, u, a_dir, b_hess, fae_u, grad, out,
                                  partial);
  }
}

// The factors of the rank-two update, each entry once: u = a dir - b hess_diff
// (into `u`, the products formed first, then their difference) and the
// scaled rows a dir, b hess_diff and fae u. The rows are distinct, so the
// entries go four at a time; built for AVX2 as well as the baseline.
[[gnu::target_clones("avx2", "default")]] void bfgs_update_factors(std::size_t n, double a, double b, double fae,
                                                                   const double* __restrict dir,
                                                                   const double* __restrict hess_diff,
                                                                   double* __restrict u, double* __restrict a_dir,
                                                                   double* __restrict b_hess,
                                                                   double* __restrict fae_u) {
  for (std::size_t i = 0; i < n; ++i) {
    const double scaled_dir = a * dir[i];
    const double scaled_hess = b * hess_diff[i];
    const double u_i = scaled_dir - scaled_hess;
    u[i] = u_i;
    a_dir[i] = scaled_dir;
    b_hess[i] = scaled_hess;
    fae_u[i] = fae * u_i;
  }
}

void bfgs_write_back(ForceField& field, const std::vector<double>& x) {
  const std::size_t dim = field.dimension;
  for (std::size_t p = 0; p < field.points.size(); ++p) {
    for (std::size_t d = 0; d < dim; ++d) field.points[p][d] = x[p * dim + d];
  }
}

}  // namespace

std::expected<MinimizeResult, KernelError> force_field_minimize_bfgs(ForceField& field,
                                                                     std::uint32_t max_iterations,
                                                                     double grad_tolerance,
                                                                     NonFiniteStart non_finite_start,
                                                                     const MinimizeStop& stop,
                                                                     OnInterrupt on_interrupt) {
  if (!field.initialized) return std::unexpected(KernelError::NotInitialized{});
  if (field.num_points != field.points.size()) {
    return std::unexpected(KernelError::PositionCountMismatch{field.num_points,
                                                              field.points.size()});
  }
  if (field.contributions.empty()) return MinimizeResult{0, 0};
  auto gathered = force_field_gather_positions(field);
  if (!gathered) return std::unexpected(std::move(gathered.error()));
  std::vector<double> x = std::move(*gathered);
  if (!(grad_tolerance > 0.0)) return std::unexpected(KernelError::OptimizerBadTolerance{});

  const std::size_t n = x.size();
  const ThreadRows<BfgsRows> rows;
  std::vector<double>& grad = rows->grad;
  grad.assign(n, 0.0);
  rows->partial.resize(4 * n);
  // The walks that share their work between energy and gradient make a
  // first trial's gradient cheap to take with its energy; the others would
  // pay for a gradient at every trial they reject.
  BfgsTrialGradient& ahead = rows->ahead;
  const bool shared_walks = std::any_of(field.contributions.begin(), field.contributions.end(),
                                        [](const auto& c) { return c->shares_energy_and_gradient_walk(); });
  double energy = 0.0;
  bool evaluated = false;
  if (shared_walks) {
    if (auto both = force_field_calc_energy_and_grad_at(field, x, grad)) {
      energy = both->energy;
      evaluated = true;
    }
  }
  if (!evaluated) {
    auto energy_now = force_field_calc_energy_at(field, x);
    if (!energy_now) return std::unexpected(std::move(energy_now.error()));
    energy = *energy_now;
    if (auto s = force_field_calc_grad_at(field, x, grad); !s) return std::unexpected(s.error());
  }
  if (non_finite_start == NonFiniteStart::Refuse) {
    if (auto finite = force_field_finite_energy(energy); !finite) return std::unexpected(finite.error());
    if (auto finite = force_field_finite_gradient(grad, field.dimension); !finite) {
      return std::unexpected(finite.error());
    }
  }
  if (n == 0) {
    if (max_iterations == 0) return MinimizeResult{1, 0};
    return std::unexpected(KernelError::OptimizerBadDirection{});
  }

  // The inverse Hessian starts as the identity and stays implicit until the
  // first update needs its entries: a minimisation that converges (or ends)
  // before updating never touches the matrix, which at a minimum
  // costs more than the evaluations themselves.
  std::vector<double>& hessian = rows->hessian;
  bool materialized = false;
  const auto materialize_identity = [&] {
    if (materialized) return;
    hessian.assign(bfgs_row(n), 0.0);
    for (std::size_t i = 0; i < n; ++i) hessian[bfgs_row(i) + i] = 1.0;
    materialized = true;
  };
  // H v for the current H into out. While H is still the implicit identity
  // this is v + 0.0, which is what the row products give bit for bit for
  // finite v (every other product is a signed zero); non-finite entries
  // take the matrix road so that their NaNs spread exactly as there.
  const auto hessian_times = [&](const std::vector<double>& v, std::vector<double>& out, double sign) {
    if (!materialized) {
      const bool finite = std::all_of(v.begin(), v.end(), [](double value) { return std::isfinite(value); });
      if (finite) {
        for (std::size_t i = 0; i < n; ++i) out[i] = sign * (v[i] + 0.0);
        return;
      }
      materialize_identity();
    }
    bfgs_matrix_times(hessian.data(), n, v.data(), sign, out.data(), rows->partial.data());
  };
  std::vector<double>& dir = rows->dir;
  dir.resize(n);
  for (std::size_t i = 0; i < n; ++i) dir[i] = -grad[i];
  const double max_step =
      kMaxStepFactor * std::max(std::sqrt(bfgs_dot(x, x)), static_cast<double>(n));
  if (max_iterations == 0) {
    bfgs_write_back(field, x);
    return MinimizeResult{1, 0, energy};
  }

  std::vector<double>& x_new = rows->x_new;
  std::vector<double>& grad_diff = rows->grad_diff;
  std::vector<double>& hess_diff = rows->hess_diff;
  std::vector<double>& a_dir = rows->a_dir;
  std::vector<double>& b_hess = rows->b_hess;
  std::vector<double>& fae_u = rows->fae_u;
  for (std::vector<double>* row : {&x_new, &grad_diff, &hess_diff, &a_dir, &b_hess, &fae_u, &ahead.grad}) {
    row->resize(n);
  }
  // A search whose first trial was accepted will most likely accept the
  // next one's too: only then is the next first trial's gradient taken
  // ahead.
  ahead.wanted = shared_walks;
  std::uint32_t iteration = 1;
  for (;;) {
    if (stop && stop()) {
      bfgs_write_back(field, x);
      return MinimizeResult{2, iteration - 1, energy};
    }
    if (on_interrupt == OnInterrupt::Fail && interrupt_requested()) {
      return std::unexpected(KernelError::Interrupted{});
    }
    auto searched = bfgs_line_search(field, x, energy, grad, dir, max_step, x_new, ahead, on_interrupt);
    if (!searched) return std::unexpected(std::move(searched.error()));
    const double energy_new = *searched;
    energy = energy_new;
    for (std::size_t i = 0; i < n; ++i) dir[i] = x_new[i] - x[i];
    x.swap(x_new);
    grad_diff = grad;
    if (bfgs_relative_max(dir, x) < kPositionTolerance) break;
    double scale = 0.0;
    if (ahead.ready) {
      grad.swap(ahead.grad);
      scale = ahead.scale;
    } else {
      auto computed = force_field_calc_grad_at(field, x, grad);
      if (!computed) return std::unexpected(std::move(computed.error()));
      scale = *computed;
    }
    ahead.wanted = shared_walks && ahead.first_accepted;
    const auto [largest_gradient, fac, sum_diff, sum_dir] = bfgs_change_sums(grad, x, dir, grad_diff);
    const double grad_test = largest_gradient / std::max(std::abs(energy_new) * scale, 1.0);
    if (grad_test < grad_tolerance) break;

    // The update's curvature test reads the step and the gradient change
    // only: H times that change is formed for an update that will happen.
    if (fac > std::sqrt(kCurvatureThreshold * sum_diff * sum_dir)) {
      hessian_times(grad_diff, hess_diff, 1.0);
      const double fae = bfgs_dot(grad_diff, hess_diff);
      const double a = 1.0 / fac;
      const double b = 1.0 / fae;
      bfgs_update_factors(n, a, b, fae, dir.data(), hess_diff.data(), grad_diff.data(), a_dir.data(),
                          b_hess.data(), fae_u.data());
      const std::vector<double>& u = grad_diff;
      const bool identity = !materialized;
      if (identity) {
        hessian.resize(bfgs_row(n));
        materialized = true;
      }
      // The new direction goes to x_new (free until the next line search)
      // while dir is still read by the rows below.
      bfgs_update_and_direct(hessian.data(), n, identity, dir.data(), hess_diff.data(), u.data(),
                             a_dir.data(), b_hess.data(), fae_u.data(), grad.data(), x_new.data(),
                             rows->partial.data());
      dir.swap(x_new);
    } else {
      hessian_times(grad, dir, -1.0);
    }
    if (iteration + 1 > max_iterations) {
      bfgs_write_back(field, x);
      return MinimizeResult{1, iteration, energy_new};
    }
    ++iteration;
  }
  bfgs_write_back(field, x);
  return MinimizeResult{0, iteration, energy};
}

}  // namespace tarvex::forcefield
