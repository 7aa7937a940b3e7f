// The V2000 molblock: header, counts line, atom and bond blocks, conformer
// and molecule properties.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "molfile_test_support.hpp"
#include "v2000_lines.hpp"

namespace tarvex::molfile::testing {
namespace {

// These texts stop or go wrong at the counts line, the fourth line of a block, after three header
// lines. The first case calls parse_mol_block itself because read_block keeps its cursor local and
// the cursor is checked here.
TEST(V2000Molblock, ShortBlocksAndCountsLines) {
  bool hint = false;
  LineCursor cursor;
  auto empty = parse_mol_block("a\nb\nc\n", true, hint, cursor);
  EXPECT_EQ(message_of(empty), "empty molfile block");
  // The three header lines count as consumed although the read fails, and needs_more_input tells
  // text that ran out from text that is malformed.
  EXPECT_EQ(cursor.consumed, 3u);
  EXPECT_TRUE(cursor.needs_more_input);

  // The counts line is three columns wide, so it has an atom count but no bond count field.
  EXPECT_EQ(message_of(read_block("a\nb\nc\n  1\nM  END\n")), "invalid V2000 counts line");

  // Eleven three-column fields and no version: V2000 in every mode.
  const std::string no_version = "a\nb\nc\n  0  0  0  0  0  0  0  0  0  0999\nM  END\n";
  for (const bool strict : {true, false}) {
    auto parsed = read_block(no_version, strict);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_TRUE(molecule_of(*parsed).topology.atoms.empty());
  }
  const std::string v3001 = "a\nb\nc\n  0  0  0  0  0  0  0  0  0  0999 V3001\nM  END\n";
  // Strict reading refuses a well-formed version it does not support, while lenient reading goes
  // on and accepts the same block. X3000 below lacks the leading V and gets a different message
  // from V3001.
  EXPECT_EQ(message_of(read_block(v3001, true)), "Unsupported CTAB version: 'V3001' at line 4");
  EXPECT_EQ(message_of(read_block(v3001, false)), "ok");
  const std::string bad_version = "a\nb\nc\n  0  0  0  0  0  0  0  0  0  0999 X3000\nM  END\n";
  EXPECT_EQ(message_of(read_block(bad_version, true)), "CTAB version string invalid at line 4");
  // The message quotes the whole three-column field, blanks included, which is why the x follows
  // two spaces.
  EXPECT_EQ(message_of(read_block("a\nb\nc\n  x  0  0  0  0  0\nM  END\n")),
            "Cannot convert '  x' to unsigned int on line 4");
}

TEST(V2000Molblock, AtomSymbols) {
  // Each symbol is read as the sole atom of a block without bonds. Reading is strict unless the
  // caller passes false.
  const auto single = [](const std::string& symbol, bool strict = true) {
    return read_block(v2000_block({atom_line(symbol)}, {}), strict);
  };
  // The second letter may be a capital: CL reads as chlorine, atomic number 17.
  auto chlorine = single("CL");
  ASSERT_TRUE(chlorine);
  EXPECT_EQ(molecule_of(*chlorine).topology.atoms[0].atomic_number, 17);

  // An unknown symbol fails a strict read. A lenient read turns it into an atom with atomic number
  // 0 and keeps the spelling in dummyLabel, so the text is not lost. A blank symbol has nothing to
  // keep and fails in lenient mode too.
  EXPECT_EQ(message_of(single("Xx")), "Element 'Xx' not found");
  auto dummy = single("Xx", false);
  ASSERT_TRUE(dummy);
  EXPECT_EQ(molecule_of(*dummy).topology.atoms[0].atomic_number, 0);
  EXPECT_EQ(text_prop(molecule_of(*dummy).topology.atoms[0].body.props, "dummyLabel"), "Xx");
  EXPECT_EQ(message_of(single("", false)), "Element '' not found");

  struct RGroup {
    const char* symbol;
    // The number after R becomes the isotope when it is a whole positive number: R12 gives 12. R1A
    // has a trailing letter, R0 is zero and R# has no digits, so these leave the isotope unset.
    // All four keep their full spelling as the label.
    std::optional<std::uint16_t> isotope;
  } r_groups[] = {{"R12", 12}, {"R1A", std::nullopt}, {"R0", std::nullopt}, {"R#", std::nullopt}};
  for (const RGroup& r : r_groups) {
    auto parsed = single(r.symbol);
    ASSERT_TRUE(parsed) << r.symbol;
    const model::Atom& atom = molecule_of(*parsed).topology.atoms[0];
    EXPECT_EQ(atom.atomic_number, 0);
    EXPECT_EQ(atom.body.isotope, r.isotope) << r.symbol;
    EXPECT_EQ(text_prop(atom.body.props, "dummyLabel"), r.symbol);
  }
  auto deuterium = single("D");
  ASSERT_TRUE(deuterium);
  EXPECT_EQ(molecule_of(*deuterium).topology.atoms[0].body.isotope, 2);

  // Every one-letter element reads as the element table names it, and the
  // other capitals keep their own meanings (T is tritium, L a list).
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string symbol(1, letter);
    const auto element = element_from_symbol(symbol);
    // Letters that the element table does not know are passed over here. D is checked above, and T
    // and several query letters have their own cases below.
    if (!element) continue;
    auto parsed = single(symbol);
    ASSERT_TRUE(parsed) << symbol;
    const model::Atom& atom = molecule_of(*parsed).topology.atoms[0];
    EXPECT_EQ(atom.atomic_number, *element) << symbol;
    EXPECT_EQ(atom.body.isotope, std::nullopt) << symbol;
  }
  auto tritium = single("T");
  ASSERT_TRUE(tritium);
  EXPECT_EQ(molecule_of(*tritium).topology.atoms[0].atomic_number, 1);
  EXPECT_EQ(molecule_of(*tritium).topology.atoms[0].body.isotope, 3);

  // Query symbols and "*" make the block a query graph.
  for (const char* symbol : {"A", "Q", "*", "R", "X", "MH"}) {
    auto parsed = single(symbol);
    ASSERT_TRUE(parsed) << symbol;
    // The graph is a variant, so one query atom changes the type held for the whole block. Code
    // that expects a MolGraph must test for this first.
    EXPECT_TRUE(std::holds_alternative<model::QueryGraph>(parsed->graph)) << symbol;
  }
  auto generic = single("ARY");
  ASSERT_TRUE(generic);
  // A generic group keeps its name under atomLabel, not under the dummyLabel used for R groups and
  // unknown symbols. query_of would throw if the block had been read as a plain molecule.
  EXPECT_EQ(text_prop(query_of(*generic).atoms[0].body.props, "atomLabel"), "ARY");
}

TEST(V2000Molblock, ChargesIsotopesAndHydrogenCounts) {
  // The charge field holds a code, not a charge. The nonzero codes tested here follow 4 - code: 3
  // gives +1, 4 gives 0 and 7 gives -3.
  const auto charged = [](int code) { return read_block(v2000_block({atom_line("C", 0, 0, 0, 0, code)}, {})); };
  EXPECT_EQ(molecule_of(*charged(4)).topology.atoms[0].body.formal_charge, 0);
  EXPECT_EQ(molecule_of(*charged(3)).topology.atoms[0].body.formal_charge, 1);
  EXPECT_EQ(molecule_of(*charged(7)).topology.atoms[0].body.formal_charge, -3);
  // By the same rule 133 would give 4 - 133 = -129, one below the range of a signed byte. The
  // reader reports this as an error and does not wrap the value.
  EXPECT_EQ(message_of(charged(133)),
            "unsupported molfile format: V2000 charge code is outside the detached formal-charge "
            "model");

  const auto isotope = [](const char* symbol, int mass) {
    return read_block(v2000_block({atom_line(symbol, 0, 0, 0, mass)}, {}));
  };
  // The mass field is an offset from the element's common isotope, not a mass. For carbon, 12 + 1
  // gives 13 and 12 - 6 gives 6.
  EXPECT_EQ(molecule_of(*isotope("C", 1)).topology.atoms[0].body.isotope, 13);
  EXPECT_EQ(molecule_of(*isotope("C", -6)).topology.atoms[0].body.isotope, 6);
  // The common isotope of hydrogen is 1: one less is no isotope, two less none
  // the model can hold.
  EXPECT_EQ(molecule_of(*isotope("H", -1)).topology.atoms[0].body.isotope, std::nullopt);
  EXPECT_EQ(message_of(isotope("H", -2)),
            "unsupported molfile format: V2000 negative isotope offset is not representable in "
            "the detached isotope model");

  // A hydrogen count is a query: "at least h - 1" beyond one.
  auto counted = read_block(v2000_block({atom_line("C", 0, 0, 0, 0, 0, {0, 1})}, {}));
  ASSERT_TRUE(counted);
  // The count of 1 is in the second of the trailing fields. It turns a plain carbon into a query
  // atom, so the atom has to be fetched through query_of.
  const model::QueryAtom& atom = query_of(*counted).atoms[0];
  EXPECT_TRUE(atom.body.no_implicit);
  EXPECT_EQ(atom.predicate.node, model::PredicateNode::And);
  // For h = 1 the predicate asks for h - 1 = 0 implicit hydrogens. It is the second child of the
  // And node, so the order of the children matters here. The cast gives the zero the leaf's own
  // value type.
  EXPECT_EQ(atom.predicate.children[1], model::AtomPredicate::of(model::ImplicitHydrogenCountLeaf{static_cast<decltype(model::ImplicitHydrogenCountLeaf::value)>(0)}));
  EXPECT_EQ(text_prop(atom.body.props, "_MolFileAtomQuery"), "1");
}

// A coordinate field reads as `read_decimal` reads it, to the bit, in the
// usual "%10.4f" spelling and in every other one a writer may use (a sign
// in the first column, five whole digits, no whole digits, a negative zero,
// the point elsewhere, fewer decimals, trailing blanks).
TEST(V2000Molblock, CoordinateFieldsReadAsDecimals) {
  // Each field is exactly ten columns wide, so the columns after it stay in place whatever the
  // spelling. For the odd ones, with inner blanks or a second sign, the expected value is whatever
  // read_decimal returns.
  const std::string_view fields[] = {
      "    1.2345", "   -1.2345", "   +1.2345", "-1234.5678", "12345.6789", "    -.5000",
      "     .1234", "   -0.0000", "    1.234 ", "  1.23456 ", "         7", "   -12.5  ",
      "0.00000001", "    0.0000", "    9.9999", "99999.9999", "-9999.9999", "    0.0009",
      "   +0.9000", "  - 1.5000", "  1 2.5000", "00012.5000", "-0012.5000", "    +.5000",
      "  -+1.0000", "    1.23-4", "   1-.5000"};
  for (const std::string_view field : fields) {
    const std::string line =
        std::string(field) + "    2.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0";
    auto parsed = read_block(v2000_block({line}, {}));
    ASSERT_TRUE(parsed) << field;
    // All z values are zero and the default program line says 2D, so the coordinates land in the
    // 2D list.
    const auto& flat = molecule_of(*parsed).coordinates.conformers_2d;
    ASSERT_EQ(flat.size(), 1u) << field;
    // Comparing the bits tells -0.0 from 0.0, which == on doubles would treat as equal, and it
    // also shows a difference in the last place.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(flat[0].coordinates[0][0]),
              std::bit_cast<std::uint64_t>(read_decimal(field)))
        << field;
  }
}

TEST(V2000Molblock, AtomBlockColumns) {
  // Parity 2, stereo care 1, valence 4, map number 7, inversion 1.
  auto parsed = read_block(
      v2000_block({atom_line("C", 0, 0, 0, 0, 0, {2, 0, 1, 4, 0, 0, 0, 7, 1, 0})}, {}));
  ASSERT_TRUE(parsed);
  // The ten trailing values go to typed fields, to text properties or to both. Parity and map
  // number are stored both ways, so a change to one form has to keep the other in step.
  const model::Atom& atom = molecule_of(*parsed).topology.atoms[0];
  EXPECT_EQ(atom.body.mol_parity, 2);
  EXPECT_EQ(text_prop(atom.body.props, "molParity"), "2");
  EXPECT_EQ(text_prop(atom.body.props, "molStereoCare"), "1");
  EXPECT_EQ(text_prop(atom.body.props, "molTotValence"), "4");
  EXPECT_EQ(atom.body.atom_map, 7u);
  EXPECT_EQ(text_prop(atom.body.props, "molAtomMapNumber"), "7");
  EXPECT_EQ(atom.body.mol_inversion_flag, 1);

  EXPECT_EQ(message_of(read_block(v2000_block({"    0.0000    0.0000    0.0000 C"}, {}))),
            "Atom line too short: '    0.0000    0.0000    0.0000 C' on line 5");
  // Bytes next to the digits in the code table are no digits.
  for (const std::string_view field : {"    0.00x0", "    0.00:0", "    0.0/00", "    1:0000"}) {
    EXPECT_EQ(message_of(read_block(
                  v2000_block({std::string(field) + "    0.0000    0.0000 C   0  0"}, {}))),
              "Cannot process coordinates on line 5")
        << field;
  }
  // The map number is at index 7 of the trailing fields. A negative one is an error, not an absent
  // map number.
  EXPECT_EQ(message_of(read_block(v2000_block({atom_line("C", 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, -2})}, {}))),
            "unsupported molfile format: negative V2000 atom-map number is not representable in "
            "the detached atom model");
}

// Atom lines cut anywhere after the symbol: a field is read only when the
// line holds all of it, and a line of zeros (cut or not, with trailing
// blanks or not) stores nothing.
TEST(V2000Molblock, AtomLinesCutAtEveryColumn) {
  const std::string zeros = atom_line("N");
  const std::string mapped = atom_line("N", 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 7, 0, 0});
  // The width is 30 columns of coordinates, a blank, 3 for the symbol, 2 for the mass, 3 for the
  // charge and ten fields of 3, which makes 69. The column limits below rest on this layout.
  ASSERT_EQ(zeros.size(), 69u);
  // Column 34 is the end of the symbol field, the shortest cut tried. The last three lengths go
  // past the full line and test trailing blanks.
  for (std::size_t length = 34; length <= zeros.size() + 3; ++length) {
    SCOPED_TRACE(length);
    for (const bool with_map : {false, true}) {
      std::string line = (with_map ? mapped : zeros).substr(0, length);
      // substr stops at the end of the line, so this pads with blanks only for lengths 70 to 72.
      line.resize(length, ' ');
      auto parsed = read_block(v2000_block({line}, {}));
      ASSERT_TRUE(parsed) << message_of(parsed);
      const model::Atom& atom = molecule_of(*parsed).topology.atoms[0];
      EXPECT_EQ(atom.atomic_number, 7);
      // The map number fills columns 61 to 63, after 39 columns of fixed fields and seven fields
      // of 3. At length 62 its digit is already cut off, so the atom must have no map number.
      const bool map_read = with_map && length >= 63;
      EXPECT_EQ(atom.body.atom_map, map_read ? std::optional<std::uint32_t>(7) : std::nullopt);
      EXPECT_EQ(text_prop(atom.body.props, "molAtomMapNumber"), map_read ? "7" : "<absent>");
      // The property count shows that zero fields leave nothing behind, not even a property
      // holding "0".
      EXPECT_EQ(atom.body.props.size(), map_read ? 1u : 0u);
    }
  }
}

TEST(V2000Molblock, BondBlock) {
  const std::vector<std::string> two = {atom_line("C"), atom_line("C", 1.5)};
  auto endpoint = read_block(v2000_block(two, {bond_line(1, 3, 1)}));
  EXPECT_EQ(message_of(endpoint), "invalid bond endpoint field on line 7:   1  3  1  0  0  0  0");
  // Six columns hold both endpoints but no bond type. A line needs at least nine columns.
  EXPECT_EQ(message_of(read_block(v2000_block(two, {"  1  2"}))),
            "Bond line too short: '  1  2' on line 7");
  EXPECT_EQ(message_of(read_block(v2000_block(two, {bond_line(1, 2, 1, 0, 3)}))),
            "Unrecognized bond topology specifier: 3 on line 7");

  // The query flag says which kind of graph the block must become. Types 5, 8, 10 and 12 make it a
  // query, but only 5 also sets _MolFileBondQuery. The number from the file is kept as text in
  // each case, so types whose order is Unspecified can still be told apart.
  struct Case {
    int type;
    model::BondOrder order;
    bool query;
    const char* query_property;
  } cases[] = {{1, model::BondOrder::Single, false, "<absent>"},
               {4, model::BondOrder::Aromatic, false, "<absent>"},
               {9, model::BondOrder::Dative, false, "<absent>"},
               {5, model::BondOrder::Unspecified, true, "1"},
               {8, model::BondOrder::Unspecified, true, "<absent>"},
               // 10 is the hydrogen bond of V3000 only.
               {10, model::BondOrder::Unspecified, true, "<absent>"},
               {12, model::BondOrder::Unspecified, true, "<absent>"}};
  for (const Case& c : cases) {
    auto parsed = read_block(v2000_block(two, {bond_line(1, 2, c.type)}));
    ASSERT_TRUE(parsed) << c.type;
    // Both helpers use std::get, which throws on the wrong alternative, so this choice also checks
    // the kind of graph.
    const model::Bond& bond = c.query ? query_of(*parsed).bonds[0].bond : molecule_of(*parsed).topology.bonds[0];
    EXPECT_EQ(bond.order, c.order) << c.type;
    EXPECT_EQ(text_prop(bond.properties, "_MolFileBondType"), std::to_string(c.type));
    EXPECT_EQ(text_prop(bond.properties, "_MolFileBondQuery"), c.query_property) << c.type;
  }
  // Bond lines read in place, and the same lines with a topology field
  // spelled "0  " (which reads as none), which the full reading takes:
  // the same rows and the same stereo hint.
  const std::string_view spellings[] = {
      "  1  2  1  0", "  2  1  1  1", "  1  2  2  3", "  1  2  1  4", "  1  2  4  6",
      "  1  2  1   ", "  1  2  1  9", "  1  2  3  2", "  1  2  1 1 ", "1    2  1  0",
      " 1   2  2  0", "  1  2  1  6"};
  for (const std::string_view line : spellings) {
    std::string full(line);
    // Each spelling is 12 columns wide. The added text fills the unused field with "  0" and the
    // topology field with "0  ".
    full += "  00  ";
    // Each read has its own hint and cursor, so neither can see what the other left behind.
    bool plain_hint = false;
    bool full_hint = false;
    LineCursor plain_cursor;
    LineCursor full_cursor;
    auto plain = parse_mol_block(v2000_block(two, {std::string(line)}), true, plain_hint,
                                 plain_cursor);
    auto general = parse_mol_block(v2000_block(two, {full}), true, full_hint, full_cursor);
    ASSERT_TRUE(plain && general) << line;
    EXPECT_EQ(molecule_of(*plain).topology, molecule_of(*general).topology) << line;
    EXPECT_EQ(plain_hint, full_hint) << line;
  }
  auto ring = read_block(v2000_block(two, {bond_line(1, 2, 1, 0, 1)}));
  ASSERT_TRUE(ring);
  // Topology 1 asks for a ring bond, which a plain bond cannot express. The bond becomes a query
  // that joins its order and the ring condition with And, in that order.
  EXPECT_EQ(query_of(*ring).bonds[0].predicate,
            model::BondPredicate::combine(
                model::PredicateNode::And,
                {model::BondPredicate::of(model::BondOrderLeaf{model::BondOrder::Single}),
                 model::BondPredicate::of(model::BondIsInRingLeaf{true})}));
}

TEST(V2000Molblock, WedgesAndConformerDimension) {
  const std::vector<std::string> two = {atom_line("C"), atom_line("O", 1.5)};
  const std::string header_3d = "  tarvex  01012500003D";
  {
    // This case calls parse_mol_block directly because read_block discards the stereo hint, which
    // the wedge must set.
    bool hint = false;
    LineCursor cursor;
    auto parsed = parse_mol_block(v2000_block(two, {bond_line(1, 2, 1, 1)}, {}, header_3d), true,
                                  hint, cursor);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(hint);
    // A wedge keeps the "3D" mark from making flat coordinates 3D.
    EXPECT_EQ(molecule_of(*parsed).coordinates.conformers_2d.size(), 1u);
  }
  auto marked = read_block(v2000_block(two, {bond_line(1, 2, 1)}, {}, header_3d));
  ASSERT_TRUE(marked);
  // Without a wedge the 3D mark is enough: the same flat coordinates are now stored as a 3D
  // conformer.
  ASSERT_EQ(molecule_of(*marked).coordinates.conformers_3d.size(), 1u);
  EXPECT_TRUE(molecule_of(*marked).coordinates.conformers_3d[0].is_3d);

  // A z of 0.0004 survives the four decimals of the atom line. Any nonzero z puts the conformer in
  // the 3D list, but under the default 2D header its is_3d flag stays false, so the list and the
  // flag must be read separately.
  auto slightly = read_block(v2000_block({atom_line("C", 0, 0, 0.0004), atom_line("O", 1.5)}, {}));
  ASSERT_TRUE(slightly);
  ASSERT_EQ(molecule_of(*slightly).coordinates.conformers_3d.size(), 1u);
  EXPECT_FALSE(molecule_of(*slightly).coordinates.conformers_3d[0].is_3d);
}

TEST(V2000Molblock, EndOfInputInTheBlocks) {
  bool hint = false;
  LineCursor cursor;
  // The counts line promises two atoms and the text holds one. The reader must report the end of
  // input and not take the block as finished.
  auto atoms = parse_mol_block("a\nb\nc\n  2  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") + "\n",
                               true, hint, cursor);
  EXPECT_EQ(message_of(atoms), "EOF hit while reading atoms");
  EXPECT_TRUE(cursor.needs_more_input);
  // The cursor is cleared between reads so that the count and flag of the last one do not carry
  // over.
  cursor = {};
  auto bonds = parse_mol_block(
      "a\nb\nc\n  1  1  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") + "\n", true, hint, cursor);
  EXPECT_EQ(message_of(bonds), "EOF hit while reading bonds");
  cursor = {};
  auto no_end = parse_mol_block(
      "a\nb\nc\n  1  0  0  0  0  0  0  0  0  0999 V2000\n" + atom_line("C") + "\n", true, hint, cursor);
  EXPECT_EQ(message_of(no_end), "Problems encountered parsing Mol data, M  END missing");
  EXPECT_TRUE(cursor.needs_more_input);
  // The five lines are three of header, the counts line and one atom. All were read before the
  // missing end line was noticed.
  EXPECT_EQ(cursor.consumed, 5u);
}

TEST(V2000Molblock, ChargesAndIsotopesFixture) {
  auto parsed = read_block(fixture("charges_isotopes.mol"));
  ASSERT_TRUE(parsed) << parsed.error().message();
  const auto& atoms = molecule_of(*parsed).topology.atoms;
  ASSERT_EQ(atoms.size(), 6u);
  EXPECT_EQ(atoms[0].body.formal_charge, 1);
  // The first "M  CHG" line clears the charges of the atom block.
  EXPECT_EQ(atoms[3].body.formal_charge, 0);
  EXPECT_EQ(atoms[4].body.formal_charge, -1);
  EXPECT_EQ(atoms[1].body.isotope, 13);
  EXPECT_EQ(atoms[5].atomic_number, 1);
  EXPECT_EQ(atoms[5].body.isotope, 2);
  EXPECT_EQ(parsed->properties.name->str(), "glycine zwitterion");
  EXPECT_EQ(text_prop(parsed->properties.props, "_MolFileComments"),
            "labelled carbon, deuterium, N+ and O-");
  // A chiral flag of zero is stored, unlike the zero fields of an atom line.
  EXPECT_EQ(text_prop(parsed->properties.props, "_MolFileChiralFlag"), "0");

  // The same text now goes through the full path to a molecule. The SMILES still shows six atoms,
  // so the deuterium stays an atom of its own and is not folded into the carbon's hydrogen count.
  auto molecule = ops::molecule_from_sdf_text(fixture("charges_isotopes.mol"), SdfParseOptions{});
  ASSERT_TRUE(molecule) << molecule.error().message();
  EXPECT_EQ(canonical_smiles(*molecule), "[2H][13CH]([NH3+])C(=O)[O-]");
}

// Drug records read the same when every field the reader takes in place
// is spelled another way it must read alike: coordinates with a fifth
// decimal one column to the left, one-letter symbols one column to the
// right, atom lines cut short where their fields read zero, bond lines cut
// after the type where the rest reads zero, and the others given a
// topology field spelled "0  ". The texts are read whole and by the
// forward reader.
TEST(V2000Molblock, RespelledDrugRecordsReadAlike) {
  ASSERT_FALSE(drug_smiles().empty()) << "drug set not found";
  // Rewrites a record without changing its meaning. It relies on the fixed columns of V2000: the
  // counts are in the first two three-column fields of line index 3, the atoms start at index 4
  // and the bonds follow at once.
  const auto respelled = [](const std::string& record) {
    std::vector<std::string> lines;
    std::istringstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::size_t atoms = std::stoul(lines[3].substr(0, 3));
    const std::size_t bonds = std::stoul(lines[3].substr(3, 3));
    static constexpr std::string_view kZeros = " 0  0  0  0  0  0  0  0  0  0  0  0";
    for (std::size_t i = 4; i < 4 + atoms; ++i) {
      std::string& line = lines[i];
      std::string head;
      for (std::size_t axis = 0; axis < 3; ++axis) {
        const std::string field = line.substr(10 * axis, 10);
        // Dropping a leading blank and adding a zero keeps the width at ten: "    1.2345" becomes
        // "   1.23450". A field with no blank to spare is left alone.
        head += field[0] == ' ' ? field.substr(1) + "0" : field;
      }
      std::string tail = line.substr(30);
      // Two blanks after the first letter mean a one-letter symbol. On even lines the swap turns
      // "C  " into " C ".
      if (i % 2 == 0 && tail[2] == ' ' && tail[3] == ' ') std::swap(tail[1], tail[2]);
      // The cut moves with the line index. Index 12 keeps 4 characters of the tail, so nothing
      // follows the symbol, and index 13 keeps 7, which stops inside the charge field. Tails with
      // a nonzero field stay whole, since cutting them could lose data.
      if (tail.substr(4) == kZeros) tail.resize(4 + 3 * (i % 12));
      line = head + tail;
    }
    for (std::size_t i = 4 + atoms; i < 4 + atoms + bonds; ++i) {
      std::string& line = lines[i];
      // Column 9 is where the stereo field starts. A bond with only zeros and blanks from there on
      // is cut to its endpoints and type. One with a stereo value keeps it and gets the two added
      // fields instead.
      if (line.find_first_not_of(" 0", 9) == std::string::npos) {
        line.resize(9);
      } else if (line.size() == 12) {
        line += "  00  ";
      }
    }
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
  };
  SdfParseOptions raw;
  // With postprocessing off, the graphs are compared as the reader built them, so later steps
  // cannot hide a difference.
  raw.postprocess.reset();
  std::string file;
  std::vector<ParsedSdfRecord> whole;
  std::size_t index = 0;
  for (const auto& [id, text] : drug_smiles()) {
    // Every fifteenth drug is used, counted over the whole set, so entries that fail to convert do
    // not shift the sample.
    if (index++ % 15 != 0) continue;
    auto molecule = ops::molecule_from_smiles(text, smiles::SmilesParseParams{});
    if (!molecule) continue;
    auto record = ops::molecule_to_sdf_record(*molecule, MolBlockWriteParams{});
    if (!record) continue;
    const std::string other = respelled(*record);
    // The comparison would prove nothing if the respelling had left the text as it was.
    ASSERT_NE(other, *record) << id;
    auto plain = parse_sdf_record(*record, raw);
    auto spelled = parse_sdf_record(other, raw);
    ASSERT_TRUE(plain) << id << ": " << plain.error().message();
    ASSERT_TRUE(spelled) << id << ": " << spelled.error().message();
    const MolGraph& a = std::get<MolGraph>(plain->graph);
    const MolGraph& b = std::get<MolGraph>(spelled->graph);
    EXPECT_EQ(a.topology, b.topology) << id;
    EXPECT_EQ(a.coordinates, b.coordinates) << id;
    EXPECT_EQ(plain->properties, spelled->properties) << id;
    // The file collects the respelled texts while the list keeps the results of the plain ones.
    // The stream check below therefore compares across spellings as well as across readers.
    file += other;
    whole.push_back(std::move(*plain));
  }
  // Drugs that cannot be converted are skipped silently above, so this guards against a nearly
  // empty run. At one in fifteen, 401 records need a set of at least 6001 drugs.
  ASSERT_GT(whole.size(), 400u);
  SdfStreamReader reader;
  reader.options = raw;
  reader.source = std::make_unique<TextLineSource>(file);
  for (const ParsedSdfRecord& expected : whole) {
    auto next = read_next_sdf_record(reader);
    // Both the result and the record inside it must be present. Records have to come back in the
    // order they were added, because each is matched with the next expected one.
    ASSERT_TRUE(next && *next);
    const MolGraph& got = std::get<MolGraph>((*next)->record.graph);
    EXPECT_EQ(got.topology, std::get<MolGraph>(expected.graph).topology);
    EXPECT_EQ(got.coordinates, std::get<MolGraph>(expected.graph).coordinates);
  }
}

}  // namespace
}  // namespace tarvex::molfile::testing
