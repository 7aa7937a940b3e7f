/*
 * Tests the MMFF evaluation and minimisation functions directly on a topology, conformers and
 * properties, along with thread counts, error texts and the search for torsion bonds. Several
 * tests start from a small water fixture whose conformers differ in bond length. Evaluation reads
 * a conformer and returns energy and gradient, while minimisation writes new coordinates into the
 * conformers it is given, so tests that compare before and after take copies first, and the one
 * that compares two runs builds two fixtures. A molecule without MMFF types is not an error: it
 * shows as an empty value or a status of -1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/interrupt.hpp"
#include "core/rings/ring_finding.hpp"
#include "forcefield/forcefield.hpp"
#include "ops/smiles_op.hpp"

namespace tarvex::forcefield {
namespace {

// Water with its hydrogens as atoms, and one or more bent conformers.
struct WaterFixture {
  model::TopologyBlock topology;
  std::vector<model::Conformer3D> conformers;
  model::MoleculeProperties properties;
};

// Atoms follow the SMILES order H, O, H, so row 1 is the oxygen, at the origin. Conformer c gets
// id 10 + c and longer bonds: c = 1 has id 11, a stretch of 0.1 and hydrogens at (1.2, 0.1, 0.0)
// and (-0.3, 1.1, 0.2). Ids differ from indexes so that a mix-up of the two shows.
WaterFixture water(std::size_t conformer_count) {
  smiles::SmilesParseParams params;
  params.remove_hs = false;
  auto molecule = ops::molecule_from_smiles("[H]O[H]", params);
  EXPECT_TRUE(molecule.has_value());
  WaterFixture out{molecule->topology(), {}, {}};
  for (std::size_t c = 0; c < conformer_count; ++c) {
    const double stretch = 0.1 * static_cast<double>(c);
    model::Conformer3D conformer;
    conformer.id = 10 + c;
    conformer.coordinates = {{1.1 + stretch, 0.1, 0.0}, {0.0, 0.0, 0.0}, {-0.3, 1.0 + stretch, 0.2}};
    out.conformers.push_back(std::move(conformer));
  }
  return out;
}

TEST(MmffOptimization, EnergyGradientLeavesTheMoleculeUnchanged) {
  WaterFixture w = water(2);
  const auto before = w.conformers;
  MmffEvaluationParams params;
  // Id 11 is the second conformer, at index 1; an index lookup would find nothing at 11.
  params.conformer_id = 11;
  auto result = mmff_energy_and_gradient(w.topology, w.conformers, w.properties, params, nullptr);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  ASSERT_TRUE(result->has_value());
  EXPECT_GT((*result)->energy, 0.0);
  // Three atoms with three axes each, in one flat list.
  EXPECT_EQ((*result)->gradient.size(), 9u);
  EXPECT_EQ(w.conformers, before);
  params.conformer_id = 99;
  auto missing = mmff_energy_and_gradient(w.topology, w.conformers, w.properties, params, nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "MMFF constructForceField requires a 3D conformer when conf_id=99");
  // Without an id the first conformer is taken, as the id 10 in the last message of this test
  // shows. When there are no conformers at all, the message prints the unset id as -1.
  params.conformer_id.reset();
  std::vector<model::Conformer3D> none;
  EXPECT_EQ(mmff_energy_and_gradient(w.topology, none, w.properties, params, nullptr).error().message(),
            "MMFF constructForceField requires a 3D conformer when conf_id=-1");
  w.conformers[0].coordinates[1][2] = std::numeric_limits<double>::quiet_NaN();
  auto nan = mmff_energy_and_gradient(w.topology, w.conformers, w.properties, params, nullptr);
  ASSERT_FALSE(nan.has_value());
  EXPECT_EQ(nan.error().variant_name(), "NonFiniteCoordinates");
  // Copying the second hydrogen's row over the oxygen's does two things: it removes the NaN set
  // above, which would otherwise be reported again, and it puts atoms 1 and 2 at one point.
  w.conformers[0].coordinates[1] = w.conformers[0].coordinates[2];
  auto coincident = mmff_energy_and_gradient(w.topology, w.conformers, w.properties, params, nullptr);
  ASSERT_FALSE(coincident.has_value());
  EXPECT_EQ(coincident.error().message(), "MMFF conformer 10 places atoms 1 and 2 at the same point");
}

// Finite coordinates far enough out overflow the terms: every entry point
// refuses the result instead of handing out NaN, and minimisation moves
// nothing.
TEST(MmffOptimization, OverflowingEnergiesAreErrors) {
  WaterFixture w = water(1);
  for (auto& row : w.conformers[0].coordinates) {
    // The coordinates stay finite at up to about 1.1e154, but squares of distances do not: for the
    // two hydrogens 1.4² + 0.9² + 0.2² = 2.81, and 2.81e308 is beyond the largest double, about
    // 1.8e308.
    for (double& value : row) value *= 1e154;
  }
  const auto before = w.conformers;
  auto energy = mmff_energy_and_gradient(w.topology, w.conformers, w.properties, {}, nullptr);
  ASSERT_FALSE(energy.has_value());
  EXPECT_EQ(energy.error().variant_name(), "Kernel");
  // Just the start is fixed here, not the number after it. The two minimisations below must then
  // repeat this whole message, which ties all three entry points to the same failure.
  EXPECT_TRUE(energy.error().message().starts_with("NonFiniteEnergy { energy: ")) << energy.error().message();
  model::TopologyBlock topology = w.topology;
  auto one = mmff_optimize_conformer(topology, w.conformers, w.properties, {}, nullptr);
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error().message(), energy.error().message());
  EXPECT_EQ(w.conformers, before);
  topology = w.topology;
  auto all = mmff_optimize_all_conformers(topology, w.conformers, w.properties, {}, nullptr);
  ASSERT_FALSE(all.has_value());
  // The form for all conformers wraps the same cause with the index and the id of the conformer
  // that failed.
  EXPECT_EQ(all.error().message(), "Optimization { input_index: 0, conformer_id: 10, source: Minimize(" +
                                       energy.error().message() + ") }");
  EXPECT_EQ(w.conformers, before);
}

// A 10,000-atom chain: its energy and gradient are evaluated (the pair
// list found through the grid, the distances without a cache), while
// minimisation, whose inverse Hessian is dense, refuses it at once with
// its limit and its memory.
TEST(MmffOptimization, LargeMoleculesAreEvaluatedAndOnlyMinimisationIsRefused) {
  smiles::SmilesParseParams params;
  auto chain = ops::molecule_from_smiles(std::string(10000, 'C'), params);
  ASSERT_TRUE(chain.has_value());
  std::vector<model::Conformer3D> conformers(1);
  for (std::size_t a = 0; a < chain->topology().atoms.size(); ++a) {
    // A zigzag along x: even atoms lie at y = 0 and odd ones at 0.3, so shifting the chain by two
    // atoms maps its inner part onto itself.
    conformers[0].coordinates.push_back({1.5 * static_cast<double>(a), 0.3 * static_cast<double>(a % 2), 0.0});
  }
  model::MoleculeProperties properties;
  MmffEvaluationParams evaluation;
  // At a spacing of 1.5 a cut-off of 8.0 reaches five carbons each way (7.5, then 9.0), so the
  // pairs grow with the length of the chain. Without a cut-off there would be about 50 million.
  evaluation.non_bonded_threshold = 8.0;
  auto energy = mmff_energy_and_gradient(chain->topology(), conformers, properties, evaluation, nullptr);
  ASSERT_TRUE(energy.has_value()) << energy.error().message();
  ASSERT_TRUE(energy->has_value());
  EXPECT_TRUE(std::isfinite((*energy)->energy));
  EXPECT_EQ((*energy)->gradient.size(), 30000u);
  // Away from the chain's ends every carbon sees the same neighbours, so
  // its gradient is that of its twin 1000 carbons along.
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Atom a owns entries 3a to 3a + 2. Both 4000 and 5000 are even and so sit on the same side of
    // the zigzag; an odd twin would have its y component mirrored. The tolerance absorbs rounding,
    // as the two lie at x = 6000 and x = 7500.
    EXPECT_NEAR((*energy)->gradient[3 * 4000 + axis], (*energy)->gradient[3 * 5000 + axis], 1e-9);
  }

  model::TopologyBlock topology = chain->topology();
  auto all = mmff_optimize_all_conformers(topology, conformers, properties, {}, nullptr);
  ASSERT_FALSE(all.has_value());
  // The sizes work out at four bytes for each entry of a square matrix over 3N coordinates: 6144²
  // gives 151 MB and 30000² gives 3600 MB. The limit concerns the molecule, so the error names no
  // conformer, unlike a failure inside one minimisation.
  EXPECT_EQ(all.error().message(),
            "MMFF minimisation holds at most 2048 atoms, as its dense inverse Hessian takes 151 MB there; "
            "the molecule has 10000 atoms (3600 MB)");
  topology = chain->topology();
  auto one = mmff_optimize_conformer(topology, conformers, properties, {}, nullptr);
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error().variant_name(), "TooManyAtoms");
}

TEST(MmffOptimization, MinimisationLowersTheEnergyAndConverges) {
  WaterFixture w = water(1);
  MmffEvaluationParams evaluation;
  // Must be taken before the minimisation, which overwrites the conformer it is measured on.
  const double before =
      (*mmff_energy_and_gradient(w.topology, w.conformers, w.properties, evaluation, nullptr))->energy;
  MmffOptimizationParams params;
  auto result = mmff_optimize_conformer(w.topology, w.conformers, w.properties, params, nullptr);
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(result->status, 0);
  const double after =
      (*mmff_energy_and_gradient(w.topology, w.conformers, w.properties, evaluation, nullptr))->energy;
  EXPECT_LT(after, before);
  const auto& xyz = w.conformers[0].coordinates;
  // Atoms 0 and 1 are a hydrogen and the oxygen. Their distance starts at sqrt(1.1² + 0.1²), about
  // 1.105, so reaching 0.969 takes a real move and not just a status of 0.
  const double oh = std::hypot(xyz[0][0] - xyz[1][0], xyz[0][1] - xyz[1][1], xyz[0][2] - xyz[1][2]);
  EXPECT_NEAR(oh, 0.969, 0.01);  // the O-H reference length of water's types

  WaterFixture still = water(1);
  // No iterations allowed means no step taken: the call still succeeds, with status 1 for not
  // converged, and the coordinates stay exactly equal.
  params.max_iterations = 0;
  const auto unchanged = still.conformers;
  auto stopped = mmff_optimize_conformer(still.topology, still.conformers, still.properties, params, nullptr);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->status, 1);
  EXPECT_EQ(still.conformers, unchanged);
}

// A Ctrl-C fails both minimisations with the minimiser's Interrupted: the
// one-conformer form leaves the conformer as it was.
TEST(MmffOptimization, AnInterruptFailsTheMinimisations) {
  const InterruptScope scope;
  // The request stays pending through the whole test: no minimisation uses it up, so each later
  // one must fail as well.
  request_interrupt();
  WaterFixture one = water(1);
  const auto unchanged = one.conformers;
  auto single = mmff_optimize_conformer(one.topology, one.conformers, one.properties, {}, nullptr);
  ASSERT_FALSE(single.has_value());
  EXPECT_EQ(single.error().message(), "Interrupted");
  EXPECT_EQ(one.conformers, unchanged);
  // Serial and threaded runs must name the same conformer, the first, whichever thread notices the
  // interrupt first.
  for (const std::int32_t threads : {1, 3}) {
    WaterFixture w = water(4);
    MmffConformerOptimizationParams params;
    params.num_threads = threads;
    auto all = mmff_optimize_all_conformers(w.topology, w.conformers, w.properties, params, nullptr);
    ASSERT_FALSE(all.has_value()) << threads;
    EXPECT_EQ(all.error().message(),
              "Optimization { input_index: 0, conformer_id: 10, source: Minimize(Interrupted) }");
  }
}

TEST(MmffOptimization, AllConformersAgreeAcrossThreadCounts) {
  WaterFixture serial = water(5);
  WaterFixture threaded = water(5);
  MmffConformerOptimizationParams params;
  auto one = mmff_optimize_all_conformers(serial.topology, serial.conformers, serial.properties, params,
                                          nullptr);
  params.num_threads = 3;
  auto three = mmff_optimize_all_conformers(threaded.topology, threaded.conformers,
                                            threaded.properties, params, nullptr);
  ASSERT_TRUE(one.has_value() && three.has_value());
  ASSERT_EQ(one->results.size(), 5u);
  for (std::size_t c = 0; c < 5; ++c) {
    // Compared without a tolerance: the number of threads may change who minimises a conformer,
    // but not a single bit of the result.
    EXPECT_EQ(one->results[c].energy, three->results[c].energy) << c;
    EXPECT_EQ(one->results[c].status, three->results[c].status);
    EXPECT_EQ(serial.conformers[c].coordinates, threaded.conformers[c].coordinates);
  }
  // A negative count has to be negated to be used, and -2147483648 has no positive counterpart in
  // 32 bits, so it is refused.
  params.num_threads = std::numeric_limits<std::int32_t>::min();
  WaterFixture w = water(1);
  EXPECT_EQ(mmff_optimize_all_conformers(w.topology, w.conformers, w.properties, params, nullptr)
                .error()
                .message(),
            "UndefinedSignedNegation");
}

TEST(MmffOptimization, ThreadCountsAndUntypedMolecules) {
  // With 8 threads available, 0 takes them all, a negative count leaves that many free (8 - 3 = 5)
  // but never goes below one (8 - 20 gives 1), and a positive count is taken as it is.
  const struct {
    std::int32_t requested;
    std::uint32_t threads;
  } cases[] = {{0, 8}, {-3, 5}, {-20, 1}, {4, 4}};
  for (const auto& c : cases) EXPECT_EQ(*mmff_thread_count(c.requested, 8), c.threads) << c.requested;

  smiles::SmilesParseParams smiles_params;
  // Boron has no MMFF atom type. Its hydrogens stay implicit, so the molecule has one atom and
  // each conformer needs one row.
  auto boron = ops::molecule_from_smiles("B", smiles_params);
  model::TopologyBlock topology = boron->topology();
  std::vector<model::Conformer3D> conformers(2);
  conformers[0].coordinates = {{0.0, 0.0, 0.0}};
  conformers[1].coordinates = {{1.0, 0.0, 0.0}};
  model::MoleculeProperties properties;
  auto energy = mmff_energy_and_gradient(topology, conformers, properties, {}, nullptr);
  ASSERT_TRUE(energy.has_value());
  EXPECT_FALSE(energy->has_value());
  auto single = mmff_optimize_conformer(topology, conformers, properties, {}, nullptr);
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->status, -1);
  auto all = mmff_optimize_all_conformers(topology, conformers, properties, {}, nullptr);
  ASSERT_TRUE(all.has_value());
  for (const ConformerResult& r : all->results) {
    // Here -1.0 is a marker that goes with status -1, not an energy.
    EXPECT_EQ(r.energy, -1.0);
    EXPECT_EQ(r.status, -1);
  }
}

TEST(MmffOptimization, ErrorTexts) {
  EXPECT_EQ(OptimizationPhaseError(OptimizationPhaseError::Minimize{KernelError::OptimizerBadDirection{}})
                .message(),
            "Minimize(OptimizerBadDirection)");
  // Minimize keeps the kernel error as its source, whereas the setup wrappers below show the inner
  // text as their own and offer only the inner error's source.
  const OptimizationPhaseError phase = OptimizationPhaseError::Minimize{KernelError::OptimizerBadTolerance{}};
  ASSERT_NE(phase.source(), nullptr);
  EXPECT_EQ(phase.source()->message(), "OptimizerBadTolerance");
  EXPECT_EQ(MmffSetupError(MmffSetupError::InvalidConformerId{-2}).message(),
            "MMFF constructForceField conf_id must be >= -1, got -2");
  // Three layers deep, yet the text is that of the innermost error alone, and there is no source
  // because the innermost has none.
  const MmffOptimizationError typing = MmffOptimizationError::Setup{MmffSetupError::MolProperties{
      MmffPropertiesError::AtomTypePropertiesMissing{3}}};
  EXPECT_EQ(typing.message(), "MMFF atom type 3 has no property row");
  EXPECT_EQ(typing.source(), nullptr);
  EXPECT_EQ(MultiConformerOptimizationError(MultiConformerOptimizationError::ResultCapacity{3, 2}).message(),
            "ResultCapacity(SerialResultCapacityError { conformers: 3, result_slots: 2 })");
  EXPECT_EQ(MmffSetupError(MmffSetupError::ForceFieldKernel{KernelError::NoPoints{}}).message(), "NoPoints");
  EXPECT_EQ(MmffSetupError(MmffSetupError::ForceFieldKernel{KernelError::NoPoints{}}).source(), nullptr);

  // The wrapper variants show the wrapped error's text and pass on its
  // source, so that no cause appears twice.
  const errors::CoreOperationError split = errors::CoreOperationError::InvalidTopology{
      model::TopologyError::AtomIdMismatch{1, model::AtomId{3}}};
  const struct {
    MmffSetupError error;
    // A reference to the base lets rows hold different error types. The last row binds a
    // temporary, which brace initialisation of the aggregate keeps alive as long as the array;
    // building the row through a constructor call would not.
    const Error& inner;
  } wrappers[] = {
      {MmffSetupError::Components{split}, split},
      {MmffSetupError::Fragment{FragmentMappingError::Split{split}}, split},
      {MmffSetupError::TorsionBondQuery{TorsionBondQueryError::MissingMatchedBond{4, 9}},
       TorsionBondQueryError(TorsionBondQueryError::MissingMatchedBond{4, 9})},
  };
  for (const auto& w : wrappers) {
    EXPECT_EQ(w.error.message(), w.inner.message());
    // Compares whether a source exists, not which one it is.
    EXPECT_EQ(w.error.source() == nullptr, w.inner.source() == nullptr) << w.error.message();
  }
  EXPECT_EQ(TorsionBondQueryError(TorsionBondQueryError::MissingMatchedBond{4, 9}).message(),
            "torsion-bond query matched atoms 4 and 9, which no bond joins");
  EXPECT_EQ(FragmentMappingError(FragmentMappingError::AtomUnlisted{5}).message(),
            "atom 5 is listed by no fragment");
}

// The central bonds of torsions: bonds between atoms with more than one
// neighbour, neither in a triple bond, each once.
TEST(MmffOptimization, TorsionBondQueryCases) {
  // In the fourth case, ethanol, the O-C and C-C bonds count, as the oxygen has its hydrogen for a
  // second neighbour. In the third the outer C-C bonds are single but touch a carbon of the triple
  // bond, so none remain. The three-membered ring gives each of its bonds once.
  const struct {
    const char* smiles;
    std::size_t bonds;
  } cases[] = {
      {"[H]C([H])([H])C([H])([H])[H]", 1},  // the C-C bond, no C-H bond
      {"[H]C#C[H]", 0},
      {"[H]C([H])([H])C#CC([H])([H])[H]", 0},
      {"[H]OC([H])([H])C([H])([H])[H]", 2},
      {"[H]C1([H])C([H])([H])C1([H])[H]", 3},
      {"[Na+].[Cl-]", 0},
  };
  smiles::SmilesParseParams params;
  // Hydrogens must be atoms here because they count as neighbours: without them each carbon of
  // ethane would have one neighbour and its bond would not match.
  params.remove_hs = false;
  for (const auto& c : cases) {
    auto molecule = ops::molecule_from_smiles(c.smiles, params);
    ASSERT_TRUE(molecule.has_value()) << c.smiles;
    const model::TopologyBlock& topology = molecule->topology();
    auto rings = core::new_sssr_ring_info(core::ring_graph_view(topology));
    auto valences = core::assign_valences(topology.atoms, topology.bonds, topology.adjacency, true);
    ASSERT_TRUE(rings.has_value() && valences.has_value()) << c.smiles;
    auto matches = torsion_bond_matches(topology, *rings, *valences);
    ASSERT_TRUE(matches.has_value()) << matches.error().message();
    EXPECT_EQ(matches->size(), c.bonds) << c.smiles;
    for (const auto& [a, b] : *matches) {
      // The count alone could be right with the wrong bonds, so both ends of each match are
      // checked too.
      EXPECT_GT(model::adjacency_neighbors(topology.adjacency, a).size(), 1u);
      EXPECT_GT(model::adjacency_neighbors(topology.adjacency, b).size(), 1u);
    }
  }
}

}  // namespace
}  // namespace tarvex::forcefield
