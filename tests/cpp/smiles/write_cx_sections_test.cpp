// The CX section writers on their own: number format, coordinates, text
// escaping, atom labels, values, radicals, atom properties and the special
// bond lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../core/test_molecules.hpp"
#include "core/rings/ring_finding.hpp"
#include "smiles/cx_write_atoms.hpp"
#include "smiles/cx_write_bonds.hpp"
#include "smiles/cx_write_coordinates.hpp"
#include "smiles/cx_write_wedges.hpp"

namespace {

using tarvex::model::Atom;
using tarvex::model::BondOrder;
using tarvex::model::PropertyValue;
namespace sm = tarvex::smiles;

// ASSERT_TRUE only compiles in a function returning void, and when it fails it leaves just this
// helper: the test is marked failed but runs on without the property.
void set_prop(Atom& atom, const char* key, PropertyValue value) {
  ASSERT_TRUE(atom.body.props.insert(key, std::move(value)).has_value());
}

void set_text(Atom& atom, const char* key, const char* text) {
  set_prop(atom, key, PropertyValue::string(text));
}

// Six significant digits with trailing zeros dropped. The switch to exponent form is pinned on
// both sides: 123456 (exponent 5) stays plain while 1234567 (exponent 6) becomes 1.23457e+06, and
// 0.0001 (exponent -4) stays plain while 0.00001234 (exponent -5) does not. Negative zero keeps
// its sign here.
TEST(CxNumber, FormatsLikePercentG) {
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.5, "1.5"},
      {2.0, "2"},
      {-1.25, "-1.25"},
      {1234567.0, "1.23457e+06"},
      {123456.0, "123456"},
      {0.0001, "0.0001"},
      {0.00001234, "1.234e-05"},
      {1.0 / 3.0, "0.333333"},
      {1e100, "1e+100"},
  };
  for (const auto& c : cases) EXPECT_EQ(sm::format_cx_number(c.value), c.expected) << c.value;
  EXPECT_EQ(sm::format_cx_number(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(sm::format_cx_number(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(CxCoordinates, RowsFollowOutputOrder) {
  // The y of -0.00001 must come out as 0, not -1e-05, so tiny coordinates are flattened before the
  // number is formatted. Row 2 comes first in the text because the order starts with 2. A 2D row
  // still ends in a comma, which leaves its z field empty.
  tarvex::model::Conformer2D flat{0, {{0.0, 0.0}, {1.5, -0.00001}, {-2.25, 1e7}}, {}};
  const std::vector<std::uint64_t> order{2, 0, 1};
  EXPECT_EQ(sm::write_cx_coordinates(flat, order).value(), "-2.25,1e+07,;0,0,;1.5,0,");

  // A z close to zero is left blank instead of written as 0, so 0.00002 gives "0.5,0.5,". Clearing
  // is_3d blanks z in each row, even the 3.0 of row 0.
  tarvex::model::Conformer3D space{0, {{1.0, 2.0, 3.0}, {0.5, 0.5, 0.00002}}, {}, true};
  const std::vector<std::uint64_t> both{0, 1};
  EXPECT_EQ(sm::write_cx_coordinates(space, both).value(), "1,2,3;0.5,0.5,");
  space.is_3d = false;
  EXPECT_EQ(sm::write_cx_coordinates(space, both).value(), "1,2,;0.5,0.5,");

  // Three rows allow indices 0 to 2, so 3 is the first bad one. The valid entry 0 before it does
  // not rescue the call: an error comes back, not a partial list.
  const std::vector<std::uint64_t> beyond{0, 3};
  const auto error = sm::write_cx_coordinates(flat, beyond);
  ASSERT_FALSE(error.has_value());
  EXPECT_EQ(error.error().message(), "CX conformer atom 3 is outside 3 coordinate rows");
}

TEST(CxEscape, KeepsOnlyTheSetsCharacters) {
  std::string label;
  // The ampersand is escaped too, since it opens each escape; a literal one left alone could be
  // read as the start of a code. Comma, colon and space are in the label set and pass through.
  sm::cx_escape_text(label, "a$b,c:d|e;f&g h", sm::cx_label_characters);
  EXPECT_EQ(label, "a&#36;b,c:d&#124;e&#59;f&#38;g h");
  // The value set differs from the label set in both directions: comma and colon are escaped,
  // while the dollar sign is kept.
  EXPECT_EQ(sm::cx_escape_value_text("x,y:z$"), "x&#44;y&#58;z$");
  // Escaping works byte by byte, not by code point: the two UTF-8 bytes of one accented letter
  // become two decimal codes, 195 and 169.
  EXPECT_EQ(sm::cx_escape_value_text("\xC3\xA9"), "&#195;&#169;");
}

TEST(CxAtomLabels, EntryPerAtomByKind) {
  // Each atom exercises one source of a label, in index order. Atom 2 carries both an attachment
  // point and an atomLabel, and the atomLabel is what gets written. Atom 4 has the plain star as
  // its dummyLabel, which gives an empty entry, whereas "Pol" and the generic "AH" are written
  // with the suffix _p.
  auto rows = core_test::rows("C * * * * N");
  set_text(rows.atoms[0], "atomLabel", "R$1");
  set_prop(rows.atoms[1], "_fromAttchpt", PropertyValue::uint32(1));
  set_prop(rows.atoms[2], "_fromAttchpt", PropertyValue::string("5"));
  set_text(rows.atoms[2], "atomLabel", "R");
  set_text(rows.atoms[3], "dummyLabel", "Pol");
  set_text(rows.atoms[4], "dummyLabel", "*");
  set_text(rows.atoms[5], "_QueryAtomGenericLabel", "AH");
  const auto topology = core_test::topology(rows);
  const std::vector<std::uint64_t> order{0, 1, 2, 3, 4, 5};
  EXPECT_EQ(sm::write_cx_atom_labels(topology.atoms, order).value(), "R&#36;1;_AP1;R;Pol_p;;AH_p");

  const std::vector<std::uint64_t> only_star{4};
  EXPECT_EQ(sm::write_cx_atom_labels(topology.atoms, only_star).value(), "");
  EXPECT_EQ(sm::write_cx_atom_labels(topology.atoms, {}).value(), "");
}

TEST(CxAtomLabels, UnreadableAttachmentPointFails) {
  auto rows = core_test::rows("*");
  // Text that does not parse as an unsigned number is reported as an error, not treated as a
  // missing label. The check compares just the start of the message, so the property reader's own
  // wording after it may change.
  set_text(rows.atoms[0], "_fromAttchpt", "one");
  const auto topology = core_test::topology(rows);
  const std::vector<std::uint64_t> order{0};
  const auto error = sm::write_cx_atom_labels(topology.atoms, order);
  ASSERT_FALSE(error.has_value());
  EXPECT_TRUE(error.error().message().starts_with("source unsigned property read failed: "));
}

TEST(CxAtomValues, ValueSetEscapes) {
  auto rows = core_test::rows("C O N");
  set_text(rows.atoms[0], "molFileValue", "a,b");
  set_text(rows.atoms[2], "molFileValue", "v$");
  const auto topology = core_test::topology(rows);
  // Atom 2 is written first and atom 0 last. Atom 1 has no value but keeps its empty slot between
  // the semicolons, because a reader matches entries to atoms by counting.
  const std::vector<std::uint64_t> order{2, 1, 0};
  EXPECT_EQ(sm::write_cx_atom_values(topology.atoms, order).value(), "v$;;a&#44;b");
}

// One electron goes under ^1, two under ^2 and three under ^5. Groups follow the electron count,
// not the position: in the reversed order the three-electron atom 8 sits at position 0 yet is
// still listed last. Atom 4 is the middle of nine and keeps position 4, while atom 0 moves to 8.
TEST(CxRadicals, GroupedByCountThenPosition) {
  const auto topology = core_test::molecule("C^1 C C C C^1 C C C^2 C^3");
  const std::vector<std::uint64_t> order{0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(sm::write_cx_radicals(topology.atoms, order), "^1:0,4,^2:7,^5:8");
  const std::vector<std::uint64_t> reversed{8, 7, 6, 5, 4, 3, 2, 1, 0};
  EXPECT_EQ(sm::write_cx_radicals(topology.atoms, reversed), "^1:4,8,^2:1,^5:0");
  EXPECT_EQ(
      sm::write_cx_radicals(core_test::molecule("C C").atoms, std::vector<std::uint64_t>{0, 1}),
      "");
  // Four electrons have no code: the atom is left out rather than listed
  // under the code before it.
  const auto four = core_test::molecule("C^1 C^4 C^4");
  EXPECT_EQ(sm::write_cx_radicals(four.atoms, std::vector<std::uint64_t>{0, 1, 2}), "^1:0");
  EXPECT_EQ(sm::write_cx_radicals(four.atoms, std::vector<std::uint64_t>{1, 2}), "");
}

TEST(CxAtomProps, SkipsPrivateComputedAndMolfileKeys) {
  auto rows = core_test::rows("C * O");
  set_text(rows.atoms[0], "name", "a.b,c");
  set_text(rows.atoms[0], "_hidden", "x");
  set_prop(rows.atoms[0], "molAtomMapNumber", PropertyValue::int32(3));
  // The key is registered as computed, and that registration is what keeps it out of the output;
  // its name has no leading underscore that would hide it.
  ASSERT_TRUE(tarvex::model::add_computed_prop_entry(rows.atoms[0].body.props, "derived",
                                                     PropertyValue::int32(1))
                  .has_value());
  set_text(rows.atoms[1], "dummyLabel", "*");
  set_prop(rows.atoms[2], "count", PropertyValue::int32(-2));
  const auto topology = core_test::topology(rows);
  // Numbers in the section are output positions, so atom 2 prints as 0 and atom 0 as 2. In the
  // value "a.b,c" the comma is escaped but the dot is kept, although dots also separate the
  // position, key and value.
  const std::vector<std::uint64_t> order{2, 1, 0};
  EXPECT_EQ(sm::write_cx_atom_props(topology.atoms, 3, order).value(),
            "atomProp:0.count.-2:2.name.a.b&#44;c");
  // Atom 1 holds nothing but a dummyLabel, which is skipped, so even the atomProp prefix must be
  // absent.
  const std::vector<std::uint64_t> none{1};
  EXPECT_EQ(sm::write_cx_atom_props(topology.atoms, 3, none).value(), "");
}

TEST(CxAtomProps, BadComputedListFails) {
  auto rows = core_test::rows("C");
  // The list of computed keys is stored here as an integer. The writer cannot tell which keys to
  // skip, so it fails and names the atom.
  set_prop(rows.atoms[0], "__computedProps", PropertyValue::int32(1));
  const auto topology = core_test::topology(rows);
  const std::vector<std::uint64_t> order{0};
  const auto error = sm::write_cx_atom_props(topology.atoms, 1, order);
  ASSERT_FALSE(error.has_value());
  EXPECT_TRUE(error.error().message().starts_with("property listing failed on atom 0: "));
}

TEST(CxBondLists, TypedAndZeroBondsByOutputPosition) {
  // The atom order swaps atoms 0 and 1, and the bond order moves bond 3 to position 1. Each typed
  // entry is begin atom position, dot, bond position: the dative bond 0 begins at atom 0, now
  // position 1, giving 1.0. Hydrogen bonds 1 and 2 land at bond positions 2 and 3, giving 2.2 and
  // 3.3. The zero-order list holds bond positions alone.
  auto rows = core_test::rows("N Fe O H C", "0>1 2-3 3-4 2~4");
  rows.bonds[1].order = BondOrder::Hydrogen;
  rows.bonds[2].order = BondOrder::Hydrogen;
  const auto topology = core_test::topology(rows);
  const std::vector<std::uint64_t> atoms{1, 0, 2, 3, 4};
  const std::vector<std::uint64_t> bonds{0, 3, 1, 2};
  EXPECT_EQ(sm::write_cx_typed_bonds(topology, atoms, bonds, BondOrder::Dative, 'C').value(),
            "C:1.0");
  EXPECT_EQ(sm::write_cx_typed_bonds(topology, atoms, bonds, BondOrder::Hydrogen, 'H').value(),
            "H:2.2,3.3");
  EXPECT_EQ(sm::write_cx_zero_bonds(topology, bonds).value(), "Z:1");
  EXPECT_EQ(sm::write_cx_typed_bonds(topology, atoms, bonds, BondOrder::Triple, 'C').value(), "");

  // An index past the bond table is an error in both writers, each with its own wording.
  const std::vector<std::uint64_t> beyond{7};
  EXPECT_EQ(
      sm::write_cx_typed_bonds(topology, atoms, beyond, BondOrder::Dative, 'C').error().message(),
      "CX typed-bond source bond 7 is outside 4 bonds");
  EXPECT_EQ(sm::write_cx_zero_bonds(topology, beyond).error().message(),
            "CX zero-bond source bond 7 is outside 4 bonds");
}

}  // namespace

namespace {

using tarvex::model::PropertyValue;
namespace sm = tarvex::smiles;

TEST(CxWedges, LabelsByModeAndConformer) {
  // 0: wedge, 1: hash, 2: wavy by direction, 3: wavy by molfile value, 4: plain.
  auto rows = core_test::rows("C C C C C C", "0-1 0-2 0-3 0-4 0-5");
  rows.bonds[0].direction = tarvex::model::BondDirection::BeginWedge;
  rows.bonds[1].direction = tarvex::model::BondDirection::BeginDash;
  rows.bonds[2].direction = tarvex::model::BondDirection::Unknown;
  ASSERT_TRUE(
      rows.bonds[3].properties.insert("_MolFileBondCfg", PropertyValue::int32(2)).has_value());
  const auto topology = core_test::topology(rows);
  // Both orders are reversed, so the shared begin atom 0 prints as 5 and bond b prints as 4 - b:
  // the wedge on bond 0 becomes 5.4 and the hash on bond 1 becomes 5.3. Entries within a label
  // follow the bond position.
  const std::vector<std::uint64_t> atoms{5, 4, 3, 2, 1, 0};
  const std::vector<std::uint64_t> bonds{4, 3, 2, 1, 0};
  EXPECT_EQ(sm::write_cx_wedges(topology, atoms, bonds, {}, true, false).value(),
            "w:5.1,5.2,wD:5.3,wU:5.4");
  // With the first flag off, wedge and hash disappear but both wavy bonds stay. With both flags
  // on, nothing is left for this molecule.
  EXPECT_EQ(sm::write_cx_wedges(topology, atoms, bonds, {}, false, false).value(), "w:5.1,5.2");
  EXPECT_EQ(sm::write_cx_wedges(topology, atoms, bonds, {}, true, true).value(), "");
  // The choice is keyed by source bond: bond 4 is plain but gains a wU entry. Its atom is taken
  // from the choice, not from the bond: atom 1 is at position 4, giving 4.0, where the bond's own
  // begin atom would give 5.0.
  const sm::CxWedgeChoiceMap choice{{4, {1, 1}}};
  EXPECT_EQ(sm::write_cx_wedges(topology, atoms, bonds, choice, true, false).value(),
            "w:5.1,5.2,wD:5.3,wU:4.0,5.4");
}

TEST(CxWedges, AtropisomerWedgesInEitherMode) {
  auto rows = core_test::rows("C C C C", "0-1 1-2 2-3");
  rows.bonds[1].stereo = tarvex::model::BondStereo::AtropCw;
  rows.bonds[0].direction = tarvex::model::BondDirection::BeginWedge;
  // The wedge has to start at an end of the atropisomer bond 1-2, so bond 0 is turned round to
  // begin at atom 1. It is written even with the first flag off, which drops ordinary wedges.
  rows.bonds[0].begin = tarvex::model::AtomId(1);
  rows.bonds[0].end = tarvex::model::AtomId(0);
  const auto topology = core_test::topology(rows);
  const std::vector<std::uint64_t> atoms{0, 1, 2, 3};
  const std::vector<std::uint64_t> bonds{0, 1, 2};
  EXPECT_EQ(sm::write_cx_wedges(topology, atoms, bonds, {}, false, true).value(), "wU:1.0");
  EXPECT_EQ(sm::write_cx_wedges(topology, atoms, bonds, {}, false, false).value(), "wU:1.0");
}

}  // namespace

namespace {

namespace sm2 = tarvex::smiles;

// A ring of `size` carbons with its double bond 0=1 (bond 0); atoms 2..
// continue the ring so that atom 1's other neighbour is 2 and atom 0's is
// size-1.
tarvex::model::TopologyBlock macrocycle(std::uint64_t size, tarvex::model::BondStereo stereo,
                                        std::uint64_t ref_begin, std::uint64_t ref_end) {
  std::string atoms;
  for (std::uint64_t i = 0; i < size; ++i) atoms += "C ";
  std::string bonds = "0=1";
  // The modulo closes the ring: for size 8 the last bond is 7-0. There are as many bonds as atoms.
  for (std::uint64_t i = 1; i < size; ++i) {
    bonds += " " + std::to_string(i) + "-" + std::to_string((i + 1) % size);
  }
  auto rows = core_test::rows(atoms, bonds);
  rows.bonds[0].stereo = stereo;
  // Unspecified stereo stores no reference atoms, so the two reference arguments are ignored for
  // it.
  if (stereo != tarvex::model::BondStereo::Any) {
    rows.bonds[0].stereo_atoms = {tarvex::model::AtomId(ref_begin), tarvex::model::AtomId(ref_end)};
  }
  return core_test::topology(rows);
}

std::vector<std::uint64_t> identity(std::uint64_t n) {
  std::vector<std::uint64_t> order(n);
  for (std::uint64_t i = 0; i < n; ++i) order[i] = i;
  return order;
}

std::string ring_section(const tarvex::model::TopologyBlock& topology,
                         std::vector<std::uint64_t> atoms) {
  // Ring sizes decide which bonds are listed, so the rings are computed from the same topology.
  // Bonds keep their source order here; only the atom order varies between callers.
  auto rings = tarvex::core::new_sssr_ring_info(tarvex::core::ring_graph_view(topology));
  EXPECT_TRUE(rings.has_value());
  return sm2::write_cx_ring_cis_trans(topology, atoms, identity(topology.bonds.size()), *rings);
}

TEST(CxRingCisTrans, ListsLargeRingsOnly) {
  using tarvex::model::BondStereo;
  // Eight members is the smallest ring listed: the same cis bond in a ring of seven gives an empty
  // section.
  EXPECT_EQ(ring_section(macrocycle(8, BondStereo::Cis, 7, 2), identity(8)), "c:0");
  EXPECT_EQ(ring_section(macrocycle(8, BondStereo::Trans, 7, 2), identity(8)), "t:0");
  EXPECT_EQ(ring_section(macrocycle(8, BondStereo::Any, 0, 0), identity(8)), "ctu:0");
  EXPECT_EQ(ring_section(macrocycle(7, BondStereo::Cis, 6, 2), identity(7)), "");
}

TEST(CxRingCisTrans, RelationFollowsTheReaderReferenceAtoms) {
  using tarvex::model::BondStereo;
  // An exocyclic methyl on atom 1 stored as the reference; the reader takes
  // the ring atom 2 (written before the methyl), so cis reads as trans.
  auto rows = core_test::rows("C C C C C C C C C", "0=1 1-2 2-3 3-4 4-5 5-6 6-7 7-0 1-8");
  rows.bonds[0].stereo = BondStereo::Cis;
  rows.bonds[0].stereo_atoms = {tarvex::model::AtomId(7), tarvex::model::AtomId(8)};
  const auto topology = core_test::topology(rows);
  EXPECT_EQ(ring_section(topology, identity(9)), "t:0");
  // Writing the methyl first makes it the reader's reference on atom 1. That matches the stored
  // pair 7 and 8, so the relation stays cis. The bond number is unchanged because the bond order
  // is.
  std::vector<std::uint64_t> methyl_first{8, 0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(ring_section(topology, methyl_first), "c:0");
}

}  // namespace
