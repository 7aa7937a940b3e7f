#include "forcefield/uff/uff_optimization.hpp"

#include "base/interrupt.hpp"
#include "errors/error_type_impl.hpp"

namespace tarvex::forcefield {

TARVEX_DEFINE_ERROR_TYPE(UffConformerOptimizationError);

std::expected<ConformerResult, UffConformerOptimizationError> uff_optimize_conformer(
    const model::TopologyBlock& topology, model::CoordinateBlock& coordinates,
    const core::ValenceRows& valences, const core::RingInfo& rings, std::uint64_t conformer_id,
    const UffOptimizationParams& params) {
  if (auto refusal = minimizer_size_refusal(topology.atoms.size())) {
    return std::unexpected(UffConformerOptimizationError::TooManyAtoms{std::move(*refusal)});
  }
  auto field = setup_uff_force_field_for_conformer(
      topology, coordinates, conformer_id,
      UffDerivedFacts{valences.explicit_valence, valences.implicit_hydrogens}, rings, valences,
      params.vdw_threshold, params.ignore_interfragment_interactions);
  if (!field) return std::unexpected(UffConformerOptimizationError::Setup{std::move(field.error())});
  if (auto done = force_field_initialize_in_place(*field); !done) {
    return std::unexpected(
        UffConformerOptimizationError::Optimization{OptimizationPhaseError::Initialize{done.error()}});
  }
  const InterruptScope interrupt_scope;
  auto minimised = force_field_minimize_bfgs(*field, params.max_iterations, 1e-4, NonFiniteStart::Refuse, {},
                                             OnInterrupt::Fail);
  if (!minimised) {
    return std::unexpected(
        UffConformerOptimizationError::Optimization{OptimizationPhaseError::Minimize{minimised.error()}});
  }
  force_field_reset_distances(*field);
  auto energy = force_field_calc_finite_energy(*field);
  if (!energy) {
    return std::unexpected(
        UffConformerOptimizationError::Optimization{OptimizationPhaseError::FinalEnergy{energy.error()}});
  }
  return ConformerResult{*energy, static_cast<std::int32_t>(minimised->status)};
}

std::expected<std::vector<UffConformerOutcome>, UffConformerOptimizationError>
uff_optimize_all_conformers(const model::TopologyBlock& topology, model::CoordinateBlock& coordinates,
                            const core::ValenceRows& valences, const core::RingInfo& rings,
                            const UffConformerOptimizationParams& params) {
  if (params.num_threads < 1) {
    return std::unexpected(UffConformerOptimizationError::ThreadCount{
        errors::ThreadCountError::AutomaticObservationUnavailable{"linux"}});
  }
  if (auto refusal = minimizer_size_refusal(topology.atoms.size())) {
    return std::unexpected(UffConformerOptimizationError::TooManyAtoms{std::move(*refusal)});
  }
  std::vector<UffConformerOutcome> outcomes;
  if (coordinates.conformers_3d.empty()) return outcomes;
  auto field = setup_uff_force_field_for_conformer(
      topology, coordinates, coordinates.conformers_3d.front().id,
      UffDerivedFacts{valences.explicit_valence, valences.implicit_hydrogens}, rings, valences,
      params.vdw_threshold, params.ignore_interfragment_interactions);
  if (!field) return std::unexpected(UffConformerOptimizationError::Setup{std::move(field.error())});
  if (auto done = force_field_initialize_in_place(*field); !done) {
    return std::unexpected(UffConformerOptimizationError::MultiConformer{
        MultiConformerOptimizationError::Optimization{0, coordinates.conformers_3d.front().id,
                                                      OptimizationPhaseError::Initialize{done.error()}}});
  }
  std::vector<std::vector<double>> arrays;
  arrays.reserve(coordinates.conformers_3d.size());
  for (const model::Conformer3D& conformer : coordinates.conformers_3d) {
    std::vector<double> flat;
    flat.reserve(3 * conformer.coordinates.size());
    for (const auto& row : conformer.coordinates) flat.insert(flat.end(), row.begin(), row.end());
    arrays.push_back(std::move(flat));
  }
  std::vector<ConformerCoordinates> views;
  for (std::size_t c = 0; c < arrays.size(); ++c) views.push_back({coordinates.conformers_3d[c].id, arrays[c]});
  std::vector<ConformerResult> results(arrays.size());
  auto done = optimize_conformers_threaded(*field, views, results, params.max_iterations,
                                           static_cast<std::uint32_t>(params.num_threads));
  // The minimised coordinates go back to the conformers, also those of
  // lanes that finished before another failed.
  for (std::size_t c = 0; c < arrays.size(); ++c) {
    auto& rows = coordinates.conformers_3d[c].coordinates;
    for (std::size_t a = 0; a < rows.size() && 3 * a + 2 < arrays[c].size(); ++a) {
      rows[a] = {arrays[c][3 * a], arrays[c][3 * a + 1], arrays[c][3 * a + 2]};
    }
  }
  if (!done) return std::unexpected(UffConformerOptimizationError::MultiConformer{std::move(done.error())});
  for (std::size_t c = 0; c < arrays.size(); ++c) {
    outcomes.push_back({coordinates.conformers_3d[c].id, results[c].energy, results[c].status});
  }
  return outcomes;
}

}  // namespace tarvex::forcefield
