/*
 * Turns a molecule into a matrix of lower and upper atom distances by setting topological bounds
 * and then smoothing them with the triangle inequality. One entry point derives valences, rings,
 * conjugation and hybridization from a bare topology and returns the rows. The other works on a
 * prepared molecule and the caller's matrix, pins mapped coordinates and falls back to bounds
 * without 1-5 pairs when smoothing finds a contradiction. Smoothing changes the matrix in place,
 * so each fallback starts again from an initialised matrix. A stop by deadline or interrupt is
 * kept apart from a failure.
 */
#include "conformers/bounds/bounds_entry.hpp"

#include <algorithm>
#include <optional>

#include "base/interrupt.hpp"

#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/rings/ring_finding.hpp"

namespace tarvex::conformers {

namespace {

// Molecules this small smooth in milliseconds.
constexpr std::size_t kAtomsWithoutInterruptScope = 300;

using errors::DgBoundsError;
using errors::EmbeddingError;

std::expected<void, BoundsError> bounds_preconditions(const model::TopologyBlock& topology) {
  if (topology.atoms.empty()) return std::unexpected(BoundsError::Precondition{"molecule has no atoms"});
  // The limit is exclusive: a molecule with exactly `kMaxBoundsBonds` bonds is refused.
  if (topology.bonds.size() >= kMaxBoundsBonds) {
    return std::unexpected(
        BoundsError::Precondition{"Too many bonds in the molecule, cannot compute 1-4 bounds"});
  }
  return {};
}

EmbeddingError generation_failed(BoundsError error) {
  return EmbeddingError::GenerationFailed{errors::GenerationError::TopologyBounds{std::move(error)}};
}

// Encodes a path as 2 for not forced, 0 for forced cis and 1 for any other forced configuration.
// The forced flag is tested first, so the configuration of an unforced path has no effect.
std::uint8_t forced_configuration(const TorsionPath& path) {
  if (path.forced == 0) return 2;
  return path.configuration == TorsionConfiguration::Cis ? 0 : 1;
}

// The bounds without 1-5 pairs, after a failed smoothing.
std::expected<void, EmbeddingError> rebuild_without_15(const BoundsMolecule& molecule,
                                                       DistanceBoundsMatrix& matrix,
                                                       const CoordinateMap* coord_map,
                                                       const EmbedParams& params) {
  // The failed smoothing has already changed entries, so setting new bounds on top would carry its
  // contradictions along. This also wipes the pinned distances, which is why they are applied
  // again at the end.
  init_bounds_matrix(matrix);
  if (auto ok = bounds_preconditions(molecule.topology); !ok) {
    return std::unexpected(generation_failed(std::move(ok.error())));
  }
  // Only the error of this call is used. The forced torsions in the caller's details stay those of
  // the first run.
  auto paths = set_topological_bounds(molecule, matrix, false, params.use_macrocycle14config,
                                      params.force_trans_amides);
  if (!paths) return std::unexpected(generation_failed(std::move(paths.error())));
  if (auto pinned = apply_coord_map_bounds(matrix, coord_map); !pinned) {
    return std::unexpected(EmbeddingError::Bounds{std::move(pinned.error())});
  }
  return {};
}

// Why smoothing stopped short: its deadline, or else the interrupt flag.
InitialBounds stopped_by(std::optional<BoundsDeadline> deadline) {
  // Decided by the clock alone: if the deadline has passed as well, an interrupt is reported as
  // `DeadlinePassed`. Without a deadline the answer is `Interrupted`.
  return deadline && std::chrono::steady_clock::now() > *deadline ? InitialBounds::DeadlinePassed
                                                                  : InitialBounds::Interrupted;
}

}  // namespace

// The order of the steps follows their inputs: conjugation needs the valences, and hybridization
// needs both. Each step has its own error, so the caller can tell which one failed.
std::expected<std::vector<std::vector<double>>, DgBoundsError> compute_dg_bounds_matrix(
    const model::TopologyBlock& topology) {
  auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, true);
  if (!valences) return std::unexpected(DgBoundsError::ValenceFailed{std::move(valences.error())});
  auto rings = core::new_symm_sssr_ring_info(core::ring_graph_view(topology), false);
  if (!rings) return std::unexpected(DgBoundsError::RingsFailed{std::move(rings.error())});
  auto conjugated = core::conjugation_from_valence_rows(topology, *valences);
  if (!conjugated) {
    return std::unexpected(DgBoundsError::ConjugationFailed{std::move(conjugated.error())});
  }
  auto hybridization = core::hybridization_from_valence_rows(topology, *valences, *conjugated);
  if (!hybridization) {
    return std::unexpected(DgBoundsError::HybridizationFailed{std::move(hybridization.error())});
  }
  auto matrix = new_bounds_matrix(topology.atoms.size());
  if (!matrix) {
    return std::unexpected(DgBoundsError::BoundsFailed{BoundsError::Storage{std::move(matrix.error())}});
  }
  init_bounds_matrix(*matrix);
  if (auto ok = bounds_preconditions(topology); !ok) {
    return std::unexpected(DgBoundsError::BoundsFailed{std::move(ok.error())});
  }
  const std::vector<std::uint8_t> conjugated_bytes(conjugated->begin(), conjugated->end());
  const BoundsMolecule molecule{topology, *rings, *valences, *hybridization, conjugated_bytes};
  // There are no embedding parameters here, so the choices are fixed: 1-5 bounds on, macrocycle
  // 1-4 handling off, trans amides forced.
  auto paths = set_topological_bounds(molecule, *matrix, true, false, true);
  if (!paths) return std::unexpected(DgBoundsError::BoundsFailed{std::move(paths.error())});
  // The smoothing is cubic in the atom count: a large molecule's takes
  // seconds and takes the Ctrl-C handler for it; it stops between two atoms
  // once the interrupt flag is set (also when another computation's handler
  // set it), and a half-smoothed matrix is no answer. An inconsistent
  // matrix is still the caller's answer, as far as smoothing got.
  std::optional<InterruptScope> interrupt_scope;
  // A molecule of exactly 300 atoms still runs without the scope. Once made, the scope lasts until
  // the function returns.
  if (topology.atoms.size() > kAtomsWithoutInterruptScope) interrupt_scope.emplace();
  if (triangle_smooth_bounds_until(*matrix, 0.0, std::nullopt, true) == Smoothing::Stopped) {
    return std::unexpected(DgBoundsError::Interrupted{});
  }
  return bounds_matrix_rows(*matrix);
}

// The first attempt does not initialise the matrix, so the caller must pass one that is
// initialised and of the right size. Errors mean that bounds could not be set; smoothing that
// stops or fails is reported through `InitialBounds` instead.
std::expected<InitialBounds, EmbeddingError> setup_initial_bounds(const BoundsMolecule& molecule,
                                                                  DistanceBoundsMatrix& matrix,
                                                                  const CoordinateMap* coord_map,
                                                                  const EmbedParams& params,
                                                                  EtkdgDetails& details,
                                                                  std::optional<BoundsDeadline> deadline) {
  if (auto ok = bounds_preconditions(molecule.topology); !ok) {
    return std::unexpected(generation_failed(std::move(ok.error())));
  }
  auto paths = set_topological_bounds(molecule, matrix, true, params.use_macrocycle14config,
                                      params.force_trans_amides);
  if (!paths) return std::unexpected(generation_failed(std::move(paths.error())));
  // Either preference is enough to need the torsion, bond and angle lists. They are cleared before
  // filling, so details can be reused; with both preferences off they are left untouched.
  if (params.use_exp_torsion_angle_prefs || params.use_basic_knowledge) {
    details.forced_torsions.clear();
    details.forced_torsions.reserve(paths->size());
    for (const TorsionPath& path : *paths) {
      details.forced_torsions.push_back(
          ForcedTorsion{{path.i, path.j, path.k, path.l}, forced_configuration(path)});
    }
    build_bond_and_angle_lists(molecule.topology, details.bonds, details.angles);
  }
  const bool pinned = coord_map != nullptr && !coord_map->empty();
  // Depends on the pointer alone, so an empty map pins nothing but still gets the tolerance of
  // 0.05.
  const double tolerance = coord_map != nullptr ? 0.05 : 0.0;
  if (pinned) {
    // Pinned after the topological bounds and before smoothing, so that smoothing carries the
    // fixed distances over to the other pairs.
    if (auto set = apply_coord_map_bounds(matrix, coord_map); !set) {
      return std::unexpected(EmbeddingError::Bounds{std::move(set.error())});
    }
  }
  // Both smoothing passes stop at the deadline: their time grows with the
  // cube of the atom count, minutes for a few thousand atoms.
  switch (triangle_smooth_bounds_until(matrix, tolerance, deadline, true)) {
    case Smoothing::Consistent: return InitialBounds::Ready;
    case Smoothing::Stopped: return stopped_by(deadline);
    case Smoothing::Inconsistent: break;
  }

  // Reached only when the bounds contradict each other. Dropping the 1-5 pairs removes
  // constraints, which may be enough for the second attempt.
  if (auto rebuilt = rebuild_without_15(molecule, matrix, coord_map, params); !rebuilt) {
    return std::unexpected(std::move(rebuilt.error()));
  }
  switch (triangle_smooth_bounds_until(matrix, tolerance, deadline, true)) {
    case Smoothing::Consistent: return InitialBounds::Ready;
    case Smoothing::Stopped: return stopped_by(deadline);
    case Smoothing::Inconsistent: break;
  }
  if (!params.ignore_smoothing_failures) return InitialBounds::NotSmoothable;
  // The second smoothing has altered the matrix too, so it is rebuilt once more. `Ready` then
  // means bounds without 1-5 pairs that have not been smoothed.
  if (auto rebuilt = rebuild_without_15(molecule, matrix, coord_map, params); !rebuilt) {
    return std::unexpected(std::move(rebuilt.error()));
  }
  return InitialBounds::Ready;
}

// Lists each bond, and each pair of bonds that share an atom once, under the bond with the lower
// row. An angle is stored as outer atom, shared atom, outer atom and a flag.
void build_bond_and_angle_lists(const model::TopologyBlock& topology,
                                std::vector<std::pair<std::uint32_t, std::uint32_t>>& bonds,
                                std::vector<std::array<std::int32_t, 4>>& angles) {
  bonds.clear();
  angles.clear();
  const auto& rows = topology.bonds;
  std::vector<std::uint64_t> later;
  for (std::uint64_t p = 0; p < rows.size(); ++p) {
    const model::Bond& first = rows[p];
    bonds.emplace_back(static_cast<std::uint32_t>(first.begin.value),
                       static_cast<std::uint32_t>(first.end.value));
    // The bonds after p that touch either of its atoms, in row order.
    later.clear();
    for (const std::uint64_t atom : {first.begin.value, first.end.value}) {
      for (const auto& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
        // Taking only later rows keeps a pair from being listed twice, and the upper limit guards
        // the row lookup below.
        if (entry.bond.value > p && entry.bond.value < rows.size()) later.push_back(entry.bond.value);
      }
    }
    // Sorting restores row order, since the two neighbour lists are read one after the other. A
    // second bond between the same two atoms is found from both ends, and the duplicate is dropped
    // here.
    std::sort(later.begin(), later.end());
    later.erase(std::unique(later.begin(), later.end()), later.end());
    for (const std::uint64_t q : later) {
      const model::Bond& second = rows[q];
      std::uint64_t shared = 0;
      if (first.begin == second.begin || first.begin == second.end) {
        shared = first.begin.value;
      } else if (first.end == second.begin || first.end == second.end) {
        shared = first.end.value;
      } else {
        continue;
      }
      // The outer atoms are the ends that are not shared: bonds 0-1 and 2-1 share atom 1, which
      // gives the angle 0, 1, 2.
      const std::uint64_t a = first.begin.value == shared ? first.end.value : first.begin.value;
      const std::uint64_t c = second.begin.value == shared ? second.end.value : second.begin.value;
      const bool triple =
          first.order == model::BondOrder::Triple || second.order == model::BondOrder::Triple;
      // Two double bonds count as cumulated only when the shared atom has no other neighbours, as
      // at the middle carbon of allene. A sulfone sulfur has four, so its two double bonds do not
      // qualify.
      const bool cumulated = first.order == model::BondOrder::Double &&
                             second.order == model::BondOrder::Double &&
                             model::adjacency_neighbors(topology.adjacency, shared).size() == 2;
      angles.push_back({static_cast<std::int32_t>(a), static_cast<std::int32_t>(shared),
                        static_cast<std::int32_t>(c), triple || cumulated ? 1 : 0});
    }
  }
}

// The adjacency is built for zero atoms rather than left as constructed; if that fails, the
// default one stays.
model::TopologyBlock empty_topology() {
  model::TopologyBlock topology;
  if (auto adjacency = model::build_adjacency(0, {})) topology.adjacency = std::move(*adjacency);
  return topology;
}

}  // namespace tarvex::conformers
