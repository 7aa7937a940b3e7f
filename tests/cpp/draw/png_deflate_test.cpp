// The deflate stream of PNG rows: whatever the bytes, zlib's inflater gives
// them back, whole or sent in bands, and a drawing's white rows cost next to
// nothing.
#include "draw/png_deflate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#ifdef TARVEX_TEST_INFLATE
#include <zlib.h>
#endif

namespace tarvex::draw {
namespace {

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& data, std::size_t row_bytes,
                                   std::size_t band_rows) {
  std::vector<std::uint8_t> out;
  DeflateBits bits;
  const std::size_t band = band_rows * row_bytes;
  for (std::size_t first = 0;; first += band) {
    const std::size_t end = std::min(data.size(), first + band);
    // Each band sees the row before it as history, as the renderer's do.
    const std::size_t history = first == 0 ? 0 : row_bytes;
    const auto from = data.begin() + static_cast<std::ptrdiff_t>(first - history);
    const std::vector<std::uint8_t> piece(from, data.begin() + static_cast<std::ptrdiff_t>(end));
    deflate_rows(piece, history, row_bytes, end == data.size(), bits, out);
    if (end == data.size()) break;
  }
  return out;
}

#ifdef TARVEX_TEST_INFLATE
std::vector<std::uint8_t> inflated(const std::vector<std::uint8_t>& stream, std::size_t size) {
  std::vector<std::uint8_t> out(size + 1);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  out.resize(z.total_out);
  inflateEnd(&z);
  return whole ? out : std::vector<std::uint8_t>{0xde, 0xad};
}
#endif

struct DeflateCase {
  std::string name;
  std::size_t row_bytes;
  std::vector<std::uint8_t> data;
};

std::vector<DeflateCase> deflate_cases() {
  std::mt19937 random(47);
  std::vector<DeflateCase> made;
  made.push_back({"empty", 1201, {}});
  made.push_back({"one byte", 1201, {7}});
  std::vector<std::uint8_t> noise(100'000);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
  made.push_back({"noise", 1201, noise});
  // A white canvas with a black bar and a few antialiased pixels.
  std::vector<std::uint8_t> canvas(300 * 1201, 0xff);
  for (std::size_t y = 0; y < 300; ++y) {
    canvas[y * 1201] = 0;
    if (y >= 100 && y < 140) {
      for (std::size_t x = 50; x < 250; ++x) canvas[y * 1201 + 1 + 4 * x] = 0;
    }
    if (y % 7 == 0) canvas[y * 1201 + 1 + 4 * (y % 290)] = static_cast<std::uint8_t>(y);
  }
  made.push_back({"canvas", 1201, canvas});
  // Rows longer than the window: copies from the row above are out of reach.
  std::vector<std::uint8_t> wide(3 * 40'001, 0xff);
  for (std::size_t k = 0; k < wide.size(); k += 13) wide[k] = static_cast<std::uint8_t>(random());
  made.push_back({"wide rows", 40'001, wide});
  // Byte counts growing a little faster than Fibonacci numbers ask for codes
  // 17 bits deep in one block; each byte differs from the one 4 before it, so
  // nothing is copied.
  std::vector<std::uint32_t> left(17);
  left[0] = 2;
  left[1] = 3;
  for (std::size_t k = 2; k < left.size(); ++k) left[k] = left[k - 1] + left[k - 2] + 1;
  std::vector<std::uint8_t> skewed;
  for (;;) {
    std::size_t pick = left.size();
    for (std::size_t k = 0; k < left.size(); ++k) {
      const bool repeats = skewed.size() >= 4 && skewed[skewed.size() - 4] == k;
      if (left[k] != 0 && !repeats && (pick == left.size() || left[k] > left[pick])) pick = k;
    }
    if (pick == left.size()) break;
    --left[pick];
    skewed.push_back(static_cast<std::uint8_t>(pick));
  }
  made.push_back({"skewed", 40'001, skewed});
  return made;
}

TEST(PngDeflate, InflatesToTheRowsWholeOrInBands) {
#ifndef TARVEX_TEST_INFLATE
  GTEST_SKIP() << "zlib is not installed";
#else
  for (const DeflateCase& c : deflate_cases()) {
    for (const std::size_t band_rows : {std::size_t{1} << 20, std::size_t{1}, std::size_t{7}}) {
      EXPECT_EQ(inflated(deflated(c.data, c.row_bytes, band_rows), c.data.size()), c.data)
          << c.name << ", bands of " << band_rows << " rows";
    }
  }
#endif
}

TEST(PngDeflate, WhiteRowsCostNextToNothing) {
  const std::vector<std::uint8_t> white = [] {
    std::vector<std::uint8_t> rows(300 * 1201, 0xff);
    for (std::size_t y = 0; y < 300; ++y) rows[y * 1201] = 0;
    return rows;
  }();
  EXPECT_LT(deflated(white, 1201, 1 << 20).size(), 1000u);
}

}  // namespace
}  // namespace tarvex::draw
