// Errors of batches of molecules: one failed record, a batch refused
// because records failed, and a molecule whose SMILES could not be written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "errors/error_type.hpp"

namespace tarvex::errors {

// One failed record of a batch.
class BatchRecordError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Record, "{operation} at {index}: {message}", (std::string_view, operation),
                       (std::uint64_t, index), (std::string, message));
  TARVEX_ERROR_RECORD_TYPE(BatchRecordError);
};

// A batch whose records failed validation; the suffix follows the count
// directly.
class BatchValidationError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Record, "batch validation failed with {errors} errors{message_suffix}",
                       (std::uint64_t, errors), (std::vector<BatchRecordError>, record_errors),
                       (std::string, message_suffix));
  TARVEX_ERROR_RECORD_TYPE(BatchValidationError);
};

class DrawingError;
class IoError;

}  // namespace tarvex::errors

namespace tarvex::batch {

// Drawing one molecule into an image file: the file could not be written
// (Io), or the drawing failed (Drawing).
class ImageWriteError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Io, "drawing file {path}: {source}", (std::string, path),
                       (Box<errors::IoError>, source));
  TARVEX_ERROR_WRAP(Drawing, "{0}", Box<errors::DrawingError>);
  using Variant = std::variant<Io, Drawing>;
  TARVEX_ERROR_TYPE(ImageWriteError);
};

// One record's image step refused: a format other than "png" and "svg", or
// the image could not be written.
class BatchImageError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(InvalidFormat, "unsupported image format '{format}', expected 'png' or 'svg'",
                       (std::string, format));
  TARVEX_ERROR_WRAP(Write, "{0}", Box<ImageWriteError>);
  using Variant = std::variant<InvalidFormat, Write>;
  TARVEX_ERROR_TYPE(BatchImageError);
};

// SMILES writing of a molecule refused: the writer's own error (Write), or
// the fragment writer's (Fragment).
class SmilesWriteError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Write, "SMILES serialization failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(Fragment, "fragment SMILES serialization failed: {0}", AnyError);
  using Variant = std::variant<Write, Fragment>;
  TARVEX_ERROR_TYPE(SmilesWriteError);
};

}  // namespace tarvex::batch
