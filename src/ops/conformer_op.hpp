// The embedding operations: 3D conformers by distance-geometry embedding
// (conformers/conformers.hpp), stored in the molecule's coordinate block.
//
// One conformer or `num_confs`; the molecule alone or a result record that
// also carries a copy of the parameters used and the ids of the new
// conformers; a new molecule or the in-place target. Each runs under its
// contract row: only the coordinate block changes (the new conformers are
// appended after the existing 3D ones, which go first when the parameters
// ask to clear them; 2D conformers never change), and the two derived marks
// that depend on 3D coordinates are cleared. The driver's warnings are
// written to standard error, one line each, before anything is stored. An
// interrupted or timed-out embedding is a success with fewer (or no) new
// conformers; a failed one is the `Conformer` error and leaves the molecule
// (and an in-place target) unchanged. The caller's parameters are never
// changed: the record's copy is the one the driver updated.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "conformers/conformers.hpp"
#include "ops/context.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

using conformers::EmbedParams;

struct EmbedMoleculeResult {
  Molecule molecule;
  EmbedParams params;
  std::int32_t conf_id = -1;  // the first new 3D conformer, -1 for none
  bool ok = false;            // conf_id >= 0
};

struct EmbedMultipleConfsResult {
  Molecule molecule;
  EmbedParams params;
  std::vector<std::int32_t> conf_ids;
  std::uint32_t requested_num_confs = 0;
  std::uint64_t generated_count = 0;  // conf_ids.size()
};

// The query builder the operations hand to the driver for pruning.
conformers::QueryBuilder embedding_query_builder();

// The body of all four operations; `params` is the copy the driver updates.
std::expected<std::vector<std::int32_t>, OperationError> embed_conformers_impl(OperationContext& context,
                                                                               std::uint32_t count,
                                                                               EmbedParams& params);

std::expected<Molecule, OperationError> with_3d_conformer_op(const Molecule& source, const EmbedParams& params = {});
std::expected<Molecule, OperationError> with_3d_conformers_op(const Molecule& source, std::uint32_t num_confs,
                                                              const EmbedParams& params = {});
std::expected<EmbedMoleculeResult, OperationError> with_3d_conformer_result_op(const Molecule& source,
                                                                              const EmbedParams& params = {});
std::expected<EmbedMultipleConfsResult, OperationError> with_3d_conformers_result_op(
    const Molecule& source, std::uint32_t num_confs, const EmbedParams& params = {});

std::expected<void, OperationError> embed_3d_conformer_in_place_op(Molecule& target, const EmbedParams& params = {});
std::expected<void, OperationError> embed_3d_conformers_in_place_op(Molecule& target, std::uint32_t num_confs,
                                                                    const EmbedParams& params = {});
std::expected<EmbedMoleculeResult, OperationError> embed_3d_conformer_result_in_place_op(
    Molecule& target, const EmbedParams& params = {});
std::expected<EmbedMultipleConfsResult, OperationError> embed_3d_conformers_result_in_place_op(
    Molecule& target, std::uint32_t num_confs, const EmbedParams& params = {});

}  // namespace tarvex::ops
