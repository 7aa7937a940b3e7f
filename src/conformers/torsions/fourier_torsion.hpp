// The six-term Fourier torsion that biases a bond of an embedded conformer
// towards a preferred torsion profile:
//   E = sum over k = 1..6 of V_k (1 + s_k cos k phi),
// phi the dihedral of points idx1-idx2-idx3-idx4 (180 degrees trans), the
// multiple angles taken from cos phi by Chebyshev polynomials. Points are
// read with a stride of 3.
//
// Degenerate geometry never divides by zero: with a collinear end
// (a cross product shorter than 1e-10) the energy uses cos phi = 0 and the
// gradient adds nothing; at phi = 0 or 180 degrees the derivative through
// the cosine divides by cos phi instead of sin phi.
//
// `add_crystal_torsion_terms` builds one contribution from the selected
// torsions of a run: the first torsion listed for a central bond (in
// either direction) wins, later ones about the same bond are dropped, and
// the end-atom pair of every kept torsion is marked for the caller, whose
// pair restraints then leave it to the torsion.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "conformers/distance_geometry/dg_errors.hpp"
#include "conformers/embed_records.hpp"
#include "forcefield/kernel.hpp"

namespace tarvex::conformers {

struct CrystalTorsionTerm {
  std::array<double, 6> force_constants{};  // V1 to V6
  std::array<std::int32_t, 6> signs{};      // s1 to s6
  std::uint64_t idx1 = 0;
  std::uint64_t idx2 = 0;
  std::uint64_t idx3 = 0;
  std::uint64_t idx4 = 0;
};

// An evaluation is refused with a kernel error before anything is read: no
// owner (`NotInitialized`), empty positions or gradient (`NoPoints`),
// fewer than 3 x point-count positions or gradient values
// (`PositionCountMismatch`), or a term with a point outside the positions
// or gradient (`BadIndex`).
class CrystalTorsionContribution final : public forcefield::ForceFieldContribution {
 public:
  bool has_owner = false;
  std::uint64_t num_points = 0;
  std::vector<CrystalTorsionTerm> terms;

  [[nodiscard]] std::expected<double, forcefield::KernelError> energy(
      const forcefield::ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, forcefield::KernelError> gradient(
      const forcefield::ForceFieldView& view, std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<forcefield::ForceFieldContribution> clone() const override;
};

// The energy of one term at points p1 to p4.
double crystal_torsion_energy(const CrystalTorsionTerm& term, const double* p1, const double* p2,
                              const double* p3, const double* p4);

// Appends the contribution for the torsions of `details` (nothing when no
// torsion qualifies) to `field`, whose point count is `n`; `pair_marks`
// holds n x n bytes, the pair (a, d) at n min(a, d) + max(a, d). The lists
// were validated by the caller (equal lengths, indices in range); what is
// still refused: coincident atoms ("degenerate points") and an atom not
// below the field's point count ("assertion failed: idx1 < positions_len"
// and likewise for idx2 to idx4), both `Message` errors.
std::expected<void, DistanceGeometryError> add_crystal_torsion_terms(
    forcefield::ForceField& field, const EtkdgDetails& details, std::span<std::uint8_t> pair_marks,
    std::uint64_t n);

}  // namespace tarvex::conformers
