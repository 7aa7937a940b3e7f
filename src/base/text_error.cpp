/*
 * Builds an error from ready-made strings, renders it for debugging and compares two such errors
 * by value, including their optional sources.
 */
#include "base/text_error.hpp"

#include <utility>

#include "base/error_type_impl.hpp"

namespace tarvex {

TextError::TextError(std::string type_name, std::string variant_name, std::string message,
                     std::optional<AnyError> source)
    : type_name_(std::move(type_name)),
      variant_name_(std::move(variant_name)),
      message_(std::move(message)),
      source_(std::move(source)) {}

std::string TextError::debug() const {
  std::string out = variant_name_;
  out += '(';
  error_detail::append_quoted(out, message_);
  out += ')';
  return out;
}

// Null when no source was given.
const Error* TextError::source() const { return source_ ? &source_->get() : nullptr; }

// Two errors without a source match on that part; one with and one without never do.
bool operator==(const TextError& a, const TextError& b) {
  return a.type_name_ == b.type_name_ && a.variant_name_ == b.variant_name_ &&
         a.message_ == b.message_ && a.source_ == b.source_;
}

}  // namespace tarvex
