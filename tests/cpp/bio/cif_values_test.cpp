/*
 * Checks CIF values in both directions: raw text is decoded to strings, numbers, integers,
 * characters and sequence ids, and text written by write_cif_value is parsed back and compared. In
 * between, the lookup tests find tags, pairs, columns and tables in a parsed block. The text of a
 * value is resolved against block.source, so the parsed document has to stay alive for as long as
 * its lookup results are read. The randomized number test takes std::from_chars as its reference,
 * and two tests run over data files.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bio/bio.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

// Moves the document out of the parse result, so the caller owns it and should hold it in a named
// variable while using its blocks. The streamed error() is evaluated only when the expectation
// fails, because GoogleTest skips the message of a passing one.
CifDocument parsed_cif(const std::string& text) {
  auto parsed = parse_cif(text, "t.cif");
  EXPECT_TRUE(parsed.has_value()) << parsed.error().message();
  return std::move(*parsed);
}

// A bare ? or . is null and becomes empty, while a quoted '?' is a real question mark and ".." is
// ordinary text. Quotes are stripped by position without checking the closing one, so 'abc loses
// its last byte and gives ab. A semicolon opens a text field only if a line break and semicolon
// close it: ;abc stays whole, and a CRLF before the closing semicolon is dropped as one break.
TEST(CifValues, UnquoteKeepsTextAndEmptiesNulls) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"?", ""},         {".", ""},
      {"x", "x"},         {"'?'", "?"},      {"\"a b\"", "a b"},
      {"''", ""},         {"'abc", "ab"},    {";abc", ";abc"},
      {";a\r\n;", "a"},   {";\nabc\n;", "\nabc"}, {";line\nmore\n;", "line\nmore"},
      {"'it's'", "it's"}, {"..", ".."},
  };
  for (const auto& [raw, text] : cases) EXPECT_EQ(unquote_cif_value(raw), text) << raw;
}

// An uncertainty is checked for its shape and then dropped: 1.5(3) and 1.5() read as 1.5, but an
// unclosed, non-digit or trailed one spoils the value. The whole text has to be a number, so a
// leading space or hex prefix gives the fallback. So do 1e999 and 1e-400, which do not turn into
// infinity or zero.
TEST(CifValues, NumbersReadDecimalsWithUncertaintyElseTheFallback) {
  // No case parses to -999, so a fallback cannot be mistaken for a number that was read, zero
  // included.
  const double fallback = -999;
  const std::pair<const char*, double> cases[] = {
      {"1.5", 1.5},     {"1.5(3)", 1.5}, {"1.5()", 1.5}, {" 1.5", fallback}, {"1.5(3", fallback},
      {"1.5(a)", fallback}, {"1.5(3)x", fallback}, {"inf", fallback}, {"NaN", fallback},
      {"+inf", fallback}, {"-nan", fallback}, {"+1", 1},  {"++1", fallback}, {"1e999", fallback},
      {"1e-400", fallback}, {"0.0e5", 0},   {".5", 0.5}, {"5.", 5},          {"-2.5E2", -250},
      {".", fallback},  {"?", fallback}, {"", fallback}, {"1.5abc", fallback}, {"0x10", fallback},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(cif_value_as_number(text, fallback), number) << text;
  // Negative zero compares equal to zero, so its sign bit needs a check of its own.
  const double zero = cif_value_as_number("-0", fallback);
  EXPECT_TRUE(zero == 0 && std::signbit(zero));
  // NaN is unequal even to itself, so a returned NaN fallback has to be tested with isnan.
  EXPECT_TRUE(std::isnan(cif_value_as_number("?", std::nan(""))));
}

// Decimals of every length and shape, written the way coordinate files
// write them and the ways they rarely do, read to the very double
// `from_chars` gives: the plain decimals through their quick path, the rest
// through the general one.
TEST(CifValues, NumbersAgreeWithFromCharsBitForBit) {
  // The fixed seed gives the same texts on every run, so a failure can be reproduced.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so only the top 31 bits are
    // used. The result lies in 0 to bound - 1, and bound must not be zero.
    return (state >> 33) % bound;
  };
  for (int k = 0; k < 200000; ++k) {
    std::string text;
    if (next(3) == 0) text += '-';
    // One to six digits as a rule, and up to 24 in every seventh text, which is more than a 64-bit
    // integer can hold. There is at least one digit, so the text is never empty or a lone minus
    // sign.
    const std::uint64_t whole = 1 + next(k % 7 == 0 ? 24 : 6);
    for (std::uint64_t d = 0; d < whole; ++d) text += static_cast<char>('0' + next(10));
    if (next(4) != 0) {
      text += '.';
      // The count may be zero, which leaves a trailing point as in "12.", a form from_chars
      // accepts.
      const std::uint64_t fraction = next(k % 5 == 0 ? 26 : 5);
      for (std::uint64_t d = 0; d < fraction; ++d) text += static_cast<char>('0' + next(10));
    }
    // The draw is cast to int before 20 is taken away, since the unsigned subtraction would wrap.
    // Exponents run from -20 to 19, which with at most 24 whole and 25 fraction digits stays far
    // inside the range of a double.
    if (next(10) == 0) text += "e" + std::to_string(static_cast<int>(next(40)) - 20);
    double expected = 0;
    const auto [stop, fault] = std::from_chars(text.data(), text.data() + text.size(), expected);
    // Checks the reference first: from_chars must accept the text and consume all of it, or the
    // comparison below would mean nothing.
    ASSERT_TRUE(fault == std::errc() && stop == text.data() + text.size()) << text;
    const double read = cif_value_as_number(text, -999);
    // Comparing bits tells -0.0 from 0.0, which == would not, and shows a difference in the last
    // place.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(expected)) << text;
  }
  // Mantissas at the edge of exact doubles: 2^53 and 2^53 + 1.
  for (const char* text : {"9007199254740992", "9007199254740993", "900719925474099.3", "0.0000000000000000000001",
                           "1234567890123456789", "12345678901234567890", "0.00000000000000000000001"}) {
    double expected = 0;
    std::from_chars(text, text + std::strlen(text), expected);
    EXPECT_EQ(cif_value_as_number(text, -999), expected) << text;
  }
}

// White space around the number and a single plus sign are accepted. Digits that do not fit 32
// bits are OutOfRange, whereas text that is not an integer at all, including 4.0, is InvalidValue.
TEST(CifValues, IntegersAndCharactersWithTheirFaults) {
  using errors::CifErrorKind;
  // Both limits must read. The magnitude of INT32_MIN is one more than INT32_MAX, so it cannot be
  // read as a positive int32 and then negated.
  const std::pair<const char*, std::int32_t> good[] = {
      {" 42 ", 42}, {"+7", 7}, {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}, {"\t-3\n", -3}};
  for (const auto& [text, number] : good) EXPECT_EQ(cif_value_as_int(text).value(), number) << text;
  const std::pair<const char*, CifErrorKind> bad[] = {
      {"2147483648", CifErrorKind::OutOfRange}, {"99999999999999999999", CifErrorKind::OutOfRange},
      {"-2147483649", CifErrorKind::OutOfRange}, {"4.0", CifErrorKind::InvalidValue},
      {"", CifErrorKind::InvalidValue},          {"  ", CifErrorKind::InvalidValue},
      {".", CifErrorKind::InvalidValue},         {"+", CifErrorKind::InvalidValue},
      {"1 2", CifErrorKind::InvalidValue}};
  for (const auto& [text, kind] : bad) {
    auto read = cif_value_as_int(text);
    // An ASSERT, because error() may only be called on a result that holds no value.
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error().kind, kind) << text;
    // The message repeats the input exactly as passed, blanks included, and the position is 1:1 in
    // each case.
    const std::string words = kind == CifErrorKind::OutOfRange ? "integer outside supported i32 range" : "not an integer";
    EXPECT_EQ(read.error().message(), "cif-value:1:1: " + words + ": " + text);
  }
  // Null marks give the caller's '*', but empty text gives a zero byte, whether it is bare or
  // quoted. A quoted question mark is the character itself.
  const std::pair<const char*, char> chars[] = {{"A", 'A'}, {"?", '*'}, {".", '*'}, {"'B'", 'B'},
                                                {"''", '\0'}, {"", '\0'}, {"'?'", '?'}};
  for (const auto& [text, byte] : chars) EXPECT_EQ(cif_value_as_char(text, '*').value(), byte) << text;
  EXPECT_EQ(cif_value_as_char("AB", '*').error().message(), "cif-value:1:1: Not a single character: AB");
}

// An insertion code may be attached to the number, passed separately, or both. When both are given
// they must agree: 12A with A is fine, 12A with B is an error. A code of "?" counts as none, and a
// missing number becomes kNoSeqNum even if a code is present.
TEST(CifValues, SequenceIdsTakeTheirInsertionCode) {
  struct Case {
    const char* sequence;
    std::optional<std::string_view> code;
    CifSeqId id;
  };
  const Case good[] = {
      {"12", std::nullopt, {12, false, ' '}}, {"12A", std::nullopt, {12, true, 'A'}},
      {"12A", "A", {12, true, 'A'}},          {"", "?", {CifSeqId::kNoSeqNum, false, ' '}},
      {"A", std::nullopt, {CifSeqId::kNoSeqNum, true, 'A'}}, {"-5", "B", {-5, true, 'B'}},
  };
  for (const Case& c : good) EXPECT_EQ(make_cif_seq_id(c.sequence, c.code).value(), c.id) << c.sequence;
  const std::pair<const char*, std::optional<std::string_view>> bad[] = {{"12A", "B"}, {"1x2", std::nullopt},
                                                                          {"12", "AB"}};
  // Matched to the bad cases by index, so both arrays have to keep the same order.
  const char* messages[] = {"Inconsistent insertion code in 12A", "cif-value:1:1: not an integer: 1x2",
                            "cif-value:1:1: Not a single character: AB"};
  for (std::size_t k = 0; k < std::size(bad); ++k) {
    auto read = make_cif_seq_id(bad[k].first, bad[k].second);
    ASSERT_FALSE(read.has_value()) << bad[k].first;
    EXPECT_EQ(read.error().message(), messages[k]);
  }
}

TEST(CifLookup, TagsPairsColumnsAndTables) {
  // Holds one example of each shape the lookups treat differently: plain pairs, a one-row loop, a
  // two-row loop with a quoted and a null cell, and a save frame. The odd capitals in the first
  // tag are there to test matching without regard to case.
  const CifDocument doc = parsed_cif(
      "data_a\n"
      "_CELL.Length_A 10.5\n"
      "_cell.angle ?\n"
      "loop_ _one.x _one.y 1 2\n"
      "loop_ _two.id _two.v 'A' x B .\n"
      "save_f\n_in.frame 1\nsave_\n");
  const CifBlock& block = doc.blocks[0];
  EXPECT_EQ(find_cif_pair_value(block.items, "_cell.length_a")->get().text(block.source), "10.5");
  // A loop with a single row can be read like a pair. The two-row loop cannot, since no one value
  // would be the answer, and tags inside a save frame are not found from the block.
  EXPECT_EQ(find_cif_pair_value(block.items, "_one.y")->get().text(block.source), "2");
  EXPECT_FALSE(find_cif_pair_value(block.items, "_two.v"));
  EXPECT_FALSE(find_cif_pair_value(block.items, "_in.frame"));
  EXPECT_FALSE(find_cif_tag(block, "_in.frame"));

  // Negative positions count back from the end: with two rows, -1 is row 1, and -3 lies before the
  // start and gives no value.
  const CifColumn v = find_cif_tag(block, "_TWO.v").value();
  EXPECT_EQ(cif_column_value(v, -1)->get().text(block.source), ".");
  EXPECT_EQ(cif_column_value(v, 0)->get().text(block.source), "x");
  EXPECT_FALSE(cif_column_value(v, 2));
  EXPECT_FALSE(cif_column_value(v, -3));
  // A pair behaves as a column of one value, so 0 and -1 reach the same text and 1 is past the
  // end.
  const CifColumn cell = find_cif_tag(block, "_cell.length_a").value();
  EXPECT_EQ(cif_column_value(cell, 0)->get().text(block.source), "10.5");
  EXPECT_EQ(cif_column_value(cell, -1)->get().text(block.source), "10.5");
  EXPECT_FALSE(cif_column_value(cell, 1));

  // The question mark makes "name" optional, so the table is found without it. Positions follow
  // the order of the request: v is asked for third but is column 1 of the loop, hence {true, 1}.
  const CifTable two = find_cif_table(block, "_two.", {"id", "?name", "v"}).value();
  ASSERT_TRUE(two.found());
  EXPECT_EQ(two.positions, (std::vector<CifTablePosition>{{true, 0}, {false, 0}, {true, 1}}));
  EXPECT_EQ(two.row_count(), 2u);
  EXPECT_EQ(cif_cell_text(two, 0, 0), "A");
  // The cell value keeps its quotes, whereas the cell text above has them removed.
  EXPECT_EQ(cif_cell_value(two, 0, 0), "'A'");
  // A null cell is present and empty. An unmapped column, a row past the end or a column past the
  // width gives no text at all, as the next three checks show.
  EXPECT_EQ(cif_cell_text(two, 1, 2), "");
  EXPECT_FALSE(cif_cell_text(two, 0, 1));
  EXPECT_FALSE(cif_cell_text(two, 2, 0));
  EXPECT_FALSE(cif_cell_text(two, 0, 3));
  // The key is compared with the unquoted text, so A finds the cell written 'A'. Unlike tags,
  // values are case sensitive.
  EXPECT_EQ(find_cif_table_row(two, "A").value(), 0u);
  EXPECT_EQ(find_cif_table_row(two, "B").value(), 1u);
  EXPECT_EQ(find_cif_table_row(two, "a").error().message(), "cif:1:1: Not found in _two.id: a");
  // A set first column wins; a null one falls back to the second, "." when that is absent.
  EXPECT_EQ(cif_cell_text_or_fallback(two, 0, 2, 0).value(), "x");
  // Row 1 of v is null, so the id column supplies B.
  EXPECT_EQ(cif_cell_text_or_fallback(two, 1, 2, 0).value(), "B");
  EXPECT_EQ(cif_cell_text_or_fallback(two, 1, 2, 1).value(), ".");
  EXPECT_EQ(cif_cell_text_or_fallback(two, 5, 0, 2).value(), "");
  // The fallback is only looked at when the first column has nothing to
  // give, so one outside the width does not stop a first column that does.
  EXPECT_EQ(cif_cell_text_or_fallback(two, 0, 2, 3).value(), "x");
  EXPECT_EQ(cif_cell_text_or_fallback(two, 1, 0, 3).value(), "B");
  EXPECT_EQ(cif_cell_text_or_fallback(two, 5, 0, 3).value(), "");
  // A column outside the view's width that is asked is out of range, in a
  // located error: the first one always, the fallback after a null or
  // unmapped first column.
  for (const auto& [row, first, second, asked] :
       {std::tuple{0u, 3u, 0u, 3u}, std::tuple{0u, 3u, 2u, 3u}, std::tuple{1u, 2u, 3u, 3u},
        std::tuple{0u, 1u, 3u, 3u}, std::tuple{0u, 1u, 4u, 4u}}) {
    // For example, row 1 with columns 2 and 3: column 2 is null, so column 3 is asked and
    // reported. With columns 3 and 2 the error comes from the first, although the fallback is
    // valid.
    const errors::CifReadError outside = cif_cell_text_or_fallback(two, row, first, second).error();
    EXPECT_EQ(outside.kind, errors::CifErrorKind::OutOfRange);
    EXPECT_EQ(outside.text, "CIF row column index " + std::to_string(asked) + " is outside width 3");
    EXPECT_EQ(outside.source_name, "cif");
    EXPECT_EQ(outside.column, 1u);
  }

  // A missing required tag or an empty list gives a table that is not found, not an error. Only an
  // optional tag in first place is refused.
  EXPECT_FALSE(find_cif_table(block, "_two.", {"id", "name"}).value().found());
  EXPECT_FALSE(find_cif_table(block, "_two.", {}).value().found());
  EXPECT_EQ(find_cif_table(block, "_two.", {"?id"}).error().message(),
            "cif:1:1: The first tag in find() cannot be ?optional.");
  // A table that was not found can still be queried: it has no rows, and a row search names it as
  // <missing>.
  const CifTable empty = find_cif_table(block, "_none.", {"id"}).value();
  EXPECT_EQ(empty.row_count(), 0u);
  EXPECT_EQ(find_cif_table_row(empty, "x").error().text, "Not found in <missing>: x");

  const CifTable pairs = find_cif_table(block, "_cell.", {"length_a", "?length_b", "angle"}).value();
  ASSERT_TRUE(pairs.found());
  // A table made from pairs has no loop behind it and counts as one row. The row number is not
  // checked, so row 7 reads the same cell as row 0.
  EXPECT_FALSE(pairs.loop_item);
  EXPECT_EQ(pairs.row_count(), 1u);
  EXPECT_EQ(cif_cell_text(pairs, 7, 0), "10.5");
  EXPECT_EQ(cif_cell_text(pairs, 0, 2), "");
  EXPECT_FALSE(cif_cell_text(pairs, 0, 1));
  EXPECT_EQ(find_cif_table_row(pairs, "10.5").value(), 0u);
}

// On a real entry every cell reached through a table agrees with the cell
// reached through its tag, and with the loop itself.
TEST(CifLookup, RealEntryTablesAgreeWithTheLoops) {
  const auto path = testing::data_file("structures/1A8O.cif");
  // Binary mode keeps the line endings as stored, so the parser sees the exact bytes.
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const CifDocument doc = parsed_cif(bytes.str());
  const CifBlock& block = doc.blocks.at(0);
  std::size_t cells = 0;
  for (const CifItem& item : block.items) {
    const auto* loop = std::get_if<CifLoop>(&item.value);
    if (loop == nullptr) continue;
    // Keeps everything up to and including the dot, as in "_atom_site." for "_atom_site.id". For a
    // tag without a dot, npos + 1 wraps to 0, leaving an empty prefix and the whole tag as suffix.
    const std::string prefix = loop->tags[0].substr(0, loop->tags[0].find('.') + 1);
    std::vector<std::string> suffixes;
    for (const std::string& tag : loop->tags) suffixes.push_back(tag.substr(prefix.size()));
    // These views point into suffixes, which must not change while they are in use.
    const std::vector<std::string_view> views(suffixes.begin(), suffixes.end());
    const CifTable table = find_cif_table(block, prefix, views).value();
    ASSERT_EQ(table.row_count(), loop->row_count()) << prefix;
    for (std::size_t c = 0; c < loop->tags.size(); ++c) {
      const CifColumn column = find_cif_tag(block, loop->tags[c]).value();
      for (std::size_t row = 0; row < loop->row_count(); ++row, ++cells) {
        // Values are stored row by row: with three tags, column 1 of row 2 is at index 1 + 2 * 3 =
        // 7.
        const CifValue& value = loop->values[c + row * loop->tags.size()];
        ASSERT_EQ(cif_cell_value(table, row, c), value.text(block.source));
        ASSERT_EQ(cif_cell_text(table, row, c), unquote_cif_value(value.text(block.source)));
        // Compares addresses, so the column must lead to the stored value itself and not to
        // another with equal text.
        ASSERT_EQ(&cif_column_value(column, static_cast<std::int64_t>(row))->get(), &value);
      }
    }
  }
  // Shows that the loops above really compared cells, since they would also pass on a block
  // without loops.
  EXPECT_GT(cells, 644u * 10);
  const CifTable atoms = find_cif_table(block, "_atom_site.", {"id", "Cartn_x", "auth_seq_id"}).value();
  EXPECT_EQ(atoms.row_count(), 644u);
  EXPECT_EQ(find_cif_table_row(atoms, "644").value(), 643u);
  const CifTable cell = find_cif_table(block, "_cell.", {"length_a", "length_b", "length_c"}).value();
  ASSERT_TRUE(cell.found());
  // The two fallbacks differ, so two failed reads cannot pass as equal.
  EXPECT_EQ(cif_value_as_number(*cif_cell_text(cell, 0, 0), 0),
            cif_value_as_number(unquote_cif_value(find_cif_pair_value(block.items, "_cell.length_a")->get().text(block.source)), 1));
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

// The texts of a one-column loop, each written value on its own line.
std::vector<std::string> read_back(const std::vector<std::string>& texts) {
  std::string cif = "data_x\nloop_\n_t.v\n";
  // The line break also puts the next value at the start of a line, where the opening semicolon of
  // a text field has to stand.
  for (const std::string& text : texts) cif += write_cif_value(text) + "\n";
  const CifDocument doc = parsed_cif(cif);
  std::vector<std::string> read;
  const CifLoop& loop = std::get<CifLoop>(doc.blocks.at(0).items.at(0).value);
  // Each text is stored as a string of its own, because doc is destroyed on return.
  for (std::size_t i = 0; i < loop.values.size(); ++i) read.emplace_back(unquote_cif_value(loop.text(i)));
  return read;
}

// A literal ? or . is quoted so that it does not read back as null. An apostrophe calls for double
// quotes, and a line break or both kinds of quote call for a text field. Underscores, semicolons,
// brackets, tabs and bytes beyond ASCII lead to quotes even in mid-word.
TEST(CifOutputValues, QuotingFollowsTheBytesAndReadsBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"ALA", "ALA"},
      {"", "''"},
      {"?", "'?'"},
      {".", "'.'"},
      {"a b", "'a b'"},
      {"O5'", "\"O5'\""},
      {"it's \"x\"", ";it's \"x\"\n;"},
      {"two\nlines", ";two\nlines\n;"},
      {"x_y", "'x_y'"},
      {"1;2", "'1;2'"},
      {"C[1]", "'C[1]'"},
      {"#c", "'#c'"},
      {"$s", "'$s'"},
      {"1.5e-3", "1.5e-3"},
      {"-7", "-7"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
      {"tab\there", "'tab\there'"},
      {"a\" b", "'a\" b'"},
  };
  std::vector<std::string> texts;
  for (const auto& [text, written] : cases) {
    EXPECT_EQ(write_cif_value(text), written) << text;
    texts.push_back(text);
  }
  // Comparing whole lists also catches a value that splits in two or merges with its neighbour,
  // since the count would change.
  EXPECT_EQ(read_back(texts), texts);
  // Numbers are written with ties rounded away from zero.
  EXPECT_EQ(format_cif_general_number(0.125, 2), "0.13");
}

// Every drug SMILES and name of the drug set reads back as written.
TEST(CifOutputValues, DrugTextsReadBackUnchanged) {
  const auto path = testing::data_file("drugbank_7236.smi");
  std::ifstream in(path);
  std::vector<std::string> texts;
  for (std::string line; std::getline(in, line);) {
    // Splits at the first tab only. Without a tab, substr(0, npos) keeps the whole line.
    const std::size_t tab = line.find('\t');
    texts.push_back(line.substr(0, tab));
    if (tab != std::string::npos) texts.push_back(line.substr(tab + 1));
  }
  // An unopened file yields no lines, and an empty list would read back as equal.
  ASSERT_GT(texts.size(), 7000u);
  EXPECT_EQ(read_back(texts), texts);
}

}  // namespace
}  // namespace tarvex::bio
