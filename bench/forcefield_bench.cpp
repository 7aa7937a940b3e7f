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
//   BM_UffSetupEnergy/<set>  UFF: valences, rings, typing, force-field setup,
//                            one energy
//   BM_PersistentRebuild/<ff>      building a persistent field (typing and
//                                  terms) for a drug of about 50 atoms; ff 0
//                                  MMFF94, 1 UFF
//   BM_PersistentReminimize/<ff>/moved:<m>  re-pointing the kept field at
//                                  a start and minimising it again: the new
//                                  rows stored and the distance cache reset,
//                                  then the points refilled, BFGS (200
//                                  iterations at most), the cache reset and
//                                  the final energy; the start is its
//                                  minimum (m 0) or that minimum with one
//                                  atom moved by 0.1 angstrom (m 1)
//   BM_PersistentRepoint/<ff>      re-pointing alone: the rows of that
//                                  moved start stored and the cache reset
//   BM_PersistentEnergyGradient/<ff>  one energy and one gradient of that
//                                  field after its coordinates were set: the
//                                  unit a re-minimisation at the minimum is
//                                  measured in
//   BM_PersistentFreshMinimize/<ff>  what the re-minimisation saves: a fresh
//                                  field built over the same moved minimum
//                                  and minimised (compare with moved:1)
//   BM_Conformers/threads:T  64 conformers of one drug-sized molecule, each
//                            atom moved up to 0.4 angstrom, minimised (200
//                            iterations at most) on T = 1, 2, 4, 8, 12
//                            threads; `efficiency` is conformers/s over T
//                            times the one-thread rate of the same process
//   BM_UffConformers/threads:T  UFF: 50 such conformers held by one
//                            coordinate block, minimised by the all-conformer
//                            optimisation (set-up once, 200 iterations at
//                            most) on T threads; `efficiency` as above
//   Both report `cpu_ms_per_conformer`, the CPU time of all threads per
//   conformer: equal at every T when the split costs nothing, however busy
//   the cores are (the wall-clock efficiency means little on shared cores).
//   BM_UffConformerLanes/threads:T  where the UFF run's time goes: the same
//                            50 conformers minimised as the all-conformer
//                            optimisation does it (a field copy per thread,
//                            each thread taking the next conformer), timed
//                            per conformer and per thread. Reports the
//                            conformers' times (min, median, max, ms), the
//                            threads' busy times (min, max), `busy_share`
//                            (busy time of all threads over T times the
//                            wall time), and `static_bound` and
//                            `taking_bound`, the efficiency the measured
//                            conformer times allow with conformer k on
//                            thread k mod T and with each thread taking the
//                            next one (T = 8 for the one-thread run, whose
//                            times are those of an unshared core);
//                            TARVEX_BENCH_LANES=1 prints every conformer's
//                            time and thread.
//
// Scaling on cores nobody else uses (taskset picks them; the 1-thread case
// must be in the filter):
//   taskset -c 0-7 build/release/bench/forcefield_bench
//     --benchmark_filter='BM_(Uff)?Conformers/threads:(1|2|4|8)/'
//   (one command line)
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/elements/valence.hpp"
#include "core/rings/ring_finding.hpp"
#include "drug_set.hpp"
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

const std::vector<BenchMolecule>& suite_molecules() {
  static const std::vector<BenchMolecule> out = [] {
    std::vector<BenchMolecule> read;
    std::ifstream in(tarvex::bench::bench_data_file("mmff94_validation/MMFF94_hypervalent.mol2"));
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
    std::ifstream in(tarvex::bench::bench_data_file("drugbank_7236.smi"));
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

void BM_UffSetupEnergy(benchmark::State& state) {
  const auto& molecules = bench_set(state.range(0));
  if (molecules.empty()) {
    state.SkipWithError("no molecules found");
    return;
  }
  std::size_t done = 0;
  std::size_t built = 0;
  for (auto _ : state) {
    for (const BenchMolecule& m : molecules) {
      auto valences = core::assign_valences_lenient(m.topology);
      auto rings = core::new_sssr_ring_info(core::ring_graph_view(m.topology));
      if (!valences || !rings) continue;
      std::vector<double> xyz = m.xyz;
      const forcefield::UffDerivedFacts facts{valences->explicit_valence, valences->implicit_hydrogens};
      auto field = forcefield::setup_uff_force_field(m.topology, 0, forcefield::points_over(xyz), facts,
                                                     *rings, *valences, 10.0, true);
      if (!field) continue;
      auto ready = forcefield::force_field_initialize(std::move(*field));
      if (!ready) continue;
      benchmark::DoNotOptimize(forcefield::force_field_calc_energy(*ready));
      ++built;
    }
    done += molecules.size();
  }
  state.counters["molecules/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["built"] = static_cast<double>(built) / static_cast<double>(state.iterations());
}

// The first drug of 40 to 60 atoms as one 3D conformer, with its valences.
struct PersistentBenchInput {
  const BenchMolecule* molecule = nullptr;
  std::vector<model::Conformer3D> conformers;
  core::ValenceRows valences;
};

PersistentBenchInput persistent_bench_input() {
  PersistentBenchInput in;
  for (const BenchMolecule& m : drug_molecules()) {
    if (m.topology.atoms.size() >= 45 && m.topology.atoms.size() <= 55) {
      in.molecule = &m;
      break;
    }
  }
  if (in.molecule == nullptr) return in;
  model::Conformer3D conformer;
  for (std::size_t a = 0; a + 2 < in.molecule->xyz.size(); a += 3) {
    conformer.coordinates.push_back({in.molecule->xyz[a], in.molecule->xyz[a + 1], in.molecule->xyz[a + 2]});
  }
  in.conformers.push_back(std::move(conformer));
  if (auto valences = core::assign_valences_lenient(in.molecule->topology)) in.valences = std::move(*valences);
  return in;
}

std::expected<forcefield::PersistentForceField, forcefield::ForceFieldError> persistent_bench_build(
    const PersistentBenchInput& in, std::int64_t kind) {
  if (kind == 0) {
    return forcefield::PersistentForceField::build_mmff(in.molecule->topology, in.conformers, {}, nullptr, {});
  }
  return forcefield::PersistentForceField::build_uff(in.molecule->topology, in.conformers, &in.valences, nullptr,
                                                     {});
}

void BM_PersistentRebuild(benchmark::State& state) {
  const PersistentBenchInput in = persistent_bench_input();
  if (in.molecule == nullptr || !persistent_bench_build(in, state.range(0))) {
    state.SkipWithError("no 50-atom drug with a force field");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(persistent_bench_build(in, state.range(0)));
  state.counters["atoms"] = static_cast<double>(in.molecule->topology.atoms.size());
}

void BM_PersistentReminimize(benchmark::State& state) {
  const PersistentBenchInput in = persistent_bench_input();
  auto field = in.molecule != nullptr ? persistent_bench_build(in, state.range(0))
                                      : std::unexpected(forcefield::ForceFieldError(
                                            forcefield::MolecularForceFieldErrorKind::MissingConformer));
  if (!field || !field->minimize({.max_iterations = 10000})) {
    state.SkipWithError("no 50-atom drug with a force field");
    return;
  }
  // moved:0 minimises the converged field again (a caller checking or
  // repeating its result); moved:1 starts every round from the minimum with
  // one atom moved by 0.1 angstrom, where the minimisation itself dominates.
  std::vector<std::array<double, 3>> start = field->positions();
  if (state.range(1) != 0) start[start.size() / 2][0] += 0.1;
  std::uint64_t iterations = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(field->set_positions(start));
    auto outcome = field->minimize({});
    if (outcome) iterations += outcome->iterations;
  }
  state.counters["minimiser_iterations"] =
      static_cast<double>(iterations) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}

// Re-pointing alone: the kept field's rows replaced by a perturbed start
// and its distance cache reset, with no evaluation; what keeping a field
// costs per reuse, beside what building one costs (BM_PersistentRebuild).
void BM_PersistentRepoint(benchmark::State& state) {
  const PersistentBenchInput in = persistent_bench_input();
  auto field = in.molecule != nullptr ? persistent_bench_build(in, state.range(0))
                                      : std::unexpected(forcefield::ForceFieldError(
                                            forcefield::MolecularForceFieldErrorKind::MissingConformer));
  if (!field) {
    state.SkipWithError("no 50-atom drug with a force field");
    return;
  }
  std::vector<std::array<double, 3>> start = field->positions();
  start[start.size() / 2][0] += 0.1;
  for (auto _ : state) benchmark::DoNotOptimize(field->set_positions(start));
}

void BM_PersistentEnergyGradient(benchmark::State& state) {
  const PersistentBenchInput in = persistent_bench_input();
  auto field = in.molecule != nullptr ? persistent_bench_build(in, state.range(0))
                                      : std::unexpected(forcefield::ForceFieldError(
                                            forcefield::MolecularForceFieldErrorKind::MissingConformer));
  if (!field || !field->minimize({.max_iterations = 10000})) {
    state.SkipWithError("no 50-atom drug with a force field");
    return;
  }
  const std::vector<std::array<double, 3>> start = field->positions();
  for (auto _ : state) {
    benchmark::DoNotOptimize(field->set_positions(start));
    benchmark::DoNotOptimize(field->energy_and_gradient());
  }
}

// Building a field over the moved minimum of BM_PersistentReminimize/moved:1
// and minimising it from scratch, as a caller without a persistent field
// would: the cost the persistent field's re-minimisation is measured against.
void BM_PersistentFreshMinimize(benchmark::State& state) {
  PersistentBenchInput in = persistent_bench_input();
  auto field = in.molecule != nullptr ? persistent_bench_build(in, state.range(0))
                                      : std::unexpected(forcefield::ForceFieldError(
                                            forcefield::MolecularForceFieldErrorKind::MissingConformer));
  if (!field || !field->minimize({.max_iterations = 10000})) {
    state.SkipWithError("no 50-atom drug with a force field");
    return;
  }
  std::vector<std::array<double, 3>> start = field->positions();
  start[start.size() / 2][0] += 0.1;
  in.conformers.front().coordinates = start;
  std::uint64_t iterations = 0;
  for (auto _ : state) {
    auto fresh = persistent_bench_build(in, state.range(0));
    if (!fresh) continue;
    auto outcome = fresh->minimize({});
    if (outcome) iterations += outcome->iterations;
  }
  state.counters["minimiser_iterations"] =
      static_cast<double>(iterations) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}

// CPU seconds of every thread of the process so far.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Conformers/s of the one-thread run, which runs first: the runs on more
// threads report their efficiency against it.
double g_one_thread_rate = 0.0;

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
  // Starts that differ as embedded conformers do: each atom moved by up to
  // 0.4 angstrom, so that conformers need different numbers of iterations.
  constexpr std::size_t kConformers = 64;
  std::vector<std::vector<double>> starts(kConformers, chosen->xyz);
  for (std::size_t c = 0; c < kConformers; ++c) {
    std::mt19937 random(static_cast<unsigned>(c + 1));
    std::uniform_real_distribution<double> shift(-0.4, 0.4);
    for (double& v : starts[c]) v += shift(random);
  }
  const auto threads = static_cast<std::uint32_t>(state.range(0));
  std::size_t done = 0;
  double seconds = 0.0;
  double cpu_seconds = 0.0;
  for (auto _ : state) {
    std::vector<std::vector<double>> arrays = starts;
    std::vector<forcefield::ConformerCoordinates> conformers;
    for (std::size_t c = 0; c < kConformers; ++c) conformers.push_back({c, arrays[c]});
    std::vector<forcefield::ConformerResult> results(kConformers);
    const double cpu_before = process_cpu_seconds();
    const auto begin = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(
        forcefield::optimize_conformers_threaded(*field, conformers, results, 200, threads));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    cpu_seconds += process_cpu_seconds() - cpu_before;
    state.SetIterationTime(took.count());
    seconds += took.count();
    done += kConformers;
  }
  state.counters["cpu_ms_per_conformer"] = done > 0 ? 1e3 * cpu_seconds / static_cast<double>(done) : 0.0;
  const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
  if (threads == 1) g_one_thread_rate = rate;
  state.counters["conformers/s"] = rate;
  // Conformers/s over `threads` times the one-thread rate measured just
  // before in this process (run the 1-thread case in the same filter).
  if (g_one_thread_rate > 0.0) {
    state.counters["efficiency"] = rate / (threads * g_one_thread_rate);
  }
}

// UFF conformers/s of the one-thread run, as for BM_Conformers.
double g_uff_one_thread_rate = 0.0;

void BM_UffConformers(benchmark::State& state) {
  const BenchMolecule* chosen = nullptr;
  for (const BenchMolecule& m : drug_molecules()) {
    if (m.topology.atoms.size() >= 40 && m.topology.atoms.size() <= 60) {
      chosen = &m;
      break;
    }
  }
  if (chosen == nullptr) {
    state.SkipWithError("no molecule of 40 to 60 atoms");
    return;
  }
  auto valences = core::assign_valences_lenient(chosen->topology);
  auto rings = core::new_sssr_ring_info(core::ring_graph_view(chosen->topology));
  if (!valences || !rings) {
    state.SkipWithError("no valences or rings");
    return;
  }
  constexpr std::size_t kConformers = 50;
  model::CoordinateBlock starts;
  for (std::size_t c = 0; c < kConformers; ++c) {
    std::mt19937 random(static_cast<unsigned>(c + 1));
    std::uniform_real_distribution<double> shift(-0.4, 0.4);
    model::Conformer3D conformer;
    conformer.id = c;
    for (std::size_t a = 0; a + 2 < chosen->xyz.size(); a += 3) {
      conformer.coordinates.push_back({chosen->xyz[a] + shift(random), chosen->xyz[a + 1] + shift(random),
                                       chosen->xyz[a + 2] + shift(random)});
    }
    starts.conformers_3d.push_back(std::move(conformer));
  }
  const forcefield::UffConformerOptimizationParams params{
      .num_threads = static_cast<std::int32_t>(state.range(0)), .max_iterations = 200};
  std::size_t done = 0;
  double seconds = 0.0;
  double cpu_seconds = 0.0;
  for (auto _ : state) {
    model::CoordinateBlock coordinates = starts;
    const double cpu_before = process_cpu_seconds();
    const auto begin = std::chrono::steady_clock::now();
    auto outcome = forcefield::uff_optimize_all_conformers(chosen->topology, coordinates, *valences, *rings, params);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    cpu_seconds += process_cpu_seconds() - cpu_before;
    if (!outcome) {
      state.SkipWithError("UFF optimisation failed");
      return;
    }
    state.SetIterationTime(took.count());
    seconds += took.count();
    done += kConformers;
  }
  state.counters["cpu_ms_per_conformer"] = done > 0 ? 1e3 * cpu_seconds / static_cast<double>(done) : 0.0;
  const double rate = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
  if (params.num_threads == 1) g_uff_one_thread_rate = rate;
  state.counters["conformers/s"] = rate;
  if (g_uff_one_thread_rate > 0.0) {
    state.counters["efficiency"] = rate / (params.num_threads * g_uff_one_thread_rate);
  }
}

// The drug and 50 perturbed starts of BM_UffConformers, with its UFF field.
struct UffLaneInput {
  std::vector<std::vector<double>> starts;
  std::vector<double> base;
  std::optional<forcefield::ForceField> field;
};

UffLaneInput uff_lane_input() {
  UffLaneInput in;
  const BenchMolecule* chosen = nullptr;
  for (const BenchMolecule& m : drug_molecules()) {
    if (m.topology.atoms.size() >= 40 && m.topology.atoms.size() <= 60) {
      chosen = &m;
      break;
    }
  }
  if (chosen == nullptr) return in;
  auto valences = core::assign_valences_lenient(chosen->topology);
  auto rings = core::new_sssr_ring_info(core::ring_graph_view(chosen->topology));
  if (!valences || !rings) return in;
  in.base = chosen->xyz;
  const forcefield::UffDerivedFacts facts{valences->explicit_valence, valences->implicit_hydrogens};
  auto field = forcefield::setup_uff_force_field(chosen->topology, 0, forcefield::points_over(in.base), facts,
                                                 *rings, *valences, 10.0, true);
  if (!field) return in;
  auto ready = forcefield::force_field_initialize(std::move(*field));
  if (!ready) return in;
  in.field = std::move(*ready);
  for (std::size_t c = 0; c < 50; ++c) {
    std::mt19937 random(static_cast<unsigned>(c + 1));
    std::uniform_real_distribution<double> shift(-0.4, 0.4);
    std::vector<double> start = chosen->xyz;
    for (std::size_t a = 0; a + 2 < start.size(); a += 3) {
      for (std::size_t d = 0; d < 3; ++d) start[a + d] += shift(random);
    }
    in.starts.push_back(std::move(start));
  }
  return in;
}

// The makespan of conformers with times `ms` on `threads` threads, each
// thread taking the next conformer when it is free (`taking`) or holding
// conformers k = t mod T (not `taking`).
double lane_makespan(const std::vector<double>& ms, std::size_t threads, bool taking) {
  std::vector<double> busy(threads, 0.0);
  for (std::size_t k = 0; k < ms.size(); ++k) {
    const std::size_t t = taking ? static_cast<std::size_t>(std::min_element(busy.begin(), busy.end()) - busy.begin())
                                 : k % threads;
    busy[t] += ms[k];
  }
  return *std::max_element(busy.begin(), busy.end());
}

void BM_UffConformerLanes(benchmark::State& state) {
  UffLaneInput in = uff_lane_input();
  if (!in.field) {
    state.SkipWithError("no UFF field for a molecule of 40 to 60 atoms");
    return;
  }
  const auto threads = static_cast<std::size_t>(state.range(0));
  const std::size_t count = in.starts.size();
  std::vector<double> conformer_ms(count, 0.0);
  std::vector<std::size_t> conformer_thread(count, 0);
  std::vector<double> thread_ms(threads, 0.0);
  double wall_ms = 0.0;
  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  };
  for (auto _ : state) {
    std::vector<std::vector<double>> arrays = in.starts;
    std::atomic<std::size_t> next{0};
    const auto work = [&](std::size_t t) {
      const auto begin = Clock::now();
      forcefield::ForceField own = forcefield::clone_force_field(*in.field);
      for (std::size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) {
        const auto started = Clock::now();
        own.points = forcefield::points_over(arrays[k]);
        if (!forcefield::force_field_initialize_in_place(own)) continue;
        benchmark::DoNotOptimize(forcefield::force_field_minimize_bfgs(own, 200, 1e-4));
        benchmark::DoNotOptimize(forcefield::force_field_calc_energy(own));
        conformer_ms[k] = since(started);
        conformer_thread[k] = t;
      }
      thread_ms[t] = since(begin);
    };
    const auto begin = Clock::now();
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work, t);
    for (std::thread& worker : workers) worker.join();
    wall_ms = since(begin);
    state.SetIterationTime(wall_ms / 1e3);
  }
  std::vector<double> sorted = conformer_ms;
  std::sort(sorted.begin(), sorted.end());
  double total = 0.0;
  for (double ms : conformer_ms) total += ms;
  double busy = 0.0;
  for (double ms : thread_ms) busy += ms;
  state.counters["conformer_ms_min"] = sorted.front();
  state.counters["conformer_ms_median"] = sorted[count / 2];
  state.counters["conformer_ms_max"] = sorted.back();
  state.counters["thread_busy_ms_min"] = *std::min_element(thread_ms.begin(), thread_ms.end());
  state.counters["thread_busy_ms_max"] = *std::max_element(thread_ms.begin(), thread_ms.end());
  state.counters["busy_share"] = busy / (static_cast<double>(threads) * wall_ms);
  // On one thread the conformer times are those of unshared cores: the
  // bounds are then worked out for eight threads.
  const std::size_t bound_threads = threads == 1 ? 8 : threads;
  const double spread = static_cast<double>(bound_threads);
  state.counters["static_bound"] = total / (spread * lane_makespan(conformer_ms, bound_threads, false));
  state.counters["taking_bound"] = total / (spread * lane_makespan(conformer_ms, bound_threads, true));
  if (const char* print = std::getenv("TARVEX_BENCH_LANES"); print != nullptr && print[0] == '1') {
    for (std::size_t k = 0; k < count; ++k) {
      std::fprintf(stderr, "threads %zu conformer %zu thread %zu ms %.3f\n", threads, k, conformer_thread[k],
                   conformer_ms[k]);
    }
  }
}

BENCHMARK(BM_SetupEnergy)->Arg(0)->Arg(1)->ArgName("set")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Minimize200)->Arg(0)->Arg(1)->ArgName("set")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UffSetupEnergy)->Arg(0)->Arg(1)->ArgName("set")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PersistentRebuild)->Arg(0)->Arg(1)->ArgName("ff")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PersistentReminimize)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"ff", "moved"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PersistentRepoint)->Arg(0)->Arg(1)->ArgName("ff")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PersistentEnergyGradient)->Arg(0)->Arg(1)->ArgName("ff")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PersistentFreshMinimize)->Arg(0)->Arg(1)->ArgName("ff")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conformers)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(12)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_UffConformerLanes)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_UffConformers)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(12)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
