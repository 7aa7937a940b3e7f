#include "forcefield/conformer_lanes.hpp"

#include <optional>
#include <thread>

namespace tarvex::forcefield {

namespace {

// The body of one lane: every conformer whose index is lane mod lanes.
std::expected<void, MultiConformerOptimizationError> minimize_conformer_lane(
    ForceField& field, std::span<const ConformerCoordinates> conformers,
    std::span<ConformerResult> results, std::uint32_t max_iterations, std::size_t lane,
    std::size_t lanes) {
  const std::uint32_t expected_points = field.num_points;
  for (std::size_t k = lane; k < conformers.size(); k += lanes) {
    const ConformerCoordinates& conformer = conformers[k];
    const auto index = static_cast<std::uint32_t>(k);
    const std::uint64_t points = conformer.xyz.size() / 3;
    if (expected_points != 0 && points != expected_points) {
      return std::unexpected(MultiConformerOptimizationError::CoordinateCount{
          index, conformer.id, expected_points, points});
    }
    field.points.clear();
    if (expected_points != 0) field.points = points_over(conformer.xyz);
    if (auto done = force_field_initialize_in_place(field); !done) {
      return std::unexpected(MultiConformerOptimizationError::Optimization{
          index, conformer.id, OptimizationPhaseError::Initialize{done.error()}});
    }
    auto minimised = force_field_minimize_bfgs(field, max_iterations, 1e-4);
    if (!minimised) {
      return std::unexpected(MultiConformerOptimizationError::Optimization{
          index, conformer.id, OptimizationPhaseError::Minimize{minimised.error()}});
    }
    auto energy = force_field_calc_energy(field);
    if (!energy) {
      return std::unexpected(MultiConformerOptimizationError::Optimization{
          index, conformer.id, OptimizationPhaseError::FinalEnergy{energy.error()}});
    }
    results[k] = ConformerResult{*energy, static_cast<std::int32_t>(minimised->status)};
  }
  return {};
}

}  // namespace

std::expected<void, MultiConformerOptimizationError> optimize_conformers_threaded(
    const ForceField& field, std::span<const ConformerCoordinates> conformers,
    std::span<ConformerResult> results, std::uint32_t max_iterations, std::uint32_t threads) {
  if (results.size() < conformers.size()) {
    return std::unexpected(
        MultiConformerOptimizationError::ResultCapacity{conformers.size(), results.size()});
  }
  const std::size_t lanes = std::max<std::size_t>(1, threads);
  if (lanes == 1) {
    ForceField own = clone_force_field(field);
    return minimize_conformer_lane(own, conformers, results, max_iterations, 0, 1);
  }
  std::vector<std::optional<MultiConformerOptimizationError>> failures(lanes);
  std::vector<std::thread> workers;
  workers.reserve(lanes);
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    workers.emplace_back([&, lane] {
      ForceField own = clone_force_field(field);
      auto done = minimize_conformer_lane(own, conformers, results, max_iterations, lane, lanes);
      if (!done) failures[lane] = std::move(done.error());
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (auto& failure : failures) {
    if (failure) return std::unexpected(std::move(*failure));
  }
  return {};
}

}  // namespace tarvex::forcefield
