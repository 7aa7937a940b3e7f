// The embedding driver: 3D conformers of a molecule from its graph.
//
// `embed_conformers` checks the molecule and the parameters, perceives what
// embedding needs (valences, rings, conjugation, hybridization, stereo),
// splits the molecule into its fragments when asked, and per fragment
// builds the distance bounds (or takes the caller's), the torsion
// preferences and the stereo constraints, then embeds every requested
// conformer on worker lanes with reproducible seeds (lanes.hpp, attempt.hpp)
// under the keyboard-interrupt handler. Afterwards near-duplicates are
// dropped when a pruning threshold is set (pruning.hpp) and the survivors get
// dense ids after the molecule's existing 3D conformers (or from 0 when they
// are to be cleared).
//
// Fragments embedded apart are set side by side along x, 3 A apart, so that
// none lies inside another. A conformer that fails in any fragment is lost
// for the whole call. An interrupt gives success with the `Interrupted`
// warning and the conformers finished before it, in slot order, pruned and
// numbered as those of a whole run (a molecule embedded fragment by fragment
// has complete conformers only once its last fragment's run has begun);
// a passed deadline gives success with the single id -1 and no conformers;
// bounds that cannot be smoothed give success with the warning and no
// conformers. Everything else that goes wrong is an `EmbeddingError`, and
// the caller's molecule is never touched: the caller stores what comes back.
// The parameters come back updated: the failure counters, and the iteration
// limit and basin threshold each run resolved.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "conformers/conformer_errors.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/embedding/pruning.hpp"
#include "model/coordinates.hpp"
#include "model/molecule_properties.hpp"
#include "model/topology.hpp"

namespace tarvex::conformers {

enum class EmbedWarningKind : std::uint8_t {
  NoExplicitHydrogens,
  CoordMapIgnored,
  BoundsMatrixIgnored,
  AtropisomerBondIgnored,
  SmoothingFailed,
  Interrupted,
};

struct EmbedWarning {
  EmbedWarningKind kind = EmbedWarningKind::NoExplicitHydrogens;
  std::uint64_t bond = 0;  // the ignored atropisomer bond
  // The line the caller prints: 5, 6, 7, 8 (atropisomer and smoothing) or 10.
  [[nodiscard]] std::uint64_t tag() const;
  [[nodiscard]] std::string text() const;
  friend bool operator==(const EmbedWarning&, const EmbedWarning&) = default;
};

struct EmbedResult {
  std::vector<model::Conformer3D> conformers;  // one row per atom of the whole molecule
  std::vector<std::int32_t> conformer_ids;     // in order; [-1] after a timeout
  std::vector<EmbedWarning> warnings;
  bool clear_conformers = true;  // remove the existing 3D conformers before storing these
};

// `params` is the caller's copy; it comes back updated.
std::expected<EmbedResult, EmbeddingError> embed_conformers(const model::TopologyBlock& topology,
                                                            const model::CoordinateBlock& coordinates,
                                                            const model::MoleculeProperties& properties,
                                                            std::uint32_t conformer_count, EmbedParams& params,
                                                            const QueryBuilder& query_builder = default_query_builder());

}  // namespace tarvex::conformers
