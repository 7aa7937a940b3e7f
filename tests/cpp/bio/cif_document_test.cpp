/*
 * Tests the CIF parser and its token scan on text held in memory, from single faults up to a real
 * entry. Values are kept as raw text with a line and column, so the tests compare positions as
 * closely as contents. Hand-written cases fix the rules. After them, random texts from a fixed
 * seed are read both by the code under test and by a slow, simple reading kept in the test, and
 * the two must agree. count_cif_tokens checks only single tokens, while parse_cif also checks
 * their order and the uniqueness of names.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <vector>
#include <sstream>
#include <string>

#include "bio/bio.hpp"
#include "bio/cif/cif_tokenizer.hpp"
#include "test_paths.hpp"

namespace tarvex::bio {
namespace {

// Every fault of the CIF syntax and document checks, with its kind, line
// and column (a syntax error's column is that of the offending character
// less one; the document checks report column 1).
TEST(CifDocument, FaultsAreLocatedByKindLineAndColumn) {
  using errors::CifErrorKind;
  // The text is a C string, so these cases can't contain a NUL byte. The random tests further down
  // cover that.
  struct Case {
    const char* text;
    CifErrorKind kind;
    std::uint64_t line, column;
    const char* message;
  };
  // In the third line "  'abc" the string runs to column 6, the newline sits at column 7, and 6 is
  // reported. A tag with no value is MissingValue at the tag itself when the text ends or the next
  // tag begins a line, but a parse error at the next tag when that one is indented. Names are
  // compared without regard to case, and pairs and loops share one set of tags. A duplicate within
  // a loop is located at the loop_ line. A header of just "data_" names its block with a single
  // space, which is why that message ends in two spaces.
  const Case cases[] = {
      {"", CifErrorKind::Syntax, 1, 0, "expected block header (data_)"},
      {"  # only a comment\n\t\n", CifErrorKind::Syntax, 1, 0, "expected block header (data_)"},
      {"_a.b 1\n", CifErrorKind::Syntax, 1, 0, "expected block header (data_)"},
      {"data_a\n_a.b\n  'abc\n", CifErrorKind::Syntax, 3, 6, "unterminated 'string'"},
      {"data_a\n_a.b \"abc", CifErrorKind::Syntax, 2, 9, "unterminated \"string\""},
      {"data_a\n_a.b\n;text\nmore\n", CifErrorKind::Syntax, 3, 0, "unterminated text field"},
      {"\xef\xbb\xbf" "data_a\n", CifErrorKind::Syntax, 1, 0,
       "unexpected non-ASCII byte outside a quoted/text value"},
      {"data_a\n_a.b x\xc3\xa9\n", CifErrorKind::Syntax, 2, 6, "unexpected non-ASCII byte in unquoted value"},
      {"data_a\n_a.b \v\n", CifErrorKind::Syntax, 2, 5, "unexpected non-ASCII byte outside a quoted/text value"},
      {"data_a\n_a.b $x\n", CifErrorKind::Syntax, 2, 5, "invalid unquoted CIF token \"$x\""},
      {"data_a\n_a.b _\n", CifErrorKind::Syntax, 2, 5, "invalid unquoted CIF token \"_\""},
      {"data_a\n_a.b loop_\n", CifErrorKind::Syntax, 2, 5, "parse error after tag"},
      {"data_a\n_a.b\n  _a.c 1\n", CifErrorKind::Syntax, 3, 2, "parse error after tag"},
      {"data_a\n_a.b\n", CifErrorKind::MissingValue, 2, 1, "_a.b has no value"},
      {"data_a\n_a.b\n_a.c 1\n", CifErrorKind::MissingValue, 2, 1, "_a.b has no value"},
      {"data_a\nloop_\n", CifErrorKind::Syntax, 2, 0, "loop_ without tags"},
      {"data_a\nloop_ 1\n", CifErrorKind::Syntax, 2, 6, "loop_ without tags"},
      {"data_a\nloop_\n_atom_site.id\n_atom_site.type_symbol\n1 C 2\n", CifErrorKind::Syntax, 2, 0,
       "Wrong number of values in loop _atom_site.*"},
      {"data_a\nsave_f\n_a.b 1\nsave_g\n", CifErrorKind::Syntax, 4, 0, "nested or unnamed save_ frame"},
      {"data_a\nsave_f\n_a.b 1\n", CifErrorKind::Syntax, 3, 0, "unterminated save_ frame"},
      {"data_a\nsave_\n", CifErrorKind::Syntax, 2, 0, "parse error"},
      {"data_a\nsave_f\ndata_b\n", CifErrorKind::Syntax, 3, 0, "parse error"},
      {"data_a\nstop_\n", CifErrorKind::Syntax, 2, 0, "parse error"},
      {"data_a\n_a.b 1 2\n", CifErrorKind::Syntax, 2, 7, "parse error"},
      {"data_\ndata_\n", CifErrorKind::DuplicateName, 2, 1, "duplicate block name:  "},
      {"data_Ab\n_x.y 1\ndata_aB\n_x.y 2\n", CifErrorKind::DuplicateName, 3, 1, "duplicate block name: aB"},
      {"data_a\n_A.b 1\n_a.B 2\n", CifErrorKind::DuplicateName, 3, 1, "duplicate tag _a.B"},
      {"data_a\n_x.y 1\nloop_\n_x.Y\n2\n", CifErrorKind::DuplicateName, 3, 1, "duplicate tag _x.Y"},
      {"data_a\nsave_f\nsave_\nsave_F\nsave_\n", CifErrorKind::DuplicateName, 4, 1, "duplicate save_F"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_cif(c.text, "x.cif");
    // Stops at the first text that wrongly parses, since error() needs a failed result.
    ASSERT_FALSE(parsed.has_value()) << c.text;
    const errors::CifReadError& error = parsed.error();
    EXPECT_EQ(error.kind, c.kind) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
    EXPECT_EQ(error.text, c.message) << c.text;
    EXPECT_EQ(error.source_name, "x.cif");
  }
  // Checks how the separate fields are joined: source, line, column, then text.
  EXPECT_EQ(parse_cif("data_a\n_a.b\n  'abc\n", "x.cif").error().message(), "x.cif:3:6: unterminated 'string'");
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

// Both at() and get throw on a wrong index or a non-pair item, which fails the test rather than
// reading the wrong thing. The reference points into the block, so the document must outlive it.
const CifPair& pair_at(const CifBlock& block, std::size_t i) { return std::get<CifPair>(block.items.at(i).value); }

// Values keep their raw text; keywords are found in any case; a quote ends a
// string only before a blank or '#'; a text field keeps its delimiters.
TEST(CifDocument, ValuesKeywordsLoopsAndFrames) {
  // The checks below depend on the position of each line and item, so an insertion shifts the
  // indices and line numbers after it. The first block has 12 items: eight pairs, a loop, a pair,
  // a loop without values and the frame.
  const std::string text =
      "DATA_Foo\n"
      "_a.q1 'it's'\n"
      "_a.q2 'x'y'\n"
      "_a.q3 'x'#c\n"
      "_a.q4 \"\xc3\xa9\" _a.after 1\n"
      "_a.field\n"
      ";line one\r\n"
      "line two\n"
      ";\n"
      "_a.semi x;y\n"
      "_a.null .\n"
      "LOOP_ _b.x _b.y 1 2 stop_ _c.z 3\n"
      "loop_ _d.empty\n"
      "Save_frame\n"
      "_e.f 1\n"
      "loop_ _e.g 1 2\n"
      "save_\n"
      "data_\n"
      "global_\n"
      "global_\n";
  auto parsed = parse_cif(text, "<string>");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  const CifDocument& doc = *parsed;
  EXPECT_EQ(doc.source_name, "<string>");
  // One named block, one from "data_" and one for each "global_". Two "global_" blocks may stand
  // together, though two "data_" headers would be a duplicate.
  ASSERT_EQ(doc.blocks.size(), 4u);
  EXPECT_EQ(doc.blocks[1].name, " ");
  EXPECT_EQ(doc.blocks[2].name, "");
  EXPECT_EQ(doc.blocks[2].line, 19u);
  const CifBlock& foo = doc.blocks[0];
  EXPECT_EQ(foo.name, "Foo");
  EXPECT_EQ(pair_at(foo, 0).value->text(foo.source), "'it's'");
  // The inner quote is followed by "y" and so doesn't close the string.
  EXPECT_EQ(pair_at(foo, 1).value->text(foo.source), "'x'y'");
  EXPECT_EQ(pair_at(foo, 2).value->text(foo.source), "'x'");
  EXPECT_EQ(pair_at(foo, 3).value->text(foo.source), "\"\xc3\xa9\"");
  // The accented letter is one column: the tag after it starts at column 11.
  EXPECT_EQ(pair_at(foo, 4).tag, "_a.after");
  // Counted in bytes this would be 21, as the accented letter takes two.
  EXPECT_EQ(pair_at(foo, 4).value->column, 20u);
  // The carriage return is kept too, so nothing is normalised inside a text field.
  EXPECT_EQ(pair_at(foo, 5).value->text(foo.source), ";line one\r\nline two\n;");
  EXPECT_EQ(pair_at(foo, 5).value->line, 7u);
  EXPECT_EQ(pair_at(foo, 5).value->column, 1u);
  EXPECT_EQ(pair_at(foo, 6).value->text(foo.source), "x;y");
  EXPECT_EQ(pair_at(foo, 7).value->text(foo.source), ".");
  const CifLoop& loop = std::get<CifLoop>(foo.items.at(8).value);
  EXPECT_EQ(loop.tags, (std::vector<std::string>{"_b.x", "_b.y"}));
  EXPECT_EQ(loop.row_count(), 1u);
  // Values lie in one flat array, row by row: index 1 is the second column of the first row.
  EXPECT_EQ(loop.text(1), "2");
  EXPECT_EQ(loop.values[1].column, 19u);
  // stop_ closes the loop. Without it the next tag would end the loop just the same, but stop_
  // itself leaves no item behind.
  EXPECT_EQ(pair_at(foo, 9).tag, "_c.z");
  // A loop with tags and no values is accepted and has no rows, unlike a loop without tags.
  EXPECT_EQ(std::get<CifLoop>(foo.items.at(10).value).row_count(), 0u);
  const CifFrame& frame = std::get<CifFrame>(foo.items.at(11).value);
  EXPECT_EQ(frame.name, "frame");
  EXPECT_EQ(frame.line, 14u);
  ASSERT_EQ(frame.items.size(), 2u);
  // One tag and two values, so two rows, inside the frame and not in the block's own items.
  EXPECT_EQ(std::get<CifLoop>(frame.items[1].value).values.size(), 2u);
  EXPECT_EQ(foo.items.size(), 12u);
}

// The values of a loop keep their text, line and column whatever lies
// among them (blanks of every kind, comments, quoted strings with wide
// characters, text fields, words that only look like keywords), and a
// fault among them is located as anywhere else.
TEST(CifDocument, LoopValuesKeepTheirPlacesAmongEveryKindOfToken) {
  // Lines and columns here count from 1, as stored with the values, and not less one as in the
  // fault messages.
  struct Place {
    std::string_view text;
    std::uint32_t line, column;
  };
  struct Case {
    const char* body;  // after "data_a\nloop_\n_a.x\n", which ends on line 3
    std::vector<Place> values;
  };
  // A tab is a single column: after "1 22" and a tab, "333" starts at column 6. The quoted
  // accented letter fills three columns, so "b" is at 5. A semicolon opens a text field only at
  // the start of a line, so "x;y" is a plain word. In the fourth case the tag _b.y ends the loop,
  // leaving five values and a pair.
  const Case cases[] = {
      {"1 22\t333\r\n  4444\n", {{"1", 4, 1}, {"22", 4, 3}, {"333", 4, 6}, {"4444", 5, 3}}},
      {"'\xc3\xa9' b # note\nc\n", {{"'\xc3\xa9'", 4, 1}, {"b", 4, 5}, {"c", 5, 1}}},
      {";text\n;\nd x;y\n", {{";text\n;", 4, 1}, {"d", 6, 1}, {"x;y", 6, 3}}},
      {"differs stopped glob_al savings data-x1 _b.y 1\n", {{"differs", 4, 1}, {"stopped", 4, 9},
                                                      {"glob_al", 4, 17}, {"savings", 4, 25}, {"data-x1", 4, 33}}},
      {"  a\n\n\n        bb  'q q' cc\n", {{"a", 4, 3}, {"bb", 7, 9}, {"'q q'", 7, 13}, {"cc", 7, 19}}},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_cif(std::string("data_a\nloop_\n_a.x\n") + c.body, "x.cif");
    ASSERT_TRUE(parsed.has_value()) << c.body << parsed.error().message();
    const CifLoop& loop = std::get<CifLoop>(parsed->blocks[0].items.at(0).value);
    // Sizes must match before values are compared by index.
    ASSERT_EQ(loop.values.size(), c.values.size()) << c.body;
    for (std::size_t v = 0; v < c.values.size(); ++v) {
      EXPECT_EQ(loop.text(v), c.values[v].text) << c.body;
      EXPECT_EQ(loop.values[v].line, c.values[v].line) << c.body << " value " << v;
      EXPECT_EQ(loop.values[v].column, c.values[v].column) << c.body << " value " << v;
    }
  }
  // In the case with two strings the first takes columns 1 to 3 and the open one columns 5 to 9,
  // so the fault is reported at 9. The last case shows that a fault in the loop after this one is
  // located just as well.
  const std::pair<const char*, const char*> faults[] = {
      {"1 x\xc3\xa9\n", "x.cif:4:3: unexpected non-ASCII byte in unquoted value"},
      {"1 2\n\v\n", "x.cif:5:0: unexpected non-ASCII byte outside a quoted/text value"},
      {"1 $x\n", "x.cif:4:2: invalid unquoted CIF token \"$x\""},
      {"'\xc3\xa9' 'open\n", "x.cif:4:9: unterminated 'string'"},
      {"1 2 loop_ 3\n", "x.cif:4:10: loop_ without tags"},
  };
  for (const auto& [body, message] : faults) {
    const auto parsed = parse_cif(std::string("data_a\nloop_\n_a.x\n") + body, "x.cif");
    ASSERT_FALSE(parsed.has_value()) << body;
    EXPECT_EQ(parsed.error().message(), message) << body;
  }
  // A large loop, its values past the point where the array is sized for
  // the rest, then a save frame left open after it.
  std::string text = "data_a\nsave_f\nloop_\n_a.x\n_a.y\n";
  // The five header lines come first, so row r is on line r + 6.
  for (int row = 0; row < 5000; ++row) text += std::to_string(row) + " v" + std::to_string(row) + "\n";
  const auto open_frame = parse_cif(text, "x.cif");
  ASSERT_FALSE(open_frame.has_value());
  EXPECT_EQ(open_frame.error().message(), "x.cif:5005:0: unterminated save_ frame");
  // The same text with the closing keyword added, so the only difference from the failure above is
  // the end of the frame.
  const auto parsed = parse_cif(text + "save_\n", "x.cif");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  const CifLoop& loop = std::get<CifLoop>(std::get<CifFrame>(parsed->blocks[0].items.at(0).value).items.at(0).value);
  ASSERT_EQ(loop.row_count(), 5000u);
  // With two values per row, the middle three rows lie on either side of value 4096. The other two
  // are the ends of the loop.
  for (const std::size_t row : {0u, 2047u, 2048u, 2049u, 4999u}) {
    EXPECT_EQ(loop.text(2 * row + 1), "v" + std::to_string(row));
    EXPECT_EQ(loop.values[2 * row + 1].line, row + 6);
    // The second value follows the row number and a space: for row 2048 that is 4 digits plus 2,
    // column 6.
    EXPECT_EQ(loop.values[2 * row + 1].column, std::to_string(row).size() + 2);
  }
}

// Loop bodies of random words (some longer than the 64-byte steps of the
// scan), quoted strings, comments and blanks of every kind read to the
// values a plain byte-by-byte reading of the same text finds, with the
// same lines and columns.
TEST(CifDocument, LoopValuesAgreeWithAByteByByteReading) {
  // A fixed seed makes each run produce the same texts, so a failure can be repeated from its
  // round number.
  std::uint64_t state = 12345;
  // A linear congruential step that relies on unsigned wrap-around. The upper bits are used
  // because the low bits of such a generator repeat quickly. The bound must not be zero.
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  // The letters leave out "t", "o" and "e", so no word can spell data_, loop_, save_, stop_ or
  // global_ in any case. The last six bytes are those with a special meaning at the start of a
  // token. Their place at the end matters, because the first byte of a word is drawn from all but
  // the last six.
  static constexpr std::string_view kWordBytes = "abcxyzDLSG0123456789.-+?()[]!%&*/:<=>@^`{|}~;'\"_$#";
  for (int round = 0; round < 40; ++round) {
    std::string body;
    struct Expected {
      std::string text;
      std::uint32_t line, column;
    };
    std::vector<Expected> expected;
    std::uint32_t line = 4;
    std::size_t line_start = 0;  // offset in `body`
    // Adds at least one blank after each word and keeps the line number and line start in step
    // with the text. Every case that adds a newline must update both, or the expected positions
    // after it would be wrong.
    const auto blank = [&] {
      switch (next(9)) {
        case 0: body += "\n"; ++line; line_start = body.size(); break;
        case 1: body += "\r\n"; ++line; line_start = body.size(); break;
        case 2: body += "\t"; break;
        // The spaces before the "#" matter: directly after a plain word it would belong to the
        // word.
        case 3: body += "  # a comment\n"; ++line; line_start = body.size(); break;
        case 4: body += std::string(1 + next(70), ' '); break;
        default: body += ' ';
      }
    };
    const std::size_t count = 500 + next(3000);
    for (std::size_t v = 0; v < count; ++v) {
      std::string word;
      if (next(12) == 0) {
        // The blanks inside the quotes check that a string isn't split there.
        word = "'a b " + std::to_string(v) + "'";
      } else {
        // One word in eight may reach 90 bytes, while the others have 1 to 6.
        const std::size_t length = next(8) == 0 ? 1 + next(90) : 1 + next(6);
        // The first byte opens nothing: no quote, comment, tag, frame code or text field.
        word += kWordBytes[next(kWordBytes.size() - 6)];
        while (word.size() < length) word += kWordBytes[next(kWordBytes.size())];
      }
      // Recorded before the word is added, while body.size() is still its start. All bytes are
      // ASCII, so the offset in the line plus one is the column.
      expected.push_back({word, line, static_cast<std::uint32_t>(body.size() - line_start + 1)});
      body += word;
      blank();
    }
    const std::string text = "data_a\nloop_\n_a.x\n" + body;
    const auto parsed = parse_cif(text, "x.cif");
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    const CifLoop& loop = std::get<CifLoop>(parsed->blocks[0].items.at(0).value);
    ASSERT_EQ(loop.values.size(), expected.size()) << round;
    for (std::size_t v = 0; v < expected.size(); ++v) {
      // Fatal, so one slip doesn't report thousands of values after it.
      ASSERT_EQ(loop.text(v), expected[v].text) << round << " value " << v;
      ASSERT_EQ(loop.values[v].line, expected[v].line) << round << " value " << v;
      ASSERT_EQ(loop.values[v].column, expected[v].column) << round << " value " << v;
    }
  }
}

// A real entry: one block, every category, the atom-site loop holding the
// 644 atoms of the entry's PDB form.
TEST(CifDocument, RealEntryReadsWhole) {
  const auto path = testing::data_file("structures/1A8O.cif");
  // Binary mode keeps line ends as they are on every platform, so the reader sees the file's own
  // bytes.
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  auto parsed = parse_cif(bytes.str(), path.string());
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  ASSERT_EQ(parsed->blocks.size(), 1u);
  EXPECT_EQ(parsed->blocks[0].name, "1A8O");
  // Points into the parsed document, which stays alive to the end of the test.
  const CifLoop* atoms = nullptr;
  for (const CifItem& item : parsed->blocks[0].items) {
    // The dot keeps out categories whose names merely begin with "_atom_site". Reading tags[0]
    // needs no check, as a loop without tags is a parse error.
    if (const auto* loop = std::get_if<CifLoop>(&item.value); loop && loop->tags[0].starts_with("_atom_site.")) {
      atoms = loop;
    }
  }
  ASSERT_NE(atoms, nullptr);
  EXPECT_EQ(atoms->row_count(), 644u);
  EXPECT_EQ(atoms->text(0), "ATOM");
  // The token scan alone sees every header, tag, keyword and value the
  // document holds.
  std::uint64_t tokens = 0;
  // A block header is one token, a pair two, and a loop its keyword plus tags and values. Frames
  // and stop_ are not counted here, so the equality below holds only for an entry that has
  // neither.
  for (const CifBlock& block : parsed->blocks) {
    ++tokens;
    for (const CifItem& item : block.items) {
      if (std::holds_alternative<CifPair>(item.value)) tokens += 2;
      if (const auto* loop = std::get_if<CifLoop>(&item.value)) tokens += 1 + loop->tags.size() + loop->values.size();
    }
  }
  EXPECT_EQ(count_cif_tokens(bytes.str(), "x.cif").value(), tokens);
}

// The scan alone reports each token fault where the parser does, and the
// eight-byte steps find a fault or a token end at every offset of a word.
TEST(CifDocument, TokenScanAloneFindsTheParsersTokenFaults) {
  // Only faults within a single token are listed. Errors in the order of tokens, such as a tag
  // without a value, are for the parser alone.
  const char* faults[] = {"data_a\n_a.b\n  'abc\n", "data_a\n_a.b \"abc", "data_a\n_a.b\n;text\nmore\n",
                          "\xef\xbb\xbf" "data_a\n", "data_a\n_a.b x\xc3\xa9\n", "data_a\n_a.b \v\n",
                          "data_a\n_a.b $x\n"};
  for (const char* text : faults) {
    auto counted = count_cif_tokens(text, "x.cif");
    ASSERT_FALSE(counted.has_value()) << text;
    // The parser's own message is the reference. Its wording is pinned by the table of faults
    // above.
    EXPECT_EQ(counted.error().message(), parse_cif(text, "x.cif").error().message()) << text;
  }
  // Lengths 0 to 16 place each token end at every offset of an eight-byte step, twice over.
  for (std::size_t pad = 0; pad < 17; ++pad) {
    const std::string word = "data_" + std::string(pad, 'w');
    const std::string spaces(pad, ' ');
    // One longer than the padding, so it is never empty and the tokens can't run together at
    // length 0.
    const std::string gap(pad + 1, ' ');
    EXPECT_EQ(count_cif_tokens(spaces + word + gap + "_a.b" + gap + "1" + spaces, "x.cif").value(), 3u) << pad;
    const std::string bad = spaces + word + "\x7f" + spaces + "\n";
    // The bad byte follows the padding, "data_" and the padding again, at offset 2 * pad + 5. The
    // column less one is that same number: 11 for a padding of 3.
    EXPECT_EQ(count_cif_tokens(bad, "x.cif").error().column, 2 * pad + 5) << pad;
    const std::string tab = word + "\t" + word + spaces + "\r\n" + spaces + "#c\n" + word;
    // Three words, with the comment between the second and third not counted.
    EXPECT_EQ(count_cif_tokens(tab, "x.cif").value(), 3u) << pad;
  }
}

// The token scan read one byte at a time: "<n> tokens", or the first
// fault's message.
std::string cif_tokens_byte_by_byte(std::string_view t) {
  // The variable wide counts the UTF-8 continuation bytes passed on the current line, so that a
  // character of several bytes is one column.
  std::size_t at = 0, line = 1, line_start = 0, wide = 0, count = 0;
  const auto column = [&] { return at - line_start + 1 - wide; };
  // Takes a column counted from 1 and prints it less one. A column of 0 stands for the line as a
  // whole and stays 0.
  const auto fault = [](const std::string& text, std::size_t l, std::size_t c) {
    return "x.cif:" + std::to_string(l) + ":" + std::to_string(c == 0 ? 0 : c - 1) + ": " + text;
  };
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // Holds whether char is signed or not: bytes from 0x80 up are either negative or above '~', and
  // both fail the test.
  const auto printable = [](char c) { return c >= '!' && c <= '~'; };
  // Must be called while at is still on the newline, because the next line starts one byte after
  // it.
  const auto new_line = [&] { ++line, line_start = at + 1, wide = 0; };
  // Moves at forward to the given offset and counts continuation bytes, those of the form
  // 10xxxxxx. Only quoted strings need this, since other tokens with such bytes are faults or end
  // on a later line.
  const auto pass_quoted = [&](std::size_t to) {
    for (; at < to; ++at) wide += (static_cast<unsigned char>(t[at]) & 0xC0) == 0x80;
  };
  while (true) {
    while (at < t.size() && (blank(t[at]) || t[at] == '#')) {
      // The newline after a comment is left for the next turn, which counts it. Wide characters in
      // a comment needn't be counted, as that newline starts the columns afresh.
      if (t[at] == '#') {
        while (at < t.size() && t[at] != '\n') ++at;
        continue;
      }
      if (t[at] == '\n') new_line();
      ++at;
    }
    if (at >= t.size()) return std::to_string(count) + " tokens";
    // Kept from the start of the token, because an unterminated text field is reported at the line
    // where it opened.
    const std::size_t token_line = line, token_column = column(), start = at;
    const char first = t[at];
    // Anywhere but in the first column a semicolon is an ordinary byte of a word.
    if (first == ';' && token_column == 1) {
      for (++at;;) {
        while (at < t.size() && t[at] != '\n') ++at;
        if (at >= t.size()) return fault("unterminated text field", token_line, 0);
        // Comes before the step past the newline, as new_line reads the offset of the newline
        // itself.
        new_line();
        // Only a semicolon that is first on its line closes the field. One further along is text.
        if (++at < t.size() && t[at] == ';') break;
      }
      ++at;
    } else if (first == '\'' || first == '"') {
      std::size_t k = at + 1;
      for (;; ++k) {
        if (k >= t.size() || t[k] == '\n') {
          // Moves to the point where the string broke off, so that the column reported is that of
          // the newline or the end of the text.
          pass_quoted(k);
          return fault(first == '\'' ? "unterminated 'string'" : "unterminated \"string\"", token_line, column());
        }
        // A quote followed by anything else is part of the string, so 'a'b' is a single token.
        if (t[k] == first && (k + 1 == t.size() || blank(t[k + 1]) || t[k + 1] == '#')) break;
      }
      pass_quoted(k + 1);
    } else if (!printable(first)) {
      return fault("unexpected non-ASCII byte outside a quoted/text value", line, column());
    } else {
      while (at < t.size() && printable(t[at])) ++at;
      // The word stopped at a byte that is neither printable nor blank. The column is that of this
      // byte, not of the word.
      if (at < t.size() && !blank(t[at])) {
        return fault("unexpected non-ASCII byte in unquoted value", token_line, column());
      }
      const std::string_view word = t.substr(start, at - start);
      // A longer word that begins with an underscore is a tag and is fine. A "$" is refused
      // whatever follows.
      if (word[0] == '$' || word == "_") {
        std::string escaped;
        // Quotes and backslashes get a backslash before them, because the message shows the word
        // in quotes.
        for (const char c : word) escaped += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        return fault("invalid unquoted CIF token \"" + escaped + "\"", token_line, token_column);
      }
    }
    // Reached only when the token was passed without a fault, so a faulty token is never counted.
    ++count;
  }
}

// Random texts of every kind of token and blank (runs longer than the scan's
// 64-byte steps among them), and the same texts with bytes replaced or cut
// short, count the tokens or report the first fault, with its line and
// column, as the byte-by-byte reading does.
TEST(CifDocument, TokenScanAgreesWithAByteByByteReading) {
  std::uint64_t state = 987654321;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % bound;
  };
  // The text field piece begins with a newline, to bring its semicolon to the first column. The
  // NUL piece needs its length given, or it would be an empty view.
  static const std::string_view kPieces[] = {
      "ATOM", "1", "-12.345", ".", "?", "_atom_site.id", "data_x", "loop_", "LOOP_", "save_f", "save_", "stop_",
      "global_", "dat_a", "abcdefg", "'a b'", "'caf\xc3\xa9 '", "\"it's\"", "'a'b'", "\n;text\nline\n;\n", "#c\n",
      "  # comment \xc3\xa9\n", "\t", "\r\n", "\n", "x.y;z", std::string_view("\0", 1),
  };
  // The bytes replacements put in, a NUL last.
  static constexpr std::string_view kReplacements("'\";\n#\v\x7f\x80\xc3 \t$_a", 15);
  // Both results are turned into one string, so a count and a fault can be compared directly. A
  // failed ASSERT leaves only this lambda, and the rounds go on. The text is printed with its
  // unprintable bytes escaped.
  const auto check = [](const std::string& text) {
    const auto counted = count_cif_tokens(text, "x.cif");
    const std::string got = counted ? std::to_string(*counted) + " tokens" : counted.error().message();
    ASSERT_EQ(got, cif_tokens_byte_by_byte(text)) << ::testing::PrintToString(text);
  };
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const std::size_t pieces = 1 + next(400);
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::size_t kind = next(100);
      if (kind < 8) {
        // A run of up to 150 equal bytes, either blanks or one long word, which crosses several
        // scan steps.
        text += std::string(1 + next(150), next(2) == 0 ? ' ' : 'w');
      } else {
        text += kPieces[next(std::size(kPieces))];
      }
      // A separator follows every piece, so the text is never empty. The replacements below need
      // that, since next can't take a bound of 0.
      text += next(3) == 0 ? "\n" : " ";
    }
    check(text);
    for (int mutation = 0; mutation < 4; ++mutation) {
      std::string changed = text;
      for (std::uint64_t k = 1 + next(3); k > 0; --k) {
        // Up to three bytes are replaced, possibly the same one twice. This can open a string,
        // split a word or break a two-byte character.
        changed[next(changed.size())] = kReplacements[next(kReplacements.size())];
      }
      check(changed);
      // The bound is one more than the size, so the cut may keep nothing, everything or any length
      // between. It is made after the replacements, so both kinds of damage can meet in one text.
      check(changed.substr(0, next(changed.size() + 1)));
    }
  }
}

}  // namespace
}  // namespace tarvex::bio
