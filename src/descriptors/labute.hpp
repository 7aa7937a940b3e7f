// Labute's approximate accessible surface area (Labute 2000) and the VSA
// bins built on it.
//
// Each atom is a sphere of its element's bond radius; every bond cuts the
// cap that the neighbouring sphere hides, the bond length being the sum of
// the radii less a correction for the bond order (0.1 aromatic or
// unspecified, 0.2 double, 0.3 triple). With `include_hydrogens`, each atom
// also loses one hydrogen-sized cap, and the hydrogens' own exposed area
// (one pooled term) is added to the total. SlogP_VSA and SMR_VSA sum the
// per-atom areas into bins by each atom's Crippen logP or MR contribution.
//
// Cache: one set of per-atom areas, hydrogen term and total, whichever
// `include_hydrogens` setting produced it.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "descriptors/descriptor_cache.hpp"
#include "descriptors/descriptor_errors.hpp"
#include "descriptors/descriptor_input.hpp"
#include "model/topology.hpp"

namespace tarvex::descriptors {

inline constexpr double kSmrVsaEdges[] = {1.29, 1.82, 2.24, 2.45, 2.75, 3.05, 3.63, 3.8, 4.0};
inline constexpr double kSlogpVsaEdges[] = {-0.4, -0.2, 0.0, 0.1, 0.15, 0.2,
                                            0.25, 0.3,  0.4, 0.5, 0.6};

struct LabuteContributions {
  std::vector<double> atoms;
  double hydrogen = 0.0;
};

struct LabuteAsaContributions {
  std::vector<double> atoms;
  double asa = 0.0;
  double hydrogen = 0.0;
};

std::expected<LabuteContributions, DescriptorError> labute_contributions(
    const model::TopologyBlock& topology, bool include_hydrogens, bool force,
    DescriptorQueryCache& cache);

std::expected<double, DescriptorError> compute_labute_asa(const model::TopologyBlock& topology,
                                                          bool include_hydrogens, bool force,
                                                          DescriptorQueryCache& cache);

std::expected<LabuteAsaContributions, DescriptorError> compute_labute_asa_contributions(
    const model::TopologyBlock& topology, bool include_hydrogens, bool force,
    DescriptorQueryCache& cache);

// Bin k of an atom holds its area when k edges are at or below its value (a
// value that is not a number goes to the last bin); no edges: one bin.
std::expected<std::vector<double>, DescriptorError> bin_vsa_areas(std::span<const double> areas,
                                                                  std::span<const double> values,
                                                                  std::span<const double> edges);

// The default edges when `edges` is absent.
std::expected<std::vector<double>, DescriptorError> compute_smr_vsa(
    const DescriptorInput& input, const std::optional<std::vector<double>>& edges, bool force,
    DescriptorQueryCache& cache);
std::expected<std::vector<double>, DescriptorError> compute_slogp_vsa(
    const DescriptorInput& input, const std::optional<std::vector<double>>& edges, bool force,
    DescriptorQueryCache& cache);

}  // namespace tarvex::descriptors
