// The two value codecs of archive 2: byte forms the wire writer produces, and
// what the wire and storage readers accept, refuse and report.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "archive/record_forms.hpp"
#include "archive/record_reading.hpp"
#include "archive/state_encoder.hpp"
#include "archive_support.hpp"
#include "wire_fixtures.hpp"

namespace tarvex::archive {
namespace {

using namespace testing;

// Hands a fresh writer to the callback and returns the bytes it produced, so that each expectation
// below can compare one writer call with its hex form.
template <class Write>
Bytes written(Write write) {
  Bytes out;
  WireWriter w(out);
  write(w);
  return out;
}

// The range-checked forms of the plain atom head and bond record accept
// exactly what the fixed form and a byte-by-byte check of each value accept:
// every byte of a record in the form is set to every value in turn.
TEST(WireCodec, CheckedRecordFormsAgreeWithByteChecks) {
  // Takes a form of constant bytes, the checked form under test and the varying positions with
  // their limits, then compares the two verdicts for 256 changes of each of the first size bytes.
  // An ASSERT in here leaves only the lambda, so a failure for atoms does not stop the check for
  // bonds.
  const auto agree = [](const auto& fixed, const auto& checked, const auto& ranges,
                        std::size_t size) {
    // The slow reference verdict: the fixed form has to match first, then each listed position is
    // judged by itself.
    const auto by_bytes = [&](const Bytes& p) {
      if (!fixed.matches(p.data())) return false;
      const FormBytes f{p.data()};
      return std::ranges::all_of(ranges, [&](const auto& range) {
        // A limit of 63 selects number() instead of below(). A number keeps its value in the tag
        // byte only up to 62 (0xFE), since 0xFF announces the long form.
        return range.second == 63 ? f.number(range.first) : f.below(range.first, range.second);
      });
    };
    Bytes record(fixed.bytes.begin(), fixed.bytes.end());
    // The buffer is sized by kReads, which can differ from size; only the first size bytes are
    // varied below, and the padding keeps its 0x80.
    record.resize(fixed.kReads, 0x80);
    // 0xC0 is the one-byte form of 0, a value within each limit, so the unchanged record must
    // match before single bytes are varied.
    for (const auto& [at, limit] : ranges) record[at] = 0xC0;
    ASSERT_TRUE(checked.matches(record.data()));
    std::size_t accepted = 0;
    for (std::size_t i = 0; i < size; ++i) {
      for (unsigned v = 0; v < 256; ++v) {
        // Each change starts from a new copy, so exactly one byte is under test at a time and no
        // earlier change carries over.
        Bytes changed = record;
        changed[i] = static_cast<std::uint8_t>(v);
        ASSERT_EQ(checked.matches(changed.data()), by_bytes(changed)) << i << " " << v;
        // Writing a byte's own value back leaves the record valid, which alone gives size
        // acceptances. The count passes size only if some position also accepts another value, so
        // the test cannot pass with forms that take nothing but the starting record.
        accepted += by_bytes(changed) ? 1 : 0;
      }
    }
    // Every value of every range is among the changes accepted.
    EXPECT_GT(accepted, size);
  };
  using At = PlainAtomHeadAt;
  // Pairs of a position and its limit. A position missing here would keep the fixed form's byte
  // and get no range check in the reference.
  const std::vector<std::pair<std::size_t, unsigned>> atom_ranges = {
      {At::atomic_number, 63}, {At::formal_charge, 63},     {At::chiral_tag, 9},
      {At::unknown_stereo, 2}, {At::radical_electrons, 63}, {At::is_aromatic, 2},
      {At::hybridization, 9},  {At::no_implicit, 2},        {At::implicit_hydrogen, 2},
      {At::explicit_hydrogens, 63}};
  agree(kPlainAtomHead, kCheckedAtomHead, atom_ranges, kPlainAtomHead.bytes.size());
  using B = PlainBondHeadAt;
  const std::vector<std::pair<std::size_t, unsigned>> bond_ranges = {
      {B::begin, 63},         {B::end, 63},           {B::order, 22},
      {B::stereo, 8},         {B::direction, 7},      {B::is_aromatic, 2},
      {B::is_conjugated, 2},  {B::unknown_stereo, 2}, {B::temporary_flags, 63}};
  agree(kPlainBondRecord, kCheckedBondRecord, bond_ranges, kPlainBondRecord.bytes.size());
}

TEST(WireCodec, NumberAndValueForms) {
  // Values up to 62 sit in the low six bits of a tag that starts at 0xC0. From 63 on the tag is
  // 0xFF and the whole value follows as LEB128: 300 is 0x2C plus 2 times 128, giving AC 02.
  const std::pair<std::uint64_t, const char*> numbers[] = {
      {0, "C0"},          {62, "FE"},          {63, "FF 3F"},
      {127, "FF 7F"},     {128, "FF 80 01"},   {300, "FF AC 02"},
      {4294967295, "FF FF FF FF FF 0F"},
  };
  for (const auto& [value, bytes] : numbers) {
    EXPECT_EQ(written([&](WireWriter& w) { w.number(value); }), hex(bytes)) << value;
  }
  // Signed numbers are zigzagged first, n to 2n and negative n to -2n-1. So -1 becomes 1 (C1), 31
  // becomes 62 and still fits the tag, -32 becomes 63 and needs the long form, and the smallest
  // int32 becomes 4294967295.
  EXPECT_EQ(written([](WireWriter& w) { w.int32(-2147483647 - 1); }), hex("FF FF FF FF FF 0F"));
  EXPECT_EQ(written([](WireWriter& w) { w.int32(-1); }), hex("C1"));
  EXPECT_EQ(written([](WireWriter& w) { w.int32(31); }), hex("FE"));
  EXPECT_EQ(written([](WireWriter& w) { w.int32(-32); }), hex("FF 3F"));
  // A double travels as the number made of its 64 bits. Negative zero has only bit 63 set, so nine
  // empty groups come before the final 01, while positive zero is the one-byte C0. The two must
  // stay distinct.
  EXPECT_EQ(written([](WireWriter& w) { w.float64(-0.0); }), hex("FF 80 80 80 80 80 80 80 80 80 01"));
  EXPECT_EQ(written([](WireWriter& w) { w.float64(0.0); }), hex("C0"));
  EXPECT_EQ(written([](WireWriter& w) { w.float64(1.0); }), hex("FF 80 80 80 80 80 80 80 F8 3F"));
  // Byte text is a sequence with one number per byte, not a length and raw bytes. Bytes of 63 and
  // above take the long form, so "C" (0x43) costs two bytes after the sequence tag.
  EXPECT_EQ(written([](WireWriter& w) { w.byte_text("\xC3\xA9"); }), hex("82 FF C3 01 FF A9 01"));
  EXPECT_EQ(written([](WireWriter& w) { w.byte_text("C"); }), hex("81 FF 43"));
  EXPECT_EQ(written([](WireWriter& w) { w.byte_text(""); }), hex("80"));
  // Sequence counts and prefix lengths follow the same six-bit rule as numbers: 62 fits in the tag
  // as BE, 63 fills it as BF and follows as 3F.
  EXPECT_EQ(written([](WireWriter& w) { w.sequence(63); }), hex("BF 3F"));
  EXPECT_EQ(written([](WireWriter& w) { w.sequence(62); }), hex("BE"));
  EXPECT_EQ(written([](WireWriter& w) { w.prefixed(std::string(10, 'x')); }).front(), 0x4A);
  const Bytes long_text = written([](WireWriter& w) { w.prefixed(std::string(63, 'x')); });
  EXPECT_EQ(Bytes(long_text.begin(), long_text.begin() + 2), hex("7F 3F"));
}

// The long form of a number read at every width, from LEB128 of every length
// (shortest, padded with continuation groups of zero, running over the
// width's limit of bytes, cut short), at the end of the input and with bytes
// after it: the value or the failure the rules give.
TEST(WireCodec, LongNumbersReadByTheRules) {
  std::mt19937_64 random(7);
  // Calls the reader method for the given width and widens the result to 64 bits, so one loop can
  // compare all four. The result is copied out even on failure, so it counts only when true is
  // returned.
  const auto read_at = [](WireReader& r, int width, std::uint64_t& out) {
    switch (width) {
      case 8: {
        std::uint8_t x = 0;
        const bool ok = r.u8(x);
        out = x;
        return ok;
      }
      case 16: {
        std::uint16_t x = 0;
        const bool ok = r.u16(x);
        out = x;
        return ok;
      }
      case 32: {
        std::uint32_t x = 0;
        const bool ok = r.u32(x);
        out = x;
        return ok;
      }
      default:
        return r.u64(out);
    }
  };
  for (int round = 0; round < 4000; ++round) {
    // The random shift spreads the bit lengths. Unshifted 64-bit values would nearly all need nine
    // or ten groups and leave the short encodings untried.
    const std::uint64_t value = random() >> (random() % 64);
    Bytes leb;
    append_leb128(leb, value);
    // Each pad sets the continuation bit on the last byte and appends an empty group, so 05
    // becomes 85 00 and then 85 80 00. The value stays the same while the length may pass a
    // width's limit.
    for (int pad = static_cast<int>(random() % 4); pad > 0; --pad) {
      leb.back() |= 0x80;
      leb.push_back(0x00);
    }
    // These trailing bytes all have the top bit set, so a reader that ran on into them would go on
    // consuming and show it in remaining().
    const Bytes after = random() % 2 == 0 ? Bytes{} : hex("C0 80 80 80 80 80 80 80 80 80 80");
    // The cut is less than the full length in about a third of the rounds and may be 0, which
    // leaves the 0xFF tag alone.
    const std::size_t cut = random() % 3 == 0 ? random() % leb.size() : leb.size();
    const Bytes taken(leb.begin(), leb.begin() + static_cast<std::ptrdiff_t>(cut));
    for (const int width : {8, 16, 32, 64}) {
      // The limit is the number of seven-bit groups needed to cover the width, rounded up: 2 for 8
      // bits, 10 for 64.
      const std::size_t limit = width == 8 ? 2 : width == 16 ? 3 : width == 32 ? 5 : 10;
      const Bytes input = cat({{0xFF}, taken, cut == leb.size() ? after : Bytes{}});
      WireReader reader(input);
      std::uint64_t got = 0;
      const bool accepted = read_at(reader, width, got);
      const std::string context = std::to_string(round) + " at " + std::to_string(width);
      if (cut == leb.size() && leb.size() <= limit) {
        ASSERT_TRUE(accepted) << context << ": " << reader.error();
        // Bits above the width are dropped without an error as long as the byte limit holds: 300
        // read as 8 bits gives 44. Width 64 has its own case because shifting a 64-bit value by 64
        // is undefined.
        const std::uint64_t mask =
            width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
        EXPECT_EQ(got, value & mask) << context;
        EXPECT_EQ(reader.remaining(), after.size()) << context;
      } else if (cut >= limit) {
        ASSERT_FALSE(accepted) << context;
        EXPECT_EQ(reader.error(), "Bits overflow") << context;
      } else {
        ASSERT_FALSE(accepted) << context;
        EXPECT_EQ(reader.error(), "Tried to read 1 bytes from slice, with 0 byte remaining")
            << context;
      }
    }
  }
}

// Lists of numbers (ring rows) read as the general list rule reads them,
// whatever their length, values and cut: same numbers, same failure.
TEST(WireCodec, NumberListsReadAsTheGeneralRule) {
  std::mt19937_64 random(11);
  for (int round = 0; round < 3000; ++round) {
    Bytes input;
    WireWriter w(input);
    // Up to 69 items, so some counts pass 62 and use the long form of the sequence tag.
    const std::size_t n = random() % 70;
    w.sequence(n);
    for (std::size_t i = 0; i < n; ++i) w.number(random() % (random() % 2 == 0 ? 63 : 300));
    // The writer must be done with the buffer before the next lines cut and extend it directly.
    w.flush();
    if (random() % 3 == 0 && !input.empty()) input.resize(random() % input.size());
    // C1 is a valid number. After a whole list it must be left unread; after a cut it may stand in
    // for a lost item or end up inside a broken long form.
    if (random() % 2 == 0) input.push_back(0xC1);
    WireReader fast(input);
    WireReader general(input);
    std::vector<std::uint64_t> a;
    std::vector<std::uint64_t> b;
    const bool read_fast = reading::read_u64_list(fast, a);
    const bool read_general =
        reading::read_list(general, b, [&](std::uint64_t& v) { return general.u64(v); });
    ASSERT_EQ(read_fast, read_general) << round;
    // The vectors are compared only after success; what they hold after a failure is not part of
    // the agreement.
    if (read_fast) {
      EXPECT_EQ(a, b) << round;
      EXPECT_EQ(fast.remaining(), general.remaining()) << round;
    } else {
      EXPECT_EQ(fast.error(), general.error()) << round;
    }
  }
}

// A point is read in one pass when its bytes are a list of its numbers in
// the writer's forms, and otherwise by the general rules: both give the same
// values, stop at the same byte and fail with the same text, for lists of
// the wrong length, cut short, or of numbers in any form.
TEST(WireCodec, PointsReadAsTheGeneralRule) {
  std::mt19937_64 random(17);
  for (int round = 0; round < 4000; ++round) {
    Bytes input;
    WireWriter w(input);
    // One to four numbers, so lengths other than three, which must be refused, come up in most
    // rounds.
    const std::size_t n = 1 + random() % 4;
    w.sequence(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto kind = random() % 3;
      w.number(kind == 0 ? random() % 63 : kind == 1 ? random() : random() % 100000);
    }
    w.flush();
    if (random() % 3 == 0 && !input.empty()) input.resize(random() % input.size());
    if (random() % 2 == 0) input.push_back(0xC1);
    std::array<double, 3> fast{};
    std::array<std::uint64_t, 3> general{};
    WireReader a(input);
    WireReader b(input);
    const bool read_fast = reading::read_point(a, fast);
    const bool read_general = reading::read_fixed(b, general);
    ASSERT_EQ(read_fast, read_general) << round;
    if (read_fast) {
      for (std::size_t i = 0; i < 3; ++i) {
        // Compared as bits, because random patterns can be NaN, which never equals itself, and
        // because 0.0 and -0.0 compare equal as doubles.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(fast[i]), general[i]) << round;
      }
      EXPECT_EQ(a.remaining(), b.remaining()) << round;
    } else {
      EXPECT_EQ(a.error(), b.error()) << round;
    }
  }
}

TEST(WireCodec, PropertyValueForms) {
  using model::PropertyValue;
  // A value is a sequence of two: the variant number, then a length-prefixed block in the untagged
  // storage form. For uint32 300 that is variant 2 and a two-byte block AC 02; the vector {1, -1}
  // is its count 02 followed by the zigzagged 02 and 01.
  const std::pair<PropertyValue, const char*> values[] = {
      {PropertyValue::int32(-1), "82 C1 41 01"},
      {PropertyValue::float64(1.0), "82 C4 49 80 80 80 80 80 80 80 F8 3F"},
      {PropertyValue::float64(0.0), "82 C4 41 00"},
      {PropertyValue::boolean(true), "82 C5 41 01"},
      {PropertyValue::string_vector({"x", ""}), "82 C6 44 02 01 78 00"},
      {PropertyValue::string("ab"), "82 C0 43 02 61 62"},
      {PropertyValue::uint32(300), "82 C2 42 AC 02"},
      {PropertyValue::int_vector({1, -1}), "82 C3 43 02 02 01"},
  };
  for (const auto& [value, bytes] : values) {
    EXPECT_EQ(written([&](WireWriter& w) { write_property_value(w, value); }), hex(bytes));
    const Bytes data = hex(bytes);
    WireReader r(data);
    model::PropertyValue back;
    ASSERT_TRUE(reading::property_value(r, back)) << r.error();
    EXPECT_EQ(back, value);
  }
  // The row is a record of six items, meaning three pairs of field number and value: C0 with the
  // text "a", C1 with the property value, and C2 with 0.
  EXPECT_EQ(property_row("a", int_value(-1)), hex("86 C0 81 FF 61 C1 82 C1 41 01 C2 C0"));
}

// Returns one string for either outcome, so a single comparison covers an accepted value and the
// exact error text.
std::string wire_value_error(const char* bytes) {
  const Bytes data = hex(bytes);
  WireReader r(data);
  model::PropertyValue value;
  return reading::property_value(r, value) ? "read " + debug_string(value) : r.error();
}

std::string storage_value_error(const char* bytes) {
  const Bytes data = hex(bytes);
  StorageReader r(data);
  model::PropertyValue value;
  return reading::property_value(r, value) ? "read " + debug_string(value) : r.error();
}

TEST(WireCodec, ReaderRules) {
  EXPECT_EQ(wire_value_error("82 C7 41 00"), "Type Value received invalid variant tag 7");
  EXPECT_EQ(wire_value_error("82 C5 41 02"), "Bad boolean byte 0x02");
  // The block holds two bytes but the integer needs only the first, 02, which unzigzags to 1. The
  // surplus byte is ignored.
  EXPECT_EQ(wire_value_error("82 C1 42 02 00"), "read Int(1)");
  // The text claims five bytes inside a block that ends after its length. Overrunning a block has
  // its own message, unlike running out of the whole input.
  EXPECT_EQ(wire_value_error("82 C0 41 05"), "Reader out of bounds");
  EXPECT_EQ(wire_value_error("83 C1 41 02"),
            "Expected Sequence but was Tag { kind: Sequence, data: Some(3) }");
  EXPECT_EQ(wire_value_error("82 C1 C0"), "Expected length prefix for pack, but got Continuation");
  EXPECT_EQ(wire_value_error(""), "Tried to read 1 bytes from slice, with 0 byte remaining");

  std::uint64_t v = 0;
  // The long form is accepted for a value the writer would have put in the tag as C5.
  const Bytes long_form_bytes = hex("FF 05");
  WireReader long_form(long_form_bytes);
  ASSERT_TRUE(long_form.u64(v));
  EXPECT_EQ(v, 5u);
  std::uint8_t small = 0;
  const Bytes wide_bytes = hex("FF AC 02");
  WireReader wide(wide_bytes);
  ASSERT_TRUE(wide.u8(small));
  EXPECT_EQ(small, 44);
  const Bytes overflow_bytes = hex("FF 80 80");
  WireReader overflow(overflow_bytes);
  EXPECT_FALSE(overflow.u8(small));
  EXPECT_EQ(overflow.error(), "Bits overflow");
  const Bytes not_number_bytes = hex("80");
  WireReader not_number(not_number_bytes);
  EXPECT_FALSE(not_number.u64(v));
  EXPECT_EQ(not_number.error(), "Expected continuation");
  bool present = false;
  const Bytes marker_bytes = hex("82");
  WireReader marker(marker_bytes);
  EXPECT_FALSE(marker.option(present));
  EXPECT_EQ(marker.error(), "Expected zero-to-single sequence, was Tag { kind: Sequence, data: Some(2) }");
  bool flag = false;
  const Bytes bad_flag_bytes = hex("85");
  WireReader bad_flag(bad_flag_bytes);
  EXPECT_FALSE(bad_flag.flag(flag));
  EXPECT_EQ(bad_flag.error(), "Bad boolean tag Tag { kind: Sequence, data: Some(5) }");
  // Here the tag carries no inline data, so the message shows None where the case above shows
  // Some(5).
  const Bytes long_flag_bytes = hex("FF 01");
  WireReader long_flag(long_flag_bytes);
  EXPECT_FALSE(long_flag.flag(flag));
  EXPECT_EQ(long_flag.error(), "Bad boolean tag Tag { kind: Continuation, data: None }");
  std::uint64_t fields = 0;
  const Bytes odd_bytes = hex("87");
  WireReader odd(odd_bytes);
  EXPECT_FALSE(odd.record(fields));
  EXPECT_EQ(odd.error(), "Expected even length for pair sequence, but got 7");
  const Bytes reserved_bytes = hex("05");
  WireReader reserved(reserved_bytes);
  EXPECT_FALSE(reserved.skip());
  EXPECT_EQ(reserved.error(), "Cannot skip over kind Reserved");
  // Skipping takes one whole item: the outer pair, its inner sequence of three, and a block whose
  // length 2 stands after the 7F tag. The last three bytes belong to the next item.
  const Bytes nested_bytes = hex("82 83 C1 C2 C3 7F 02 AA BB FF 80 01");
  WireReader nested(nested_bytes);
  EXPECT_TRUE(nested.skip());
  EXPECT_EQ(nested.remaining(), 3u);
  // The count is 2^63 with three items present. Skip has to fail by running out of input, so its
  // count of pending items must cope with a number this large.
  const Bytes huge_bytes = hex("BF 80 80 80 80 80 80 80 80 80 01 C0 C0 C0");
  WireReader huge(huge_bytes);
  EXPECT_FALSE(huge.skip());
  EXPECT_EQ(huge.error(), "Tried to read 1 bytes from slice, with 0 byte remaining");
  const Bytes deep_bytes = hex("C0");
  WireReader deep(deep_bytes);
  // Nothing leaves a level in between, so 128 entries use up the whole depth and the next one is
  // refused.
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(deep.enter());
  EXPECT_FALSE(deep.enter());
  EXPECT_EQ(deep.error(), "Recursion limit exceeded, input may be nested at most 128 levels deep");
  std::string label;
  const Bytes bad_utf8_bytes = hex("42 C3 28");
  WireReader bad_utf8(bad_utf8_bytes);
  EXPECT_FALSE(bad_utf8.utf8_text(label));
  EXPECT_EQ(bad_utf8.error(), "invalid utf-8 sequence of 1 bytes from index 0");
}

TEST(WireCodec, FixedTuplesAndPairs) {
  std::array<std::uint64_t, 2> pair{};
  const Bytes three_bytes = hex("83 C0 C1 C2");
  WireReader three(three_bytes);
  EXPECT_FALSE(reading::read_fixed(three, pair));
  EXPECT_EQ(three.error(), "Out of capacity when constructing array");
  const Bytes one_bytes = hex("81 C0");
  WireReader one(one_bytes);
  EXPECT_FALSE(reading::read_fixed(one, pair));
  EXPECT_EQ(one.error(), "Array with length 1 does not have the expected 2 number of elements");
  std::vector<std::pair<std::string, std::string>> pairs;
  // On the wire a pair with three texts is accepted and the third is passed over; the storage
  // reader refuses the same shape.
  const Bytes extra_bytes = hex("81 83 81 FF 61 81 FF 62 81 FF 63");
  WireReader extra(extra_bytes);
  ASSERT_TRUE(reading::read_text_pairs(extra, pairs)) << extra.error();
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"a", "b"}}));
  const Bytes single_bytes = hex("81 81 81 FF 61");
  WireReader single(single_bytes);
  EXPECT_FALSE(reading::read_text_pairs(single, pairs));
  EXPECT_EQ(single.error(), "No more tuple elements to decode");
}

TEST(StorageCodec, ReaderRules) {
  std::uint32_t u32 = 0;
  const Bytes three_hundred_bytes = hex("AC 02");
  StorageReader three_hundred(three_hundred_bytes);
  ASSERT_TRUE(three_hundred.u32(u32));
  EXPECT_EQ(u32, 300u);
  // The fifth byte brings seven bits but only four fit into 32, so the upper three are dropped.
  // Five bytes are fine as long as the last one ends the number; the next case still continues
  // there and overflows.
  const Bytes surplus_bytes = hex("FF FF FF FF 7F");
  StorageReader surplus(surplus_bytes);
  ASSERT_TRUE(surplus.u32(u32));
  EXPECT_EQ(u32, 4294967295u);
  const Bytes overflow_bytes = hex("FF FF FF FF 80");
  StorageReader overflow(overflow_bytes);
  EXPECT_FALSE(overflow.u32(u32));
  EXPECT_EQ(overflow.error(), "Bits overflow");
  std::uint16_t u16 = 0;
  const Bytes max16_bytes = hex("FF FF 03");
  StorageReader max16(max16_bytes);
  ASSERT_TRUE(max16.u16(u16));
  EXPECT_EQ(u16, 65535);
  // This encodes 65536, whose only set bit lies just above 16 bits, so the result is 0 and not an
  // error.
  const Bytes zero16_bytes = hex("80 80 04");
  StorageReader zero16(zero16_bytes);
  ASSERT_TRUE(zero16.u16(u16));
  EXPECT_EQ(u16, 0);
  std::int32_t i32 = 0;
  const Bytes minus_three_bytes = hex("05");
  StorageReader minus_three(minus_three_bytes);
  ASSERT_TRUE(minus_three.i32(i32));
  EXPECT_EQ(i32, -3);
  // Starts as true so that the check below proves the reader wrote false. The byte 02 is read as
  // absent and consumed, whereas a flag with the same byte is refused.
  bool present = true;
  const Bytes marker_bytes = hex("02 C0");
  StorageReader marker(marker_bytes);
  ASSERT_TRUE(marker.option(present));
  EXPECT_FALSE(present);
  EXPECT_EQ(marker.remaining(), 1u);
  bool flag = false;
  const Bytes bad_flag_bytes = hex("02");
  StorageReader bad_flag(bad_flag_bytes);
  EXPECT_FALSE(bad_flag.flag(flag));
  EXPECT_EQ(bad_flag.error(), "Bad boolean byte 0x02");
  std::string text;
  const Bytes short_text_bytes = hex("0A 61 62 63 64");
  StorageReader short_text(short_text_bytes);
  EXPECT_FALSE(short_text.utf8_text(text));
  EXPECT_EQ(short_text.error(), "Tried to read 10 bytes from slice, with 4 byte remaining");
  // The same bytes fail differently: UTF-8 text checks its whole length of 10 at once, while byte
  // text reads byte by byte and fails after the fourth.
  const Bytes short_bytes_bytes = hex("0A 61 62 63 64");
  StorageReader short_bytes(short_bytes_bytes);
  EXPECT_FALSE(short_bytes.byte_text(text));
  EXPECT_EQ(short_bytes.error(), "Tried to read 1 bytes from slice, with 0 byte remaining");
  EXPECT_EQ(storage_value_error("07"), "Type Value received invalid variant tag 7");
  EXPECT_EQ(storage_value_error("04 80 80 80 80 80 80 80 F8 3F"), "read Double(1)");
  EXPECT_EQ(storage_value_error("05 02"), "Bad boolean byte 0x02");
  EXPECT_EQ(storage_value_error("00 05 61"), "Tried to read 5 bytes from slice, with 1 byte remaining");
  std::array<std::uint64_t, 2> pair{};
  const Bytes three_bytes = hex("03 00 01 02");
  StorageReader three(three_bytes);
  EXPECT_FALSE(reading::read_fixed(three, pair));
  EXPECT_EQ(three.error(), "Out of capacity when constructing array");
  const Bytes one_bytes = hex("01 00");
  StorageReader one(one_bytes);
  EXPECT_FALSE(reading::read_fixed(one, pair));
  EXPECT_EQ(one.error(), "Array with length 1 does not have the expected 2 number of elements");
  std::vector<std::pair<std::string, std::string>> pairs;
  const Bytes long_pair_bytes = hex("01 03 01 61 01 62 01 63");
  StorageReader long_pair(long_pair_bytes);
  EXPECT_FALSE(reading::read_text_pairs(long_pair, pairs));
  EXPECT_EQ(long_pair.error(), "Caller did not decode all available map entries");
  const Bytes short_pair_bytes = hex("01 01 01 61");
  StorageReader short_pair(short_pair_bytes);
  EXPECT_FALSE(reading::read_text_pairs(short_pair, pairs));
  EXPECT_EQ(short_pair.error(), "No remaining elements");
  const Bytes empty_bytes = hex("");
  StorageReader empty(empty_bytes);
  std::uint64_t fields = 0;
  EXPECT_FALSE(empty.record(fields));
  EXPECT_EQ(empty.error(), "Tried to read 1 bytes from slice, with 0 byte remaining");
  // A count of 2^40 with three items of data fails when the data runs out.
  const Bytes forged_bytes = hex("80 80 80 80 80 20 01 02 03");
  StorageReader forged(forged_bytes);
  std::vector<std::uint64_t> values;
  EXPECT_FALSE(reading::read_u64_list(forged, values));
  EXPECT_EQ(forged.error(), "Tried to read 1 bytes from slice, with 0 byte remaining");
  // Room set aside for the list must not follow the claimed count: at most 2^20 / 8 = 131072
  // numbers, one MiB, instead of 2^40.
  EXPECT_LE(values.capacity(), (std::size_t{1} << 20) / 8);
}

}  // namespace
}  // namespace tarvex::archive
