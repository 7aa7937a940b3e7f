// Connectivity and shape indices (Kier and Hall).
//
// - Hall-Kier alpha: the sum over atoms of a size-and-hybridization
//   correction relative to sp3 carbon (tabulated for common elements,
//   otherwise the ratio of the bond radius to carbon's, less one). Dummy
//   atoms are left out.
// - chi indices: each atom weighs 1/sqrt(delta); in the n family
//   delta = outer electrons - hydrogens, in the v family (Kier and Hall's
//   valence delta) that number divided by the core electrons
//   (Z - outer - 1) beyond the second period, 0 for hydrogen and dummy
//   atoms. chi of order 0 sums the weights, order 1 sums products over
//   bonds, higher orders sum products over the paths of that many bonds
//   that avoid hydrogen atoms (a ring closed by its last bond counts its
//   first atom once). The weights are cached per molecule.
// - Degree-based chi_0 and chi_1, and the kappa shape and phi flexibility
//   indices from the heavy-atom count, alpha and the path counts.
//
// An atom with more hydrogens than outer electrons has no meaningful
// delta; it weighs 0, as an atom whose delta is 0 does.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "descriptors/descriptor_cache.hpp"
#include "descriptors/descriptor_errors.hpp"
#include "descriptors/descriptor_input.hpp"
#include "model/topology.hpp"

namespace tarvex::descriptors {

// Writes each atom's alpha into `contributions` when given (dummy atoms'
// entries are left as they are).
std::expected<double, DescriptorError> hall_kier_alpha_contribs(
    std::span<const model::Atom> atoms, std::optional<std::span<double>> contributions);

// Atoms whose atomic number exceeds 1.
std::expected<std::uint32_t, DescriptorError> count_heavy_atoms(std::span<const model::Atom> atoms,
                                                                std::string_view function);

enum class ChiFamily : std::uint8_t { N, V };

// The weights of a family: the cached vector unless `force`, else computed
// and cached.
std::expected<std::vector<double>, DescriptorError> compute_chi_weights(
    ChiFamily family, const model::TopologyBlock& topology, const ValenceRowsView& valence,
    bool force, DescriptorQueryCache& cache, std::string_view function);

// chi over the paths of `order` bonds (order 0: single atoms).
std::expected<double, DescriptorError> chi_order_from_weights(const model::TopologyBlock& topology,
                                                              std::span<const double> weights,
                                                              std::uint32_t order);

// The value of a chi entry point: order 0 and 1 by their own sums, higher
// orders (and any `explicit order` of chi_n) through the paths. Errors of
// the path step name `function`.
std::expected<double, DescriptorError> compute_chi(ChiFamily family,
                                                   const model::TopologyBlock& topology,
                                                   const ValenceRowsView& valence,
                                                   std::uint32_t order, bool by_paths, bool force,
                                                   DescriptorQueryCache& cache,
                                                   std::string_view function);

// Degree-based chi of order 0 and 1 (explicit neighbours only).
double chi_0_degree(const model::TopologyBlock& topology);
double chi_1_degree(const model::TopologyBlock& topology);

enum class KappaIndex : std::uint8_t { Kappa1, Kappa2, Kappa3, Phi };

// "kappa_1", "kappa_2", "kappa_3", "phi".
std::string_view kappa_name(KappaIndex index);

std::expected<double, DescriptorError> compute_kappa(const model::TopologyBlock& topology,
                                                     KappaIndex index);

}  // namespace tarvex::descriptors
