/*
 * Builds and compares errors whose text is already finished. The two helpers at the end fold the
 * position into the message, so a ForeignError keeps no numeric line, column or byte a caller
 * could read back.
 */
#include "errors/foreign_error.hpp"

#include <utility>

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

ForeignError::ForeignError(std::string type_name, std::string variant_name, std::string message,
                           std::optional<AnyError> source)
    : type_name_(std::move(type_name)),
      variant_name_(std::move(variant_name)),
      message_(std::move(message)),
      source_(std::move(source)) {}

// Neither the type name nor the source appears in this text.
std::string ForeignError::debug() const {
  std::string out = variant_name_;
  out += '(';
  detail::append_quoted(out, message_);
  out += ')';
  return out;
}

// The pointer is borrowed from source_, so it must not outlive this error.
const Error* ForeignError::source() const { return source_ ? &source_->get() : nullptr; }

// Sources count too: two errors with the same text but different sources are unequal.
bool operator==(const ForeignError& a, const ForeignError& b) {
  return a.type_name_ == b.type_name_ && a.variant_name_ == b.variant_name_ &&
         a.message_ == b.message_ && a.source_ == b.source_;
}

ForeignError cx_parse_error(std::string message, std::uint64_t position) {
  std::string text = std::move(message);
  text += " at byte ";
  text += std::to_string(position);
  return ForeignError("CxParseError", "CxParseError", std::move(text));
}

ForeignError cif_read_error(std::string message, std::uint64_t line, std::uint64_t column,
                            std::uint64_t /*byte_offset*/, std::string_view source_name) {
  std::string text(source_name);
  text += ':' + std::to_string(line) + ':' + std::to_string(column) + ": " + message;
  return ForeignError("CifReadError", "CifReadError", std::move(text));
}

}  // namespace tarvex::errors
