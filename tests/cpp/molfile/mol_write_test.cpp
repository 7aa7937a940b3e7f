// The molblock writer's own rules: number formatting, SD data fields, the
// switch to V3000, property lines, stereo collections, substance-group
// lines and the coordinate choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/values/property_string.hpp"
#include "model/element.hpp"
#include "molfile/mol_write.hpp"
#include "molfile/mol_write_lines.hpp"
#include "molfile/mol_write_sgroups.hpp"
#include "molfile/sgroups.hpp"
#include "molfile_test_support.hpp"
#include "ops/molfile_op.hpp"

namespace tarvex::molfile::testing {
namespace {

// Parses with the default SMILES options. A text that does not parse is reported as a non-fatal
// failure that quotes the SMILES, and a molecule with no atoms comes back, so the calling test
// runs on and may fail again further down.
ops::Molecule smiles_molecule(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, smiles::SmilesParseParams{});
  if (!molecule) {
    ADD_FAILURE() << smiles << ": " << molecule.error().message();
    return ops::molecule_from_parts({}, {}, {});
  }
  // The dereferenced result is an lvalue, so a plain return would copy the whole molecule; the
  // move takes it out of the result object, which ends here anyway.
  return std::move(*molecule);
}

// Splits at line feeds only, so a carriage return stays at the end of its line. A final line feed
// adds no empty last entry: "a\nb\n" gives two lines. The tests rely on this when they index a
// block: entry 3 is the counts line, entry 4 the first atom line of a V2000 block, and the last
// entry "M  END".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// For blocks that are expected to be written. The error is read only when the expectation fails,
// because gtest evaluates the streamed message on that path alone, and the caller then gets an
// empty string. Tests that expect a refusal call molecule_to_mol_block themselves.
std::string write(const ops::Molecule& molecule, MolBlockWriteParams params = {}) {
  auto text = ops::molecule_to_mol_block(molecule, params);
  EXPECT_TRUE(text) << text.error().message();
  return text ? *text : std::string();
}

// Compares append_exact_fixed with std::to_chars, which rounds by the exact binary value of the
// double. The generator has a fixed seed, so a failing value turns up again at the same step.
TEST(MolWrite, FixedNumbersAgreeWithExactConversion) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> wide(-120000.0, 120000.0);
  // Beyond 2^32 units of the last decimal only the exact conversion is right.
  std::uniform_real_distribution<double> huge(-2e9, 2e9);
  // For k = 3 the value is (3 + 0.5) / 1e4 = 0.00035, in decimal halfway between 0.0003 and
  // 0.0004. The nearest double may lie slightly to either side, and that side decides the fourth
  // decimal, so scaling and rounding in floating point can go wrong here.
  std::uniform_int_distribution<int> ties(-2000000, 2000000);
  for (int i = 0; i < 200000; ++i) {
    // Random values and exact ties of the last digit (k + 0.5 units).
    const double value = i % 3 == 0 ? wide(random) : i % 3 == 1 ? (ties(random) + 0.5) / 1e4
                                                                : huge(random);
    for (const int decimals : {0, 1, 3, 4, 6, 8, 9}) {
      // The largest finite double has 309 digits before the point; with a sign, the point and nine
      // decimals that makes 320 characters, so to_chars cannot run out of room.
      char expected[400];
      // to_chars writes no terminating zero. The returned end pointer is therefore needed to build
      // the expected string from the range.
      const auto end = std::to_chars(expected, expected + sizeof expected, value,
                                     std::chars_format::fixed, decimals).ptr;
      std::string actual;
      // Width 0 asks for no padding, which to_chars does not produce either. A negative value that
      // rounds to zero keeps its sign here: -0.00035 with three decimals must give "-0.000", as
      // to_chars writes it.
      write_detail::append_exact_fixed(actual, value, decimals, 0);
      ASSERT_EQ(actual, std::string(expected, end)) << value << " " << decimals;
    }
  }
  std::string zero;
  // Unlike the exact function, append_fixed drops the sign of a value that rounds to zero. The six
  // characters of "0.0000" are then padded on the left with four blanks to fill the ten columns.
  write_detail::append_fixed(zero, -0.00001, 4, 10);
  EXPECT_EQ(zero, "    0.0000");
}

// The line writer gives the same text as the field functions, over random
// runs of fields long enough to fill and flush its buffer many times.
TEST(MolWrite, LineWriterAgreesWithFieldFunctions) {
  // Each step draws one of seven kinds of field, adds it to expected through the free functions or
  // plain string calls, and adds it to actual through the writer. Both sides must use the same
  // drawn values, so every random number that goes into a field is taken once and stored first.
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> kind(0, 6);
  std::uniform_real_distribution<double> coordinate(-12000.0, 120000.0);
  std::uniform_int_distribution<std::int64_t> number(-5000, 5000);
  std::uniform_int_distribution<std::size_t> width(0, 12);
  std::uniform_int_distribution<int> decimals(0, 10);
  // Values near the limits of a fast conversion: zeros of both signs, values that round to zero or
  // carry into a new digit (9.99995 lies next to 10.0000), and values without digits. With six
  // decimals 4294.967295 is 4294967295 units of the last place, which is 2^32 - 1.
  const std::vector<double> edges = {0.0,        -0.0,    0.00004,  -0.00005, 0.5,
                                     -0.5,       1e9,     -1e9,     999999999.99999, 4294967295.5,
                                     4294.967295, 1e-300, 9.99995,  std::nan(""), -INFINITY,
                                     123456.5e-4};
  const std::string long_text(700, 'x');
  for (int run = 0; run < 300; ++run) {
    // Both strings start with text already in them, so the writer has to append to its target and
    // count those four characters in its position.
    std::string expected = "head";
    std::string actual = "head";
    {
      // The inner scope ends the writer's life before actual is compared below. Whatever it still
      // holds in its buffer has to reach the string by then, or the end of the run would be
      // missing.
      write_detail::LineWriter line(actual);
      for (int step = 0; step < 400; ++step) {
        const std::size_t w = width(random);
        switch (kind(random)) {
          case 0: {
            // Every seventh step takes an edge value. There are 16 of them and 7 shares no factor
            // with 16, so the index moves through the whole list: step 7 takes entry 7, step 14
            // entry 14 (minus infinity) and step 21 entry 5.
            const double v = step % 7 == 0 ? edges[static_cast<std::size_t>(step) % edges.size()]
                                           : coordinate(random);
            // Four decimals is the atom block's own format and is used on most steps; every fifth
            // step draws between 0 and 10 instead.
            const int d = step % 5 == 0 ? decimals(random) : 4;
            write_detail::append_fixed(expected, v, d, w);
            line.fixed(v, d, w);
            break;
          }
          case 1: {
            const double v = edges[static_cast<std::size_t>(step) % edges.size()];
            const int d = decimals(random);
            write_detail::append_exact_fixed(expected, v, d, w);
            line.exact_fixed(v, d, w);
            break;
          }
          case 2: {
            const std::int64_t v = number(random);
            write_detail::append_int(expected, v, w);
            line.integer(v, w);
            break;
          }
          case 3: {
            // No padding, two and three columns: the table and the general
            // path.
            const std::uint32_t divisor = step % 2 == 0 ? 4 : 40;
            // The shift makes the number 0 to 10000. Divided by 4 it reaches 2500, which is wider
            // than the two or three columns asked for; divided by 40 it stays at 250 or below.
            const auto v = static_cast<std::uint32_t>(number(random) + 5000) / divisor;
            const std::size_t columns = step % 3 == 0 ? 2 : step % 3 == 1 ? 3 : 0;
            write_detail::append_int(expected, v, columns);
            line.integer(v, columns);
            break;
          }
          case 4: {
            // The length grows with the square of w, from nothing to 5 * 144 = 720. substr cuts
            // that to the 700 characters there are, so the largest request is valid too.
            const std::string_view text = std::string_view(long_text).substr(0, w * w * 5);
            expected.append(text);
            line.put(text);
            break;
          }
          case 5:
            // Up to 12 * 60 = 720 blanks in one call, and none at all for w = 0.
            expected.append(w * 60, ' ');
            line.blanks(w * 60);
            break;
          default: {
            // A line cut back to its first columns, as the atom line is.
            const std::size_t start = line.position();
            // Five characters and a three-column number make at least eight, so cutting to seven
            // shortens the text even when no filler follows. For step 42 the full text starts " 0
            // 0 42" and " 0  0 4" is left.
            line.put(" 0  0");
            line.integer(step, 3);
            line.put(std::string_view(long_text).substr(0, w * 40));
            line.truncate(start + 7);
            std::string full = " 0  0";
            write_detail::append_int(full, step, 3);
            expected.append(full.substr(0, 7));
            break;
          }
        }
        // The position is checked after every step, while part of the text may still be in the
        // writer's buffer. It therefore has to count the initial text, the flushed text and the
        // buffered text together, and go back after a truncate.
        ASSERT_EQ(line.position(), expected.size()) << run << " " << step;
      }
    }
    ASSERT_EQ(actual, expected) << run;
  }
}

// The padded symbol rows of the atom block agree with the symbol of every
// atomic number; numbers without an element have none.
TEST(MolWrite, ElementSymbolColumns) {
  // The loop runs past 255 on purpose of the table lookup, which takes a 32-bit number. The atom's
  // own field has eight bits, so 257 would become 1 there; the early continue keeps such a wrapped
  // atom from being used.
  for (std::uint32_t z = 0; z <= 300; ++z) {
    const char* columns = write_detail::element_symbol_columns(z);
    model::Atom atom;
    atom.atomic_number = static_cast<std::uint8_t>(z);
    if (z == 0 || z > model::Element::max_atomic_number) {
      EXPECT_EQ(columns, nullptr) << z;
      continue;
    }
    ASSERT_NE(columns, nullptr) << z;
    // The second argument asks for the padded form, which must be exactly the three characters
    // that the table row holds.
    auto symbol = mol_block_atom_symbol(atom, true, nullptr);
    ASSERT_TRUE(symbol) << z;
    // The string is built from a pointer and a length, so the comparison does not need a
    // terminating zero after the three columns.
    EXPECT_EQ(std::string(columns, 3), *symbol) << z;
    std::string scratch;
    // The same symbol without padding, obtained in two ways. The scratch string is declared
    // outside the call so that it lives as long as the result that is compared.
    auto bare = write_detail::atom_symbol_view(atom, nullptr, false, scratch);
    ASSERT_TRUE(bare) << z;
    EXPECT_EQ(*bare, *mol_block_atom_symbol(atom, false, nullptr)) << z;
  }
}

// The quick test before the full pass over an atom's keys lets every key
// the lines write through, alone or beside others, and few keys besides.
TEST(MolWrite, AtomWriteKeysPassTheQuickTest) {
  const std::vector<std::string> written = {"molRxnRole",   "molFileValue",   "molFileAlias",
                                            "_MolFile_PXA", "_MolFileRLabel", "molRxnComponent"};
  // Near misses for a test that looks only at parts of a key. "_MolFileRLabelX" starts with a
  // written key and is 15 characters long like "molRxnComponent"; "molAtomMapNumber" shares the
  // "mol" start, and "m" is shorter than that start.
  const std::vector<std::string> others = {"_CIPRank", "_ChiralAtomRank", "molStereoCare",
                                           "molAtomMapNumber", "m", "_MolFileRLabelX"};
  const auto store_of = [](const std::vector<std::string>& keys) {
    model::PropertyStore store;
    for (const std::string& key : keys) {
      // The value is the integer 1 for every key, even for those that hold texts elsewhere,
      // because both functions under test have to decide by key alone. A false result from insert
      // would mean that the key did not go in.
      EXPECT_TRUE(store.insert(model::PropertyText(key), model::PropertyValue::int32(1)));
    }
    return store;
  };
  // The quick test may let a few harmless keys through in general, but it has to turn these six
  // away; otherwise the full pass would run for atoms that have nothing to write.
  EXPECT_FALSE(write_detail::may_hold_atom_write_keys(store_of(others)));
  EXPECT_TRUE(write_detail::atom_write_keys(store_of(others)).empty());
  for (const std::string& key : written) {
    std::vector<std::string> keys = others;
    // The written key comes after six others, so a test that gave up after the first keys would
    // miss it. A miss would be the costly mistake: the full pass would be skipped and the atom's
    // line lost from the block.
    keys.push_back(key);
    const model::PropertyStore store = store_of(keys);
    EXPECT_TRUE(write_detail::may_hold_atom_write_keys(store)) << key;
    EXPECT_FALSE(write_detail::atom_write_keys(store).empty()) << key;
  }
}

// Checks the exact text of the data fields first and then the refusals. A field is a header line,
// the value and one blank line, and "$$$$" closes the record even when there are no fields.
TEST(MolWrite, SdDataFields) {
  using Fields = std::vector<std::pair<model::PropertyText, model::PropertyText>>;
  EXPECT_EQ(append_sd_data_fields("M  END\n", Fields{}), "M  END\n$$$$\n");
  EXPECT_EQ(append_sd_data_fields("", Fields{{"A", "1"}}), ">  <A>  \n1\n\n$$$$\n");
  // An empty value still takes a line of its own, so two line feeds follow the header of E: one
  // for the empty value and one for the blank line that ends the field.
  EXPECT_EQ(append_sd_data_fields("", Fields{{"A", "x\ny"}, {"E", ""}}),
            ">  <A>  \nx\ny\n\n>  <E>  \n\n\n$$$$\n");
  // "$$$" or a "$$$$" inside a line ends nothing.
  EXPECT_EQ(append_sd_data_fields("", Fields{{"I", "$$$\ny $$$$"}}),
            ">  <I>  \n$$$\ny $$$$\n\n$$$$\n");
  // A record that would not read back as written is refused, naming the
  // line and why; a block line beginning with "$$$$" included.
  const std::string fields = "MOL/SDF value of the data field <F> at index 1 cannot be written: ";
  const std::string ends = "which would end the SD record there";
  const std::vector<std::tuple<std::string, Fields, std::string>> refused = {
      {"", {{"A", "1"}, {"", "1"}},
       "MOL/SDF name of the data field at index 1 cannot be written: it is empty, and a data "
       "header without a name reads back as no field"},
      {"", {{"A\nB", "1"}},
       "MOL/SDF name of the data field at index 0 cannot be written: it holds a line feed, "
       "which would end the header line there"},
      {"", {{"A", "1"}, {"F", "x\n\ny"}}, fields + "its line 2 is empty, which ends the value"},
      {"", {{"A", "1"}, {"F", "x\n"}}, fields + "it ends with a line feed, which reading drops"},
      {"", {{"A", "1"}, {"F", "x\r\n\r\ny"}},
       fields + "its line 1 ends with a carriage return, which reading drops"},
      {"", {{"A", "1"}, {"F", "x\n\r \ny"}},
       fields + "its line 2 holds only white space after a carriage return, which ends the value"},
      {"", {{"A", "1"}, {"F", "x\n$$$$ y"}}, fields + "its line 2 begins with \"$$$$\", " + ends},
      {"$$$$\n\n\n  0  0  0  0  0  0  0  0  0  0999 V2000\nM  END\n", {},
       "MOL/SDF title line cannot be written: it begins with \"$$$$\", " + ends},
      {"t\n$$$$ x\n\n", {},
       "MOL/SDF program line cannot be written: it begins with \"$$$$\", " + ends},
      {"t\n\n$$$$\n", {},
       "MOL/SDF comment line cannot be written: it begins with \"$$$$\", " + ends},
      {"t\n\n\ncounts\nA    1\n$$$$\nM  END\n", {},
       "MOL/SDF line 6 of the molblock cannot be written: it begins with \"$$$$\", " + ends},
  };
  for (const auto& [block, given, message] : refused) {
    auto written = append_sd_data_fields(block, given);
    // The written text is streamed only if the call succeeds by mistake, and the assertion then
    // stops the test before error() is read from a result that has none.
    ASSERT_FALSE(written.has_value()) << *written;
    EXPECT_EQ(written.error().variant_name(), "UnwritableText");
    EXPECT_EQ(written.error().message(), message);
  }
}

// The header lines and the V2000 lines of a text take it whole or refuse
// it, naming the line.
TEST(MolWrite, TextLinesThatWouldNotReadBackAreRefused) {
  // The three atoms serve as a sound base. Each case changes one text in a copy of it, so the
  // refusal can only come from that text.
  const ops::Molecule ethanol = smiles_molecule("CCO");
  MolBlockWriteParams flat;
  flat.include_coordinates = false;
  // Rebuilds the molecule with the given topology and properties and returns the error message.
  // The word "written" stands for success, so a text that is wrongly accepted shows up as a plain
  // mismatch of strings.
  const auto refusal = [&](const model::TopologyBlock& topology,
                           const model::MoleculeProperties& properties) {
    auto written = ops::molecule_to_mol_block(
        ops::molecule_from_parts(topology, ethanol.coordinates(), properties), flat);
    return written ? std::string("written") : written.error().message();
  };
  const std::string feed =
      " cannot be written: it holds a line feed, which would end the line there";
  const std::string cr = " cannot be written: it ends with a carriage return, which reading drops";
  model::MoleculeProperties named = ethanol.properties();
  named.name = model::PropertyText("a\nb");
  EXPECT_EQ(refusal(ethanol.topology(), named), "MOL/SDF title line" + feed);
  // Two different properties supply the program line, so both have to be checked for it.
  for (const auto& [key, line] : {std::pair{"_MolFileInfo", "program line"},
                                  std::pair{"_MolFileInfoLine", "program line"},
                                  std::pair{"_MolFileComments", "comment line"}}) {
    // A fresh copy for each key; with a shared one the text of an earlier key would still be there
    // and could cause the refusal instead.
    model::MoleculeProperties properties = ethanol.properties();
    ASSERT_TRUE(properties.props.insert(model::PropertyText(key),
                                        model::PropertyValue::string(model::PropertyText("x\r"))));
    EXPECT_EQ(refusal(ethanol.topology(), properties), "MOL/SDF " + std::string(line) + cr);
  }
  for (const auto& [key, line] : {std::pair{"molFileAlias", "alias"},
                                  std::pair{"molFileValue", "value"},
                                  std::pair{"_MolFile_PXA", "PXA"}}) {
    // Atom 2 counts from zero and is the oxygen. The message uses the same zero-based number,
    // although the lines of the block count atoms from one.
    model::TopologyBlock topology = ethanol.topology();
    ASSERT_TRUE(topology.atoms[2].body.props.insert(
        model::PropertyText(key), model::PropertyValue::string(model::PropertyText("x\ny"))));
    EXPECT_EQ(refusal(topology, ethanol.properties()),
              "MOL/SDF " + std::string(line) + " line of atom 2" + feed);
  }
}

TEST(MolWrite, V2000RangeAndSwitchToV3000) {
  using Row = std::array<double, 3>;
  // The coordinate field has ten columns with four decimals. 99999.9999 and -9999.9999 fill it
  // exactly, while 100000.0000 and -10000.0000 need eleven characters and would push the rest of
  // the line out of place. The lower limit is nearer to zero because the sign takes a column.
  EXPECT_FALSE(coordinates_exceed_v2000_range(std::vector<Row>{{99999.9999, -9999.9999, 0}}));
  EXPECT_TRUE(coordinates_exceed_v2000_range(std::vector<Row>{{100000.0, 0, 0}}));
  EXPECT_TRUE(coordinates_exceed_v2000_range(std::vector<Row>{{0, -10000.0, 0}}));
  // NaN is neither above nor below a limit, so it does not cause a switch to V3000.
  EXPECT_FALSE(coordinates_exceed_v2000_range(std::vector<Row>{{std::nan(""), 0, 0}}));
  using Row2 = std::array<double, 2>;
  EXPECT_FALSE(coordinates_exceed_v2000_range(std::vector<Row2>{{99999.9999, -9999.9999}}));
  // The value out of range is in the second row, so looking at the first row alone would not be
  // enough.
  EXPECT_TRUE(coordinates_exceed_v2000_range(std::vector<Row2>{{1, 2}, {0, 100000.0}}));
  EXPECT_TRUE(coordinates_exceed_v2000_range(std::vector<Row2>{{-10000.0, 0}}));

  MolBlockWriteParams flat;
  flat.include_coordinates = false;
  // Returns the counts line, whose end names the version that the writer chose. The parameters
  // name no format, so the choice is the writer's.
  const auto counts = [&](const std::string& smiles) {
    return lines_of(write(smiles_molecule(smiles), flat))[3];
  };
  // The counts line has three columns for the number of atoms. 999 carbons fit and the block stays
  // V2000; 1000 do not.
  EXPECT_TRUE(counts(std::string(1000, 'C')).ends_with("V3000"));
  EXPECT_TRUE(counts(std::string(999, 'C')).ends_with("V2000"));
  // A tetrahedral centre alone does not need V3000. This is the baseline for the next step, which
  // adds only a stereo group to the same molecule.
  EXPECT_TRUE(counts("C[C@H](O)CC").ends_with("V2000"));
  // One stereo group is enough.
  auto chiral = smiles_molecule("C[C@H](O)CC");
  model::TopologyBlock topology = chiral.topology();
  model::StereoGroup group;
  group.kind = model::StereoGroupKind::And;
  // The atom id counts from zero, so the block names it as atom 2: in "ATOMS=(1 2)" the 1 is the
  // number of atoms and the 2 is the atom.
  group.atoms = {model::AtomId(1)};
  topology.stereo_groups = {group};
  const auto grouped = ops::molecule_from_parts(topology, chiral.coordinates(), chiral.properties());
  const std::string block = write(grouped, flat);
  EXPECT_TRUE(lines_of(block)[3].ends_with("V3000"));
  EXPECT_NE(block.find("M  V30 MDLV30/STERAC1 ATOMS=(1 2)\n"), std::string::npos);
  // A dative bond too.
  EXPECT_TRUE(counts("C[N+]([O-])(C)->[Cu]").ends_with("V3000"));
  // A chiral flag wider than the three columns of the counts line (a V3000
  // COUNTS line reads any): the block goes to V3000 and reads back with it.
  for (const auto& [flag, version] : {std::pair{"999", "V2000"}, std::pair{"1000", "V3000"},
                                      std::pair{"4294967295", "V3000"}}) {
    SCOPED_TRACE(flag);
    model::MoleculeProperties properties = chiral.properties();
    ASSERT_TRUE(properties.props.insert(
        "_MolFileChiralFlag", model::PropertyValue::string(model::PropertyText(flag))));
    const std::string flagged =
        write(ops::molecule_from_parts(chiral.topology(), chiral.coordinates(), properties), flat);
    EXPECT_TRUE(lines_of(flagged)[3].ends_with(version));
    auto again = ops::molecule_from_record_text(flagged, SdfParseOptions{});
    ASSERT_TRUE(again) << again.error().message();
    const model::PropertyValue* read = again->properties().props.get("_MolFileChiralFlag");
    ASSERT_NE(read, nullptr);
    // The flag is compared as formatted text, so the check holds whatever type the reader stored
    // it as.
    EXPECT_EQ(core::format_property_value(*read), flag);
  }
  // The values of M  CHG and M  ISO have three columns: a charge below -99
  // or an isotope above 999 would overrun them into another value, so such
  // a block goes to V3000 and reads back with it.
  const auto ethane = smiles_molecule("CC");
  struct Case {
    std::int8_t charge;
    std::optional<std::uint16_t> isotope;
    const char* version;
  };
  // Both sides of each limit and the ends of the field types: -99 takes three characters and -100
  // four, -128 is the lowest signed 8-bit value, and 65535 the highest unsigned 16-bit one.
  for (const Case& c : {Case{-99, 999, "V2000"}, Case{-100, std::nullopt, "V3000"},
                        Case{-128, std::nullopt, "V3000"}, Case{0, 1000, "V3000"},
                        Case{0, 65535, "V3000"}}) {
    SCOPED_TRACE(std::to_string(c.charge) + " " + std::to_string(c.isotope.value_or(0)));
    model::TopologyBlock changed = ethane.topology();
    changed.atoms[1].body.formal_charge = c.charge;
    changed.atoms[1].body.isotope = c.isotope;
    const std::string block =
        write(ops::molecule_from_parts(changed, ethane.coordinates(), ethane.properties()), flat);
    EXPECT_TRUE(lines_of(block)[3].ends_with(c.version));
    SdfParseOptions raw;
    // Postprocessing is switched off so that the comparison sees the atoms as they were parsed. A
    // carbon with charge -128 is no sensible chemistry, and the test is only about the numbers in
    // the text.
    raw.postprocess = std::nullopt;
    auto again = ops::molecule_from_record_text(block, raw);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->topology().atoms[1].body.formal_charge, c.charge);
    // The whole optional is compared, so an atom written without an isotope has to come back
    // without one and not with isotope 0.
    EXPECT_EQ(again->topology().atoms[1].body.isotope, c.isotope);
  }
}

// Nine ammonium ions come first, then a carbon-13 at atom 10 and a methyl radical at atom 11. A
// property line holds at most eight pairs, so the ninth charge goes to a second CHG line. The
// value 2 on the RAD line is the code of a doublet, one unpaired electron.
TEST(MolWrite, V2000PropertyLines) {
  MolBlockWriteParams flat;
  flat.include_coordinates = false;
  const auto lines = lines_of(write(smiles_molecule("[NH4+].[NH4+].[NH4+].[NH4+].[NH4+].[NH4+]."
                                                    "[NH4+].[NH4+].[NH4+].[13CH4].[CH3]"),
                                    flat));
  const std::vector<std::string> expected = {
      "M  CHG  8   1   1   2   1   3   1   4   1   5   1   6   1   7   1   8   1",
      "M  CHG  1   9   1", "M  RAD  1  11   2", "M  ISO  1  10  13", "M  END"};
  ASSERT_GE(lines.size(), expected.size());
  // Comparing the last five lines as one list also fixes their order, charges before radicals
  // before isotopes, and shows that no other property line stands between them and "M  END".
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()), expected);
  // Header without coordinates: the program line without a dimension.
  EXPECT_EQ(lines[1], "    tarvex          ");
  // The nitrogen is charged, yet the charge column of its atom line stays 0: the charge is given
  // by the CHG line alone.
  EXPECT_EQ(lines[4], "    0.0000    0.0000    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0");
}

TEST(MolWrite, StereoCollections) {
  // Puts the groups on a chain of the given number of carbons and calls the collection writer
  // directly. The carbons are no stereocentres, which does not matter here because only the text
  // of the groups is tested.
  const auto collection = [](std::vector<model::StereoGroup> groups, std::uint64_t atoms) {
    std::string smiles(atoms, 'C');
    auto molecule = smiles_molecule(smiles);
    model::TopologyBlock topology = molecule.topology();
    for (auto& group : groups) {
      for (auto& atom : group.atoms) atom = model::AtomId(atom.value);
    }
    topology.stereo_groups = std::move(groups);
    std::string out;
    auto done = write_v3000_collections(out, topology, nullptr);
    EXPECT_TRUE(done) << done.error().message();
    return out;
  };
  // Builds a group from zero-based atom numbers. A write_id of 0 leaves the number open, and
  // another value asks for that number in the block.
  const auto group = [](model::StereoGroupKind kind, std::uint32_t write_id,
                        std::vector<std::uint64_t> atoms) {
    model::StereoGroup g;
    g.kind = kind;
    g.write_id = write_id;
    for (auto a : atoms) g.atoms.push_back(model::AtomId(a));
    return g;
  };
  using K = model::StereoGroupKind;
  // Without groups nothing is written, not even an empty BEGIN and END pair.
  EXPECT_EQ(collection({}, 3), "");
  // Atoms 0, 1 and 4 become 1, 2 and 5 after their count of 3. An absolute group carries no number
  // after STEABS.
  EXPECT_EQ(collection({group(K::Absolute, 0, {0, 1, 4})}, 5),
            "M  V30 BEGIN COLLECTION\nM  V30 MDLV30/STEABS ATOMS=(3 1 2 5)\n"
            "M  V30 END COLLECTION\n");
  // The third Or group asks for number 1, so the two open ones before it take 2 and 3: numbers
  // already claimed must be known before open ones are given out. The And group is counted
  // separately and gets 1.
  const std::string numbered =
      collection({group(K::Or, 0, {0}), group(K::Or, 0, {1}), group(K::Or, 1, {2}),
                  group(K::And, 0, {3})},
                 4);
  EXPECT_NE(numbered.find("STEREL2 ATOMS=(1 1)"), std::string::npos);
  EXPECT_NE(numbered.find("STEREL3 ATOMS=(1 2)"), std::string::npos);
  EXPECT_NE(numbered.find("STEREL1 ATOMS=(1 3)"), std::string::npos);
  EXPECT_NE(numbered.find("STERAC1 ATOMS=(1 4)"), std::string::npos);
  // Forty atom numbers alone need 9 * 2 + 31 * 3 = 111 characters with their blanks, so the group
  // cannot fit on one line of 80.
  std::vector<std::uint64_t> many(40);
  for (std::uint64_t i = 0; i < many.size(); ++i) many[i] = i;
  const auto wrapped = lines_of(collection({group(K::Absolute, 0, many)}, 40));
  ASSERT_GT(wrapped.size(), 3u);
  // A line that goes on ends with a blank and a hyphen, and the next one repeats the "M  V30 "
  // prefix. Without the hyphen a reader would take the rest for a new statement.
  EXPECT_TRUE(wrapped[1].ends_with(" -"));
  EXPECT_TRUE(wrapped[2].starts_with("M  V30 "));
  for (const auto& line : wrapped) EXPECT_LE(line.size(), 80u);
}

TEST(MolWrite, V2000SubstanceGroupLines) {
  model::SubstanceGroup data;
  data.kind.code = model::SubstanceGroupKindCode::Data;
  data.atoms = {model::AtomId(0)};
  data.data = model::SGroupData{};
  data.data->field_name = "NOTE";
  // Three lengths around the 69 characters that a data line holds. The empty value is written as a
  // single blank, 69 characters fit on one SED line, and 70 are split into an SCD line of 69 and a
  // closing SED line with the last one.
  data.data->values = {"", std::string(69, 'a'), std::string(70, 'b')};
  auto text = write_detail::write_v2000_sgroup_lines(std::vector{data});
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text,
            "M  STY  1   1 DAT\n"
            "M  SAL   1  1   1\n"
            "M  SDT   1 NOTE                           T\n"
            "M  SED   1  \n"
            "M  SED   1 " + std::string(69, 'a') + "\n"
            "M  SCD   1 " + std::string(69, 'b') + "\nM  SED   1 b\n");
  // One byte over the limit of 200. Splitting over several SCD lines does not lift that limit, so
  // the value is refused and not cut.
  data.data->values = {std::string(201, 'c')};
  auto long_value = write_detail::write_v2000_sgroup_lines(std::vector{data});
  ASSERT_FALSE(long_value);
  EXPECT_EQ(long_value.error().message(),
            "unsupported detached substance-group state: data field in SGroup 1 is longer than "
            "200 bytes");
  // Nine groups: the STY lines come in runs of eight.
  std::vector<model::SubstanceGroup> nine(9);
  // The groups are left as constructed and are written as DAT. The ninth does not fit in the first
  // run and starts a second STY line with a count of 1.
  auto sty = write_detail::write_v2000_sgroup_lines(nine);
  ASSERT_TRUE(sty);
  EXPECT_TRUE(sty->starts_with("M  STY  8   1 DAT   2 DAT"));
  EXPECT_NE(sty->find("\nM  STY  1   9 DAT\n"), std::string::npos);
}

// A text of a substance group that would not read back is refused,
// naming the group by its number in the block, the text and why; with its
// texts unchecked, the same group is written as before.
TEST(MolWrite, SubstanceGroupTextsThatWouldNotReadBack) {
  struct Case {
    std::string type;
    std::string key;  // the group property, "" for the data value
    std::string text;
    bool v3000;
    std::string message;
  };
  const std::string of = " of substance group 1 cannot be written: ";
  const std::string value =
      "MOL/SDF value at index 0 of substance group 1 data field cannot be written: ";
  // Several texts are placed at a line break on purpose. In the case of 68 letters and a carriage
  // return, the return is character 69 and so ends the first data line, though it is inside the
  // value. After 69 letters the byte 0x80 would open the second line.
  const std::vector<Case> cases = {
      {"DAT", "FIELDNAME", std::string(31, 'n'), false,
       "MOL/SDF data field name" + of +
           "it is longer than 30 bytes, the width of its column, which would cut it"},
      {"DAT", "QUERYOP", "op ", false,
       "MOL/SDF query operator" + of + "it ends with white space, which reading trims"},
      {"DAT", "", "a ", false, value + "it ends with white space, which reading trims"},
      {"DAT", "", std::string(68, 'a') + "\rb", false,
       value + "its line 1 ends with a carriage return, which reading drops"},
      {"DAT", "", std::string(69, 'a') + "\x80", false,
       value + "its line 2 begins with a UTF-8 continuation byte, where reading finds no text"},
      {"DAT", "", std::string(201, 'a'), true,
       value + "it is longer than 200 bytes, which reading cuts it to"},
      {"DAT", "", "a\nM  END", true,
       value + "it holds a line feed, which would end the line there"},
      {"DAT", "LABEL", std::string(70, 'l'), false,
       "MOL/SDF label" + of +
           "it is longer than 69 bytes, the most its line holds, which would cut it"},
      {"DAT", "FIELDDISP", "d\r", false,
       "MOL/SDF data field display" + of + "it ends with a carriage return, which reading drops"},
      {"COP", "SUBTYPE", "XYZ", true,
       "MOL/SDF subtype" + of + "it is not ALT, RAN or BLO, the subtypes that reading accepts"},
      {"SRU", "CONNECT", "H", false,
       "MOL/SDF connection" + of + "it is not HH, HT or EU, the connections that reading accepts"},
      {"SUP", "CLASS", "plain", true,
       "MOL/SDF class" + of +
           "it is not a template class, which reading requires of a superatom's class"},
      {"XYZ", "", "v", false,
       "MOL/SDF type" + of +
           "it is not a type code that reading accepts (DAT, SUP, MUL, SRU, MON, COP, CRO, GRA, "
           "MOD, MER, ANY, COM, MIX, FOR or GEN)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + ::testing::PrintToString(c.text));
    // An unknown type such as XYZ can be built without an error here; it is refused only when the
    // group is written.
    model::SubstanceGroup group = new_substance_group(0, 1, c.type);
    group.atoms = {model::AtomId(0)};
    group.data = model::SGroupData{};
    group.data->field_name = "F";
    // When a property is under test the data value is the harmless "v", so that the refusal can
    // only come from the property. With an empty key the text itself becomes the value.
    group.data->values = {c.key.empty() ? c.text : "v"};
    if (!c.key.empty()) {
      ASSERT_TRUE(group.props.insert(model::PropertyText(c.key),
                                     model::PropertyValue::string(model::PropertyText(c.text))));
    }
    // The V3000 call writes one group under the number it is given, and the V2000 call takes a
    // list and numbers the group by its place. Both give 1, which is why one expected message
    // serves either format.
    auto refused = c.v3000 ? write_detail::write_v3000_sgroup(1, group, {})
                           : write_detail::write_v2000_sgroup_lines(std::vector{group});
    ASSERT_FALSE(refused.has_value()) << *refused;
    EXPECT_EQ(refused.error().variant_name(), "UnwritableText");
    EXPECT_EQ(refused.error().message(), c.message);
    // The last argument turns the text checks off. The same group then has to be written, which
    // shows that the refusal came from those checks and from nothing else in the group.
    auto unchecked = c.v3000 ? write_detail::write_v3000_sgroup(1, group, {}, false)
                             : write_detail::write_v2000_sgroup_lines(std::vector{group}, false);
    EXPECT_TRUE(unchecked.has_value());
  }
  // A V3000 atom field that a blank would end.
  auto molecule = smiles_molecule("CCO");
  model::TopologyBlock topology = molecule.topology();
  // This property becomes the SEQNAME field of the atom line. Its blank leads to a refusal and not
  // to quotes, in contrast to the substance-group values, which are quoted.
  ASSERT_TRUE(topology.atoms[0].body.props.insert(model::PropertyText("molAtomSeqName"),
                                                  model::PropertyValue::string("a b")));
  MolBlockWriteParams v3000;
  // The format is asked for by name, since three plain atoms would otherwise be written as V2000.
  v3000.format = SdfFormat::V3000;
  auto atom = ops::molecule_to_mol_block(
      ops::molecule_from_parts(topology, molecule.coordinates(), molecule.properties()), v3000);
  ASSERT_FALSE(atom.has_value());
  EXPECT_EQ(atom.error().message(),
            "MOL/SDF SEQNAME field of atom 0 cannot be written: it holds a blank or a tab, which "
            "would end the field there");
}

TEST(MolWrite, V3000PieceWrapping) {
  std::string output;
  std::string line = "M  V30 1 SUP 0";
  std::string piece = " ATOMS=(30";
  for (int i = 1; i <= 30; ++i) piece += " " + std::to_string(i);
  piece += ")";
  // The sum is 10 for " ATOMS=(30", 18 for the one-digit numbers, 63 for the 21 two-digit ones and
  // 1 for the bracket. The split positions expected below depend on this length.
  ASSERT_EQ(piece.size(), 92u);
  write_detail::append_v3000_piece(output, line, piece);
  // The open line is closed first, since the piece is too long to share it. The piece is too long
  // for a line of its own as well, so 72 characters go out with a hyphen, 79 in all. The cut falls
  // inside the number 24: a reader that joins the lines gets "2" and "4" back together.
  EXPECT_EQ(output, "M  V30 1 SUP 0 -\nM  V30" + piece.substr(0, 72) + "-\n");
  // The remaining 20 characters stay in line and are not yet in output, so that the next piece can
  // follow them. The caller has to write out this last line itself.
  EXPECT_EQ(line, "M  V30 " + piece.substr(72));
  EXPECT_EQ(write_detail::v3000_keyword_value_piece("LABEL", std::string("a b")), " LABEL=\"a b\"");
  // A quote inside the value is doubled and the whole value quoted; a single one would end the
  // value early.
  EXPECT_EQ(write_detail::v3000_keyword_value_piece("LABEL", std::string("a\"b")),
            " LABEL=\"a\"\"b\"");
  EXPECT_EQ(write_detail::v3000_keyword_value_piece("LABEL", std::string("a)")), " LABEL=a)");
  // White space of any kind, a first "'" and a last "-" (which would
  // continue the line) are quoted too.
  EXPECT_EQ(write_detail::v3000_keyword_value_piece("LABEL", std::string("a\tb")),
            " LABEL=\"a\tb\"");
  EXPECT_EQ(write_detail::v3000_keyword_value_piece("LABEL", std::string("'a")), " LABEL=\"'a\"");
  EXPECT_EQ(write_detail::v3000_keyword_value_piece("LABEL", std::string("a-")), " LABEL=\"a-\"");
  EXPECT_EQ(write_detail::v3000_keyword_value_piece("LABEL", std::string("a-b")), " LABEL=a-b");
}

TEST(MolWrite, CoordinateChoice) {
  // A molecule from SMILES has no coordinates, so forcing 2D finds no layout with the default ID
  // 0. This has to be an error and not a block of zeros that looks like a layout.
  auto plain = smiles_molecule("CCO");
  MolBlockWriteParams params;
  params.include_stereo = false;
  params.force_2d = true;
  auto missing = ops::molecule_to_mol_block(plain, params);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "MOL/SDF selected TwoD coordinate ID 0 is missing");

  // One layout and one 3D conformer: automatic choice is ambiguous.
  auto laid_out = ops::molecule_from_sdf_text(write(plain), SdfParseOptions{});
  ASSERT_TRUE(laid_out);
  model::CoordinateBlock both = laid_out->coordinates();
  model::Conformer3D conformer;
  conformer.id = 3;
  conformer.coordinates.assign(3, {1.0, 2.0, 3.0});
  both.conformers_3d.push_back(conformer);
  both.source_conformer_order = std::vector<std::uint8_t>{0, 1};
  ops::Molecule mixed = ops::molecule_from_parts(laid_out->topology(), both, laid_out->properties());
  auto ambiguous = ops::molecule_to_mol_block(mixed, MolBlockWriteParams{});
  ASSERT_FALSE(ambiguous);
  EXPECT_EQ(ambiguous.error().message(),
            "MOL/SDF coordinate selection is ambiguous: 1 2D layouts and 1 3D conformers");
  MolBlockWriteParams three_d;
  // An explicit kind and ID settles the ambiguity. The 3 is the conformer's own ID and not its
  // place in the list, where it is the first.
  three_d.coordinate_selection = MolCoordinateSelection{MolCoordinateSelection::Kind::ThreeD, 3};
  const auto lines = lines_of(write(mixed, three_d));
  EXPECT_TRUE(lines[1].ends_with("3D"));
  EXPECT_TRUE(lines[4].starts_with("    1.0000    2.0000    3.0000 C "));
  // No conformer has ID 4. The writer must not fall back on the one 3D conformer there is.
  three_d.coordinate_selection->id = 4;
  auto absent = ops::molecule_to_mol_block(mixed, three_d);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().message(), "MOL/SDF selected ThreeD coordinate ID 4 is missing");
  // Without coordinates a selection is never looked at.
  three_d.include_coordinates = false;
  // The selection still asks for the missing ID 4 that was refused just above, and the block is
  // written all the same.
  EXPECT_TRUE(ops::molecule_to_mol_block(mixed, three_d));
  // The molecule itself keeps its coordinates as they were.
  EXPECT_EQ(plain.coordinates().conformers_2d.size(), 0u);
}

// Each atom line of a V2000 block gives its coordinates as the field
// functions write them, whatever they are: zeros of either sign, values that
// round to zero, exact ties of the last digit, values at the edge of the
// columns, and the rest of the line as for any other coordinates.
TEST(MolWrite, AtomLineCoordinatesAgreeWithFieldFunctions) {
  // 99999.99994 rounds down to 99999.9999 and so still fills exactly ten columns, as -9999.99994
  // does on the negative side.
  std::vector<double> values = {0.0,      -0.0,     0.00004,   -0.00004,   0.00005,   -0.00005,
                                0.00015,  -0.00015, 9.99995,   -9.99995,   1234.56785, 99999.9999,
                                -9999.9999, 99999.99994, -9999.99994, 0.5,  -0.5,      1e-300};
  std::mt19937_64 random(5);
  std::uniform_int_distribution<int> ties(-20000000, 20000000);
  std::uniform_real_distribution<double> wide(-9999.0, 99999.0);
  for (int i = 0; i < 600; ++i) values.push_back(i % 2 == 0 ? (ties(random) + 0.5) / 1e4 : wide(random));
  // 18 fixed and 600 random values make 618, hence 207 atoms with 621 coordinates. The last atom
  // wraps round to the first three values through the remainder below.
  const std::size_t atoms = values.size() / 3 + 1;
  const ops::Molecule chain = smiles_molecule(std::string(atoms, 'C'));
  model::CoordinateBlock block;
  model::Conformer3D conformer;
  for (std::size_t a = 0; a < atoms; ++a) {
    conformer.coordinates.push_back(
        {values[(3 * a) % values.size()], values[(3 * a + 1) % values.size()],
         values[(3 * a + 2) % values.size()]});
  }
  block.conformers_3d.push_back(conformer);
  const ops::Molecule placed = ops::molecule_from_parts(chain.topology(), block, chain.properties());
  const auto lines = lines_of(write(placed));
  ASSERT_GE(lines.size(), 4 + atoms);
  // The comparison by columns makes sense only for V2000. With one coordinate outside the range,
  // or with more than 999 atoms, the writer would switch to V3000.
  ASSERT_TRUE(lines[3].ends_with("V2000"));
  for (std::size_t a = 0; a < atoms; ++a) {
    std::string expected;
    // Three fields of ten columns give the 30 characters compared next. The remainder of the line
    // is compared separately, so a coordinate that overran its field would fail there as well.
    for (const double v : conformer.coordinates[a]) write_detail::append_fixed(expected, v, 4, 10);
    const std::string& line = lines[4 + a];
    EXPECT_EQ(line.substr(0, 30), expected) << a;
    EXPECT_EQ(line.substr(30), " C   0  0  0  0  0  0  0  0  0  0  0  0") << a;
  }
}

// Both dialects write one bond-type code for each order; only a hydrogen
// bond, for which V2000 has no code, differs.
TEST(MolWrite, BondTypeCodesOfBothDialects) {
  // The separate fragments put the bonds in a known order: C-O, C-N, the five bonds of the chain,
  // then the six of the ring. The first two are turned into a hydrogen bond and a zero-order bond
  // by index.
  auto molecule = smiles_molecule("CO.CN.CC=CC#CC.c1ccccc1");
  model::TopologyBlock topology = molecule.topology();
  topology.bonds[0].order = model::BondOrder::Hydrogen;
  topology.bonds[1].order = model::BondOrder::Zero;
  const auto edited =
      ops::molecule_from_parts(topology, molecule.coordinates(), molecule.properties());
  MolBlockWriteParams params;
  params.include_coordinates = false;
  // Keeps the ring bonds aromatic, so they are written with code 4; kekulized they would alternate
  // between 1 and 2.
  params.kekulize = false;
  // The type field of every bond line.
  const auto codes = [&](SdfFormat format) {
    params.format = format;
    const std::vector<std::string> lines = lines_of(write(edited, params));
    std::vector<int> found;
    if (format == SdfFormat::V2000) {
      // The counts fields are three columns wide and can touch when the numbers are large, so they
      // are cut by position and not split at blanks.
      const std::size_t atoms = std::stoul(lines[3].substr(0, 3));
      const std::size_t bonds = std::stoul(lines[3].substr(3, 3));
      for (std::size_t b = 0; b < bonds; ++b) {
        // A bond line starts with its two atoms in three columns each, so the type begins at
        // column offset 6.
        found.push_back(std::stoi(lines[4 + atoms + b].substr(6, 3)));
      }
      return found;
    }
    const auto begin = std::find(lines.begin(), lines.end(), "M  V30 BEGIN BOND");
    const auto end = std::find(begin, lines.end(), "M  V30 END BOND");
    for (auto line = begin + 1; line < end; ++line) {
      // Skips the seven characters of "M  V30 ". The first number is then the index of the bond
      // and the second its type.
      std::istringstream fields(line->substr(7));
      int index = 0;
      int type = 0;
      fields >> index >> type;
      found.push_back(type);
    }
    return found;
  };
  // Hydrogen, zero order (single, with its data groups), the chain, then
  // the aromatic ring unkekulized.
  const std::vector<int> v2000 = {0, 1, 1, 2, 1, 3, 1, 4, 4, 4, 4, 4, 4};
  std::vector<int> v3000 = v2000;
  v3000[0] = 10;
  EXPECT_EQ(codes(SdfFormat::V2000), v2000);
  EXPECT_EQ(codes(SdfFormat::V3000), v3000);
}

TEST(MolWrite, V3000Block) {
  MolBlockWriteParams params;
  params.format = SdfFormat::V3000;
  params.precision = 3;
  const auto lines = lines_of(write(smiles_molecule("[O-]C(=O)C"), params));
  // The old counts line is kept with zeros and only names the version; the true numbers, four
  // atoms and three bonds, stand on the COUNTS line two lines further down.
  EXPECT_EQ(lines[3], "  0  0  0  0  0  0  0  0  0  0999 V3000");
  EXPECT_EQ(lines[5], "M  V30 COUNTS 4 3 0 0 0");
  EXPECT_TRUE(lines[7].starts_with("M  V30 1 O ")) << lines[7];
  EXPECT_TRUE(lines[7].ends_with(" 0 CHG=-1")) << lines[7];
  EXPECT_EQ(lines.back(), "M  END");
  // A lone atom: no bond block at all.
  const auto single = write(smiles_molecule("[Na+]"), params);
  EXPECT_EQ(single.find("BEGIN BOND"), std::string::npos);
  // The three decimals come from the precision set above, even for zero coordinates. VAL=-1 states
  // a valence of zero, so that a reader adds no hydrogens to the sodium ion.
  EXPECT_NE(single.find("M  V30 BEGIN ATOM\nM  V30 1 Na 0.000 0.000 0.000 0 CHG=1 VAL=-1\n"
                        "M  V30 END ATOM\n"),
            std::string::npos)
      << single;
}

// Coordinates far from the origin keep every digit the precision asks for.
TEST(MolWrite, V3000LargeCoordinatesKeepEveryDigit) {
  const std::string block =
      "x\n  test\n\n  0  0  0     0  0            999 V3000\n"
      "M  V30 BEGIN CTAB\nM  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\n"
      "M  V30 1 C -971367724.94401205 0 0.5 0\nM  V30 2 O 1234567.123456789 0 0 0\n"
      "M  V30 END ATOM\nM  V30 BEGIN BOND\nM  V30 1 1 1 2\nM  V30 END BOND\n"
      "M  V30 END CTAB\nM  END\n";
  auto molecule = ops::molecule_from_sdf_text(block, SdfParseOptions{});
  ASSERT_TRUE(molecule) << molecule.error().message();
  // With eight decimals the carbon's first coordinate is about 9.7e16 units of the last place,
  // more than the 2^53 that a double counts without gaps, so scaling it in floating point could
  // lose digits. With ten decimals the text shows the stored double itself: doubles of this size
  // are about 1.2e-7 apart, so the read 94401205 continues as 9440120459.
  const struct {
    std::uint64_t precision;
    std::string carbon;
    std::string oxygen;
  } cases[] = {
      {8, "M  V30 1 C -971367724.94401205 0.00000000 0.50000000 0",
       "M  V30 2 O 1234567.12345679 0.00000000 0.00000000 0"},
      {6, "M  V30 1 C -971367724.944012 0.000000 0.500000 0",
       "M  V30 2 O 1234567.123457 0.000000 0.000000 0"},
      {10, "M  V30 1 C -971367724.9440120459 0.0000000000 0.5000000000 0",
       "M  V30 2 O 1234567.1234567889 0.0000000000 0.0000000000 0"},
  };
  for (const auto& c : cases) {
    MolBlockWriteParams params;
    params.format = SdfFormat::V3000;
    params.precision = c.precision;
    const auto lines = lines_of(write(*molecule, params));
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[7], c.carbon);
    EXPECT_EQ(lines[8], c.oxygen);
  }
}

// Without coordinates a centre's chosen bond keeps its stored direction;
// the choice still makes a stored wedge start at the centre that took it.
// Over stereo molecules the blocks are the same whether the selection was
// planned on the molecule's own rings or on rings it had to search.
TEST(MolWrite, WedgeChoiceWithoutCoordinates) {
  MolBlockWriteParams flat;
  flat.include_coordinates = false;
  auto chiral = smiles_molecule("C[C@H](O)[C@H]1CCCN1");
  model::TopologyBlock topology = chiral.topology();
  // The bond from centre 2 (wedged there already) to centre 4, whose other
  // bonds are ring bonds: centre 4 takes it.
  const auto joins = [](const model::Bond& bond, std::uint64_t a, std::uint64_t b) {
    return std::minmax(bond.begin.value, bond.end.value) == std::minmax(a, b);
  };
  const auto shared = std::ranges::find_if(
      topology.bonds, [&](const model::Bond& bond) { return joins(bond, 1, 3); });
  ASSERT_NE(shared, topology.bonds.end());
  // The bond has to start at the other centre for the test to mean anything: the expected line has
  // the ends exchanged, and a bond already starting at centre 4 would show no exchange.
  ASSERT_EQ(shared->begin.value, 1u);
  shared->direction = model::BondDirection::BeginWedge;
  const auto wedged =
      ops::molecule_from_parts(topology, chiral.coordinates(), chiral.properties());
  // With the rings the molecule had, which the direction leaves as they are.
  core::ValenceRows rows, chiral_rows;
  MolWriteSource source = ops::molecule_write_source(wedged, rows);
  // The direction of a bond does not change any ring, and atoms and bonds keep their numbers, so
  // the ring information of the first molecule fits the edited one. It is held by pointer, so
  // chiral has to stay alive until the block is written.
  source.ring_info = ops::molecule_write_source(chiral, chiral_rows).ring_info;
  ASSERT_NE(source.ring_info, nullptr);
  auto block = write_mol_block(source, flat);
  ASSERT_TRUE(block) << block.error().message();
  const std::vector<std::string> lines = lines_of(*block);
  // Read as fields: from atom 4 to atom 2, order 1, stereo 1. The stored wedge is kept and only
  // its starting atom is changed, since the narrow end of a wedge marks the centre it describes.
  EXPECT_NE(std::ranges::find(lines, "  4  2  1  1"), lines.end()) << *block;

  // The set covers neighbouring centres in a chain, fused rings, a centre beside a stereo double
  // bond, and a ring with centres across from each other.
  for (const char* smiles : {"C[C@H](O)[C@@H](N)C(=O)O", "C1CC[C@H]2CCCC[C@@H]2C1",
                             "F/C=C/[C@H](Cl)Br", "O[C@H]1CC[C@@H](CC1)N", "C[C@@]12CCC1CC2"}) {
    SCOPED_TRACE(smiles);
    const ops::Molecule molecule = smiles_molecule(smiles);
    core::ValenceRows valences;
    MolWriteSource own = ops::molecule_write_source(molecule, valences);
    // A copy that differs in one point only: the null pointer makes the writer search for the
    // rings itself. Any difference between the two blocks must then come from the source of the
    // rings.
    MolWriteSource searched = own;
    searched.ring_info = nullptr;
    for (const SdfFormat format : {SdfFormat::V2000, SdfFormat::V3000}) {
      MolBlockWriteParams params = flat;
      params.format = format;
      auto a = write_mol_block(own, params), b = write_mol_block(searched, params);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(*a, *b);
    }
  }
}

}  // namespace
}  // namespace tarvex::molfile::testing
