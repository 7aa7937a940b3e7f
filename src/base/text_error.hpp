// An error of a layer that is not built yet, carried as text: the type name
// and variant name that layer's own error will have, the finished message
// and an optional source. Each domain names the errors it waits for as
// aliases of this type in its own error header; an alias becomes the domain's
// real error type when the domain is built.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/error_type.hpp"

namespace tarvex {

class TextError final : public Error {
 public:
  TextError(std::string type_name, std::string variant_name, std::string message,
            std::optional<AnyError> source = std::nullopt);

  [[nodiscard]] std::string_view type_name() const override { return type_name_; }
  [[nodiscard]] std::string_view variant_name() const override { return variant_name_; }
  [[nodiscard]] std::string message() const override { return message_; }
  // "Variant(\"message\")".
  [[nodiscard]] std::string debug() const override;
  [[nodiscard]] const Error* source() const override;

  friend bool operator==(const TextError& a, const TextError& b);

 private:
  std::string type_name_;
  std::string variant_name_;
  std::string message_;
  std::optional<AnyError> source_;
};

}  // namespace tarvex
