// Conformer embedding over the drug set, every molecule with explicit
// hydrogens (read from tests/data/drugbank_7236.smi, or the path in
// TARVEX_BENCH_SMILES; the first 1,000 molecules).
//
//   BM_DgBoundsMatrix      compute_dg_bounds_matrix: valences, symmetrized
//                          rings, conjugation and hybridization perceived,
//                          then 1-2 to 1-5 and van der Waals bounds and
//                          triangle smoothing; molecules per second
//   BM_InitialBounds/P     setup_initial_bounds as an embedding run calls it
//                          (the molecule record prepared beforehand) with
//                          preset P: 0 dg (bounds only), 1 etkdg_v3 (also
//                          the forced torsions, bond and angle lists, and
//                          macrocycle 1-4 rules)
//   BM_EmbedOne/P          one conformer per molecule (the first 500) at seed
//                          42 with preset P (0 dg, 1 kdg, 2 etdg, 3 etdg_v2,
//                          4 etkdg, 5 etkdg_v2, 6 etkdg_v3, 7 sr_etkdg_v3)
//                          on one thread; molecules per second, and the
//                          quality counters of the whole set: embedded (the
//                          share that got a conformer), stereo_kept (the
//                          share of embedded molecules whose tags read back
//                          from 3D, on the atoms the input tagged, give the
//                          input's canonical SMILES), bonds_ok and
//                          clash_free (every bond within 10 % of its
//                          bounds; no two heavy atoms more than two
//                          bonds apart closer than 1 A); coordinate_hash
//                          folds every coordinate's bits (FNV-1a, 32 bits)
//                          so that a change meant to keep results bit for
//                          bit shows whether it did
//   BM_EmbedMany/T         50 conformers of one flexible drug on T threads
//                          with one seed; compare the rates of T = 1 and
//                          T = 8 for the parallel efficiency
//   BM_EmbedOpDrugs50      one conformer of each of the first 50 drugs
//                          through the molecule operation that
//                          Molecule.with_3d_conformer_with_params runs
//                          (ETKDGv3, seed 42, one thread): the library side
//                          of the Python figure of bench/python_3d.py
//   BM_MmffOpDrugs50       MMFF94 minimisation of those 50 embedded drugs
//                          through the operation of Molecule.with_mmff_optimized
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "drug_set.hpp"
#include "conformers/conformers.hpp"
#include "core/aromaticity/conjugation.hpp"
#include "core/elements/hybridization.hpp"
#include "core/rings/ring_finding.hpp"
#include "ops/conformer_op.hpp"
#include "ops/hydrogen_op.hpp"
#include "ops/mmff_op.hpp"
#include "ops/smiles_op.hpp"
#include "smiles/write.hpp"
#include "ops/structure_tags_op.hpp"

namespace {

using namespace tarvex;


const std::vector<model::TopologyBlock>& drugs_with_hydrogens() {
  static const std::vector<model::TopologyBlock> set = [] {
    std::vector<model::TopologyBlock> out;
    for (const auto& smiles : tarvex::bench::drug_smiles()) {
      if (out.size() >= 1000) break;
      auto molecule = ops::molecule_from_smiles(smiles, {});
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
  const conformers::EmbedParams params =
      state.range(0) == 0 ? conformers::dg_params() : conformers::etkdg_v3_params();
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
BENCHMARK(BM_InitialBounds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const std::vector<ops::Molecule>& drug_molecules() {
  static const std::vector<ops::Molecule> out = [] {
    std::vector<ops::Molecule> read;
    for (const auto& smiles : tarvex::bench::drug_smiles()) {
      if (read.size() >= 500) break;
      auto molecule = ops::molecule_from_smiles(smiles, {});
      if (!molecule) continue;
      auto with_h = ops::with_hydrogens_op(*molecule, {});
      if (with_h) read.push_back(std::move(*with_h));
    }
    return read;
  }();
  return out;
}

conformers::EmbedParams preset(std::int64_t which) {
  switch (which) {
    case 1: return conformers::kdg_params();
    case 2: return conformers::etdg_params();
    case 3: return conformers::etdg_v2_params();
    case 4: return conformers::etkdg_params();
    case 5: return conformers::etkdg_v2_params();
    case 6: return conformers::etkdg_v3_params();
    case 7: return conformers::sr_etkdg_v3_params();
    default: return conformers::dg_params();
  }
}

double span(const conformers::CoordinateRows& rows, std::size_t a, std::size_t b) {
  return std::hypot(rows[a][0] - rows[b][0], rows[a][1] - rows[b][1], rows[a][2] - rows[b][2]);
}

std::string canonical_heavy(const ops::Molecule& molecule) {
  auto stripped = ops::without_hydrogens_op(molecule, {});
  if (!stripped) return "?";
  auto text = smiles::write_smiles(stripped->topology(), stripped->properties(), nullptr, {});
  return text ? text->text : "?";
}

struct Quality {
  std::size_t embedded = 0;
  std::size_t stereo_kept = 0;
  std::size_t bonds_ok = 0;
  std::size_t clash_free = 0;
};

void judge(const ops::Molecule& molecule, model::Conformer3D conformer, Quality& quality) {
  const model::TopologyBlock& topology = molecule.topology();
  const auto& rows = conformer.coordinates;
  auto bounds = conformers::compute_dg_bounds_matrix(topology);
  bool bonds = bounds.has_value();
  std::vector<std::set<std::size_t>> near(topology.atoms.size());
  for (const model::Bond& bond : topology.bonds) {
    const std::size_t a = bond.begin.index();
    const std::size_t b = bond.end.index();
    near[a].insert(b);
    near[b].insert(a);
    if (!bounds) continue;
    const double lower = (*bounds)[std::max(a, b)][std::min(a, b)];
    const double upper = (*bounds)[std::min(a, b)][std::max(a, b)];
    if (span(rows, a, b) < 0.9 * lower || span(rows, a, b) > 1.1 * upper) bonds = false;
  }
  bool clash_free = true;
  for (std::size_t a = 0; a < rows.size() && clash_free; ++a) {
    if (topology.atoms[a].atomic_number == 1) continue;
    for (std::size_t b = a + 1; b < rows.size(); ++b) {
      if (topology.atoms[b].atomic_number == 1) continue;
      bool close = near[a].contains(b);
      for (const std::size_t m : near[a]) close = close || near[m].contains(b);
      if (!close && span(rows, a, b) < 1.0) {
        clash_free = false;
        break;
      }
    }
  }
  quality.bonds_ok += bonds ? 1 : 0;
  quality.clash_free += clash_free ? 1 : 0;
  model::CoordinateBlock block;
  model::store_embedded_conformers(block, true, {std::move(conformer)});
  const ops::Molecule posed = ops::molecule_from_parts(topology, std::move(block), molecule.properties());
  auto retagged = ops::with_chiral_tags_from_structure_op(posed, {});
  if (!retagged) return;
  // 3D gives every centre a handedness: only the atoms the input tagged count.
  model::TopologyBlock tags = retagged->topology();
  for (std::size_t atom = 0; atom < tags.atoms.size(); ++atom) {
    if (topology.atoms[atom].body.chiral_tag == model::ChiralTag::Unspecified) {
      tags.atoms[atom].body.chiral_tag = model::ChiralTag::Unspecified;
    }
  }
  const ops::Molecule read_back = ops::molecule_from_parts(std::move(tags), retagged->coordinates(), molecule.properties());
  quality.stereo_kept += canonical_heavy(read_back) == canonical_heavy(molecule) ? 1 : 0;
}

std::uint64_t fold_coordinates(std::uint64_t hash, const model::Conformer3D& conformer) {
  for (const auto& row : conformer.coordinates) {
    for (const double value : row) {
      std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
      for (int byte = 0; byte < 8; ++byte, bits >>= 8) {
        hash = (hash ^ (bits & 0xff)) * 0x100000001b3ULL;
      }
    }
  }
  return hash;
}

void BM_EmbedOne(benchmark::State& state) {
  const auto& set = drug_molecules();
  if (set.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  Quality quality;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // TARVEX_BENCH_PER_MOLECULE=1 writes each molecule's atom count and time
  // on standard error, to find the molecules that dominate the total.
  // TARVEX_BENCH_MOLECULE=k embeds only molecule k of the set.
  const bool per_molecule = std::getenv("TARVEX_BENCH_PER_MOLECULE") != nullptr;
  const char* only = std::getenv("TARVEX_BENCH_MOLECULE");
  std::size_t runs = 0;
  for (auto _ : state) {
    quality = {};
    hash = 0xcbf29ce484222325ULL;
    for (std::size_t index = 0; index < set.size(); ++index) {
      if (only != nullptr && std::to_string(index) != only) continue;
      const ops::Molecule& molecule = set[index];
      conformers::EmbedParams params = preset(state.range(0));
      params.random_seed = 42;
      params.track_failures = per_molecule;
      const auto start = std::chrono::steady_clock::now();
      auto result = conformers::embed_conformers(molecule.topology(), molecule.coordinates(), molecule.properties(),
                                                 1, params);
      if (per_molecule) {
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "molecule %zu atoms %zu ms %.3f %s\n", index, molecule.topology().atoms.size(),
                     took.count(), canonical_heavy(molecule).c_str());
        for (const std::uint32_t count : params.failures) std::fprintf(stderr, " %u", count);
        std::fprintf(stderr, "\n");
      }
      if (!result || result->conformers.empty()) continue;
      ++quality.embedded;
      state.PauseTiming();
      hash = fold_coordinates(hash, result->conformers.front());
      judge(molecule, std::move(result->conformers.front()), quality);
      state.ResumeTiming();
    }
    ++runs;
  }
  const double n = static_cast<double>(set.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(runs * set.size()));
  state.counters["embedded"] = static_cast<double>(quality.embedded) / n;
  const double embedded = static_cast<double>(quality.embedded > 0 ? quality.embedded : 1);
  state.counters["stereo_kept"] = static_cast<double>(quality.stereo_kept) / embedded;
  state.counters["bonds_ok"] = static_cast<double>(quality.bonds_ok) / embedded;
  state.counters["clash_free"] = static_cast<double>(quality.clash_free) / embedded;
  state.counters["coordinate_hash"] = static_cast<double>((hash ^ (hash >> 32)) & 0xffffffffULL);
}
BENCHMARK(BM_EmbedOne)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmbedMany(benchmark::State& state) {
  auto parsed = ops::molecule_from_smiles("CC(=O)Nc1ccc(OCC(=O)N2CCC(CC2)c2ccncc2)cc1C(=O)NCCCO", {});
  auto molecule = ops::with_hydrogens_op(*parsed, {});
  std::size_t conformers_made = 0;
  for (auto _ : state) {
    conformers::EmbedParams params = conformers::etkdg_v3_params();
    params.random_seed = 42;
    params.num_threads = static_cast<std::int32_t>(state.range(0));
    auto result = conformers::embed_conformers(molecule->topology(), molecule->coordinates(), molecule->properties(),
                                               50, params);
    if (result) conformers_made += result->conformers.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(conformers_made));
}
BENCHMARK(BM_EmbedMany)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first 50 drugs with hydrogens, as the Python benchmark reads them.
std::span<const ops::Molecule> first_drugs() {
  const auto& set = drug_molecules();
  return std::span(set).first(std::min<std::size_t>(set.size(), 50));
}

conformers::EmbedParams seeded_etkdg_v3() {
  conformers::EmbedParams params = conformers::etkdg_v3_params();
  params.random_seed = 42;
  return params;
}

void BM_EmbedOpDrugs50(benchmark::State& state) {
  const auto set = first_drugs();
  if (set.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  const conformers::EmbedParams params = seeded_etkdg_v3();
  std::size_t embedded = 0;
  for (auto _ : state) {
    embedded = 0;
    for (const ops::Molecule& molecule : set) {
      auto result = ops::with_3d_conformer_op(molecule, params);
      if (result && !result->coordinates().conformers_3d.empty()) ++embedded;
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * set.size()));
  state.counters["embedded"] = static_cast<double>(embedded);
}
BENCHMARK(BM_EmbedOpDrugs50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MmffOpDrugs50(benchmark::State& state) {
  std::vector<ops::Molecule> embedded;
  const conformers::EmbedParams params = seeded_etkdg_v3();
  for (const ops::Molecule& molecule : first_drugs()) {
    auto result = ops::with_3d_conformer_op(molecule, params);
    if (result && !result->coordinates().conformers_3d.empty()) embedded.push_back(std::move(*result));
  }
  if (embedded.empty()) {
    state.SkipWithError("drugbank_7236.smi not found");
    return;
  }
  std::size_t optimised = 0;
  for (auto _ : state) {
    optimised = 0;
    for (const ops::Molecule& molecule : embedded) {
      auto result = ops::with_mmff_optimized_op(molecule);
      if (result) ++optimised;
      benchmark::DoNotOptimize(result);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * embedded.size()));
  state.counters["optimised"] = static_cast<double>(optimised);
}
BENCHMARK(BM_MmffOpDrugs50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
