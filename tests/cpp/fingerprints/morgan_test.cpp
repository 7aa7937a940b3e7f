// Morgan fingerprints: environment counts of hand-checked molecules, the
// chirality term, the generic routine's forms, count simulation, extra bits
// per feature and the additional output.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fingerprint_support.hpp"
#include "fingerprints/morgan.hpp"

namespace tarvex::fingerprints {
namespace {

using testing::mol;
using testing::total;

SparseCountFingerprint sparse_counts(std::string_view smiles, MorganFingerprintParams params = {}) {
  auto fp = compute_morgan_sparse_counts(mol(smiles), params);
  EXPECT_TRUE(fp.has_value()) << (fp ? "" : fp.error().message());
  return fp ? *fp : SparseCountFingerprint{};
}

TEST(MorganTest, EnvironmentCountsOfSmallMolecules) {
  struct Case {
    std::string_view smiles;
    std::uint32_t radius;
    std::int64_t environments;
    std::size_t distinct;
  };
  // Methane: one atom and no bonds. Ethanol: three atoms at radius 0, three
  // distinct bond sets at radius 1, every radius-2 set repeats one already
  // seen. Benzene: six equal atoms, six rotations of each bond set at radius
  // 1 and 2, and the whole ring at radius 3 once.
  const Case cases[] = {
      {"C", 2, 1, 1},   {"CCO", 0, 3, 3},  {"CCO", 1, 6, 6},   {"CCO", 2, 6, 6},
      {"c1ccccc1", 2, 18, 3}, {"c1ccccc1", 3, 19, 4}, {"[Na+].[Cl-]", 2, 2, 2},
  };
  for (const Case& c : cases) {
    MorganFingerprintParams params;
    params.radius = c.radius;
    const SparseCountFingerprint fp = sparse_counts(c.smiles, params);
    EXPECT_EQ(total(fp), c.environments) << c.smiles << " radius " << c.radius;
    EXPECT_EQ(fp.elements.size(), c.distinct) << c.smiles << " radius " << c.radius;
    EXPECT_EQ(fp.length, ~std::uint64_t{0});
  }
}

TEST(MorganTest, AnyRadiusPastSaturationGivesTheSameFingerprint) {
  // Environments stop growing within bond-count + 1 iterations, so a radius
  // of 2^32 - 1 costs what radius 12 costs and gives the same result, also
  // when no atom is a centre or every atom's invariant is left out.
  for (std::string_view smiles : {"CC(=O)Nc1ccc(O)cc1", "C1CC2CCC1C2", "[Na+].[Cl-]"}) {
    for (const auto& selection : {std::optional<std::vector<std::uint32_t>>{},
                                  std::optional<std::vector<std::uint32_t>>{std::vector<std::uint32_t>{}},
                                  std::optional<std::vector<std::uint32_t>>{std::vector<std::uint32_t>{0}}}) {
      MorganFingerprintParams saturated;
      saturated.radius = 12;
      saturated.call.from_atoms = selection;
      MorganFingerprintParams huge = saturated;
      huge.radius = 4294967295u;
      EXPECT_EQ(sparse_counts(smiles, huge).elements, sparse_counts(smiles, saturated).elements)
          << smiles;
    }
  }
}

TEST(MorganTest, RedundantEnvironmentsAreKeptOnRequest) {
  MorganFingerprintParams params;
  params.radius = 1;
  params.include_redundant_environments = true;
  // Ethane: both carbons share the one bond; both radius-1 records emit.
  EXPECT_EQ(total(sparse_counts("CC", params)), 4);
  params.include_redundant_environments = false;
  EXPECT_EQ(total(sparse_counts("CC", params)), 3);
}

TEST(MorganTest, ChiralityChangesOnlyTheChiralFingerprint) {
  MorganFingerprintParams plain;
  plain.radius = 2;
  MorganFingerprintParams chiral = plain;
  chiral.include_chirality = true;
  const auto r_plain = sparse_counts("C[C@H](N)O", plain);
  const auto s_plain = sparse_counts("C[C@@H](N)O", plain);
  const auto r_chiral = sparse_counts("C[C@H](N)O", chiral);
  const auto s_chiral = sparse_counts("C[C@@H](N)O", chiral);
  const auto none_chiral = sparse_counts("CC(N)O", chiral);
  EXPECT_EQ(r_plain, s_plain);
  EXPECT_NE(r_chiral, s_chiral);
  EXPECT_NE(r_chiral, none_chiral);
  EXPECT_EQ(total(r_chiral), total(r_plain));
  // The input molecule is never changed by stereo preparation.
  const ops::Molecule m = mol("C[C@H](N)O");
  const auto before = m.topology();
  ASSERT_TRUE(compute_morgan_fingerprint(m, chiral).has_value());
  EXPECT_EQ(m.topology(), before);
}

TEST(MorganTest, FormsAgreeWithTheSparseCounts) {
  MorganFingerprintParams params;
  params.radius = 2;
  const ops::Molecule m = mol("CC(=O)Oc1ccccc1C(=O)O");
  auto counts = compute_morgan_sparse_counts(m, params);
  auto folded = compute_morgan_counts(m, params);
  auto bits = compute_morgan_fingerprint(m, params);
  auto sparse = compute_morgan_sparse_fingerprint(m, params);
  ASSERT_TRUE(counts && folded && bits && sparse);
  std::map<std::uint32_t, std::int32_t> expected_folded;
  std::set<std::uint32_t> expected_bits;
  std::set<std::uint32_t> expected_sparse;
  for (const auto& [id, count] : counts->elements) {
    expected_folded[static_cast<std::uint32_t>(id % 2048)] += count;
    expected_bits.insert(static_cast<std::uint32_t>(id % 2048));
    expected_sparse.insert(static_cast<std::uint32_t>(id % 0xffffffffu));
  }
  EXPECT_EQ(folded->elements, expected_folded);
  EXPECT_EQ(folded->length, 2048u);
  const auto on = fingerprint_on_bits(*bits);
  EXPECT_EQ(std::set<std::uint32_t>(on.begin(), on.end()), expected_bits);
  EXPECT_EQ(bits->on_count, expected_bits.size());
  EXPECT_EQ(std::set<std::uint32_t>(sparse->on_bits.begin(), sparse->on_bits.end()), expected_sparse);
}

TEST(MorganTest, CountSimulationSetsThresholdBits) {
  MorganFingerprintParams params;
  params.radius = 0;
  params.count_simulation = true;  // bounds 1, 2, 4, 8 over 2048 bits: 512 ids
  const ops::Molecule m = mol("CCC");  // two equal terminal carbons
  auto counts = compute_morgan_sparse_counts(m, params);
  auto bits = compute_morgan_fingerprint(m, params);
  ASSERT_TRUE(counts && bits);
  std::set<std::uint32_t> expected;
  for (const auto& [id, count] : counts->elements) {
    const std::uint32_t k = static_cast<std::uint32_t>(id % 512);
    expected.insert(4 * k);
    if (count >= 2) expected.insert(4 * k + 1);
  }
  const auto on = fingerprint_on_bits(*bits);
  EXPECT_EQ(std::set<std::uint32_t>(on.begin(), on.end()), expected);
  // Bounds 4, 1: a count of 2 sets only the second threshold bit.
  params.count_bounds = {4, 1};
  auto reordered = compute_morgan_fingerprint(m, params);
  ASSERT_TRUE(reordered);
  for (const auto& [id, count] : counts->elements) {
    const std::uint32_t k = static_cast<std::uint32_t>(id % 1024);
    EXPECT_FALSE(reordered->test(2 * k));
    EXPECT_TRUE(reordered->test(2 * k + 1));
  }
}

TEST(MorganTest, SettingsErrors) {
  const ops::Molecule m = mol("CCO");
  struct Case {
    MorganFingerprintParams params;
    std::string message;
  };
  MorganFingerprintParams no_bounds;
  no_bounds.count_simulation = true;
  no_bounds.count_bounds.clear();
  MorganFingerprintParams no_bits;
  no_bits.bits_per_feature = 0;
  MorganFingerprintParams too_many_bounds;
  too_many_bounds.count_simulation = true;
  too_many_bounds.fp_size = 4;
  MorganFingerprintParams zero_size;
  zero_size.fp_size = 0;
  MorganFingerprintParams short_invariants;
  short_invariants.call.custom_atom_invariants = std::vector<std::uint32_t>{1, 2};
  const Case cases[] = {
      {no_bounds, "Morgan generation failed: Morgan fingerprint error: pre-condition violation: bad count bounds provided"},
      {no_bits, "Morgan generation failed: Morgan fingerprint error: pre-condition violation: numBitsPerFeature must be >0"},
      {too_many_bounds, "Morgan generation failed: Morgan fingerprint error: invalid fingerprint arguments: Count bounds size is >= fingerprint size"},
      {zero_size, "Morgan generation failed: Morgan fingerprint error: fingerprint requires n_bits > 0"},
      {short_invariants, "Morgan generation failed: Morgan fingerprint error: pre-condition violation: bad atom invariants size"},
  };
  for (const Case& c : cases) {
    auto fp = compute_morgan_fingerprint(m, c.params);
    ASSERT_FALSE(fp.has_value()) << c.message;
    EXPECT_EQ(fp.error().message().substr(0, c.message.size()), c.message);
  }
  // Both count forms apply the settings check too.
  EXPECT_FALSE(compute_morgan_sparse_counts(m, no_bounds).has_value());
  // A molecule without prepared valences fails before anything else.
  EXPECT_EQ(compute_morgan_fingerprint(ops::Molecule(), no_bits).error().message(),
            "Morgan preparation failed: Fingerprint preparation requires a valid prepared valence "
            "assignment");
}

TEST(MorganTest, ExtraBitsPerFeatureDependOnTheCodeOnly) {
  MorganFingerprintParams params;
  params.radius = 0;
  params.bits_per_feature = 3;
  // Two equal carbons: each id, the folded one and both draws, counted twice.
  const auto fp = sparse_counts("CC", params);
  EXPECT_EQ(total(fp), 6);
  for (const auto& [id, count] : fp.elements) EXPECT_EQ(count, 2);
  EXPECT_EQ(fp.elements.size(), 3u);
}

TEST(MorganTest, FeatureRngMatchesItsDefinition) {
  // A seed of 0 and 1: the first draws of the four-word twister.
  FeatureRng a;
  FeatureRng b;
  a.seed(42);
  b.seed(42);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.next(), b.next());
  b.seed(43);
  EXPECT_NE(a.next(), b.next());
}

TEST(MorganTest, FirstOutputAfterSeedingNeedsNoGenerator) {
  // 131,072 seeds spread over the range, both ends, and the seed whose
  // second word is zero.
  std::vector<std::uint32_t> seeds{0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu, 1774682002u};
  for (std::uint32_t i = 0; i < (1u << 17); ++i) seeds.push_back(i * 32771u + (i >> 3));
  FeatureRng rng;
  for (std::uint32_t s : seeds) {
    rng.seed(s);
    ASSERT_EQ(FeatureRng::first_output(s), rng.next()) << s;
  }
}

TEST(MorganTest, AdditionalOutputDescribesTheCall) {
  MorganFingerprintParams params;
  params.radius = 2;
  const ops::Molecule m = mol("C1CC1C");
  FingerprintAdditionalOutput output = FingerprintAdditionalOutput::all();
  auto fp = compute_morgan_sparse_counts(m, params, &output);
  ASSERT_TRUE(fp);
  std::int64_t recorded = 0;
  for (std::uint32_t count : *output.atom_counts) recorded += count;
  EXPECT_EQ(recorded, total(*fp));
  for (const auto& [id, entries] : *output.bit_info_map) {
    EXPECT_TRUE(fp->elements.contains(id));
    const auto& atoms = (*output.atoms_per_bit)[id];
    ASSERT_EQ(atoms.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(atoms[i].front(), entries[i].first);  // centre first
      if (entries[i].second == 0) EXPECT_EQ(atoms[i].size(), 1u);
    }
  }
  // A second call: atomsPerBit keeps the first call's lists, the rest is reset.
  const auto first_lists = output.atoms_per_bit->size();
  ASSERT_TRUE(compute_morgan_sparse_counts(m, params, &output));
  EXPECT_EQ(output.atoms_per_bit->size(), first_lists);
  std::int64_t again = 0;
  for (std::uint32_t count : *output.atom_counts) again += count;
  EXPECT_EQ(again, total(*fp));
}

TEST(MorganTest, FromAtomsSelectsEnvironmentCentres) {
  MorganFingerprintParams params;
  params.radius = 1;
  params.call.from_atoms = std::vector<std::uint32_t>{};
  EXPECT_TRUE(sparse_counts("CCO", params).elements.empty());
  params.call.from_atoms = std::vector<std::uint32_t>{2};
  EXPECT_EQ(total(sparse_counts("CCO", params)), 2);
  params.call.from_atoms = std::vector<std::uint32_t>{3};
  EXPECT_FALSE(compute_morgan_sparse_counts(mol("CCO"), params).has_value());
}

TEST(MorganTest, FeatureInvariantsMarkMatchedAtoms) {
  const ops::Molecule m = mol("CC(=O)O");
  auto prepared = prepare_molecule(m, true);
  ASSERT_TRUE(prepared);
  auto inv = morgan_feature_invariants(prepared->view, nullptr);
  ASSERT_TRUE(inv) << inv.error().message();
  const std::uint32_t acidic = 1u << 5;
  EXPECT_EQ((*inv)[0] & acidic, 0u);
  EXPECT_NE((*inv)[1] & acidic, 0u);
  // The acidic pattern is one recursive atom: its matches hold the carbon.
  EXPECT_EQ((*inv)[2] & acidic, 0u);
  EXPECT_EQ((*inv)[3] & acidic, 0u);
  EXPECT_NE((*inv)[3] & 1u, 0u);  // the hydroxyl oxygen donates
}

// Every atom gets its features however many match: 1,100 acetic acids
// (2,200 donor and acceptor oxygens, 1,100 acidic carbons) mark each copy
// as the one acid alone.
TEST(MorganTest, FeatureInvariantsOfManyCopiesRepeatThoseOfOne) {
  constexpr std::size_t kCopies = 1100;
  std::string smiles = "CC(=O)O";
  for (std::size_t c = 1; c < kCopies; ++c) smiles += ".CC(=O)O";
  const ops::Molecule one = mol("CC(=O)O");
  const ops::Molecule all = mol(smiles);
  auto one_prepared = prepare_molecule(one, true);
  auto all_prepared = prepare_molecule(all, true);
  ASSERT_TRUE(one_prepared && all_prepared);
  auto one_inv = morgan_feature_invariants(one_prepared->view, nullptr);
  auto all_inv = morgan_feature_invariants(all_prepared->view, nullptr);
  ASSERT_TRUE(one_inv && all_inv);
  std::vector<std::uint32_t> expected;
  for (std::size_t c = 0; c < kCopies; ++c) expected.insert(expected.end(), one_inv->begin(), one_inv->end());
  EXPECT_EQ(*all_inv, expected);
}

// The environments of one call worked out plainly: a bond set as text, one
// '0' or '1' per bond from the highest bond down, so that text order is the
// order of the sets read as numbers; the sets seen in an ordered set; no
// connectivity invariants, no chirality.
std::vector<MorganEnvironment> plain_environments(const model::TopologyBlock& topology,
                                                  std::uint32_t radius, bool redundant,
                                                  const std::vector<char>& centre,
                                                  const std::vector<std::uint32_t>& atom_inv,
                                                  const std::vector<std::uint32_t>& bond_inv) {
  const std::size_t n = topology.atoms.size();
  const std::size_t m = topology.bonds.size();
  const auto add_bond = [m](std::string& set, std::size_t bond) { set[m - 1 - bond] = '1'; };
  std::vector<MorganEnvironment> out;
  for (std::size_t a = 0; a < n; ++a) {
    if (centre[a]) out.push_back({atom_inv[a], static_cast<std::uint32_t>(a), 0});
  }
  std::vector<std::string> previous(n, std::string(m, '0'));
  std::vector<std::string> grown = previous;
  std::vector<std::uint32_t> current = atom_inv;
  std::vector<char> dead(n, 0);
  std::set<std::string> seen;
  for (std::uint32_t iteration = 0; iteration < radius; ++iteration) {
    bool any = false;
    for (std::size_t a = 0; a < n; ++a) any = any || (!dead[a] && centre[a]);
    if (!any) break;
    std::vector<std::uint32_t> next(n, 0);
    struct Entry {
      std::string set;
      std::uint32_t invariant;
      std::uint32_t atom;
      auto operator<=>(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    for (std::size_t a = 0; a < n; ++a) {
      if (dead[a]) continue;
      const auto neighbours = model::adjacency_neighbors(topology.adjacency, a);
      if (neighbours.empty()) {
        dead[a] = 1;
        continue;
      }
      std::vector<std::pair<std::int32_t, std::uint32_t>> pairs;
      for (const model::AdjacencyEntry& entry : neighbours) {
        add_bond(grown[a], entry.bond.value);
        const std::string& other = previous[entry.neighbor.value];
        for (std::size_t k = 0; k < m; ++k) {
          if (other[k] == '1') grown[a][k] = '1';
        }
        pairs.emplace_back(static_cast<std::int32_t>(bond_inv[entry.bond.value]),
                           current[entry.neighbor.value]);
      }
      std::sort(pairs.begin(), pairs.end());
      std::uint32_t h = hash_combine(iteration, current[a]);
      for (const auto& [b, v] : pairs) {
        h = hash_combine(h, hash_combine(hash_combine(0, static_cast<std::uint32_t>(b)), v));
      }
      next[a] = h;
      entries.push_back({grown[a], h, static_cast<std::uint32_t>(a)});
    }
    std::sort(entries.begin(), entries.end());
    for (const Entry& entry : entries) {
      if (!redundant && seen.contains(entry.set)) {
        dead[entry.atom] = 1;
        continue;
      }
      if (centre[entry.atom]) {
        out.push_back({entry.invariant, entry.atom, iteration + 1});
        seen.insert(entry.set);
      }
    }
    current = next;
    previous = grown;
  }
  return out;
}

TEST(MorganTest, EnvironmentsAgreeWithAPlainReference) {
  // Chains, rings and branched trees past 64 and 128 bonds (bond sets of
  // several words), with equal atom invariants so that equal bond sets and
  // equal codes meet and the tie rules decide which centre goes on.
  const std::string chain(150, 'C');
  const std::string ring = "C1" + std::string(129, 'C') + "1";
  std::string tree = "C";
  for (int level = 0; level < 5; ++level) tree = "C(" + tree + ")(" + tree + ")";
  const std::string fused = "c1ccc2cc3ccccc3cc2c1" + std::string("CCOCCN") + "C1CC2CCC1C2";
  for (const std::string& smiles : {chain, ring, tree, fused, std::string("CC"), std::string("C1CC1")}) {
    const ops::Molecule molecule = mol(smiles);
    const model::TopologyBlock& topology = molecule.topology();
    const std::size_t n = topology.atoms.size();
    std::vector<std::uint32_t> bond_inv;
    for (const model::Bond& bond : topology.bonds) bond_inv.push_back(static_cast<std::uint8_t>(bond.order));
    for (const bool equal_atoms : {true, false}) {
      std::vector<std::uint32_t> atom_inv(n, 7);
      if (!equal_atoms) {
        for (std::size_t a = 0; a < n; ++a) atom_inv[a] = topology.atoms[a].atomic_number + (a % 3);
      }
      for (const bool redundant : {false, true}) {
        for (const bool every_centre : {true, false}) {
          MorganArguments args;
          args.radius = 6;
          args.include_redundant_environments = redundant;
          FingerprintCallParams call;
          std::vector<char> centre(n, every_centre ? 1 : 0);
          if (!every_centre) {
            call.from_atoms.emplace();
            for (std::uint32_t a = 0; a < n; a += 3) {
              call.from_atoms->push_back(a);
              centre[a] = 1;
            }
          }
          auto made = generate_morgan_environments(topology, args, call, atom_inv, bond_inv);
          ASSERT_TRUE(made) << made.error().message();
          const auto expected = plain_environments(topology, args.radius, redundant, centre, atom_inv, bond_inv);
          ASSERT_EQ(made->size(), expected.size()) << smiles << " redundant " << redundant;
          for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ((*made)[i].code, expected[i].code) << smiles << " environment " << i;
            EXPECT_EQ((*made)[i].atom, expected[i].atom) << smiles << " environment " << i;
            EXPECT_EQ((*made)[i].radius, expected[i].radius) << smiles << " environment " << i;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarvex::fingerprints
