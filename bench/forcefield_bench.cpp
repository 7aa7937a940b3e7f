// MMFF94 throughput. Reports molecules per second on one thread, and the
// speed-up of multi-conformer minimisation over worker threads.
//
// Inputs: the MMFF94 validation suite (mmff94_validation/MMFF94_hypervalent.mol2,
// 761 structures with hydrogens and 3D coordinates) and the drug set
// (drugbank_7236.smi) made 3D by a fixture of this file: hydrogens added,
// 2D layout, and each atom lifted off the plane by 0.3 sin(index) angstrom.
//
//   BM_SetupEnergy/<set>     typing and charges, force-field setup, one energy
//   BM_Minimize200/<set>     the same and 200 BFGS iterations at most
//   BM_Conformers/<threads>  64 conformers of one drug-sized molecule
//                            minimised (200 iterations) on 1 to 8 threads
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "forcefield/forcefield.hpp"
#include "ops/coords2d_op.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/molfile_op.hpp"
#include "ops/smiles_op.hpp"

namespace {

using namespace tarvex;

struct BenchMolecule {
  model::TopologyBlock topology;
  std::vector<double> xyz;
};

std::filesystem::path bench_shared_file(const std::string& name) {
  std::vector<std::filesystem::path> folders;
  if (const char* env = std::getenv("TARVEX_SHARED_DATA")) folders.emplace_back(env);
  folders.emplace_back(TARVEX_SHARED_DATA_DIR);
  folders.emplace_back("/work/shared/data");
  for (const auto& folder : folders) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(folder / name, ignored)) return folder / name;
  }
  return {};
}

const std::vector<BenchMolecule>& suite_molecules() {
  static const std::vector<BenchMolecule> out = [] {
    std::vector<BenchMolecule> read;
    std::ifstream in(bench_shared_file("mmff94_validation/MMFF94_hypervalent.mol2"));
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string all = buffer.str();
    const std::string marker = "@<TRIPOS>MOLECULE";
    molfile::Mol2ReadParams params;
    params.remove_hs = false;
    for (std::size_t at = all.find(marker); at != std::string::npos;) {
      const std::size_t next = all.find(marker, at + 1);
      auto molecule = ops::molecule_from_mol2_text(
          all.substr(at, next == std::string::npos ? std::string::npos : next - at), params);
      at = next;
      if (!molecule || molecule->coordinates().conformers_3d.empty()) continue;
      BenchMolecule m{molecule->topology(), {}};
      for (const auto& row : molecule->coordinates().conformers_3d.front().coordinates) {
        m.xyz.insert(m.xyz.end(), row.begin(), row.end());
      }
      read.push_back(std::move(m));
    }
    return read;
  }();
  return out;
}

const std::vector<BenchMolecule>& drug_molecules() {
  static const std::vector<BenchMolecule> out = [] {
    std::vector<BenchMolecule> read;
    std::ifstream in(bench_shared_file("drugbank_7236.smi"));
    std::string line;
    core::AddHsParams hydrogens;
    while (std::getline(in, line)) {
      auto molecule = ops::molecule_from_smiles(line.substr(0, line.find('\t')), {});
      if (!molecule) continue;
      auto with_h = ops::with_hydrogens_op(*molecule, hydrogens);
      if (!with_h) continue;
      auto laid_out = ops::with_2d_coordinates_op(*with_h);
      if (!laid_out || laid_out->coordinates().conformers_2d.empty()) continue;
      BenchMolecule m{laid_out->topology(), {}};
      const auto& rows = laid_out->coordinates().conformers_2d.front().coordinates;
      for (std::size_t a = 0; a < rows.size(); ++a) {
        m.xyz.insert(m.xyz.end(), {rows[a][0], rows[a][1], 0.3 * std::sin(static_cast<double>(a))});
      }
      read.push_back(std::move(m));
    }
    return read;
  }();
  return out;
}

const std::vector<BenchMolecule>& bench_set(std::int64_t which) {
  return which == 0 ? suite_molecules() : drug_molecules();
}

// Types, builds and evaluates (and minimises when asked) every molecule.
void run_mmff(benchmark::State& state, std::uint32_t iterations) {
  const auto& molecules = bench_set(state.range(0));
  if (molecules.empty()) {
    state.SkipWithError("no molecules found");
    return;
  }
  std::size_t done = 0;
  std::size_t typed = 0;
  for (auto _ : state) {
    for (const BenchMolecule& m : molecules) {
      auto properties = forcefield::mmff_mol_properties(m.topology, false, "MMFF94", nullptr);
      if (!properties || !properties->is_valid) continue;
      std::vector<double> xyz = m.xyz;
      auto field = forcefield::build_mmff_force_field(*properties, forcefield::points_over(xyz), 100.0,
                                                      true);
      if (!field) continue;
      if (iterations == 0) {
        benchmark::DoNotOptimize(forcefield::force_field_calc_energy(*field));
      } else {
        benchmark::DoNotOptimize(forcefield::force_field_minimize_bfgs(*field, iterations, 1e-4));
      }
      ++typed;
    }
    done += molecules.size();
  }
  state.counters["molecules/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["built"] = static_cast<double>(typed) / static_cast<double>(state.iterations());
}

void BM_SetupEnergy(benchmark::State& state) { run_mmff(state, 0); }
void BM_Minimize200(benchmark::State& state) { run_mmff(state, 200); }

void BM_Conformers(benchmark::State& state) {
  const auto& molecules = drug_molecules();
  const BenchMolecule* chosen = nullptr;
  for (const BenchMolecule& m : molecules) {
    if (m.topology.atoms.size() >= 40 && m.topology.atoms.size() <= 60) {
      chosen = &m;
      break;
    }
  }
  if (chosen == nullptr) {
    state.SkipWithError("no molecule of 40 to 60 atoms");
    return;
  }
  auto properties = forcefield::mmff_mol_properties(chosen->topology, false, "MMFF94", nullptr);
  std::vector<double> base = chosen->xyz;
  auto field = forcefield::build_mmff_force_field(*properties, forcefield::points_over(base), 10.0, true);
  if (!field) {
    state.SkipWithError("force field not built");
    return;
  }
  constexpr std::size_t kConformers = 64;
  std::size_t done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<double>> arrays(kConformers, chosen->xyz);
    for (std::size_t c = 0; c < kConformers; ++c) {
      for (std::size_t i = 0; i < arrays[c].size(); ++i) {
        arrays[c][i] += 0.05 * std::sin(static_cast<double>(c * 31 + i));
      }
    }
    std::vector<forcefield::ConformerCoordinates> conformers;
    for (std::size_t c = 0; c < kConformers; ++c) conformers.push_back({c, arrays[c]});
    std::vector<forcefield::ConformerResult> results(kConformers);
    state.ResumeTiming();
    benchmark::DoNotOptimize(forcefield::optimize_conformers_threaded(
        *field, conformers, results, 200, static_cast<std::uint32_t>(state.range(0))));
    done += kConformers;
  }
  state.counters["conformers/s"] =
      benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SetupEnergy)->Arg(0)->Arg(1)->ArgName("set")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Minimize200)->Arg(0)->Arg(1)->ArgName("set")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Conformers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
