/*
 * Defines the error types of the file formats, builds I/O errors from a system code or a message,
 * and scans bytes for the first place where they stop being UTF-8.
 */
#include "molfile/file_errors.hpp"

#include "errors/error_type_impl.hpp"

namespace tarvex::errors {

TARVEX_DEFINE_ERROR_TYPE(Mol2ReadError);
TARVEX_DEFINE_ERROR_RECORD_TYPE(Mol2PostError);
TARVEX_DEFINE_ERROR_TYPE(XyzReadError);
TARVEX_DEFINE_ERROR_TYPE(XyzWriteError);
TARVEX_DEFINE_ERROR_TYPE(DetachedWriteError);
TARVEX_DEFINE_ERROR_TYPE(MolWriteError);
TARVEX_DEFINE_ERROR_TYPE(SdfError);
TARVEX_DEFINE_ERROR_TYPE(MolecularIoError);

MolecularIoError molecular_io_error(std::string path, int os_code) {
  return MolecularIoError::Io{std::move(path), io_error_from_errno(os_code)};
}

MolecularIoError molecular_io_error(std::string path, std::string message) {
  return MolecularIoError::Io{std::move(path), IoError({std::move(message), std::nullopt})};
}

std::optional<MolecularIoError> output_utf8_error(std::string_view format, std::string_view bytes) {
  // The first byte where the text stops being UTF-8, and the length of the
  // bad sequence (none when the text ends inside a sequence).
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Lead bytes 80 to c1 and f5 to ff match no branch and leave `length` 0: they are continuation
    // bytes, starts of overlong two-byte forms, or lie past U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
    }
    std::size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && i + valid < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + valid]);
      unsigned char low = 0x80;
      unsigned char high = 0xbf;
      // The second byte can have narrower bounds: after e0 and f0 they shut out overlong forms,
      // after ed the surrogates, after f4 code points above U+10FFFF.
      if (valid == 1) {
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
      }
      if (next < low || next > high) break;
      ++valid;
    }
    if (length != 0 && valid == length) {
      i += length;
      continue;
    }
    // The bytes ran out while those read still fitted: e2 82 at the end gives `valid` 2 of 3, and
    // the error carries no bad length.
    if (length != 0 && i + valid >= bytes.size()) {
      return MolecularIoError::OutputUtf8{format, Utf8Error(Utf8Error::Incomplete{i}), i, std::nullopt};
    }
    // e2 82 41 counts two bad bytes and leaves 41 out; a lone ff counts one.
    const std::size_t bad = valid == 0 ? 1 : valid;
    return MolecularIoError::OutputUtf8{
        format, Utf8Error(Utf8Error::InvalidSequence{i, static_cast<std::uint8_t>(bad)}), i, bad};
  }
  return std::nullopt;
}

}  // namespace tarvex::errors
