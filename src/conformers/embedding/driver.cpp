/*
 * Embeds a molecule, whole or fragment by fragment, and returns the accepted conformers with their
 * ids and warnings. For each fragment it builds the bounds, torsion details and stereo constraints
 * as fixed inputs, then hands the slots to the lanes, which call back into the attempt code. All
 * fragments share one set of whole-molecule slots and one pending list; only slots still pending
 * after the last fragment go on to separation, pruning and numbering. The caller's parameters
 * change along the way: the failure counters and the resolved limits come back in them.
 */
#include "conformers/embedding/driver.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "base/interrupt.hpp"
#include "conformers/bounds/bounds_entry.hpp"
#include "conformers/embed_records.hpp"
#include "conformers/embedding/attempt.hpp"
#include "conformers/embedding/input_error.hpp"
#include "conformers/embedding/lanes.hpp"
#include "conformers/stereo_constraints.hpp"
#include "conformers/torsions/torsion_force_field.hpp"
#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/elements/valence.hpp"
#include "core/fragments/fragments.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/stereo/legacy_stereo.hpp"

namespace tarvex::conformers {
namespace {

using errors::EmbeddingError;

// The molecule one run embeds: the whole molecule or one of its fragments.
struct FragmentInput {
  model::TopologyBlock topology;
  model::MoleculeProperties properties;
};

std::expected<RunDeadline, EmbeddingError> deadline_of(std::uint32_t timeout) {
  // No time limit is a value, not an error: the expected then holds an empty optional, which is
  // why the time point is reached by dereferencing twice.
  if (timeout == 0) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  const auto span = std::chrono::seconds(timeout);
  // The sum is tested by subtracting from the maximum, because now + span would itself overflow
  // before it could be compared.
  if (now.time_since_epoch() > std::chrono::steady_clock::duration::max() - span) {
    return std::unexpected(input_error("embedding deadline exceeds monotonic clock range"));
  }
  return now + span;
}

// A caller's bounds must be samplable: finite, not negative, and no lower
// bound above its upper bound.
bool samplable(const DistanceBoundsMatrix& matrix) {
  // Each pair is visited once, with i > j. For n = 3 the pair (2, 0) has its lower bound at index
  // 2 x 3 + 0 = 6 and its upper bound at 0 x 3 + 2 = 2. The diagonal is not looked at, and a
  // negative upper bound is caught by the two tests on the lower one.
  for (std::uint64_t i = 1; i < matrix.n; ++i) {
    for (std::uint64_t j = 0; j < i; ++j) {
      const double lower = matrix.values[i * matrix.n + j];
      const double upper = matrix.values[j * matrix.n + i];
      if (!std::isfinite(lower) || !std::isfinite(upper) || lower < 0.0 || lower > upper) return false;
    }
  }
  return true;
}

bool has_stereochem_done(const model::MoleculeProperties& properties) {
  return properties.prop("_StereochemDone") != nullptr;
}

// Fragments embedded apart all sit around the origin, so a counter-ion
// would land inside the molecule: each fragment after the first moves
// along x until a gap of 3 A separates it from the ones before it.
void separate_fragments(CoordinateRows& rows, const std::vector<std::uint32_t>& fragment_of_atom,
                        std::size_t fragment_count) {
  constexpr double kGap = 3.0;
  double placed_max_x = -std::numeric_limits<double>::infinity();
  for (std::uint32_t f = 0; f < fragment_count; ++f) {
    double min_x = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    for (std::size_t atom = 0; atom < rows.size(); ++atom) {
      if (fragment_of_atom[atom] != f) continue;
      min_x = std::min(min_x, rows[atom][0]);
      max_x = std::max(max_x, rows[atom][0]);
    }
    // A fragment without atoms leaves min_x above max_x; it is skipped so that its infinities do
    // not reach the shift or placed_max_x.
    if (!(min_x <= max_x)) continue;
    // If fragment 0 spans x from -1 to 2 and fragment 1 from -0.5 to 0.5, the shift is 2 + 3 + 0.5
    // = 5.5, fragment 1 ends up at 5 to 6, and the next one starts at 9. Fragment 0 stays in
    // place.
    const double shift = f == 0 ? 0.0 : placed_max_x + kGap - min_x;
    for (std::size_t atom = 0; atom < rows.size(); ++atom) {
      if (fragment_of_atom[atom] == f) rows[atom][0] += shift;
    }
    placed_max_x = max_x + shift;
  }
}

// A run past its deadline keeps no conformer, even of fragments finished
// before, and counts its time-out.
std::expected<EmbedResult, EmbeddingError> timed_out(EmbedParams& params, EmbedResult& result) {
  auto counted = record_timeout_failure(params);
  if (!counted) return std::unexpected(std::move(counted.error()));
  // The single id -1 marks the time-out; the conformer list is still empty, as both calls come
  // before any conformer is accepted. Warnings gathered so far stay in the result.
  result.conformer_ids = {-1};
  return std::move(result);
}

// Ids continue after the largest one in use and gaps are not filled: existing ids 0 and 7 give 8.
// Overflow needs its own flag because 0 is a valid answer.
std::uint64_t first_new_conformer_id(const std::vector<model::Conformer3D>& existing, bool& overflow) {
  overflow = false;
  if (existing.empty()) return 0;
  std::uint64_t largest = 0;
  for (const model::Conformer3D& conformer : existing) largest = std::max(largest, conformer.id);
  if (largest == std::numeric_limits<std::uint64_t>::max()) {
    overflow = true;
    return 0;
  }
  return largest + 1;
}

}  // namespace

std::uint64_t EmbedWarning::tag() const {
  switch (kind) {
    case EmbedWarningKind::NoExplicitHydrogens: return 5;
    case EmbedWarningKind::CoordMapIgnored: return 6;
    case EmbedWarningKind::BoundsMatrixIgnored: return 7;
    // Two kinds share tag 8, so a tag alone does not identify the kind.
    case EmbedWarningKind::AtropisomerBondIgnored:
    case EmbedWarningKind::SmoothingFailed: return 8;
    case EmbedWarningKind::Interrupted: return 10;
  }
  return 0;
}

std::string EmbedWarning::text() const {
  switch (kind) {
    case EmbedWarningKind::NoExplicitHydrogens:
      return "Molecule does not have explicit Hs. Consider calling AddHs()";
    case EmbedWarningKind::CoordMapIgnored:
      return "Constrained conformer generation (via the coordMap argument) does not work with molecules that "
             "have multiple fragments.";
    case EmbedWarningKind::BoundsMatrixIgnored:
      return "Conformer generation using a user-provided boundsMat does not work with molecules that have "
             "multiple fragments. The boundsMat will be ignored.";
    case EmbedWarningKind::AtropisomerBondIgnored:
      return "Atropisomer bond stereochemistry not used for bond " + std::to_string(bond) +
             ", which does not have two exo substituents on at least one side.";
    case EmbedWarningKind::SmoothingFailed: return "Could not triangle bounds smooth molecule.";
    case EmbedWarningKind::Interrupted: return "Interrupted, cancelling conformer generation";
  }
  return {};
}

std::expected<EmbedResult, EmbeddingError> embed_conformers(const model::TopologyBlock& topology,
                                                            const model::CoordinateBlock& coordinates,
                                                            const model::MoleculeProperties& properties,
                                                            std::uint32_t conformer_count, EmbedParams& params,
                                                            const QueryBuilder& query_builder) {
  // The clock starts before any other work, so fragment perception and bounds count towards the
  // timeout as well as the attempts.
  auto deadline = deadline_of(params.timeout);
  if (!deadline) return std::unexpected(std::move(deadline.error()));
  if (params.track_failures) {
    BreakableLock& lock = process_failure_lock();
    if (!lock.lock()) return std::unexpected(input_error("embedding failure mutex poisoned"));
    // The counters are reset before the input is validated, so a validation error returns with
    // fifteen zeros rather than the previous run's counts. Without tracking the old list is left
    // alone.
    params.failures.assign(kEmbedFailureCounterCount, 0);
    lock.unlock();
  }
  const std::size_t atom_count = topology.atoms.size();
  if (atom_count == 0) return std::unexpected(input_error("molecule has no atoms"));
  if (params.et_version != 1 && params.et_version != 2) {
    return std::unexpected(
        input_error("Only version 1 and 2 of the experimental torsion-angle preferences (ETversion) supported"));
  }

  EmbedResult result;
  result.clear_conformers = params.clear_conformers;
  auto valences = core::assign_valences_strict(topology);
  if (!valences) return std::unexpected(EmbeddingError(EmbeddingError::Valence{std::move(valences.error())}));
  for (std::size_t atom = 0; atom < atom_count; ++atom) {
    const model::Atom& row = topology.atoms[atom];
    const std::int32_t implicit = row.body.no_implicit ? 0 : valences->implicit_hydrogens[atom];
    if (implicit != 0 || row.body.explicit_hydrogens != 0) {
      result.warnings.push_back({EmbedWarningKind::NoExplicitHydrogens, 0});
      break;
    }
  }

  std::vector<ConformerSlot> slots(conformer_count);
  for (std::size_t k = 0; k < slots.size(); ++k) {
    // Every slot has rows for the whole molecule, so fragments embedded in turn can each fill in
    // their own atoms of the same conformer.
    slots[k].rows.assign(atom_count, {0.0, 0.0, 0.0});
    slots[k].index = k;
  }
  std::vector<std::uint8_t> pending(conformer_count, 1);

  // Fragments, with the fragment of every atom of the whole molecule.
  std::vector<FragmentInput> fragments;
  std::vector<std::uint32_t> fragment_of_atom(atom_count, 0);
  if (params.embed_fragments_separately) {
    // When old conformers are to be cleared, they are dropped from a copy before the split, so the
    // fragments do not carry them; the order list loses its 3D entries too, to stay in step with
    // the emptied list.
    model::CoordinateBlock working = coordinates;
    if (params.clear_conformers) {
      working.conformers_3d.clear();
      if (working.source_conformer_order) {
        std::erase(*working.source_conformer_order, model::kConformerOrder3D);
      }
    }
    auto split = core::split_into_fragments_from_blocks(topology, working, properties);
    if (!split) {
      return std::unexpected(EmbeddingError(EmbeddingError::Fragments{
          errors::MoleculeFragmentsError(errors::MoleculeFragmentsError::Record{std::move(split.error())})}));
    }
    for (std::size_t f = 0; f < split->size(); ++f) {
      core::FragmentPart& part = (*split)[f].part;
      // source_atoms holds whole-molecule indices, which is what lets separate_fragments find a
      // fragment's atoms in the slot rows later.
      for (const std::uint64_t atom : part.source_atoms) fragment_of_atom[atom] = static_cast<std::uint32_t>(f);
      fragments.push_back({std::move(part.topology), std::move(part.properties)});
    }
  }
  // A split that yields one part is discarded in favour of the caller's own topology, so atom
  // indices in the map, the bounds matrix and the slots need no translation.
  const bool whole_molecule = fragments.size() < 2;
  if (whole_molecule) {
    fragments.clear();
    fragments.push_back({topology, properties});
  }

  // The coordinate map, checked only when it is used.
  std::vector<std::uint8_t> mapped(atom_count, 0);
  const CoordinateMap* coord_map = nullptr;
  if (params.coord_map) {
    if (whole_molecule) {
      for (const auto& [atom, place] : *params.coord_map) {
        // Keys are validated before mapped is written, since an out-of-range one would write past
        // its end.
        if (atom < 0 || static_cast<std::size_t>(atom) >= atom_count) {
          return std::unexpected(EmbeddingError(EmbeddingError::CoordinateMapIndex{atom, atom_count}));
        }
        if (!std::isfinite(place.x) || !std::isfinite(place.y) || !std::isfinite(place.z)) {
          return std::unexpected(EmbeddingError(EmbeddingError::CoordinateMapNonFinite{atom}));
        }
        mapped[static_cast<std::size_t>(atom)] = 1;
      }
      coord_map = &*params.coord_map;
    } else {
      result.warnings.push_back({EmbedWarningKind::CoordMapIgnored, 0});
    }
  }
  if (params.bounds_matrix && !whole_molecule) result.warnings.push_back({EmbedWarningKind::BoundsMatrixIgnored, 0});

  // Every fragment resolves its own limits from the caller's values: a
  // counter-ion embedded first must not hand its ten attempts on to the
  // molecule after it. The parameters come back with the last run's.
  const std::uint32_t requested_iterations = params.max_iterations;
  const double requested_basin = params.basin_thresh;
  std::optional<std::pair<std::uint32_t, double>> resolved_limits;
  bool interrupted = false;
  for (std::size_t f = 0; f < fragments.size() && !interrupted; ++f) {
    // Watched from before the bounds: their smoothing takes time cubic in
    // the atom count, minutes for a few thousand atoms.
    const InterruptScope interrupt_scope;
    if (!interrupt_scope.installed()) return std::unexpected(input_error("cannot install embedding SIGINT handler"));
    FragmentInput& fragment = fragments[f];
    params.max_iterations = requested_iterations;
    params.basin_thresh = requested_basin;
    const std::size_t n = fragment.topology.atoms.size();
    auto fragment_valences = core::assign_valences_strict(fragment.topology);
    if (!fragment_valences) {
      return std::unexpected(EmbeddingError(EmbeddingError::Valence{std::move(fragment_valences.error())}));
    }
    auto rings = core::symmetrized_sssr_rings(core::ring_graph_view(fragment.topology), false);
    if (!rings) return std::unexpected(EmbeddingError(EmbeddingError::Rings{std::move(rings.error())}));
    auto conjugated = core::conjugation_from_valence_rows(fragment.topology, *fragment_valences);
    if (!conjugated) return std::unexpected(EmbeddingError(EmbeddingError::Conjugation{std::move(conjugated.error())}));
    auto hybridization = core::hybridization_from_valence_rows(fragment.topology, *fragment_valences, *conjugated);
    if (!hybridization) {
      return std::unexpected(EmbeddingError(EmbeddingError::Hybridization{std::move(hybridization.error())}));
    }
    if (!params.use_legacy_implementation) {
      return std::unexpected(EmbeddingError(EmbeddingError::UnsupportedImplementation{"distgeom.aio"}));
    }

    EmbeddingInputs inputs;
    // For separate fragments mapped is still all zeros, so no atom is fixed; its indices are those
    // of the whole molecule.
    inputs.etkdg_details.constrained_atoms = mapped;
    inputs.etkdg_details.bounds_mat_force_scaling = 1.0;
    std::vector<EmbedWarning> fragment_warnings;

    if (params.bounds_matrix && whole_molecule) {
      if (params.bounds_matrix->n != n) {
        return std::unexpected(
            input_error("size of boundsMat provided does not match the number of atoms in the molecule."));
      }
      if (!samplable(*params.bounds_matrix)) {
        return std::unexpected(input_error(
            "boundsMat must hold finite, non-negative bounds with no lower bound above its upper bound"));
      }
      // The caller's matrix bypasses setup_initial_bounds, so that step does not adjust it to the
      // coordinate map, and the bond and angle lists have to be built separately.
      inputs.bounds_matrix = *params.bounds_matrix;
      build_bond_and_angle_lists(fragment.topology, inputs.etkdg_details.bonds, inputs.etkdg_details.angles);
    } else {
      auto matrix = new_bounds_matrix(n);
      if (!matrix) return std::unexpected(EmbeddingError(EmbeddingError::Bounds{std::move(matrix.error())}));
      init_bounds_matrix(*matrix);
      inputs.bounds_matrix = std::move(*matrix);
      const std::vector<std::uint8_t> conjugated_bytes(conjugated->begin(), conjugated->end());
      const BoundsMolecule record{fragment.topology, *rings, *fragment_valences, *hybridization, conjugated_bytes};
      auto ready = setup_initial_bounds(record, inputs.bounds_matrix, coord_map, params, inputs.etkdg_details,
                                        *deadline);
      if (!ready) return std::unexpected(std::move(ready.error()));
      if (*ready == InitialBounds::DeadlinePassed) return timed_out(params, result);
      if (*ready == InitialBounds::Interrupted) {
        // No slot of this fragment is embedded, so no conformer is kept.
        result.warnings.push_back({EmbedWarningKind::Interrupted, 0});
        std::fill(pending.begin(), pending.end(), 0);
        interrupted = true;
        continue;
      }
      // A matrix that cannot be smoothed ends the whole call with a warning and no conformers or
      // ids, even if earlier fragments succeeded; it is not reported as an error.
      if (*ready == InitialBounds::NotSmoothable) {
        result.warnings.push_back({EmbedWarningKind::SmoothingFailed, 0});
        return result;
      }
    }

    if (params.use_exp_torsion_angle_prefs || params.use_basic_knowledge) {
      auto selected = exp_torsion_details_entry(fragment.topology, *rings, fragment_valences->explicit_valence,
                                                fragment_valences->implicit_hydrogens, inputs.etkdg_details, params);
      if (!selected) {
        return std::unexpected(EmbeddingError(EmbeddingError::GenerationFailed{
            errors::GenerationError(errors::GenerationError::TorsionPreferences{std::move(selected.error())})}));
      }
      inputs.etkdg_details.atomic_numbers.resize(n);
      for (std::size_t atom = 0; atom < n; ++atom) {
        inputs.etkdg_details.atomic_numbers[atom] = fragment.topology.atoms[atom].atomic_number;
      }
    }
    // Set only now: the bounds and torsion steps above run with a scaling of 1.0, and the caller's
    // value is what the attempts receive.
    inputs.etkdg_details.bounds_mat_force_scaling = params.bounds_mat_force_scaling;

    // Stereo is perceived only when the molecule is not marked as done. The new topology replaces
    // the fragment's after the bounds were built, so bounds and torsion selection worked on the
    // earlier one, while the constraints below see the assigned stereo.
    if (!has_stereochem_done(fragment.properties)) {
      auto stereo = core::assign_stereochemistry_legacy_topology(fragment.topology, *fragment_valences, *rings,
                                                                 false, false);
      if (!stereo) return std::unexpected(EmbeddingError(EmbeddingError::Stereo{std::move(stereo.error())}));
      fragment.topology = std::move(*stereo);
    }
    const CoordinateMap* fragment_map = whole_molecule ? coord_map : nullptr;
    auto centres = collect_chiral_centres(fragment.topology, *rings, fragment_map);
    if (!centres) return std::unexpected(std::move(centres.error()));
    inputs.chiral_sets = std::move(centres->chiral_sets);
    inputs.tetrahedral_centres = std::move(centres->tetrahedral_centres);
    // This receives chiral_sets to extend, so it has to run before the dimension is chosen from
    // whether that list is empty. The bonds it returns are the ones left out, and each becomes a
    // warning.
    auto ignored = collect_atropisomer_sets(fragment.topology, inputs.chiral_sets);
    if (!ignored) return std::unexpected(std::move(ignored.error()));
    for (const std::uint64_t bond : *ignored) {
      fragment_warnings.push_back({EmbedWarningKind::AtropisomerBondIgnored, bond});
    }
    auto double_bonds = collect_double_bond_constraints(fragment.topology, inputs.linear_triples,
                                                        inputs.stereo_double_bonds, fragment_map);
    if (!double_bonds) return std::unexpected(std::move(double_bonds.error()));
    result.warnings.insert(result.warnings.end(), fragment_warnings.begin(), fragment_warnings.end());

    // The fourth coordinate is there for embed_points to squeeze out again: with chiral sets, or
    // with random starts asked for. A molecule with neither uses three.
    const std::size_t dimension = params.use_random_coords || !inputs.chiral_sets.empty() ? 4 : 3;
    std::vector<std::uint8_t> finished(conformer_count, 0);
    // The run holds pointers to locals of this function, and the lambda below captures by
    // reference, so both must not be used after this pass of the loop. finished is new for each
    // fragment, whereas pending carries over.
    EmbeddingRun run;
    run.pending = &pending;
    run.slots = &slots;
    run.finished = &finished;
    run.fragment_of_atom = whole_molecule ? nullptr : &fragment_of_atom;
    run.fragment = static_cast<std::uint32_t>(f);
    run.point_count = n;
    run.dimension = dimension;
    const LaneSettings settings{params.num_threads, params.random_seed, params.enable_sequential_random_seeds,
                                params.track_failures};
    const EmbedParams& run_params = params;
    const SlotEmbedder embed_slot = [&](std::span<double> points, std::int32_t seed,
                                        EmbedFailureTracker& tracker) -> std::expected<bool, EmbeddingError> {
      return embed_points(points, n, dimension, inputs, run_params, tracker, seed, *deadline);
    };
    auto ran = run_embedding_lanes(run, settings, params.failures, embed_slot, *deadline);
    if (!ran) return std::unexpected(std::move(ran.error()));
    // A fragment that attempted nothing leaves resolved_limits alone, so params get the values of
    // the last fragment that did attempt; if none did, they keep the requested ones.
    if (ran->attempted) resolved_limits = std::pair{ran->max_iterations, ran->basin_thresh};
    if (resolved_limits) {
      params.max_iterations = resolved_limits->first;
      params.basin_thresh = resolved_limits->second;
    }
    // The deadline is tested before the interrupt, so a run that meets both is reported as timed
    // out and keeps nothing.
    if (*deadline && std::chrono::steady_clock::now() > **deadline) return timed_out(params, result);
    if (interrupt_requested()) {
      // The conformers finished so far are kept: those this run completed,
      // when this fragment was the last one. A slot the run never reached,
      // or one of a molecule with fragments still to embed, is no
      // conformer.
      result.warnings.push_back({EmbedWarningKind::Interrupted, 0});
      const bool last_fragment = f + 1 == fragments.size();
      for (std::size_t k = 0; k < slots.size(); ++k) {
        // With two fragments, an interrupt during the first clears every slot, even finished ones,
        // because their second fragment has no coordinates yet; during the second, only the
        // unfinished slots are cleared.
        if (!last_fragment || finished[k] == 0) pending[k] = 0;
      }
      interrupted = true;
    }
  }

  if (!whole_molecule) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
      if (pending[k] == 1) separate_fragments(slots[k].rows, fragment_of_atom, fragments.size());
    }
  }

  std::vector<SelfMatch> self_matches;
  const bool prune = params.prune_rms_thresh > 0.0;
  if (prune) {
    const PruningSettings settings{params.use_symmetry_for_pruning, params.only_heavy_atoms_for_rms,
                                   params.symmetrize_conjugated_terminal_groups_for_pruning};
    auto built = build_self_matches(topology, coordinates, properties, settings, query_builder);
    // Under a computation that encloses this one the interrupt is still
    // pending, and the symmetry search stops short of its maps: duplicates
    // cannot be told apart, so the interrupted call keeps nothing.
    if (!built && interrupted && interrupt_requested()) return result;
    if (!built) return std::unexpected(std::move(built.error()));
    self_matches = std::move(*built);
  }
  // A static empty list lets the conditional yield a reference in both cases; a temporary would
  // force a copy of the existing conformers.
  static const std::vector<model::Conformer3D> kNoConformers;
  const std::vector<model::Conformer3D>& existing = params.clear_conformers ? kNoConformers : coordinates.conformers_3d;
  std::vector<ConformerRows> kept;
  if (prune) {
    // Conformers that stay are in the list from the start, so a new one too close to an old one is
    // dropped as well.
    for (const model::Conformer3D& conformer : existing) kept.emplace_back(conformer.coordinates);
  }
  // The kept rows point into the accepted conformers: no reallocation.
  result.conformers.reserve(slots.size());
  std::optional<std::uint64_t> next_id;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    if (pending[k] != 1) continue;
    if (prune) {
      // Pruning is greedy in slot order: the first of a group of near-duplicates is kept, and
      // later slots are compared with the kept ones only.
      auto distinct = is_distinct_conformer(kept, slots[k].rows, params.prune_rms_thresh, self_matches);
      if (!distinct) return std::unexpected(std::move(distinct.error()));
      if (!*distinct) continue;
    }
    // The first id is worked out only once a conformer is accepted, so a full id range is no error
    // when nothing is kept. Pruned slots use no id: with 4 the largest existing id, accepting
    // slots 0 and 2 gives 5 and 6.
    if (!next_id) {
      bool overflow = false;
      next_id = first_new_conformer_id(existing, overflow);
      if (overflow) return std::unexpected(input_error("conformer id exceeds model range"));
    } else {
      ++*next_id;
    }
    if (*next_id > 2147483647ULL) return std::unexpected(input_error("conformer id exceeds source signed range"));
    result.conformer_ids.push_back(static_cast<std::int32_t>(*next_id));
    model::Conformer3D conformer;
    conformer.id = *next_id;
    conformer.coordinates = std::move(slots[k].rows);
    result.conformers.push_back(std::move(conformer));
    // The rows are taken from the stored conformer because the slot's own were moved from just
    // above.
    if (prune) kept.emplace_back(result.conformers.back().coordinates);
  }
  return result;
}

}  // namespace tarvex::conformers
