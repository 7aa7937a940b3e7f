// Errors of reading back the molecule archive behind pickling.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "errors/error_type.hpp"
#include "model/errors.hpp"

namespace tarvex::errors {

// Reading back the molecule archive behind pickling.
class PickleError final : public Error {
 public:
  // Carries the stereo-group model's own error as a nested value, where other model refusals are
  // kept only as message text in `InvalidMolecule`.
  TARVEX_ERROR_WRAP(StereoGroup, "{0}", Box<model::StereoGroupMemberError>);
  // The payload reader reports this when fewer bytes are left than a read needs; it holds no
  // position.
  TARVEX_ERROR_VARIANT(UnexpectedEof, "unexpected end of data while reading pickle");
  TARVEX_ERROR_WRAP(UnsupportedVersion, "unsupported pickle version: {0}", std::uint8_t);
  TARVEX_ERROR_VARIANT(UnsupportedArchiveVersion, "unsupported archive version: {major}.{minor}",
                       (std::uint16_t, major), (std::uint16_t, minor));
  TARVEX_ERROR_VARIANT(UnsupportedSectionVersion,
                       "unsupported archive section {section} version: {version}",
                       (std::uint16_t, section), (std::uint16_t, version));
  // Owns its text. The raw4 decoder uses it for a body that breaks a layout rule, such as
  // unordered keys or trailing bytes.
  TARVEX_ERROR_WRAP(InvalidArchive, "invalid archive: {0}", std::string);
  TARVEX_ERROR_WRAP(MissingRequiredSection, "missing required archive section: {0}", std::uint16_t);
  TARVEX_ERROR_WRAP(DuplicateSection, "duplicate archive section: {0}", std::uint16_t);
  TARVEX_ERROR_WRAP(UnknownRequiredSection, "unknown required archive section: {0}", std::uint16_t);
  TARVEX_ERROR_VARIANT(DataLengthMismatch,
                       "data length mismatch: expected {expected}, got {actual}",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  // `type_name` is a view and owns nothing, so the name passed in must outlive the error. The raw4
  // decoder passes string literals, which do.
  TARVEX_ERROR_VARIANT(InvalidEnumValue, "invalid enum value: {value} for {type_name}",
                       (std::uint8_t, value), (std::string_view, type_name));
  // For content that could be read but that the model refuses, for example a topology that cannot
  // be built from the rows.
  TARVEX_ERROR_WRAP(InvalidMolecule, "invalid molecule state after unpickling: {0}", std::string);
  TARVEX_ERROR_WRAP(TooManyAtoms, "too many atoms: {0}", std::uint64_t);
  TARVEX_ERROR_WRAP(TooManyBonds, "too many bonds: {0}", std::uint64_t);
  // The length is 64 bits wide, so a value beyond the archive's u32 lengths can still be reported
  // exactly.
  TARVEX_ERROR_WRAP(StringTooLong, "string too long: {0}", std::uint64_t);
  using Variant =
      std::variant<StereoGroup, UnexpectedEof, UnsupportedVersion, UnsupportedArchiveVersion,
                   UnsupportedSectionVersion, InvalidArchive, MissingRequiredSection,
                   DuplicateSection, UnknownRequiredSection, DataLengthMismatch, InvalidEnumValue,
                   InvalidMolecule, TooManyAtoms, TooManyBonds, StringTooLong>;
  TARVEX_ERROR_TYPE(PickleError);
};

}  // namespace tarvex::errors
