// The sanitizing step that follows parsing, shared by every reader of SMILES
// (molecule construction and the reaction-template reader).
//
// Steps, in order: sanitize the parsed topology with every operation; clear
// the computed properties of the molecule's store; record the aromatic ring
// count as "numArom" (a count beyond the signed 32-bit range is the
// aromaticity stage's integer overflow); keep the strict valence rows of the
// final valence check and the ring information for the stereo completion
// (`finalize_parsed_stereo`) that follows.
#pragma once

#include <expected>
#include <optional>
#include <variant>

#include "core/elements/valence.hpp"
#include "core/rings/ring_info.hpp"
#include "errors/sanitize_errors.hpp"
#include "model/errors.hpp"
#include "smiles/parse_carrier.hpp"

namespace tarvex::smiles {

// What sanitization left for the stereo completion.
struct SanitizedParse {
  // Present whenever sanitization succeeded: with every operation enabled the
  // valence check runs, and only its strict rows are kept.
  std::optional<core::ValenceRows> valences;
  std::optional<core::RingInfo> rings;
};

// The failing step: sanitization itself (with the "numArom" overflow) or the
// molecule's property store. Each reader wraps them in its own error.
using SanitizeParsedError = std::variant<errors::SanitizeError, model::PropertyStoreError>;

std::expected<SanitizedParse, SanitizeParsedError> sanitize_parsed(ParsedGraphCarrier& carrier);

}  // namespace tarvex::smiles
