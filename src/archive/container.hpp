// The archive container shared by archive 2 and the archive 1.x family.
//
// Little-endian throughout: an eight-byte magic, major and minor version (16
// bits each), the section count (16 bits), then the sections back to back,
// each an id and a version (16 bits each), a flags byte (bit 0: required), a
// codec byte, a 32-bit payload length and the payload. Nothing follows the
// last section.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "archive/pickle_errors.hpp"

namespace tarvex::archive {

inline constexpr std::array<std::uint8_t, 8> kArchive2Magic = {'N', 'I', 'V', 'L',
                                                               'A', 'R', 0,   0};
inline constexpr std::array<std::uint8_t, 8> kArchive1Magic = {'N', 'V', 'L', 'A',
                                                               'R', 'P', 'K', 'L'};

struct ArchiveSection {
  std::uint16_t id = 0;
  std::uint16_t version = 0;
  std::uint8_t flags = 0;
  std::uint8_t codec = 0;
  std::span<const std::uint8_t> payload;  // a view into the input
};

// The sections in order: the first few (an archive 2 has three) in place,
// so that reading a container allocates nothing; more move to the heap.
class SectionList {
 public:
  static constexpr std::size_t kInPlace = 4;

  void push_back(const ArchiveSection& section) {
    if (more_.empty() && size_ < kInPlace) {
      in_place_[size_] = section;
    } else {
      if (more_.empty()) more_.assign(in_place_.begin(), in_place_.begin() + size_);
      more_.push_back(section);
    }
    ++size_;
  }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] const ArchiveSection* begin() const {
    return more_.empty() ? in_place_.data() : more_.data();
  }
  [[nodiscard]] const ArchiveSection* end() const { return begin() + size_; }
  const ArchiveSection& operator[](std::size_t i) const { return begin()[i]; }

 private:
  std::array<ArchiveSection, kInPlace> in_place_{};
  std::vector<ArchiveSection> more_;
  std::size_t size_ = 0;
};

struct ArchiveContainer {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  SectionList sections;
};

// The container of `input` under `magic`: "magic mismatch", end of data,
// more than 1,024 sections, a flags byte above 1 (judged before the codec
// byte), or bytes after the last section are refused.
std::expected<ArchiveContainer, errors::PickleError> read_archive_container(
    std::span<const std::uint8_t> input, std::span<const std::uint8_t, 8> magic);

// Appends a container header and sections.
void append_u16(std::vector<std::uint8_t>& out, std::uint16_t v);
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t v);

}  // namespace tarvex::archive
