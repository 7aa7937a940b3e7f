// The MMFF94 term lists, one kernel contribution per term family: bond
// stretching (quartic), angle bending (cubic, or 1 + cos for linear
// centres), stretch-bend coupling, Wilson out-of-plane bending, the
// three-term Fourier torsion, and the non-bonded pairs (buffered 14-7 van
// der Waals and buffered Coulomb electrostatics). Energies in kcal/mol,
// lengths in angstrom, angles in degrees. Every list is a set of parallel
// arrays appended term by term and never changed by evaluation.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "forcefield/kernel.hpp"
#include "forcefield/pair_search.hpp"

namespace tarvex::forcefield {

class MmffBondStretchTerms final : public ForceFieldContribution {
 public:
  std::vector<std::uint32_t> atom1, atom2;
  std::vector<double> r0, kb;

  void add(std::uint32_t i, std::uint32_t j, double r0_value, double kb_value);
  [[nodiscard]] std::size_t size() const { return atom1.size(); }
  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

class MmffAngleBendTerms final : public ForceFieldContribution {
 public:
  std::vector<std::uint32_t> atom1, atom2, atom3;  // atom2 is the apex
  std::vector<std::uint64_t> linear;               // bit i: term i uses the linear form
  std::vector<double> theta0, ka;

  void add(std::uint32_t i, std::uint32_t j, std::uint32_t k, double theta0_value, double ka_value,
           bool is_linear);
  [[nodiscard]] std::size_t size() const { return atom1.size(); }
  [[nodiscard]] bool is_linear(std::size_t term) const;
  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

class MmffStretchBendTerms final : public ForceFieldContribution {
 public:
  std::vector<std::uint32_t> atom1, atom2, atom3;
  std::vector<double> r0_ij, r0_kj, theta0, kba_ijk, kba_kji;

  [[nodiscard]] std::size_t size() const { return atom1.size(); }
  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

class MmffOopBendTerms final : public ForceFieldContribution {
 public:
  // atom2 is the centre, atom4 the neighbour measured against the plane.
  std::vector<std::int32_t> atom1, atom2, atom3, atom4;
  std::vector<double> koop;

  [[nodiscard]] std::size_t size() const { return atom1.size(); }
  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

class MmffTorsionTerms final : public ForceFieldContribution {
 public:
  std::vector<std::uint32_t> atom1, atom2, atom3, atom4;
  std::vector<double> v1, v2, v3;

  [[nodiscard]] std::size_t size() const { return atom1.size(); }
  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

// Pair kinds of the non-bonded list.
inline constexpr std::uint8_t kMmffVdwPart = 1;
inline constexpr std::uint8_t kMmffElePart = 2;

struct MmffPairSource;

class MmffNonbondedTerms final : public ForceFieldContribution {
 public:
  std::vector<std::uint32_t> atom1, atom2;
  std::vector<std::uint8_t> kinds;
  std::vector<double> r_star, epsilon, charge_term;
  std::vector<std::uint8_t> is_1_4, dielectric_power;
  // A pair farther apart than this at the coordinates evaluated counts for
  // nothing (the builder's non-bonded threshold).
  double cutoff = std::numeric_limits<double>::infinity();
  // What the pairs are rebuilt from when the geometry moves (none: the
  // pairs stay as they are), and where the list stands against it.
  std::shared_ptr<const MmffPairSource> source;
  PairListTracker tracker;

  [[nodiscard]] std::size_t size() const { return atom1.size(); }
  void follow_geometry(std::span<const double> coordinates, std::uint32_t dimension) override;
  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;

 private:
  // Whether every row is present and every index in range, so that the
  // pairs go a block at a time; otherwise they go one at a time with every
  // check.
  [[nodiscard]] bool unchecked(const ForceFieldView& view, std::size_t grad_size) const;
  [[nodiscard]] std::expected<double, KernelError> energy_checked(const ForceFieldView& view) const;
  [[nodiscard]] std::expected<void, KernelError> gradient_checked(const ForceFieldView& view,
                                                                  std::span<double> grad) const;
};

// Electrostatic pairs alone (constant dielectric, no 1-4 scaling).
class MmffElectrostaticTerms final : public ForceFieldContribution {
 public:
  std::vector<std::uint32_t> atom1, atom2;
  std::vector<double> charge_term;
  std::vector<std::uint8_t> is_1_4, dielectric_power;

  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

std::expected<void, KernelError> electrostatic_terms_add_pair(MmffElectrostaticTerms& terms,
                                                              std::uint32_t num_points,
                                                              std::uint32_t i, std::uint32_t j,
                                                              double charge_term);

// The shared torsion geometry: bond vectors, unit normals of the two planes
// (lengths floored at 1e-5) and cos phi limited to [-1, 1].
struct TorsionGeometry {
  std::array<double, 3> r0, r1, r2, r3, t0, t1;
  double d0 = 0.0;
  double d1 = 0.0;
  double cos_phi = 0.0;
};
TorsionGeometry torsion_geometry(std::span<const double> xyz, std::uint32_t i, std::uint32_t j,
                                 std::uint32_t k, std::uint32_t l);

}  // namespace tarvex::forcefield
