/*
 * Pins the exact text of the force-field errors, built by hand with no force field run. The first
 * test takes the optimisation error through its alternatives, comparing kind name and message,
 * then checks which of them expose an underlying error. The second covers the persistent force
 * field's error, whose text is put together from its kind and four optional numbers unless a
 * wrapped error replaces it.
 */
#include "forcefield/forcefield_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/error_cases.hpp"
#include "forcefield/kernel_errors.hpp"
#include "forcefield/persistent.hpp"

namespace tarvex::errors {
namespace {

// Shared by the three alternatives that wrap a kernel error: each must return this message
// unchanged, with no prefix of its own.
const UffError kernel_failure("UffError", "MissingParameters", "missing UFF parameters for atom 3");

TEST(ForcefieldErrors, UffOptimizationMessages) {
  testing::expect_cases<UffOptimizationError>(
      "UffOptimizationError",
      {
          {UffOptimizationError::MissingConformer{3}, "MissingConformer",
           "no stored 3D conformer for selector Some(3)"},
          {UffOptimizationError::MissingConformer{std::nullopt}, "MissingConformer",
           "no stored 3D conformer for selector None"},
          {UffOptimizationError::Rings{RingInfoError::Value{"x"}}, "Rings", "x"},
          {UffOptimizationError::Optimization{kernel_failure}, "Optimization", kernel_failure.message()},
          {UffOptimizationError::ConformerOptimization{kernel_failure}, "ConformerOptimization",
           kernel_failure.message()},
          {UffOptimizationError::Evaluation{kernel_failure}, "Evaluation", kernel_failure.message()},
      });
  // A missing conformer is itself the root failure, so there is nothing beneath it; Rings must
  // still expose the error it wraps, although its message already repeats that text.
  EXPECT_EQ(UffOptimizationError(UffOptimizationError::MissingConformer{3}).source(), nullptr);
  EXPECT_NE(UffOptimizationError(UffOptimizationError::Rings{RingInfoError::Value{"x"}}).source(),
            nullptr);
}

TEST(ForcefieldErrors, PersistentForceFieldErrorText) {
  using forcefield::ForceFieldError;
  using Kind = forcefield::MolecularForceFieldErrorKind;
  // Numbers left unset print as None, so only actual and expected show a value here.
  ForceFieldError count(Kind::CoordinateCount);
  count.actual = 5;
  count.expected = 6;
  EXPECT_EQ(count.message(),
            "force field CoordinateCount: atom=None, component=None, actual=Some(5), expected=Some(6)");
  ForceFieldError shape(Kind::CoordinateShape);
  shape.atom_index = 2;
  // Zero is a real component and must print as Some(0), not as None.
  shape.component = 0;
  EXPECT_EQ(shape.message(),
            "force field CoordinateShape: atom=Some(2), component=Some(0), actual=None, expected=None");
  // Every kind by its name, in code order 0 to 13.
  const std::vector<std::string_view> names = {
      "MissingConformer", "Parameterization", "InvalidParameterization", "InvalidAtomIndex",
      "InvalidFixedAtom", "CoordinateCount", "CoordinateShape", "NonFiniteCoordinate",
      "InvalidTolerance", "Preparation", "Construction", "Initialization", "Rings", "Kernel"};
  // The cast ties each name to its enumerator's value: code 5 must be CoordinateCount, so
  // reordering the kinds breaks this loop.
  for (std::size_t code = 0; code < names.size(); ++code) {
    const auto kind = static_cast<Kind>(code);
    EXPECT_EQ(forcefield::molecular_force_field_error_kind_name(kind), names[code]);
    EXPECT_EQ(ForceFieldError(kind).message(), "force field " + std::string(names[code]) +
                                                   ": atom=None, component=None, actual=None, expected=None");
    // A custom message is the whole text, whatever the kind and numbers.
    ForceFieldError custom(kind, AnyError(forcefield::KernelError(forcefield::KernelError::BadBounds{})));
    // Set so that a message still appending the numbers would show atom=Some(4) and fail.
    custom.atom_index = 4;
    EXPECT_EQ(custom.message(), "BadBounds");
  }
}

}  // namespace
}  // namespace tarvex::errors
