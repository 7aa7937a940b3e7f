// Conformer embedding over the drug set, every molecule with explicit
// hydrogens (read from $TARVEX_SHARED_DATA_DIR/drugbank_7236.smi, or the
// path in TARVEX_BENCH_SMILES; the first 1,000 molecules).
//
//   BM_DgBoundsMatrix      compute_dg_bounds_matrix: valences, symmetrized
//                          rings, conjugation and hybridization perceived,
//                          then 1-2 to 1-5 and van der Waals bounds and
//                          triangle smoothing; molecules per second
//   BM_InitialBounds       setup_initial_bounds as an embedding run calls it
//                          (the molecule record prepared beforehand, the
//                          ETKDG forced torsions, bond and angle lists kept)
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "conformers/conformers.hpp"
#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/rings/ring_finding.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/smiles_op.hpp"

namespace {

using namespace tarvex;

std::string data_path() {
  if (const char* path = std::getenv("TARVEX_BENCH_SMILES")) return path;
  return std::string(TARVEX_SHARED_DATA_DIR) + "/drugbank_7236.smi";
}

const std::vector<model::TopologyBlock>& drugs_with_hydrogens() {
  static const std::vector<model::TopologyBlock> set = [] {
    std::vector<model::TopologyBlock> out;
    std::ifstream in(data_path());
    std::string line;
    while (out.size() < 1000 && std::getline(in, line)) {
      auto molecule = ops::molecule_from_smiles(line.substr(0, line.find_first_of(" \t")), {});
      if (!molecule || !ops::add_hydrogens_in_place_op(*molecule, core::AddHsParams{})) continue;
      out.push_back(molecule->topology());
    }
    return out;
  }();
  return set;
}

void report(benchmark::State& state, std::size_t molecules, std::size_t atoms) {
  state.counters["molecules_per_s"] = benchmark::Counter(
      static_cast<double>(molecules), benchmark::Counter::kIsRate);
  state.counters["atoms_per_molecule"] =
      molecules == 0 ? 0.0 : static_cast<double>(atoms) / static_cast<double>(molecules);
}

void BM_DgBoundsMatrix(benchmark::State& state) {
  const auto& set = drugs_with_hydrogens();
  std::size_t molecules = 0, atoms = 0, failed = 0;
  for (auto _ : state) {
    for (const auto& topology : set) {
      auto rows = conformers::compute_dg_bounds_matrix(topology);
      if (!rows) ++failed;
      benchmark::DoNotOptimize(rows);
      ++molecules;
      atoms += topology.atoms.size();
    }
  }
  report(state, molecules, atoms);
  state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_DgBoundsMatrix)->Unit(benchmark::kMillisecond);

struct PreparedRecord {
  const model::TopologyBlock* topology = nullptr;
  core::ValenceRows valences;
  core::RingInfo rings;
  std::vector<model::Hybridization> hybridization;
  std::vector<std::uint8_t> conjugated;
};

void BM_InitialBounds(benchmark::State& state) {
  std::vector<PreparedRecord> records;
  for (const auto& topology : drugs_with_hydrogens()) {
    PreparedRecord r;
    r.topology = &topology;
    auto valences = core::assign_valences_strict(topology);
    auto rings = core::new_symm_sssr_ring_info(core::ring_graph_view(topology), false);
    if (!valences || !rings) continue;
    auto conjugated = core::conjugation_from_valence_rows(topology, *valences);
    if (!conjugated) continue;
    auto hybridization = core::hybridization_from_valence_rows(topology, *valences, *conjugated);
    if (!hybridization) continue;
    r.valences = std::move(*valences);
    r.rings = std::move(*rings);
    r.hybridization = std::move(*hybridization);
    r.conjugated.assign(conjugated->begin(), conjugated->end());
    records.push_back(std::move(r));
  }
  const conformers::EmbedParams params = conformers::etkdg_v3_params();
  std::size_t molecules = 0, atoms = 0, unsmoothed = 0;
  for (auto _ : state) {
    for (const auto& r : records) {
      const conformers::BoundsMolecule molecule{*r.topology, r.rings, r.valences, r.hybridization,
                                                r.conjugated};
      auto matrix = conformers::new_bounds_matrix(r.topology->atoms.size());
      conformers::init_bounds_matrix(*matrix);
      conformers::EtkdgDetails details;
      auto ready = conformers::setup_initial_bounds(molecule, *matrix, nullptr, params, details);
      if (!ready || *ready != conformers::InitialBounds::Ready) ++unsmoothed;
      benchmark::DoNotOptimize(matrix);
      ++molecules;
      atoms += r.topology->atoms.size();
    }
  }
  report(state, molecules, atoms);
  state.counters["not_ready"] = static_cast<double>(unsmoothed);
}
BENCHMARK(BM_InitialBounds)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
