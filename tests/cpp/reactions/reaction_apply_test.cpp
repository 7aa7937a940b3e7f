// The reaction operations on molecule values: the restricted in-place
// application and the product operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/reaction_op.hpp"
#include "reaction_support.hpp"

namespace tarvex::reactions {
namespace {

using testing::canonical_smiles;
using testing::molecule_of;
using testing::molecule_smiles;
using testing::reaction_of;

// One reaction applied to one molecule. `changed` is what the operation must report, and `result`
// is a SMILES string that is parsed and canonicalised before comparison, so it may list its atoms
// in any order.
struct Application {
  std::string name;
  std::string smirks;
  std::string molecule;
  bool remove_unmatched_atoms;
  bool changed;
  std::string result;
};

TEST(ReactionApply, EditsTheMoleculeAsTheTemplatesSay) {
  // The two counter-ion rows differ only in remove_unmatched_atoms: the separate [Na+] is dropped
  // with true and kept with false. Ring closure loses the mapped oxygen 7 and joins nitrogen 1 to
  // carbon 2, so NCCCC(=O)O becomes the five-membered O=C1CCCN1. The last two rows both report no
  // change, one because nothing matches and one because the match already looks like the product.
  const std::vector<Application> cases = {
      {"mapped atom the product lacks goes", "[C:1][O:2]>>[C:1]", "CCO", true, true, "CC"},
      // A template that gives no hydrogen count leaves the oxygen the count it
      // had (none): neutral, it holds an unpaired electron.
      {"counter-ion removed", "[C:1](=[O:2])[O-:3]>>[C:1](=[O:2])[O+0:3]", "CC(=O)[O-].[Na+]",
       true, true, "CC([O])=O"},
      {"counter-ion kept", "[C:1](=[O:2])[O-:3]>>[C:1](=[O:2])[O+0:3]", "CC(=O)[O-].[Na+]",
       false, true, "CC([O])=O.[Na+]"},
      {"neutralised with its hydrogen", "[C:1](=[O:2])[O-:3]>>[C:1](=[O:2])[OH1+0:3]",
       "CC(=O)[O-].[Na+]", true, true, "CC(=O)O"},
      {"ring closure adds one bond",
       "[N;!H0:1][C:4][C:5][C:6][C:2](=[O:3])[O:7]>>[N:1]1[C:4][C:5][C:6][C:2]1=[O:3]",
       "NCCCC(=O)O", true, true, "O=C1CCCN1"},
      {"bond order raised", "[C:1]-[C:2]>>[C:1]=[C:2]", "CC", true, true, "C=C"},
      {"bond broken, both atoms kept", "[C:1]-[O:2]>>([C:1].[O:2])", "CCO", true, true, "CC.O"},
      {"element changes", "[C:1][Br:2]>>[C:1][I:2]", "CCBr", true, true, "CCI"},
      {"inversion", "[C@:1]([*:2])([*:3])([*:4])[Br:5]>>[C@@:1]([*:2])([*:3])([*:4])[Br:5]",
       "C[C@](F)(Br)CC", true, true, "C[C@@](F)(Br)CC"},
      // The template's configuration is read over its own neighbour order
      // (Cl, Br, I, F); the molecule lists F first: three swaps.
      {"stereo set by the template",
       "[C:1]([Cl:2])([Br:3])([I:4])[F:5]>>[C@:1]([Cl:2])([Br:3])([I:4])[F:5]", "FC(Cl)(Br)I",
       true, true, "F[C@@](Cl)(Br)I"},
      {"stereo removed", "[C@:1]([*:2])([*:3])([*:4])[Br:5]>>[C:1]([*:2])([*:3])([*:4])[Br:5]",
       "C[C@](F)(Br)CC", true, true, "CC(F)(Br)CC"},
      {"charge and hydrogens from the product query", "[O:1]>>[O-;H0:1]", "CO", true, true,
       "C[O-]"},
      {"isotope from the product query", "[C:1][O:2]>>[13C:1][O:2]", "CO", true, true, "[13CH3]O"},
      {"no match", "[C:1][Br:2]>>[C:1][I:2]", "CCO", true, false, "CCO"},
      {"already as the product says", "[C:1]-[O:2]>>[C:1]-[O:2]", "CCO", true, false, "CCO"},
  };
  for (const Application& c : cases) {
    // Not const, because the operation takes the reaction by mutable reference; it must be
    // initialised afterwards, as checked below.
    Reaction reaction = reaction_of(c.smirks);
    const ops::Molecule source = molecule_of(c.molecule);
    // Recorded before the call so that an edit leaking from the result into the source would show.
    const std::string before = canonical_smiles(source);
    ::testing::internal::CaptureStderr();
    // Returns a new molecule together with the changed flag. What the call writes to stderr is
    // captured and discarded, which keeps the test output readable.
    auto applied = ops::apply_reaction_op(source, reaction, c.remove_unmatched_atoms);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(applied) << c.name << ": " << applied.error().message();
    EXPECT_EQ(applied->changed, c.changed) << c.name;
    EXPECT_EQ(molecule_smiles(applied->molecule), canonical_smiles(molecule_of(c.result))) << c.name;
    EXPECT_EQ(canonical_smiles(source), before) << c.name;  // the source is unchanged
    EXPECT_TRUE(reaction.is_initialized()) << c.name;
    // The in-place form gives the same molecule.
    ops::Molecule target = molecule_of(c.molecule);
    // A second reaction, so that the in-place form starts from a newly parsed one and does not
    // profit from the state the first call left.
    Reaction again = reaction_of(c.smirks);
    ::testing::internal::CaptureStderr();
    auto in_place = ops::apply_reaction_in_place_op(target, again, c.remove_unmatched_atoms);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(in_place) << c.name << ": " << in_place.error().message();
    // The result has two levels: in_place itself tells whether the call succeeded, and the value
    // inside tells whether the molecule changed. A reaction that does not match is a success
    // holding false.
    EXPECT_EQ(*in_place, c.changed) << c.name;
    EXPECT_EQ(molecule_smiles(target), molecule_smiles(applied->molecule)) << c.name;
  }
}

TEST(ReactionApply, KeptAtomsKeepTheirCoordinates) {
  Reaction reaction = reaction_of("[C:1][O:2]>>[C:1]");
  // Three atoms with three coordinate rows. The reaction removes the oxygen, so exactly two rows
  // must remain; a third would no longer belong to any atom.
  const ops::Molecule source = molecule_of("CCO |(0,0,0;1.5,0,0;2,1.2,0)|");
  auto applied = ops::apply_reaction_op(source, reaction);
  ASSERT_TRUE(applied) << applied.error().message();
  const model::CoordinateBlock& block = applied->molecule.coordinates();
  // Every z is 0, so the test accepts the coordinates as either a 3D or a 2D conformer. If neither
  // is there, at(0) throws and the test fails.
  const std::size_t rows = block.conformers_3d.empty() ? block.conformers_2d.at(0).coordinates.size()
                                                       : block.conformers_3d.at(0).coordinates.size();
  EXPECT_EQ(rows, 2u);
}

TEST(ReactionApply, RefusesWhatItCannotDo) {
  const ops::Molecule ethanol = molecule_of("CCO");
  struct Refusal {
    std::string smirks;
    std::string message;
  };
  // The atom number in two of the messages is a zero-based index into the product template: in
  // [C:1]O the added oxygen is atom 1. An unmapped atom and one with a new map number are refused
  // alike. The last row repeats a map number within the reactant.
  const std::vector<Refusal> refusals = {
      {"[C:1].[O:2]>>[C:1]",
       "only single reactant - single product reactions can be applied; found 2 reactants and 1 "
       "products"},
      {"[C:1]>>[C:1]O", "restricted application cannot add unmapped or new product atom 1"},
      {"[C:1]>>[C:1][O:2]", "restricted application cannot add unmapped or new product atom 1"},
      {"[C:1][C:1]>>[C:1]", "reaction match requires initialized templates"},
  };
  for (const Refusal& r : refusals) {
    Reaction reaction = reaction_of(r.smirks);
    // The second attempt uses the same reaction object, so a refusal must not leave it in a state
    // that gives another answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
      ::testing::internal::CaptureStderr();
      auto applied = ops::apply_reaction_op(ethanol, reaction);
      ::testing::internal::GetCapturedStderr();
      ASSERT_FALSE(applied) << r.smirks;
      EXPECT_EQ(applied.error().message(), r.message) << r.smirks;
    }
    // A refused in-place call must leave its target as it was, which the comparison with untouched
    // ethanol shows.
    ops::Molecule target = molecule_of("CCO");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ops::apply_reaction_in_place_op(target, reaction));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(canonical_smiles(target), canonical_smiles(ethanol)) << r.smirks;
  }
  // A protected atom in the only match sought: no match, nothing changes.
  model::TopologyBlock topology = ethanol.topology();
  // Atom 2 is the oxygen of CCO, the only place where the pattern can put its O. The value is 0,
  // so it is the presence of the property that protects the atom, not its value.
  ASSERT_TRUE(topology.atoms[2].body.props.insert("_protected", model::PropertyValue::int32(0)));
  // The edited topology is a copy, so a new molecule is assembled from it with the other parts of
  // ethanol unchanged.
  const ops::Molecule marked =
      ops::molecule_from_parts(topology, ethanol.coordinates(), ethanol.properties());
  Reaction reaction = reaction_of("[C:1][O:2]>>[C:1]");
  auto applied = ops::apply_reaction_op(marked, reaction);
  ASSERT_TRUE(applied) << applied.error().message();
  // A protected atom is not an error: the call succeeds and reports that nothing changed.
  EXPECT_FALSE(applied->changed);
}

TEST(ReactionApply, RemovalMaskFollowsMapsAndReach) {
  // C0 C1(C2) O3 . N4: matched C1 and O3; O3's number is missing from the
  // product.
  const ops::Molecule molecule = molecule_of("CC(C)O.N");
  const Reaction reaction = reaction_of("[C:1][O:2]>>[C:1]");
  // Maps each atom map number to the atom's index in the product template. For [C:1] this is {1:
  // 0}.
  auto product_map = apply_product_map(reaction.product_templates[0]);
  ASSERT_TRUE(product_map);
  // Needs the product map, because a reactant number is entered only when the product has it too.
  // The carbon gives {1: 0}, and the oxygen's number 2 is left out.
  auto reactant_map = apply_reactant_map(reaction.reactant_templates[0], *product_map);
  ASSERT_TRUE(reactant_map);
  EXPECT_EQ(*reactant_map, (ApplyMap{{1, 0}}));
  // One byte for each of the five atoms in the molecule, where 1 means the atom is to be removed.
  std::vector<std::uint8_t> mask(5, 0);
  // The position is the template atom and the value the molecule atom, so template atoms 0 and 1
  // lie on C1 and O3.
  const TemplateMatch match = {1, 3};
  // Template atom 1 has a number that is not in the reactant map, so its matched atom, index 3, is
  // marked.
  ASSERT_TRUE(identify_atoms_in_reactant_template_not_product_template(
      reaction.reactant_templates[0], match, *reactant_map, mask));
  EXPECT_EQ(mask, (std::vector<std::uint8_t>{0, 0, 0, 1, 0}));
  // Works on the mask left by the step above, so the order matters. C0 and C2 were not matched but
  // hang on the kept C1 and stay; N4 has no connection to it and is marked as well.
  ASSERT_TRUE(traverse_to_find_atoms_to_remove(molecule.topology(), reaction.reactant_templates[0],
                                               match, mask));
  EXPECT_EQ(mask, (std::vector<std::uint8_t>{0, 0, 0, 1, 1}));
  // Later atoms with the same number replace earlier ones; a reactant
  // number the product lacks is no key.
  const Reaction repeated = reaction_of("[C:3][C:1]>>[C:1][C:2][C:2]");
  // Number 2 stands on product atoms 1 and 2, and the later index wins, giving {1: 0, 2: 2}.
  auto repeated_products = apply_product_map(repeated.product_templates[0]);
  ASSERT_TRUE(repeated_products);
  EXPECT_EQ(*repeated_products, (ApplyMap{{1, 0}, {2, 2}}));
  // Number 3 is not in the product and is skipped. Number 1 is on the second reactant atom, hence
  // {1: 1}.
  auto repeated_reactants = apply_reactant_map(repeated.reactant_templates[0], *repeated_products);
  ASSERT_TRUE(repeated_reactants);
  EXPECT_EQ(*repeated_reactants, (ApplyMap{{1, 1}}));
  // The three empty optionals must print as None in the message, in the order reactant atom,
  // product atom, bond.
  const errors::ReactionProductError invariant = errors::ReactionProductError::Invariant{
      "identifyAtomsInReactantTemplateNotProductTemplate", "template match index out of range",
      std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(invariant.message(),
            "identifyAtomsInReactantTemplateNotProductTemplate: template match index out of range "
            "(reactant atom=None, product atom=None, bond=None)");
}

// ---- product operations -------------------------------------------------------

TEST(ReactionOperations, ProductsAsMoleculeValues) {
  Reaction amide = reaction_of("[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]");
  const ops::Molecule acid = molecule_of("CC(=O)O");
  const ops::Molecule amine = molecule_of("CN");
  // Reactants are passed as pointers in template order, acid first, and must outlive the call. The
  // result is a list of product sets, each a list of molecules, so [0][0] is the first product of
  // the first set.
  auto run = ops::reaction_run_op(amide, {&acid, &amine}, {});
  ASSERT_TRUE(run) << run.error().message();
  ASSERT_EQ(run->size(), 1u);
  ASSERT_EQ((*run)[0].size(), 1u);
  EXPECT_EQ(molecule_smiles((*run)[0][0]), canonical_smiles(molecule_of("CNC(C)=O")));
  // Called on a molecule but with the reactants given explicitly; it must give the same product as
  // the direct run.
  auto from_inputs = ops::reaction_products_from_inputs_op(acid, amide, {&acid, &amine}, {});
  ASSERT_TRUE(from_inputs) << from_inputs.error().message();
  ASSERT_EQ(from_inputs->size(), 1u);
  EXPECT_EQ(molecule_smiles((*from_inputs)[0][0]), canonical_smiles(molecule_of("CNC(C)=O")));
  // One reactant for two templates is an error and not an empty result.
  auto wrong = ops::reaction_run_op(amide, {&acid}, {});
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(), "reaction has 2 reactant templates but received 1 reactants");
}

TEST(ReactionOperations, OneMoleculeForOneTemplate) {
  Reaction esterify = reaction_of("[C:1](=[O:2])[OH]>>[C:1](=[O:2])OC");
  const ops::Molecule succinic = molecule_of("OC(=O)CCC(=O)O");
  // Succinic acid has two acid groups, so the single template matches twice and gives two product
  // sets. The groups are equivalent, so the second set is the same monoester as the first would
  // be.
  auto sets = ops::reaction_products_op(succinic, esterify, 0);
  ASSERT_TRUE(sets) << sets.error().message();
  ASSERT_EQ(sets->size(), 2u);
  EXPECT_EQ(molecule_smiles((*sets)[1][0]), canonical_smiles(molecule_of("COC(=O)CCC(=O)O")));
  // The last argument is a zero-based template index, so with one template 1 is already out of
  // range.
  auto outside = ops::reaction_products_op(succinic, esterify, 1);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), "reactant template 1 is outside 1 templates");
  // The amine slot of an amide coupling stays empty: the acid alone gives
  // no product made from an unselected reactant.
  Reaction amide = reaction_of("[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]");
  auto acid_only = ops::reaction_products_op(molecule_of("CC(=O)O"), amide, 0);
  ASSERT_TRUE(acid_only) << acid_only.error().message();
  ASSERT_EQ(acid_only->size(), 1u);
  // The four atoms are the acid's methyl carbon, its carbonyl carbon and oxygen, and the nitrogen
  // that the product template itself supplies. The acid's OH is gone.
  EXPECT_EQ((*acid_only)[0][0].topology().atoms.size(), 4u);
  // A molecule that does not match gives an empty list and no error, unlike a bad template index.
  auto no_match = ops::reaction_products_op(molecule_of("CCO"), esterify, 0);
  ASSERT_TRUE(no_match);
  EXPECT_TRUE(no_match->empty());
}

}  // namespace
}  // namespace tarvex::reactions
