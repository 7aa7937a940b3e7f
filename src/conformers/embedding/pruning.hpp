// RMS pruning of embedded conformers: a new conformer is kept only when, for
// every atom mapping the molecule's symmetry allows, its optimal
// superposition onto each conformer already kept leaves an RMSD of at least
// the threshold.
//   - `build_self_matches` computes the mappings once per embedding call:
//     the identity over all atoms or over the heavy atoms, or, with
//     symmetry, every automorphism of the hydrogen-free molecule (found by
//     matching it, as a query, against itself; at most 1000) carried over
//     to the atom indices of the whole molecule through one match of the
//     query against it. Conjugated terminal groups (carboxylates, nitro
//     groups, amidines) may swap their two ends when asked.
//   - `is_distinct_conformer` compares one candidate with the kept
//     conformers (the existing ones first) and stops at the first
//     duplicate: the squared-residual sum below n x threshold^2.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "conformers/conformer_errors.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::conformers {

using errors::EmbeddingError;
using errors::PruningError;

// The caller's way of turning a molecule into a query graph in which every
// atom and bond stands for itself.
using QueryBuilder = std::function<std::expected<model::QueryGraph, PruningError>(
    const model::TopologyBlock&, const model::CoordinateBlock&, const model::MoleculeProperties&)>;

// The builder of the alignment component: element, charge, isotope and bond
// order.
QueryBuilder default_query_builder();

// The pruning settings of `EmbedParams`.
struct PruningSettings {
  bool use_symmetry = true;
  bool only_heavy_atoms = true;
  bool symmetrize_conjugated_terminal_groups = true;
};

using SelfMatch = std::vector<std::uint64_t>;
using ConformerRows = std::span<const std::array<double, 3>>;

std::expected<std::vector<SelfMatch>, EmbeddingError> build_self_matches(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::MoleculeProperties& properties, const PruningSettings& settings,
    const QueryBuilder& query_builder);

// True: keep the candidate. `kept` lists the existing conformers, then the
// ones accepted so far.
std::expected<bool, EmbeddingError> is_distinct_conformer(std::span<const ConformerRows> kept,
                                                          ConformerRows candidate, double threshold,
                                                          std::span<const SelfMatch> self_matches);

}  // namespace tarvex::conformers
