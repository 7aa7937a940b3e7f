// Private to embedding: the `Input` form of an embedding error with one of
// its fixed texts.
#pragma once

#include <string_view>

#include "conformers/conformer_errors.hpp"

namespace tarvex::conformers {

inline errors::EmbeddingError input_error(std::string_view text) {
  return errors::EmbeddingError(errors::EmbeddingError::Input{text});
}

}  // namespace tarvex::conformers
