// Hydrogen handling speed: molecules per second for adding hydrogens (with
// and without 3D placement), for removing them, and for the round trip, over
// small drug-like skeletons built from rows.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "core/hydrogens/hydrogens.hpp"
#include "test_molecules.hpp"

namespace {

namespace core = tarvex::core;
namespace model = tarvex::model;

// Both strings are space-separated. Bond ends are zero-based positions in the atom list, so in
// toluene "0-1" ties the methyl carbon to ring atom 1 and "6:1" closes the ring. Reordering atoms
// means renumbering the bonds.
struct Sample {
  std::string_view atoms;
  std::string_view bonds;
};

// Ethanol, toluene, alanine, caffeine-like purine, cyclohexane, ibuprofen-like.
constexpr Sample kSamples[] = {
    {"C C O", "0-1 1-2"},
    {"C c c c c c c", "0-1 1:2 2:3 3:4 4:5 5:6 6:1"},
    {"N C C O O C", "0-1 1-2 2=3 2-4 1-5"},
    {"C n c n c c c n c n C O O C",
     "0-1 1:2 2:3 3:4 4:5 5:6 6:1 4:7 7:8 8:9 9:5 9-10 6-11 2-12 3-13"},
    {"C C C C C C", "0-1 1-2 2-3 3-4 4-5 5-0"},
    {"C C C c c c c c c C C C O O",
     "0-1 1-2 1-3 3:4 4:5 5:6 6:7 7:8 8:3 6-9 9-10 9-11 11=12 11-13"},
};

// The coordinate block holds either no conformer or a single one with a position for each atom of
// the topology.
struct Prepared {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
};

std::vector<Prepared> samples(bool with_conformer) {
  std::vector<Prepared> out;
  for (const Sample& sample : kSamples) {
    auto rows = core_test::rows(sample.atoms, sample.bonds);
    // The aromatic flag alone picks the hybridization, and this has to happen before the rows are
    // moved into the topology below.
    for (auto& atom : rows.atoms) {
      atom.body.hybridization =
          atom.body.is_aromatic ? model::Hybridization::Sp2 : model::Hybridization::Sp3;
    }
    Prepared prepared{core_test::topology(std::move(rows)), {}};
    if (with_conformer) {
      model::Conformer3D conformer;
      // Made-up positions: atom 1 lands at (1.4, 0.7, 0.3), atom 2 at (2.8, 0, 0.6), atom 3 at
      // (4.2, 0.7, 0). The growing x keeps atoms from coinciding, while y and z keep them off one
      // straight line.
      for (std::size_t i = 0; i < prepared.topology.atoms.size(); ++i) {
        conformer.coordinates.push_back(
            {1.4 * static_cast<double>(i), 0.7 * (i % 2), 0.3 * (i % 3)});
      }
      prepared.coordinates.conformers_3d.push_back(std::move(conformer));
    }
    out.push_back(std::move(prepared));
  }
  return out;
}

void BM_AddHydrogens(benchmark::State& state) {
  const bool coords = state.range(0) != 0;
  const std::vector<Prepared> set = samples(coords);
  // The same argument decides whether the samples carry a conformer, so coordinates are requested
  // only where the heavy atoms have positions.
  const core::AddHsParams params{.add_coords = coords};
  for (auto _ : state) {
    for (const Prepared& molecule : set) {
      auto added =
          core::add_hydrogens_with_valences(molecule.topology, molecule.coordinates, {}, params);
      benchmark::DoNotOptimize(added);
    }
  }
  // Each iteration handles the whole set, so 1000 iterations over six samples count as 6000
  // molecules before the division by time.
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * set.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddHydrogens)->Arg(0)->Arg(1);

void BM_RemoveHydrogens(benchmark::State& state) {
  std::vector<Prepared> set;
  // Hydrogens are added before the timed loop, so only their removal is measured, on topologies
  // without conformers.
  for (const Prepared& molecule : samples(false)) {
    auto added = core::add_hydrogens_with_valences(molecule.topology, {}, {}, {});
    set.push_back({std::move(added->topology), {}});
  }
  for (auto _ : state) {
    for (const Prepared& molecule : set) {
      auto removed =
          core::remove_hydrogens(molecule.topology, molecule.coordinates, {}, {}, nullptr);
      benchmark::DoNotOptimize(removed);
    }
  }
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * set.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RemoveHydrogens);

void BM_AddRemoveRoundTrip(benchmark::State& state) {
  const std::vector<Prepared> set = samples(true);
  const core::AddHsParams params{.add_coords = true};
  for (auto _ : state) {
    for (const Prepared& molecule : set) {
      auto added =
          core::add_hydrogens_with_valences(molecule.topology, molecule.coordinates, {}, params);
      // Removal takes the coordinates and properties that the addition produced, so its cost here
      // includes a conformer, unlike in BM_RemoveHydrogens.
      auto removed = core::remove_hydrogens(added->topology, added->coordinates, added->properties,
                                            {}, nullptr);
      benchmark::DoNotOptimize(removed);
    }
  }
  // An addition and its removal count together as one molecule.
  state.counters["molecules/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * set.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AddRemoveRoundTrip);

}  // namespace

BENCHMARK_MAIN();
