/*
 * Decodes an archive 2 byte string into a molecule state. The container is split into sections,
 * each known section is decoded into its own record by the storage or the wire reader, and the
 * records are joined once all three are present. All known sections of one archive must share one
 * codec, and the metadata must name that same codec. Metadata records are remembered per thread,
 * so repeated reads can skip decoding them; nothing else is kept between calls.
 */
#include "archive/archive2_reader.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archive/container.hpp"
#include "archive/state_conversion.hpp"
#include "archive/state_decoder.hpp"

namespace tarvex::archive {
namespace {

// 2^28 bytes (256 MiB); an input of exactly this size is still accepted.
constexpr std::size_t kInputByteLimit = 268'435'456;
constexpr std::uint8_t kStorageCodec = 2;
constexpr std::uint8_t kWireCodec = 3;

PickleError decode_error(std::uint8_t codec, const std::string& text) {
  return PickleError::InvalidArchive{
      (codec == kStorageCodec ? "archive 2 storage decode: " : "archive 2 wire decode: ") + text};
}

// Decodes one section payload into `record` with `decode`, which must
// consume it whole.
template <class Record, class Decode>
std::optional<PickleError> decode_section_into(const ArchiveSection& section, Record& record,
                                               Decode decode) {
  // Generic over the reader, so both codecs get the same two checks: the decode itself, then that
  // no input is left. The second turns a payload with extra bytes at its end into an error.
  auto run = [&](auto& reader) -> std::optional<PickleError> {
    if (!decode(reader, record)) return decode_error(section.codec, reader.error());
    if (reader.remaining() != 0) return decode_error(section.codec, "Trailing input");
    return std::nullopt;
  };
  if (section.codec == kStorageCodec) {
    StorageReader reader(section.payload);
    return run(reader);
  }
  WireReader reader(section.payload);
  return run(reader);
}

// The same, giving the record.
template <class Record, class Decode>
std::expected<Record, PickleError> decode_section(const ArchiveSection& section, Decode decode) {
  Record record;
  if (auto fault = decode_section_into(section, record, decode)) {
    return std::unexpected(std::move(*fault));
  }
  return record;
}

// The metadata section of the archives one thread reads is nearly always
// the same bytes; the record they last decoded to (without fault) is kept
// with them and given again. Decoding is a function of the codec and bytes.
struct MetadataMemo {
  // Bounds what each thread keeps and compares; longer payloads are decoded afresh every time.
  static constexpr std::size_t kLongest = 256;
  std::uint8_t codec = 0;
  std::vector<std::uint8_t> payload;
  MetadataRecord record;
};

// The record of a metadata section: the thread's memo when it holds these
// bytes, else `fresh` decoded (and kept in the memo when short).
std::expected<const MetadataRecord*, PickleError> read_metadata(
    const ArchiveSection& section, std::optional<MetadataRecord>& fresh) {
  // A pointer into the memo holds until a later call on this thread replaces the record.
  // `read_archive2` stays within that, because it refuses a second metadata section and drops the
  // pointer when it returns.
  thread_local MetadataMemo memo;
  const std::size_t n = section.payload.size();
  // An empty payload marks a memo not yet filled, which is why an empty section is not stored
  // below. The codec is part of the key, since the same bytes may mean something else under the
  // other codec.
  if (!memo.payload.empty() && memo.codec == section.codec && memo.payload.size() == n &&
      std::memcmp(memo.payload.data(), section.payload.data(), n) == 0) {
    return &memo.record;
  }
  auto record = decode_section<MetadataRecord>(
      section, [](auto& r, MetadataRecord& out) { return decode_metadata(r, out); });
  // Leaves before the memo is touched, so a payload that failed to decode is not remembered and
  // the earlier entry stays usable.
  if (!record) return std::unexpected(std::move(record.error()));
  if (n != 0 && n <= MetadataMemo::kLongest) {
    memo.codec = section.codec;
    memo.payload.assign(section.payload.begin(), section.payload.end());
    memo.record = *record;
  }
  fresh = std::move(*record);
  return &*fresh;
}

}  // namespace

std::expected<DecodedMoleculeState, PickleError> read_archive2(
    std::span<const std::uint8_t> input) {
  if (input.size() > kInputByteLimit) {
    return std::unexpected(PickleError::InvalidArchive{"archive 2 byte limit exceeded"});
  }
  auto container = read_archive_container(input, kArchive2Magic);
  if (!container) return std::unexpected(std::move(container.error()));
  if (container->major != 2 || container->minor != 0) {
    return std::unexpected(
        PickleError::UnsupportedArchiveVersion{container->major, container->minor});
  }

  // Owns the record that `metadata` may point to, so it is declared out here to outlive the loop.
  std::optional<MetadataRecord> fresh_metadata;
  const MetadataRecord* metadata = nullptr;
  std::optional<MoleculeStateRecord> state;
  std::optional<DerivedStateRecord> derived;
  std::optional<std::uint8_t> codec;
  // The ids met so far (the sections before this one).
  const auto& sections = container->sections;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const ArchiveSection& section = sections[i];
    for (std::size_t j = 0; j < i; ++j) {
      if (sections[j].id == section.id) {
        return std::unexpected(PickleError::DuplicateSection{section.id});
      }
    }
    // An unknown section is skipped when optional and refused when flagged required. This comes
    // before the codec check, so a skipped section neither needs a known codec nor fixes the one
    // the others must share.
    if (section.id < 1 || section.id > 3) {
      if ((section.flags & 1) != 0) {
        return std::unexpected(PickleError::UnknownRequiredSection{section.id});
      }
      continue;
    }
    if ((section.flags & 1) == 0) {
      return std::unexpected(PickleError::InvalidArchive{"archive 2 required block flag absent"});
    }
    // The first known section sets the codec and the later ones must repeat it: codec 3 followed
    // by codec 2 is refused, although each is valid alone.
    if ((section.codec != kStorageCodec && section.codec != kWireCodec) ||
        (codec && *codec != section.codec)) {
      return std::unexpected(PickleError::InvalidArchive{"archive 2 block codec mismatch"});
    }
    codec = section.codec;
    if (section.version != 1) {
      return std::unexpected(PickleError::UnsupportedSectionVersion{section.id, section.version});
    }
    if (section.id == 1) {
      auto record = read_metadata(section, fresh_metadata);
      if (!record) return std::unexpected(std::move(record.error()));
      metadata = *record;
    } else if (section.id == 2) {
      // Read in place: the records are large, and a move is a copy of every
      // row handle.
      state.emplace();
      if (auto fault = decode_section_into(section, *state, [](auto& r, MoleculeStateRecord& out) {
            return decode_molecule_state(r, out);
          })) {
        return std::unexpected(std::move(*fault));
      }
    } else {
      derived.emplace();
      if (auto fault = decode_section_into(section, *derived, [](auto& r, DerivedStateRecord& out) {
            return decode_derived_state(r, out);
          })) {
        return std::unexpected(std::move(*fault));
      }
    }
  }

  if (!metadata) return std::unexpected(PickleError::MissingRequiredSection{1});
  // `codec` has a value here, because a metadata section was read and the loop sets the codec
  // before reading one.
  const std::string_view expected_codec =
      codec == kStorageCodec ? "tx-storage-v1" : "tx-wire-v1";
  // The 1.1 expected here is the version inside the metadata record, separate from the container's
  // 2.0 and from the section version 1.
  if (metadata->codec_name != expected_codec || metadata->major != 1 || metadata->minor != 1) {
    return std::unexpected(
        PickleError::InvalidArchive{"archive 2 metadata disagrees with block contract"});
  }
  if (!state) return std::unexpected(PickleError::MissingRequiredSection{2});
  if (!derived) return std::unexpected(PickleError::MissingRequiredSection{3});
  return molecule_state_into_decoded(std::move(*state), std::move(*derived));
}

}  // namespace tarvex::archive
