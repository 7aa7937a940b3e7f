// The reading entry: the generation is chosen from the first bytes only.
#include <algorithm>

#include "archive/archive.hpp"
#include "archive/archive1_reader.hpp"
#include "archive/archive2_reader.hpp"
#include "archive/container.hpp"
#include "archive/legacy_payload.hpp"
#include "archive/raw4.hpp"

namespace tarvex::archive {
namespace {

std::expected<DecodedMoleculeState, PickleError> read_any(std::span<const std::uint8_t> input) {
  // This case comes first because the next test reads input[0]. The legacy reader needs a version
  // byte at the start, so it supplies the error.
  if (input.empty()) {
    auto legacy = read_legacy_payload(input);
    if (!legacy) return std::unexpected(std::move(legacy.error()));
    return std::move(legacy->state);
  }
  // Legacy payloads start with 1, 2 or 3, so a leading 4 cannot be one of them. The byte is
  // stripped before the raw4 reader sees the rest.
  if (input[0] == 4) {
    return read_canonical_raw4(input.subspan(1), "raw4 disagrees with validated native state");
  }
  // std::equal runs over the whole magic without checking where the input ends, so shorter inputs
  // go straight to the legacy reader.
  if (input.size() >= 8) {
    if (std::equal(kArchive2Magic.begin(), kArchive2Magic.end(), input.begin())) {
      return read_archive2(input);
    }
    if (std::equal(kArchive1Magic.begin(), kArchive1Magic.end(), input.begin())) {
      return read_archive1(input);
    }
  }
  auto legacy = read_legacy_payload(input);
  if (!legacy) return std::unexpected(std::move(legacy.error()));
  // Only the state is kept; the extras serve rewriting and are dropped here.
  return std::move(legacy->state);
}

}  // namespace

std::expected<ops::Molecule, PickleError> molecule_from_archive(
    std::span<const std::uint8_t> input) {
  auto state = read_any(input);
  if (!state) return std::unexpected(std::move(state.error()));
  return assemble_decoded_state(std::move(*state));
}

}  // namespace tarvex::archive
