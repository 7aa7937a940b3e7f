/*
 * Turns an OperationError into readable text. message() visits the kind it holds: four kinds have
 * handwritten texts with hexadecimal masks, and the others are printed through the shared kind
 * formatter. The remaining members hand value_ to the generic helpers of errors::detail.
 */
#include "ops/operation_error.hpp"

#include <string>

#include "errors/error_type_impl.hpp"

namespace tarvex::ops {

std::string_view name(OperationOutput value) { return variant_name(value); }
std::string_view name(MappingRequirement value) { return variant_name(value); }
std::string_view name(CipStateTransition value) { return variant_name(value); }

// Digits come out lowest first and are reversed at the end: 26 yields 'a', then '1', so the result
// is "0x1a". The loop tests the mask after writing a digit, which is why 0 gives "0x0" and not a
// bare "0x".
std::string hex_mask(std::uint64_t mask) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string reversed;
  do {
    reversed += digits[mask & 0xf];
    mask >>= 4;
  } while (mask != 0);
  return "0x" + std::string(reversed.rbegin(), reversed.rend());
}

namespace {

// Parts must be text: += would append an integer as a single character, so masks go through
// hex_mask first.
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  ((out += parts), ...);
  return out;
}

// The kinds whose masks the message shows in hexadecimal.
struct HexMessage {
  std::string operator()(const OperationError::OperationContract& e) const {
    return cat("operation `", e.operation, "` has invalid ", e.field, " contract (", e.issue,
               "): expected mask ", hex_mask(e.expected), ", got ", hex_mask(e.actual));
  }
  std::string operator()(const OperationError::SemanticPreconditionContract& e) const {
    return cat("operation `", e.operation, "` lacks semantic-precondition evidence for mask ",
               hex_mask(e.missing), ": ", e.issue);
  }
  std::string operator()(const OperationError::DerivedEffectContract& e) const {
    return cat("operation `", e.operation, "` has invalid derived-effect ", e.action, " for mask ",
               hex_mask(e.states), ": ", e.issue);
  }
  std::string operator()(const OperationError::DerivedPreservationMismatch& e) const {
    return cat("operation `", e.operation, "` has invalid derived-effect preserve for mask ",
               hex_mask(e.states), ": ", e.field, ": expected ", e.expected, ", got ", e.actual);
  }
  // Overload resolution prefers the exact overloads above, so this template receives the kinds
  // that have none. A further kind with a mask prints it in decimal until it gets its own
  // overload.
  template <class Kind>
  std::string operator()(const Kind& kind) const {
    std::string out;
    errors::detail::write_kind_message(out, kind);
    return out;
  }
};

}  // namespace

TARVEX_DEFINE_ERROR_VALUE_MEMBERS(OperationError);

std::string_view OperationError::type_name() const { return error_name; }
std::string_view OperationError::variant_name() const {
  return errors::detail::variant_name_of(value_);
}
std::string OperationError::message() const { return std::visit(HexMessage{}, variant()); }
std::string OperationError::debug() const { return errors::detail::debug_of(value_); }
const Error* OperationError::source() const { return errors::detail::source_of(value_); }
std::vector<ErrorField> OperationError::fields() const { return errors::detail::fields_of(value_); }
bool operator==(const OperationError& a, const OperationError& b) { return a.value_ == b.value_; }

}  // namespace tarvex::ops
