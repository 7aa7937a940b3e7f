// One value per record: the SMILES text, the SVG drawing or the
// distance-geometry bounds matrix of every molecule of a batch, in input
// order, an empty slot for every failure record of the input. The frame is
// that of batch_run.hpp with `BatchQueryParams`: the progress callback is
// called once per record whatever its outcome; any new failure fails the call
// with every new failure in input order, whatever the error mode.
//
// | entry                  | label                  | bar text                     |
// |------------------------|------------------------|------------------------------|
// | batch_to_smiles        | to_smiles              | Writing SMILES               |
// | batch_to_svg           | batch.to_svg           | Drawing SVG molecules        |
// | batch_dg_bounds_matrix | batch.dg_bounds_matrix | Computing DG bounds matrices |
//
// The bounds matrices wait for the bounds computation of conformer
// embedding: until it is built every molecule record fails with the bounds
// error "distance-geometry bounds matrices are not available yet".
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "batch/batch_errors.hpp"
#include "batch/batch_results.hpp"
#include "batch/batch_run.hpp"
#include "smiles/write.hpp"

namespace tarvex::batch {

using BoundsMatrix = std::vector<std::vector<double>>;

// The SMILES text of a molecule under `params`, written from its blocks and
// the ring information and valences it caches; the writer's refusal is
// `SmilesWriteError::Write`.
std::expected<std::string, SmilesWriteError> to_smiles_op(const ops::Molecule& molecule,
                                                          const smiles::SmilesWriteParams& params);

std::expected<std::vector<std::optional<std::string>>, BatchFailure> batch_to_smiles(
    const MoleculeBatch& batch, const smiles::SmilesWriteParams& params, const BatchQueryParams& call);
std::expected<std::vector<std::optional<std::string>>, BatchFailure> batch_to_svg(
    const MoleculeBatch& batch, std::uint32_t width, std::uint32_t height, const BatchQueryParams& call);
std::expected<std::vector<std::optional<BoundsMatrix>>, BatchFailure> batch_dg_bounds_matrix(
    const MoleculeBatch& batch, const BatchQueryParams& call);

}  // namespace tarvex::batch
