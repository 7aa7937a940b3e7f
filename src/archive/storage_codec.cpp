/*
 * Reads the length-prefixed texts of the storage codec, checking each length against the bytes
 * left before copying, so an oversized length leaves `out` untouched.
 */
#include "archive/storage_codec.hpp"

#include "base/utf8.hpp"

namespace tarvex::archive {

bool StorageReader::byte_text(std::string& out) {
  std::uint64_t length = 0;
  if (!u64(length)) return false;
  if (!enter()) return false;
  // With length 5 and 3 bytes left, this moves past all 3 and reports one byte short;
  // `bytes_en_bloc` stays put and reports 5.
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
  // On this failure `out` already holds the invalid bytes.
  if (!is_utf8(out)) return fail(utf8_problem(out));
  return true;
}

}  // namespace tarvex::archive
