// Flat-bottom restraints for any three-dimensional force field: a distance
// between two points kept inside a range, an angle at an apex point kept
// inside a range. Inside its range a record adds nothing; outside it adds a
// harmonic penalty on the excess (distances 0.5 k (d - b)^2 in angstrom,
// angles k (theta - b)^2 in degrees). Equal bounds make a harmonic spring.
#pragma once

#include <cstdint>
#include <vector>

#include "forcefield/kernel.hpp"

namespace tarvex::forcefield {

struct DistanceConstraint {
  double min_distance = 0.0;
  double max_distance = 0.0;
  double force_constant = 0.0;
  std::uint32_t atom1 = 0;
  std::uint32_t atom2 = 0;
};

struct AngleConstraint {
  double min_angle = 0.0;  // degrees
  double max_angle = 0.0;
  double force_constant = 0.0;
  std::uint32_t atom1 = 0;
  std::uint32_t atom2 = 0;  // apex
  std::uint32_t atom3 = 0;
};

class DistanceConstraintTerms final : public ForceFieldContribution {
 public:
  std::vector<DistanceConstraint> constraints;

  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

// A record naming a point outside the view is refused with
// `AngleIndexOutOfRange` rather than read past the coordinates.
class AngleConstraintTerms final : public ForceFieldContribution {
 public:
  std::vector<AngleConstraint> constraints;

  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

}  // namespace tarvex::forcefield
