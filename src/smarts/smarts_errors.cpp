/*
 * Formats by hand the parse error message that shows a byte in hexadecimal, and turns an inner
 * parse error into text.
 */
#include "smarts/smarts_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::smarts {

void SmartsParseError::UnexpectedCharacter::write_message(std::string& out) const {
  static constexpr char digits[] = "0123456789abcdef";
  out += "unexpected source byte 0x";
  // The byte has 8 bits, so both indexes stay within 0 to 15: byte 0x0a prints as 0x0a.
  out += digits[character >> 4];
  out += digits[character & 0x0f];
  out += " at position ";
  out += std::to_string(position);
  out += ": ";
  out += context;
}

SmartsParseError invalid_primitive_from_error(std::uint64_t position, const SmartsParseError& inner) {
  return SmartsParseError::InvalidAtomPrimitive{position, inner.message()};
}

TARVEX_DEFINE_ERROR_TYPE(CxLoweringError);
TARVEX_DEFINE_ERROR_TYPE(SmartsParseError);
TARVEX_DEFINE_ERROR_TYPE(SmartsTraversalError);
TARVEX_DEFINE_ERROR_TYPE(SmartsWriteError);

}  // namespace tarvex::smarts
