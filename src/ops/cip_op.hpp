// The CIP label operations: `with_cip_labels` (a new molecule) and
// `assign_cip_labels_` (in place), with or without `CipLabelOptions`.
//
// The labeller runs over the source's own topology and properties and hands
// each back unchanged (the result shares it) or as a new block; a labelling
// that fails commits nothing. Labels found before a Ctrl-C are committed like
// any others. The derived facts that depend on stereo are invalidated.
#pragma once

#include <expected>

#include "core/cip/cip.hpp"
#include "ops/context.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

using core::cip::CipLabelOptions;

std::expected<void, OperationError> assign_cip_labels_impl(OperationContext& context,
                                                           const CipLabelOptions& options);

std::expected<Molecule, OperationError> with_cip_labels_op(const Molecule& source,
                                                           const CipLabelOptions& options = {});
std::expected<void, OperationError> assign_cip_labels_in_place_op(
    Molecule& target, const CipLabelOptions& options = {});

}  // namespace tarvex::ops
