// Helpers the force-field tests share: a spring term that reads its distance
// through the kernel's cache, and the comparison of a force field's raw
// gradient with central finite differences of its energy.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "forcefield/forcefield.hpp"

namespace tarvex::forcefield::testing {

// 0.5 k (d - r0)^2 over cached pair distances.
class SpringTerms final : public ForceFieldContribution {
 public:
  struct Spring {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    double rest = 1.0;
    double k = 1.0;
  };
  std::vector<Spring> springs;

  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override {
    double total = 0.0;
    for (const Spring& s : springs) {
      auto d = force_field_distance(view, s.a, s.b);
      if (!d) return std::unexpected(d.error());
      total += 0.5 * s.k * (*d - s.rest) * (*d - s.rest);
    }
    return total;
  }
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override {
    for (const Spring& s : springs) {
      auto d = force_field_distance(view, s.a, s.b);
      if (!d) return std::unexpected(d.error());
      const double factor = s.k * (*d - s.rest) / std::max(*d, 1e-8);
      for (std::size_t c = 0; c < 3; ++c) {
        const double delta = view.coordinates[3 * s.a + c] - view.coordinates[3 * s.b + c];
        grad[3 * s.a + c] += factor * delta;
        grad[3 * s.b + c] -= factor * delta;
      }
    }
    return {};
  }
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override {
    return std::make_unique<SpringTerms>(*this);
  }
};

// An initialised force field over `xyz` holding the one contribution.
inline ForceField field_over(std::vector<double>& xyz,
                             std::unique_ptr<ForceFieldContribution> contribution) {
  ForceField field;
  field.points = points_over(xyz);
  if (contribution) field.contributions.push_back(std::move(contribution));
  auto initialised = force_field_initialize(std::move(field));
  EXPECT_TRUE(initialised.has_value());
  return std::move(*initialised);
}

// Checks the raw gradient at the coordinates behind the points against
// central differences of the energy, component by component, within
// `relative` of max(1, |component|).
inline void expect_gradient_matches_differences(ForceField& field, double relative = 1e-5,
                                                double step = 1e-5) {
  auto start = force_field_gather_positions(field);
  ASSERT_TRUE(start.has_value());
  std::vector<double> x = *start;
  ASSERT_TRUE(force_field_calc_energy_at(field, x).has_value());
  std::vector<double> analytic(x.size(), 0.0);
  auto raw = force_field_calc_grad(field, analytic, false);
  ASSERT_TRUE(raw.has_value()) << raw.error().message();
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::vector<double> probe = x;
    probe[i] = x[i] + step;
    auto up = force_field_calc_energy_at(field, probe);
    probe[i] = x[i] - step;
    auto down = force_field_calc_energy_at(field, probe);
    ASSERT_TRUE(up.has_value() && down.has_value());
    const double numeric = (*up - *down) / (2.0 * step);
    EXPECT_NEAR(analytic[i], numeric, relative * std::max(1.0, std::abs(analytic[i])))
        << "component " << i;
  }
}

// The energy and the minimiser's gradient of a field at coordinates `x`.
struct FieldEvaluation {
  double energy = 0.0;
  double scale = 0.0;
  std::vector<double> grad;
};

inline FieldEvaluation evaluate_at(ForceField& field, const std::vector<double>& x) {
  FieldEvaluation out;
  out.grad.assign(x.size(), 0.0);
  auto both = force_field_calc_energy_and_grad_at(field, x, out.grad);
  EXPECT_TRUE(both.has_value()) << both.error().message();
  if (both) {
    out.energy = both->energy;
    out.scale = both->scale;
  }
  return out;
}

// Moves every coordinate of `x` a random step of up to `step`, and every
// tenth call shifts the second half of the points `jump` along x, so that
// pairs cross any cut-off both ways.
inline void wander(std::vector<double>& x, std::uint32_t& seed, double step, double jump, int call) {
  for (double& v : x) {
    seed = seed * 1103515245u + 12345u;
    v += step * (static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) - 0.5) * 2.0;
  }
  if (call % 10 == 9) {
    const double by = (call / 10) % 2 == 0 ? -jump : jump;
    for (std::size_t p = x.size() / 6; p < x.size() / 3; ++p) x[3 * p] += by;
  }
}

}  // namespace tarvex::forcefield::testing
