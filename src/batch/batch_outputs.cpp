/*
 * Computes one value per molecule by passing a function to map_batch_values, which skips failure
 * records and turns a refusal into a failure of the call. The SMILES step reuses what the molecule
 * has already cached, while the drawing step passes the molecule straight on with the requested
 * size. The steps read the molecules through const references and return their values, which the
 * shared frame puts in input order.
 */
#include "batch/batch_outputs.hpp"

#include <optional>
#include <utility>

#include "conformers/conformer_errors.hpp"
#include "ops/contract.hpp"
#include "ops/draw_op.hpp"
#include "ops/valence_cache.hpp"

namespace tarvex::batch {

std::expected<std::string, SmilesWriteError> to_smiles_op(const ops::Molecule& molecule,
                                                          const smiles::SmilesWriteParams& params) {
  const ops::DerivedCache& derived = molecule.derived();
  // The validity bit decides whether the cached rings count; without it the writer gets null even
  // if a pointer is still stored.
  const core::RingInfo* rings =
      (derived.validity & ops::derived::ring_info) != 0 ? derived.ring_info.get() : nullptr;
  // Valences the full sanitization left spare the writer assigning them again.
  std::optional<core::ValenceRows> valences;
  // Three things must hold: the blocks are marked fully sanitized, the valence bit is set, and the
  // cache exists, since it is dereferenced below.
  if (molecule.blocks()->fully_sanitized && (derived.validity & ops::derived::valence) != 0 &&
      derived.valence_cache) {
    // The rows live in the optional declared outside this block because the writer receives a
    // pointer to them.
    valences = ops::valence_rows_from_cache(*derived.valence_cache);
  }
  auto written = smiles::write_smiles(molecule.topology(), molecule.properties(), rings, params, false,
                                      nullptr, valences ? &*valences : nullptr);
  if (!written) return std::unexpected(SmilesWriteError::Write{errors::AnyError(std::move(written.error()))});
  return std::move(written->text);
}

std::expected<std::vector<std::optional<std::string>>, BatchFailure> batch_to_smiles(
    const MoleculeBatch& batch, const smiles::SmilesWriteParams& params, const BatchQueryParams& call) {
  // With three records of which the second is a failure, the result has three slots and the second
  // is empty. If the writer refuses the third, the call fails and the first text is dropped too.
  return map_batch_values<std::string>(batch, "to_smiles", "Writing SMILES", call,
                                       [&](const ops::Molecule& molecule) { return to_smiles_op(molecule, params); });
}

std::expected<std::vector<std::optional<std::string>>, BatchFailure> batch_to_svg(
    const MoleculeBatch& batch, std::uint32_t width, std::uint32_t height, const BatchQueryParams& call) {
  return map_batch_values<std::string>(batch, "batch.to_svg", "Drawing SVG molecules", call,
                                       [&](const ops::Molecule& molecule) {
                                         // The same width and height apply to every molecule of
                                         // the call.
                                         return ops::molecule_svg_text(molecule, width, height);
                                       });
}

std::expected<std::vector<std::optional<BoundsMatrix>>, BatchFailure> batch_dg_bounds_matrix(
    const MoleculeBatch& batch, const BatchQueryParams& call) {
  return map_batch_values<BoundsMatrix>(
      batch, "batch.dg_bounds_matrix", "Computing DG bounds matrices", call,
      [](const ops::Molecule&) -> std::expected<BoundsMatrix, errors::DistanceBoundsError> {
        return std::unexpected(errors::DistanceBoundsError::Precondition{
            "distance-geometry bounds matrices are not available yet"});
      });
}

}  // namespace tarvex::batch
