/*
 * Applies a single-molecule operation across a batch by handing map_batch a label, a progress text
 * and a lambda that binds the operation's parameters. map_batch resolves the settings, runs the
 * lambda over the records and collects the outcomes, so no loop or error handling appears in these
 * wrappers. Building a batch from texts has no input batch to map, so it calls run_batch and
 * collect_batch_results itself.
 */
#include "batch/batch_ops.hpp"

#include <utility>
#include <vector>

namespace tarvex::batch {

std::expected<MoleculeBatch, BatchFailure> batch_with_hydrogens(const MoleculeBatch& batch,
                                                                const core::AddHsParams& params,
                                                                const BatchParams& call) {
  // The lambda holds params by reference and may run on several workers at once, so the operation
  // must only read it.
  return map_batch(batch, "batch.with_hydrogens", "Adding hydrogens", call,
                   [&](const ops::Molecule& molecule) { return ops::with_hydrogens_op(molecule, params); });
}

std::expected<MoleculeBatch, BatchFailure> batch_without_hydrogens(
    const MoleculeBatch& batch, const core::RemoveHsParams& params, const BatchParams& call) {
  return map_batch(batch, "batch.without_hydrogens", "Removing hydrogens", call,
                   [&](const ops::Molecule& molecule) {
                     return ops::without_hydrogens_op(molecule, params);
                   });
}

std::expected<MoleculeBatch, BatchFailure> batch_with_2d_coordinates(
    const MoleculeBatch& batch, const ops::Coordinate2DParams& params, const BatchParams& call) {
  return map_batch(batch, "batch.with_2d_coordinates", "Computing 2D coordinates", call,
                   [&](const ops::Molecule& molecule) {
                     return ops::with_2d_coordinates_op(molecule, params);
                   });
}

std::expected<MoleculeBatch, BatchFailure> batch_sanitize(const MoleculeBatch& batch,
                                                          const ops::SanitizeParams& params,
                                                          const BatchParams& call) {
  return map_batch(batch, "batch.sanitize", "Sanitizing molecules", call,
                   [&](const ops::Molecule& molecule) {
                     // Only the operations field of params reaches the step.
                     return ops::sanitize_op(molecule, params.operations);
                   });
}

std::expected<MoleculeBatch, BatchFailure> batch_with_kekulized_bonds(
    const MoleculeBatch& batch, const ops::KekulizeParams& params, const BatchParams& call) {
  return map_batch(batch, "batch.with_kekulized_bonds", "Kekulizing molecules", call,
                   [&](const ops::Molecule& molecule) {
                     return ops::with_kekulized_bonds_op(molecule, params);
                   });
}

std::expected<MoleculeBatch, BatchFailure> batch_from_smiles_list(
    std::span<const std::string_view> texts, const smiles::SmilesParseParams& params,
    const BatchParams& call) {
  static constexpr std::string_view kLabel = "batch.from_smiles_list";
  // value_or replaces only an unset count: an explicit 0 stays 0 and is refused by run_slots.
  const BatchRun run{kLabel, "Parsing SMILES", call.n_jobs.value_or(1),
                     call.progress_bar.value_or(false), nullptr};
  // Step i writes only record i. With three texts of which the second is refused, records 0 and 2
  // hold molecules and record 1 a failure with index 1.
  auto results = run_batch(texts.size(), run, [&](std::size_t i) -> BatchRecord {
    auto parsed = ops::molecule_from_smiles(texts[i], params);
    if (parsed) return std::move(*parsed);
    // The text is taken first because the error is moved into the source below.
    std::string message = parsed.error().message();
    return std::unexpected(BatchRecordFailure{
        errors::BatchRecordError(errors::BatchRecordError::Record{kLabel, i, std::move(message)}),
        errors::AnyError(std::move(parsed.error()))});
  });
  // This is a failure of the run itself, such as a refused worker count or an interrupt, so Keep
  // does not turn it into a record.
  if (!results) return std::unexpected(std::move(results.error()));
  return collect_batch_results(std::move(*results), call.errors.value_or(BatchErrorMode::Raise));
}

}  // namespace tarvex::batch
