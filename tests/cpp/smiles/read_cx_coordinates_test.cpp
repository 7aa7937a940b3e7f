// Coordinate points of a CX block read to the same doubles as the general
// decimal reader, whatever form the numbers take (the block reader has a
// fast path for plain decimals).
#include <gtest/gtest.h>

#include <bit>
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
