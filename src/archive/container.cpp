/*
 * Splits an archive into its sections and provides the appenders for little-endian integers. The
 * reader checks the magic, takes the two version numbers and the section count, then walks the
 * sections and must end exactly at the last byte. Payloads are spans into the input, so the input
 * must outlive the returned container. Judging versions, ids and codecs is left to the caller.
 */
#include "archive/container.hpp"

#include <algorithm>
#include <string>

namespace tarvex::archive {
namespace {

using errors::PickleError;

class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> data) : data_(data) {}

  // Comparing n with the bytes left cannot overflow, as pos_ + n could. On failure neither the
  // position nor out changes.
  bool take(std::size_t n, std::span<const std::uint8_t>& out) {
    if (data_.size() - pos_ < n) return false;
    out = data_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  bool u8(std::uint8_t& out) {
    std::span<const std::uint8_t> b;
    if (!take(1, b)) return false;
    out = b[0];
    return true;
  }
  bool u16(std::uint16_t& out) {
    std::span<const std::uint8_t> b;
    if (!take(2, b)) return false;
    out = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool u32(std::uint32_t& out) {
    std::span<const std::uint8_t> b;
    if (!take(4, b)) return false;
    out = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
  }
  [[nodiscard]] std::size_t remaining() const { return data_.size() - pos_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

}  // namespace

std::expected<ArchiveContainer, PickleError> read_archive_container(
    std::span<const std::uint8_t> input, std::span<const std::uint8_t, 8> magic) {
  if (input.size() < 8 || !std::equal(magic.begin(), magic.end(), input.begin())) {
    return std::unexpected(PickleError::InvalidArchive{"magic mismatch"});
  }
  // The magic and three u16 fields make 14 bytes, so the three reads below cannot fail and their
  // results are not tested.
  if (input.size() < 14) return std::unexpected(PickleError::UnexpectedEof{});
  Cursor cursor(input.subspan(8));
  ArchiveContainer container;
  std::uint16_t count = 0;
  cursor.u16(container.major);
  cursor.u16(container.minor);
  cursor.u16(count);
  // A count of 1024 passes, and 1025 is refused before a section is read.
  if (count > 1024) {
    return std::unexpected(
        PickleError::InvalidArchive{"unreasonable section count: " + std::to_string(count)});
  }
  for (std::uint16_t i = 0; i < count; ++i) {
    ArchiveSection section;
    std::uint32_t length = 0;
    if (!cursor.u16(section.id) || !cursor.u16(section.version) || !cursor.u8(section.flags)) {
      return std::unexpected(PickleError::UnexpectedEof{});
    }
    // Tested before the codec and length are read, so an unknown flag is reported even if the
    // section is also cut short.
    if (section.flags > 1) {
      return std::unexpected(PickleError::InvalidArchive{"unknown section flags"});
    }
    if (!cursor.u8(section.codec) || !cursor.u32(length) ||
        !cursor.take(length, section.payload)) {
      return std::unexpected(PickleError::UnexpectedEof{});
    }
    container.sections.push_back(section);
  }
  if (cursor.remaining() != 0) {
    return std::unexpected(PickleError::InvalidArchive{
        "trailing bytes after archive sections: " + std::to_string(cursor.remaining())});
  }
  return container;
}

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // A value of 300 is appended as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace tarvex::archive
