// Molecule operations over a batch: each record of a batch gains or loses
// hydrogens, gets 2D coordinates, is sanitized or kekulized, and a batch is
// built from a list of SMILES texts.
//
// Each runs in the frame of batch_run.hpp and collects under the resolved
// error mode. A failure record of the input passes through unchanged; a
// molecule the operation refuses becomes the failure record {its index,
// "batch.<operation>", the error's text, the error}. The new batch has as
// many records as the input, the input batch's own worker count and bar
// setting, and the resolved mode; the input batch never changes.
//
// | entry                        | label                        | bar text                   |
// |------------------------------|------------------------------|----------------------------|
// | batch_with_hydrogens         | batch.with_hydrogens         | Adding hydrogens           |
// | batch_without_hydrogens      | batch.without_hydrogens      | Removing hydrogens         |
// | batch_with_2d_coordinates    | batch.with_2d_coordinates    | Computing 2D coordinates   |
// | batch_sanitize               | batch.sanitize               | Sanitizing molecules       |
// | batch_with_kekulized_bonds   | batch.with_kekulized_bonds   | Kekulizing molecules       |
// | batch_from_smiles_list       | batch.from_smiles_list       | Parsing SMILES             |
//
// `batch_from_smiles_list` has no batch: one worker unless the call says
// otherwise, a bar only when the call asks, Raise unless the call says Keep;
// the new batch leaves its worker count and bar unset.
#pragma once

#include <expected>
#include <span>
#include <string_view>

#include "batch/batch_results.hpp"
#include "batch/batch_run.hpp"
#include "ops/coords2d_op.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/perception_op.hpp"
#include "ops/sanitize_op.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::batch {

std::expected<MoleculeBatch, BatchFailure> batch_with_hydrogens(const MoleculeBatch& batch,
                                                                const core::AddHsParams& params,
                                                                const BatchParams& call);
std::expected<MoleculeBatch, BatchFailure> batch_without_hydrogens(
    const MoleculeBatch& batch, const core::RemoveHsParams& params, const BatchParams& call);
std::expected<MoleculeBatch, BatchFailure> batch_with_2d_coordinates(
    const MoleculeBatch& batch, const ops::Coordinate2DParams& params, const BatchParams& call);
std::expected<MoleculeBatch, BatchFailure> batch_sanitize(const MoleculeBatch& batch,
                                                          const ops::SanitizeParams& params,
                                                          const BatchParams& call);
std::expected<MoleculeBatch, BatchFailure> batch_with_kekulized_bonds(
    const MoleculeBatch& batch, const ops::KekulizeParams& params, const BatchParams& call);

std::expected<MoleculeBatch, BatchFailure> batch_from_smiles_list(
    std::span<const std::string_view> texts, const smiles::SmilesParseParams& params,
    const BatchParams& call);

}  // namespace tarvex::batch
