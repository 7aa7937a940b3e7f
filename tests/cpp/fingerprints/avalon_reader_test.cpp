// The Avalon molblock reader: V2000 fields, counts, property lines and the
// line cursor; the V3000 body with its limits and count check.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "fingerprints/avalon/molblock_reader.hpp"
#include "fingerprints/avalon/reader_fields.hpp"

namespace tarvex::fingerprints::avalon {
namespace {

// Builds one atom line without its LF, so callers add "\n" themselves. Three zero coordinates fill
// columns 0 to 29, the symbol is padded to three columns from 31, and `charge_code` takes the
// three columns after the two-column " 0". A symbol of more than three characters would push the
// later fields out of their columns.
std::string v2000_atom(std::string_view symbol, int charge_code = 0) {
  char line[80];
  // A string_view need not end in a NUL, which "%s" requires, so the symbol is copied into a
  // string first. The temporary lives until the call is done.
  std::snprintf(line, sizeof line, "    0.0000    0.0000    0.0000 %-3s 0%3d  0  0  0  0  0  0  0  0  0  0",
                std::string(symbol).c_str(), charge_code);
  // The conversion to std::string copies the characters, so nothing refers to the local buffer
  // after the return.
  return line;
}

// A V2000 block: header, counts line with `atoms`/`bonds`/`lists` and
// property budget 999, then the given lines.
std::string v2000_block(int atoms, int bonds, std::string_view body, int lists = 0,
                        std::string_view budget = "999") {
  char counts[80];
  // Each count takes exactly three columns, so counts up to 999 keep the budget at columns 30 to
  // 32 and the version after it. A larger count would shift both.
  std::snprintf(counts, sizeof counts, "%3d%3d%3d  0  0  0  0  0  0  0%3s V2000", atoms, bonds, lists,
                std::string(budget).c_str());
  // The third header line is left empty. The body is appended as it is, so each of its lines
  // brings its own LF, and "M  END" is there only when the caller writes it.
  return "name\n  tarvex  0101010000\n\n" + std::string(counts) + "\n" + std::string(body);
}

// Reports a failed read with its error and the whole text, without stopping the test: gtest's
// ASSERT macros work only in functions that return void. After a failure the caller goes on with a
// default molecule.
AvalonMolecule read_ok(const std::string& text) {
  auto read = read_avalon_mol_block(text);
  EXPECT_TRUE(read) << (read ? "" : read.error()) << "\n" << text;
  return read ? std::move(*read) : AvalonMolecule{};
}

// Runs through 512 fields of three characters, three tails and both widths. The field starts at
// column 2, so a width of 2 reads columns 2 to 3 and a width of 3 reads columns 2 to 4.
TEST(AvalonReaderTest, FixedIntegerFieldsReadAsTheGeneralReader) {
  // Every field of two and three columns over blanks, digits, signs, a
  // letter and UTF-8 bytes, at the line's end or inside it, cut short or
  // followed by a continuation byte: the quick reading of blank-padded
  // digits agrees with the general reader.
  const std::string alphabet = std::string(" 07-+x") + "\xC3\xA9";
  std::size_t fields = 0;
  for (char c0 : alphabet) {
    for (char c1 : alphabet) {
      for (char c2 : alphabet) {
        // The last tail is a lone continuation byte. When c2 is "\xC3" it completes a two-byte
        // character that straddles the end of the three-column field.
        for (const std::string tail : {"", " 1", "\xA9"}) {
          const std::string line = std::string("ab") + c0 + c1 + c2 + tail;
          for (std::size_t width : {2u, 3u}) {
            // A cut of 2 leaves the field empty, 3 leaves it one column, and so on to the full
            // line. The view stops at the cut while the string goes on behind it, so a read past
            // the view's end would pick up a digit that does not belong to the field.
            for (std::size_t cut = 2; cut <= line.size(); ++cut) {
              const std::string_view view(line.data(), cut);
              EXPECT_EQ(column_integer_or_0(view, 2, 1 + width),
                        integer_or_0(column(view, 2, 1 + width)))
                  << '"' << view << '"' << " width " << width;
              ++fields;
            }
          }
        }
      }
    }
  }
  // Guards against loops that run empty and would let the test pass without a comparison.
  EXPECT_GT(fields, 1000u);
}

// Each field is tried once as the atom count and once as the bond count, with the other count at
// 0. The twins hold the same number in a different place: "  2" becomes "2  ".
TEST(AvalonReaderTest, CountsReadAsTheGeneralReader) {
  // The atom and bond counts over blanks, digits, signs and a letter: a
  // field of blank-padded digits, read on the spot, reads as its digits
  // moved to the field's start, which only the general reader takes.
  const std::string alphabet = " 012-+x";
  // Strips the field and refills it with blanks on the right, so that it stays three columns wide
  // and the counts behind it do not move. A field such as "1 2" comes back unchanged.
  const auto trimmed_left = [](const std::string& field) {
    std::string text(trim(field));
    return text + std::string(3 - text.size(), ' ');
  };
  // 222 is the largest number the alphabet can spell, so no accepted count runs out of lines. With
  // smaller counts the surplus lines stay in front of "M  END", in both twins alike.
  std::string atoms, bonds;
  for (int i = 0; i < 222; ++i) {
    atoms += v2000_atom("C") + "\n";
    bonds += "  1  1  1  0\n";
  }
  // `counts` must be exactly six characters: with the eight zero fields after it, that puts 999 at
  // columns 30 to 32.
  const auto block = [&](const std::string& counts, const std::string& body) {
    return "name\n  tarvex\n\n" + counts + "  0  0  0  0  0  0  0  0999 V2000\n" + body + "M  END\n";
  };
  std::size_t padded = 0;
  for (char c0 : alphabet) {
    for (char c1 : alphabet) {
      for (char c2 : alphabet) {
        const std::string field{c0, c1, c2}, moved = trimmed_left(field);
        // Counts the fields that really moved. A field moves when it begins with a blank but is
        // not all blank: 7 * 7 - 1 = 48 of the 343, hence the bound of 40 below.
        padded += field != moved;
        const std::pair<std::string, std::string> twins[] = {
            {block(field + "  0", atoms), block(moved + "  0", atoms)},
            {block("  0" + field, bonds), block("  0" + moved, bonds)}};
        for (const auto& [quick, general] : twins) {
          const auto a = read_avalon_mol_block(quick), b = read_avalon_mol_block(general);
          // Rejected fields are compared too: both twins must fail, and with the same message. The
          // sizes are looked at only when both were read.
          ASSERT_EQ(a.has_value(), b.has_value()) << '"' << field << '"';
          if (!a) {
            EXPECT_EQ(a.error(), b.error()) << '"' << field << '"';
            continue;
          }
          EXPECT_EQ(a->atoms.size(), b->atoms.size()) << '"' << field << '"';
          EXPECT_EQ(a->bonds.size(), b->bonds.size()) << '"' << field << '"';
        }
      }
    }
  }
  EXPECT_GT(padded, 40u);
}

// Each text fails at one place, and the message must match exactly, so a check that fires earlier
// or later than expected shows up as another message.
TEST(AvalonReaderTest, FailuresOfV2000Blocks) {
  const std::string c = v2000_atom("C") + "\n";
  struct Case {
    std::string text;
    std::string_view message;
  };
  // Close pairs pin down which check speaks. A "CHG  2" line needs four numbers but holds two, so
  // its count is refused; "CHG  1   2   1" is complete but names atom 2 of a one-atom table. In an
  // atom list, 119 is accepted as a number and fails at the symbol lookup, while 256 is refused as
  // a number.
  const Case cases[] = {
      {"", "unexpected end of MolBlock"},
      {"name\n\n\n -1  0  0  0  0  0  0  0  0  0999 V2000\n", "negative V2000 atom count"},
      {"name\n\n\n  a  0  0  0  0  0  0  0  0  0999 V2000\n", "invalid V2000 atom count"},
      {"name\n\n\n  0 -1  0  0  0  0  0  0  0  0999 V2000\n", "negative V2000 bond count"},
      {v2000_block(1, 0, "    x.0000    0.0000    0.0000 C   0  0\n"), "invalid V2000 atom x"},
      {v2000_block(2, 1, c + c + "  1  2\n"), "V2000 bond line has fewer than three fields"},
      {v2000_block(1, 0, c + "M  CHG  9  1  1  1  1  1  1  1  1  1  1  1  1  1  1  1  1  1  1\n"),
       "property line entry count exceeds its source fields"},
      {v2000_block(1, 0, c + "M  CHG  2   1   1\n"),
       "property line entry count exceeds its source fields"},
      {v2000_block(1, 0, c + "M  CHG  1   2   1\n"), "property atom index is outside the atom table"},
      {v2000_block(1, 0, c + "M  CHG\n"), "property line has no entry count"},
      {v2000_block(1, 0, c + "M  RAD  1   1   x\n"), "invalid property value"},
      {v2000_block(1, 0, c + "V    1 abc\n"), "invalid atom value"},
      {v2000_block(1, 0, c + "A  x\ntext\n"), "invalid atom-text index"},
      {v2000_block(1, 0, c + "  1 F    1 119\n", 1), "periodic-table field symbol is unavailable for atomic number 119"},
      {v2000_block(1, 0, c + "  1 F    1 256\n", 1), "invalid atom-list atomic number"},
      {v2000_block(1, 0, c + "  x F    1   6\n", 1), "invalid atom-list index"},
      {v2000_block(1, 0, c + "  1 F\n", 1), "atom list is missing element count"},
      {v2000_block(1, 0, c), "unexpected end of MolBlock"},
  };
  for (const Case& k : cases) {
    auto read = read_avalon_mol_block(k.text);
    // Stops here if a text was read after all, since a result that holds a molecule has no error
    // to compare.
    ASSERT_FALSE(read) << k.text;
    EXPECT_EQ(read.error(), k.message) << k.text;
  }
}

TEST(AvalonReaderTest, FieldsOfV2000Blocks) {
  // A header line beginning ">" with a "<" is an empty record.
  const AvalonMolecule empty = read_ok(">  <data>\n");
  EXPECT_TRUE(empty.atoms.empty());
  EXPECT_EQ(empty.program_name, "DUMMY");

  // Charge codes: 4 is a radical, others count down from 4.
  const AvalonMolecule charged =
      read_ok(v2000_block(4, 0, v2000_atom("C", 4) + "\n" + v2000_atom("C", 5) + "\n" +
                                    v2000_atom("C", 1) + "\n" + v2000_atom("C", 8) + "\nM  END\n"));
  ASSERT_EQ(charged.atoms.size(), 4u);
  // Counting down from 4 would give charge 0 for code 4 as well, so it is the radical value below
  // that shows the code was treated apart.
  EXPECT_EQ(charged.atoms[0].charge, 0);
  EXPECT_EQ(charged.atoms[0].radical, 2);
  // Code 5 gives 4 - 5 = -1, code 1 gives 3 and code 8 gives -4.
  EXPECT_EQ(charged.atoms[1].charge, -1);
  EXPECT_EQ(charged.atoms[2].charge, 3);
  EXPECT_EQ(charged.atoms[3].charge, -4);
  EXPECT_EQ(charged.version, "V2000");

  // Bond fields by line length; atom lists in reverse order of reading.
  const std::string c = v2000_atom("C") + "\n";
  const AvalonMolecule bonded = read_ok(v2000_block(
      2, 2, c + c + "  1  2  1\n  1  2  2  6\n  1 F    2   6   7\n  2 T    1   8\nM  END\n", 2));
  // The first bond line ends after its third field, so the stereo field is missing and reads as 0;
  // the second line has the fourth field.
  EXPECT_EQ(bonded.bonds[0].stereo_symbol, 0);
  EXPECT_EQ(bonded.bonds[1].bond_type, 2);
  EXPECT_EQ(bonded.bonds[1].stereo_symbol, 6);
  ASSERT_EQ(bonded.atom_lists.size(), 2u);
  // The list for atom 2 was read last and so stands first. "T" marks an exclusion list and "F" an
  // inclusion list, whose numbers 6 and 7 come out as "C,N".
  EXPECT_EQ(bonded.atom_lists[0].atom, 2);
  EXPECT_FALSE(bonded.atom_lists[0].is_inclusion_list);
  EXPECT_EQ(bonded.atom_lists[1].symbols, "C,N");
  EXPECT_TRUE(bonded.atom_lists[1].is_inclusion_list);

  // Isotopes in the table become mass differences, others stay lines;
  // atom texts go to "R" atoms only.
  const AvalonMolecule props = read_ok(v2000_block(
      4, 0,
      c + v2000_atom("R") + "\n" + v2000_atom("C") + "\n" + v2000_atom("Na") + "\n" +
          "M  ISO  2   3  13   4  13\nM  ISO  1   3  15\nA    2\nlabel\nA    3\nother\n"
          "V    1 2.5\nM  STY  1   1 SUP\nM  ZZZ keep\nM  END\nM  CHG  1   1   1\n"));
  // Mass 13 on a carbon becomes 13 - 12 = 1. The later "ISO" line with mass 15 for the same atom
  // does not change it.
  EXPECT_EQ(props.atoms[2].mass_difference, 1);
  // Atom 2 is the "R" atom and takes the label. Atom 3 is a carbon, so its "A" line and the text
  // line after it are both kept as property lines.
  EXPECT_EQ(props.atoms[1].atom_text, "label");
  EXPECT_EQ(props.atoms[0].atom_value, 2.5f);
  EXPECT_EQ(props.atoms[0].charge, 0);  // after "M  END"
  // The kept lines stay in input order. The two-entry "ISO" line is split: its carbon entry is
  // used up, and the sodium entry is written again as a line with a count of 1. The "STY" line is
  // not kept.
  EXPECT_EQ(props.property_lines,
            (std::vector<std::string>{"M  ISO  1   4  13", "M  ISO  1   3  15", "A    3", "other",
                                      "M  ZZZ keep"}));

  // Without a property budget the reader stops after the S-text block.
  const AvalonMolecule unbudgeted =
      read_ok(v2000_block(1, 0, c + "M  CHG  1   1   1\n", 0, "  0"));
  // The "CHG" line is never applied, and the missing "M  END" is no error here, whereas the same
  // kind of block with budget 999 fails with an unexpected end.
  EXPECT_EQ(unbudgeted.atoms[0].charge, 0);

  // S-text entries, and short header lines.
  const AvalonMolecule texts = read_ok(
      "name\n  tarvex  0101010000\n\n  0  0  0  0  0  1  0  0  0  0999 V2000\n\nhello\nM  END\n");
  // The sixth count announces one entry, which takes two lines: a coordinate line, empty here and
  // read as zeros, and the text.
  ASSERT_EQ(texts.stext.size(), 1u);
  EXPECT_EQ(texts.stext[0].text, "hello");
  EXPECT_EQ(texts.stext[0].x, 0.0f);
  const AvalonMolecule short_two = read_ok("n\n  12345678901234567\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n");
  // The second header line has 19 characters and ends before the dimension code at columns 20 and
  // 21, so the default is used.
  EXPECT_EQ(short_two.dimensionality, "2D");
  EXPECT_EQ(read_ok("n\nab\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n").program_name, "DUMMY");
}

// With both counts at 999 the line begins "999999", with no blank between the fields, so they can
// be told apart only by column.
TEST(AvalonReaderTest, CountsOf999AreRead) {
  std::string body;
  for (int i = 0; i < 999; ++i) body += v2000_atom("C") + "\n";
  for (int i = 0; i < 999; ++i) body += "  1  2  1\n";
  const AvalonMolecule big = read_ok(v2000_block(999, 999, body + "M  END\n"));
  EXPECT_EQ(big.atoms.size(), 999u);
  EXPECT_EQ(big.bonds.size(), 999u);
}

TEST(AvalonReaderTest, LinesEndAtLfCrOrCrLfAndLongLinesAreCut) {
  const std::string long_line(5000, 'x');
  const std::string text = "a\rb\r\nc\n" + long_line + "\nd";
  AvalonLineReader lines(text);
  EXPECT_EQ(lines.next(), "a");
  EXPECT_EQ(lines.next(), "b");
  // "c" directly after "b" shows that CR LF ends one line; taken as two line ends, it would give
  // an empty line in between.
  EXPECT_EQ(lines.next(), "c");
  // The 5000 characters come back in two pieces, 4001 + 999, and nothing is lost at the cut.
  EXPECT_EQ(lines.next()->size(), 4001u);
  EXPECT_EQ(lines.next()->size(), 999u);
  EXPECT_EQ(lines.next(), "d");
  EXPECT_FALSE(lines.next());
  // A cut inside a character ends the input.
  const std::string accented = std::string(4000, 'x') + "\xC3\xA9" + "\nmore\n";
  AvalonLineReader split(accented);
  // The two-byte character sits at bytes 4000 and 4001, so a cut after 4001 bytes would split it.
  // The very first call already returns nothing, although more text follows.
  EXPECT_FALSE(split.next());
}

TEST(AvalonReaderTest, LfAndCrLfTextsGiveTheSameLines) {
  // Text without any CR takes a shorter road to each line's end.
  const std::string long_line(5000, 'x');
  // Covers empty lines, a last line without LF, empty input, a line longer than the cut, and one
  // of exactly 4001 characters whose LF comes right at the cut.
  const std::string texts[] = {"a\n\nb\n", "a\nb", long_line + "\nd\n", "\n", "",
                               std::string(4001, 'y') + "\n"};
  for (const std::string& text : texts) {
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    AvalonLineReader lf(text), cr_lf(crlf);
    for (int line = 0;; ++line) {
      const auto a = lf.next(), b = cr_lf.next();
      // Compares the optionals themselves, so both readers must also run out of lines at the same
      // call. The loop has no other end than that.
      ASSERT_EQ(a, b) << "line " << line << " of " << text.substr(0, 12);
      if (!a) break;
    }
  }
}

TEST(AvalonReaderTest, WrittenLinesReadAheadEndAtTheirLineEnds) {
  // Lines laid out as the writer writes them are read from the bytes ahead;
  // a shorter line whose LF falls in the symbol columns, followed by one that
  // would complete a written atom line, must still read as two lines. The
  // CR LF twin of each text takes the general road: both must agree.
  const std::string c = v2000_atom("C") + "\n";
  // The first line ends at column 31, the first symbol column. Joined with the second line it has
  // the length of one written atom line, with "\nCl" in the place of the symbol.
  const std::string cut =
      "    0.0000    0.0000    0.0000 \nCl 0  0  0  0  0  0  0  0  0  0  0  0\n";
  // Some blocks are meant to fail: in the fourth, the bond line "  1  2" is too short, and the "
  // 1" on the next line must not be taken as its third field. Others name atoms outside the table,
  // such as 123. The test does not say which texts are accepted, only that both roads give the
  // same result.
  const std::string texts[] = {
      v2000_block(2, 1, c + c + "  1  2  1  0\nM  END\n"),
      v2000_block(2, 0, cut + "M  END\n"),
      v2000_block(3, 0, c + cut + "M  END\n"),
      v2000_block(2, 1, c + c + "  1  2\n  1\nM  END\n"),
      // Symbols and fields off the most common shape, a run of written bond
      // lines broken by other lines, and a last bond line without its LF.
      v2000_block(6, 0,
                  v2000_atom("Cl") + "\n" + v2000_atom("Na", 3) + "\n" + v2000_atom("c") + "\n" +
                      v2000_atom("") + "\n" + v2000_atom("C1") + "\n" +
                      "    0.0000    0.0000    0.0000  C -1  4  0  0  0  0  0  0  0  0  0  0\n" +
                      "M  END\n"),
      v2000_block(3, 4,
                  c + c + c + " 12  3  2  0\n  2  3  1\n  3 1   1  0\n123  1  1  6\nM  END\n"),
      v2000_block(2, 2, c + c + "  1  2  1  0\n  2  1  2  1"),
  };
  for (const std::string& text : texts) {
    std::string crlf;
    for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    const auto lf = read_avalon_mol_block(text), general = read_avalon_mol_block(crlf);
    ASSERT_EQ(lf.has_value(), general.has_value()) << text;
    if (!lf) {
      // The roads must also agree on the reason for a failure.
      EXPECT_EQ(lf.error(), general.error()) << text;
      continue;
    }
    ASSERT_EQ(lf->atoms.size(), general->atoms.size()) << text;
    for (std::size_t a = 0; a < lf->atoms.size(); ++a) {
      EXPECT_EQ(lf->atoms[a].symbol, general->atoms[a].symbol) << text;
      EXPECT_EQ(lf->atoms[a].mass_difference, general->atoms[a].mass_difference) << text;
      EXPECT_EQ(lf->atoms[a].charge, general->atoms[a].charge) << text;
      EXPECT_EQ(lf->atoms[a].radical, general->atoms[a].radical) << text;
    }
    ASSERT_EQ(lf->bonds.size(), general->bonds.size()) << text;
    for (std::size_t b = 0; b < lf->bonds.size(); ++b) {
      EXPECT_EQ(lf->bonds[b].atoms[0], general->bonds[b].atoms[0]) << text;
      EXPECT_EQ(lf->bonds[b].atoms[1], general->bonds[b].atoms[1]) << text;
      EXPECT_EQ(lf->bonds[b].bond_type, general->bonds[b].bond_type) << text;
      EXPECT_EQ(lf->bonds[b].stereo_symbol, general->bonds[b].stereo_symbol) << text;
    }
  }
}

// Wraps the given lines in a V3000 body. Empty `counts` leaves out the COUNTS line and empty
// `bonds` the whole bond block; each line passed in must end with its own LF.
std::string v3000_block(std::string_view counts, std::string_view atoms, std::string_view bonds = "") {
  std::string text = "name\n  tarvex\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n";
  if (!counts.empty()) text += "M  V30 COUNTS " + std::string(counts) + "\n";
  text += "M  V30 BEGIN ATOM\n" + std::string(atoms) + "M  V30 END ATOM\n";
  if (!bonds.empty()) text += "M  V30 BEGIN BOND\n" + std::string(bonds) + "M  V30 END BOND\n";
  return text + "M  V30 END CTAB\nM  END\n";
}

TEST(AvalonReaderTest, V3000Bodies) {
  const std::string two = "M  V30 1 C 0 0 0 0\nM  V30 2 O 0 0 0 0\n";
  struct Case {
    std::string text;
    std::string_view message;
  };
  // The tokens explain some messages. In "NOT [C,N,O]" the blank makes "NOT" the symbol, so the
  // list lands where x is expected. "END ATOM " with a trailing blank does not end the block and
  // is read as an atom line with too few arguments.
  const Case failures[] = {
      {v3000_block("", two), "V3000 parsed atom or bond count differs from COUNTS"},
      {v3000_block("3 0 0 0 0", two), "V3000 parsed atom or bond count differs from COUNTS"},
      {v3000_block("2 0 0 0", two), "V3000 COUNTS has fewer than five fields"},
      {v3000_block("-3 0 0 0 0", two), "invalid V3000 atom count"},
      {v3000_block("1 0 0 0 0", "M  V30 1 NOT [C,N,O] 0 0 0 0\n"), "invalid V3000 atom x"},
      {v3000_block("1 0 0 0 0", "M  V30 1 C 0 0 0\n"), "incorrect number of arguments on V3000 atom line"},
      {v3000_block("1 0 0 0 0", "M  V30 1 C 0 0 0 0 CHG=x\n"), "invalid V3000 atom charge"},
      {v3000_block("1 0 0 0 0", "M  V30 1 C 0 0 0 0 " + std::string(20, 'Z') + "\n"),
       "V3000 atom property exceeds Avalon's source buffer capacity"},
      {v3000_block("2 1 0 0 0", two, "M  V30 1 1 1\n"), "incorrect number of arguments on V3000 bond line"},
      {v3000_block("2 1 0 0 0", two, "M  V30 1 x 1 2\n"), "invalid V3000 bond type"},
      {"name\n\n\n  0  0  0     0  0            999 V3000\nM  V30 COUNTS 1 0 0 0 0\nM  V30 BEGIN ATOM\n"
       "M  V30 1 C 0 0 0 0\nM  V30 END ATOM \nM  END\n",
       "incorrect number of arguments on V3000 atom line"},
      {"name\n\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN ATOM\n", "unexpected end of MolBlock"},
  };
  for (const Case& k : failures) {
    auto read = read_avalon_mol_block(k.text);
    ASSERT_FALSE(read) << k.text;
    EXPECT_EQ(read.error(), k.message) << k.text;
  }

  // The last atom ends in a 25-character word that is accepted behind eleven other properties,
  // although a 20-character word as the first property fails above.
  const AvalonMolecule m = read_ok(v3000_block(
      "7 1 0 0 1",
      "M  V30 1 [C,N,O] 0 0 0 0\nM  V30 2 NOT[C,N,O] 0 0 0 0\nM  V30 3 Unknown 0 0 0 0\n"
      "M  V30 4 Ca 1.5 -2 0 3 CHG=2\nM  V30 5 C 0 0 0 0 MASS=13\nM  V30 6 C 0 0 0 0 MASS=12.5\n"
      "M  V30 7 C 0 0 0 0 MASS=11 A B C D E F G H I J " + std::string(25, 'Z') + "\n",
      "M  V30 1 2 1 2 CFG=3\n"));
  ASSERT_EQ(m.atoms.size(), 7u);
  // A V3000 body still reports "V2000" as its version.
  EXPECT_EQ(m.version, "V2000");
  EXPECT_EQ(m.chiral_flag, 1);
  // Both list atoms get the symbol "L"; their elements go to `atom_lists`, where the later atom
  // again comes first.
  EXPECT_EQ(m.atoms[0].symbol, "L");
  EXPECT_EQ(m.atoms[1].symbol, "L");
  // A symbol longer than three characters is cut to three.
  EXPECT_EQ(m.atoms[2].symbol, "Unk");
  EXPECT_EQ(m.atoms[3].symbol, "Ca");
  EXPECT_EQ(m.atoms[3].charge, 2);
  // The number after x, y and z is the mapping: "1.5 -2 0 3" gives y = -2 and mapping 3.
  EXPECT_EQ(m.atoms[3].mapping, 3);
  EXPECT_EQ(m.atoms[3].y, -2.0f);
  // The difference is taken from carbon's 12: 13 gives 1 and 11 gives -1, while 12.5, not a whole
  // number, leaves it at 0.
  EXPECT_EQ(m.atoms[4].mass_difference, 1);
  EXPECT_EQ(m.atoms[5].mass_difference, 0);
  EXPECT_EQ(m.atoms[6].mass_difference, -1);
  ASSERT_EQ(m.atom_lists.size(), 2u);
  EXPECT_EQ(m.atom_lists[0].atom, 2);
  EXPECT_FALSE(m.atom_lists[0].is_inclusion_list);
  EXPECT_EQ(m.atom_lists[1].symbols, "C,N,O");
  EXPECT_TRUE(m.atom_lists[1].is_inclusion_list);
  ASSERT_EQ(m.bonds.size(), 1u);
  EXPECT_EQ(m.bonds[0].bond_type, 2);
  // CFG=3 on the bond line does not reach the stereo symbol.
  EXPECT_EQ(m.bonds[0].stereo_symbol, 0);
  EXPECT_TRUE(m.property_lines.empty() && m.stext.empty());
}

}  // namespace
}  // namespace tarvex::fingerprints::avalon

namespace tarvex::fingerprints::avalon {
namespace {

// Zeros take a short road past the float conversion: they must read as the
// conversion would, sign included, and malformed zeros must still fail.
TEST(AvalonReaderTest, FloatFieldsWithAndWithoutConversion) {
  // An empty `value` means the text must be rejected. `negative_zero` is needed because 0.0f and
  // -0.0f compare equal, so the value alone cannot state the expected sign.
  struct Case {
    std::string_view text;
    std::optional<float> value;
    bool negative_zero = false;
  };
  const Case cases[] = {
      {"0.0000", 0.0f},  {"-0.0000", 0.0f, true}, {"+0", 0.0f},   {".0", 0.0f},
      {"00.", 0.0f},     {"0e5", 0.0f},           {"1.5000", 1.5f}, {"-0.0001", -0.0001f},
      {".", std::nullopt}, {"0.0.0", std::nullopt}, {"0x", std::nullopt}, {"-", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<float> read = parse_float(c.text);
    ASSERT_EQ(read.has_value(), c.value.has_value()) << c.text;
    if (!read) continue;
    EXPECT_EQ(*read, *c.value) << c.text;
    // The sign bit is set for "-0.0000" through the flag and for "-0.0001" through its value; "+0"
    // and the other zeros must leave it clear.
    EXPECT_EQ(std::signbit(*read), c.negative_zero || *c.value < 0) << c.text;
  }
}

}  // namespace
}  // namespace tarvex::fingerprints::avalon
