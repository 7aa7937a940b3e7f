// CIP labels of hand-checked molecules, one or more per sequence rule, and
// the driver's selections, stale labels, limits and errors.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "core/cip/cip.hpp"
#include "core/cip/configurations.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::core::cip {
namespace {

struct CipMolecule {
  std::shared_ptr<const model::TopologyBlock> topology;
  std::shared_ptr<const model::MoleculeProperties> properties;
};

CipMolecule cip_molecule(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value()) << smiles << ": " << molecule.error().message();
  if (!molecule) return {std::make_shared<model::TopologyBlock>(), std::make_shared<model::MoleculeProperties>()};
  // The reader stores labels of its own stereo perception: drop them, so
  // that every label seen here is the labeller's.
  auto topology = std::make_shared<model::TopologyBlock>(molecule->topology());
  for (model::Atom& atom : topology->atoms) {
    (void)model::remove_computed_property(atom.body.props, "_CIPCode");
    (void)model::remove_computed_property(atom.body.props, "_CIPNeighborOrder");
  }
  for (model::Bond& bond : topology->bonds) {
    (void)model::remove_computed_property(bond.properties, "_CIPCode");
    (void)model::remove_computed_property(bond.properties, "_CIPNeighborOrder");
  }
  return {std::move(topology), std::make_shared<model::MoleculeProperties>()};
}

std::string cip_text(const model::PropertyStore& store, std::string_view key = "_CIPCode") {
  const model::PropertyValue* value = store.get(key);
  if (value == nullptr) return "";
  const model::PropertyText* text = value->if_string();
  return text ? text->str() : "?";
}

// "atom:label" and "bond:label" for every label, in index order.
std::string cip_summary(const model::TopologyBlock& topology) {
  std::string out;
  for (std::size_t a = 0; a < topology.atoms.size(); ++a) {
    std::string label = cip_text(topology.atoms[a].body.props);
    if (!label.empty()) out += (out.empty() ? "" : " ") + std::to_string(a) + ":" + label;
  }
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    std::string label = cip_text(topology.bonds[b].properties);
    if (!label.empty()) out += (out.empty() ? "" : " ") + std::string("b") + std::to_string(b) + ":" + label;
  }
  return out;
}

std::string cip_labels_of(const std::string& smiles, const CipLabelOptions& options = {}) {
  CipMolecule molecule = cip_molecule(smiles);
  auto result = run_cip_labeler(molecule.topology, molecule.properties, options);
  EXPECT_TRUE(result.has_value()) << smiles << ": " << result.error().message();
  if (!result) return "error";
  return cip_summary(*result->topology);
}

struct CipCase {
  const char* what;
  const char* smiles;
  const char* labels;
};

// Each label worked out by hand from the rules (neighbour order and @/@@
// read as the SMILES convention gives them).
const CipCase kCipCases[] = {
    // Rule 1a: atomic numbers of the first sphere.
    {"bromochlorofluoromethane", "F[C@H](Cl)Br", "1:R"},
    {"its mirror image", "F[C@@H](Cl)Br", "1:S"},
    {"L-alanine", "C[C@@H](C(=O)O)N", "1:S"},
    {"D-alanine", "C[C@H](C(=O)O)N", "1:R"},
    {"L-alanine written from N", "N[C@@H](C)C(=O)O", "1:S"},
    // Rule 1a over duplicate atoms: CHO (O,O,H) above CH2OH (O,H,H).
    {"D-glyceraldehyde", "C([C@H](C=O)O)O", "1:R"},
    // A ring closure's duplicate counts as an atom: the oxetane's ring paths
    // end in a duplicate of C3 (a carbon) where the methoxy carbons carry
    // only hydrogens, five spheres out.
    {"oxetan-3-yl over 1,3-dimethoxypropan-2-yl", "O[C@H](C1COC1)C(COC)COC", "1:S"},
    // Rule 1a deeper: the branches tie at the first sphere.
    {"2-methylbutan-1-ol", "CC[C@@H](C)CO", "2:R"},
    {"3-methylhexane: propyl outranks ethyl in the third sphere", "CCC[C@@H](C)CC", "3:S"},
    // Rule 1b: the bridgehead and the cyclopropyl branch of atom 0 are the
    // same tree of carbons, but the bridgehead's ring paths close on the root
    // (duplicate distance 1) and the cyclopropyl's on its own first atom
    // (distance 2), so the bridgehead ranks first. The cyclopropyl's 13C
    // would win by rule 2, one rule too late; the 13C beside the root puts
    // that ring CH2 above the other one by rule 2.
    {"a 13C-labelled 1-cyclopropylbicyclo[2.2.0]hexane", "[C@]12(C3[13CH2]C3)[13CH2]CC1CC2", "0:S"},
    // Rule 2: mass, only where an isotope is given.
    {"ethanol-1-d", "C[C@@H]([2H])O", "1:R"},
    {"its mirror image", "C[C@H]([2H])O", "1:S"},
    {"carbon-13 over carbon-12", "C[C@@H](O)[13CH3]", "1:R"},
    {"CH2D over CH3 one sphere out", "[2H]C[C@@H](O)C", "2:S"},
    {"deuterium over hydrogen at a double bond end", "C/C=C/[2H]", "b1:E"},
    // Rule 3: a Z branch outranks an E branch.
    {"(2Z,4R,5E)-hepta-2,5-dien-4-ol", "C/C=C\\[C@H](O)/C=C/C", "3:R b1:Z b5:E"},
    // Rule 4a: a stereogenic branch outranks a constitutionally equal one
    // that is not (C4 is left unspecified).
    {"(2R,3R)-pentane-2,3,4-triol", "C[C@@H](O)[C@H](O)C(C)O", "1:R 3:R"},
    // Rule 4b: C3-C2 read R,R (like) against the reference R of C3, C5-C6
    // read R,S (unlike) against the reference R of C5: the like branch wins.
    // Without rule 4b, rule 5 would give C4 a lower-case label.
    {"(2R,3R,4S,5R,6S)-heptane-2,3,4,5,6-pentol", "C[C@@H](O)[C@@H](O)[C@@H](O)[C@H](O)[C@H](C)O",
     "1:R 3:R 5:S 7:R 9:S"},
    // Rule 4c: two CH(CHFCl)2 branches, each pseudo-asymmetric (its R ligand
    // above its S one); the r branch outranks the s branch.
    {"an r branch over an s branch",
     "O[C@H]([C@@H]([C@H](F)Cl)[C@@H](F)Cl)[C@H]([C@H](F)Cl)[C@@H](F)Cl",
     "1:S 2:r 3:R 6:S 9:s 10:R 13:S"},
    // E/Z (the highest-ranked neighbours on each side).
    {"trans-difluoroethene", "F/C=C/F", "b1:E"},
    {"cis-difluoroethene", "F/C=C\\F", "b1:Z"},
    {"2-fluorobut-2-ene: F outranks the methyl", "C/C(F)=C/C", "b2:Z"},
    // A C=N bond: ethyl over methyl, the hydroxyl over the lone pair.
    {"(E)-butan-2-one oxime", "CC/C(C)=N/O", "b3:E"},
    // Ring double bonds.
    {"cis-cyclooctene", "C1CCC/C=C\\CC1", "b4:Z"},
    {"trans-cyclooctene", "C1CCC/C=C/CC1", "b4:E"},
    // Identical branches: no stereocentre, no label.
    {"a tagged atom with two methyls", "C[C@H](C)O", ""},
    // Pseudo-asymmetry (rule 5): R outranks S in the middle of the meso triol.
    {"(2R,3r,4S)-pentane-2,3,4-triol", "C[C@@H](O)[C@H](O)[C@H](C)O", "1:R 3:r 5:S"},
    {"(2R,3s,4S)-pentane-2,3,4-triol", "C[C@@H](O)[C@@H](O)[C@H](C)O", "1:R 3:s 5:S"},
    // Like branches leave the middle carbon without a label.
    {"(2R,4R)-pentane-2,3,4-triol", "C[C@@H](O)[C@@H](O)[C@@H](C)O", "1:R 5:R"},
    {"a meso 2,3,4-trihydroxyglutaric acid", "OC(=O)[C@H](O)[C@@H](O)[C@H](O)C(=O)O",
     "3:R 5:s 7:S"},
    // Ring closures make the other centre of a 1,4-disubstituted ring appear
    // in both ring paths, seen from opposite sides: R one way, S the other.
    {"cis-1,4-dimethylcyclohexane", "C[C@H]1CC[C@@H](C)CC1", "1:s 4:s"},
    {"trans-1,4-dimethylcyclohexane", "C[C@H]1CC[C@H](C)CC1", "1:r 4:r"},
    // A double bond end with enantiomorphic ligands: the R carbinol ranks
    // first on a pseudo-asymmetric ground, the other end's not, so the bond
    // is seqTrans (e).
    {"a pseudo-asymmetric double bond", "C/C=C(/[C@@H](C)O)[C@H](C)O", "3:R 6:S b1:e"},
    // Centre 0 of a cage: its CH neighbours 2 and 4 and its CH2 neighbours
    // 1 and 5 tie in mirror-related pairs until the descriptors of 2 and 4
    // inside its digraph are known (node 2 reads S there and node 4 R, their
    // ring paths back to the root ending in a duplicate): rule 5 then ranks
    // 4 over 2, and 1 (which meets 2 as R) over 5. Rule 6 must not decide
    // before those descriptors: its reference atom would rank 5 over 1.
    {"a tricyclic cage ranked by rule 5", "[C@]123C[C@H]2C[C@H]3C1", "0:S 2:R 4:S"},
    // Phosphorus and sulfur centres.
    // The double bond of the centre itself gets no duplicate: methoxy (C)
    // outranks the oxo oxygen.
    {"a phosphinate", "CO[P@](=O)(C)CC", "2:R"},
    {"its mirror image", "CO[P@@](=O)(C)CC", "2:S"},
};

TEST(CipLabels, HandCheckedCases) {
  for (const CipCase& test : kCipCases) {
    EXPECT_EQ(cip_labels_of(test.smiles), test.labels) << test.what << ": " << test.smiles;
  }
}

// Rule 6: with no other stereo element to tell them apart, the mirror-
// related pairs of the cage centre (the row above without the centres 2 and
// 4) are ranked by a reference atom, the second of the top pair: with 4 as
// reference, 4 before 2 and 5 (bonded to 4) before 1. 4 > 2 > 5 > 1 against
// the written order 5, 2, 4, 1 is an even permutation, so @ reads R; with 2
// as reference the ranking is 2 > 4 > 1 > 5, the same parity.
TEST(CipLabels, ReferenceAtomRanksNeighboursTiedInPairs) {
  CipMolecule molecule = cip_molecule("[C@]123C[C@H]2C[C@H]3C1");
  auto centre_only = std::make_shared<model::TopologyBlock>(*molecule.topology);
  centre_only->atoms[2].body.chiral_tag = model::ChiralTag::Unspecified;
  centre_only->atoms[4].body.chiral_tag = model::ChiralTag::Unspecified;
  auto result = run_cip_labeler(centre_only, molecule.properties, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(cip_summary(*result->topology), "0:R");
}

// The label of one centre and its mirror image differ, however the
// molecule is written; a centre with a lone pair as its fourth ligand
// (sulfoxides) included.
TEST(CipLabels, MirrorImagesGetOppositeLabels) {
  const std::pair<const char*, const char*> pairs[] = {
      {"C[S@](=O)c1ccccc1", "C[S@@](=O)c1ccccc1"},
      {"O=[S@](C)CC", "O=[S@@](C)CC"},
      {"N[C@@H](Cc1ccccc1)C(=O)O", "N[C@H](Cc1ccccc1)C(=O)O"},
      {"C[C@H]1CCCC[C@@H]1C", "C[C@@H]1CCCC[C@H]1C"},
  };
  auto flipped = [](std::string labels) {
    for (char& c : labels) {
      // Pseudo-asymmetric labels (r, s) do not change on reflection.
      if (c == 'R') c = 'S';
      else if (c == 'S') c = 'R';
    }
    return labels;
  };
  for (const auto& [left, right] : pairs) {
    const std::string a = cip_labels_of(left);
    EXPECT_FALSE(a.empty()) << left;
    EXPECT_EQ(flipped(a), cip_labels_of(right)) << left << " / " << right;
  }
}

// An atropisomeric biaryl axis: its two stored senses get the two labels.
TEST(CipLabels, AtropisomericAxesGetOppositeLabels) {
  CipMolecule molecule = cip_molecule("Cc1cccc(O)c1-c1c(C)cccc1N");
  std::size_t axis = molecule.topology->bonds.size();
  for (std::size_t b = 0; b < molecule.topology->bonds.size(); ++b) {
    const model::Bond& bond = molecule.topology->bonds[b];
    if (bond.begin.value == 7 && bond.end.value == 8) axis = b;
  }
  ASSERT_LT(axis, molecule.topology->bonds.size());
  std::string labels[2];
  const model::BondStereo senses[2] = {model::BondStereo::AtropCw, model::BondStereo::AtropCcw};
  for (int i = 0; i < 2; ++i) {
    auto axial = std::make_shared<model::TopologyBlock>(*molecule.topology);
    axial->bonds[axis].stereo = senses[i];
    auto result = run_cip_labeler(axial, molecule.properties, {});
    ASSERT_TRUE(result.has_value()) << result.error().message();
    labels[i] = cip_text(result->topology->bonds[axis].properties);
  }
  EXPECT_TRUE((labels[0] == "M" && labels[1] == "P") || (labels[0] == "P" && labels[1] == "M"))
      << labels[0] << " " << labels[1];
}

TEST(CipLabels, NeighbourOrderAndComputedFlag) {
  CipMolecule molecule = cip_molecule("F[C@H](Cl)Br");
  auto result = run_cip_labeler(molecule.topology, molecule.properties, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_FALSE(result->interrupted);
  EXPECT_EQ(cip_text(result->topology->atoms[1].body.props, "_CIPNeighborOrder"), "[3,2,0]");
  const model::PropertyValue* computed = result->properties->props.get("_CIPComputed");
  ASSERT_NE(computed, nullptr);
  EXPECT_EQ(computed->kind(), model::PropertyValueKind::Bool);
  // The caller's blocks are untouched.
  EXPECT_EQ(cip_summary(*molecule.topology), "");
}

TEST(CipLabels, DoubleBondLabelsRewriteStereoAtoms) {
  CipMolecule molecule = cip_molecule("C/C(F)=C/C");
  auto result = run_cip_labeler(molecule.topology, molecule.properties, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  const model::Bond& bond = result->topology->bonds[2];
  EXPECT_EQ(cip_text(bond.properties), "Z");
  ASSERT_EQ(bond.stereo_atoms.size(), 2u);
  EXPECT_TRUE(bond.stereo == model::BondStereo::Cis || bond.stereo == model::BondStereo::Trans);
  EXPECT_EQ(cip_text(bond.properties, "_CIPNeighborOrder"), "[2,4]");
}

TEST(CipLabels, SelectionsLabelOnlyWhatTheyName) {
  // Atom 1 and bond 4 (C=C) are both stereo elements.
  const std::string smiles = "F[C@H](Cl)C/C=C/C";
  CipLabelOptions atoms_only;
  atoms_only.atoms = std::vector<std::uint64_t>{1};
  EXPECT_EQ(cip_labels_of(smiles, atoms_only), "1:R");
  CipLabelOptions bonds_only;
  bonds_only.bonds = std::vector<std::uint64_t>{4};
  EXPECT_EQ(cip_labels_of(smiles, bonds_only), "b4:E");
  CipLabelOptions empty_lists;
  empty_lists.atoms = std::vector<std::uint64_t>{};
  empty_lists.bonds = std::vector<std::uint64_t>{};
  EXPECT_EQ(cip_labels_of(smiles, empty_lists), "1:R b4:E");

  CipMolecule molecule = cip_molecule(smiles);
  auto partial = run_cip_labeler(molecule.topology, molecule.properties, atoms_only);
  ASSERT_TRUE(partial.has_value());
  EXPECT_EQ(partial->properties->props.get("_CIPComputed"), nullptr);
}

TEST(CipLabels, StaleLabelsOfSelectedAtomsAreCleared) {
  CipMolecule molecule = cip_molecule("CC(O)CC");
  auto stale = std::make_shared<model::TopologyBlock>(*molecule.topology);
  ASSERT_TRUE(stale->atoms[1].body.props.insert("_CIPCode", model::PropertyValue::string("R")));
  ASSERT_TRUE(model::add_computed_prop_entry(stale->atoms[1].body.props, "_CIPNeighborOrder",
                                             model::PropertyValue::string("[2,3,0]")));
  ASSERT_TRUE(stale->atoms[3].body.props.insert("_CIPCode", model::PropertyValue::string("S")));
  CipLabelOptions only_one;
  only_one.atoms = std::vector<std::uint64_t>{1};
  auto result = run_cip_labeler(stale, molecule.properties, only_one);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->topology->atoms[1].body.props.get("_CIPCode"), nullptr);
  EXPECT_EQ(result->topology->atoms[1].body.props.get("_CIPNeighborOrder"), nullptr);
  // An unselected atom keeps its old label.
  EXPECT_EQ(cip_text(result->topology->atoms[3].body.props), "S");
}

TEST(CipLabels, OptionIndicesOutsideTheMoleculeAreRefused) {
  CipMolecule molecule = cip_molecule("F[C@H](Cl)Br");
  CipLabelOptions atoms;
  atoms.atoms = std::vector<std::uint64_t>{0, 4};
  auto result = run_cip_labeler(molecule.topology, molecule.properties, atoms);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "CIPLabeler atom index 4 is out of range for 4 atoms");
  CipLabelOptions bonds;
  bonds.bonds = std::vector<std::uint64_t>{3};
  result = run_cip_labeler(molecule.topology, molecule.properties, bonds);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "CIPLabeler bond index 3 is out of range for 3 bonds");
}

TEST(CipLabels, MessagesOfTheErrorKinds) {
  using errors::CipLabelerError;
  EXPECT_EQ(CipLabelerError(CipLabelerError::EdgeEndpointMismatch{3, 7}).message(),
            "CIPLabeler node 7 is not an endpoint of edge 3");
  EXPECT_EQ(CipLabelerError(CipLabelerError::NonIntegerBondOrder{model::BondOrder::Aromatic}).message(),
            "CIPLabeler non integer-order bond is not allowed: Aromatic");
  EXPECT_EQ(CipLabelerError(CipLabelerError::UnsupportedConfiguration{2, model::ChiralTag::SquarePlanar})
                .message(),
            "unsupported CIP configuration on atom 2: SquarePlanar");
  EXPECT_EQ(CipLabelerError(CipLabelerError::TooManyNodes{100000}).message(),
            "Digraph generation failed: more than 100000 nodes found.");
  const errors::StereoReadError wrapped(
      errors::StereoReadError::CipLabeler{CipLabelerError(CipLabelerError::TooManyNodes{100000})});
  EXPECT_EQ(wrapped.message(),
            "CIP label assignment failed: Digraph generation failed: more than 100000 nodes found.");
  ASSERT_NE(wrapped.source(), nullptr);
  EXPECT_EQ(wrapped.source()->variant_name(), "TooManyNodes");
}

// A symmetric molecule whose centres need many comparisons: a run limit of
// one comparison leaves the first pass unlabelled and fails the second.
TEST(CipLabels, IterationLimitStopsTheSecondPass) {
  const std::string smiles = "C[C@@H](O)[C@H](O)[C@H](C)O";
  CipLabelOptions limited;
  limited.max_recursive_iterations = 1;
  CipMolecule molecule = cip_molecule(smiles);
  auto result = run_cip_labeler(molecule.topology, molecule.properties, limited);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "Max Iterations Exceeded in CIP label calculation");
  limited.max_recursive_iterations = 100000;
  EXPECT_EQ(cip_labels_of(smiles, limited), "1:R 3:r 5:S");
}

TEST(CipLabels, InterruptKeepsWhatWasLabelled) {
  CipMolecule molecule = cip_molecule("C[C@@H](O)[C@H](O)[C@H](C)O");
  InterruptScope outer;  // keeps the flag alive across the run's own scope
  request_interrupt();
  auto result = run_cip_labeler(molecule.topology, molecule.properties, {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_TRUE(result->interrupted);
  EXPECT_EQ(result->properties->props.get("_CIPComputed"), nullptr);
}

// Large symmetric cages and long polymers stop at the node limit or the
// iteration limit with a typed error, never run away.
TEST(CipLabels, PathologicalInputsStopWithTypedErrors) {
  std::string polymer = "C";
  for (int i = 0; i < 300; ++i) polymer += (i % 2 == 0) ? "[C@H](O)" : "[C@@H](O)";
  polymer += "C";
  CipMolecule molecule = cip_molecule(polymer);
  CipLabelOptions limited;
  limited.max_recursive_iterations = 20000;
  auto result = run_cip_labeler(molecule.topology, molecule.properties, limited);
  if (!result) {
    const std::string message = result.error().message();
    EXPECT_TRUE(message == "Max Iterations Exceeded in CIP label calculation" ||
                message == "Digraph generation failed: more than 100000 nodes found.")
        << message;
  }
  // Cubane: a symmetric cage.
  CipMolecule cube = cip_molecule("C12C3C4C1C5C2C3C45");
  auto cage = run_cip_labeler(cube.topology, cube.properties, limited);
  EXPECT_TRUE(cage.has_value() || !cage.error().message().empty());
}

}  // namespace
}  // namespace tarvex::core::cip

namespace tarvex::core::cip {
namespace {

std::string records_text(const model::TopologyBlock& topology) {
  std::string out;
  for (const TetrahedralStereoRecord& record : tetrahedral_stereo_records(topology)) {
    out += std::to_string(record.center) + ":";
    for (const auto& ligand : record.ligands) out += ligand ? std::to_string(*ligand) + "," : "H,";
  }
  return out;
}

// Records of one centre under each tag: counter-clockwise keeps the order,
// clockwise swaps two ligands, an odd permutation number reverses the tag,
// and a hydrogen stays last.
TEST(TetrahedralRecords, CanonicalLigandOrders) {
  model::TopologyBlock four = *cip_molecule("C(F)(Cl)(Br)I").topology;
  four.atoms[0].body.chiral_tag = model::ChiralTag::TetrahedralCcw;
  EXPECT_EQ(records_text(four), "0:1,2,3,4,");
  four.atoms[0].body.chiral_tag = model::ChiralTag::TetrahedralCw;
  EXPECT_EQ(records_text(four), "0:1,2,4,3,");
  four.atoms[0].body.chiral_permutation = 1;
  EXPECT_EQ(records_text(four), "0:1,2,3,4,");
  four.atoms[0].body.chiral_permutation = 2;
  EXPECT_EQ(records_text(four), "0:1,2,4,3,");
  four.atoms[0].body.chiral_tag = model::ChiralTag::SquarePlanar;
  EXPECT_EQ(records_text(four), "");

  model::TopologyBlock three = *cip_molecule("[CH](F)(Cl)Br").topology;
  three.atoms[0].body.chiral_tag = model::ChiralTag::TetrahedralCcw;
  EXPECT_EQ(records_text(three), "0:1,2,3,H,");
  three.atoms[0].body.chiral_tag = model::ChiralTag::TetrahedralCw;
  EXPECT_EQ(records_text(three), "0:1,3,2,H,");
  // Without its hydrogen the centre has three ligands and no record.
  three.atoms[0].body.explicit_hydrogens = 0;
  EXPECT_EQ(records_text(three), "");
}

}  // namespace
}  // namespace tarvex::core::cip

namespace tarvex::core::cip {
namespace {

// Ranks on the neighbours 1, 2 and 3 of atom 0 (atom 4 is the excluded
// other end of the double bond); an absent rank leaves the atom unranked.
std::string highest_neighbour(std::vector<std::optional<model::PropertyValue>> ranks) {
  model::TopologyBlock topology = *cip_molecule("C(C)(C)(C)C").topology;
  // The reader ranks every atom: start from none.
  for (model::Atom& atom : topology.atoms) (void)atom.body.props.remove("_CIPRank");
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    if (ranks[i]) (void)topology.atoms[i + 1].body.props.insert("_CIPRank", *ranks[i]);
  }
  std::vector<std::uint32_t> warnings;
  auto found = find_highest_cip_neighbor(topology, 0, 4, warnings);
  if (!found) return found.error().variant_name() == "InvalidPropertyKind" ? "kind" : "read";
  return (*found ? std::to_string(**found) : "none") + "/" + std::to_string(warnings.size());
}

TEST(CipConfigurations, HighestRankedNeighbourOfADoubleBondEnd) {
  using model::PropertyValue;
  auto u = [](std::uint32_t rank) { return std::optional<PropertyValue>(PropertyValue::uint32(rank)); };
  EXPECT_EQ(highest_neighbour({u(3), u(7), u(5)}), "2/0");
  EXPECT_EQ(highest_neighbour({u(7), u(7), u(2)}), "3/1");
  EXPECT_EQ(highest_neighbour({u(2), u(7), u(7)}), "none/1");
  EXPECT_EQ(highest_neighbour({u(7), u(5), u(7)}), "none/1");
  EXPECT_EQ(highest_neighbour({u(7), u(7), u(7)}), "3/1");
  EXPECT_EQ(highest_neighbour({u(9), std::nullopt, u(2)}), "none/0");
  EXPECT_EQ(highest_neighbour({u(3), std::optional<PropertyValue>(PropertyValue::string("12")), u(5)}),
            "2/0");
  EXPECT_EQ(highest_neighbour({std::optional<PropertyValue>(PropertyValue::float64(1.0))}), "kind");
  EXPECT_EQ(highest_neighbour({std::optional<PropertyValue>(PropertyValue::int32(-1))}), "read");

  const model::TopologyBlock ethene = *cip_molecule("C=C").topology;
  EXPECT_FALSE(is_stereo_neighbor(ethene, 0, 1, 1));
  EXPECT_FALSE(is_stereo_neighbor(ethene, 0, 1, 0));
  EXPECT_FALSE(is_stereo_neighbor(ethene, 0, 1, 7));
}

}  // namespace
}  // namespace tarvex::core::cip
