// The fast paths of the fingerprint engine agree with the straightforward
// computations they replace, over a sample of the drug set: the path
// fingerprint hashed from per-atom counters against the one that builds each
// bond set's atom list (asked for when bit information is wanted), and the
// MACCS keys answered through the alternatives of their recursive pattern
// against the recursive pattern searched as it stands (key 118 counts two
// atoms), and the ring keys read from the walk over small cycles against
// their cycle patterns.
#include <gtest/gtest.h>

#include <vector>

#include "fingerprints/fingerprints.hpp"
#include "fingerprints/search_support.hpp"
#include "search/compiled_query.hpp"
#include "smarts/smarts_parse.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"
#include "fingerprint_support.hpp"

namespace tarvex::fingerprints {
namespace {

using testing::drugs;

TEST(FastPathTest, PathFingerprintMatchesTheAtomListHash) {
  auto molecules = drugs(12);
  ASSERT_FALSE(molecules.empty()) << "drugbank_7236.smi not found";
  // Atoms of many bonds, cages and explicit hydrogens besides the drugs.
  for (const char* smiles : {"Cl[Fe](Cl)(Cl)(Cl)(Cl)Cl", "C12C3C4C1C5C2C3C45", "C1C2CC3CC1CC(C2)C3",
                             "[Cu]12[S]3[Cu]4[S]1[Cu]2[S]4[Cu]3", "CC(C)(C)C(F)(F)C(Cl)(Cl)Cl"}) {
    molecules.push_back(*ops::molecule_from_smiles(smiles, {}));
  }
  // Hydrogens multiply the sets: small drugs only.
  for (std::size_t i = 0, added = 0; added < 20; ++i) {
    if (molecules[i].topology().atoms.size() > 12) continue;
    molecules.push_back(*ops::with_hydrogens_op(molecules[i], {}));
    ++added;
  }
  // Defaults; no bond orders with one bit; shorter paths; sets of 3 to 8
  // bonds (the most the lanes hold) with four bits on a width that is no
  // power of two; up to 9 bonds, beyond the lanes.
  std::vector<TopologicalFingerprintParams> settings(5);
  settings[1].use_bond_order = false;
  settings[1].num_bits_per_feature = 1;
  settings[2].max_path = 5;
  settings[2].fp_size = 1024;
  settings[3].min_path = 3;
  settings[3].max_path = 8;
  settings[3].num_bits_per_feature = 4;
  settings[3].fp_size = 1000;
  settings[4].max_path = 9;
  settings[4].use_hs = false;
  std::size_t differing = 0;
  for (const ops::Molecule& m : molecules) {
    for (const TopologicalFingerprintParams& params : settings) {
      auto fast = topological_path_fingerprint(&m.topology(), params);
      auto reference = topological_path_fingerprint(&m.topology(), params, false, true);
      ASSERT_TRUE(fast && reference);
      if (fast->fingerprint.words != reference->fingerprint.words ||
          fast->fingerprint.on_count != reference->fingerprint.on_count) {
        ++differing;
      }
    }
  }
  EXPECT_EQ(differing, 0u);
}

// The branched enumeration remembers recent bond sets across calls on a
// thread, told apart by the call's number modulo 65,536: a set met 65,536
// calls earlier must not pass for one of this call. The same molecule at
// another width has the same bond sets, so a stale match would drop its bits.
TEST(FastPathTest, PathFingerprintIgnoresSetsOfACallAround65536CallsEarlier) {
  const ops::Molecule molecule = testing::mol("CC(=O)Oc1ccccc1C(=O)O");
  const ops::Molecule methane = testing::mol("C");
  TopologicalFingerprintParams narrow;
  narrow.fp_size = 1024;
  const auto reference = topological_path_fingerprint(&molecule.topology(), narrow, false, true);
  ASSERT_TRUE(reference);
  // Whatever the thread's count, the calls 65,536 apart share their number.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(topological_path_fingerprint(&molecule.topology()));
    for (std::uint32_t i = 1; i < 65536; ++i) ASSERT_TRUE(topological_path_fingerprint(&methane.topology()));
    const auto fast = topological_path_fingerprint(&molecule.topology(), narrow);
    ASSERT_TRUE(fast);
    EXPECT_EQ(fast->fingerprint.words, reference->fingerprint.words);
    EXPECT_EQ(fast->fingerprint.on_count, reference->fingerprint.on_count);
  }
}

TEST(FastPathTest, MaccsAlternativeAndRingKeysMatchTheirPatterns) {
  const auto molecules = drugs(3);
  ASSERT_FALSE(molecules.empty()) << "drugbank_7236.smi not found";
  // Key, pattern, the count of atom sets that sets it.
  struct Key {
    std::uint32_t key;
    std::string_view smarts;
    std::uint64_t at_least;
  };
  const Key keys[] = {
      {118, "[$(*~[CH2]~[CH2]~*),$(*1~[CH2]~[CH2]1)]", 2},
      {90, "[$([!#6!#1!H0]~*~*~[CH2]~*),$([!#6!#1!H0R]1@[R]@[R]@[CH2R]1),$([!#6!#1!H0]~[R]1@[R]@[CH2R]1)]", 1},
      {91, "[$([!#6!#1!H0]~*~*~*~[CH2]~*),$([!#6!#1!H0R]1@[R]@[R]@[R]@[CH2R]1),"
           "$([!#6!#1!H0]~[R]1@[R]@[R]@[CH2R]1),$([!#6!#1!H0]~*~[R]1@[R]@[CH2R]1)]", 1},
      {116, "[$([CH3]~*~*~[CH2]~*),$([CH3]~*1~*~[CH2]1)]", 1},
      {128, "[$(*~[CH2]~*~*~*~[CH2]~*),$([R]1@[CH2R]@[R]@[R]@[R]@[CH2R]1),$(*~[CH2]~[R]1@[R]@[R]@[CH2R]1),"
            "$(*~[CH2]~*~[R]1@[R]@[CH2R]1)]", 1},
      {129, "[$(*~[CH2]~*~*~[CH2]~*),$([R]1@[CH2]@[R]@[R]@[CH2R]1),$(*~[CH2]~[R]1@[R]@[CH2R]1)]", 1},
      {147, "[$(*~[CH2]~[CH2]~*),$([R]1@[CH2R]@[CH2R]1)]", 1},
      // The ring keys, read from one walk over the small cycles.
      {8, "[!#6!#1]1~*~*~*~1", 1},
      {11, "*1~*~*~*~1", 1},
      {16, "[!#6!#1]1~*~*~1", 1},
      {19, "*1~*~*~*~*~*~*~1", 1},
      {22, "*1~*~*~1", 1},
      {83, "[!#6!#1]1~*~*~*~*~1", 1},
      {96, "*1~*~*~*~*~1", 1},
      {98, "[!#6!#1]1~*~*~*~*~*~1", 1},
      {145, "*1~*~*~*~*~*~1", 2},
      {163, "*1~*~*~*~*~*~1", 1},
  };
  std::vector<std::pair<const Key*, search::CompiledQuery>> queries;
  for (const Key& key : keys) {
    auto parsed = smarts::parse_smarts_query(key.smarts);
    ASSERT_TRUE(parsed) << key.smarts;
    queries.emplace_back(&key, search::compile_query_graph(std::move(*parsed)));
  }
  std::size_t set = 0;
  for (const ops::Molecule& m : molecules) {
    auto raw = maccs_raw_keys(m);
    ASSERT_TRUE(raw);
    MoleculeView view;
    view.topology = &m.topology();
    view.ring_info = m.derived().ring_info.get();
    view.valences = m.derived().valence_cache ? &*m.derived().valence_cache : nullptr;
    ASSERT_NE(view.ring_info, nullptr);
    auto target = FingerprintMatchTarget::make(view);
    ASSERT_TRUE(target);
    for (const auto& [key, query] : queries) {
      search::SubstructMatchParams params;
      params.max_matches = key->at_least;
      auto found = search::count_compiled_matches(target->target, query, params, *target->prepared);
      ASSERT_TRUE(found);
      const bool on = ((raw->words[key->key / 64] >> (key->key % 64)) & 1u) != 0;
      EXPECT_EQ(on, *found >= params.max_matches)
          << "key " << key->key << " of " << m.topology().atoms.size() << " atoms";
      set += on;
    }
  }
  EXPECT_GT(set, molecules.size());  // the keys are common in drugs
}

}  // namespace
}  // namespace tarvex::fingerprints
