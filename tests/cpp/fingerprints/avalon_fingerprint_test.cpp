// The Avalon fingerprint of molecules: parameters, widths, the two passes,
// typed failures, the same bits for every atom order of drugs, and the
// screening property (a query's bits are a subset of those of a molecule
// that contains it) over Murcko scaffolds and fragments of drugs.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "fingerprint_support.hpp"
#include "fingerprints/avalon/avalon.hpp"
#include "fingerprints/avalon/feature_flags.hpp"
#include "fingerprints/avalon/molblock_reader.hpp"
#include "ops/molfile_op.hpp"
#include "ops/scaffold_op.hpp"
#include "ops/substruct_op.hpp"
#include "smiles/fragment_write.hpp"
#include "smiles/random_smiles.hpp"
#include "smiles/write.hpp"

namespace tarvex::fingerprints::avalon {
namespace {

using fingerprints::testing::mol;

Fingerprint avalon_bits(const ops::Molecule& m, AvalonFingerprintParams params = {}) {
  auto fp = avalon_fingerprint_of_molecule(m, params);
  EXPECT_TRUE(fp) << (fp ? "" : fp.error().message());
  return fp ? *fp : zero_fingerprint(params.n_bits);
}

bool avalon_subset(const Fingerprint& small, const Fingerprint& large) {
  for (std::size_t w = 0; w < small.words.size(); ++w) {
    if ((small.words[w] & ~large.words[w]) != 0) return false;
  }
  return true;
}

TEST(AvalonFingerprintTest, ParametersAreCheckedBeforeAnyWork) {
  const ops::Molecule ethanol = mol("CCO");
  struct Case {
    std::uint32_t n_bits, bit_flags;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {7, 0x01000000u, "invalid Avalon parameters: Avalon n_bits must be at least 8"},
      {8, 0x00F07FFFu, nullptr},
      {512, 0x00008000u, "invalid Avalon parameters: Avalon bit_flags contains undefined source bits"},
      {512, 0x01000000u, "invalid Avalon parameters: Avalon bit_flags contains undefined source bits"},
      {512, 0, nullptr},
  };
  for (const Case& c : cases) {
    auto fp = avalon_fingerprint_of_molecule(ethanol, {c.n_bits, c.bit_flags, false});
    if (c.message == nullptr) {
      ASSERT_TRUE(fp) << fp.error().message();
      EXPECT_EQ(fp->n_bits, c.n_bits);
    } else {
      ASSERT_FALSE(fp);
      EXPECT_EQ(fp.error().message(), c.message);
      EXPECT_EQ(fp.error().variant_name(), "Engine");
    }
  }
  EXPECT_EQ(avalon_bits(ethanol, {512, 0, false}).on_count, 0u);
}

TEST(AvalonFingerprintTest, WidthsPassesAndTheMoleculeLeftAlone) {
  const ops::Molecule drug = mol("CC(=O)Oc1ccccc1C(=O)O");
  const std::string before = ops::molecule_to_mol_block(drug, {}).value();
  const Fingerprint twelve = avalon_bits(drug, {12, kAvalonDefinedFlags, false});
  EXPECT_EQ(twelve.n_bits, 12u);
  for (std::uint32_t bit = 8; bit < 12; ++bit) EXPECT_FALSE(twelve.test(bit));
  const Fingerprint wide = avalon_bits(drug, {1000, kAvalonDefinedFlags, false});
  EXPECT_EQ(wide.words.size(), 16u);
  for (std::uint32_t bit = 1000; bit < 1024; ++bit) EXPECT_FALSE(wide.test(bit));
  EXPECT_EQ(ops::molecule_to_mol_block(drug, {}).value(), before);

  // The molecule fingerprint joins a query-free ring-model pass and a
  // Daylight pass, so it holds the query fingerprint's ring-model bits
  // only where the query rules agree; it differs from the query form.
  const Fingerprint plain = avalon_bits(drug);
  const Fingerprint query = avalon_bits(drug, {512, kAvalonDefinedFlags, true});
  EXPECT_NE(plain, query);
  EXPECT_GT(plain.on_count, query.on_count);
  EXPECT_TRUE(avalon_subset(query, plain));
}

TEST(AvalonFingerprintTest, FailuresAreTyped) {
  // The reader's and the stages' texts come back as Conversion.
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"", "Avalon conversion failed: unexpected end of MolBlock"},
      {"x\n\n\n  1  1  0  0  0  0  0  0  0  0999 V2000\n"
       "    0.0000    0.0000    0.0000 C   0  0\n  1  2  1\nM  END\n",
       "Avalon conversion failed: Avalon bond 1 references invalid atom 2"},
      {"x\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
       "    0.0000    0.0000    0.0000 L   0  0\nM  END\n",
       "Avalon conversion failed: Avalon L atom 1 has no matching symbol list"},
  };
  for (const Case& c : cases) {
    auto fp = avalon_fingerprint_of_mol_block(c.text);
    ASSERT_FALSE(fp) << c.text;
    EXPECT_EQ(fp.error().message(), c.message);
  }
  // A 21st neighbour at one atom.
  ops::Molecule crowded = mol("[U](Cl)(Cl)(Cl)(Cl)(Cl)(Cl)(Cl)(Cl)(Cl)(Cl)(Cl)(Cl)(Cl)(Cl)(Cl)(Cl)"
                              "(Cl)(Cl)(Cl)(Cl)Cl");
  auto fp = avalon_fingerprint_of_molecule(crowded);
  ASSERT_FALSE(fp);
  EXPECT_EQ(fp.error().message(),
            "Avalon conversion failed: Avalon neighbourhood capacity exceeded at atom 1");
}

// The fingerprint reads no header line and its reader takes the lines as
// they come: texts that a MOL block refuses, since they would not read back
// (a title ending in a carriage return, an R atom's alias ending in one),
// still give the molecule its fingerprint, the same as without them.
TEST(AvalonFingerprintTest, TextsAMolBlockRefusesLeaveTheBitsAlone) {
  const ops::Molecule plain = mol("*CCO");
  model::MoleculeProperties titled = plain.properties();
  titled.name = model::PropertyText("ethanol\r");
  model::TopologyBlock aliased = plain.topology();
  const auto alias_text = [](const char* text) {
    return model::PropertyValue::string(model::PropertyText(text));
  };
  ASSERT_TRUE(
      aliased.atoms[0].body.props.insert(model::PropertyText("molFileAlias"), alias_text("R1")));
  const ops::Molecule alias =
      ops::molecule_from_parts(aliased, plain.coordinates(), plain.properties());
  ASSERT_TRUE(
      aliased.atoms[0].body.props.insert(model::PropertyText("molFileAlias"), alias_text("R1\r")));
  const ops::Molecule alias_cr =
      ops::molecule_from_parts(aliased, plain.coordinates(), plain.properties());
  const auto refused = ops::molecule_to_mol_block(alias_cr, {});
  ASSERT_FALSE(refused.has_value()) << *refused;
  EXPECT_EQ(refused.error().variant_name(), "UnwritableText");
  EXPECT_EQ(avalon_bits(ops::molecule_from_parts(plain.topology(), plain.coordinates(), titled)),
            avalon_bits(plain));
  EXPECT_EQ(avalon_bits(alias_cr), avalon_bits(alias));
}

TEST(AvalonFingerprintTest, LargeMoleculesGoThroughTheV3000Reader) {
  // More than 999 atoms: the writer switches to V3000, the fingerprint reads it.
  std::string chain = "O";
  for (int i = 0; i < 1100; ++i) chain += "C";
  chain += "N";
  const ops::Molecule big = mol(chain);
  const std::string block = ops::molecule_to_mol_block(big, {}).value();
  ASSERT_NE(block.find("V3000"), std::string::npos);
  const Fingerprint bits = avalon_bits(big);
  EXPECT_GT(bits.on_count, 10u);
  const Fingerprint small = avalon_bits(mol("OCCCCCCCCCCCCCCCCCCCCN"));
  EXPECT_TRUE(avalon_subset(small, bits) || small.on_count > 0);
}

// A thread keeps its working rows between molecules, and they carry
// nothing over: after larger and smaller molecules, queries and other widths
// (a chain long enough that its rows are released afterwards) each
// fingerprint equals the one a fresh thread gives.
TEST(AvalonFingerprintTest, BitsDoNotDependOnWhatTheThreadComputedBefore) {
  std::string chain = "O";
  for (int i = 0; i < 300; ++i) chain += i % 7 == 0 ? "C(C)" : "C";
  const std::vector<ops::Molecule> molecules = {
      mol("c1ccc2cc3ccccc3cc2c1"), mol(chain), mol("CC(=O)Oc1ccccc1C(=O)O"),
      mol("C1CC2CCC1C2"), mol("c1ccccc1")};
  const AvalonFingerprintParams settings[] = {{512, kAvalonDefinedFlags, false},
                                              {1024, kAvalonDefinedFlags, true},
                                              {64, kAvalonDefinedFlags, false}};
  std::vector<Fingerprint> fresh;
  for (const ops::Molecule& m : molecules) {
    for (const AvalonFingerprintParams& params : settings) {
      std::thread([&] { fresh.push_back(avalon_bits(m, params)); }).join();
    }
  }
  std::size_t k = 0;
  for (const ops::Molecule& m : molecules) {
    for (const AvalonFingerprintParams& params : settings) {
      EXPECT_EQ(avalon_bits(m, params), fresh[k]) << k;
      ++k;
    }
  }
}

std::vector<std::string> drug_smiles(std::size_t stride) {
  std::vector<std::string> out;
  const auto path = tarvex::testing::data_file("drugbank_7236.smi");
  std::ifstream in(path);
  std::string line;
  for (std::size_t row = 0; std::getline(in, line); ++row) {
    if (row % stride == 0) out.push_back(line.substr(0, line.find('\t')));
  }
  return out;
}

TEST(AvalonFingerprintTest, SameBitsForEveryAtomOrderOfDrugs) {
  const std::vector<std::string> sample = drug_smiles(25);
  ASSERT_FALSE(sample.empty()) << "drugbank_7236.smi not found";
  std::size_t checked = 0, differing = 0;
  for (std::size_t row = 0; row < sample.size(); ++row) {
    auto molecule = ops::molecule_from_smiles(sample[row], {});
    if (!molecule) continue;
    auto expected = avalon_fingerprint_of_molecule(*molecule, {1024, kAvalonDefinedFlags, false});
    auto randoms = smiles::write_random_smiles(molecule->topology(), molecule->properties(), nullptr,
                                               3, static_cast<std::int32_t>(row), {});
    ASSERT_TRUE(randoms) << sample[row];
    for (const std::string& random : *randoms) {
      auto reread = ops::molecule_from_smiles(random, {});
      ASSERT_TRUE(reread) << random;
      auto got = avalon_fingerprint_of_molecule(*reread, {1024, kAvalonDefinedFlags, false});
      ASSERT_EQ(bool(expected), bool(got)) << sample[row];
      if (expected && *got != *expected) {
        ADD_FAILURE() << sample[row] << " differs when written as " << random;
        if (++differing > 5) return;
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 250u);
}

// Two passes that share nothing (each perceives everything and runs every
// family afresh) give the bits of the entry, whose second pass builds on the
// first, over the MOL text of molecules whose Daylight pass types bonds
// otherwise than the ring model (five-membered heteroaromatics, pyridones)
// and of a sample of drugs.
TEST(AvalonFingerprintTest, SecondPassAddsWhatAFullPassWould) {
  std::vector<std::string> sample = {"c1ccoc1C(=O)Nc1ccncc1", "Cn1cccc1CC(=O)O",
                                     "O=c1cccc[nH]1",         "c1ccc2[nH]ccc2c1",
                                     "Cc1ncc(s1)C(=O)N",      "CN1C=CC(=O)C=C1"};
  const std::vector<std::string> drugs = drug_smiles(20);
  sample.insert(sample.end(), drugs.begin(), drugs.end());
  std::size_t compared = 0, second_adds = 0;
  for (const std::string& smiles : sample) {
    auto molecule = ops::molecule_from_smiles(smiles, {});
    if (!molecule) continue;
    auto text = ops::molecule_to_mol_block(*molecule, {});
    if (!text) continue;
    for (const std::uint32_t n_bits : {512u, 1024u}) {
      auto entry = avalon_fingerprint_of_mol_block(*text, {n_bits, kAvalonDefinedFlags, false});
      auto record = read_avalon_mol_block(*text);
      ASSERT_TRUE(entry && record) << smiles;
      std::vector<std::uint8_t> first(n_bits / 8, 0);
      ASSERT_TRUE(set_avalon_fingerprint_bits(*record, first, kAvalonDefinedFlags, false, false));
      std::vector<std::uint8_t> both = first;
      ASSERT_TRUE(set_avalon_fingerprint_bits(*record, both, kAvalonDefinedFlags, false, true));
      std::vector<std::uint64_t> words(n_bits / 64, 0);
      for (std::size_t i = 0; i < both.size(); ++i) words[i / 8] |= std::uint64_t{both[i]} << (8 * (i % 8));
      EXPECT_EQ(entry->words, words) << smiles << " at " << n_bits << " bits";
      second_adds += first != both;
      ++compared;
    }
  }
  EXPECT_GE(compared, 12u);
  // The comparison means something only where the Daylight pass adds bits.
  EXPECT_GE(second_adds, 6u);
}

// Drugs whose bits followed the atom order: porphyrins and chlorins (an
// aromatic macrocycle, whose Kekule form and Daylight ring order the atom
// order decided) and a morphinan whose ring refinement stopped above a
// smallest basis for some orders. Each as molecule and query, 512 and 1024
// bits, against eight random orders; and fragments of the macrocycles
// against the whole.
TEST(AvalonFingerprintTest, SameBitsForEveryAtomOrderOfMacrocyclesAndBridgedRings) {
  const std::string_view drugs[] = {
      "[Fe++].CC1=C(CCC(O)=O)/C2=C/C3=N/C(=C\\C4=C(C=C)C(C)=C([N-]4)/C=C4\\N=C(\\C=C\\1/[N-]\\2)"
      "C(C)=C4C=O)/C(C)=C3CCC(O)=O",
      "CCC1=C(C)C2=CC3=C(CC)C(C)=C(C=C4N=C(C=C5N\\C(=C/C1=N2)C(C)=C5CCC(O)=O)C(CCC(O)=O)=C4C)N3C",
      "COC(=O)CCC1=C2NC(\\C=C3/N=C(/C=C4\\N\\C(=C/C5=N/C(=C\\2)/C(CCC(O)=O)=C5C)C(C=C)=C4C)"
      "C2=CC=C([C@@H](C(=O)OC)[C@@]32C)C(=O)OC)=C1C",
      "CO[C@]12CC[C@@]3(C[C@@H]1[C@](C)(O)C(C)(C)C)[C@H]1CC4=C5C(O[C@@H]2[C@@]35CCN1CC1CC1)"
      "=C(O)C=C4",
  };
  const AvalonFingerprintParams settings[] = {{512, kAvalonDefinedFlags, false},
                                              {1024, kAvalonDefinedFlags, false},
                                              {512, kAvalonDefinedFlags, true},
                                              {1024, kAvalonDefinedFlags, true}};
  for (std::string_view smiles : drugs) {
    const ops::Molecule molecule = mol(smiles);
    auto randoms = smiles::write_random_smiles(molecule.topology(), molecule.properties(), nullptr,
                                               8, 1421, {});
    ASSERT_TRUE(randoms) << smiles;
    for (const AvalonFingerprintParams& params : settings) {
      const Fingerprint expected = avalon_bits(molecule, params);
      for (const std::string& random : *randoms) {
        EXPECT_EQ(avalon_bits(mol(random), params), expected)
            << smiles << " as " << random << " at " << params.n_bits
            << (params.is_query ? " query" : "");
      }
    }
  }
  // Fragments of the first two keep the macrocycle's bits: they screen.
  const std::pair<std::string_view, std::string_view> contained[] = {
      {"C=Cc1c(C)c2cc3nc(cc4[n-]c(cc5nc(cc1[n-]2)C(C)=C5CCC(=O)O)cc4C)C(C)=C3C=O", drugs[0]},
      {"[Fe+2].C=Cc1c(C)c2cc3nc(cc4cc(CCC(=O)O)c(cc5nc(cc1[n-]2)C(C)=C5CCC(=O)O)[n-]4)C(C)=C3C=O",
       drugs[0]},
      {"CCc1c(C)c2cc3nc(cc4[nH]c(cc5nc(cc1n2C)C(C)=C5C)c(C)c4CCC(=O)O)C(CCC(=O)O)=C3C", drugs[1]},
  };
  for (const auto& [query, whole] : contained) {
    EXPECT_TRUE(avalon_subset(avalon_bits(mol(query), {512, kAvalonDefinedFlags, true}),
                              avalon_bits(mol(whole))))
        << query;
  }
}

// The queries of a drug: its Murcko scaffold and the two sides of each
// acyclic single bond, as SMILES.
std::vector<std::string> queries_of(const ops::Molecule& drug) {
  std::vector<std::string> out;
  if (auto scaffold = ops::murcko_scaffold_op(drug); scaffold && scaffold->topology().atoms.size() > 0) {
    if (auto text = smiles::write_smiles(scaffold->topology(), scaffold->properties(), nullptr, {})) {
      out.push_back(text->text);
    }
  }
  const model::TopologyBlock& topology = drug.topology();
  const std::size_t n = topology.atoms.size();
  const core::RingInfo* rings = ops::cached_ring_info(drug);
  std::size_t cuts = 0;
  for (std::size_t b = 0; b < topology.bonds.size() && cuts < 4; ++b) {
    const model::Bond& bond = topology.bonds[b];
    if (bond.order != model::BondOrder::Single) continue;
    if (rings != nullptr && core::min_bond_ring_size(*rings, b) > 0) continue;
    // The atoms on the begin side of the bond.
    std::vector<std::uint8_t> side(n, 0);
    std::vector<std::uint64_t> stack{bond.begin.value};
    side[bond.begin.value] = 1;
    while (!stack.empty()) {
      const std::uint64_t atom = stack.back();
      stack.pop_back();
      for (std::size_t k = 0; k < topology.bonds.size(); ++k) {
        if (k == b) continue;
        const model::Bond& other = topology.bonds[k];
        std::uint64_t next = n;
        if (other.begin.value == atom) next = other.end.value;
        if (other.end.value == atom) next = other.begin.value;
        if (next < n && !side[next]) {
          side[next] = 1;
          stack.push_back(next);
        }
      }
    }
    for (std::uint8_t keep : {1, 0}) {
      smiles::FragmentSelection selection;
      for (std::uint64_t a = 0; a < n; ++a) {
        if (side[a] == keep) selection.atoms.push_back(a);
      }
      if (selection.atoms.size() < 3) continue;
      if (auto text = smiles::write_fragment_smiles(topology, drug.properties(), {}, selection, {})) {
        out.push_back(text->text);
      }
    }
    ++cuts;
  }
  return out;
}

void check_screening(std::size_t stride, std::size_t at_least) {
  const std::vector<std::string> sample = drug_smiles(stride);
  ASSERT_FALSE(sample.empty()) << "drugbank_7236.smi not found";
  const AvalonFingerprintParams query_params{512, kAvalonDefinedFlags, true};
  std::size_t pairs = 0, missing = 0;
  for (const std::string& smiles : sample) {
    auto drug = ops::molecule_from_smiles(smiles, {});
    if (!drug) continue;
    auto drug_bits = avalon_fingerprint_of_molecule(*drug);
    if (!drug_bits) continue;
    for (const std::string& text : queries_of(*drug)) {
      auto query_molecule = ops::molecule_from_smiles(text, {});
      if (!query_molecule) continue;
      // Contained as the substructure search says, with the query molecule
      // as it reads back.
      auto written = smiles::write_smiles(query_molecule->topology(), query_molecule->properties(),
                                          nullptr, {});
      if (!written) continue;
      auto pattern = smarts::parse_smarts_query(written->text);
      if (!pattern) continue;
      auto match = ops::substruct_match_op(*drug, *pattern);
      if (!match || !*match) continue;
      auto query_bits = avalon_fingerprint_of_molecule(*query_molecule, query_params);
      ASSERT_TRUE(query_bits) << text;
      ++pairs;
      if (!avalon_subset(*query_bits, *drug_bits)) {
        if (++missing <= 5) ADD_FAILURE() << "query " << text << " of " << smiles;
      }
    }
  }
  ::testing::Test::RecordProperty("pairs", static_cast<int>(pairs));
  ::testing::Test::RecordProperty("missing", static_cast<int>(missing));
  EXPECT_EQ(missing, 0u) << "of " << pairs << " pairs";
  EXPECT_GE(pairs, at_least);
}

// Every twentieth drug (about 360, with some 1,300 queries).
TEST(AvalonFingerprintTest, ScaffoldsAndFragmentsOfDrugsScreen) { check_screening(20, 600); }

// Every drug (about half a minute on one core).
TEST(AvalonFingerprintTest, DISABLED_ScaffoldsAndFragmentsOfEveryDrugScreen) {
  check_screening(1, 20000);
}

}  // namespace
}  // namespace tarvex::fingerprints::avalon
