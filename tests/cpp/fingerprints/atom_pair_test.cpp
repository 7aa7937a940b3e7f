// Atom codes, atom-pair and topological-torsion fingerprints.
#include <gtest/gtest.h>

#include "fingerprint_support.hpp"
#include "fingerprints/atom_code.hpp"
#include "fingerprints/atom_pair.hpp"
#include "fingerprints/topological_torsion.hpp"

namespace tarvex::fingerprints {
namespace {

using testing::mol;
using testing::total;

// Atom codes of a molecule in atom order; `correction` goes through to the code computation. A
// failed computation is recorded without stopping the test and gives an empty vector, so callers
// that index the result rely on success.
std::vector<std::uint32_t> codes_of(std::string_view smiles, bool correction = false) {
  const ops::Molecule m = mol(smiles);
  auto prepared = prepare_molecule(m, true);
  EXPECT_TRUE(prepared);
  auto codes = compute_atom_pair_codes(prepared->view, false, correction);
  EXPECT_TRUE(codes) << (codes ? "" : codes.error().message());
  return codes ? *codes : std::vector<std::uint32_t>{};
}

// A code holds the number of neighbours in its low three bits, the pi electrons in the next two
// and the atom type from bit 5 up. Aromatic carbon is 42 = (1 << 5) + (1 << 3) + 2, and the
// chlorine is 257 = (8 << 5) + 1.
TEST(AtomCodeTest, CodesOfCommonAtoms) {
  EXPECT_EQ(codes_of("C"), (std::vector<std::uint32_t>{32}));
  EXPECT_EQ(codes_of("CC"), (std::vector<std::uint32_t>{33, 33}));
  EXPECT_EQ(codes_of("c1ccccc1")[0], 42u);
  EXPECT_EQ(codes_of("CCl")[1], 257u);
  // Sodium and a dummy atom have the catch-all type 15.
  EXPECT_EQ(codes_of("[Na+]")[0] >> 5, 15u);
  EXPECT_EQ(codes_of("*C")[0] >> 5, 15u);
  // The torsion correction subtracts 2, wrapping below zero.
  EXPECT_EQ(codes_of("CC", true), (std::vector<std::uint32_t>{31, 31}));
  // A lone boron has the plain code 0, so subtracting 2 in 32-bit unsigned arithmetic gives
  // 0xfffffffe.
  EXPECT_EQ(codes_of("B", true)[0], 0xfffffffeu);
  // A carbonyl carbon has one pi electron, a nitrile carbon two.
  EXPECT_EQ((codes_of("CC=O")[1] >> 3) & 3u, 1u);
  EXPECT_EQ((codes_of("CC#N")[1] >> 3) & 3u, 2u);
}

TEST(AtomPairTest, EthaneInEveryForm) {
  const ops::Molecule ethane = mol("CC");
  auto exact = compute_atom_pair_sparse_counts(ethane);
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->length, 8388608u);
  // The exact id packs the distance into five bits and the two codes into nine bits each: 1 + (33
  // << 5) + (33 << 14) = 541729. Those 23 bits also give the length, 2^23 = 8388608.
  EXPECT_EQ(exact->elements, (std::map<std::uint64_t, std::int32_t>{{541729, 1}}));
  auto counts = compute_atom_pair_counts(ethane);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->elements, (std::map<std::uint32_t, std::int32_t>{{1374, 1}}));
  auto bits = compute_atom_pair_fingerprint(ethane);
  ASSERT_TRUE(bits);
  // With count simulation each folded id owns four bits: 1374 % 512 = 350, and 350 * 4 = 1400. A
  // single occurrence reaches only the first of the four.
  EXPECT_EQ(fingerprint_on_bits(*bits), (std::vector<std::uint32_t>{1400}));
  auto sparse = compute_atom_pair_sparse_fingerprint(ethane);
  ASSERT_TRUE(sparse);
  EXPECT_EQ(sparse->n_bits, 8388608u);
  // The same hash folded less: 7918968 / 4 = 1979742, and 1979742 % 2048 is again 1374.
  EXPECT_EQ(std::vector<std::uint32_t>(sparse->on_bits.begin(), sparse->on_bits.end()),
            (std::vector<std::uint32_t>{7918968}));
}

TEST(AtomPairTest, DistancesSelectionsAndErrors) {
  AtomPairFingerprintParams params;
  // Pairs of a salt lie 100000000 apart and are dropped under max 30.
  auto salt = compute_atom_pair_sparse_counts(mol("[Na+].[Cl-]"), params);
  ASSERT_TRUE(salt);
  EXPECT_TRUE(salt->elements.empty());
  // A maximum above 100000000 lets the salt's pair through. The exact id has only five bits for
  // the distance and must refuse it, while the hashed counts below accept it.
  params.settings.max_distance = 200000000;
  auto far = compute_atom_pair_sparse_counts(mol("[Na+].[Cl-]"), params);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().message(), "AtomPair generation failed: pre-condition violation: dist too long");
  EXPECT_TRUE(compute_atom_pair_counts(mol("[Na+].[Cl-]"), params));
  params.settings.max_distance = 30;
  params.settings.min_distance = 2;
  params.settings.max_distance = 2;
  auto exactly_two = compute_atom_pair_sparse_counts(mol("CCCC"), params);
  ASSERT_TRUE(exactly_two);
  std::int64_t pairs = 0;
  for (const auto& [id, count] : exactly_two->elements) {
    // The low five bits of an exact id are the distance itself.
    EXPECT_EQ(id & 31u, 2u);
    pairs += count;
  }
  // Atoms 0-2 and 1-3 are the pairs of butane that lie two bonds apart.
  EXPECT_EQ(pairs, 2);
  // The maximum is still 2 here, so the range is empty and is reported as an error, not as an
  // empty fingerprint.
  params.settings.min_distance = 3;
  EXPECT_EQ(compute_atom_pair_fingerprint(mol("CC"), params).error().message(),
            "AtomPair generation failed: pre-condition violation: bad distances provided");
  AtomPairFingerprintParams from;
  from.call.from_atoms = std::vector<std::uint32_t>{0};
  FingerprintAdditionalOutput output = FingerprintAdditionalOutput::all();
  auto selected = compute_atom_pair_sparse_counts(mol("CCO"), from, &output);
  ASSERT_TRUE(selected);
  // Only pairs with atom 0 count: 0-1 and 0-2. Atom 0 is in both, the others in one each, and pair
  // 1-2 is left out.
  EXPECT_EQ((*output.atom_counts), (std::vector<std::uint32_t>{2, 1, 1}));
  EXPECT_TRUE(output.bit_paths->empty());
  AtomPairFingerprintParams three_d;
  three_d.settings.use_2d = false;
  EXPECT_FALSE(compute_atom_pair_fingerprint(mol("CC"), three_d));
}

TEST(TopologicalTorsionTest, PathsAndSizes) {
  auto butane = compute_tt_sparse_counts(mol("CCCC"));
  ASSERT_TRUE(butane) << butane.error().message();
  // Four codes of nine bits make 36 bits. The length follows from the settings, so propane below,
  // with no path of four atoms, has the same length and no elements.
  EXPECT_EQ(butane->length, std::uint64_t{1} << 36);
  ASSERT_EQ(butane->elements.size(), 1u);
  // Codes 31 + 1, 32, 32, 31 + 1 with the torsion correction.
  EXPECT_EQ(butane->elements.begin()->first,
            32u | (32ull << 9) | (32ull << 18) | (32ull << 27));
  auto propane = compute_tt_sparse_counts(mol("CCC"));
  ASSERT_TRUE(propane);
  EXPECT_TRUE(propane->elements.empty());
  EXPECT_EQ(propane->length, std::uint64_t{1} << 36);
  // Cyclohexane: six torsions, all alike.
  auto ring = compute_tt_sparse_counts(mol("C1CCCCC1"));
  ASSERT_TRUE(ring);
  EXPECT_EQ(total(*ring), 6);
  EXPECT_EQ(ring->elements.size(), 1u);

  TopologicalTorsionFingerprintParams wide;
  // Chirality widens a code from nine to eleven bits. Six codes need 66 bits and cannot form an
  // exact 64-bit id, whereas five need 55 and fit. The folded fingerprint has no such limit.
  wide.settings.include_chirality = true;
  wide.settings.torsion_atom_count = 6;
  EXPECT_EQ(compute_tt_sparse_counts(mol("CCCCCC"), wide).error().message(),
            "Topological Torsion generation failed: invalid fingerprint arguments: topological "
            "torsion result-size shift must be less than 64 bits");
  EXPECT_TRUE(compute_topological_torsion_fingerprint(mol("CCCCCC"), wide));
  wide.settings.torsion_atom_count = 5;
  auto five = compute_tt_sparse_counts(mol("CCCCC"), wide);
  ASSERT_TRUE(five);
  EXPECT_EQ(five->length, std::uint64_t{1} << 55);
}

TEST(TopologicalTorsionTest, FormsAndLegacyForms) {
  const ops::Molecule m = mol("CC(=O)Nc1ccc(O)cc1");
  auto bits = compute_topological_torsion_fingerprint(m);
  auto counts = compute_tt_counts(m);
  auto sparse = compute_tt_sparse_fingerprint(m);
  ASSERT_TRUE(bits && counts && sparse);
  EXPECT_EQ(sparse->n_bits, 0xffffffffu);
  std::int64_t torsions = 0;
  for (const auto& [id, count] : counts->elements) torsions += count;
  auto exact = compute_tt_sparse_counts(m);
  ASSERT_TRUE(exact);
  // Hashing may merge different torsions under one id but must not lose occurrences, so the sums
  // agree even where the numbers of ids differ.
  EXPECT_EQ(torsions, total(*exact));
  // Count simulation: the first threshold bit of every folded id is set.
  for (const auto& [id, count] : counts->elements) {
    (void)count;
    // 2048 bits at four per id leave 512 blocks, hence the modulus.
    EXPECT_TRUE(bits->test((id % 512) * 4));
  }
  auto legacy = legacy_tt_fingerprint(m);
  auto legacy_counts = legacy_tt_counts(m);
  auto legacy_exact = legacy_tt_sparse_counts(m);
  ASSERT_TRUE(legacy && legacy_counts && legacy_exact);
  EXPECT_EQ(legacy_exact->length, (std::uint64_t{1} << 36) - 1);
  EXPECT_EQ(total(*legacy_exact), torsions);
  EXPECT_EQ(legacy_counts->length, 2048u);
  LegacyTopologicalTorsionParams bad;
  bad.bits_per_entry = 0;
  EXPECT_FALSE(legacy_tt_fingerprint(m, bad));
  bad.bits_per_entry = 4;
  // Three bits cannot hold even one block of four.
  bad.fp_size = 3;
  EXPECT_FALSE(legacy_tt_fingerprint(m, bad));
  bad.fp_size = 0;
  EXPECT_EQ(legacy_tt_counts(m, bad).error().message(),
            "Topological Torsion generation failed: invalid fingerprint arguments: legacy hashed "
            "topological torsion nBits must be greater than zero");
  // 2048 / 3 gives 682 whole blocks, which cover bits 0 to 2045; the last two bits belong to no
  // block and stay clear.
  LegacyTopologicalTorsionParams three;
  three.bits_per_entry = 3;
  auto odd = legacy_tt_fingerprint(m, three);
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->test(2046));
  EXPECT_FALSE(odd->test(2047));
}

// A torsion has no preferred end, so its codes read from either side must give the same id, packed
// or hashed.
TEST(TopologicalTorsionTest, PackingReadsTheSmallerDirection) {
  const std::uint32_t forward[] = {1, 2, 3, 4};
  const std::uint32_t backward[] = {4, 3, 2, 1};
  EXPECT_EQ(*pack_torsion_codes(forward, false), *pack_torsion_codes(backward, false));
  EXPECT_EQ(*hash_torsion_codes(forward), *hash_torsion_codes(backward));
  EXPECT_FALSE(pack_torsion_codes({}, false));
  // The codes are nine bits wide without chirality. An eighth code starts at bit 63, still inside
  // a 64-bit id, but a ninth would start at bit 72.
  const std::uint32_t nine[9] = {};
  EXPECT_FALSE(pack_torsion_codes(nine, false));
  EXPECT_TRUE(pack_torsion_codes(std::span(nine, 8), false));
}

}  // namespace
}  // namespace tarvex::fingerprints
