// Coordinate points of a CX block read to the same doubles as the general
// decimal reader, whatever form the numbers take (the block reader has a
// fast path for plain decimals).
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <random>
#include <string>
#include <variant>

#include "core/values/float_text.hpp"
#include "smiles/cx_read.hpp"

namespace tarvex::smiles {
namespace {

std::string random_number(std::mt19937_64& rng) {
  static const char* const kForms[] = {"", "-", "+"};
  std::string text = kForms[rng() % 3];
  const int whole = static_cast<int>(rng() % 8);
  for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + rng() % 10);
  if (rng() % 4 != 0) {
    text += '.';
    const int fraction = static_cast<int>(rng() % 20);
    for (int i = 0; i < fraction; ++i) text += static_cast<char>('0' + rng() % 10);
  }
  if (rng() % 10 == 0) text += "e" + std::to_string(static_cast<int>(rng() % 40) - 20);
  return text;
}

TEST(ReadCxCoordinatesTest, PointsMatchTheDecimalReader) {
  std::mt19937_64 rng(20261217);
  for (int round = 0; round < 3000; ++round) {
    std::string fields[3];
    for (auto& field : fields) field = random_number(rng);
    const std::string block = "|(" + fields[0] + "," + fields[1] + "," + fields[2] + ";1,2,)|";
    const CxExtensions parsed = parse_cx_extensions(block, std::nullopt);
    ASSERT_TRUE(parsed.complete) << block;
    ASSERT_EQ(parsed.records.size(), 1u) << block;
    const auto& record = std::get<CxCoordinatesRecord>(parsed.records[0]);
    ASSERT_EQ(record.points.size(), 2u);
    const double read[3] = {record.points[0].x, record.points[0].y, record.points[0].z};
    for (int k = 0; k < 3; ++k) {
      const double expected = core::parse_float_text(fields[k]).value;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(read[k]), std::bit_cast<std::uint64_t>(expected))
          << block << " field " << k;
    }
    EXPECT_TRUE(record.points[0].present);
  }
}

// Numbers at the edges of the single-pass reader: a significand of 2^53 and
// one more, nineteen and twenty digits, fractions of 22 and 23 digits,
// signs and points without digits on one side, and forms it leaves alone.
TEST(ReadCxCoordinatesTest, EdgesOfTheSinglePassReader) {
  const std::string numbers[] = {"9007199254740992",
                                 "9007199254740993",
                                 "900719925474099.3",
                                 "1234567890123456789",
                                 "0.1234567890123456789",
                                 "12345678901234567890",
                                 "0.0000000000000000000001",
                                 "0.00000000000000000000001",
                                 "1e-22",
                                 "-0",
                                 "-0.0",
                                 "+.5",
                                 "5.",
                                 "-.25",
                                 "00000000000000000000000012.5",
                                 "0x1p3",
                                 "inf",
                                 "-",
                                 "+",
                                 "."};
  for (const std::string& number : numbers) {
    const std::string block = "|(" + number + ",1," + number + ";2,1,)|";
    const CxExtensions parsed = parse_cx_extensions(block, std::nullopt);
    ASSERT_TRUE(parsed.complete) << block;
    const auto& record = std::get<CxCoordinatesRecord>(parsed.records[0]);
    ASSERT_EQ(record.points.size(), 2u) << block;
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    const double expected = core::parse_float_text(number).value;
    EXPECT_EQ(bits(record.points[0].x), bits(expected)) << block;
    EXPECT_EQ(bits(record.points[0].z), bits(expected)) << block;
    EXPECT_EQ(record.points[1], (CxPoint{true, 2.0, 1.0, 0.0})) << block;
  }
}

// Plain decimals of every whole and fractional length from none to well past
// eight digits (the reader takes eight digit bytes at a time where the text
// has room), random digits, each as the last point of a block whose text ends
// at the closing bar and followed by nothing up to twenty more bytes: the
// same doubles as the full reader, bit for bit.
TEST(ReadCxCoordinatesTest, PlainDecimalsOfEveryLengthNearTheEndOfTheText) {
  std::mt19937_64 rng(20261219);
  const auto digits = [&](int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('0' + rng() % 10);
    return text;
  };
  const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
  for (int whole = 0; whole <= 11; ++whole) {
    for (int fraction = -1; fraction <= 18; ++fraction) {
      for (const char* sign : {"", "-", "+"}) {
        const std::string number =
            sign + digits(whole) + (fraction < 0 ? std::string() : "." + digits(fraction));
        const double expected = core::parse_float_text(number).value;
        for (std::size_t tail = 0; tail <= 20; ++tail) {
          // The block alone in a string of its own size, so that reading
          // past its end would be reading past the allocation.
          const std::string block = "|(1,2,;" + number + "," + number + ",)|" + std::string(tail, 'x');
          const CxExtensions parsed = parse_cx_extensions(block, std::nullopt);
          ASSERT_TRUE(parsed.complete) << block;
          const auto& record = std::get<CxCoordinatesRecord>(parsed.records[0]);
          ASSERT_EQ(record.points.size(), 2u) << block;
          EXPECT_EQ(bits(record.points[1].x), bits(expected)) << block;
          EXPECT_EQ(bits(record.points[1].y), bits(expected)) << block;
          EXPECT_EQ(record.points[1].present, true) << block;
        }
      }
    }
  }
}

// The single-pass reader runs only under round-to-nearest; under another
// rounding mode every point goes through the full reader (which rounds to
// nearest by itself). Both must give the same records, events, errors and
// stop positions, whatever mix of point forms, windows and faults a block
// holds.
TEST(ReadCxCoordinatesTest, SinglePassAgreesWithTheFullReader) {
  std::mt19937_64 rng(20261218);
  const std::string odd[] = {"&#49;", "1e2", "0x1p1", "", ",", "-", "1,2,3,4", ".", "&#;"};
  for (int round = 0; round < 3000; ++round) {
    std::string block = "|(";
    const int points = 1 + static_cast<int>(rng() % 9);
    for (int i = 0; i < points; ++i) {
      if (i > 0) block += ';';
      if (rng() % 6 == 0) {
        block += odd[rng() % std::size(odd)];
        continue;
      }
      block += random_number(rng) + "," + random_number(rng) + ",";
      if (rng() % 2 == 0) block += random_number(rng);
    }
    if (rng() % 5 == 0) block += ';';
    block += rng() % 10 == 0 ? "" : ")|";
    if (rng() % 8 == 0) block.resize(rng() % block.size());
    const std::int32_t first = static_cast<std::int32_t>(rng() % 3);
    const std::optional<CxAtomWindow> window =
        rng() % 3 == 0 ? std::nullopt
                       : std::optional<CxAtomWindow>(
                             CxAtomWindow{first, first + static_cast<std::int32_t>(rng() % 8)});
    const CxExtensions nearest = parse_cx_extensions(block, window);
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    const CxExtensions upward = parse_cx_extensions(block, window);
    ASSERT_EQ(std::fesetround(FE_TONEAREST), 0);
    EXPECT_EQ(nearest.records, upward.records) << block;
    EXPECT_EQ(nearest.progress, upward.progress) << block;
    EXPECT_EQ(nearest.error, upward.error) << block;
    EXPECT_EQ(nearest.stop_position, upward.stop_position) << block;
    EXPECT_EQ(nearest.complete, upward.complete) << block;
  }
}

TEST(ReadCxCoordinatesTest, EmptyAndPartialPoints) {
  const CxExtensions parsed = parse_cx_extensions("|(1,2,;;,,;-0.5,.25,3e1)|", std::nullopt);
  ASSERT_TRUE(parsed.complete);
  const auto& record = std::get<CxCoordinatesRecord>(parsed.records[0]);
  ASSERT_EQ(record.points.size(), 4u);
  EXPECT_EQ(record.points[0], (CxPoint{true, 1.0, 2.0, 0.0}));
  EXPECT_EQ(record.points[1], (CxPoint{false, 0.0, 0.0, 0.0}));
  EXPECT_EQ(record.points[2], (CxPoint{true, 0.0, 0.0, 0.0}));
  EXPECT_EQ(record.points[3], (CxPoint{true, -0.5, 0.25, 30.0}));
  EXPECT_TRUE(record.is_3d);
}

}  // namespace
}  // namespace tarvex::smiles
