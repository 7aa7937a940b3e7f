/*
 * Parses small PDB texts into structures and checks, against hand-counted values, which atoms a
 * selection text picks, what a filtered or translated copy keeps, and what the protein view leaves
 * out. Selection texts go through from_cid to a BioSelection, which is either matched to atom ids
 * or used to cut a structure down. One fixture feeds most of the tests; the unnamed namespaces are
 * reopened parts of the same one, so later blocks can still see it. Failures come back as expected
 * values, whose messages are compared word for word.
 */
#include <gtest/gtest.h>

#include <string>

#include "bio/bio.hpp"

namespace tarvex::bio {
namespace {

// Two models; chain A: ALA 10 (N, CA), 10A GLY (CA with altlocs A and B),
// 11 SER (CA, occupancy 0.4), 12 LYS (CA), 12A LYS (CA); then TER, a water
// and an iron ion; chain B: ALA 10 (CA). Model 2 repeats chain B.
const char* const kSelectionFixture =
    "MODEL        1\n"
    "ATOM      1  N   ALA A  10       0.000   0.000   0.000  1.00 10.00           N\n"
    "ATOM      2  CA  ALA A  10       0.000   0.000   0.000  1.00 10.00           C\n"
    "ATOM      3  CA AGLY A  10A      0.000   0.000   0.000  0.50 20.00           C\n"
    "ATOM      4  CA BGLY A  10A      0.000   0.000   0.000  0.50 20.00           C\n"
    "ATOM      5  CA  SER A  11       0.000   0.000   0.000  0.40 35.00           C\n"
    "ATOM      6  CA  LYS A  12       0.000   0.000   0.000  1.00 10.00           C\n"
    "ATOM      7  CA  LYS A  12A      0.000   0.000   0.000  1.00 10.00           C\n"
    "TER\n"
    "HETATM    8  O   HOH A 101       0.000   0.000   0.000  1.00 40.00           O\n"
    "HETATM    9 FE    FE A 102       0.000   0.000   0.000  1.00 40.00          FE\n"
    "ATOM     10  CA  ALA B  10       0.000   0.000   0.000  1.00 10.00           C\n"
    "ENDMDL\n"
    "MODEL        2\n"
    "ATOM     11  CA  ALA B  10       0.000   0.000   0.000  1.00 10.00           C\n"
    "ENDMDL\n";

// Each text is checked twice, once as written and once after to_cid and from_cid, so a change to
// the writer that loses or widens a condition shows up even when the parser is right.
TEST(Selections, CidTextsSelectTheHandCountedAtoms) {
  auto s = read_pdb(kSelectionFixture, "x");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  // Ids count atoms from zero in file order across both models, so id 10 is serial 11 in model 2.
  // Ranges order insertion codes after the bare number: "10-11" takes in 10A, while "10A-12"
  // leaves out both 10 and 12A. An altloc condition passes only that letter, so "CA:A" gives id 2
  // and none of the atoms with a blank altloc. Conditions combine: in "CA,N[C]" the N atom passes
  // by name but fails on its element, which drops id 0.
  const std::pair<const char*, std::vector<BioAtomId>> cases[] = {
      {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"*", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"A", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"/2", {10}},
      {"B", {9, 10}},
      {"10-11", {0, 1, 2, 3, 4, 9, 10}},
      {"CA", {}},  // a lone word is a chain name
      {"CA:A", {2}},
      {"[Fe]", {8}},
      {"[metals]", {8}},
      {"/1/A/10A-12/", {2, 3, 4, 5}},
      {"/1/A/(ALA,GLY)", {0, 1, 2, 3}},
      {"/1/A/(!ALA)/CA", {2, 3, 4, 5, 6}},
      {";q<0.5", {4}},
      {";b>30", {4, 7, 8}},
      {";polymer", {0, 1, 2, 3, 4, 5, 6}},
      {";solvent", {7}},
      // Everything but the polymer passes: water, the iron ion and chain B
      // (no TER: kind unknown).
      {";!polymer", {7, 8, 9, 10}},
      {"/*/!B//[!C]", {0, 7, 8}},
      {"//A//CA,N[C]", {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& [cid, expected] : cases) {
    auto selection = from_cid(cid);
    // An ASSERT leaves the whole test, which is needed here because dereferencing an expected that
    // holds an error is undefined. The comparison below is an EXPECT, so one wrong id list does
    // not hide the later cases.
    ASSERT_TRUE(selection.has_value()) << cid << ": " << selection.error().message();
    auto ids = selected_atom_ids(*s, *selection);
    ASSERT_TRUE(ids.has_value()) << cid;
    EXPECT_EQ(*ids, expected) << cid;
    // The canonical text selects the same atoms.
    auto again = from_cid(to_cid(*selection));
    ASSERT_TRUE(again.has_value()) << to_cid(*selection);
    EXPECT_EQ(selected_atom_ids(*s, *again).value(), expected) << to_cid(*selection);
  }
  // Canonical text is not the input text: a residue-level path gains a closing slash, and a lone
  // attribute condition gains the path fields before it. Code that compares selections as strings
  // should compare canonical forms.
  EXPECT_EQ(to_cid(*from_cid("/1/A/(ALA,GLY)")), "/1/A/(ALA,GLY)/");
  EXPECT_EQ(to_cid(*from_cid(";q<0.5")), "//*//;q<0.5");
}

TEST(Selections, ParseAndMatchFaults) {
  // Syntax messages end with the whole input after the last colon; those with "near" also quote
  // the rest of the text from the point of failure, such as "!" for "/1/A!". The range error
  // differs and quotes just the number, without its slash.
  const std::pair<const char*, const char*> faults[] = {
      {"/x/A", "Invalid selection syntax (at model number): /x/A"},
      {"//A//CA[Xx]", "Invalid selection syntax (invalid element in [...]): //A//CA[Xx]"},
      {"/1/A!", "Invalid selection syntax ('!' in a list) near \"!\": /1/A!"},
      {"/99999999999", "CID sequence number out of representable range: 99999999999"},
      {"//A//CA[C", "Invalid selection syntax (no matching ']'): //A//CA[C"},
      {";fluffy", "Invalid selection syntax at fluffy: ;fluffy"},
      {";q<x", "Invalid selection syntax (expected number) near \"x\": ;q<x"},
  };
  for (const auto& [cid, message] : faults) {
    auto parsed = from_cid(cid);
    ASSERT_FALSE(parsed.has_value()) << cid;
    EXPECT_EQ(parsed.error().message(), message) << cid;
  }
  BioStructureParts parts;
  // A model row with an empty span and no source number is accepted by from_parts, so the gap
  // surfaces only on matching. Even a default selection, which restricts nothing, then fails
  // instead of returning an empty list.
  parts.models.push_back({{0, 0}, std::nullopt});
  auto unnumbered = BioStructure::from_parts(parts);
  ASSERT_TRUE(unnumbered.has_value());
  EXPECT_EQ(selected_atom_ids(*unnumbered, BioSelection{}).error().message(),
            "bio selection match failed: model row has no source model number");
}

TEST(CoordinateNumbers, GeneralFormIsTheShorterNotation) {
  // With nine significant digits, 1.234567891e9 loses its last digit and takes an exponent, while
  // 123456789 fits exactly and stays plain. At the small end 0.0001 is still plain and 0.00001
  // becomes 1e-05. Comparing texts rather than numbers lets the table cover NaN, which equals
  // nothing, and -0, which equals 0.
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},         {100, "100"},       {1.234567891e9, "1.23456789e+09"},
      {123456789, "123456789"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
      {0, "0"},             {-0.0, "-0"},       {1.5e10, "1.5e+10"},
      {std::numeric_limits<double>::infinity(), "Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"}, {std::nan(""), "NaN"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(format_cif_general_number(value, 9), text) << value;
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

TEST(SelectionCopy, KeepsSelectedRowsAndSharesTheRest) {
  auto s = read_pdb(kSelectionFixture, "x");
  ASSERT_TRUE(s.has_value());
  // A default selection keeps every atom, yet the copy's first atom no longer carries
  // pdb_coordinate_text. Equal data pointers show that the entity table is shared with the source,
  // not duplicated.
  auto all = with_selection(*s, BioSelection{});
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->num_atoms(), s->num_atoms());
  EXPECT_FALSE(all->atoms()[0].pdb_coordinate_text.has_value());
  EXPECT_EQ(all->entities().data(), s->entities().data());

  // A row is dropped when its own level fails the selection, not when it runs out of children.
  // Only the atom name is restricted below chain A, so all seven residues remain while the atoms
  // shrink to ids 1 to 6; residue index 5 is the water, now with an empty span.
  auto picked = with_selection(*s, *from_cid("/1/A//CA"));
  ASSERT_TRUE(picked.has_value()) << picked.error().message();
  EXPECT_EQ(picked->num_models(), 1u);
  EXPECT_EQ(picked->num_chains(), 1u);
  EXPECT_EQ(picked->num_residues(), 7u);  // water and iron stay, without atoms
  EXPECT_EQ(picked->num_atoms(), 6u);
  EXPECT_EQ(picked->residues()[5].atom_span.len, 0u);
  EXPECT_TRUE(picked->validate().has_value());
  EXPECT_EQ(selected_atom_ids(*picked, BioSelection{})->size(), 6u);

  // The same rule one level up: no residue is numbered 999, so both chains of model 1 stay with no
  // residues. Callers must be ready for empty chains and residues in a filtered structure.
  auto nothing_in_b = with_selection(*s, *from_cid("/1/*/999"));
  ASSERT_TRUE(nothing_in_b.has_value());
  EXPECT_EQ(nothing_in_b->num_chains(), 2u);
  EXPECT_EQ(nothing_in_b->chains()[1].residue_span.len, 0u);

  BioStructureParts parts;
  parts.models.push_back({{0, 0}, std::nullopt});
  BioStructure unnumbered = *BioStructure::from_parts(parts);
  // retain_selection changes its argument in place, unlike with_selection. On failure the
  // structure must keep its rows, hence the model count check afterwards; the message prefix also
  // differs from that of selected_atom_ids for the same cause.
  auto failed = retain_selection(unnumbered, BioSelection{});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "selection copy failed: model row has no source model number");
  EXPECT_EQ(unnumbered.num_models(), 1u);
  // Works on a copy because the call overwrites it. Chain B has one atom in each model, and no
  // model is named, so two atoms remain.
  BioStructure kept = *s;
  ASSERT_TRUE(retain_selection(kept, *from_cid("B")).has_value());
  EXPECT_EQ(kept.num_atoms(), 2u);
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

TEST(ProteinView, KeepsAminoAcidResiduesOfProteinChains) {
  auto s = read_pdb(kSelectionFixture, "x");
  ASSERT_TRUE(s.has_value());
  auto protein = protein_from_structure(*s);
  ASSERT_TRUE(protein.has_value()) << protein.error().message();
  const BioStructure& p = protein->structure;
  // The three chains are A and B of model 1 and B of model 2. Nine atoms are the fixture's eleven
  // less the water and the iron. Chain B, which the polymer selection passes over, still counts as
  // protein here and is marked so in the result.
  EXPECT_EQ(p.num_models(), 2u);
  EXPECT_EQ(p.num_chains(), 3u);
  EXPECT_EQ(p.num_residues(), 7u);  // five in chain A, one in B of each model
  EXPECT_EQ(p.num_atoms(), 9u);
  for (const BioChainRow& chain : p.chains()) EXPECT_EQ(chain.kind, ChainKind::Protein);
  EXPECT_TRUE(p.assemblies().empty());
  // Projecting a view again must change nothing, so callers can pass a structure without knowing
  // whether it has been projected already.
  auto again = protein_from_structure(p);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->structure.num_atoms(), p.num_atoms());
  EXPECT_EQ(residue_info_of_row(p.residues(), 0).one_letter_code, 'A');

  // Input without any protein is not an error: the result is a valid expected holding a structure
  // with no models at all.
  auto waters = read_pdb("HETATM    1  O   HOH A   1       0.000   0.000   0.000  1.00 10.00           O\n", "x");
  auto none = protein_from_structure(*waters);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->structure.num_models(), 0u);
  EXPECT_EQ(none->structure.num_atoms(), 0u);
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

// Model 1: a peptide with a bound ligand; model 2: DNA only; model 3: the
// peptide again. The view keeps models 1 and 3 under their own numbers and
// the peptide's residues only; viewed again it has the same rows.
TEST(ProteinView, DropsNucleicModelsAndLigandsButKeepsModelNumbers) {
  const char* text =
      "MODEL        1\n"
      "ATOM      1  N   ALA A   1       0.000   0.000   0.000  1.00 10.00           N\n"
      "ATOM      2  CA  ALA A   1       1.450   0.000   0.000  1.00 10.00           C\n"
      "ATOM      3  CA  GLY A   2       3.800   0.000   0.000  1.00 10.00           C\n"
      "HETATM    4  C1  LIG A 101       9.000   0.000   0.000  1.00 10.00           C\n"
      "ENDMDL\n"
      "MODEL        2\n"
      "ATOM      5  P    DA B   1       0.000   0.000   0.000  1.00 10.00           P\n"
      "ATOM      6  P    DT B   2       6.000   0.000   0.000  1.00 10.00           P\n"
      "ENDMDL\n"
      "MODEL        3\n"
      "ATOM      7  N   ALA A   1       0.000   0.000   0.000  1.00 10.00           N\n"
      "ATOM      8  CA  ALA A   1       1.450   0.000   0.000  1.00 10.00           C\n"
      "ATOM      9  CA  GLY A   2       3.800   0.000   0.000  1.00 10.00           C\n"
      "ENDMDL\n";
  auto s = read_pdb(text, "x");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  auto protein = protein_from_structure(*s);
  ASSERT_TRUE(protein.has_value()) << protein.error().message();
  const BioStructure& p = protein->structure;
  // Stops the test on a wrong count, since the next lines index both model rows. Selections match
  // on the source number, so renumbering the second kept model to 2 would change what a text like
  // "/3" picks.
  ASSERT_EQ(p.num_models(), 2u);
  EXPECT_EQ(p.models()[0].source_model_number, 1);
  EXPECT_EQ(p.models()[1].source_model_number, 3);
  // Three peptide atoms from each kept model; the ligand atom and the two phosphorus atoms make up
  // the difference from nine.
  EXPECT_EQ(p.num_atoms(), 6u);
  for (const BioResidueRow& residue : p.residues()) EXPECT_NE(residue.name.text(), "LIG");
  EXPECT_TRUE(p.validate().has_value());
  auto again = protein_from_structure(p);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->structure.num_models(), p.num_models());
  EXPECT_EQ(again->structure.num_chains(), p.num_chains());
  EXPECT_EQ(again->structure.num_residues(), p.num_residues());
  EXPECT_EQ(again->structure.num_entities(), p.num_entities());
}

}  // namespace
}  // namespace tarvex::bio

namespace tarvex::bio {
namespace {

TEST(ProteinReaders, ReadThenProjectAndNameTheFailingStep) {
  auto read = protein_from_pdb_text(kSelectionFixture);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->structure.num_atoms(), protein_from_structure(*read_pdb(kSelectionFixture, "x"))->structure.num_atoms());
  EXPECT_EQ(read->structure.name(), "<string>");
  // The variant name tells which step failed: the PDB parser, the mmCIF parser, or the general
  // structure reader that is used when the format is given as Unknown. The outer error adds no
  // wording of its own, so its message must equal that of its source.
  const std::pair<std::expected<Protein, errors::ProteinReadError>, std::string_view> failures[] = {
      {protein_from_pdb_text("ATOM  xxxxx\n"), "Pdb"},
      {protein_from_mmcif_text("data_x\nloop_\n"), "Mmcif"},
      {protein_from_text("", "<string>", BioCoordinateFormat::Unknown), "Structure"},
      {protein_from_file("/nonexistent/x.pdb", BioCoordinateFormat::Unknown), "Structure"},
  };
  for (const auto& [failed, kind] : failures) {
    ASSERT_FALSE(failed.has_value()) << kind;
    EXPECT_EQ(failed.error().variant_name(), kind);
    ASSERT_NE(failed.error().source(), nullptr) << kind;
    EXPECT_EQ(failed.error().message(), failed.error().source()->message());
  }
}

TEST(Translation, MovesOnlyTheCopysCoordinates) {
  auto s = read_pdb(kSelectionFixture, "x");
  ASSERT_TRUE(s.has_value());
  // translated returns a new structure and leaves the source's positions alone. The atom rows keep
  // the same address in both, so coordinates are held apart from them and a shift needs no copy of
  // the rows.
  const BioStructure moved = s->translated({1.0, -2.0, 0.5});
  // The extra parentheses are required: the preprocessor does not treat braces as grouping and
  // would split the macro's arguments at the commas inside Vector3.
  EXPECT_EQ(*moved.position(0), (Vector3{1.0, -2.0, 0.5}));
  EXPECT_EQ(*s->position(0), (Vector3{0.0, 0.0, 0.0}));
  EXPECT_EQ(moved.atoms().data(), s->atoms().data());
  EXPECT_TRUE(moved.validate().has_value());
}

}  // namespace
}  // namespace tarvex::bio
