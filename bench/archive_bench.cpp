// The molecule archive over the drug set: writing the archive 2 bytes of
// every molecule and reading them back, for the molecules as read from SMILES
// (with their ring information, ring decomposition and valence cache) and
// with explicit hydrogens placed in a 3D conformer plus a 2D conformer.
// Reports molecules per second and the archive bytes per molecule and per
// atom. The set is the drug set of bench/drug_set.hpp (tests/data, or the
// path in the environment variable TARVEX_BENCH_SMILES).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "drug_molecules.hpp"
#include "archive/archive.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"
#include "model/property_value.hpp"

namespace {

using tarvex::ops::Molecule;


const std::vector<Molecule>& as_read() {
  static const std::vector<Molecule> set = tarvex::bench::drug_molecules();
  return set;
}

// A conformer of each dimension over every atom: hydrogens placed from a 3D
// spiral of the heavy atoms, the 2D rows a projection of the 3D ones.
const std::vector<Molecule>& with_conformers() {
  static const std::vector<Molecule> set = [] {
    std::vector<Molecule> out;
    for (const Molecule& m : as_read()) {
      auto coordinates = std::make_shared<tarvex::model::CoordinateBlock>(m.coordinates());
      tarvex::model::Conformer3D three_d;
      for (std::size_t i = 0; i < m.topology().atoms.size(); ++i) {
        const double t = static_cast<double>(i);
        three_d.coordinates.push_back({1.5 * std::cos(t), 1.5 * std::sin(t), 0.37 * t});
      }
      coordinates->conformers_3d.push_back(std::move(three_d));
      tarvex::ops::MoleculeBlocks blocks = *m.blocks();
      blocks.coordinates = coordinates;
      const Molecule placed(std::make_shared<const tarvex::ops::MoleculeBlocks>(std::move(blocks)));
      tarvex::core::AddHsParams params;
      params.add_coords = true;
      auto added = tarvex::ops::with_hydrogens_op(placed, params);
      if (!added) continue;
      auto both = std::make_shared<tarvex::model::CoordinateBlock>(added->coordinates());
      tarvex::model::Conformer2D two_d;
      for (const auto& p : both->conformers_3d.front().coordinates) {
        two_d.coordinates.push_back({p[0], p[1]});
      }
      both->conformers_2d.push_back(std::move(two_d));
      both->source_conformer_order = {1, 0};
      tarvex::ops::MoleculeBlocks final_blocks = *added->blocks();
      final_blocks.coordinates = both;
      out.emplace_back(std::make_shared<const tarvex::ops::MoleculeBlocks>(std::move(final_blocks)));
    }
    return out;
  }();
  return set;
}

// The same molecules without derived state and without computed properties
// (CIP ranks and the like): what a V2000 MOL block would carry.
const std::vector<Molecule>& bare() {
  static const std::vector<Molecule> set = [] {
    std::vector<Molecule> out;
    for (const Molecule& m : as_read()) {
      auto topology = std::make_shared<tarvex::model::TopologyBlock>(m.topology());
      const auto strip = [](tarvex::model::PropertyStore& store) {
        (void)tarvex::model::clear_computed_props(store);
        store.remove(tarvex::model::computed_props_key);
      };
      for (auto& atom : topology->atoms) strip(atom.body.props);
      for (auto& bond : topology->bonds) strip(bond.properties);
      auto properties = std::make_shared<tarvex::model::MoleculeProperties>(m.properties());
      strip(properties->props);
      tarvex::ops::MoleculeBlocks blocks = *m.blocks();
      blocks.topology = topology;
      blocks.properties = properties;
      blocks.derived = std::make_shared<const tarvex::ops::DerivedCache>();
      out.emplace_back(std::make_shared<const tarvex::ops::MoleculeBlocks>(std::move(blocks)));
    }
    return out;
  }();
  return set;
}

// The size of a V2000 MOL block estimated from the format: name line,
// program line (22 characters), empty comment line, counts line (39
// characters), 69 characters per atom line, 21 per bond line, "M  END"; each
// line with its newline.
double v2000_estimate(const Molecule& m) {
  return 1 + 23 + 1 + 40 + 70.0 * static_cast<double>(m.topology().atoms.size()) +
         22.0 * static_cast<double>(m.topology().bonds.size()) + 7;
}

void write_all(benchmark::State& state, const std::vector<Molecule>& set) {
  if (set.empty()) {
    state.SkipWithError("no molecules: set TARVEX_BENCH_SMILES");
    return;
  }
  std::size_t written = 0;
  std::size_t bytes = 0;
  std::size_t atoms = 0;
  double ratio = 0.0;
  for (const Molecule& m : set) {
    ratio += static_cast<double>(tarvex::archive::molecule_to_archive(m)->size()) / v2000_estimate(m);
  }
  for (auto _ : state) {
    for (const Molecule& m : set) {
      auto archive = tarvex::archive::molecule_to_archive(m);
      if (!archive) {
        state.SkipWithError(archive.error().message().c_str());
        return;
      }
      bytes += archive->size();
      atoms += m.topology().atoms.size();
      benchmark::DoNotOptimize(archive);
    }
    written += set.size();
  }
  state.counters["molecules/s"] =
      benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
  state.counters["bytes/molecule"] = static_cast<double>(bytes) / static_cast<double>(written);
  state.counters["bytes/atom"] = static_cast<double>(bytes) / static_cast<double>(atoms);
  state.counters["bytes/V2000"] = ratio / static_cast<double>(set.size());
}

void read_all(benchmark::State& state, const std::vector<Molecule>& set) {
  std::vector<std::vector<std::uint8_t>> archives;
  for (const Molecule& m : set) archives.push_back(*tarvex::archive::molecule_to_archive(m));
  if (archives.empty()) {
    state.SkipWithError("no molecules: set TARVEX_BENCH_SMILES");
    return;
  }
  std::size_t read = 0;
  for (auto _ : state) {
    for (const auto& archive : archives) {
      auto molecule = tarvex::archive::molecule_from_archive(archive);
      if (!molecule) {
        state.SkipWithError(molecule.error().message().c_str());
        return;
      }
      benchmark::DoNotOptimize(molecule);
    }
    read += archives.size();
  }
  state.counters["molecules/s"] =
      benchmark::Counter(static_cast<double>(read), benchmark::Counter::kIsRate);
}

void BM_WriteArchive(benchmark::State& state) { write_all(state, as_read()); }
void BM_ReadArchive(benchmark::State& state) { read_all(state, as_read()); }
void BM_WriteArchiveWithHydrogensAndConformers(benchmark::State& state) {
  write_all(state, with_conformers());
}
void BM_ReadArchiveWithHydrogensAndConformers(benchmark::State& state) {
  read_all(state, with_conformers());
}

void BM_WriteArchiveBare(benchmark::State& state) { write_all(state, bare()); }
void BM_ReadArchiveBare(benchmark::State& state) { read_all(state, bare()); }

BENCHMARK(BM_WriteArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadArchive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteArchiveWithHydrogensAndConformers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadArchiveWithHydrogensAndConformers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteArchiveBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadArchiveBare)->Unit(benchmark::kMillisecond);

}  // namespace


BENCHMARK_MAIN();
