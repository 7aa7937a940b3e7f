// Stereo constraints of embedding and the failure counters of a run.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "conformers/conformers.hpp"
#include "core/rings/ring_finding.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::conformers {
namespace {

// Uses EXPECT because the fatal ASSERT macros need a function returning void. When parsing fails,
// the test is marked failed and an empty topology is returned.
model::TopologyBlock constraint_topology(const std::string& smiles) {
  auto molecule = ops::molecule_from_smiles(smiles, {});
  EXPECT_TRUE(molecule.has_value()) << smiles;
  return molecule ? molecule->topology() : model::TopologyBlock{};
}

core::RingInfo constraint_rings(const model::TopologyBlock& topology) {
  auto rings = core::new_symm_sssr_ring_info(core::ring_graph_view(topology), false);
  EXPECT_TRUE(rings.has_value());
  return rings ? std::move(*rings) : core::RingInfo{};
}

// Collects with computed ring information and no fixed atoms; the cases that vary either one call
// collect_chiral_centres directly.
CentreConstraints centres_of(const std::string& smiles) {
  const auto topology = constraint_topology(smiles);
  auto found = collect_chiral_centres(topology, constraint_rings(topology), nullptr);
  EXPECT_TRUE(found.has_value()) << smiles;
  return found ? *found : CentreConstraints{};
}

TEST(StereoConstraints, ChiralSetsAndTetrahedralCentres) {
  // Four explicit neighbours, counter-clockwise: [5, 100].
  auto ccw = centres_of("F[C@](Cl)(Br)I");
  ASSERT_EQ(ccw.chiral_sets.size(), 1u);
  EXPECT_EQ(*ccw.chiral_sets[0], (ChiralSet{1, 0, 2, 3, 4, 5.0, 100.0, 0}));
  // Three neighbours (implicit hydrogen), clockwise: the centre is the fourth point.
  auto cw = centres_of("F[C@@H](Cl)Br");
  ASSERT_EQ(cw.chiral_sets.size(), 1u);
  // The clockwise tag puts the window on the negative side. With three neighbours the bound
  // nearest zero is 2 in size, not 5.
  EXPECT_EQ(*cw.chiral_sets[0], (ChiralSet{1, 0, 2, 3, 1, -100.0, -2.0, 0}));
  EXPECT_TRUE(cw.tetrahedral_centres.empty());

  struct Case {
    const char* smiles;
    std::size_t centres;
    std::uint64_t flags;
  };
  // The counted atoms have four explicit neighbours and belong to more than one ring. In the
  // decalin that is atom 1 only, as the other bridgehead, atom 6, has three neighbours. In the
  // fused cyclobutanes both fusion atoms, 1 and 4, carry a methyl, so there are two.
  const Case cases[] = {
      {"CC1(C)CCCCC1", 0, 0},         // one ring only
      {"CC12CCCCC1CCCC2", 1, 0},      // decalin bridgehead with a methyl
      {"CC1(C)CC1", 0, 0},            // cyclopropane
      {"CC12CCC1(C)CC2", 2, 1},       // two fused cyclobutanes: strained
      {"CC(C)(C)C", 0, 0},            // acyclic
  };
  for (const auto& c : cases) {
    const auto found = centres_of(c.smiles);
    // None of these SMILES has a chiral tag, so no set with a volume window may appear.
    EXPECT_TRUE(found.chiral_sets.empty()) << c.smiles;
    ASSERT_EQ(found.tetrahedral_centres.size(), c.centres) << c.smiles;
    for (const auto& set : found.tetrahedral_centres) {
      // Equal zero bounds mean that these records carry no handedness; they only name the points
      // of a centre.
      EXPECT_EQ(set->lower_volume_bound, 0.0);
      EXPECT_EQ(set->upper_volume_bound, 0.0);
      EXPECT_EQ(set->flags, c.flags) << c.smiles;
    }
  }
  // A fixed atom needs no centre check; without ring information every
  // four-coordinate carbon is checked.
  const auto decalin = constraint_topology("CC12CCCCC1CCCC2");
  // Atom 1 is the very bridgehead that was counted in the table above.
  const CoordinateMap fixed{{1, {0, 0, 0}}};
  EXPECT_TRUE(collect_chiral_centres(decalin, constraint_rings(decalin), &fixed)
                  ->tetrahedral_centres.empty());
  // The same molecule gave no centre in the table, where its ring information was computed and
  // showed no rings. An empty RingInfo is therefore not the same as a molecule without rings.
  EXPECT_EQ(collect_chiral_centres(constraint_topology("CC(C)(C)C"), core::RingInfo{}, nullptr)
                ->tetrahedral_centres.size(),
            1u);

  auto chain = constraint_topology("CCC");
  // The tag is set by hand on a carbon with only two neighbours. Such a centre is an error and is
  // not silently dropped.
  chain.atoms[1].body.chiral_tag = model::ChiralTag::TetrahedralCw;
  const auto refused = collect_chiral_centres(chain, constraint_rings(chain), nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "Cannot be a chiral center");
}

TEST(StereoConstraints, AtropisomerAxes) {
  auto axis = constraint_topology("CC(C)C(C)C");
  // Bond 2 joins atoms 1 and 3, each with two further neighbours: 0 and 2 on one side, 4 and 5 on
  // the other.
  axis.bonds[2].stereo = model::BondStereo::AtropCcw;  // atoms 1-3
  ChiralSetList sets;
  auto ignored = collect_atropisomer_sets(axis, sets);
  ASSERT_TRUE(ignored.has_value()) << ignored.error().message();
  EXPECT_TRUE(ignored->empty());
  ASSERT_EQ(sets.size(), 1u);
  // The begin atom of the axis stands as centre, followed by the two substituents of each end. The
  // counter-clockwise axis takes the negative window, unlike the counter-clockwise tetrahedral
  // centre above.
  EXPECT_EQ(*sets[0], (ChiralSet{1, 0, 2, 4, 5, -100.0, -1.0, 0}));

  auto thin = constraint_topology("CCCC");
  thin.bonds[1].stereo = model::BondStereo::AtropCw;
  // Emptied so that the check below speaks only of the second call.
  sets.clear();
  ignored = collect_atropisomer_sets(thin, sets);
  ASSERT_TRUE(ignored.has_value());
  // Each end of the axis has a single substituent, too few for a set of four. The call still
  // succeeds and reports the bond in the returned list.
  EXPECT_EQ(*ignored, (std::vector<std::uint64_t>{1}));
  EXPECT_TRUE(sets.empty());

  auto bare = constraint_topology("CC");
  bare.bonds[0].stereo = model::BondStereo::AtropCw;
  // With no substituent at either end the result is an error, not an entry in the ignored list.
  EXPECT_EQ(collect_atropisomer_sets(bare, sets).error().message(),
            "Atropisomer bond has no exo substituents");
}

TEST(StereoConstraints, DoubleBondTriplesAndStereo) {
  // The made-up triple shows that the outputs are replaced, not appended to: it must be gone after
  // the first call. The same two vectors serve the calls that follow.
  std::vector<LinearTriple> triples{LinearTriple{{9, 9, 9}}};
  std::vector<StereoDoubleBond> stereo;
  // The allene centre's neighbours are both double-bonded: no triple there.
  ASSERT_TRUE(collect_double_bond_constraints(constraint_topology("CC=C=C"), triples, stereo,
                                              nullptr)
                  .has_value());
  EXPECT_EQ(triples, (std::vector<LinearTriple>{LinearTriple{{0, 1, 2}}}));
  EXPECT_TRUE(stereo.empty());

  const auto butene = constraint_topology("C/C=C\\C");
  ASSERT_TRUE(collect_double_bond_constraints(butene, triples, stereo, nullptr).has_value());
  // Each end of the double bond gives one triple, read from the single-bonded neighbour inwards:
  // 0-1-2 and 3-2-1.
  EXPECT_EQ(triples, (std::vector<LinearTriple>{LinearTriple{{0, 1, 2}}, LinearTriple{{3, 2, 1}}}));
  ASSERT_EQ(stereo.size(), 1u);
  EXPECT_EQ(stereo[0].atoms, (std::array<std::uint64_t, 4>{0, 1, 2, 3}));
  // Cis gives -1 and trans, below, +1, the same meaning the sign has in check_double_bond_stereo.
  EXPECT_EQ(stereo[0].sign, -1);
  ASSERT_TRUE(collect_double_bond_constraints(constraint_topology("C/C=C/C"), triples, stereo,
                                              nullptr)
                  .has_value());
  ASSERT_EQ(stereo.size(), 1u);
  EXPECT_EQ(stereo[0].sign, 1);

  // Both stereo atoms fixed: the dihedral is given, the triples stay.
  const CoordinateMap fixed{{0, {0, 0, 0}}, {3, {1, 1, 0}}};
  ASSERT_TRUE(collect_double_bond_constraints(butene, triples, stereo, &fixed).has_value());
  EXPECT_TRUE(stereo.empty());
  EXPECT_EQ(triples.size(), 2u);

  auto broken = butene;
  // The bond keeps its stereo label but loses the two atoms that define it, which must be
  // reported.
  broken.bonds[1].stereo_atoms = {};
  EXPECT_EQ(collect_double_bond_constraints(broken, triples, stereo, nullptr).error().message(),
            "stereo double bond requires two controlling atoms");
}

TEST(EmbedFailureTracker, CountsOnlyWhenTrackingAndRefusesUnknownCounters) {
  EmbedFailureTracker tracker;
  // Index 40 is accepted even though the tracker has no counters yet.
  ASSERT_TRUE(record_embed_failure(false, tracker, 40).has_value());  // off: nothing checked
  EXPECT_EQ(record_embed_failure(true, tracker, 0).error().message(),
            "embedding failure vector is not initialized");
  tracker.counters.assign(kEmbedFailureCounterCount, 0);
  // An index past the end gets the same message as an empty vector.
  EXPECT_EQ(record_embed_failure(true, tracker, 15).error().message(),
            "embedding failure vector is not initialized");
  // Lanes count concurrently without losing a failure.
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < 4; ++lane) {
    // The lane number is captured by value because the loop variable changes while the threads
    // run. The tracker is shared by reference and must outlive them, which the joins below ensure.
    lanes.emplace_back([&tracker, lane] {
      for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(record_embed_failure(true, tracker, static_cast<std::size_t>(lane)).has_value());
      }
    });
  }
  for (auto& lane : lanes) lane.join();
  EXPECT_EQ(tracker.counters[0] + tracker.counters[1] + tracker.counters[2] + tracker.counters[3],
            2000u);
  // Lane n writes only counter n, so each holds 500 and the four add up to 2000.
  EXPECT_EQ(tracker.counters[3], 500u);

  // Index 1 counted without trouble above; it now fails only because the lock is marked broken.
  tracker.lock.mark_broken();
  EXPECT_EQ(record_embed_failure(true, tracker, 1).error().message(),
            "embedding failure progress mutex poisoned");

  EmbedParams params;
  params.failures.assign(kEmbedFailureCounterCount, 0);
  ASSERT_TRUE(record_timeout_failure(params).has_value());
  // With tracking off the call succeeds and leaves the timeout counter, entry 11, untouched.
  EXPECT_EQ(params.failures[11], 0u);  // not tracking
  params.track_failures = true;
  ASSERT_TRUE(record_timeout_failure(params).has_value());
  EXPECT_EQ(params.failures[11], 1u);
  // The timeout is counted in place, so the vector must not grow.
  EXPECT_EQ(params.failures.size(), kEmbedFailureCounterCount);
}

}  // namespace
}  // namespace tarvex::conformers
