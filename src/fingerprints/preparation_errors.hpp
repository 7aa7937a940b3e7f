// The error of preparing a molecule for fingerprinting: its ring
// information and its valence assignment.
#pragma once

#include "errors/error_type.hpp"
#include "errors/ring_errors.hpp"

namespace tarvex::errors {

// Preparing a molecule for fingerprinting.
class FingerprintPreparationError final : public Error {
 public:
  TARVEX_ERROR_WRAP(RingPreparation, "Fingerprint ring preparation failed: {0}",
                    Box<RingInfoError>);
  TARVEX_ERROR_VARIANT(MissingPreparedValence,
                       "Fingerprint preparation requires a valid prepared valence assignment");
  using Variant = std::variant<RingPreparation, MissingPreparedValence>;
  TARVEX_ERROR_TYPE(FingerprintPreparationError);
};

}  // namespace tarvex::errors
