// Chiral tags from 3D structure: `with_chiral_tags_from_structure` (a new
// molecule) and `assign_chiral_tags_from_structure_` (in place) read the
// atom chiral tags off a stored 3D conformer (the first, or the one with the
// given id), replacing existing tags or only filling untagged atoms.
//
// A molecule without 3D conformers keeps its tags. When a tag changes,
// "_StereochemDone" is removed; in every case the computed properties are
// cleared and the derived facts that depend on stereo invalidated. A
// failure commits nothing.
#pragma once

#include <expected>

#include "core/stereo/structure_tags.hpp"
#include "ops/context.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

using core::StructureTagParams;

std::expected<void, OperationError> assign_chiral_tags_from_structure_impl(
    OperationContext& context, const StructureTagParams& params);

std::expected<Molecule, OperationError> with_chiral_tags_from_structure_op(
    const Molecule& source, const StructureTagParams& params = {});
std::expected<void, OperationError> assign_chiral_tags_from_structure_in_place_op(
    Molecule& target, const StructureTagParams& params = {});

}  // namespace tarvex::ops
