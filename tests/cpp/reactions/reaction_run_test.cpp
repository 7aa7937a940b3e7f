// Running reactions: everyday transforms with hand-checked products,
// invariance under the atom order of the reactants, and bounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reaction_support.hpp"
#include "test_paths.hpp"
#include "smiles/random_smiles.hpp"

namespace tarvex::reactions {
namespace {

using testing::canonical_smiles;
using testing::input_of;
using testing::molecule_of;
using testing::reaction_of;
using testing::run_on;
using testing::sorted_product_sets;

struct Transform {
  std::string name;
  std::string smirks;
  std::vector<std::string> reactants;
  // Each product set as its products' SMILES joined by ".", in any order;
  // compared canonically and sorted.
  std::vector<std::string> product_sets;
};

std::string canonical_set(const std::string& joined) {
  std::string out;
  std::size_t start = 0;
  while (start <= joined.size()) {
    const std::size_t dot = joined.find('.', start);
    const std::string part = joined.substr(start, dot == std::string::npos ? std::string::npos
                                                                            : dot - start);
    if (!out.empty()) out += '.';
    out += canonical_smiles(molecule_of(part));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return out;
}

std::vector<std::string> expected_sets(const Transform& t) {
  std::vector<std::string> out;
  for (const std::string& set : t.product_sets) out.push_back(canonical_set(set));
  std::sort(out.begin(), out.end());
  return out;
}

const std::vector<Transform>& everyday_transforms() {
  static const std::vector<Transform> table = {
      {"amide coupling", "[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]",
       {"CC(=O)O", "CN"}, {"CNC(C)=O"}},
      {"amide coupling with an agent",
       "[C:1](=[O:2])[OH].[N;!H0:3]>CN(C)C=O>[C:1](=[O:2])[N:3]",
       {"OC(=O)c1ccccc1", "C1CCNCC1"}, {"O=C(c1ccccc1)N1CCCCC1"}},
      // Two products: the acid and the alcohol.
      {"ester hydrolysis", "[C:1](=[O:2])-[O:3][C:4]>>[C:1](=[O:2])[OH].[C:4][O:3]",
       {"CC(=O)OCC"}, {"CC(=O)O.CCO"}},
      // The three methyls of the tert-butyl group match in 3! orders.
      {"Boc deprotection", "[N:1]C(=O)OC(C)(C)C>>[N:1]", {"CC(C)(C)OC(=O)NCc1ccccc1"},
       std::vector<std::string>(6, "NCc1ccccc1")},
      // The phenyl ring matches in its two directions.
      {"benzyl deprotection", "[O:1][CH2]c1ccccc1>>[O:1]", {"CCOCc1ccccc1"},
       std::vector<std::string>(2, "CCO")},
      {"reductive amination", "[C:1]=[O:2].[N;!H0:3]>>[C:1][N:3]", {"CC(C)=O", "CN"},
       {"CNC(C)C"}},
      // The boronic acid's two oxygens match in either order.
      {"Suzuki coupling", "[c:1][Br,I].[c:2]B(O)O>>[c:1]-[c:2]",
       {"Brc1ccc(C)cc1", "OB(O)c1ccccc1"}, std::vector<std::string>(2, "Cc1ccc(-c2ccccc2)cc1")},
      {"Buchwald coupling", "[c:1][Br].[N;!H0;!$(NC=O):2]>>[c:1][N:2]",
       {"Brc1ccccc1", "C1COCCN1"}, {"c1ccc(N2CCOCC2)cc1"}},
      // Chloride replaces bromide from the back side: the three other
      // substituents match in 3! orders and every one gives the inverted
      // centre.
      {"SN2 with inversion",
       "[C@:1]([*:2])([*:3])([*:4])Br.[Cl-:5]>>[C@@:1]([*:2])([*:3])([*:4])[Cl;+0:5]",
       {"C[C@](F)(Br)CC", "[Cl-]"}, std::vector<std::string>(6, "C[C@@](F)(Cl)CC")},
      {"halide exchange with retention",
       "[C@:1]([*:2])([*:3])([*:4])[Br:5]>>[C@:1]([*:2])([*:3])([*:4])[I:5]",
       {"C[C@](F)(Br)CC"}, std::vector<std::string>(6, "C[C@](F)(I)CC")},
      // A stereocentre the template does not mention keeps its arrangement
      // when its hydroxyl becomes an amine.
      {"retention at an untouched centre", "[C:1][OH]>>[C:1][NH2]", {"C[C@H](O)CC"},
       {"C[C@H](N)CC"}},
      // The template removes the centre's stereo.
      {"stereo removed",
       "[C@:1]([*:2])([*:3])([*:4])[Br:5]>>[C:1]([*:2])([*:3])([*:4])[Br:5]",
       {"C[C@](F)(Br)CC"}, std::vector<std::string>(6, "CC(F)(Br)CC")},
      // The template fixes the configuration over its own neighbour order.
      {"stereo set by the template",
       "[C:1]([CH3:2])([F:3])([CH2:4])[Br:5]>>[C@:1]([CH3:2])([F:3])([CH2:4])[I:5]",
       {"CC(F)(Br)CC"}, {"C[C@](F)(CC)I"}},
      // The chlorine that anchored the trans relation leaves; the methyl
      // beside it takes its place, so the two methyls end up cis.
      {"double-bond anchor replaced", "[Cl][C:1]=[C:2]>>[C:1]=[C:2]", {"Cl/C(C)=C/C"},
       {"C/C=C\\C"}},
      {"lactam ring closure",
       "[N;!H0:1][C:4][C:5][C:6][C:2](=[O:3])[OH]>>[N:1]1[C:4][C:5][C:6][C:2]1=[O:3]",
       {"NCCCC(=O)O"}, {"O=C1CCCN1"}},
      // Both orientations of the double bond give both aldehydes.
      {"ozonolysis, two products", "[C:1]=[C:2]>>[C:1]=O.O=[C:2]", {"CC=CC(C)C"},
       {"CC=O.CC(C)C=O", "CC(C)C=O.CC=O"}},
      // Each carboxylic acid of succinic acid is esterified in turn.
      {"template matching twice", "[C:1](=[O:2])[OH]>>[C:1](=[O:2])OC", {"OC(=O)CCC(=O)O"},
       {"COC(=O)CCC(=O)O", "COC(=O)CCC(=O)O"}},
      {"dummy atom takes the reactant element", "[*:1][OH]>>[*:1]Cl", {"CCO"}, {"CCCl"}},
      {"no match", "[C:1](=[O:2])[OH]>>[C:1](=[O:2])OC", {"CCO"}, {}},
  };
  return table;
}

TEST(ReactionRun, EverydayTransformsGiveTheHandCheckedProducts) {
  for (const Transform& t : everyday_transforms()) {
    Reaction reaction = reaction_of(t.smirks);
    std::vector<ops::Molecule> reactants;
    for (const std::string& smiles : t.reactants) reactants.push_back(molecule_of(smiles));
    ::testing::internal::CaptureStderr();
    const std::vector<ProductSet> sets = run_on(reaction, reactants);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(sorted_product_sets(sets), expected_sets(t)) << t.name;
    EXPECT_TRUE(reaction.is_initialized()) << t.name;
  }
}

// Reactants written from random atom orders give the same product sets.
TEST(ReactionRun, ProductSetsDoNotDependOnTheReactantAtomOrder) {
  for (const Transform& t : everyday_transforms()) {
    std::vector<ops::Molecule> originals;
    for (const std::string& smiles : t.reactants) originals.push_back(molecule_of(smiles));
    Reaction reference_reaction = reaction_of(t.smirks);
    ::testing::internal::CaptureStderr();
    const std::vector<std::string> reference =
        sorted_product_sets(run_on(reference_reaction, originals));
    for (std::int32_t seed = 1; seed <= 4; ++seed) {
      std::vector<ops::Molecule> shuffled;
      for (const ops::Molecule& molecule : originals) {
        auto texts = smiles::write_random_smiles(molecule.topology(), molecule.properties(),
                                                 nullptr, 1, seed * 7919, {});
        ASSERT_TRUE(texts) << texts.error().message();
        shuffled.push_back(molecule_of(texts->front()));
      }
      Reaction reaction = reaction_of(t.smirks);
      EXPECT_EQ(sorted_product_sets(run_on(reaction, shuffled)), reference)
          << t.name << " seed " << seed;
    }
    ::testing::internal::GetCapturedStderr();
  }
}

TEST(ReactionRun, ProductsRecordWhereTheirAtomsCameFrom) {
  Reaction reaction = reaction_of("[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]");
  const std::vector<ops::Molecule> reactants = {molecule_of("CC(=O)O"), molecule_of("NC")};
  ::testing::internal::CaptureStderr();
  const std::vector<ProductSet> sets = run_on(reaction, reactants);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(sets.size(), 1u);
  const ReactionProduct& amide = sets[0][0];
  // Template atoms first (C, O, N), then the copied methyls.
  ASSERT_EQ(amide.topology.atoms.size(), 5u);
  EXPECT_EQ(*amide.topology.atoms[0].body.props.get("old_mapno"), model::PropertyValue::int32(1));
  EXPECT_FALSE(amide.topology.atoms[0].body.atom_map.has_value());
  EXPECT_FALSE(amide.topology.atoms[0].body.props.contains("molAtomMapNumber"));
  EXPECT_EQ(amide.atom_origins[0], (ReactantOrigin{0, 1}));
  EXPECT_EQ(amide.atom_origins[2], (ReactantOrigin{1, 0}));
  EXPECT_EQ(*amide.topology.atoms[2].body.props.get("react_idx"), model::PropertyValue::uint32(1));
  EXPECT_EQ(*amide.topology.atoms[2].body.props.get("react_atom_idx"),
            model::PropertyValue::uint32(0));
  EXPECT_EQ(amide.atom_origins[3], (ReactantOrigin{0, 0}));
  EXPECT_EQ(amide.atom_origins[4], (ReactantOrigin{1, 1}));
  // Template bonds have no origin; the copied bonds name their reactant bond.
  ASSERT_EQ(amide.bond_origins.size(), 4u);
  EXPECT_FALSE(amide.bond_origins[0].has_value());
  EXPECT_EQ(amide.bond_origins[2], (ReactantOrigin{0, 0}));
  EXPECT_EQ(amide.bond_origins[3], (ReactantOrigin{1, 0}));
  EXPECT_EQ(amide.explicit_valences.size(), 5u);
}

TEST(ReactionRun, EnhancedStereoGroupsFollowTheirAtoms) {
  Reaction reaction = reaction_of("[C:1][OH]>>[C:1][NH2]");
  const std::vector<ops::Molecule> reactants = {molecule_of("C[C@H](O)CC |o1:1|")};
  const std::vector<ProductSet> sets = run_on(reaction, reactants);
  ASSERT_EQ(sets.size(), 1u);
  const model::TopologyBlock& product = sets[0][0].topology;
  ASSERT_EQ(product.stereo_groups.size(), 1u);
  EXPECT_EQ(product.stereo_groups[0].kind, model::StereoGroupKind::Or);
  ASSERT_EQ(product.stereo_groups[0].atoms.size(), 1u);
  // The product atom of the centre is template atom 0.
  EXPECT_EQ(product.stereo_groups[0].atoms[0].index(), 0u);
  EXPECT_NE(product.atoms[0].body.chiral_tag, model::ChiralTag::Unspecified);
  // A stereo group of the product template replaces the reactant's group on
  // the same atom.
  Reaction grouped = reaction_of("[C:1][C@H:2]([O:3])[C:4]>>[C:1][C@H:2]([O:3])[C:4] |o1:5|");
  const std::vector<ProductSet> regrouped = run_on(grouped, {molecule_of("C[C@H](O)CC |&1:1|")});
  ASSERT_EQ(regrouped.size(), 2u);  // the two carbon neighbours swap
  for (const ProductSet& set : regrouped) {
    const model::TopologyBlock& over = set[0].topology;
    ASSERT_EQ(over.stereo_groups.size(), 1u);
    EXPECT_EQ(over.stereo_groups[0].kind, model::StereoGroupKind::Or);
    EXPECT_EQ(over.stereo_groups[0].atoms, (std::vector<model::AtomId>{model::AtomId{1}}));
  }
  // Two reactants' absolute groups merge into one.
  Reaction joined = reaction_of("[C:1][OH].[C:2][OH]>>[C:1]O[C:2]");
  const std::vector<ProductSet> merged =
      run_on(joined, {molecule_of("C[C@H](O)CC |a:1|"), molecule_of("C[C@@H](O)CC |a:1|")});
  ASSERT_FALSE(merged.empty());
  std::size_t absolute = 0;
  for (const model::StereoGroup& group : merged[0][0].topology.stereo_groups) {
    if (group.kind == model::StereoGroupKind::Absolute) ++absolute;
  }
  EXPECT_EQ(absolute, 1u);
}

TEST(ReactionRun, DoubleBondStereoIsForwarded) {
  Reaction reaction = reaction_of("[C:1][OH]>>[C:1]Cl");
  const std::vector<ops::Molecule> reactants = {molecule_of("C/C=C/CO")};
  const std::vector<ProductSet> sets = run_on(reaction, reactants);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(testing::product_smiles(sets[0][0]), canonical_smiles(molecule_of("C/C=C/CCl")));
  // The reactant's slash and backslash bonds leave the product with ring
  // information and directions that agree with its stereo.
  ASSERT_TRUE(sets[0][0].ring_info.has_value());
  std::size_t directed = 0;
  for (const model::Bond& bond : sets[0][0].topology.bonds) {
    if (bond.direction != model::BondDirection::None) ++directed;
  }
  EXPECT_EQ(directed, 2u);
  // A double bond the product template writes without directions on its
  // substituted ends loses its stereo; one the template does not touch
  // keeps it.
  Reaction unknown = reaction_of("[C:1][C:2]=[C:3][C:4]>>[C:1][C:2]=[C:3][C:4]");
  const std::vector<ProductSet> cleared = run_on(unknown, {molecule_of("C/C=C/C")});
  ASSERT_FALSE(cleared.empty());
  EXPECT_EQ(testing::product_smiles(cleared[0][0]), canonical_smiles(molecule_of("CC=CC")));
  EXPECT_FALSE(cleared[0][0].topology.bonds[1].properties.contains("_UnknownStereoRxnBond"));
  Reaction cis = reaction_of("[C:1][OH]>>[C:1]Cl");
  const std::vector<ProductSet> kept = run_on(cis, {molecule_of("C/C=C\\CO")});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(testing::product_smiles(kept[0][0]), canonical_smiles(molecule_of("C/C=C\\CCl")));
}

TEST(ReactionRun, ConformerRowsFollowTheAtoms) {
  Reaction reaction = reaction_of("[C:1][OH]>>[C:1]Cl");
  const std::vector<ops::Molecule> reactants = {
      molecule_of("CCO |(0,0,0;1.5,0,0;2,1.2,0)|")};
  const std::vector<ProductSet> sets = run_on(reaction, reactants);
  ASSERT_EQ(sets.size(), 1u);
  const ReactionProduct& product = sets[0][0];
  ASSERT_EQ(product.coordinates.conformers_3d.size(), 1u);
  const auto& rows = product.coordinates.conformers_3d[0].coordinates;
  ASSERT_EQ(rows.size(), 3u);
  // Template atoms: the carbon (reactant atom 1) and the new chlorine.
  EXPECT_EQ(rows[0], (std::array<double, 3>{1.5, 0, 0}));
  EXPECT_EQ(rows[1], (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(rows[2], (std::array<double, 3>{0, 0, 0}));
}

TEST(ReactionRun, ProtectedAtomsAreNeverChanged) {
  Reaction reaction = reaction_of("[C:1](=[O:2])[OH]>>[C:1](=[O:2])OC");
  ops::Molecule succinic = molecule_of("OC(=O)CCC(=O)O");
  model::TopologyBlock topology = succinic.topology();
  ASSERT_TRUE(topology.atoms[0].body.props.insert("_protected", model::PropertyValue::int32(1)));
  const ops::Molecule marked =
      ops::molecule_from_parts(topology, succinic.coordinates(), succinic.properties());
  const std::vector<ProductSet> sets = run_on(reaction, {marked});
  EXPECT_EQ(sets.size(), 1u);
}

// ---- bounds and bad input -----------------------------------------------------

TEST(ReactionRun, MaxProductsBoundsCombinations) {
  // 2 x 3 matches: the first reactant varies slowest.
  const std::vector<ops::Molecule> reactants = {molecule_of("OC(=O)CC(=O)O"),
                                                molecule_of("NCC(N)CN")};
  const std::string smirks = "[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]";
  struct Bound {
    std::uint32_t max_products;
    std::size_t sets;
    bool warned;
  };
  for (const Bound& b : std::vector<Bound>{{0, 6, false}, {6, 6, false}, {4, 4, true},
                                           {1, 1, false}, {4000000000u, 6, false}}) {
    Reaction reaction = reaction_of(smirks);
    ReactionRunParams params;
    params.max_products = b.max_products;
    ::testing::internal::CaptureStderr();
    const std::vector<ProductSet> sets = run_on(reaction, reactants, params);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(sets.size(), b.sets) << b.max_products;
    EXPECT_EQ(err.find("Maximum product count hit") != std::string::npos, b.warned)
        << b.max_products << ": " << err;
  }
  std::vector<std::vector<TemplateMatch>> matches = {{{0}, {1}}, {{0}, {1}, {2}}};
  std::vector<std::vector<TemplateMatch>> combinations;
  auto completed = enumerate_reactant_combinations(matches, combinations, 0,
                                                   std::vector<TemplateMatch>(2), 0);
  ASSERT_TRUE(completed);
  EXPECT_TRUE(*completed);
  ASSERT_EQ(combinations.size(), 6u);
  EXPECT_EQ(combinations[2], (std::vector<TemplateMatch>{{0}, {2}}));
  EXPECT_EQ(combinations[3], (std::vector<TemplateMatch>{{1}, {0}}));
  EXPECT_EQ(enumerate_reactant_combinations(matches, combinations, 2, {}, 0).error().message(),
            "reactant combination level 2 is outside 2 levels");
}

TEST(ReactionRun, ManyMatchesStayBounded) {
  // A long alkane: a four-carbon path matches 2 x (n - 3) ways.
  std::string chain(200, 'C');
  Reaction reaction = reaction_of("[C:1]CCC>>[C:1]");
  ReactionRunParams params;
  params.max_products = 50;
  ::testing::internal::CaptureStderr();
  const std::vector<ProductSet> sets = run_on(reaction, {molecule_of(chain)}, params);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sets.size(), 50u);
  // 10,000 carbons: matching stops at the bound.
  const std::string long_chain(10000, 'C');
  Reaction again = reaction_of("[C:1][C:2]>>[C:1].[C:2]");
  params.max_products = 20;
  ::testing::internal::CaptureStderr();
  const std::vector<ProductSet> many = run_on(again, {molecule_of(long_chain)}, params);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(many.size(), 20u);
}

TEST(ReactionRun, WrongInputsAreTypedErrors) {
  const ops::Molecule ethanol = molecule_of("CCO");
  std::vector<ReactantInput> one = {input_of(ethanol)};
  std::vector<ReactantInput> three = {input_of(ethanol), input_of(ethanol), input_of(ethanol)};
  Reaction amide = reaction_of("[C:1](=[O:2])[OH].[N;!H0:3]>>[C:1](=[O:2])[N:3]");
  EXPECT_EQ(run_reaction(amide, one, {}).error().message(),
            "reaction has 2 reactant templates but received 1 reactants");
  EXPECT_EQ(run_reaction(amide, three, {}).error().message(),
            "reaction has 2 reactant templates but received 3 reactants");
  Reaction single = reaction_of("[C:1][OH]>>[C:1]Cl");
  ReactionRunParams params;
  params.coordinate_selections = {ReactionCoordinateSelection::automatic(),
                                  ReactionCoordinateSelection::automatic()};
  EXPECT_EQ(run_reaction(single, one, params).error().message(),
            "received 2 coordinate selectors for 1 reactants");
  // An invalid reaction refuses every run.
  Reaction invalid = reaction_of("[C:1][C:1]>>[C:1]");
  for (int i = 0; i < 2; ++i) {
    ::testing::internal::CaptureStderr();
    auto refused = run_reaction(invalid, one, {});
    EXPECT_TRUE(::testing::internal::GetCapturedStderr().ends_with("initialization failed\n"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "reaction match requires initialized templates");
    EXPECT_FALSE(invalid.is_initialized());
  }
  // No product templates: nothing, even though the reactant matches.
  Reaction no_products = reaction_of("[C:1][OH]>>");
  ::testing::internal::CaptureStderr();
  auto none = run_reaction(no_products, one, {});
  ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(none);  // a reaction without products does not validate
  params.coordinate_selections = {ReactionCoordinateSelection::three_d(3)};
  const ops::Molecule placed = molecule_of("CCO |(0,0,0;1.5,0,0;2,1.2,0)|");
  std::vector<ReactantInput> with_coordinates = {input_of(placed)};
  auto missing = run_reaction(single, with_coordinates, params);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "product set 0, product template 0: requested CX coordinate set 3D 3 is unavailable");
}

TEST(ReactionRun, CopiesOrdinaryReactantAtomProperties) {
  ops::Molecule ethanol = molecule_of("CCO");
  model::TopologyBlock topology = ethanol.topology();
  ASSERT_TRUE(topology.atoms[1].body.props.insert("label", model::PropertyValue::int32(7)));
  ASSERT_TRUE(topology.atoms[1].body.props.insert("_hidden", model::PropertyValue::int32(1)));
  ASSERT_TRUE(topology.atoms[0].body.props.insert("label", model::PropertyValue::int32(3)));
  const ops::Molecule marked =
      ops::molecule_from_parts(topology, ethanol.coordinates(), ethanol.properties());
  Reaction reaction = reaction_of("[C:1][OH]>>[C:1]Cl");
  ReactionRunParams params;
  params.copy_atom_properties = true;
  const std::vector<ProductSet> sets = run_on(reaction, {marked}, params);
  ASSERT_EQ(sets.size(), 1u);
  const model::TopologyBlock& product = sets[0][0].topology;
  EXPECT_EQ(*product.atoms[0].body.props.get("label"), model::PropertyValue::int32(7));
  EXPECT_FALSE(product.atoms[0].body.props.contains("_hidden"));
  EXPECT_EQ(*product.atoms[2].body.props.get("label"), model::PropertyValue::int32(3));
  Reaction plain = reaction_of("[C:1][OH]>>[C:1]Cl");
  const std::vector<ProductSet> without = run_on(plain, {marked});
  EXPECT_FALSE(without[0][0].topology.atoms[0].body.props.contains("label"));
}

// The ring stereo partners an atom brings from its reactant
// ("_ringStereoAtoms", +(a + 1) when partner a carries the same tag, -(a + 1)
// otherwise) name atoms of the product, in its own fragment, tagged, with
// the sign of the product's tags, and each partner names it back.
void expect_ring_stereo_partners_of_the_product(const model::TopologyBlock& product) {
  const std::size_t n = product.atoms.size();
  for (std::size_t atom = 0; atom < n; ++atom) {
    const model::PropertyValue* stored = product.atoms[atom].body.props.get("_ringStereoAtoms");
    if (stored == nullptr) continue;
    ASSERT_NE(stored->if_int_vector(), nullptr);
    ASSERT_FALSE(stored->if_int_vector()->empty()) << atom;
    for (const std::int32_t entry : *stored->if_int_vector()) {
      ASSERT_NE(entry, 0);
      const std::size_t partner = static_cast<std::size_t>(entry < 0 ? -entry : entry) - 1;
      ASSERT_LT(partner, n) << atom;
      const model::ChiralTag tag = product.atoms[partner].body.chiral_tag;
      EXPECT_TRUE(tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw);
      EXPECT_EQ(entry > 0, tag == product.atoms[atom].body.chiral_tag) << atom;
      const model::PropertyValue* back = product.atoms[partner].body.props.get("_ringStereoAtoms");
      ASSERT_NE(back, nullptr) << partner;
      const std::int32_t named = static_cast<std::int32_t>(atom + 1) * (entry > 0 ? 1 : -1);
      EXPECT_NE(std::find(back->if_int_vector()->begin(), back->if_int_vector()->end(), named),
                back->if_int_vector()->end())
          << atom << " " << partner;
    }
  }
}

// A reaction that takes atoms away from a reactant with cis/trans ring
// stereo: the product's ring stereo records name the product's atoms, so
// the product writes as SMILES with the ring's configuration kept, also when
// the ring is copied twice.
TEST(ReactionRun, RingStereoPartnersNameProductAtoms) {
  const std::vector<Transform> cases = {
      {"cis ring, chain removed", "[N:1]CCCC>>[N:1]", {"CCCCN[C@H]1C[C@@H](C)C1"},
       {"N[C@H]1C[C@@H](C)C1"}},
      {"trans ring, chain removed", "[N:1]CCCC>>[N:1]", {"CCCCN[C@H]1C[C@H](C)C1"},
       {"N[C@H]1C[C@H](C)C1"}},
      {"ring copied twice", "[N:1]CCCC>>[N:1]C(=O)[N:1]", {"CCCCN[C@H]1C[C@@H](C)C1"},
       {"C[C@H]1C[C@@H](NC(=O)N[C@H]2C[C@@H](C)C2)C1"}},
      {"both ring stereo atoms kept, one matched", "[NH:1][C:2]>>[C:2]O",
       {"CCCCN[C@H]1C[C@@H](C)C1"}, {"C[C@H]1C[C@@H](O)C1"}},
  };
  ::testing::internal::CaptureStderr();
  for (const Transform& t : cases) {
    SCOPED_TRACE(t.name);
    Reaction reaction = reaction_of(t.smirks);
    std::vector<ops::Molecule> reactants;
    for (const std::string& text : t.reactants) reactants.push_back(molecule_of(text));
    const std::vector<ProductSet> sets = run_on(reaction, reactants);
    ASSERT_FALSE(sets.empty());
    const std::string expected = canonical_set(t.product_sets[0]);
    bool found = false;
    for (const ProductSet& set : sets) {
      for (const ReactionProduct& product : set) {
        expect_ring_stereo_partners_of_the_product(product.topology);
        if (testing::product_smiles(product) == expected) found = true;
      }
    }
    EXPECT_TRUE(found) << expected;
  }
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace tarvex::reactions

namespace tarvex::reactions {
namespace {

// Drug molecules, each also written from a random atom order: every
// transform gives the same product sets for both (or the same error).
TEST(ReactionRunDrugs, ProductSetsDoNotDependOnAtomOrder) {
  const std::filesystem::path path = tarvex::testing::data_file("drugbank_7236.smi");
  std::ifstream in(path);
  std::vector<ops::Molecule> drugs;
  std::string line;
  while (drugs.size() < 250 && std::getline(in, line)) {
    auto molecule = ops::molecule_from_smiles(line.substr(0, line.find_first_of(" \t")),
                                              smiles::SmilesParseParams{});
    if (molecule && molecule->topology().atoms.size() <= 60) drugs.push_back(std::move(*molecule));
  }
  const std::vector<std::string> transforms = {
      "[C:1](=[O:2])[N:3]>>[C:1](=[O:2])O.[N:3]",
      "[C:1](=[O:2])[O:3][C:4]>>[C:1](=[O:2])[OH].[C:4][O:3]",
      "[C:1][OH]>>[C:1]Cl",
      "[N;!H0;+0:1]>>[N:1]C",
      "[c:1][F,Cl,Br,I]>>[c:1]C#N",
  };
  ReactionRunParams params;
  params.max_products = 20;
  std::size_t with_products = 0;
  ::testing::internal::CaptureStderr();
  for (const std::string& smirks : transforms) {
    for (const ops::Molecule& drug : drugs) {
      Reaction reaction = reaction_of(smirks);
      std::vector<ReactantInput> inputs = {input_of(drug)};
      auto first = run_reaction(reaction, inputs, params);
      auto texts = smiles::write_random_smiles(drug.topology(), drug.properties(), nullptr, 1, 17, {});
      ASSERT_TRUE(texts) << texts.error().message();
      const ops::Molecule shuffled = molecule_of(texts->front());
      std::vector<ReactantInput> shuffled_inputs = {input_of(shuffled)};
      auto second = run_reaction(reaction, shuffled_inputs, params);
      ASSERT_EQ(first.has_value(), second.has_value()) << smirks << " on " << canonical_smiles(drug);
      if (!first) continue;
      // Bounded matching may pick different subsets when the bound cuts.
      if (first->size() >= params.max_products) continue;
      EXPECT_EQ(sorted_product_sets(*first), sorted_product_sets(*second))
          << smirks << " on " << canonical_smiles(drug);
      if (!first->empty()) ++with_products;
    }
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_GT(with_products, 100u);
}

// Malformed SMIRKS: every prefix and every one-byte deletion of valid texts
// parses or fails with a typed error.
TEST(SmirksParseRobustness, TruncationsAndDeletionsNeverCrash) {
  const std::vector<std::string> texts = {
      "[C:1](=[O:2])[OH].[N;!H0:3]>CN(C)C=O>[C:1](=[O:2])[N:3]",
      "[C@:1]([*:2])([*:3])([*:4])Br.[Cl-:5]>>[C@@:1]([*:2])([*:3])([*:4])[Cl;+0:5]",
      "[C:1][C:2]>[O]>[C:1].[C:2] |^1:1,2,4|",
      "(C.C)>>CC",
  };
  std::size_t parsed = 0;
  for (const std::string& text : texts) {
    for (std::size_t n = 0; n <= text.size(); ++n) {
      if (parse_reaction_smirks(text.substr(0, n), {}, false)) ++parsed;
      std::string deleted = text;
      if (n < text.size()) deleted.erase(n, 1);
      if (parse_reaction_smirks(deleted, {}, false)) ++parsed;
    }
  }
  EXPECT_GT(parsed, 0u);
}

}  // namespace
}  // namespace tarvex::reactions
