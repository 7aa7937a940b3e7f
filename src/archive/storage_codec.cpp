#include "archive/storage_codec.hpp"

#include "base/utf8.hpp"

namespace tarvex::archive {

bool StorageReader::leb128(std::uint64_t& out, int width) {
  const int max_bytes = width == 8 ? 2 : width == 16 ? 3 : width == 32 ? 5 : 10;
  std::uint64_t value = 0;
  for (int i = 0; i < max_bytes; ++i) {
    std::uint8_t b = 0;
    if (!byte(b)) return false;
    const int shift = 7 * i;
    if (shift < 64) value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      if (width < 64) value &= (std::uint64_t{1} << width) - 1;
      out = value;
      return true;
    }
  }
  return fail("Bits overflow");
}

bool StorageReader::byte_text(std::string& out) {
  std::uint64_t length = 0;
  if (!u64(length)) return false;
  if (!enter()) return false;
  if (length > remaining()) {
    pos_ = end_;
    return fail_short(1);
  }
  out.assign(reinterpret_cast<const char*>(pos_), static_cast<std::size_t>(length));
  pos_ += length;
  leave();
  return true;
}

bool StorageReader::bytes_en_bloc(std::string& out) {
  std::uint64_t length = 0;
  if (!u64(length)) return false;
  if (length > remaining()) return fail_short(length);
  out.assign(reinterpret_cast<const char*>(pos_), static_cast<std::size_t>(length));
  pos_ += length;
  return true;
}

bool StorageReader::utf8_text(std::string& out) {
  if (!bytes_en_bloc(out)) return false;
  if (!is_utf8(out)) return fail(utf8_problem(out));
  return true;
}

}  // namespace tarvex::archive
