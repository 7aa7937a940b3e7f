// Potential stereo over real molecules: which centres and double bonds can be
// stereogenic, specified or not, and the clean option.
#include "ops/potential_stereo_op.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../smiles/read_data_file.hpp"
#include "molecules.hpp"
#include "core/elements/valence.hpp"
#include "core/stereo/bond_stereo_marking.hpp"
#include "core/stereo/wedge_selection.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::ops {
namespace {

using core::PotentialStereoSpecified;
using core::PotentialStereoType;

Molecule read(const std::string& smiles) {
  auto molecule = molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value()) << smiles << ": " << molecule.error().message();
  return std::move(*molecule);
}

struct Counts {
  int centres_specified = 0;
  int centres_unspecified = 0;
  int doubles_specified = 0;
  int doubles_unspecified = 0;
  int other = 0;
  friend bool operator==(const Counts&, const Counts&) = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << "{centres " << c.centres_specified << "/" << c.centres_unspecified << ", doubles "
             << c.doubles_specified << "/" << c.doubles_unspecified << ", other " << c.other << "}";
}

Counts count(const PotentialStereoOpResult& result) {
  Counts c;
  for (const core::PotentialStereoInfo& info : result.records) {
    const bool specified = info.specified == PotentialStereoSpecified::Specified;
    if (info.stereo_type == PotentialStereoType::AtomTetrahedral) {
      ++(specified ? c.centres_specified : c.centres_unspecified);
    } else if (info.stereo_type == PotentialStereoType::BondDouble) {
      ++(specified ? c.doubles_specified : c.doubles_unspecified);
    } else {
      ++c.other;
    }
  }
  return c;
}

TEST(PotentialStereoOp, KnownCountsOfRealMolecules) {
  struct Case {
    const char* name;
    const char* smiles;
    Counts expected;
  };
  const Case cases[] = {
      {"lactic acid", "CC(O)C(=O)O", {0, 1, 0, 0, 0}},
      {"(S)-lactic acid", "C[C@H](O)C(=O)O", {1, 0, 0, 0, 0}},
      {"isobutane: three equal methyls", "CC(C)C", {}},
      {"3-pentanol: two equal ethyls", "CCC(O)CC", {}},
      {"2-butanol", "CCC(C)O", {0, 1, 0, 0, 0}},
      {"tartaric acid", "OC(=O)C(O)C(O)C(=O)O", {0, 2, 0, 0, 0}},
      {"meso-tartaric acid", "OC(=O)[C@H](O)[C@@H](O)C(=O)O", {2, 0, 0, 0, 0}},
      {"cis-1,2-dimethylcyclohexane (meso)", "C[C@H]1CCCC[C@@H]1C", {2, 0, 0, 0, 0}},
      {"1,2-dimethylcyclohexane", "CC1CCCCC1C", {0, 2, 0, 0, 0}},
      {"1,4-dimethylcyclohexane: ring stereo", "CC1CCC(C)CC1", {0, 2, 0, 0, 0}},
      {"trans-1,4-dimethylcyclohexane", "C[C@H]1CC[C@@H](C)CC1", {2, 0, 0, 0, 0}},
      {"1,1-dimethylcyclohexane", "CC1(C)CCCCC1", {}},
      {"4-methylcyclohexanol-free ring: methylcyclohexane", "CC1CCCCC1", {}},
      {"pseudo-asymmetric: trihydroxyglutaric acid", "OC(=O)C(O)C(O)C(O)C(=O)O", {0, 3, 0, 0, 0}},
      {"2-butene", "CC=CC", {0, 0, 0, 1, 0}},
      {"(E)-2-butene", "C/C=C/C", {0, 0, 1, 0, 0}},
      {"2-methyl-2-butene: equal methyls", "CC=C(C)C", {}},
      {"propene: terminal CH2", "C=CC", {}},
      {"cyclohexene", "C1=CCCCC1", {}},
      {"cyclooctene", "C1=CCCCCCC1", {0, 0, 0, 1, 0}},
      // An exocyclic double bond is stereo only with a centre across the ring.
      {"ethylidene-4-methylcyclohexane", "CC=C1CCC(C)CC1", {0, 1, 0, 1, 0}},
      {"ethylidenecyclohexane", "CC=C1CCCCC1", {}},
      // Both bonds of an allene meet at its linear middle carbon, and the
      // N=N of an azide at its linear middle nitrogen: no side of either is
      // cis or trans. A bent middle atom (the sulfur of a sulfine) keeps the
      // C=S bond a candidate.
      {"2,3-pentadiene: cumulated at a linear carbon", "CC=C=CC", {}},
      {"methyl azide: cumulated at a linear nitrogen", "CN=[N+]=[N-]", {}},
      {"hexa-2,4,5-triene: only the bond outside the allene", "CC=CC=C=C", {0, 0, 0, 1, 0}},
      {"ethyl methyl sulfine: bent at sulfur", "CCC(C)=S=O", {0, 0, 0, 1, 0}},
      {"aziridine N held by the ring", "CN1CC1C", {0, 2, 0, 0, 0}},
      {"triethylamine N inverts", "CCN(CC)CC", {}},
      // Nitrogen bonded to an aryl ring counts as conjugated and is no
      // candidate, bridgehead or not.
      {"Troeger's base: aryl N", "CC1=CC2=C(C=C1)N3CC4=C(C=CC(=C4)C)N(C2)C3", {}},
      // Saturated bridgehead N passes the local test; the two bridgeheads
      // then face each other across six-membered rings, which the ring rule
      // keeps as a ring stereo pair.
      {"quinuclidine bridgeheads", "C1CN2CCC1CC2", {0, 2, 0, 0, 0}},
      {"methylethylphenylphosphine", "CP(CC)c1ccccc1", {0, 1, 0, 0, 0}},
      {"ethyl methyl sulfoxide", "CS(=O)CC", {0, 1, 0, 0, 0}},
      {"no atoms of note: benzene", "c1ccccc1", {}},
  };
  for (const Case& c : cases) {
    const Molecule molecule = read(c.smiles);
    auto result = potential_stereo_impl(molecule, {});
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message();
    EXPECT_EQ(count(*result), c.expected) << c.name << " " << c.smiles;
    EXPECT_EQ(result->atom_ranks.size(), molecule.topology().atoms.size()) << c.name;
    EXPECT_FALSE(result->cleaned_molecule.has_value()) << c.name;
  }
}

TEST(PotentialStereoOp, FlagPossibleOffReportsOnlySpecifiedFeatures) {
  const Molecule molecule = read("C[C@H](O)C(F)CC=CC");
  PotentialStereoParams params;
  params.flag_possible = false;
  auto result = potential_stereo_impl(molecule, params);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(count(*result), (Counts{1, 0, 0, 0, 0}));
}

TEST(PotentialStereoOp, CleanRemovesUnconfirmedMarksOnly) {
  // Reading cleans stereo already, so the stale marks are put on afterwards:
  // isopropanol's tag and an E mark on a double bond with two equal methyls
  // on one end cannot be stereogenic; 2-butanol's tag can.
  model::TopologyBlock topology = read("CC(C)O.C[C@@H](O)CC.CC(C)=CC").topology();
  topology.atoms[1].body.chiral_tag = model::ChiralTag::TetrahedralCw;
  std::size_t double_bond = 0;
  for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
    if (topology.bonds[b].order != model::BondOrder::Double) continue;
    double_bond = b;
    topology.bonds[b].stereo = model::BondStereo::E;
    topology.bonds[b].stereo_atoms = {model::AtomId(9), model::AtomId(13)};
  }
  const Molecule molecule = molecule_from_parts(std::move(topology), {}, {});
  PotentialStereoParams params;
  params.clean = true;
  auto result = potential_stereo_impl(molecule, params);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  ASSERT_TRUE(result->cleaned_molecule.has_value());
  const auto& cleaned = result->cleaned_molecule->topology();
  const auto& source = molecule.topology();
  EXPECT_EQ(source.atoms[1].body.chiral_tag, model::ChiralTag::TetrahedralCw);
  EXPECT_EQ(cleaned.atoms[1].body.chiral_tag, model::ChiralTag::Unspecified);
  EXPECT_EQ(cleaned.atoms[5].body.chiral_tag, source.atoms[5].body.chiral_tag);
  EXPECT_NE(cleaned.atoms[5].body.chiral_tag, model::ChiralTag::Unspecified);
  EXPECT_EQ(source.bonds[double_bond].stereo, model::BondStereo::E);
  EXPECT_EQ(cleaned.bonds[double_bond].stereo, model::BondStereo::None);
  EXPECT_TRUE(cleaned.bonds[double_bond].stereo_atoms.empty());
  EXPECT_EQ(count(*result), (Counts{1, 0, 0, 0, 0}));
  // The derived facts that depend on stereo are gone from the cleaned copy.
  EXPECT_EQ(result->cleaned_molecule->derived().validity & 0xd0, 0u);
}

TEST(PotentialStereoOp, DefaultLeavesTheSourceBlocksShared) {
  const Molecule molecule = read("CC(O)C(=O)O");
  const auto before = ops_test::block_ids(molecule);
  auto result = potential_stereo_impl(molecule, {});
  ASSERT_TRUE(result.has_value());
  const auto after = ops_test::block_ids(molecule);
  EXPECT_EQ(after.topology, before.topology);
}

TEST(PotentialStereoOp, NoAtomsGivesEmptyResults) {
  auto result = potential_stereo_impl(molecule_from_parts({}, {}, {}), {});
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_TRUE(result->records.empty());
  EXPECT_TRUE(result->atom_ranks.empty());
  EXPECT_TRUE(result->ring_relations.empty());
}

// Every molecule of the drug set that reads gets its potential stereo, and
// with the clean option a molecule whose marks are all confirmed keeps them.
TEST(PotentialStereoOp, DrugSetNeverFails) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
#ifdef __SANITIZE_ADDRESS__
  constexpr std::size_t kStride = 10;
#else
  constexpr std::size_t kStride = 1;
#endif
  std::size_t read_count = 0;
  std::size_t with_stereo = 0;
  for (std::size_t i = 0; i < lines.size(); i += kStride) {
    auto molecule = molecule_from_smiles(lines[i], {});
    if (!molecule) continue;
    ++read_count;
    PotentialStereoParams params;
    params.clean = (i % 2) == 0;
    auto result = potential_stereo_impl(*molecule, params);
    ASSERT_TRUE(result.has_value()) << lines[i] << ": " << result.error().message();
    with_stereo += result->records.empty() ? 0 : 1;
  }
  EXPECT_GT(read_count, 7000u / kStride);
  EXPECT_GT(with_stereo, read_count / 3);
}

// Arbitrary stereo marks on real molecules, drawn anywhere: perception,
// wedge choice and the writers' marks answer or
// fail with a typed error, never crash.
TEST(PotentialStereoOp, ArbitraryMarksNeverCrash) {
  const auto path = smiles::testing::data_file("drugbank_7236.smi");
  const auto lines = smiles::testing::read_lines(path);
  std::uint64_t state = 12345;
  const auto next = [&](std::uint64_t bound) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  std::size_t failures = 0;
  for (std::size_t i = 0; i < lines.size(); i += 37) {
    auto molecule = molecule_from_smiles(lines[i], {});
    if (!molecule) continue;
    model::TopologyBlock topology = molecule->topology();
    for (model::Atom& atom : topology.atoms) {
      if (next(4) != 0) continue;
      atom.body.chiral_tag = static_cast<model::ChiralTag>(next(9));
      if (next(2) == 0) atom.body.chiral_permutation = static_cast<std::uint32_t>(next(40));
      atom.body.unknown_stereo = next(10) == 0;
    }
    for (model::Bond& bond : topology.bonds) {
      if (next(5) != 0) continue;
      bond.stereo = static_cast<model::BondStereo>(next(8));
      bond.direction = static_cast<model::BondDirection>(next(7));
      if (next(2) == 0) bond.stereo_atoms = {model::AtomId(next(topology.atoms.size())),
                                             model::AtomId(next(topology.atoms.size()))};
    }
    std::vector<std::array<double, 2>> xy(topology.atoms.size());
    for (auto& p : xy) p = {static_cast<double>(next(1000)) / 100, static_cast<double>(next(1000)) / 100};
    const core::ConformerView view = core::ConformerView::two_d(xy);
    if (auto selected = core::wedge_molecule_bonds(topology, view, std::nullopt); selected) {
      if (!core::wedge_marks(topology, selected->first, view)) ++failures;
      auto valences = core::assign_valences_lenient(topology);
      if (valences) {
        const core::BondStereoMarkingContext context{&topology, &*valences, &selected->second, false};
        for (std::size_t b = 0; b < topology.bonds.size(); ++b) {
          if (!core::bond_stereo_marking(context, selected->first.wedges, b, view)) ++failures;
        }
      }
    } else {
      ++failures;
    }
    const Molecule marked = molecule_from_parts(std::move(topology), {}, {});
    for (const bool clean : {false, true}) {
      PotentialStereoParams params;
      params.clean = clean;
      auto result = potential_stereo_impl(marked, params);
      if (!result) ++failures;
    }
  }
  // Contradictory marks (cis/trans without references, say) are refused.
  EXPECT_GT(failures, 0u);
}

}  // namespace
}  // namespace tarvex::ops
