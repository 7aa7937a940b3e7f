// Helpers the force-field tests share: a spring term that reads its distance
// through the kernel's cache, the comparison of a force field's raw
// gradient with central finite differences of its energy, and oxoacids
// whose distorted centres the molfile reader tags.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "ops/molfile_op.hpp"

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

// A molecule read from a MOL block with its hydrogens kept, and its first
// conformer's coordinates.
struct TaggedMolecule {
  model::TopologyBlock topology;
  std::vector<double> xyz;
};

inline TaggedMolecule read_tagged_molblock(const std::string& text) {
  molfile::SdfParseOptions options;
  options.postprocess->remove_hs = false;
  auto molecule = ops::molecule_from_sdf_text(text, options);
  EXPECT_TRUE(molecule.has_value()) << molecule.error().message();
  TaggedMolecule out{molecule->topology(), {}};
  for (const auto& row : molecule->coordinates().conformers_3d.front().coordinates) {
    out.xyz.insert(out.xyz.end(), row.begin(), row.end());
  }
  return out;
}

template <class Terms>
const Terms* distorted_list(const ForceField& field) {
  for (const auto& contribution : field.contributions) {
    if (const auto* terms = dynamic_cast<const Terms*>(contribution.get())) return terms;
  }
  return nullptr;
}

inline double distorted_energy(const ForceField& field, const ForceFieldContribution& terms,
                               std::vector<double>& xyz) {
  std::vector<double> cache(field.distance_cache.size(), -1.0);
  const ForceFieldView view{.coordinates = xyz, .distance_cache = &cache,
                            .num_points = field.num_points, .matrix_size = field.matrix_size};
  return *terms.energy(view);
}

// H3PO4 (or, with `sulfur`, H2SO4) with the O=X-O(H) angle at `angle`
// degrees and the other two oxygens where a tetrahedron puts them (in H2SO4
// the first of them the second double-bonded one). Past about 154.2 degrees
// the reader tags the centre trigonal-bipyramidal.
inline std::string oxoacid_molblock(bool sulfur, double angle) {
  using V = std::array<double, 3>;
  const auto polar = [](double theta, double phi, double r) {
    const double t = theta * M_PI / 180.0;
    const double p = phi * M_PI / 180.0;
    return V{r * std::sin(t) * std::cos(p), r * std::sin(t) * std::sin(p), r * std::cos(t)};
  };
  // A hydrogen 0.97 from its oxygen, with an X-O-H angle of 110 degrees.
  const auto hydrogen = [](const V& o) {
    const double n = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
    const V u{o[0] / n, o[1] / n, o[2] / n};
    V w{u[1], -u[0], 0.0};
    if (std::abs(w[0]) + std::abs(w[1]) < 1e-6) w = {1.0, 0.0, 0.0};
    const double m = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    const double c = std::cos(70.0 * M_PI / 180.0);
    const double s = std::sin(70.0 * M_PI / 180.0);
    return V{o[0] + 0.97 * (c * u[0] + s * w[0] / m), o[1] + 0.97 * (c * u[1] + s * w[1] / m),
             o[2] + 0.97 * (c * u[2] + s * w[2] / m)};
  };
  const double double_bond = sulfur ? 1.43 : 1.48;
  // The oxygens in order and whether each is double-bonded.
  const std::vector<std::pair<V, bool>> oxygens = {
      {polar(0, 0, double_bond), true},
      {polar(angle, 0, 1.57), false},
      {polar(109.5, 120, sulfur ? double_bond : 1.57), sulfur},
      {polar(109.5, 240, 1.57), false}};
  std::vector<std::pair<std::string, V>> atoms = {{sulfur ? "S" : "P", {0, 0, 0}}};
  std::ostringstream bonds;
  for (std::size_t k = 0; k < oxygens.size(); ++k) {
    atoms.emplace_back("O", oxygens[k].first);
    bonds << "  1  " << k + 2 << "  " << (oxygens[k].second ? 2 : 1) << "  0\n";
  }
  for (std::size_t k = 0; k < oxygens.size(); ++k) {
    if (oxygens[k].second) continue;
    atoms.emplace_back("H", hydrogen(oxygens[k].first));
    bonds << "  " << k + 2 << "  " << atoms.size() << "  1  0\n";
  }
  std::ostringstream out;
  out << (sulfur ? "H2SO4" : "H3PO4") << "\n  test\n\n  " << atoms.size() << "  "
      << atoms.size() - 1 << "  0  0  0  0  0  0  0  0999 V2000\n";
  out.setf(std::ios::fixed);
  out.precision(4);
  for (const auto& [element, p] : atoms) {
    out.width(10);
    out << p[0];
    out.width(10);
    out << p[1];
    out.width(10);
    out << p[2] << " " << element << (element.size() == 1 ? "  " : " ")
        << " 0  0  0  0  0  0  0  0  0  0  0  0\n";
  }
  out << bonds.str() << "M  END\n$$$$\n";
  return out.str();
}

}  // namespace tarvex::forcefield::testing
