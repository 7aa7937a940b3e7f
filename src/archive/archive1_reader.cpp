// Reading archive 1.0 to 1.3: sections, manifest, envelope, and the
// companions that must agree byte for byte with what was decoded.
#include "archive/archive1_reader.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "archive/canonical_state.hpp"
#include "archive/container.hpp"
#include "archive/legacy_payload.hpp"
#include "archive/raw4.hpp"
#include "base/utf8.hpp"

namespace tarvex::archive {
namespace {

// The varint codec of the manifest and the envelope: fields in order, 8-bit
// values as one byte, wider ones as LEB128, byte lists and texts as a varint
// length and the bytes; the record must end exactly at the end.
class VarintReader {
 public:
  explicit VarintReader(std::span<const std::uint8_t> data) : data_(data) {}

  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] bool at_end() const { return pos_ == data_.size(); }
  // Returns false in every case, so a read can end with `return fail(...)` and leave its reason in
  // `error_` for the caller to append to its own message.
  bool fail(std::string text) {
    error_ = std::move(text);
    return false;
  }
  bool end_of_data() { return fail("Hit the end of buffer, expected more data"); }
  bool bad_varint() {
    return fail("Found a varint that didn't terminate. Is the usize too big for this platform?");
  }

  // The bounds test comes before the read and the cursor moves only on success. The varint readers
  // take their bytes through here, so a varint cut short reports the end of the buffer and not a
  // bad varint.
  bool u8(std::uint8_t& out) {
    if (pos_ == data_.size()) return end_of_data();
    out = data_[pos_++];
    return true;
  }
  // A 16-bit varint: at most 3 bytes, the third below 4.
  bool u16(std::uint16_t& out) {
    std::uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
      std::uint8_t b = 0;
      if (!u8(b)) return false;
      // Two bytes carry 14 bits, which leaves 2 for the third, so its largest value is 3. The test
      // also catches a set continuation bit there. Example: AC 02 gives 0x2C | (2 << 7) = 44 + 256
      // = 300.
      if (i == 2 && b >= 4) return bad_varint();
      value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) {
        out = static_cast<std::uint16_t>(value);
        return true;
      }
    }
    return bad_varint();
  }
  // A 64-bit varint: at most 10 bytes, the tenth 0 or 1.
  bool u64(std::uint64_t& out) {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
      std::uint8_t b = 0;
      if (!u8(b)) return false;
      // Nine bytes carry 63 bits, so the tenth can add bit 63 and nothing more; a larger byte
      // would overflow the value or ask for an eleventh.
      if (i == 9 && b > 1) return bad_varint();
      value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) {
        out = value;
        return true;
      }
    }
    return bad_varint();
  }
  bool bytes(std::span<const std::uint8_t>& out) {
    std::uint64_t length = 0;
    if (!u64(length)) return false;
    // Compared with what is left instead of as `pos_ + length`, which could wrap for a length near
    // 2^64. `pos_` does not pass the size, so the subtraction cannot wrap, and the cast below
    // cannot lose bits.
    if (length > data_.size() - pos_) return end_of_data();
    out = data_.subspan(pos_, static_cast<std::size_t>(length));
    pos_ += static_cast<std::size_t>(length);
    return true;
  }
  // Checks a text and steps over it; the value is dropped because the manifest reader has no use
  // for it.
  bool text() {
    std::span<const std::uint8_t> raw;
    if (!bytes(raw)) return false;
    const std::string_view view(reinterpret_cast<const char*>(raw.data()), raw.size());
    if (!is_utf8(view)) return fail("Tried to parse invalid utf-8");
    return true;
  }
  bool finish() { return at_end() || fail("The original data was not well encoded"); }

 private:
  // Borrowed, not copied: the spans `bytes` hands out point into the same memory, so the input
  // must outlive them as well as the reader.
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::string error_;
};

// The molecule state section once unwrapped. `payload` is a view into the archive's own bytes, so
// it is valid only as long as they are.
struct Envelope {
  std::uint8_t encoding = 0;
  std::uint8_t version = 0;
  std::span<const std::uint8_t> payload;
};

std::expected<Envelope, PickleError> read_envelope(std::span<const std::uint8_t> bytes) {
  VarintReader r(bytes);
  Envelope envelope;
  // The reads run in wire order and stop at the first failure, so `r.error()` names that failure.
  // `finish` comes last and refuses bytes left over after the payload.
  if (!r.u8(envelope.encoding) || !r.u8(envelope.version) || !r.bytes(envelope.payload) ||
      !r.finish()) {
    return std::unexpected(
        PickleError::InvalidArchive{"molecule state decode failed: " + r.error()});
  }
  return envelope;
}

// Checks the manifest and keeps nothing of it. The section header's version and codec are tested
// before the payload is parsed, since they decide whether this layout applies at all.
std::expected<void, PickleError> read_manifest(const ArchiveSection& section) {
  if (section.version != 1) {
    return std::unexpected(PickleError::UnsupportedSectionVersion{1, section.version});
  }
  if (section.codec != 1) {
    return std::unexpected(PickleError::InvalidArchive{"manifest uses unsupported codec " +
                                                       std::to_string(section.codec)});
  }
  VarintReader r(section.payload);
  std::uint8_t codec = 0;
  std::uint16_t version = 0;
  if (!r.text() || !r.u8(codec) || !r.u16(version) || !r.finish()) {
    return std::unexpected(PickleError::InvalidArchive{"manifest decode failed: " + r.error()});
  }
  if (codec != 1) {
    return std::unexpected(PickleError::InvalidArchive{
        "manifest declares unsupported molecule state codec " + std::to_string(codec)});
  }
  // This number describes the molecule state, not the manifest, so the error names section 2,
  // whereas a wrong version in the manifest's own header names section 1.
  if (version != 1) return std::unexpected(PickleError::UnsupportedSectionVersion{2, version});
  return {};
}

}  // namespace

// Works in two stages: the loop checks every section header and notes the payloads, then the
// molecule is decoded along one of two paths, 1.3 from the canonical section and 1.0 to 1.2 from
// the legacy payload in the envelope. The noted payloads are views into `input`.
std::expected<DecodedMoleculeState, PickleError> read_archive1(
    std::span<const std::uint8_t> input) {
  auto container = read_archive_container(input, kArchive1Magic);
  if (!container) return std::unexpected(std::move(container.error()));
  const std::uint16_t minor = container->minor;
  if (container->major != 1 || minor >= 4) {
    return std::unexpected(PickleError::UnsupportedArchiveVersion{container->major, minor});
  }

  bool manifest = false;
  std::optional<std::span<const std::uint8_t>> state_payload;
  std::optional<std::span<const std::uint8_t>> derived_payload;
  std::optional<std::span<const std::uint8_t>> canonical_payload;
  std::uint16_t canonical_version = 0;
  std::vector<std::uint16_t> seen;
  for (const ArchiveSection& section : container->sections) {
    // Tested ahead of the switch, so a repeated id is refused even when it is unknown and
    // optional.
    if (std::ranges::find(seen, section.id) != seen.end()) {
      return std::unexpected(PickleError::DuplicateSection{section.id});
    }
    seen.push_back(section.id);
    // A section must carry the required flag from the minor version that introduced it as
    // mandatory: derived state from 1.1, canonical state from 1.2. A 1.0 archive may thus hold
    // section 3 without the flag.
    const bool needs_flag = section.id == 2 || (section.id == 3 && minor >= 1) ||
                            (section.id == 4 && minor >= 2);
    if (needs_flag && (section.flags & 1) == 0) {
      return std::unexpected(PickleError::InvalidArchive{"required section missing required flag"});
    }
    switch (section.id) {
      case 1:
        if (auto read = read_manifest(section); !read) {
          return std::unexpected(std::move(read.error()));
        }
        manifest = true;
        break;
      case 2:
        if (section.version != 1) {
          return std::unexpected(PickleError::UnsupportedSectionVersion{2, section.version});
        }
        if (section.codec != 1) {
          return std::unexpected(PickleError::InvalidArchive{
              "molecule state uses unsupported codec " + std::to_string(section.codec)});
        }
        state_payload = section.payload;
        break;
      case 3:
        if (section.version != 1) {
          return std::unexpected(PickleError::UnsupportedSectionVersion{3, section.version});
        }
        if (section.codec != 0) {
          return std::unexpected(PickleError::InvalidArchive{
              "derived state uses unsupported codec " + std::to_string(section.codec)});
        }
        derived_payload = section.payload;
        break;
      case 4: {
        // Ties the canonical layout to the minor version: 1.2 takes versions 1 and 2, 1.3 takes 3.
        // In 1.0 and 1.1 no version passes, so a section 4 there is refused even when it is
        // flagged optional.
        const bool allowed = (minor == 2 && (section.version == 1 || section.version == 2)) ||
                             (minor == 3 && section.version == 3);
        if (!allowed) {
          return std::unexpected(PickleError::UnsupportedSectionVersion{4, section.version});
        }
        if (section.codec != 0) {
          return std::unexpected(PickleError::InvalidArchive{"canonical state codec"});
        }
        canonical_payload = section.payload;
        canonical_version = section.version;
        break;
      }
      default:
        if ((section.flags & 1) != 0) {
          return std::unexpected(PickleError::UnknownRequiredSection{section.id});
        }
        break;
    }
  }
  // Presence is judged after the loop, so this function does not depend on the order of the
  // sections. The canonical section is checked further down, by the branches that need it.
  if (!manifest) return std::unexpected(PickleError::MissingRequiredSection{1});
  if (!state_payload) return std::unexpected(PickleError::MissingRequiredSection{2});
  if (minor >= 1 && !derived_payload) {
    return std::unexpected(PickleError::MissingRequiredSection{3});
  }

  auto envelope = read_envelope(*state_payload);
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  if (envelope->encoding != 0) {
    return std::unexpected(PickleError::InvalidArchive{
        "molecule state declares unsupported encoding " + std::to_string(envelope->encoding)});
  }
  const std::uint8_t version = envelope->version;
  if (version < 1 || version > 4) return std::unexpected(PickleError::UnsupportedVersion{version});
  // The payload repeats its version in its first byte. The empty test must come first, since
  // `payload[0]` would otherwise read out of bounds.
  if (envelope->payload.empty() || envelope->payload[0] != version) {
    return std::unexpected(PickleError::InvalidArchive{"payload version disagrees with envelope"});
  }

  if (minor == 3) {
    if (version != 4) {
      return std::unexpected(PickleError::InvalidArchive{"archive1.3 requires raw4"});
    }
    if (!canonical_payload) return std::unexpected(PickleError::MissingRequiredSection{4});
    auto state =
        read_canonical_raw4(*canonical_payload, "canonical3 disagrees with validated native state");
    if (!state) return state;
    const auto& raw4 = envelope->payload;
    // The raw4 payload is its version byte followed by the canonical bytes, so a canonical section
    // of 100 bytes needs a payload of 101. `subspan(1)` is valid because an empty payload was
    // refused above.
    if (raw4.size() != canonical_payload->size() + 1 ||
        !std::ranges::equal(raw4.subspan(1), *canonical_payload)) {
      return std::unexpected(
          PickleError::InvalidArchive{"canonical state disagrees with raw4 companion"});
    }
    // The derived section is not decoded here: it is written anew from the decoded state and the
    // bytes are compared. Any change to what `write_derived1` produces would therefore make
    // existing 1.3 archives fail. `derived_payload` is set, as every minor from 1 on requires it.
    auto derived = write_derived1(*state);
    if (!derived) return std::unexpected(std::move(derived.error()));
    if (!std::ranges::equal(*derived, *derived_payload)) {
      return std::unexpected(
          PickleError::InvalidArchive{"NativeStateV2 disagrees with derived1 companion"});
    }
    return state;
  }

  if (version == 4) {
    return std::unexpected(PickleError::InvalidArchive{"old archive cannot contain raw4"});
  }
  auto legacy = read_legacy_payload(envelope->payload);
  if (!legacy) return std::unexpected(std::move(legacy.error()));
  DecodedMoleculeState& state = legacy->state;
  // Optional in 1.0, required later. It is read after the legacy payload because its reader needs
  // the atom and bond counts decoded from there.
  if (derived_payload) {
    auto derived = read_derived1(*derived_payload, state.topology.atoms.size(),
                                 state.topology.bonds.size());
    if (!derived) return std::unexpected(std::move(derived.error()));
    state.derived = std::move(*derived);
  }
  if (minor == 2) {
    if (!canonical_payload) return std::unexpected(PickleError::MissingRequiredSection{4});
    if (auto read = read_canonical_state(*canonical_payload, canonical_version, state); !read) {
      return std::unexpected(std::move(read.error()));
    }
    // Proves the agreement by a round trip: the state, after the canonical section was read into
    // it, is written back in the same legacy version with the extras the reader returned, and must
    // reproduce the payload byte for byte.
    auto written = write_legacy_payload(state, version, legacy->extras);
    if (!written) return std::unexpected(std::move(written.error()));
    if (!std::ranges::equal(*written, envelope->payload)) {
      return std::unexpected(
          PickleError::InvalidArchive{"canonical state disagrees with legacy companion"});
    }
  }
  // Runs last, so that it judges the state with the derived and canonical sections already
  // applied.
  if (auto valid = validate_decoded_state(state); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  // `state` is a reference into `legacy`, so without the move the return would copy the whole
  // molecule.
  return std::move(state);
}

}  // namespace tarvex::archive
