// The density score, the depiction random generator and random flip
// sampling.
#include <gtest/gtest.h>

#include "depict/coordinate_generation.hpp"
#include "depict/flip_sampling.hpp"
#include "depict_fixtures.hpp"

namespace tarvex::depict {
namespace {

using testing::at;

// Pins the numbers and the random behaviour that flip sampling rests on, first for the score and
// the generator alone, then through whole compute_2d_coords runs. The generator state is shared by
// the tests in this process, so a test that expects a particular state or draw sets it first. The
// end-to-end tests go through drawn_conformer and compare either coordinates or the state left
// behind, which shows whether a run drew anything.
TEST(DensityScore, SumsInPairOrder) {
  auto none = testing::graph("C", "");
  EXPECT_EQ(*fragment_density_score(none->fragment()), 0.0);
  auto graph = testing::graph("C C C", "");
  EmbeddedFragment fragment = graph->fragment();
  fragment.atoms[0] = at(0, 0);
  fragment.atoms[1] = at(1.5, 0);
  fragment.atoms[2] = at(0, 1.5);
  // Squared distances 2.25, 2.25 and 4.5 give 0.4444 + 0.4444 + 0.2222. The comparison is exact,
  // so adding the pairs in another order may fail it in the last bit.
  EXPECT_EQ(*fragment_density_score(fragment), 1.1111111111111112);
  fragment.atoms[1] = at(0.03, 0);
  fragment.atoms[2] = at(100, 0);
  // 1/0.03² would be 1111, so the share is capped at 1000; at 0.032 it is 976.5625, below the cap.
  // The far atom adds about 0.0002, within the tolerance.
  EXPECT_NEAR(*fragment_density_score(fragment), 1000.0, 1e-3);
  fragment.atoms[1] = at(0.032, 0);
  EXPECT_NEAR(*fragment_density_score(fragment), 976.5625, 1e-3);
  fragment.atoms.erase(2);
  // The pairs come from the graph's atoms, not from the embedded ones, so an atom without a
  // position is an error.
  EXPECT_EQ(fragment_density_score(fragment).error().message(),
            "sampling distance for atom pair 2-0 is undefined");
}

TEST(DepictionRng, DrawsAndSeeds) {
  set_depiction_rng_state(42);
  EXPECT_EQ(depiction_uniform_index(1), 0u);
  EXPECT_EQ(depiction_rng_state(), 42u);  // a count of one draws nothing
  const std::uint64_t first = depiction_uniform_index(2147483646);
  // One step gives 42 * 48271 = 2027382, below the modulus, and the index is that less one.
  EXPECT_EQ(first, 42u * 48271u % 2147483647u - 1);
  set_depiction_rng_state(7);
  const double unit = depiction_uniform_unit();
  EXPECT_DOUBLE_EQ(unit, (7.0 * 48271 - 1) / 2147483646.0);
  for (int i = 0; i < 100; ++i) EXPECT_LT(depiction_uniform_index(10), 10u);
}

model::Conformer2D drawn_conformer(const testing::Graph& graph, const Coordinate2DParams& params) {
  auto conformer = compute_2d_coords(graph.topology, graph.properties, params);
  EXPECT_TRUE(conformer.has_value()) << conformer.error().message();
  return conformer ? *conformer : model::Conformer2D{};
}

TEST(FlipSampling, SeededRunsRepeat) {
  auto graph = testing::smiles("CCC(CC)C(CCC)CC(C)(C)CCOCC(CO)CC");
  Coordinate2DParams params;
  params.samples = 3;
  params.flips_per_sample = 4;
  params.permute_degree_four = true;
  params.sample_seed = 7;
  const auto first = drawn_conformer(*graph, params);
  // Disturbs the state between the runs, so equal coordinates must come from sample_seed.
  set_depiction_rng_state(12345);
  EXPECT_EQ(drawn_conformer(*graph, params).coordinates, first.coordinates);
  // The largest seed behaves like seed 1.
  params.sample_seed = 2147483647;
  const auto largest = drawn_conformer(*graph, params);
  params.sample_seed = 1;
  EXPECT_EQ(drawn_conformer(*graph, params).coordinates, largest.coordinates);
  // Without a seed the shared sequence continues: the generator moves.
  params.sample_seed = 0;
  const std::uint32_t before = depiction_rng_state();
  drawn_conformer(*graph, params);
  EXPECT_NE(depiction_rng_state(), before);
}

TEST(FlipSampling, NoCandidatesLeaveTheGeneratorAlone) {
  // Benzene: no acyclic bond to flip.
  auto graph = testing::smiles("c1ccccc1");
  Coordinate2DParams params;
  params.samples = 5;
  params.flips_per_sample = 5;
  set_depiction_rng_state(99);
  drawn_conformer(*graph, params);
  EXPECT_EQ(depiction_rng_state(), 99u);
}

TEST(FlipSampling, SeveralComponentsCannotBeScored) {
  auto graph = testing::smiles("CCCCO.CCCN");
  Coordinate2DParams params;
  params.samples = 2;
  params.flips_per_sample = 2;
  // The score needs a distance for each atom pair, and atoms of separate components share no
  // fragment.
  auto failed = compute_2d_coords(graph->topology, graph->properties, params);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().variant_name(), "Fragment");
  EXPECT_TRUE(failed.error().message().starts_with("fragment layout failed: sampling distance"))
      << failed.error().message();
  // Either number alone keeps the deterministic repair, which lays it out.
  params.samples = 0;
  EXPECT_TRUE(compute_2d_coords(graph->topology, graph->properties, params).has_value());
}

}  // namespace
}  // namespace tarvex::depict
