#include "forcefield/forcefield_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/error_cases.hpp"

namespace tarvex::errors {
namespace {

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
  EXPECT_EQ(UffOptimizationError(UffOptimizationError::MissingConformer{3}).source(), nullptr);
  EXPECT_NE(UffOptimizationError(UffOptimizationError::Rings{RingInfoError::Value{"x"}}).source(),
            nullptr);
}

}  // namespace
}  // namespace tarvex::errors
