#include "forcefield/minimizer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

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

// The dot product of one Hessian row with v. Four partial sums keep the
// additions independent, so the loop runs at the rate of the loads rather
// than the latency of one chain of additions: the row products are most of
// the minimiser's own time on drug-sized molecules.
double bfgs_row_dot(const double* row, const double* v, std::size_t n) {
  double s0 = 0.0;
  double s1 = 0.0;
  double s2 = 0.0;
  double s3 = 0.0;
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    s0 += row[j] * v[j];
    s1 += row[j + 1] * v[j + 1];
    s2 += row[j + 2] * v[j + 2];
    s3 += row[j + 3] * v[j + 3];
  }
  for (; j < n; ++j) s0 += row[j] * v[j];
  return (s0 + s1) + (s2 + s3);
}

// Largest |v_i| relative to max(|x_i|, 1).
double bfgs_relative_max(const std::vector<double>& v, const std::vector<double>& x) {
  double most = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    most = std::max(most, std::abs(v[i]) / std::max(std::abs(x[i]), 1.0));
  }
  return most;
}

// Moves from x along dir until the energy decreases enough; writes the
// accepted point (or x when the step shrinks below its floor) into x_new.
std::expected<double, KernelError> bfgs_line_search(ForceField& field, const std::vector<double>& x,
                                                    double energy, const std::vector<double>& grad,
                                                    std::vector<double>& dir, double max_step,
                                                    std::vector<double>& x_new) {
  const std::size_t n = x.size();
  const double norm = std::sqrt(bfgs_dot(dir, dir));
  if (norm > max_step) {
    for (double& v : dir) v *= max_step / norm;
  }
  const double slope = bfgs_dot(dir, grad);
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
    for (std::size_t i = 0; i < n; ++i) x_new[i] = x[i] + lambda * dir[i];
    auto trial_energy = force_field_calc_energy_at(field, x_new);
    if (!trial_energy) return trial_energy;
    const double e_new = *trial_energy;
    if (e_new - energy <= kSufficientDecrease * lambda * slope) return e_new;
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

void bfgs_write_back(ForceField& field, const std::vector<double>& x) {
  const std::size_t dim = field.dimension;
  for (std::size_t p = 0; p < field.points.size(); ++p) {
    for (std::size_t d = 0; d < dim; ++d) field.points[p][d] = x[p * dim + d];
  }
}

}  // namespace

std::expected<MinimizeResult, KernelError> force_field_minimize_bfgs(ForceField& field,
                                                                     std::uint32_t max_iterations,
                                                                     double grad_tolerance) {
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
  std::vector<double> grad(n, 0.0);
  auto energy_now = force_field_calc_energy_at(field, x);
  if (!energy_now) return std::unexpected(std::move(energy_now.error()));
  double energy = *energy_now;
  if (auto s = force_field_calc_grad_at(field, x, grad); !s) return std::unexpected(s.error());
  if (n == 0) {
    if (max_iterations == 0) return MinimizeResult{1, 0};
    return std::unexpected(KernelError::OptimizerBadDirection{});
  }

  // The inverse Hessian starts as the identity and stays implicit until the
  // first update needs its entries: a minimisation that converges (or ends)
  // before updating never allocates or fills the n-by-n matrix, which at a
  // minimum costs more than the evaluations themselves.
  std::vector<double> hessian;
  const auto materialize_identity = [&] {
    if (!hessian.empty()) return;
    hessian.assign(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) hessian[i * n + i] = 1.0;
  };
  // H v for the current H into out. While H is still the implicit identity
  // this is v + 0.0, which is what the row products give bit for bit for
  // finite v (every other product is a signed zero); non-finite entries
  // take the matrix road so that their NaNs spread exactly as there.
  const auto hessian_times = [&](const std::vector<double>& v, std::vector<double>& out, double sign) {
    if (hessian.empty()) {
      const bool finite = std::all_of(v.begin(), v.end(), [](double value) { return std::isfinite(value); });
      if (finite) {
        for (std::size_t i = 0; i < n; ++i) out[i] = sign * (v[i] + 0.0);
        return;
      }
      materialize_identity();
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = sign * bfgs_row_dot(&hessian[i * n], v.data(), n);
  };
  std::vector<double> dir(n);
  for (std::size_t i = 0; i < n; ++i) dir[i] = -grad[i];
  const double max_step =
      kMaxStepFactor * std::max(std::sqrt(bfgs_dot(x, x)), static_cast<double>(n));
  if (max_iterations == 0) {
    bfgs_write_back(field, x);
    return MinimizeResult{1, 0, energy};
  }

  std::vector<double> x_new(n);
  std::vector<double> grad_diff(n);
  std::vector<double> hess_diff(n);
  std::vector<double> a_dir(n);
  std::vector<double> b_hess(n);
  std::vector<double> fae_u(n);
  std::uint32_t iteration = 1;
  for (;;) {
    auto searched = bfgs_line_search(field, x, energy, grad, dir, max_step, x_new);
    if (!searched) return std::unexpected(std::move(searched.error()));
    const double energy_new = *searched;
    energy = energy_new;
    for (std::size_t i = 0; i < n; ++i) dir[i] = x_new[i] - x[i];
    x.swap(x_new);
    grad_diff = grad;
    if (bfgs_relative_max(dir, x) < kPositionTolerance) break;
    auto scale = force_field_calc_grad_at(field, x, grad);
    if (!scale) return std::unexpected(std::move(scale.error()));
    for (std::size_t i = 0; i < n; ++i) grad_diff[i] = grad[i] - grad_diff[i];
    double grad_test = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      grad_test = std::max(grad_test, std::abs(grad[i]) * std::max(std::abs(x[i]), 1.0));
    }
    grad_test /= std::max(std::abs(energy_new) * *scale, 1.0);
    if (grad_test < grad_tolerance) break;

    hessian_times(grad_diff, hess_diff, 1.0);
    const double fac = bfgs_dot(grad_diff, dir);
    const double fae = bfgs_dot(grad_diff, hess_diff);
    const double sum_diff = bfgs_dot(grad_diff, grad_diff);
    const double sum_dir = bfgs_dot(dir, dir);
    if (fac > std::sqrt(kCurvatureThreshold * sum_diff * sum_dir)) {
      materialize_identity();
      const double a = 1.0 / fac;
      const double b = 1.0 / fae;
      for (std::size_t i = 0; i < n; ++i) grad_diff[i] = a * dir[i] - b * hess_diff[i];
      const std::vector<double>& u = grad_diff;
      // Entry (i, j) and its mirror are the same value, each product taken
      // with the factor of the smaller index first; filled row by row so
      // that every store is contiguous.
      for (std::size_t i = 0; i < n; ++i) {
        a_dir[i] = a * dir[i];
        b_hess[i] = b * hess_diff[i];
        fae_u[i] = fae * u[i];
      }
      for (std::size_t i = 0; i < n; ++i) {
        double* row = &hessian[i * n];
        for (std::size_t j = 0; j < i; ++j) {
          row[j] = row[j] + a_dir[j] * dir[i] - b_hess[j] * hess_diff[i] + fae_u[j] * u[i];
        }
        for (std::size_t j = i; j < n; ++j) {
          row[j] = row[j] + a_dir[i] * dir[j] - b_hess[i] * hess_diff[j] + fae_u[i] * u[j];
        }
      }
    }
    hessian_times(grad, dir, -1.0);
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
