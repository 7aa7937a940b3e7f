// Unsigned integers of any size: decimal texts against Python's (either side
// of the length where the conversion changes method), and the bit operations
// and order against 128-bit arithmetic.
#include "conformers/big_unsigned.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../test_paths.hpp"

namespace tarvex::conformers {
namespace {

// This is 2^61 - 1. A remainder below it, times ten plus a digit, can pass 64 bits but stays far
// inside 128.
constexpr std::uint64_t kPrime = (std::uint64_t{1} << 61) - 1;

// The generator beside the expected texts draws its limbs the same way.
std::vector<std::uint64_t> splitmix64(std::uint64_t seed, std::size_t count) {
  std::vector<std::uint64_t> out;
  std::uint64_t state = seed;
  for (std::size_t i = 0; i < count; ++i) {
    // The state advances before it is mixed, so the seed itself is not the first limb's input.
    // Overflow wraps modulo 2^64 by design; changing a constant or the order of the steps would
    // give other limbs and break the expected texts.
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    out.push_back(z ^ (z >> 31));
  }
  return out;
}

// Reads the digits from the left and reduces at each step, so a text of any length fits. It covers
// the middle digits, which the comparisons of the first and last digits leave out.
std::uint64_t modulo_prime(const std::string& digits) {
  unsigned __int128 value = 0;
  for (char c : digits) value = (value * 10 + static_cast<unsigned>(c - '0')) % kPrime;
  return static_cast<std::uint64_t>(value);
}

TEST(BigUnsigned, DecimalTextsAgreeWithPython) {
  std::ifstream file(testing::test_data_path("conformers/big_unsigned_decimals.txt"));
  ASSERT_TRUE(file) << "missing big_unsigned_decimals.txt";
  std::string line;
  int rows = 0;
  // A row holds a kind, then an exponent or a limb count and seed, then the digit count, the first
  // digits, the last digits and the residue.
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string kind;
    fields >> kind;
    BigUnsigned value;
    if (kind == "power_of_two") {
      std::uint64_t exponent = 0;
      fields >> exponent;
      value = BigUnsigned::power_of_two(exponent);
    } else {
      std::size_t count = 0;
      std::uint64_t seed = 0;
      fields >> count >> seed;
      value = BigUnsigned::from_limbs(splitmix64(seed, count));
    }
    std::size_t digits = 0;
    std::string first, last;
    std::uint64_t residue = 0;
    fields >> digits >> first >> last >> residue;
    const std::string text = value.decimal();
    // The trace names the failing row by its first 40 characters.
    SCOPED_TRACE(line.substr(0, 40));
    // The length check is fatal and comes first: for a text shorter than the expected ending, the
    // subtraction below would wrap and substr would throw.
    ASSERT_EQ(text.size(), digits);
    EXPECT_EQ(text.substr(0, first.size()), first);
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(modulo_prime(text), residue);
    ++rows;
  }
  // Without the row count an empty or shortened file would pass with little or nothing checked.
  EXPECT_EQ(rows, 24);
}

// Limbs run from lowest to highest, so they are joined from the top down. A third limb would push
// the top one out of the 128 bits, hence the size check. Zero has no limbs to join and gives 0.
unsigned __int128 wide(const BigUnsigned& value) {
  const auto limbs = value.limbs();
  EXPECT_LE(limbs.size(), 2U);
  unsigned __int128 out = 0;
  for (std::size_t i = limbs.size(); i-- > 0;) out = (out << 64) | limbs[i];
  return out;
}

// Both halves are passed even when the upper one is 0, so small values also test that from_limbs
// ignores leading zero limbs.
BigUnsigned from_wide(unsigned __int128 value) {
  return BigUnsigned::from_limbs(std::vector<std::uint64_t>{
      static_cast<std::uint64_t>(value), static_cast<std::uint64_t>(value >> 64)});
}

TEST(BigUnsigned, BitOperationsAndOrderAgreeWithWideArithmetic) {
  const std::uint64_t top = ~std::uint64_t{0};
  // The values sit on both sides of the 64-bit limb boundary. The largest is 2^128 - 2, so adding
  // 1 to it further down still fits.
  const std::vector<unsigned __int128> values = {
      0, 1, 2, top - 1, top, static_cast<unsigned __int128>(top) + 1,
      (static_cast<unsigned __int128>(0x8000000000000001ULL) << 64) | 0x0123456789abcdefULL,
      ~static_cast<unsigned __int128>(0) - 1};
  for (const unsigned __int128 a : values) {
    const BigUnsigned big = from_wide(a);
    EXPECT_EQ(big.is_zero(), a == 0);
    EXPECT_EQ(big.low_u64(), static_cast<std::uint64_t>(a));
    std::uint64_t length = 0;
    for (unsigned __int128 rest = a; rest != 0; rest >>= 1) ++length;
    EXPECT_EQ(big.bit_length(), length);
    for (std::uint64_t bit : {0ULL, 1ULL, 63ULL, 64ULL, 127ULL, 128ULL, 500ULL}) {
      // The range test must come first, since shifting a 128-bit value by 128 or more is
      // undefined.
      EXPECT_EQ(big.bit(bit), bit < 128 && ((a >> bit) & 1) != 0);
    }
    for (std::uint64_t count : {0ULL, 1ULL, 63ULL, 64ULL, 65ULL, 127ULL, 128ULL, 200ULL}) {
      // The mask has count ones: count 65 gives 2^65 - 1 and count 0 gives 0. From 128 on, the
      // shift would be undefined, so all ones are used.
      const unsigned __int128 mask =
          count >= 128 ? ~static_cast<unsigned __int128>(0)
                       : (static_cast<unsigned __int128>(1) << count) - 1;
      EXPECT_EQ(wide(big.low_bits(count)), a & mask);
      // Masking can empty the upper limb, as with 2^64 and count 64. The result must still equal a
      // plainly built 0.
      EXPECT_EQ(big.low_bits(count), from_wide(a & mask));
    }
    BigUnsigned next = big;
    next.increment();
    EXPECT_EQ(next, from_wide(a + 1));
    for (const unsigned __int128 b : values) {
      // 2^64 has a low limb of 0 and must still rank above 2^64 - 1, whose low limb is all ones.
      EXPECT_EQ(big <=> from_wide(b), a <=> b);
      EXPECT_EQ(big == from_wide(b), a == b);
    }
  }
}

TEST(BigUnsigned, CarriesGrowTheValueAndCopiesStayApart) {
  // All ones in three limbs: the carry makes a fourth.
  BigUnsigned value = BigUnsigned::from_limbs(std::vector<std::uint64_t>(3, ~std::uint64_t{0}));
  // The copy is taken before the increment and must still hold 2^192 - 1, with 192 bits,
  // afterwards.
  const BigUnsigned before = value;
  value.increment();
  EXPECT_EQ(value, BigUnsigned::power_of_two(192));
  EXPECT_EQ(value.limbs(), (std::vector<std::uint64_t>{0, 0, 0, 1}));
  EXPECT_EQ(before.bit_length(), 192U);
  EXPECT_LT(before, value);
  // Equal values built separately must hash alike, or they could not serve as keys in a hash
  // table.
  EXPECT_EQ(before.hash(), BigUnsigned::from_limbs(before.limbs()).hash());
  // Leading zero limbs are not part of the value.
  EXPECT_EQ(BigUnsigned::from_limbs(std::vector<std::uint64_t>{5, 0, 0, 0}), BigUnsigned(5));
  EXPECT_TRUE(BigUnsigned::from_limbs({}).is_zero());
  BigUnsigned moved = std::move(value);
  EXPECT_TRUE(value.is_zero());  // NOLINT(bugprone-use-after-move): moved-from values are zero
  EXPECT_EQ(moved.decimal(), "6277101735386680763835789423207666416102355444464034512896");
}

}  // namespace
}  // namespace tarvex::conformers
