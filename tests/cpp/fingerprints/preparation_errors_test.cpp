/*
 * Gives the shared case helper the variant name and message expected of two fingerprint
 * preparation errors; the ring variant wraps another error and ends with that error's own text,
 * here x.
 */
#include "fingerprints/preparation_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/error_cases.hpp"

namespace tarvex::errors {
namespace {

TEST(PreparationErrors, FingerprintPreparationMessages) {
  testing::expect_cases<FingerprintPreparationError>(
      "FingerprintPreparationError",
      {
          {FingerprintPreparationError::RingPreparation{RingInfoError::Value{"x"}},
           "RingPreparation", "Fingerprint ring preparation failed: x"},
          {FingerprintPreparationError::MissingPreparedValence{}, "MissingPreparedValence",
           "Fingerprint preparation requires a valid prepared valence assignment"},
      });
}

}  // namespace
}  // namespace tarvex::errors
