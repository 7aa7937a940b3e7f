// The UFF terms: bond stretch, angle bend (the general Fourier form and the
// linear, two-, three- and four-fold forms), van der Waals, torsion and
// inversion, each reading its distances through the kernel's cache. Every
// term is a small record that can stand alone as a contribution; a built
// force field holds the terms of one kind in one contiguous list
// (`UffTermList`), evaluated term by term in the order they were added.
// Also the numeric bond order UFF parameters use and the position of an
// atom pair in the builder's per-pair tables.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "errors/error_type.hpp"
#include "forcefield/fragment_mapping.hpp"
#include "forcefield/kernel.hpp"
#include "forcefield/torsion_bonds.hpp"
#include "forcefield/uff/uff_params.hpp"
#include "model/topology.hpp"
#include "model/enums.hpp"
#include "model/errors.hpp"

namespace tarvex::forcefield {

// 0.5 kb (d - r0)^2.
class UffBondStretch final : public ForceFieldContribution {
 public:
  double r0 = 0.0;
  double kb = 0.0;
  std::uint32_t i = 0;
  std::uint32_t j = 0;

  UffBondStretch(double r0_value, double kb_value, std::uint32_t i_value, std::uint32_t j_value)
      : r0(r0_value), kb(kb_value), i(i_value), j(j_value) {}
  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

// Order 0: ka (c0 + c1 cos t + c2 cos 2t); order n of 1 to 4:
// ka (1 - f(t)) / n^2 with f = -cos t, cos 2t, cos 3t, cos 4t. Both take a
// wall against collapsing angles below an end angle (30 degrees for order
// 0, 60 for the linear form, 1.25 pi / n for the others): s (exp(6 u) - 1 - 6 u)
// with s the form's scale and u = 1 - t / end, which keeps energy and
// gradient continuous and makes the energy fall steadily from t = 0 to the
// end. j is the vertex.
class UffAngleBend final : public ForceFieldContribution {
 public:
  double ka = 0.0;
  double c0 = 0.0;
  double c1 = 0.0;
  double c2 = 0.0;
  double theta0 = 0.0;
  std::uint32_t i = 0;
  std::uint32_t j = 0;
  std::uint32_t k = 0;
  std::uint32_t order = 0;

  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

// d_ij ((x_ij / d)^12 - 2 (x_ij / d)^6) up to the threshold, 0 beyond it
// and for coincident points (which get a fixed push of 100 per axis). A
// pair of a list that follows the geometry also counts for nothing at or
// beyond its reach (the builder's vdw_threshold times x_ij).
class UffVdw final : public ForceFieldContribution {
 public:
  double x_ij = 0.0;
  double d_ij = 0.0;
  double threshold = 0.0;
  std::uint32_t i = 0;
  std::uint32_t j = 0;
  double reach = std::numeric_limits<double>::infinity();

  UffVdw(double x, double d, double cutoff, std::uint32_t i_value, std::uint32_t j_value,
         double reach_value = std::numeric_limits<double>::infinity())
      : x_ij(x), d_ij(d), threshold(cutoff), i(i_value), j(j_value), reach(reach_value) {}
  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

// Single and dative 1, double 2, ..., aromatic and one-and-a-half 1.5,
// unspecified, ionic, hydrogen and zero 0; three-centre, the two one-sided
// dative orders and "other" are refused (`BadBondType`).
std::expected<double, model::AtomValenceError> uff_bond_order_value(model::BondOrder order);

// The error of building a UFF force field.
class UffBuildError final : public Error {
 public:
  TARVEX_ERROR_VARIANT_NO_SOURCE(SelectedConformerCoordinateCountMismatch,
                                 "SelectedConformerCoordinateCountMismatch {{ conformer_id: "
                                 "{conformer_id}, atoms: {atoms}, coordinates: {coordinates} }}",
                                 (std::uint64_t, conformer_id), (std::uint64_t, atoms),
                                 (std::uint64_t, coordinates));
  TARVEX_ERROR_VARIANT_NO_SOURCE(SourceBondIndexOverflow, "SourceBondIndexOverflow {{ index: {index} }}",
                                 (std::uint64_t, index));
  TARVEX_ERROR_VARIANT_NO_SOURCE(SourceAngleIndexOverflow, "SourceAngleIndexOverflow {{ index: {index} }}",
                                 (std::uint64_t, index));
  TARVEX_ERROR_VARIANT_NO_SOURCE(SourceDirectionVectorBelowTolerance,
                                 "SourceDirectionVectorBelowTolerance {{ center_atom_index: "
                                 "{center_atom_index}, neighbor_atom_index: {neighbor_atom_index} }}",
                                 (std::uint64_t, center_atom_index), (std::uint64_t, neighbor_atom_index));
  TARVEX_ERROR_VARIANT_NO_SOURCE(SourceTbpCenterParamsMissing,
                                 "SourceTbpCenterParamsMissing {{ atom_index: {atom_index} }}",
                                 (std::uint64_t, atom_index));
  TARVEX_ERROR_VARIANT_NO_SOURCE(SourceTbpAxialBondNotFound,
                                 "SourceTbpAxialBondNotFound {{ atom_index: {atom_index} }}",
                                 (std::uint64_t, atom_index));
  TARVEX_ERROR_VARIANT_NO_SOURCE(ParamsLengthMismatch,
                                 "ParamsLengthMismatch {{ atoms: {atoms}, params: {params} }}",
                                 (std::uint64_t, atoms), (std::uint64_t, params));
  TARVEX_ERROR_VARIANT_NO_SOURCE(HybridizationLengthMismatch,
                                 "HybridizationLengthMismatch {{ atoms: {atoms}, hybridization: "
                                 "{hybridization} }}",
                                 (std::uint64_t, atoms), (std::uint64_t, hybridization));
  TARVEX_ERROR_VARIANT_NO_SOURCE(SourceTorsionIndexOverflow,
                                 "SourceTorsionIndexOverflow {{ index: {index} }}",
                                 (std::uint64_t, index));
  TARVEX_ERROR_VARIANT_NO_SOURCE(SourceInversionIndexOverflow,
                                 "SourceInversionIndexOverflow {{ index: {index} }}",
                                 (std::uint64_t, index));
  TARVEX_ERROR_VARIANT_NO_SOURCE(InversionContribution,
                                 "InversionContribution {{ index: {index}, point_count: {point_count} }}",
                                 (std::uint64_t, index), (std::uint64_t, point_count));
  TARVEX_ERROR_VARIANT_NO_SOURCE(NeighborMatrixIndexOutOfRange,
                                 "NeighborMatrixIndexOutOfRange {{ n_atoms: {n_atoms}, i: {i}, j: {j} }}",
                                 (std::uint64_t, n_atoms), (std::uint64_t, i), (std::uint64_t, j));
  TARVEX_ERROR_VARIANT_NO_SOURCE(NeighborMatrixIndexOverflow,
                                 "NeighborMatrixIndexOverflow {{ n_atoms: {n_atoms} }}",
                                 (std::uint64_t, n_atoms));
  TARVEX_ERROR_TRANSPARENT(Nonbonded, Box<FragmentMappingError>);
  TARVEX_ERROR_TRANSPARENT(TorsionBondQuery, Box<TorsionBondQueryError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(ForceFieldKernel, "{0}", Box<KernelError>);
  using Variant = std::variant<SelectedConformerCoordinateCountMismatch, SourceBondIndexOverflow,
                               SourceAngleIndexOverflow, SourceDirectionVectorBelowTolerance,
                               SourceTbpCenterParamsMissing, SourceTbpAxialBondNotFound,
                               ParamsLengthMismatch, HybridizationLengthMismatch,
                               SourceTorsionIndexOverflow,
                               SourceInversionIndexOverflow, InversionContribution,
                               NeighborMatrixIndexOutOfRange, NeighborMatrixIndexOverflow,
                               Nonbonded, TorsionBondQuery, Valence, ForceFieldKernel>;
  TARVEX_ERROR_TYPE(UffBuildError);
};

// 0.5 V (1 - cos_term cos n phi) about the bond j-k; n is 2, 3 or 6.
class UffTorsion final : public ForceFieldContribution {
 public:
  double V = 0.0;
  double cos_term = 1.0;
  std::uint32_t i = 0;
  std::uint32_t j = 0;
  std::uint32_t k = 0;
  std::uint32_t l = 0;
  std::uint32_t n = 3;

  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

// K (C0 + C1 cos Y + C2 cos 2Y), Y the angle of the bond centre-c with the
// plane of a, centre and b.
class UffInversion final : public ForceFieldContribution {
 public:
  double K = 0.0;
  double C0 = 0.0;
  double C1 = 0.0;
  double C2 = 0.0;
  std::uint32_t a = 0;
  std::uint32_t centre = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;

  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

// The terms of one kind as one contribution: energies summed and gradients
// added in term order, the first term error ending the evaluation.
template <class Term>
class UffTermList : public ForceFieldContribution {
 public:
  std::vector<Term> terms;

  [[nodiscard]] std::expected<double, KernelError> energy(const ForceFieldView& view) const override;
  [[nodiscard]] std::expected<void, KernelError> gradient(const ForceFieldView& view,
                                                          std::span<double> grad) const override;
  [[nodiscard]] std::unique_ptr<ForceFieldContribution> clone() const override;
};

// The van der Waals pairs go a block at a time, with the same values as
// term by term (see forcefield/pair_block.hpp).
template <>
std::expected<double, KernelError> UffTermList<UffVdw>::energy(const ForceFieldView& view) const;
template <>
std::expected<void, KernelError> UffTermList<UffVdw>::gradient(const ForceFieldView& view,
                                                               std::span<double> grad) const;

extern template class UffTermList<UffBondStretch>;
extern template class UffTermList<UffAngleBend>;
extern template class UffTermList<UffVdw>;
extern template class UffTermList<UffTorsion>;
extern template class UffTermList<UffInversion>;

// Appends the list to the force field's contributions unless it is empty.
template <class Term>
void append_uff_terms(ForceField& field, std::vector<Term> terms) {
  if (terms.empty()) return;
  auto list = std::make_unique<UffTermList<Term>>();
  list->terms = std::move(terms);
  field.contributions.push_back(std::move(list));
}

// The torsions about each central bond (in match order) whose two atoms
// have parameters and are sp2 or sp3, the barrier shared by the torsions of
// one bond, appended as one list; `params` holds one entry per atom (null:
// no parameters), `hybridization` the hybridization the terms read, one per
// atom (`uff_term_hybridizations`: a geometry tag on a four-coordinate
// centre keeps its torsions).
std::expected<void, UffBuildError> add_uff_torsion_terms(
    ForceField& field, const model::TopologyBlock& topology,
    std::span<const UffAtomParams* const> params, std::span<const model::Hybridization> hybridization,
    std::span<const std::pair<std::uint64_t, std::uint64_t>> central_bonds);

// Three inversion terms at every sp2 carbon, nitrogen and oxygen and every
// phosphorus, arsenic, antimony and bismuth with three neighbours, appended
// as one list; `hybridization` as for the torsions.
std::expected<void, UffBuildError> add_uff_inversion_terms(ForceField& field,
                                                           const model::TopologyBlock& topology,
                                                           std::span<const model::Hybridization> hybridization,
                                                           std::uint64_t point_count);

// The position of the pair (min(i, j), max(i, j)) in a table of
// n (n + 1) / 2 entries that holds the pairs (a, b), a <= b, row by row;
// n at most 65,535.
std::expected<std::uint32_t, UffBuildError> packed_pair_index(std::uint64_t n, std::uint64_t i,
                                                              std::uint64_t j);

}  // namespace tarvex::forcefield
