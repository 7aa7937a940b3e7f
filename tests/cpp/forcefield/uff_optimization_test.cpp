/*
 * Tests the UFF optimisers that work directly on topology, coordinates, valences and rings,
 * without a molecule object around them. These calls write the minimised positions into the
 * coordinate block they are given, so a block that has been through a run is no longer a strained
 * start. The tests use this both ways: they run again on minimised coordinates to confirm an
 * energy, and build a new input wherever an unminimised start is needed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/forcefield.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::forcefield {
namespace {

// Owns everything one optimiser call takes. The rings and valences are computed from this topology
// and must be recomputed if it changes; the coordinates are what a run overwrites.
struct UffOptInput {
  model::TopologyBlock topology;
  core::RingInfo rings;
  core::ValenceRows valences;
  model::CoordinateBlock coordinates;
};

// `conformers` strained starts of one molecule, ids 10, 11, ...
UffOptInput uff_opt_input(const std::string& smiles, std::size_t conformers) {
  smiles::SmilesParseParams params;
  params.remove_hs = false;
  auto molecule = ops::molecule_from_smiles(smiles, params);
  EXPECT_TRUE(molecule.has_value());
  // The topology is copied out because the parsed molecule ends with this function.
  UffOptInput in{molecule->topology(), {}, {}, {}};
  in.rings = *core::new_sssr_ring_info(core::ring_graph_view(in.topology));
  in.valences = *core::assign_valences_strict(in.topology);
  for (std::size_t c = 0; c < conformers; ++c) {
    model::Conformer3D conformer;
    // Ids start at 10, so an id can never be mistaken for an index: 11 selects the entry at index
    // 1.
    conformer.id = 10 + c;
    for (std::size_t a = 0; a < in.topology.atoms.size(); ++a) {
      // The shift by 3 * c gives each conformer its own shape: atom 0 of conformer 1 has t = 3 and
      // lands at (0, sin 5.1, cos 3.9). The x step of 1.1 keeps any two atoms at least that far
      // apart.
      const double t = static_cast<double>(a + 3 * c);
      conformer.coordinates.push_back({1.1 * static_cast<double>(a), std::sin(1.7 * t), std::cos(1.3 * t)});
    }
    in.coordinates.conformers_3d.push_back(std::move(conformer));
  }
  return in;
}

// Hydrogens are written out, which gives 13 atoms; the coordinate-count message at the end of the
// tests depends on that number.
constexpr const char* kUffOptMolecule = "[H]OC(=O)C([H])([H])C([H])([H])N([H])[H]";

TEST(UffOptimization, OneConformerIsMinimisedInPlace) {
  UffOptInput in = uff_opt_input(kUffOptMolecule, 2);
  const auto untouched = in.coordinates.conformers_3d[0].coordinates;
  // Id 11 is the second conformer. The first one must keep its exact coordinates, which shows that
  // the run touches the selected entry alone.
  auto done = uff_optimize_conformer(in.topology, in.coordinates, in.valences, in.rings, 11, {});
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_EQ(done->status, 0);
  EXPECT_EQ(in.coordinates.conformers_3d[0].coordinates, untouched);
  // Its energy is that of a fresh field over the minimised coordinates.
  UffOptimizationParams none;
  none.max_iterations = 0;
  auto again = uff_optimize_conformer(in.topology, in.coordinates, in.valences, in.rings, 11, none);
  ASSERT_TRUE(again.has_value());
  EXPECT_NEAR(again->energy, done->energy, 1e-9 * std::max(1.0, std::abs(done->energy)));
  EXPECT_EQ(again->status, 1);

  UffOptimizationParams one;
  // One step cannot finish a strained start, so status 1 means the iteration cap was reached. A
  // new input is needed because `in` is already minimised.
  one.max_iterations = 1;
  UffOptInput strained = uff_opt_input(kUffOptMolecule, 1);
  auto stopped = uff_optimize_conformer(strained.topology, strained.coordinates, strained.valences,
                                        strained.rings, 10, one);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->status, 1);
  EXPECT_EQ(uff_optimize_conformer(in.topology, in.coordinates, in.valences, in.rings, 99, {})
                .error()
                .message(),
            "UFF force-field construction failed: "
            "SelectedThreeDimensionalConformerNotFound { conformer_id: 99 }");
}

TEST(UffOptimization, AllConformersAgreeAcrossThreadCounts) {
  UffOptInput serial = uff_opt_input(kUffOptMolecule, 3);
  // This run leaves its minimised positions in `serial`, the reference for the threaded runs
  // below.
  auto one = uff_optimize_all_conformers(serial.topology, serial.coordinates, serial.valences, serial.rings, {});
  ASSERT_TRUE(one.has_value()) << one.error().message();
  ASSERT_EQ(one->size(), 3u);
  // Eight threads exceed the three conformers, so having more threads than work is covered too.
  // Each count starts from a rebuilt input.
  for (std::int32_t threads : {2, 8}) {
    UffOptInput threaded = uff_opt_input(kUffOptMolecule, 3);
    UffConformerOptimizationParams params;
    params.num_threads = threads;
    auto many = uff_optimize_all_conformers(threaded.topology, threaded.coordinates, threaded.valences,
                                            threaded.rings, params);
    ASSERT_TRUE(many.has_value());
    for (std::size_t c = 0; c < 3; ++c) {
      // Results follow storage order, whichever thread finishes first: ids 10, 11, 12.
      EXPECT_EQ((*many)[c].conformer_id, 10 + c);
      EXPECT_EQ((*many)[c].energy, (*one)[c].energy);
      EXPECT_EQ((*many)[c].status, (*one)[c].status);
      EXPECT_EQ(threaded.coordinates.conformers_3d[c].coordinates, serial.coordinates.conformers_3d[c].coordinates);
    }
  }
  UffConformerOptimizationParams zero;
  zero.num_threads = 0;
  EXPECT_EQ(uff_optimize_all_conformers(serial.topology, serial.coordinates, serial.valences, serial.rings, zero)
                .error()
                .message(),
            "source-backed automatic hardware count unavailable on linux; use an explicit positive thread "
            "count");
  // A conformer with a point fewer than the atoms.
  UffOptInput broken = uff_opt_input(kUffOptMolecule, 3);
  // The third conformer drops to 12 points against 13 atoms, so the error names index 2 and id 12.
  broken.coordinates.conformers_3d[2].coordinates.pop_back();
  auto refused = uff_optimize_all_conformers(broken.topology, broken.coordinates, broken.valences,
                                             broken.rings, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "CoordinateCount { input_index: 2, source: SerialCoordinateCountError { conformer_id: 12, "
            "atoms: 13, coordinates: 12 } }");
}

}  // namespace
}  // namespace tarvex::forcefield
