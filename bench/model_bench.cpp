// Building a large topology from rows and committing an edit on it.
//
// The molecule is a long chain of cyclohexane rings joined by two-atom
// linkers. Counters: atoms per second, and the peak heap bytes per atom that
// one build or one commit needs (counted by replacing the global allocator,
// so the figure is exact and per run, unlike the process-wide ru_maxrss).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "model/commit.hpp"
#include "model/edit.hpp"
#include "model/topology.hpp"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void note_allocation(std::size_t size) {
  const std::size_t now = live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
  std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

// Each block carries its size in front so that delete can subtract it.
void* operator new(std::size_t size) {
  auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
  if (block == nullptr) throw std::bad_alloc();
  *block = size;
  note_allocation(size);
  return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}
void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - sizeof(std::max_align_t);
  live_bytes.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace {

using namespace tarvex::model;

constexpr std::uint64_t kUnit = 8;  // six ring atoms and two linker atoms

struct Rows {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
};

void add_bond(Rows& rows, std::uint64_t begin, std::uint64_t end, BondOrder order) {
  Bond bond;
  bond.id = BondId(rows.bonds.size());
  bond.begin = AtomId(begin);
  bond.end = AtomId(end);
  bond.order = order;
  rows.bonds.push_back(std::move(bond));
}

// Rings i*8 .. i*8+5, linker i*8+6 - i*8+7 from ring atom 3 to the next ring.
Rows ring_chain(std::uint64_t atom_count) {
  Rows rows;
  const std::uint64_t units = atom_count / kUnit;
  rows.atoms.reserve(units * kUnit);
  rows.bonds.reserve(units * (kUnit + 1));
  for (std::uint64_t u = 0; u < units; ++u) {
    const std::uint64_t base = u * kUnit;
    for (std::uint64_t k = 0; k < kUnit; ++k) {
      rows.atoms.push_back(Atom{AtomId(base + k), 6, {}});
    }
    for (std::uint64_t k = 0; k < 6; ++k) {
      add_bond(rows, base + k, base + (k + 1) % 6, BondOrder::Single);
    }
    add_bond(rows, base + 3, base + 6, BondOrder::Single);
    add_bond(rows, base + 6, base + 7, BondOrder::Single);
    if (u + 1 < units) add_bond(rows, base + 7, base + kUnit, BondOrder::Single);
  }
  return rows;
}

TopologyBlock build(Rows rows) {
  auto block = topology_from_rows(std::move(rows.atoms), std::move(rows.bonds), {}, {});
  if (!block) std::abort();
  return std::move(*block);
}

void report(benchmark::State& state, std::uint64_t atoms, std::size_t peak) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * atoms));
  state.counters["atoms"] = static_cast<double>(atoms);
  state.counters["peak_bytes_per_atom"] = static_cast<double>(peak) / static_cast<double>(atoms);
}

void BM_TopologyFromRows(benchmark::State& state) {
  const Rows rows = ring_chain(static_cast<std::uint64_t>(state.range(0)));
  std::size_t peak = 0;
  std::size_t row_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before_rows = live_bytes.load();
    Rows input = rows;
    const std::size_t start = live_bytes.load();
    row_bytes = start - before_rows;
    peak_bytes.store(start);
    state.ResumeTiming();
    TopologyBlock block = build(std::move(input));
    benchmark::DoNotOptimize(block.adjacency.entries.data());
    state.PauseTiming();
    // The rows move into the block, so this is what building adds to them:
    // the adjacency and the checks' scratch space.
    peak = std::max(peak, peak_bytes.load() - start);
    state.ResumeTiming();
  }
  report(state, rows.atoms.size(), peak);
  // The input rows themselves, which the block takes over.
  state.counters["row_bytes_per_atom"] =
      static_cast<double>(row_bytes) / static_cast<double>(rows.atoms.size());
}

// Removes every linker's first atom (one atom in eight), then appends one new
// atom per removed one, bonded to ring atom 0 of its unit, and commits.
void BM_CommitEdit(benchmark::State& state) {
  const TopologyBlock block = build(ring_chain(static_cast<std::uint64_t>(state.range(0))));
  const std::uint64_t units = block.atoms.size() / kUnit;
  std::size_t peak = 0;
  for (auto _ : state) {
    const std::size_t start = live_bytes.load();
    peak_bytes.store(start);
    TopologyEditState edit = clone_topology_for_edit(block);
    for (std::uint64_t u = 0; u < units; ++u) {
      if (!remove_atom_with_bonds(edit, AtomId(u * kUnit + 6))) std::abort();
    }
    for (std::uint64_t u = 0; u < units; ++u) {
      const AtomId added(edit.atoms.size());
      edit.atoms.push_back(Atom{added, 8, {}});
      edit.pending_neighbors.emplace_back();
      if (!add_bond_with_order(edit, AtomId(u * kUnit), added, BondOrder::Single)) std::abort();
    }
    auto committed = apply_bond_edit(std::move(edit));
    if (!committed) std::abort();
    benchmark::DoNotOptimize(committed->first.atoms.data());
    peak = std::max(peak, peak_bytes.load() - start);
  }
  report(state, block.atoms.size(), peak);
}

BENCHMARK(BM_TopologyFromRows)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitEdit)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

// Rows of a 100,000-atom block take tens of megabytes. Left to its default,
// glibc hands such blocks out as fresh mappings and returns them on free, so
// every iteration would pay the kernel for zeroing pages, and the 10k and
// 100k runs would measure different allocators. Keeping them on the heap
// makes the timings compare the model's own work.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
