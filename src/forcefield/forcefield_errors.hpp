// Errors of the force fields (MMFF94, UFF): the UFF optimization of a stored
// conformer. The force-field kernel's own error (`UffError`) and the
// conformer optimizer's (`ConformerOptimizerError`) are carried as text until
// the kernels are built here.
#pragma once

#include <cstdint>
#include <optional>

#include "base/text_error.hpp"
#include "errors/error_type.hpp"
#include "errors/ring_errors.hpp"

namespace tarvex::errors {

// Errors of the force-field kernels, carried as text for now.
using UffError = TextError;
using ConformerOptimizerError = TextError;

// UFF optimization of a stored conformer. The selector prints as "Some(3)"
// or "None"; the other kinds print the wrapped error's message.
class UffOptimizationError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(MissingConformer, "no stored 3D conformer for selector {selector}",
                       (std::optional<std::int32_t>, selector));
  TARVEX_ERROR_WRAP(Rings, "{0}", Box<RingInfoError>);
  TARVEX_ERROR_WRAP(Optimization, "{0}", Box<UffError>);
  TARVEX_ERROR_WRAP(ConformerOptimization, "{0}", Box<UffError>);
  TARVEX_ERROR_WRAP(Evaluation, "{0}", AnyError);  // set-up or kernel error of an evaluation
  using Variant =
      std::variant<MissingConformer, Rings, Optimization, ConformerOptimization, Evaluation>;
  TARVEX_ERROR_TYPE(UffOptimizationError);
};

}  // namespace tarvex::errors
