// Path enumeration, the topological path fingerprint, the layered and the
// pattern fingerprint: hand-checked values, argument errors, query graphs
// and the screening property (a substructure's bits are a subset of the
// molecule's).
#include <gtest/gtest.h>

#include "fingerprint_support.hpp"
#include "fingerprints/layered.hpp"
#include "fingerprints/pattern.hpp"
#include "fingerprints/topological.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::fingerprints {
namespace {

using testing::mol;
using testing::query;

// Only the words of `small` are visited, so `large` must have at least as many; the callers here
// build both sides with the same settings. A word of 0b0101 against 0b0111 leaves nothing after
// the mask and passes, while 0b1000 against 0b0111 leaves 0b1000 and fails. A fingerprint without
// bits passes against anything.
bool is_subset(const Fingerprint& small, const Fingerprint& large) {
  for (std::size_t w = 0; w < small.words.size(); ++w) {
    if ((small.words[w] & ~large.words[w]) != 0) return false;
  }
  return true;
}

TEST(PathEnumerationTest, ArgumentsRootsAndBranches) {
  const ops::Molecule star = mol("CC(C)C");
  const PathGraph graph = &star.topology();
  EXPECT_EQ(enumerate_fingerprint_paths(graph, 0, 3, false, false, std::nullopt, std::nullopt).error().message(),
            "invalid path lengths");
  // Three entries do not fit the four atoms of the star, and the size alone is refused even though
  // no entry is set.
  EXPECT_EQ(enumerate_fingerprint_paths(graph, 1, 3, false, false, std::nullopt,
                                        std::vector<std::uint8_t>(3, 0)).error().message(),
            "bad ignoreAtoms size");
  auto linear = enumerate_fingerprint_paths(graph, 1, 3, false, false, std::nullopt, std::nullopt);
  auto branched = enumerate_fingerprint_paths(graph, 1, 3, false, true, std::nullopt, std::nullopt);
  ASSERT_TRUE(linear && branched);
  // A linear path of three bonds needs four atoms in a row, and the star has at most three. The
  // length then has no key at all, rather than an empty list, so `at(3)` must not be used on
  // `linear`.
  EXPECT_FALSE(linear->contains(3));
  // All three bonds meet at the central atom, so together they form the one branched set of size
  // 3. Of size 2 there are three linear paths: bonds 0 and 1, 0 and 2, 1 and 2.
  EXPECT_EQ(branched->at(3).size(), 1u);
  EXPECT_EQ(linear->at(2).size(), 3u);
  // An empty root list is not the same as none given: `nullopt` searches from the whole molecule,
  // an empty list searches from nowhere and succeeds with an empty result.
  auto none = enumerate_fingerprint_paths(graph, 1, 3, false, false, std::vector<std::uint32_t>{}, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // A path reachable from two roots is listed twice, the later root's first.
  auto twice = enumerate_fingerprint_paths(graph, 1, 1, false, false, std::vector<std::uint32_t>{0, 1},
                                           std::nullopt);
  ASSERT_TRUE(twice);
  // Root 0 is an end atom and finds its one bond, root 1 is the centre and finds three, so 1 + 3 =
  // 4. Bond 0 is among both, and the copy found from root 0 stands last.
  EXPECT_EQ(twice->at(1).size(), 4u);
  EXPECT_EQ(twice->at(1).back(), (std::vector<std::uint64_t>{0}));
}

TEST(PathEnumerationTest, RootsListedAgainAreSearchedOnce) {
  const ops::Molecule m = mol("CC(=O)Nc1ccc(O)cc1");
  const PathGraph graph = &m.topology();
  for (const bool branched : {false, true}) {
    // The order 4, 0 is part of the check: the longer list below names 4 before 0 as well, and the
    // comparison of the results covers the order of the paths, not just which ones were found.
    const auto once = enumerate_fingerprint_paths(graph, 1, 5, false, branched, std::vector<std::uint32_t>{4, 0},
                                                  std::nullopt);
    ASSERT_TRUE(once);
    // Atoms beyond the molecule find nothing, however often listed.
    const std::vector<std::uint32_t> repeated{99, 4, 0, 4, 99, 0, 0, 4, 1000};
    const auto again = enumerate_fingerprint_paths(graph, 1, 5, false, branched, repeated, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *once) << branched;
  }
}

TEST(TopologicalFingerprintTest, ValuesFoldingAndErrors) {
  const ops::Molecule ethane = mol("CC");
  TopologicalFingerprintParams params;
  params.use_hs = false;
  // Ethane's single bond is one path. It sets up to two bits, or just one if both land on the same
  // position, hence the range instead of an exact count.
  auto one_bond = topological_path_fingerprint(&ethane.topology(), params);
  ASSERT_TRUE(one_bond) << one_bond.error().message();
  EXPECT_LE(one_bond->fingerprint.on_count, 2u);
  EXPECT_GE(one_bond->fingerprint.on_count, 1u);
  params.num_bits_per_feature = 1;
  auto single = topological_path_fingerprint(&ethane.topology(), params);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->fingerprint.on_count, 1u);

  const ops::Molecule methane = mol("C");
  TopologicalFingerprintParams dense;
  // Methane has no bond and so no path: the density stays 0, below the 0.3 asked for, and folding
  // goes on until it stops at 128 bits.
  dense.target_density = 0.3;
  auto folded = topological_path_fingerprint(&methane.topology(), dense);
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded->fingerprint.n_bits, 128u);
  EXPECT_EQ(folded->fingerprint.on_count, 0u);

  struct Case {
    TopologicalFingerprintParams params;
    std::string_view message;
  };
  // Each record from `a` to `g` breaks one rule and leaves the other fields valid for ethane, so
  // the message shows which check refused it.
  TopologicalFingerprintParams a;
  a.min_path = 0;
  TopologicalFingerprintParams b;
  b.min_path = 3;
  b.max_path = 2;
  TopologicalFingerprintParams c;
  c.fp_size = 0;
  TopologicalFingerprintParams d;
  d.num_bits_per_feature = 0;
  TopologicalFingerprintParams e;
  // The tiny magnitude shows that the sign itself is tested, with no tolerance around zero.
  e.target_density = -1e-300;
  TopologicalFingerprintParams f;
  // One invariant is given for ethane's two atoms.
  f.atom_invariants = std::vector<std::uint32_t>{1};
  TopologicalFingerprintParams g;
  // These are atom indices, and 5 lies outside ethane's 0 and 1; the enumeration function tested
  // above takes a list sized by the atoms instead.
  g.ignore_atoms = std::vector<std::uint32_t>{5};
  const Case cases[] = {{a, "minPath==0"},
                        {b, "maxPath<minPath"},
                        {c, "fpSize==0"},
                        {d, "nBitsPerHash==0"},
                        {e, "tgtDensity must be finite and non-negative"},
                        {f, "bad atomInvariants size"},
                        {g, "ignoreAtoms atom out of range"}};
  for (const Case& test : cases) {
    auto r = topological_path_fingerprint(&ethane.topology(), test.params);
    ASSERT_FALSE(r) << test.message;
    EXPECT_EQ(r.error().message(), test.message);
  }
  // Negative zero compares equal to zero, so it counts as non-negative; a check on the sign bit
  // would wrongly refuse it.
  TopologicalFingerprintParams negative_zero;
  negative_zero.target_density = -0.0;
  EXPECT_TRUE(topological_path_fingerprint(&ethane.topology(), negative_zero));
}

TEST(TopologicalFingerprintTest, BondOrderAndOutputs) {
  TopologicalFingerprintParams no_order;
  no_order.use_bond_order = false;
  const ops::Molecule single = mol("CC");
  const ops::Molecule dbl = mol("C=C");
  no_order.use_hs = false;
  // The molecules differ only in the order of their one bond, so with bond order left out they
  // must give the same bits.
  EXPECT_EQ(topological_path_fingerprint(&single.topology(), no_order)->fingerprint,
            topological_path_fingerprint(&dbl.topology(), no_order)->fingerprint);
  const ops::Molecule m = mol("CCO");
  auto r = topological_path_fingerprint(&m.topology(), {}, true, true);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->atom_bits && r->bit_info);
  // The bit information must agree with the fingerprint: a recorded bit is set there and has at
  // least one path to explain it.
  for (const auto& [bit, paths] : *r->bit_info) {
    EXPECT_TRUE(r->fingerprint.test(bit));
    EXPECT_FALSE(paths.empty());
  }
}

TEST(TopologicalFingerprintTest, LengthsBeyondTheMoleculeCostNothing) {
  // No set or path is longer than the molecule: a huge max gives what the
  // molecule's own bond count gives (one more for linear paths, which close
  // a ring only at the maximum length: piperazine's ring of every bond is a
  // path at max 6 but not at any longer max), and a huge min gives nothing.
  // Every way through the enumeration is taken: branched sets hashed while
  // grown or listed (with bit information), linear paths, rooted searches,
  // and the layered fingerprint; 2^31 once aborted the process by sizing a
  // list.
  struct Case {
    bool branched;
    bool rooted;
    bool bit_info;
  };
  for (const char* smiles : {"CC(=O)OC1CC1", "C1CNCCN1"}) {
    const ops::Molecule m = mol(smiles);
    const auto bonds = static_cast<std::uint32_t>(m.topology().bonds.size());
    for (const Case c : {Case{true, false, false}, Case{true, false, true}, Case{false, false, false},
                         Case{true, true, false}, Case{false, true, true}}) {
      TopologicalFingerprintParams whole;
      whole.branched_paths = c.branched;
      if (c.rooted) whole.from_atoms = std::vector<std::uint32_t>{2};
      // The two molecules have 7 and 6 bonds, so linear runs stop at 8 and 7. That is already past
      // the length at which a ring of all bonds closes, so the reference lacks that path just as
      // the huge runs do.
      whole.max_path = c.branched ? bonds : bonds + 1;
      const auto expected = topological_path_fingerprint(&m.topology(), whole, false, c.bit_info);
      ASSERT_TRUE(expected);
      // The second value is the largest 32-bit number, where adding one for a list size or a loop
      // bound would wrap to 0.
      for (const std::uint32_t max : {0x80000000u, 0xffffffffu}) {
        TopologicalFingerprintParams huge = whole;
        huge.max_path = max;
        const auto found = topological_path_fingerprint(&m.topology(), huge, false, c.bit_info);
        ASSERT_TRUE(found) << smiles << c.branched << c.rooted << c.bit_info << " " << max;
        EXPECT_EQ(found->fingerprint, expected->fingerprint)
            << smiles << c.branched << c.rooted << c.bit_info << " " << max;
        // The minimum rises together with the maximum, so the range stays valid and the result is
        // an empty fingerprint, not the "maxPath<minPath" error.
        huge.min_path = max;
        EXPECT_EQ(topological_path_fingerprint(&m.topology(), huge, false, c.bit_info)->fingerprint.on_count, 0u);
      }
    }
    for (const bool branched : {true, false}) {
      LayeredFingerprintParams whole;
      whole.branched_paths = branched;
      whole.max_path = branched ? bonds : bonds + 1;
      LayeredFingerprintParams huge = whole;
      huge.max_path = 0x80000000u;
      // This pointer does not own the ring information; `m` has to outlive both calls below.
      const core::RingInfo* rings = m.derived().ring_info.get();
      EXPECT_EQ(layered_fingerprint(&m.topology(), rings, huge)->fingerprint,
                layered_fingerprint(&m.topology(), rings, whole)->fingerprint)
          << smiles << branched;
    }
  }
  // The ring of every bond is a linear path at exactly its length.
  const ops::Molecule ring = mol("C1CNCCN1");
  TopologicalFingerprintParams six;
  six.branched_paths = false;
  six.max_path = 6;
  TopologicalFingerprintParams seven = six;
  // No path has seven bonds here, so the higher maximum adds nothing and only loses the closed
  // ring of six. The two fingerprints differ by that path alone.
  seven.max_path = 7;
  EXPECT_NE(topological_path_fingerprint(&ring.topology(), six)->fingerprint,
            topological_path_fingerprint(&ring.topology(), seven)->fingerprint);
}

// Screening drops a molecule when the query has a bit the molecule lacks. One extra query bit
// would therefore lose a true match, so both generators are held to the subset rule on pairs that
// do match.
TEST(ScreeningTest, QueryBitsAreASubsetOfMatchingMolecules) {
  struct Case {
    std::string_view smarts;
    std::string_view smiles;
  };
  // Besides plain rings, the cases use atom lists, atomic numbers and the any-bond `~`, where the
  // query leaves open what the molecule's atom or bond is.
  const Case cases[] = {
      {"c1ccccc1", "Cc1ccccc1O"},
      {"C(=O)O", "CC(=O)Oc1ccccc1C(=O)O"},
      {"[#6]-[#7]", "CCN(CC)CC"},
      {"c1ccc2ccccc2c1", "Oc1ccc2ccccc2c1"},
      {"C[C,N]C", "CC(N)CCO"},
      {"C~C~O", "OCCC=O"},
  };
  for (const Case& c : cases) {
    const model::QueryGraph q = query(c.smarts);
    const ops::Molecule m = mol(c.smiles);
    LayeredFingerprintParams layered;
    auto ql = layered_fingerprint(&q, nullptr, layered);
    auto ml = layered_fingerprint(&m.topology(), nullptr, layered);
    ASSERT_TRUE(ql && ml) << c.smarts;
    EXPECT_TRUE(is_subset(ql->fingerprint, ml->fingerprint)) << "layered " << c.smarts;
    auto qp = pattern_fingerprint(&q, nullptr);
    auto mp = pattern_fingerprint(&m.topology(), nullptr);
    ASSERT_TRUE(qp && mp) << c.smarts << (qp ? "" : qp.error().message());
    EXPECT_TRUE(is_subset(*qp, *mp)) << "pattern " << c.smarts;
    // A fingerprint without bits would pass the subset check for free, so the pattern query must
    // set at least one.
    EXPECT_GT(qp->on_count, 0u);
  }
}

TEST(LayeredFingerprintTest, LayersMasksAndCounts) {
  const ops::Molecule ethane = mol("CC");
  LayeredFingerprintParams params;
  auto all = layered_fingerprint(&ethane.topology(), nullptr, params);
  ASSERT_TRUE(all);
  EXPECT_GE(all->fingerprint.on_count, 1u);
  // The single bond sets at most six bits with the default layers, fewer when some fall on the
  // same position.
  EXPECT_LE(all->fingerprint.on_count, 6u);
  // Selecting just these two layers is accepted but contributes no bits for ethane.
  params.layers = 0x40 | 0x200;
  auto none = layered_fingerprint(&ethane.topology(), nullptr, params);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->fingerprint.on_count, 0u);
  LayeredFingerprintParams counted;
  // Counts are added to the values passed in. The one path covers both atoms, which go from 0 to
  // 1, while the third entry lies beyond the molecule and keeps its 7; a list longer than the
  // atoms is allowed.
  counted.atom_counts = std::vector<std::uint32_t>{0, 0, 7};
  auto with_counts = layered_fingerprint(&ethane.topology(), nullptr, counted);
  ASSERT_TRUE(with_counts);
  EXPECT_EQ(*with_counts->atom_counts, (std::vector<std::uint32_t>{1, 1, 7}));
  // A mask with no bits set forbids every position. The counts stay at 0 too, so a path whose bits
  // are all masked out is not counted.
  counted.set_only_bits = zero_fingerprint(2048);
  counted.atom_counts = std::vector<std::uint32_t>{0, 0};
  auto masked = layered_fingerprint(&ethane.topology(), nullptr, counted);
  ASSERT_TRUE(masked);
  EXPECT_EQ(masked->fingerprint.on_count, 0u);
  EXPECT_EQ(*masked->atom_counts, (std::vector<std::uint32_t>{0, 0}));
  LayeredFingerprintParams bad;
  // Both lengths are 0, so the range is not reversed and the refusal can only concern the minimum.
  bad.min_path = 0;
  bad.max_path = 0;
  EXPECT_EQ(layered_fingerprint(&ethane.topology(), nullptr, bad).error().message(), "minPath==0");
  bad.min_path = 1;
  bad.max_path = 1;
  bad.atom_counts = std::vector<std::uint32_t>{0};
  EXPECT_EQ(layered_fingerprint(&ethane.topology(), nullptr, bad).error().message(), "bad atomCounts size");
  // The short count list has to go first, or its error would be reported again in place of the
  // mask's.
  bad.atom_counts.reset();
  bad.set_only_bits = zero_fingerprint(1024);
  EXPECT_EQ(layered_fingerprint(&ethane.topology(), nullptr, bad).error().message(), "bad setOnlyBits size");
  // An atom list switches the atom layers off but keeps the topology and
  // bond-order layers (the implicit bond is single or aromatic).
  const model::QueryGraph listed = query("C[C,N]");
  LayeredFingerprintParams topology_only;
  // These are the topology and bond-order layers. Equality with the default layers below shows
  // that the others add nothing for this query.
  topology_only.layers = 0x1 | 0x2;
  auto q_all = layered_fingerprint(&listed, nullptr, {});
  auto q_topology = layered_fingerprint(&listed, nullptr, topology_only);
  ASSERT_TRUE(q_all && q_topology);
  EXPECT_EQ(q_all->fingerprint, q_topology->fingerprint);
}

TEST(PatternFingerprintTest, SingleAtomsWidthsAndTautomers) {
  const ops::Molecule methane = mol("C");
  auto fp = pattern_fingerprint(&methane.topology(), nullptr);
  ASSERT_TRUE(fp);
  // A lone atom sets bits here, unlike in the path fingerprint, where methane gives none.
  EXPECT_GE(fp->on_count, 1u);
  EXPECT_LE(fp->on_count, 2u);
  PatternFingerprintParams zero;
  zero.n_bits = 0;
  EXPECT_EQ(pattern_fingerprint(&methane.topology(), nullptr, zero).error().message(),
            "fingerprint requires n_bits > 0");
  // This is 2^32, one more than a 32-bit size can hold.
  zero.n_bits = 4294967296ull;
  EXPECT_FALSE(pattern_fingerprint(&methane.topology(), nullptr, zero));
  const ops::Molecule benzene = mol("c1ccccc1");
  PatternFingerprintParams tautomeric;
  tautomeric.tautomeric = true;
  auto plain = pattern_fingerprint(&benzene.topology(), nullptr);
  auto with = pattern_fingerprint(&benzene.topology(), nullptr, tautomeric);
  ASSERT_TRUE(plain && with);
  // Tautomeric mode may only add bits. The subset check together with the larger count makes it a
  // strict superset of the plain fingerprint.
  EXPECT_TRUE(is_subset(*plain, *with));
  EXPECT_GT(with->on_count, plain->on_count);
}

}  // namespace
}  // namespace tarvex::fingerprints
