// The sanitize operation: runs the chosen stages of the sanitize pipeline on
// a molecule and keeps what the pipeline learned (ring information, the
// valence cache and, when aromaticity was perceived, the aromatic ring count
// as the computed molecule property "numArom"; a count beyond its signed
// 32-bit range fails as the aromaticity stage's integer overflow).
#pragma once

#include <cstdint>
#include <expected>
#include <variant>

#include "core/sanitize/sanitize.hpp"
#include "errors/error_type.hpp"
#include "errors/sanitize_errors.hpp"
#include "model/molecule_properties.hpp"
#include "model/property_value.hpp"
#include "ops/context.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

// The parameters of `sanitize_with_params`.
struct SanitizeParams {
  core::SanitizeOperations operations = core::sanitize_operations::none;
  friend bool operator==(const SanitizeParams&, const SanitizeParams&) = default;
};

// The body shared by both forms.
std::expected<void, OperationError> sanitize_impl(OperationContext& context,
                                                  core::SanitizeOperations operations);

// A new molecule with the stages of `operations` applied.
std::expected<Molecule, OperationError> sanitize_op(const Molecule& source,
                                                    core::SanitizeOperations operations);

// The same, into `target`; on failure the target keeps its value.
std::expected<void, OperationError> sanitize_in_place_op(Molecule& target,
                                                         core::SanitizeOperations operations);

}  // namespace tarvex::ops
