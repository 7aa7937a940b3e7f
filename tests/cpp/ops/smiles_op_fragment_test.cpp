// SMILES and CX-SMILES of selected atoms of a molecule: validation
// messages, pieces and their start atoms, whole-molecule indices in the
// output orders, and agreement with the whole-molecule writer when every
// atom is selected.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "../smiles/read_data_file.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/fragment_write.hpp"
#include "smiles/smiles_reader.hpp"
#include "smiles/write.hpp"

namespace tarvex::ops {
namespace {

using smiles::FragmentSelection;

Molecule read(std::string_view text) {
  auto molecule = molecule_from_smiles(text, {});
  EXPECT_TRUE(molecule.has_value()) << text;
  return std::move(*molecule);
}

std::expected<smiles::SmilesWriteResult, smiles::FragmentWriteError> fragment(
    const Molecule& molecule, FragmentSelection selection, smiles::SmilesWriteParams params = {}) {
  return smiles::write_fragment_smiles(molecule.topology(), molecule.properties(), params,
                                       selection, {});
}

std::string fragment_text(const Molecule& molecule, std::vector<std::uint64_t> atoms,
                          smiles::SmilesWriteParams params = {}) {
  auto written = fragment(molecule, FragmentSelection{std::move(atoms), {}, {}, {}}, params);
  if (!written) return "error: " + written.error().message();
  return written->text;
}

TEST(FragmentSmilesTest, SelectionIsValidated) {
  const Molecule ethanol = read("CCO");
  struct Case {
    FragmentSelection selection;
    std::optional<std::uint64_t> root;
    std::string message;
  };
  const Case cases[] = {
      {{{}, {}, {}, {}}, {}, "no atoms provided"},
      {{{0, 1}, {}, {}, {}}, 3, "root atom index 3 must be less than the molecule atom count 3"},
      {{{0, 1}, {}, {}, {}}, 2, "root atom index 2 was not found in the selected atoms"},
      {{{0}, {}, std::vector<std::string>{"a", "b"}, {}},
       {},
       "atom symbol vector length 2 is less than the molecule atom count 3"},
      {{{0}, {}, {}, std::vector<std::string>{"-"}},
       {},
       "bond symbol vector length 1 is less than the molecule bond count 2"},
      {{{0, 7}, {}, {}, {}}, {}, "selected atom index 7 is out of range for 3 atoms"},
      {{{0}, std::vector<std::uint64_t>{0, 5}, {}, {}},
       {},
       "selected bond index 5 is out of range for 2 bonds"},
  };
  for (const Case& c : cases) {
    smiles::SmilesWriteParams params;
    params.rooted_at_atom = c.root;
    auto written = fragment(ethanol, c.selection, params);
    ASSERT_FALSE(written.has_value()) << c.message;
    EXPECT_EQ(written.error().message(), c.message);
  }
  const Molecule empty = read("");
  auto none = fragment(empty, {{}, {}, {}, {}});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "no atoms provided");

  const Molecule two = read("CC.O");
  smiles::SmilesWriteParams rooted;
  rooted.rooted_at_atom = 0;
  auto split = fragment(two, {{0, 1}, {}, {}, {}}, rooted);
  ASSERT_FALSE(split.has_value());
  EXPECT_EQ(split.error().message(),
            "root atom index 0 requires a single-fragment molecule, found 2 fragments");
  // With explicit bonds the component check does not run.
  EXPECT_TRUE(fragment(two, {{0, 1}, std::vector<std::uint64_t>{0}, {}, {}}, rooted).has_value());
}

TEST(FragmentSmilesTest, PiecesAndOrders) {
  const Molecule molecule = read("OCC(N)CCl");
  // Atoms 1..3: C, C, N.
  EXPECT_EQ(fragment_text(molecule, {1, 2, 3}), "CCN");
  // Repeats write an atom once.
  EXPECT_EQ(fragment_text(molecule, {1, 2, 3, 3, 1}), "CCN");
  // Two atoms without a selected bond between them: two pieces.
  auto pieces = fragment(molecule, {{0, 3}, {}, {}, {}});
  ASSERT_TRUE(pieces.has_value()) << pieces.error().message();
  EXPECT_EQ(pieces->text, "N.O");
  EXPECT_EQ(pieces->atom_order, (std::vector<std::uint64_t>{3, 0}));
  EXPECT_TRUE(pieces->bond_order.empty());
  // Orders hold whole-molecule indices.
  auto tail = fragment(molecule, {{4, 5}, {}, {}, {}});
  ASSERT_TRUE(tail.has_value());
  EXPECT_EQ(tail->text, "CCl");
  EXPECT_EQ(tail->atom_order, (std::vector<std::uint64_t>{4, 5}));
  EXPECT_EQ(tail->bond_order, (std::vector<std::uint64_t>{4}));
  // Without canonical ranks each piece starts at its lowest index.
  smiles::SmilesWriteParams plain;
  plain.canonical = false;
  EXPECT_EQ(fragment_text(molecule, {3, 0}, plain), "O.N");
  // A root starts the first piece only.
  smiles::SmilesWriteParams rooted;
  rooted.rooted_at_atom = 2;
  EXPECT_EQ(fragment_text(molecule, {1, 2, 3}, rooted), "C(C)N");
}

TEST(FragmentSmilesTest, SymbolsReplaceTokens) {
  const Molecule molecule = read("CCO");
  FragmentSelection selection{{0, 1, 2}, {}, std::vector<std::string>{"[*:1]", "C", "O", "x"}, {}};
  auto written = fragment(molecule, selection);
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_NE(written->text.find("[*:1]"), std::string::npos) << written->text;
}

TEST(FragmentSmilesTest, PartialRingAndStereo) {
  const Molecule ring = read("C1CCCCC1O");
  EXPECT_EQ(fragment_text(ring, {0, 1, 2}), "CCC");
  // A trans double bond whose reference leaves the selection takes the other
  // selected neighbour and turns cis.
  const Molecule alkene = read("F/C(Cl)=C/F");
  EXPECT_EQ(fragment_text(alkene, {1, 2, 3, 4}), "F/C=C\\Cl");
  // With no other neighbour the bond loses its stereo.
  EXPECT_EQ(fragment_text(alkene, {1, 3, 4}), "C=CF");
}

// With every atom selected, the fragment writer and the whole-molecule
// writer give the same text for single-component drugs.
TEST(FragmentSmilesTest, AllAtomsAgreeWithTheMoleculeWriterOnDrugs) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  std::size_t compared = 0;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < lines.size(); i += 5) {
    auto molecule = molecule_from_smiles(lines[i], {});
    if (!molecule || molecule->topology().atoms.empty()) continue;
    if (smiles::connected_components(molecule->topology()).size() != 1) continue;
    std::vector<std::uint64_t> atoms(molecule->topology().atoms.size());
    std::iota(atoms.begin(), atoms.end(), 0);
    auto whole = smiles::write_smiles(molecule->topology(), molecule->properties(), nullptr, {});
    auto part = fragment(*molecule, {atoms, {}, {}, {}});
    ASSERT_TRUE(whole.has_value()) << lines[i];
    ASSERT_TRUE(part.has_value()) << lines[i] << ": " << part.error().message();
    ++compared;
    if (whole->text != part->text) ++differing;
  }
  EXPECT_GT(compared, 1000u);
  EXPECT_EQ(differing, 0u);
}

// The ring-stereo lists are checked before any stereo work, also for
// output without stereo, and found among keys that share their leading
// bytes or all but their last, which are not checked.
TEST(WriterStereoPreparationTest, RingStereoListsAreValidated) {
  const Molecule ring = read("C1CCC1");
  const auto add_lookalike_keys = [](model::TopologyBlock& topology) {
    for (const char* key : {"_ringSte", "_ringStereoAtom", "_ringStereoAtomz", "_ringStereoAtoms_"}) {
      ASSERT_TRUE(topology.atoms[0].body.props.insert(model::PropertyText(key),
                                                       model::PropertyValue::int_vector({0})));
    }
  };
  {
    model::TopologyBlock topology = ring.topology();
    add_lookalike_keys(topology);
    auto written = smiles::write_smiles(topology, ring.properties(), nullptr, {});
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(written->text, "C1CCC1");
  }
  struct Case {
    model::PropertyValue value;
    std::string message;
  };
  const Case cases[] = {
      {model::PropertyValue::int_vector({0}), "`_ringStereoAtoms` cannot contain zero"},
      {model::PropertyValue::int_vector({5}), "`_ringStereoAtoms` index is out of range"},
      {model::PropertyValue::int_vector({-2147483647 - 1}), "`_ringStereoAtoms` index is out of range"},
      {model::PropertyValue::string("1"),
       "`_ringStereoAtoms` is not a signed source INT_VECT value (bad_any_cast)"},
  };
  for (const Case& c : cases) {
    for (const bool isomeric : {true, false}) {
      model::TopologyBlock topology = ring.topology();
      add_lookalike_keys(topology);
      ASSERT_TRUE(topology.atoms[0].body.props.insert(model::PropertyText("_ringStereoAtoms"), c.value));
      smiles::SmilesWriteParams params;
      params.isomeric_smiles = isomeric;
      auto written = smiles::write_smiles(topology, ring.properties(), nullptr, params);
      ASSERT_FALSE(written.has_value()) << c.message;
      EXPECT_NE(written.error().message().find(c.message), std::string::npos)
          << written.error().message();
    }
  }
}

// Which components the writer perceives again: with `_StereochemDone`
// present but not recorded as computed, a component of several atoms keeps
// its marks (here a centre that is not one), while without the property it
// is cleaned.
TEST(WriterStereoPreparationTest, StereoDoneStateChoosesTheComponents) {
  auto parsed = smiles::parse_smiles("C[C@H](C)C.[Na+]", {}, false);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  model::MoleculeProperties properties = parsed->properties;
  properties.props.remove("_StereochemDone");
  auto fresh = smiles::write_smiles(parsed->topology, properties, nullptr, {});
  ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
  EXPECT_EQ(fresh->text, "CC(C)C.[Na+]");
  ASSERT_TRUE(properties.props.insert(model::PropertyText("_StereochemDone"),
                                      model::PropertyValue::int32(1)));
  auto kept = smiles::write_smiles(parsed->topology, properties, nullptr, {});
  ASSERT_TRUE(kept.has_value()) << kept.error().message();
  EXPECT_NE(kept->text.find('@'), std::string::npos) << kept->text;
}

TEST(FragmentCxSmilesTest, BlockCountsOnlyWrittenAtoms) {
  const Molecule molecule = read("CCO |(0,0,;1,0,;2,0,),$A;B;C$|");
  const FragmentSelection selection{{1, 2}, {}, {}, {}};
  auto written = smiles::write_fragment_cx_smiles(molecule.topology(), molecule.coordinates(),
                                                  molecule.properties(), {}, selection, {});
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(*written, "CO |(1,0,;2,0,),$B;C$|");
  smiles::CxSmilesWriteParams none;
  none.fields = smiles::CxSmilesFields::NONE;
  auto bare = smiles::write_fragment_cx_smiles(molecule.topology(), molecule.coordinates(),
                                               molecule.properties(), none, selection, {});
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(*bare, "CO");
  // A label only on an unselected atom opens no label section.
  const Molecule labelled = read("CCO |$A;;$|");
  auto unlabelled = smiles::write_fragment_cx_smiles(labelled.topology(), labelled.coordinates(),
                                                     labelled.properties(), {}, selection, {});
  ASSERT_TRUE(unlabelled.has_value());
  EXPECT_EQ(*unlabelled, "CO");
}

}  // namespace
}  // namespace tarvex::ops
