// The descriptors of a molecule value, one entry per descriptor, each with
// the entry steps of entry.hpp: the derived state it needs (prepared
// valence, then rings), the descriptor query cache for those that memoise,
// and kernel failures as `Algorithm`.
//
// Needs, by descriptor:
//   - nothing: weights and formula (valence rows computed for the call when
//     the molecule has none), heavy atoms, Lipinski acceptors, heteroatoms,
//     the ring classes (0 without rings), spiro and bridgehead atoms, the
//     degree-based chi, alpha and kappa;
//   - valence: total atoms, Lipinski donors, fraction Csp3, donors by
//     pattern, the weighted chi indices (cached weights);
//   - valence and rings: acceptors by pattern, amide bonds, stereo centres,
//     rotatable bonds, MQN, QED, and the cached TPSA, Crippen and Labute
//     values and the VSA bins;
//   - rings only: the ring count.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "descriptors/connectivity.hpp"
#include "descriptors/counts.hpp"
#include "descriptors/crippen.hpp"
#include "descriptors/descriptor_errors.hpp"
#include "descriptors/labute.hpp"
#include "descriptors/rotatable.hpp"
#include "ops/molecule.hpp"

namespace tarvex::descriptors {

template <class T>
using DescriptorResult = std::expected<T, DescriptorReadError>;

DescriptorResult<double> molecule_molecular_weight(const ops::Molecule& molecule, bool only_heavy);
DescriptorResult<double> molecule_exact_molecular_weight(const ops::Molecule& molecule,
                                                         bool only_heavy);
DescriptorResult<std::string> molecule_molecular_formula(const ops::Molecule& molecule,
                                                         bool separate_isotopes,
                                                         bool abbreviate_h_isotopes);

enum class AtomCount : std::uint8_t {
  HeavyAtoms,
  TotalAtoms,
  LipinskiHba,
  LipinskiHbd,
  Heteroatoms,
  Hba,
  Hbd,
  AmideBonds,
  SpiroAtoms,
  BridgeheadAtoms,
  AtomStereoCenters,
  UnspecifiedAtomStereoCenters,
  Rings,
};

DescriptorResult<std::uint32_t> molecule_count(const ops::Molecule& molecule, AtomCount count);
DescriptorResult<std::uint32_t> molecule_ring_class(const ops::Molecule& molecule,
                                                    RingClass ring_class);
DescriptorResult<double> molecule_fraction_csp3(const ops::Molecule& molecule);

DescriptorResult<double> molecule_tpsa(const ops::Molecule& molecule,
                                       bool include_sulfur_phosphorus, bool force);
DescriptorResult<std::uint32_t> molecule_num_rotatable_bonds(const ops::Molecule& molecule,
                                                             RotatableBondsOptions option);

DescriptorResult<CrippenTotals> molecule_crippen_descriptors(const ops::Molecule& molecule,
                                                             bool include_hydrogens, bool force);
DescriptorResult<double> molecule_labute_asa(const ops::Molecule& molecule,
                                             bool include_hydrogens, bool force);
DescriptorResult<LabuteAsaContributions> molecule_labute_asa_contributions(
    const ops::Molecule& molecule, bool include_hydrogens, bool force);
DescriptorResult<std::vector<double>> molecule_smr_vsa(const ops::Molecule& molecule,
                                                       const std::optional<std::vector<double>>& edges,
                                                       bool force);
DescriptorResult<std::vector<double>> molecule_slogp_vsa(
    const ops::Molecule& molecule, const std::optional<std::vector<double>>& edges, bool force);

// chi of a family: `order` 0 and 1 by their own sums unless `by_paths`
// (chi_n_n and chi_n_v go through the paths for every order). `function`
// names the entry ("chi_0_n", "chi_n_v", ...).
DescriptorResult<double> molecule_chi(const ops::Molecule& molecule, ChiFamily family,
                                      std::uint32_t order, bool by_paths, bool force,
                                      std::string_view function);

}  // namespace tarvex::descriptors
