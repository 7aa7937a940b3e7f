/*
 * Tests atom typing and charge assignment by parsing SMILES strings and comparing the per-atom
 * results with fixed values. Typing yields a properties object even when an element has no type;
 * the object is then marked as not valid. An unknown variant text gives an error instead. Atoms
 * keep the order of the SMILES, and the tests rely on that when they compare by index. The last
 * test builds nested error values by hand and checks how message and source pass through the
 * layers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::forcefield {
namespace {

// Turning remove_hs off keeps hydrogens written as [H] in the atom list, where the tests of
// hydrogen types and of water's charges look for them.
MmffMolProperties typed_smiles(const std::string& smiles) {
  smiles::SmilesParseParams params;
  params.remove_hs = false;
  auto molecule = ops::molecule_from_smiles(smiles, params);
  EXPECT_TRUE(molecule.has_value()) << smiles;
  auto typed = mmff_mol_properties(molecule->topology(), false, "MMFF94", nullptr);
  EXPECT_TRUE(typed.has_value()) << smiles << ": " << typed.error().message();
  return std::move(*typed);
}

std::vector<int> typing_types(const MmffMolProperties& properties) {
  std::vector<int> types;
  for (const MmffAtomProperties& atom : properties.atoms) types.push_back(atom.atom_type);
  return types;
}

TEST(MmffTyping, HeavyAtomTypesOfCharacteristicGroups) {
  // Types follow the chemical setting, not the drawing: both oxygens of acetate are 32 although
  // one is drawn with a double bond, and the three nitrogens of guanidinium are all 56. In pyrrole
  // the carbons next to nitrogen are 63 and the farther ones 64, which gives 64, 64, 63, 39, 63 in
  // SMILES order.
  const struct {
    const char* smiles;
    std::vector<int> types;  // heavy atoms in SMILES order
  } cases[] = {
      {"c1cc[nH]c1", {64, 64, 63, 39, 63}},
      {"c1ccsc1", {64, 64, 63, 44, 63}},
      {"c1ccoc1", {64, 64, 63, 59, 63}},
      {"c1c[nH]cn1", {64, 63, 39, 63, 66}},
      {"c1c[nH]c[nH+]1", {78, 78, 81, 80, 81}},
      {"c1ccccc1", {37, 37, 37, 37, 37, 37}},
      {"c1ccncc1", {37, 37, 37, 38, 37, 37}},
      {"c1cc[nH+]cc1", {37, 37, 37, 58, 37, 37}},
      {"c1cc[n+]([O-])cc1", {37, 37, 37, 69, 32, 37, 37}},
      {"CC(=O)[O-]", {1, 41, 32, 32}},
      {"NC(=[NH2+])N", {56, 57, 56, 56}},
      {"CC(=O)N", {1, 3, 7, 10}},
      {"Nc1ccccc1", {40, 37, 37, 37, 37, 37, 37}},
      {"CS(=O)(=O)N", {1, 18, 32, 32, 43}},
      {"C[N+](=O)[O-]", {1, 45, 32, 32}},
      {"C[NH3+]", {1, 34}},
      {"C[N+](C)(C)[O-]", {1, 68, 1, 1, 32}},
      {"CC(C)=O", {1, 3, 1, 7}},
      {"C[O-]", {1, 35}},
      {"O", {70}},
      {"CCO", {1, 1, 6}},
      {"CS(C)=O", {1, 17, 1, 7}},
      {"C1CC1", {22, 22, 22}},
      {"C1CCC1", {20, 20, 20, 20}},
      {"C1=CCC1", {30, 30, 20, 20}},
      {"F", {89}},
      {"[Na+]", {93}},
      {"[Fe+3]", {88}},
      {"CC#N", {1, 4, 42}},
  };
  for (const auto& c : cases) {
    smiles::SmilesParseParams params;
    auto molecule = ops::molecule_from_smiles(c.smiles, params);
    ASSERT_TRUE(molecule.has_value()) << c.smiles;
    auto typed = mmff_mol_properties(molecule->topology(), false, "MMFF94", nullptr);
    ASSERT_TRUE(typed.has_value()) << c.smiles << ": " << typed.error().message();
    EXPECT_EQ(typing_types(*typed), c.types) << c.smiles;
    EXPECT_TRUE(typed->is_valid) << c.smiles;
  }
}

TEST(MmffTyping, HydrogenTypesFollowTheirNeighbour) {
  // A hydrogen takes its type from the group it sits in: on oxygen it is 31 in water, 21 in
  // ethanol, 29 in phenol, 24 in acetic acid and 33 in a sulfonic acid.
  const struct {
    const char* smiles;
    int heavy_atoms;
    int hydrogen_type;
  } cases[] = {
      {"[H]C([H])([H])[H]", 1, 5},       {"[H][N+]([H])([H])[H]", 1, 36},
      {"CC(=O)N([H])[H]", 4, 28},        {"[H]O[H]", 1, 31},
      {"[H]Oc1ccccc1", 7, 29},           {"CC(=O)O[H]", 4, 24},
      {"CS(=O)(=O)O[H]", 5, 33},         {"[H]OP(=O)(O)O", 5, 24},
      {"CCO[H]", 3, 21},                 {"CS[H]", 2, 71},
  };
  for (const auto& c : cases) {
    const MmffMolProperties typed = typed_smiles(c.smiles);
    // Without the flag, a molecule whose hydrogens were lost in parsing would pass, since the loop
    // would check nothing.
    bool seen = false;
    for (std::size_t a = 0; a < typed.atoms.size(); ++a) {
      if (typed.topology.atoms[a].atomic_number != 1) continue;
      EXPECT_EQ(typed.atoms[a].atom_type, c.hydrogen_type) << c.smiles << " atom " << a;
      seen = true;
    }
    EXPECT_TRUE(seen) << c.smiles;
  }
  // Hydrogen fluoride drawn with its hydrogen: F 11, and no type for H.
  const MmffMolProperties hf = typed_smiles("[H]F");
  // One atom without a type makes the molecule invalid, and the charges then stay at 0, even that
  // of fluorine, which does have a type.
  EXPECT_FALSE(hf.is_valid);
  for (const MmffAtomProperties& atom : hf.atoms) EXPECT_EQ(atom.partial_charge, 0.0);
}

TEST(MmffTyping, FormalChargesShareIonicCharge) {
  const struct {
    // The drawn charges of a group are summed and shared by its equivalent atoms. Nitrate is drawn
    // with -1, +1 and -1, net -1, so each of its three oxygens gets -1/3 and nitrogen 0.
    // Perchlorate has +3 and four times -1, again net -1, so each oxygen gets -0.25.
    const char* smiles;
    std::vector<double> formal;
  } cases[] = {
      {"CC(=O)[O-]", {0, 0, -0.5, -0.5}},
      {"NC(=[NH2+])N", {1.0 / 3, 0, 1.0 / 3, 1.0 / 3}},
      {"c1c[nH]c[nH+]1", {0, 0, 0.5, 0, 0.5}},
      {"[O-][N+](=O)[O-]", {-1.0 / 3, 0, -1.0 / 3, -1.0 / 3}},
      {"[O-][Cl+3]([O-])([O-])[O-]", {-0.25, 0, -0.25, -0.25, -0.25}},
  };
  for (const auto& c : cases) {
    smiles::SmilesParseParams params;
    auto molecule = ops::molecule_from_smiles(c.smiles, params);
    ASSERT_TRUE(molecule.has_value()) << c.smiles;
    auto typed = mmff_mol_properties(molecule->topology(), false, "MMFF94", nullptr);
    ASSERT_TRUE(typed.has_value()) << c.smiles;
    ASSERT_EQ(typed->atoms.size(), c.formal.size());
    for (std::size_t a = 0; a < c.formal.size(); ++a) {
      EXPECT_NEAR(typed->atoms[a].formal_charge, c.formal[a], 1e-12) << c.smiles << " " << a;
    }
  }
}

TEST(MmffTyping, ChargesAreNeutralAndVariantIndependent) {
  for (const char* smiles : {"CC(=O)Nc1ccc(O)cc1", "c1ccc2[nH]ccc2c1", "OC(=O)CCN", "CS(=O)(=O)Nc1ncccn1"}) {
    const MmffMolProperties typed = typed_smiles(smiles);
    ASSERT_TRUE(typed.is_valid) << smiles;
    double total = 0.0;
    for (const MmffAtomProperties& atom : typed.atoms) total += atom.partial_charge;
    // A bond charge increment moves charge from one end of a bond to the other, so it cancels in
    // the sum; with no formal charges the total is 0 up to rounding.
    EXPECT_NEAR(total, 0.0, 1e-9) << smiles;
    smiles::SmilesParseParams params;
    params.remove_hs = false;
    auto molecule = ops::molecule_from_smiles(smiles, params);
    auto s_variant = mmff_mol_properties(molecule->topology(), false, "MMFF94s", nullptr);
    ASSERT_TRUE(s_variant.has_value());
    EXPECT_EQ(s_variant->variant, MmffVariant::Mmff94s);
    for (std::size_t a = 0; a < typed.atoms.size(); ++a) {
      EXPECT_EQ(s_variant->atoms[a].atom_type, typed.atoms[a].atom_type);
      EXPECT_EQ(s_variant->atoms[a].partial_charge, typed.atoms[a].partial_charge);
    }
  }
}

TEST(MmffTyping, UntypedElementsAndEmptyMolecules) {
  const MmffMolProperties boron = typed_smiles("B(C)(C)C");
  EXPECT_FALSE(boron.is_valid);
  // Type 0 means that no type was found. The call itself still succeeds: typed_smiles has already
  // checked that a value came back.
  EXPECT_EQ(boron.atoms[0].atom_type, 0);
  const MmffMolProperties iodide = typed_smiles("[I-]");
  EXPECT_FALSE(iodide.is_valid);
  model::TopologyBlock empty;
  auto none = mmff_mol_properties(empty, false, "MMFF94", nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->is_valid);
  EXPECT_TRUE(none->atoms.empty());
  EXPECT_EQ(none->variant, MmffVariant::Mmff94);
}

// A misspelt variant is refused, not taken for MMFF94, before any typing.
TEST(MmffTyping, UnknownVariantTextsAreRefused) {
  // An empty topology types without error under MMFF94, as the test above shows, so only the
  // variant text can cause the refusal.
  model::TopologyBlock empty;
  for (const char* typo : {"mmff94s", "MMFF95", "MMFF94S", ""}) {
    auto refused = mmff_mol_properties(empty, false, typo, nullptr);
    ASSERT_FALSE(refused.has_value()) << typo;
    EXPECT_EQ(refused.error().variant_name(), "UnknownVariant");
    EXPECT_EQ(refused.error().message(),
              std::string("invalid MMFF variant \"") + typo + "\"; expected one of: MMFF94, MMFF94s");
    EXPECT_EQ(refused.error().source(), nullptr);
  }
}

// Mg2+ has no partial-charge-increment row, and needs none: an ion without
// bonds takes no bond charge increment, so its charge is its formal charge.
TEST(MmffTyping, UnbondedIonsNeedNoPartialChargeIncrementRow) {
  // In the last case the atoms are Na, Mg, H, O, H. Each O-H bond shifts 0.43, so a hydrogen ends
  // at 0.43 and oxygen at -2 * 0.43 = -0.86, while the two ions keep 1 and 2.
  const struct {
    const char* smiles;
    std::vector<double> partial;
  } cases[] = {
      {"[Mg+2]", {2.0}},
      {"[Mg+2].[Cl-].[Cl-]", {2.0, -1.0, -1.0}},
      {"[Na+].[Mg+2].[H]O[H]", {1.0, 2.0, 0.43, -0.86, 0.43}},
  };
  for (const auto& c : cases) {
    const MmffMolProperties typed = typed_smiles(c.smiles);
    ASSERT_TRUE(typed.is_valid) << c.smiles;
    ASSERT_EQ(typed.atoms.size(), c.partial.size()) << c.smiles;
    for (std::size_t a = 0; a < c.partial.size(); ++a) {
      EXPECT_NEAR(typed.atoms[a].partial_charge, c.partial[a], 1e-12) << c.smiles << " " << a;
    }
  }
  EXPECT_EQ(typed_smiles("[Mg+2]").atoms[0].atom_type, 99);
}

TEST(MmffTyping, ErrorTexts) {
  const MmffPropertiesError index = MmffPropertiesError::AtomIndexOutOfRange{7, 5};
  EXPECT_EQ(index.message(), "MMFF atom property index 7 is out of range for 5 atoms");
  EXPECT_EQ(index.source(), nullptr);
  // The upper end of the printed range is excluded, so level 4 is already outside it.
  const MmffPropertiesError level =
      MmffPropertiesError::Params{MmffParamsError::TorsionInvalidEquivalentLevel{4}};
  EXPECT_EQ(level.message(), "MMFF torsion equivalence level 4 is outside 0..4");
  auto parse = parse_mmff_vdw_table("0.25\t0.2\t12.\t0.8\t0.5\r\n1\t1\t2\t3\t4\r\n");
  ASSERT_FALSE(parse.has_value());
  // inner points into the error held by parse, so parse must outlive it. A different error kind
  // gives null, which the assertion reports before anything reads through it.
  const MmffParamParseError* inner = parse.error().get_if<MmffVdwSourceError::Table>() != nullptr
                                         ? &parse.error().get_if<MmffVdwSourceError::Table>()->inner.get()
                                         : nullptr;
  ASSERT_NE(inner, nullptr);
  const MmffPropertiesError vdw = MmffPropertiesError::Params{MmffParamsError::Vdw{parse.error()}};
  EXPECT_EQ(vdw.message(), inner->message());
  ASSERT_NE(vdw.source(), nullptr);
  EXPECT_EQ(vdw.source()->message(), inner->message());
  // Same inner error, other wrapper: Vdw passes its message on and also exposes it as source,
  // while Table passes on the message alone.
  const MmffPropertiesError table = MmffPropertiesError::Params{MmffParamsError::Table{*inner}};
  EXPECT_EQ(table.message(), inner->message());
  EXPECT_EQ(table.source(), nullptr);
  EXPECT_EQ(MmffPropertiesError(MmffPropertiesError::Params{MmffParamsError::MissingDefaultData{
                                    "defaultMMFFCovRadPauEle atom 1"}})
                .message(),
            "missing MMFF default data: defaultMMFFCovRadPauEle atom 1");
}

}  // namespace
}  // namespace tarvex::forcefield
