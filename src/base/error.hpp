// The shape every library error type shares.
//
// Each subsystem has its own error type: a std::variant of small structs, one
// per error kind, wrapped in a class that implements this interface. Functions
// return std::expected<T, ThatError>. The binding layer reads errors only
// through this interface: the message becomes the exception text, the variant
// name its `kind`, the fields its attributes and the source chain its cause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvex {

// A field value as the binding layer sees it. Ids and counts are unsigned,
// signed values signed; enum values travel as their member names; an absent
// optional is monostate.
using ErrorFieldValue = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double,
                                     std::string, std::vector<std::uint64_t>>;

struct ErrorField {
  std::string_view name;
  ErrorFieldValue value;
};

class Error {
 public:
  virtual ~Error() = default;

  // The name of the error type ("TopologyError").
  [[nodiscard]] virtual std::string_view type_name() const = 0;
  // The variant's name, exactly as Python's `kind` shows it.
  [[nodiscard]] virtual std::string_view variant_name() const = 0;
  // The human-readable message (the Display form).
  [[nodiscard]] virtual std::string message() const = 0;
  // The structural form used by diagnostics and some messages.
  [[nodiscard]] virtual std::string debug() const = 0;
  // The lower-layer error that caused this one, borrowed from it; or null.
  [[nodiscard]] virtual const Error* source() const = 0;
  // For a transparent wrapper (a kind whose message is its wrapped error's
  // message unchanged), the wrapped error, borrowed from it; null otherwise.
  // Such a kind may forward the wrapped error's own source (or have none), so
  // this is how a caller reaches the wrapped error itself.
  [[nodiscard]] virtual const Error* inner() const { return nullptr; }
  // The variant's named fields, in declaration order.
  [[nodiscard]] virtual std::vector<ErrorField> fields() const { return {}; }

 protected:
  Error() = default;
  Error(const Error&) = default;
  Error& operator=(const Error&) = default;
};

// The shortest decimal text that reads back to the same double, in plain
// positional notation (no exponent).
std::string format_double(double value);

// "0x" and eight lowercase hexadecimal digits, zero-padded.
std::string format_hex8(std::uint32_t value);

// The escape a quoted text in a debug form gives a double quote, a backslash,
// a newline, a carriage return or a tab; empty for any other character.
std::string_view debug_escape(char c);

}  // namespace tarvex
