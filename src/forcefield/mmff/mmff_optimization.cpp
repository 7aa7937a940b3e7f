/*
 * Types a molecule, builds its force field over conformer coordinates and either evaluates that
 * field once or minimises it. The entry points run in a fixed order: typing, the coordinate check,
 * field building, then the kernel, and the first failure is returned as an MmffOptimizationError.
 * A failed typing that is no error, is_valid being false, ends the work before coordinates are
 * looked at. The field works through raw pointers into the conformers it was built on, so
 * minimising moves the caller's atoms, while the plain evaluation works on a copy. Both optimisers
 * move the typed topology into the caller's only on a successful return.
 */
#include "forcefield/mmff/mmff_optimization.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "base/interrupt.hpp"

namespace tarvex::forcefield {

namespace {

constexpr std::string_view kMmffSanitizedKey = "_MMFFSanitized";

// Only the presence of the property counts: any value stored under the key, whatever it says,
// marks the molecule as prepared. Typing errors are wrapped as Properties, so the callers can pass
// them on unchanged.
std::expected<MmffMolProperties, MmffOptimizationError> optimization_typing(
    const model::TopologyBlock& topology, const model::MoleculeProperties& properties,
    std::string_view variant, const core::RingInfo* ring_info) {
  const bool prepared = properties.prop(kMmffSanitizedKey) != nullptr;
  auto typed = mmff_mol_properties(topology, prepared, variant, ring_info);
  if (!typed) return std::unexpected(MmffOptimizationError::Properties{std::move(typed.error())});
  return std::move(*typed);
}

// Coordinates every term can be evaluated at: finite, and no two atoms at
// one point (the angle and out-of-plane terms have no direction there).
// The pair reported is the first atom that shares its point with a later
// one, with the first such later atom; the atoms are sorted by position
// rather than compared pair by pair, so that a molecule of any size is
// checked in n log n.
std::expected<void, MmffOptimizationError> finite_coordinates(const model::Conformer3D& conformer) {
  // The finite check has to come before the sort: a NaN compares false both ways, which would
  // break the strict ordering that std::ranges::sort requires.
  const auto& rows = conformer.coordinates;
  for (std::size_t a = 0; a < rows.size(); ++a) {
    for (double value : rows[a]) {
      if (!std::isfinite(value)) {
        return std::unexpected(MmffOptimizationError::NonFiniteCoordinates{conformer.id, a});
      }
    }
  }
  // Atom indices are sorted instead of the rows, so the conformer keeps its atom order and the
  // error can name the original atoms.
  std::vector<std::size_t> order(rows.size());
  for (std::size_t a = 0; a < order.size(); ++a) order[a] = a;
  // Equal points (0.0 and -0.0 alike) end up side by side, by atom index.
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    if (rows[a] < rows[b]) return true;
    if (rows[b] < rows[a]) return false;
    return a < b;
  });
  std::optional<std::pair<std::size_t, std::size_t>> first;
  // Writing the bound as k + 1 < size keeps it right for zero atoms, where size - 1 would wrap
  // around, and for one atom, which has no neighbour to compare with.
  for (std::size_t k = 0; k + 1 < order.size(); ++k) {
    // The first of a run of equal points is its smallest atom, the second
    // the next one.
    if (k > 0 && rows[order[k - 1]] == rows[order[k]]) continue;
    if (!(rows[order[k]] == rows[order[k + 1]])) continue;
    // Runs come in order of position, not of atom, so a later run can hold a smaller atom. With
    // atoms 2, 4 and 6 at one point and 1 and 5 at a point sorted after it, (2, 4) is stored first
    // and then replaced by (1, 5).
    if (!first || order[k] < first->first) first.emplace(order[k], order[k + 1]);
  }
  if (first) return std::unexpected(MmffOptimizationError::CoincidentAtoms{conformer.id, first->first, first->second});
  return {};
}

// Minimisation keeps a dense inverse Hessian: molecules above its limit
// are refused before any work.
std::expected<void, MmffOptimizationError> minimizable(const model::TopologyBlock& topology) {
  // A value in the optional means the size is refused; an empty one lets the molecule through.
  if (auto refusal = minimizer_size_refusal(topology.atoms.size())) {
    return std::unexpected(MmffOptimizationError::TooManyAtoms{std::move(*refusal)});
  }
  return {};
}

// Without an id the first conformer matches at once; if several share the wanted id, the earliest
// wins. The pointer leads into the caller's vector, so it holds only until that vector is resized.
// Null means an empty vector or an unknown id, and the callers must test for it.
model::Conformer3D* select_conformer(std::vector<model::Conformer3D>& conformers,
                                     std::optional<std::int64_t> conformer_id) {
  for (model::Conformer3D& conformer : conformers) {
    if (!conformer_id || static_cast<std::int64_t>(conformer.id) == *conformer_id) return &conformer;
  }
  return nullptr;
}

// One pointer per atom to its x, y, z inside the conformer itself. Nothing is copied, so neither
// the conformer list nor its coordinate rows may be reallocated while a field built on these
// pointers is in use.
std::vector<double*> conformer_points(model::Conformer3D& conformer) {
  std::vector<double*> points;
  points.reserve(conformer.coordinates.size());
  for (auto& row : conformer.coordinates) points.push_back(row.data());
  return points;
}

MmffOptimizationError optimization_setup(MmffSetupError error) {
  return MmffOptimizationError::Setup{std::move(error)};
}

}  // namespace

std::expected<ForceField, MmffSetupError> mmff_build_for_conformer(
    const MmffMolProperties& typed, std::vector<model::Conformer3D>& conformers,
    std::optional<std::int64_t> conformer_id, double non_bonded_threshold,
    bool ignore_interfragment_interactions) {
  model::Conformer3D* conformer = select_conformer(conformers, conformer_id);
  if (conformer == nullptr) {
    // When no id was asked for, which here means there are no conformers at all, the error carries
    // -1 in place of an id.
    return std::unexpected(MmffSetupError::Missing3dConformer{conformer_id.value_or(-1)});
  }
  return build_mmff_force_field(typed, conformer_points(*conformer), non_bonded_threshold,
                                ignore_interfragment_interactions);
}

std::expected<std::uint32_t, MmffOptimizationError> mmff_thread_count(std::int32_t requested,
                                                                      std::uint32_t processors) {
  // A processor count of 0, which std::thread::hardware_concurrency may return when it cannot
  // tell, is taken as 1.
  const std::int64_t p = std::max<std::uint32_t>(processors, 1);
  if (requested > 0) return static_cast<std::uint32_t>(requested);
  // The lowest 32-bit value has no positive counterpart in its own type and is refused as a
  // ThreadCount error, although the 64-bit negation below could hold it.
  if (requested == std::numeric_limits<std::int32_t>::min()) {
    return std::unexpected(MmffOptimizationError::ThreadCount{});
  }
  const std::int64_t fewer = -static_cast<std::int64_t>(requested);
  // With 8 processors, a request of 0 gives 8, -3 gives 5, and -8 or lower gives 1. The comparison
  // comes before the subtraction, so the result cannot drop to zero or below.
  return p > fewer ? static_cast<std::uint32_t>(p - fewer) : 1U;
}

std::expected<std::optional<MmffEnergyGradient>, MmffOptimizationError> mmff_energy_and_gradient(
    const model::TopologyBlock& topology, const std::vector<model::Conformer3D>& conformers,
    const model::MoleculeProperties& properties, const MmffEvaluationParams& params,
    const core::RingInfo* ring_info) {
  auto typed = optimization_typing(topology, properties, params.mmff_variant, ring_info);
  if (!typed) return std::unexpected(std::move(typed.error()));
  // An empty optional inside a successful result tells the caller that typing was incomplete, as
  // distinct from an error.
  if (!typed->is_valid) return std::nullopt;
  // The conformers are const here but the field needs writable points, so the chosen conformer
  // alone is copied. It is picked by the same rule as in select_conformer, and the builder then
  // finds it again in the one-element list.
  std::vector<model::Conformer3D> copy;
  for (const model::Conformer3D& conformer : conformers) {
    if (!params.conformer_id || static_cast<std::int64_t>(conformer.id) == *params.conformer_id) {
      copy.push_back(conformer);
      break;
    }
  }
  // An empty copy is not reported here: mmff_build_for_conformer finds no conformer in it and
  // returns the Missing3dConformer error.
  if (!copy.empty()) {
    if (auto ok = finite_coordinates(copy.front()); !ok) return std::unexpected(ok.error());
  }
  auto field = mmff_build_for_conformer(*typed, copy, params.conformer_id, params.non_bonded_threshold,
                                        params.ignore_interfragment_interactions);
  if (!field) return std::unexpected(optimization_setup(std::move(field.error())));
  if (auto done = force_field_initialize_in_place(*field); !done) {
    return std::unexpected(MmffOptimizationError::Kernel{done.error()});
  }
  auto energy = force_field_calc_finite_energy(*field);
  if (!energy) return std::unexpected(MmffOptimizationError::Kernel{energy.error()});
  // Three zeroed entries per point are laid out before the gradient call, which fills the vector
  // in place.
  MmffEnergyGradient out{*energy, std::vector<double>(3 * field->points.size(), 0.0)};
  if (auto done = force_field_calc_finite_grad(*field, out.gradient, true); !done) {
    return std::unexpected(MmffOptimizationError::Kernel{done.error()});
  }
  return out;
}

std::expected<MmffOptimizeResult, MmffOptimizationError> mmff_optimize_conformer(
    model::TopologyBlock& topology, std::vector<model::Conformer3D>& conformers,
    const model::MoleculeProperties& properties, const MmffOptimizationParams& params,
    const core::RingInfo* ring_info) {
  // The size limit is tested before typing, so an oversized molecule is refused even if it could
  // not have been typed.
  if (auto ok = minimizable(topology); !ok) return std::unexpected(std::move(ok.error()));
  auto typed = optimization_typing(topology, properties, params.mmff_variant, ring_info);
  if (!typed) return std::unexpected(std::move(typed.error()));
  // The status starts at -1 and is overwritten only after a minimisation has returned, so an
  // incompletely typed molecule leaves with -1.
  MmffOptimizeResult result{std::move(*typed), -1};
  if (result.properties.is_valid) {
    if (model::Conformer3D* chosen = select_conformer(conformers, params.conformer_id)) {
      if (auto ok = finite_coordinates(*chosen); !ok) return std::unexpected(ok.error());
    }
    auto field = mmff_build_for_conformer(result.properties, conformers, params.conformer_id,
                                          params.non_bonded_threshold,
                                          params.ignore_interfragment_interactions);
    if (!field) return std::unexpected(optimization_setup(std::move(field.error())));
    if (auto done = force_field_initialize_in_place(*field); !done) {
      return std::unexpected(MmffOptimizationError::Kernel{done.error()});
    }
    // The scope object must be alive during the minimisation, so it is declared just before the
    // call and lasts to the end of this block.
    const InterruptScope interrupt_scope;
    auto minimised = force_field_minimize_bfgs(*field, params.max_iterations, 1e-4,
                                               NonFiniteStart::Refuse, {}, OnInterrupt::Fail);
    if (!minimised) return std::unexpected(MmffOptimizationError::Kernel{minimised.error()});
    result.status = static_cast<std::int32_t>(minimised->status);
  }
  // This is outside the block above, so a molecule with status -1 also hands over its topology.
  // Afterwards the topology inside the result is moved from, and callers should read their own.
  topology = std::move(result.properties.topology);
  return result;
}

std::expected<MmffOptimizeAllResult, MmffOptimizationError> mmff_optimize_all_conformers(
    model::TopologyBlock& topology, std::vector<model::Conformer3D>& conformers,
    const model::MoleculeProperties& properties, const MmffConformerOptimizationParams& params,
    const core::RingInfo* ring_info) {
  if (auto ok = minimizable(topology); !ok) return std::unexpected(std::move(ok.error()));
  auto typed = optimization_typing(topology, properties, params.mmff_variant, ring_info);
  if (!typed) return std::unexpected(std::move(typed.error()));
  MmffOptimizeAllResult result{std::move(*typed), {}};
  if (!result.properties.is_valid) {
    // This return comes before the coordinate, conformer and thread count checks, so an
    // incompletely typed molecule with no conformers succeeds with an empty result list.
    result.results.assign(conformers.size(), ConformerResult{-1.0, -1});
    topology = std::move(result.properties.topology);
    return result;
  }
  // Every conformer is checked before the first one is moved, so a bad last conformer does not
  // leave the earlier ones minimised.
  for (const model::Conformer3D& conformer : conformers) {
    if (auto ok = finite_coordinates(conformer); !ok) return std::unexpected(ok.error());
  }
  // One field is built on the first conformer and handed to the threaded run for all of them. An
  // empty conformer list fails here with Missing3dConformer.
  auto field = mmff_build_for_conformer(result.properties, conformers, std::nullopt,
                                        params.non_bonded_threshold,
                                        params.ignore_interfragment_interactions);
  if (!field) return std::unexpected(optimization_setup(std::move(field.error())));
  auto threads = mmff_thread_count(params.num_threads, std::thread::hardware_concurrency());
  if (!threads) return std::unexpected(std::move(threads.error()));
  std::vector<ConformerCoordinates> coordinates;
  coordinates.reserve(conformers.size());
  for (model::Conformer3D& conformer : conformers) {
    std::span<double> xyz;
    // Calling front() on an empty vector is undefined, so a conformer without atoms keeps an empty
    // span. Otherwise the rows are viewed as one flat run: 4 atoms give 12 doubles, written in
    // place.
    if (!conformer.coordinates.empty()) {
      xyz = std::span<double>(conformer.coordinates.front().data(), 3 * conformer.coordinates.size());
    }
    coordinates.push_back({conformer.id, xyz});
  }
  // One result slot per conformer is made before the run, so entry k of the results and entry k of
  // the coordinates belong to the same conformer.
  result.results.assign(conformers.size(), ConformerResult{});
  if (auto done = optimize_conformers_threaded(*field, coordinates, result.results,
                                               params.max_iterations, *threads);
      !done) {
    return std::unexpected(MmffOptimizationError::MultiConformer{std::move(done.error())});
  }
  topology = std::move(result.properties.topology);
  return result;
}

}  // namespace tarvex::forcefield
