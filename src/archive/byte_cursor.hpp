// The cursor that the wire and storage codec readers share: a position over
// one byte range, the nesting depth (at most 128 levels), and the message of
// the first rule broken. Every read returns false on that first broken rule
// and keeps its message; the reader is not used after a failure.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarvex::archive {

class ByteCursor {
 public:
  static constexpr int kDepthLimit = 128;

  explicit ByteCursor(std::span<const std::uint8_t> data)
      : pos_(data.data()), end_(data.data() + data.size()) {}

  // The most bytes an unsigned LEB128 number of `width` bits may take.
  static constexpr int leb128_max_bytes(int width) {
    return width == 8 ? 2 : width == 16 ? 3 : width == 32 ? 5 : 10;
  }

  [[nodiscard]] std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }
  [[nodiscard]] const std::string& error() const { return error_; }
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool enter() {
    if (depth_ >= kDepthLimit) {
      return fail("Recursion limit exceeded, input may be nested at most 128 levels deep");
    }
    ++depth_;
    return true;
  }
  void leave() {
    if (depth_ > 0) --depth_;
  }

  bool byte(std::uint8_t& out) {
    if (pos_ == end_) return fail_short(1);
    out = *pos_++;
    return true;
  }

 protected:
  bool fail_short(std::uint64_t wanted) {
    return fail("Tried to read " + std::to_string(wanted) + " bytes from slice, with " +
                std::to_string(remaining()) + " byte remaining");
  }
  // How a missing byte is reported: as a short slice (the wire and storage
  // codecs) or as "Reader out of bounds" (the packed form).
  enum class MissingByte : std::uint8_t { ShortSlice, OutOfBounds };
  // An unsigned LEB128 number of at most `max_bytes` bytes, cut to `width`
  // bits; a last byte that still has its continuation bit is an overflow.
  bool leb128(std::uint64_t& out, int max_bytes, int width,
              MissingByte missing = MissingByte::ShortSlice);

  const std::uint8_t* pos_;
  const std::uint8_t* end_;
  int depth_ = 0;
  std::string error_;
};

}  // namespace tarvex::archive
