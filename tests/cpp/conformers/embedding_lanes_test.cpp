// The parts of an embedding run below the force fields: conformer seeds,
// worker lanes (thread-count invariance, interruption,
// fragments), the metric-matrix and random-box starts, and RMS pruning over
// symmetric atom maps.
#include "conformers/conformers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/interrupt.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::conformers {
namespace {

// Covers the three seed regimes. Plain runs multiply, so seed 42 at slot 2 gives 42 x 3 = 126.
// Sequential runs add, so the same slot gives 42 + 2 + 1 = 45. Seed -1 passes through unchanged in
// both modes.
TEST(EmbeddingSeeds, FollowTheRunSeedAndTheSlotIndex) {
  struct Case {
    std::int32_t seed;
    std::size_t slot;
    bool sequential;
    std::int32_t expected;
  };
  // Held in 64 bits because these products exceed the int32 range. The sum is 6000000000: its
  // shift by 31 is 2, its low 31 bits are 1705032704, and the XOR of the two gives an expected
  // seed of 1705032706. The mask keeps the sign bit clear.
  const std::int64_t v = 2000000000LL + 2LL * 2000000000LL;
  const Case cases[] = {
      {42, 0, false, 42},   {42, 1, false, 84},   {42, 2, false, 126}, {42, 0, true, 43},
      {42, 2, true, 45},    {0, 5, false, 0},     {-1, 3, false, -1},  {-1, 3, true, -1},
      {2000000000, 1, false, static_cast<std::int32_t>(((v >> 31) ^ v) & 0x7fffffff)},
  };
  for (const Case& c : cases) {
    auto seed = conformer_seed(c.seed, c.slot, c.sequential);
    ASSERT_TRUE(seed.has_value()) << c.seed << " " << c.slot;
    EXPECT_EQ(*seed, c.expected) << c.seed << " " << c.slot << " " << c.sequential;
  }
  auto below = conformer_seed(-2, 0, false);
  ASSERT_FALSE(below.has_value());
  EXPECT_EQ(below.error().message(), "random seed must either be positive, zero, or negative one");
  // The sequential step would be 2147483647 + 0 + 1, one past the int32 maximum, so the call has
  // to report an error instead of a negative seed.
  auto wrapped = conformer_seed(2147483647, 0, true);
  ASSERT_FALSE(wrapped.has_value());
  EXPECT_EQ(wrapped.error().message(), "Something went wrong calculating a new seed");
}

// Points drawn from the slot's seed alone, as a real attempt's are; seeds
// that are multiples of 3 fail and count a failure.
SlotEmbedder seeded_embedder() {
  // The result has three outcomes: true for a placed conformer, false for a failed attempt, and an
  // error that is not an ordinary failed attempt. Because no state is shared between calls, the
  // order in which lanes take slots cannot change the points.
  return [](std::span<double> points, std::int32_t seed,
            EmbedFailureTracker& tracker) -> std::expected<bool, EmbeddingError> {
    if (seed % 3 == 0) {
      auto counted = record_embed_failure(true, tracker, 1);
      if (!counted) return std::unexpected(std::move(counted.error()));
      return false;
    }
    MinstdGenerator random(static_cast<std::uint32_t>(seed));
    for (double& x : points) x = random.uniform();
    return true;
  };
}

// What one run leaves behind, kept by value so that runs can be compared. A pending entry starts
// at 1 and stays 1 when the slot succeeds; a failed attempt sets it to 0.
struct LaneRunResult {
  std::vector<ConformerSlot> slots;
  std::vector<std::uint8_t> pending;
  std::vector<std::uint32_t> failures;
};

LaneRunResult run_lanes(std::int32_t threads, std::size_t slot_count, std::size_t atoms,
                        const std::vector<std::uint32_t>* fragments = nullptr, std::uint32_t fragment = 0) {
  LaneRunResult out;
  // With a fragment list the rows cover the whole molecule, while atoms counts just the members of
  // the chosen fragment. Without one the two sizes are the same.
  const std::size_t rows = fragments != nullptr ? fragments->size() : atoms;
  out.slots.resize(slot_count);
  for (std::size_t k = 0; k < slot_count; ++k) {
    out.slots[k].rows.assign(rows, {0.0, 0.0, 0.0});
    out.slots[k].index = k;
  }
  out.pending.assign(slot_count, 1);
  out.failures.assign(kEmbedFailureCounterCount, 0);
  // The run holds pointers into out, so both vectors must have their final size before this line
  // and must not be replaced until the lanes return.
  EmbeddingRun run{&out.pending, &out.slots, fragments, fragment, atoms, 4};
  LaneSettings settings{threads, 7, false, true};
  auto done = run_embedding_lanes(run, settings, out.failures, seeded_embedder(), std::nullopt);
  // The streamed text is evaluated only when the expectation fails, so error() is not reached on a
  // result that holds a value. The same pattern recurs in the helpers below.
  EXPECT_TRUE(done.has_value()) << done.error().message();
  return out;
}

TEST(EmbeddingLanes, GiveTheSameConformersAtEveryThreadCount) {
  const LaneRunResult one = run_lanes(1, 10, 5);
  // Seeds 7 x (k + 1): slots 2, 5 and 8 (seeds 21, 42, 63) fail.
  EXPECT_EQ(one.pending, (std::vector<std::uint8_t>{1, 1, 0, 1, 1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(one.failures[1], 3U);
  // The last count, 16, exceeds the ten slots, so the case of more lanes than work is included.
  for (const std::int32_t threads : {2, 3, 8, 16}) {
    const LaneRunResult many = run_lanes(threads, 10, 5);
    EXPECT_EQ(many.pending, one.pending) << threads;
    EXPECT_EQ(many.failures, one.failures) << threads;
    // Exact equality of doubles is justified here: a slot's draws depend on its own seed, so the
    // values are the same bits whichever thread produced them.
    for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(many.slots[k].rows, one.slots[k].rows) << threads;
  }
}

// Atoms 0, 2 and 3 belong to fragment 1. Slot 0 has seed 7 in both runs, so the three points drawn
// for the fragment must equal rows 0, 1 and 2 of a plain three-atom run, scattered to rows 0, 2
// and 3. Row 1 belongs to fragment 0 and keeps its zeros.
TEST(EmbeddingLanes, FillOnlyTheRowsOfTheFragmentRun) {
  const std::vector<std::uint32_t> fragments{1, 0, 1, 1, 0};
  const LaneRunResult run = run_lanes(2, 2, 3, &fragments, 1);
  const LaneRunResult whole = run_lanes(1, 2, 3);
  ASSERT_EQ(run.slots[0].rows.size(), 5U);
  EXPECT_EQ(run.slots[0].rows[1], (std::array<double, 3>{0.0, 0.0, 0.0}));
  EXPECT_EQ(run.slots[0].rows[0], whole.slots[0].rows[0]);
  EXPECT_EQ(run.slots[0].rows[2], whole.slots[0].rows[1]);
  EXPECT_EQ(run.slots[0].rows[3], whole.slots[0].rows[2]);
}

TEST(EmbeddingLanes, RefuseBadRunsAndStopAtAnInterrupt) {
  std::vector<ConformerSlot> slots(3);
  for (ConformerSlot& slot : slots) slot.rows.assign(2, {});
  std::vector<std::uint8_t> pending(3, 1);
  std::vector<std::uint32_t> failures;
  EmbeddingRun run{&pending, &slots, nullptr, 0, 2, 3};
  for (const std::int32_t threads : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    auto refused = run_embedding_lanes(run, LaneSettings{threads, 1, false, false}, failures,
                                       seeded_embedder(), std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(std::holds_alternative<EmbeddingError::ThreadCount>(refused.error().variant()));
  }
  // Claims three points without a fragment list although the slots have two rows each, so the
  // sizes disagree.
  EmbeddingRun wrong_size{&pending, &slots, nullptr, 0, 3, 3};
  auto mismatch = run_embedding_lanes(wrong_size, LaneSettings{1, 1, false, false}, failures,
                                      seeded_embedder(), std::nullopt);
  ASSERT_FALSE(mismatch.has_value());
  EXPECT_EQ(mismatch.error().message(), "embedding fragment point count mismatch");

  {
    // The block bounds the scope's lifetime. The request must be gone before the deadline check
    // further down, or that run would stop for the wrong reason.
    InterruptScope scope;
    request_interrupt();
    for (const std::int32_t threads : {1, 4}) {
      auto stopped = run_embedding_lanes(run, LaneSettings{threads, 1, false, false}, failures,
                                         seeded_embedder(), std::nullopt);
      ASSERT_TRUE(stopped.has_value());
      // An interrupt is a normal return, not an error, and leaves the slots pending. Base seed 1
      // gives slot 2 the seed 3, which the embedder fails, so a run that got that far would have
      // cleared the last entry.
      EXPECT_EQ(pending, (std::vector<std::uint8_t>{1, 1, 1}));
    }
  }
  EXPECT_FALSE(interrupt_requested());
  // A deadline already passed stops the run before any slot as well.
  auto late = run_embedding_lanes(run, LaneSettings{1, 1, false, false}, failures, seeded_embedder(),
                                  std::chrono::steady_clock::now() - std::chrono::seconds(1));
  ASSERT_TRUE(late.has_value());
  // Seed 1 draws a small but nonzero first value, so zeros in this row show that slot 0 was not
  // embedded.
  EXPECT_EQ(slots[0].rows[0], (std::array<double, 3>{0.0, 0.0, 0.0}));
}

// A multiplicative generator would stay at zero for ever from state 0, and the modulus 2147483647
// is congruent to 0, so both seeds have to be replaced by 1.
TEST(EmbeddingRandomSource, TreatsZeroAndTheModulusAsOne) {
  MinstdGenerator zero(0);
  MinstdGenerator one(1);
  MinstdGenerator modulus(2147483647U);
  for (int i = 0; i < 5; ++i) {
    const double expected = one.uniform();
    EXPECT_EQ(zero.uniform(), expected);
    EXPECT_EQ(modulus.uniform(), expected);
  }
  MinstdGenerator first(1);
  // Needs a fresh generator because the earlier one has advanced five times. One step from state 1
  // gives 48271, and a draw is (state - 1) / (modulus - 1), which keeps results at or above 0 and
  // below 1.
  EXPECT_DOUBLE_EQ(first.uniform(), (48271.0 - 1.0) / 2147483646.0);
}

// A filled run of draws is what as many single steps give, and leaves the
// same state: from the ends of the state range, from states whose products
// with the four step factors fall just below or above a multiple of the
// modulus, and over a long run, for every count around the groups of four.
TEST(EmbeddingRandomSource, FillsRunsAsSingleStepsDo) {
  // Two of the seeds bracket the modulus: 48271 x 44488 = 2147480248 is 3399 below it, and 48271 x
  // 44489 = 2147528519 is 44872 above it.
  for (const std::uint32_t seed :
       {1u, 2u, 44488u, 44489u, 48271u, 1043618065u, 2147483645u, 2147483646u}) {
    for (const std::size_t count : {0u, 1u, 3u, 4u, 5u, 8u, 11u, 1000u}) {
      MinstdGenerator single(seed);
      MinstdGenerator filled(seed);
      std::vector<double> expected(count);
      for (double& x : expected) x = single.uniform();
      // Draws are never negative, so an entry that the fill skipped would still show as -1.
      std::vector<double> drawn(count, -1.0);
      filled.fill_uniform(drawn.data(), count);
      EXPECT_EQ(drawn, expected) << seed << " seed, " << count << " draws";
      EXPECT_EQ(filled.state(), single.state()) << seed << " seed, " << count << " draws";
    }
  }
}

// Points are stored flat, one atom after another. The sum runs over every dimension, so a fourth
// coordinate counts towards the distance.
double distance(std::span<const double> points, std::size_t dimension, std::size_t a, std::size_t b) {
  double sum = 0.0;
  for (std::size_t c = 0; c < dimension; ++c) {
    const double d = points[a * dimension + c] - points[b * dimension + c];
    sum += d * d;
  }
  return std::sqrt(sum);
}

TEST(EmbeddingMetricMatrix, RecoversExactDistancesOfARigidBody) {
  // Five points of a triangular bipyramid with exact bounds (lower = upper):
  // the metric matrix has rank 3 and its three axes give back every
  // distance; a fourth dimension adds only a (nearly) zero axis.
  const double place[5][3] = {{0, 0, 0}, {1.5, 0, 0}, {0.4, 1.3, 0}, {0.6, 0.5, 1.2}, {0.7, 0.4, -1.1}};
  const std::size_t n = 5;
  std::vector<double> bounds(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const double d = std::hypot(place[i][0] - place[j][0], place[i][1] - place[j][1], place[i][2] - place[j][2]);
      bounds[i * n + j] = d;
      bounds[j * n + i] = d;
    }
  }
  for (const std::size_t dimension : {3U, 4U}) {
    std::vector<double> points(n * dimension, 0.0);
    MinstdGenerator random(7);
    MetricMatrixScratch scratch;
    // num_zero_fail above the zero count: the fourth axis is a zero one.
    auto drawn = metric_matrix_coordinates(points, n, dimension, bounds, {true, 2}, random, scratch);
    ASSERT_TRUE(drawn.has_value()) << drawn.error().message();
    ASSERT_TRUE(*drawn) << dimension;
    for (std::size_t i = 0; i < n; ++i) {
      // Distances are compared, not positions, since the recovered body may be rotated or
      // reflected relative to the original.
      for (std::size_t j = 0; j < i; ++j) EXPECT_NEAR(distance(points, dimension, i, j), bounds[i * n + j], 1e-3);
    }
  }
  // Nine values fit three points in three dimensions, but bounds still has the 25 entries of five
  // points, so the call must refuse the sizes.
  std::vector<double> points(9);
  MinstdGenerator random(7);
  MetricMatrixScratch scratch;
  auto wrong = metric_matrix_coordinates(points, 3, 3, bounds, {}, random, scratch);
  ASSERT_FALSE(wrong.has_value());
}

TEST(EmbeddingMetricMatrix, PowerIterationFindsTheLargestEigenpairs) {
  // Q diag(5, -3, 1) Q^T for a rotation Q about (1, 1, 1): the magnitudes
  // come in order 5, -3, 1 with their axes.
  const double c = std::cos(0.7);
  const double s = std::sin(0.7);
  const double t = 1.0 - c;
  const double u = 1.0 / std::sqrt(3.0);
  // The columns of this matrix are the unit eigenvectors, which is why the check below reads
  // q[i][e] for eigenpair e.
  const double q[3][3] = {{c + u * u * t, u * u * t - u * s, u * u * t + u * s},
                          {u * u * t + u * s, c + u * u * t, u * u * t - u * s},
                          {u * u * t - u * s, u * u * t + u * s, c + u * u * t}};
  const double lambda[3] = {5.0, -3.0, 1.0};
  // Lower triangle row by row, diagonal included: entries 00, 10, 11, 20, 21, 22, six values for
  // the 3 x 3 matrix.
  std::vector<double> packed;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += q[i][k] * lambda[k] * q[j][k];
      packed.push_back(sum);
    }
  }
  std::vector<double> values(3);
  std::vector<double> vectors(9);
  auto converged = power_eigen_solver(packed, 3, 3, values, vectors, 11);
  ASSERT_TRUE(converged.has_value());
  EXPECT_TRUE(*converged);
  for (int e = 0; e < 3; ++e) {
    EXPECT_NEAR(values[e], lambda[e], 0.01) << e;
    double along = 0.0;
    // Eigenvectors come back as rows of the flat array. Their sign is arbitrary, so the dot
    // product with the true axis is compared by magnitude.
    for (int i = 0; i < 3; ++i) along += vectors[e * 3 + i] * q[i][e];
    EXPECT_NEAR(std::fabs(along), 1.0, 0.01) << e;
  }
  std::vector<double> none{1.0};
  // With a zero in the third argument the solver reports false inside a valid result, not an
  // error.
  auto empty = power_eigen_solver(none, 1, 0, values, vectors, 11);
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(*empty);
}

TEST(EmbeddingRandomBox, HonoursTheSideAndTheCoordinateMap) {
  // A positive multiplier is scaled, 2.0 to 10.0, while a negative one gives its own magnitude,
  // -3.0 to 3.0. Zero and NaN yield no side.
  EXPECT_DOUBLE_EQ(random_box_side(2.0).value(), 10.0);
  EXPECT_DOUBLE_EQ(random_box_side(-3.0).value(), 3.0);
  EXPECT_FALSE(random_box_side(0.0).has_value());
  EXPECT_FALSE(random_box_side(std::nan("")).has_value());
  std::vector<double> points(3 * 4);
  MinstdGenerator random(5);
  CoordinateMap map{{1, {1.0, 2.0, 3.0}}};
  ASSERT_TRUE(random_box_coordinates(points, 3, 4, 10.0, &map, random).has_value());
  // Atom 1 starts at offset 1 x 4. The map supplies three coordinates, and the fourth is set to 0
  // instead of keeping a random draw.
  EXPECT_EQ((std::vector<double>(points.begin() + 4, points.begin() + 8)), (std::vector<double>{1, 2, 3, 0}));
  // The box is centred on the origin, so a side of 10 bounds each coordinate by 5; the mapped
  // values lie within that too.
  for (const double x : points) EXPECT_LE(std::fabs(x), 5.0);
  CoordinateMap outside{{3, {}}};
  auto refused = random_box_coordinates(points, 3, 4, 10.0, &outside, random);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "coordinate map index out of range");
  CoordinateMap negative{{-1, {}}};
  EXPECT_EQ(random_box_coordinates(points, 3, 4, 10.0, &negative, random).error().message(),
            "negative coordinate map index");
}

struct PruningMolecule {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
};

PruningMolecule pruning_molecule(const std::string& smiles) {
  smiles::SmilesParseParams keep_hydrogens;
  // Hydrogens written in the SMILES must stay as atoms, or the methane and hydrogen cases below
  // would lose the rows their indices refer to.
  keep_hydrogens.remove_hs = false;
  auto molecule = ops::molecule_from_smiles(smiles, keep_hydrogens);
  EXPECT_TRUE(molecule.has_value()) << smiles;
  // EXPECT_TRUE records a failure but carries on, so the return is needed before the result is
  // dereferenced.
  if (!molecule) return {};
  return {molecule->topology(), molecule->coordinates(), molecule->properties()};
}

// The settings are, in order: use symmetry, match heavy atoms only, and symmetrise conjugated
// terminal groups.
std::vector<SelfMatch> self_matches(const PruningMolecule& molecule, PruningSettings settings) {
  auto matches = build_self_matches(molecule.topology, molecule.coordinates, molecule.properties, settings,
                                    default_query_builder());
  EXPECT_TRUE(matches.has_value()) << matches.error().message();
  return matches.value_or(std::vector<SelfMatch>{});
}

bool distinct(const std::vector<CoordinateRows>& kept, const CoordinateRows& candidate,
              const std::vector<SelfMatch>& matches, double threshold = 0.5) {
  std::vector<ConformerRows> views(kept.begin(), kept.end());
  auto keep = is_distinct_conformer(views, candidate, threshold, matches);
  EXPECT_TRUE(keep.has_value()) << keep.error().message();
  return keep.value_or(true);
}

TEST(EmbeddingPruning, SymmetricSwapsAreDuplicatesOnlyUnderSymmetry) {
  // Trifluoromethyl chloride, then acetate whose two oxygens swap only
  // when conjugated terminal groups are symmetrised.
  const PruningMolecule cf3 = pruning_molecule("FC(F)(F)Cl");
  const CoordinateRows a{{1.0, 0.8, 0.3}, {0.0, 0.0, 0.0}, {-1.1, 0.6, 0.2}, {0.1, -0.9, 1.0}, {0.2, -0.6, -1.6}};
  CoordinateRows swapped = a;
  std::swap(swapped[0], swapped[2]);
  // Atoms 0 and 2 are both fluorines, so one of the symmetric maps undoes the swap and the RMS
  // falls to zero. With symmetry off only the identity map remains and the candidate counts as
  // new.
  EXPECT_FALSE(distinct({a}, swapped, self_matches(cf3, {})));
  EXPECT_TRUE(distinct({a}, swapped, self_matches(cf3, {false, true, true})));
  EXPECT_FALSE(distinct({a}, a, self_matches(cf3, {false, true, true})));

  const PruningMolecule acetate = pruning_molecule("CC(=O)[O-]");
  // The oxygens sit about 1.25 and 2.52 from atom 1. With such unequal distances no rigid motion
  // can hide the swap; only an atom map can.
  const CoordinateRows b{{-1.5, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.6, 1.1, 0.0}, {2.5, 0.0, 0.3}};
  CoordinateRows oxygens = b;
  std::swap(oxygens[2], oxygens[3]);
  EXPECT_FALSE(distinct({b}, oxygens, self_matches(acetate, {true, true, true})));
  EXPECT_TRUE(distinct({b}, oxygens, self_matches(acetate, {true, true, false})));
  // The third flag has no effect once symmetry itself is off.
  EXPECT_TRUE(distinct({b}, oxygens, self_matches(acetate, {false, true, true})));
}

TEST(EmbeddingPruning, SelfMatchesWithoutSymmetryAndTheirLimits) {
  const PruningMolecule methane = pruning_molecule("[H]C([H])([H])[H]");
  const std::vector<SelfMatch> heavy = self_matches(methane, {false, true, true});
  ASSERT_EQ(heavy, (std::vector<SelfMatch>{{1}}));
  // One point always superposes exactly: every later conformer repeats.
  const CoordinateRows first{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, -1, -1}};
  const CoordinateRows second{{5, 0, 0}, {3, 3, 3}, {0, 9, 0}, {0, 0, 1}, {-1, -1, 2}};
  EXPECT_FALSE(distinct({first}, second, heavy));
  EXPECT_EQ(self_matches(methane, {false, false, true}), (std::vector<SelfMatch>{{0, 1, 2, 3, 4}}));

  const PruningMolecule hydrogen = pruning_molecule("[H][H]");
  const std::vector<SelfMatch> empty = self_matches(hydrogen, {false, true, true});
  // No heavy atoms gives one match with no atoms in it, which differs from an empty list of
  // matches. With nothing to superpose, even identical coordinates count as distinct.
  ASSERT_EQ(empty, (std::vector<SelfMatch>{{}}));
  EXPECT_TRUE(distinct({{{0, 0, 0}, {0.7, 0, 0}}}, {{0, 0, 0}, {0.7, 0, 0}}, empty));

  std::vector<ConformerRows> kept;
  // Nothing has been kept yet, so no comparison is needed, but the matches are still checked: an
  // empty list is refused, and so is index 9 against five rows.
  auto none = is_distinct_conformer(kept, first, 0.5, {});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "self matches must not be empty");
  const std::vector<SelfMatch> far{{9}};
  auto outside = is_distinct_conformer(kept, first, 0.5, far);
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().message(), "atom index out of range");
}

}  // namespace
}  // namespace tarvex::conformers
