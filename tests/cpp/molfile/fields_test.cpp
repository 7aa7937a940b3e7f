// The shared field readers of the molfile lines and the lexical layer of the
// V3000 reader.
#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "core/values/float_text.hpp"
#include "molfile/fields.hpp"
#include "molfile/sdf.hpp"
#include "molfile/v3000.hpp"

namespace tarvex::molfile {
namespace {

// Only "12a" fails here. Blank text, a start past the end of the line, a leading plus and a number
// too big for 32 bits each read as 0, so 0 does not prove that a zero was written. In "12 3" the
// blank ends the number at 12. The last case gives its length explicitly, because a string built
// from the bare literal would end at the NUL.
TEST(MolfileFields, LenientIntegerField) {
  struct Case {
    std::string line;
    std::size_t pos, width;
    std::optional<std::int32_t> value;  // none: error
  } cases[] = {
      {"  -5", 0, 4, -5},         {" +5", 0, 3, 0},         {"12a", 0, 3, std::nullopt},
      {"99999999999", 0, 11, 0},  {"abc", 10, 3, 0},       {"12 3", 0, 4, 12},
      {"   ", 0, 3, 0},           {"-2147483648", 0, 11, -2147483648},
      {std::string("1\0x", 3), 0, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto read = read_int_field(c.line, c.pos, c.width, 7);
    // ASSERT rather than EXPECT: if a value is expected but the read failed, going on would
    // dereference an empty result.
    ASSERT_EQ(read.has_value(), c.value.has_value());
    if (c.value) {
      EXPECT_EQ(*read, *c.value);
    }
  }
  EXPECT_EQ(read_int_field("12a", 0, 3, 7).error().message(), "Cannot convert '12a' to int on line 7");
}

// Unlike the lenient reader, this one refuses blank and empty fields and accepts a plus sign. A
// negative number wraps, so "-1" gives 4294967295, while 4294967296, one past the largest value,
// is an error.
TEST(MolfileFields, StrictUnsignedField) {
  struct Case {
    std::string field;
    std::optional<std::uint32_t> value;
  } cases[] = {{"  7 ", 7u}, {"+7", 7u}, {"   ", std::nullopt}, {"", std::nullopt},
               {"-", std::nullopt}, {"4294967296", std::nullopt}, {"-1", 4294967295u},
               {"1 2", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The width is one more than the text holds, so each case also reads a field that the line
    // cuts short.
    auto read = read_unsigned_field(c.field, 0, c.field.size() + 1, 3);
    ASSERT_EQ(read.has_value(), c.value.has_value());
    if (c.value) {
      EXPECT_EQ(*read, *c.value);
    }
  }
  EXPECT_EQ(read_unsigned_field(" x ", 0, 3, 3).error().message(),
            "Cannot convert ' x ' to unsigned int on line 3");
}

TEST(MolfileFields, AtomNumbersAndConformerDimension) {
  // Atom numbers count from 1 and the result from 0, so number 3 of 3 atoms is index 2. The last
  // argument is only the line that the message names.
  EXPECT_EQ(*atom_by_number(3, 3, 1), 2u);
  EXPECT_EQ(atom_by_number(3, 0, 9).error().message(), "Atom index 0 out of range on line 9");
  EXPECT_EQ(atom_by_number(3, -2, 9).error().message(), "Atom index -2 out of range on line 9");

  const std::vector<std::array<double, 3>> flat = {{0, 0, 0}, {1, 0, 0}};
  const std::vector<std::array<double, 3>> lifted = {{0, 0, 0}, {1, 0, 0.002}};
  // "3D" starts at offset 20 here. In "short 3D" the same letters start at offset 6 and do not
  // count as the mark.
  const std::string header_3d = "  tarvex  01012500003D";
  EXPECT_FALSE(conformer_is_3d("  tarvex    2D", flat, false));
  EXPECT_TRUE(conformer_is_3d("  tarvex    2D", lifted, true));
  // With the 3D mark and flat points, the last argument decides: false keeps the conformer 3D,
  // true makes it flat.
  EXPECT_TRUE(conformer_is_3d(header_3d, flat, false));
  EXPECT_FALSE(conformer_is_3d(header_3d, flat, true));
  EXPECT_FALSE(conformer_is_3d("short 3D", flat, false));
}

TEST(MolfileFields, QuerySymbolsAndLabels) {
  using model::AtomPredicate;
  EXPECT_EQ(*query_symbol_predicate("A"), AtomPredicate::negate(AtomPredicate::of(model::AtomicNumberLeaf{1})));
  EXPECT_EQ(*query_symbol_predicate("AH"), AtomPredicate::of(model::AtomAnyLeaf{}));
  const auto m = *query_symbol_predicate("M");
  const auto mh = *query_symbol_predicate("MH");
  // The lists hold the atomic numbers that are shut out, so the longer one belongs to "M", with
  // hydrogen as its last entry. Both references point into m and mh, which must stay alive as
  // local copies.
  const auto& m_list = std::get<model::AtomicNumberInLeaf>(m.children[0].leaf).value;
  const auto& mh_list = std::get<model::AtomicNumberInLeaf>(mh.children[0].leaf).value;
  // "MH" differs from "M" only in admitting hydrogen.
  EXPECT_EQ(m_list.size(), mh_list.size() + 1);
  EXPECT_EQ(m_list.back(), 1);
  EXPECT_FALSE(query_symbol_predicate("C"));
  EXPECT_TRUE(is_generic_group_label("Heteroaryl"));
  EXPECT_TRUE(is_generic_group_label("G*"));
  EXPECT_FALSE(is_generic_group_label("heteroaryl"));
}

TEST(MolfileFields, StereoCare) {
  model::PropertyStore store;
  EXPECT_FALSE(stereo_care_of(store));
  // Each value goes in under the same key, so a later insert must replace the earlier one for the
  // next check to hold. The kind matters as well as the value: int32 2 counts as set, boolean true
  // does not.
  for (const auto& [value, expected] :
       std::vector<std::pair<model::PropertyValue, bool>>{
           {model::property_value_from_str("1"), true}, {model::property_value_from_str("0"), false},
           {model::property_value_from_str("x"), false}, {model::PropertyValue::int32(2), true},
           {model::PropertyValue::uint32(0x80000000u), false}, {model::PropertyValue::boolean(true), false}}) {
    ASSERT_TRUE(store.insert("molStereoCare", value));
    EXPECT_EQ(stereo_care_of(store), expected);
  }
}

TEST(MolfileFields, CoordinateFieldsReadAsTheGeneralReader) {
  for (const char* text : {"    1.2345", "   -0.0000", "  -12.5000", "0", "  1.", " 3.25e2",
                           "  1,5", "123456789.1234567"}) {
    const double fast = read_decimal(text);
    // The bits are compared because 0.0 == -0.0 is true, which would hide a lost sign in
    // "-0.0000". For odd text such as "1,5" the test asks only that both readers agree.
    const double general = core::parse_float_text(text).value;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(general)) << text;
  }
}

TEST(V3000Tokens, SplitsTokensAndFields) {
  // Quotes are dropped but keep their blank inside one token, while a bracketed list keeps its
  // brackets.
  const auto tokens = split_v3000_tokens("1 \"C H\" (2 a b) x");
  ASSERT_EQ(tokens.size(), 4u);
  EXPECT_EQ(tokens[1], "C H");
  EXPECT_EQ(tokens[2], "(2 a b)");
  EXPECT_EQ(split_v3000_tokens("1\tC\t0").size(), 3u);
  // A word that ends in a quote loses its first and last characters, even though the first is not
  // a quote.
  EXPECT_EQ(split_v3000_tokens("ab\"cd\" e")[0], "b\"cd");

  // A field needs exactly one '=', and its key comes back in upper case.
  EXPECT_FALSE(split_v3000_field("CHG"));
  EXPECT_FALSE(split_v3000_field("CHG=1=2"));
  EXPECT_EQ(split_v3000_field("chg=1")->key, "CHG");

  EXPECT_EQ(*read_v3000_int_field("  -5", "n", 1), -5);
  EXPECT_EQ(*read_v3000_int_field("+5", "n", 1), 0);
  EXPECT_EQ(*read_v3000_int_field("99999999999", "n", 1), 0);
  EXPECT_EQ(read_v3000_int_field("12a", "V3000 atom charge", 4).error().message(),
            "invalid V3000 atom charge field on line 4: 12a");
}

TEST(V3000Tokens, ArraysAndText) {
  ValueCursor three{"(3 1 2 3)"};
  EXPECT_EQ(*read_v3000_array(three, 100), (std::vector<std::int32_t>{1, 2, 3}));
  // The count promises two values and only one follows, which is an error. A missing closing
  // bracket, as in the next case, is not.
  ValueCursor short_array{"(2 1)"};
  EXPECT_EQ(read_v3000_array(short_array, 100).error().message(), "invalid value in V3000 array");
  ValueCursor unclosed{"(1 5"};
  EXPECT_EQ(*read_v3000_array(unclosed, 100), (std::vector<std::int32_t>{5}));
  ValueCursor unopened{"3 1 2 3)"};
  // The first character is taken whatever it is; the count then reads 1.
  EXPECT_EQ(*read_v3000_array(unopened, 100), (std::vector<std::int32_t>{2}));
  // All ten values are present, so it is the count itself that the float reader refuses.
  ValueCursor ten{"(10 1 2 3 4 5 6 7 8 9 10)"};
  EXPECT_EQ(read_v3000_float_array(ten).error().message(), "invalid count value");

  ValueCursor quoted{"\"a \"\"b\"\" c\" rest"};
  EXPECT_EQ(read_v3000_text(quoted), "a \"b\" c");
  // An apostrophe opens no quoted text: the result is empty and the cursor moves on by one
  // character.
  ValueCursor apostrophe{"'abc"};
  EXPECT_EQ(read_v3000_text(apostrophe), "");
  EXPECT_EQ(apostrophe.pos, 1u);
}

TEST(SdfDataHeaders, NamesAndTrimming) {
  // The name runs from '<' to the last '>', so it may hold a '>' itself. If the last '>' stands
  // before the '<', as in ">x>y<z", the name is the rest of the line. With no '>' but the leading
  // one, or with an empty name, there is no result.
  EXPECT_EQ(parse_sdf_data_header(">  25  <MW>  (12)"), "MW");
  EXPECT_EQ(parse_sdf_data_header("> <a>b>"), "a>b");
  EXPECT_EQ(parse_sdf_data_header(">x<y"), std::nullopt);
  EXPECT_EQ(parse_sdf_data_header("> <>"), std::nullopt);
  EXPECT_EQ(parse_sdf_data_header(">x>y<z"), "z");
  EXPECT_EQ(parse_sdf_data_header("no header"), std::nullopt);
  EXPECT_EQ(trim_line_blanks(" \t\r\nx\n"), "x");
  EXPECT_EQ(trim_line_blanks("\vx\f"), "\vx\f");
}

}  // namespace
}  // namespace tarvex::molfile
