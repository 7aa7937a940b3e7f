// The terms of the distance-geometry force field, three kinds, each one
// kernel contribution holding its terms in construction order:
//
// - distance violation (`DistanceViolationContribution`): for a pair with
//   squared distance d2 over every coordinate of the field (the fourth
//   counts while the field is four-dimensional) and bounds l, u,
//   w (d2/u2 - 1)^2 above the upper bound and w (2 l2/(l2 + d2) - 1)^2
//   below the lower bound; nothing inside. Only squares are compared, so
//   the energy takes no square root; coincident points give energy w and a
//   zero gradient instead of a division by zero.
// - chiral-volume violation (`ChiralViolationContribution`): the signed
//   volume V = (P1 - P4) . ((P2 - P4) x (P3 - P4)) over the first three
//   coordinates, w (V - bound)^2 outside [lower, upper].
// - fourth dimension (`FourthDimensionContribution`): w z^2 on the fourth
//   coordinate of every point of a four-dimensional field.
//
// The chiral and fourth-dimension gradients are w (V - bound) dV and w z:
// half the derivative of their energies. The minimiser's balance between
// the kinds is tuned on that scale, so it is kept.
//
// Each contribution carries its owner record (the field's dimension and
// point count), filled when the field is built. An evaluation without an
// owner (`NotInitialized`), with empty positions or gradient (`NoPoints`),
// at another dimension than the owner's (`PositionCountMismatch`), or with a
// term outside the positions or the gradient (`BadIndex`) is refused with a
// kernel error before anything is read or written.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "forcefield/kernel.hpp"

namespace tarvex::conformers {

// Which force field a contribution belongs to.
struct ContributionOwner {
  bool attached = false;
  std::uint32_t dimension = 3;
  std::uint64_t num_points = 0;
};

struct DistanceViolationTerm {
  std::uint64_t i = 0;
  std::uint64_t j = 0;
  double upper = 0.0;
  double lower = 0.0;
  double upper2 = 0.0;
  double lower2 = 0.0;
  double weight = 1.0;
};

// A term with its squared bounds computed once.
DistanceViolationTerm make_distance_violation_term(std::uint64_t i, std::uint64_t j, double lower,
                                                   double upper, double weight);

struct ChiralViolationTerm {
  std::uint64_t idx1 = 0;
  std::uint64_t idx2 = 0;
  std::uint64_t idx3 = 0;
  std::uint64_t idx4 = 0;
  double upper = 0.0;
  double lower = 0.0;
  double weight = 1.0;
};

struct FourthDimensionTerm {
  std::uint64_t point = 0;
  double weight = 1.0;
};

// A minimisation evaluates the pairs hundreds of times at points that
// differ little, so each full pass also notes, with the coordinates it
// read, the terms within twice a skin width of leaving their bounds (or
// outside them); while no point has moved more than the skin width since,
// the evaluations read the noted terms only and find the same violated
// terms in the same order, the same sums bit for bit. Terms are not edited
// in place between evaluations (a new or resized list starts a new note).
class DistanceViolationContribution final : public forcefield::ForceFieldContribution {
 public:
  ContributionOwner owner;
  std::vector<DistanceViolationTerm> terms;

  [[nodiscard]] std::expected<double, forcefield::KernelError> energy(
      const forcefield::ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, forcefield::KernelError> gradient(
      const forcefield::ForceFieldView& view, std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<forcefield::ForceFieldContribution> clone() const override;
  [[nodiscard]] std::expected<double, forcefield::KernelError> energy_and_gradient(
      const forcefield::ForceFieldView& view, std::span<double> grad) const override;
  [[nodiscard]] bool shares_energy_and_gradient_walk() const override { return true; }

  struct NearTerms {
    const DistanceViolationTerm* terms = nullptr;
    std::size_t term_count = 0;
    std::size_t points = 0;  // the point count the pass checked the terms against
    std::size_t dimension = 0;
    std::vector<double> reference;  // the coordinates of the pass that made the note
    std::vector<std::uint32_t> near;  // term indices in increasing order
  };

 private:
  // One thread at a time evaluates a force field, so the note needs no lock.
  mutable NearTerms near_;
};

class ChiralViolationContribution final : public forcefield::ForceFieldContribution {
 public:
  ContributionOwner owner;
  std::vector<ChiralViolationTerm> terms;

  [[nodiscard]] std::expected<double, forcefield::KernelError> energy(
      const forcefield::ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, forcefield::KernelError> gradient(
      const forcefield::ForceFieldView& view, std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<forcefield::ForceFieldContribution> clone() const override;
};

// Only in four-dimensional fields: the point stride is 4.
class FourthDimensionContribution final : public forcefield::ForceFieldContribution {
 public:
  ContributionOwner owner;
  std::vector<FourthDimensionTerm> terms;

  [[nodiscard]] std::expected<double, forcefield::KernelError> energy(
      const forcefield::ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, forcefield::KernelError> gradient(
      const forcefield::ForceFieldView& view, std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<forcefield::ForceFieldContribution> clone() const override;
};

}  // namespace tarvex::conformers
