/*
 * Defines three archive readers that look at none of their input and return
 * `PickleError::UnexpectedEof` for every span, empty or not, so no call yields a decoded value.
 */
#include "archive/archive1_reader.hpp"
#include "archive/legacy_payload.hpp"
#include "archive/raw4.hpp"
namespace tarvex::archive {
std::expected<DecodedMoleculeState, PickleError> read_canonical_raw4(std::span<const std::uint8_t>, std::string_view) { return std::unexpected(PickleError::UnexpectedEof{}); }
std::expected<DecodedMoleculeState, PickleError> read_archive1(std::span<const std::uint8_t>) { return std::unexpected(PickleError::UnexpectedEof{}); }
std::expected<LegacyPayload, PickleError> read_legacy_payload(std::span<const std::uint8_t>) { return std::unexpected(PickleError::UnexpectedEof{}); }
}
