// Large fused and conjugated systems read from SMILES (with sanitization:
// ring perception, kekulization, aromaticity), and read, canonicalised and
// written back: linear acenes, graphene-like hexagon patches, polythiophene
// and a ring system of dummy atoms, their SMILES made here. Reports the time
// per atom; the Python script `python_large_systems.py` beside this file
// measures peak memory, one size per process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ops/smiles_op.hpp"
#include "smiles/write.hpp"

namespace {

std::string ring_label(int label) {
  return label < 10 ? std::to_string(label) : "%" + std::to_string(label);
}

// A linear acene of `rings` rings (4 rings + 2 atoms), written so that at
// most two ring closures are open at a time: rung atoms u_i over d_i, the
// top atom of ring i between u_(i-1) and u_i, the bottom one between
// d_(i-1) and d_i.
std::string acene(int rings) {
  std::string smiles = "c1c";
  int open = 1;
  for (int i = 0; i < rings; ++i) {
    smiles += "cc";
    if (i + 1 < rings) {
      const int next = 3 - open;
      smiles += "(c" + ring_label(next) + "c" + ring_label(open) + ")";
      open = next;
    } else {
      smiles += "cc" + ring_label(open);
    }
  }
  return smiles;
}

// 2,5-linked polythiophene of `units` rings.
std::string polythiophene(int units) {
  std::string smiles;
  for (int i = 0; i < units; ++i) smiles += "c1ccc(s1)";
  return smiles;
}

// Aromatic carbon SMILES of a graph, written depth first from atom 0 with
// neighbours in ascending order and ring-closure labels reused as they free.
std::string aromatic_carbon_smiles(const std::vector<std::vector<std::uint32_t>>& neighbours) {
  const std::size_t n = neighbours.size();
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::vector<std::uint32_t> order(n, kNone);
  std::vector<std::uint32_t> parent(n, kNone);
  std::vector<std::vector<std::uint32_t>> children(n);
  std::vector<std::vector<std::uint32_t>> closures(n);  // partners, opened or closed here
  std::vector<std::pair<std::uint32_t, std::size_t>> stack{{0, 0}};
  order[0] = 0;
  std::uint32_t visited = 1;
  while (!stack.empty()) {
    auto& [v, next] = stack.back();
    if (next == neighbours[v].size()) {
      stack.pop_back();
      continue;
    }
    const std::uint32_t w = neighbours[v][next++];
    if (order[w] == kNone) {
      order[w] = visited++;
      parent[w] = v;
      children[v].push_back(w);
      stack.emplace_back(w, 0);
    } else if (w != parent[v] && order[w] < order[v]) {
      closures[w].push_back(v);
      closures[v].push_back(w);
    }
  }
  std::string smiles;
  std::set<int> free_labels;
  for (int k = 1; k < 100; ++k) free_labels.insert(k);
  std::vector<std::vector<std::pair<std::uint32_t, int>>> pending(n);  // (later atom, label)
  // Emission: atom, closures, children (all but the last in parentheses).
  struct Frame {
    std::uint32_t atom;
    std::size_t child;
    bool branch;  // opened with a parenthesis
  };
  std::vector<Frame> frames{{0, 0, false}};
  const auto emit_atom = [&](std::uint32_t v) {
    smiles += 'c';
    std::vector<int> freed;
    for (const std::uint32_t w : closures[v]) {
      if (order[w] < order[v]) {
        auto& open = pending[w];
        const auto it = std::find_if(open.begin(), open.end(),
                                     [&](const auto& entry) { return entry.first == v; });
        smiles += ring_label(it->second);
        freed.push_back(it->second);
        open.erase(it);
      } else {
        const int label = *free_labels.begin();
        free_labels.erase(free_labels.begin());
        pending[v].emplace_back(w, label);
        smiles += ring_label(label);
      }
    }
    free_labels.insert(freed.begin(), freed.end());
  };
  emit_atom(0);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    const auto& kids = children[frame.atom];
    if (frame.child == kids.size()) {
      if (frame.branch) smiles += ')';
      frames.pop_back();
      continue;
    }
    const std::uint32_t child = kids[frame.child++];
    const bool branch = frame.child < kids.size();
    if (branch) smiles += '(';
    emit_atom(child);
    frames.push_back({child, 0, branch});
  }
  return smiles;
}

// A parallelogram of rows x columns hexagons (2 (rows + 1) (columns + 1) - 2
// atoms), atoms numbered column by column so that few ring closures are
// open at once.
std::string hexagon_patch(int rows, int columns) {
  const int width = 2 * columns + rows + 1;
  const auto cell = [&](int r, int c) { return c * (rows + 1) + r; };
  std::vector<std::uint8_t> used(static_cast<std::size_t>(width) * (rows + 1), 0);
  std::set<std::pair<int, int>> bonds;
  const auto bond = [&](int a, int b) { bonds.insert({std::min(a, b), std::max(a, b)}); };
  for (int r = 0; r < rows; ++r) {
    for (int j = 0; j < columns; ++j) {
      const int c = 2 * j + r;
      for (int k = 0; k < 3; ++k) used[cell(r, c + k)] = used[cell(r + 1, c + k)] = 1;
      bond(cell(r, c), cell(r, c + 1));
      bond(cell(r, c + 1), cell(r, c + 2));
      bond(cell(r + 1, c), cell(r + 1, c + 1));
      bond(cell(r + 1, c + 1), cell(r + 1, c + 2));
      bond(cell(r, c), cell(r + 1, c));
      bond(cell(r, c + 2), cell(r + 1, c + 2));
    }
  }
  std::vector<std::uint32_t> label(used.size(), 0);
  std::uint32_t atoms = 0;
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (used[k] != 0) label[k] = atoms++;
  }
  std::vector<std::vector<std::uint32_t>> neighbours(atoms);
  for (const auto& [a, b] : bonds) {
    neighbours[label[a]].push_back(label[b]);
    neighbours[label[b]].push_back(label[a]);
  }
  for (auto& row : neighbours) std::sort(row.begin(), row.end());
  return aromatic_carbon_smiles(neighbours);
}

// A patch of about `atoms` atoms, ten hexagons high.
std::string graphene(int atoms) {
  const int rows = atoms < 200 ? 2 : 10;
  const int columns = std::max(1, (atoms + 2) / (2 * (rows + 1)) - 1);
  return hexagon_patch(rows, columns);
}

void report(benchmark::State& state, std::size_t atoms) {
  state.counters["atoms"] = static_cast<double>(atoms);
  state.counters["time/atom"] = benchmark::Counter(
      static_cast<double>(atoms) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void read(benchmark::State& state, const std::string& smiles) {
  std::size_t atoms = 0;
  for (auto _ : state) {
    auto molecule = tarvex::ops::molecule_from_smiles(smiles, tarvex::smiles::SmilesParseParams{});
    if (!molecule) {
      state.SkipWithError(molecule.error().message().c_str());
      return;
    }
    atoms = molecule->topology().atoms.size();
    benchmark::DoNotOptimize(molecule);
  }
  report(state, atoms);
}

void round_trip(benchmark::State& state, const std::string& smiles) {
  std::size_t atoms = 0;
  for (auto _ : state) {
    auto molecule = tarvex::ops::molecule_from_smiles(smiles, tarvex::smiles::SmilesParseParams{});
    if (!molecule) {
      state.SkipWithError(molecule.error().message().c_str());
      return;
    }
    auto text = tarvex::smiles::write_smiles(molecule->topology(), molecule->properties(), nullptr,
                                             tarvex::smiles::SmilesWriteParams{});
    if (!text) {
      state.SkipWithError(text.error().message().c_str());
      return;
    }
    atoms = molecule->topology().atoms.size();
    benchmark::DoNotOptimize(text);
  }
  report(state, atoms);
}

// Acenes by ring count: 25, 125, 250, 500, 2500 and 25000 rings are 102,
// 502, 1002, 2002, 10002 and 100002 atoms.
void BM_ReadAcene(benchmark::State& state) { read(state, acene(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ReadAcene)->Arg(25)->Arg(125)->Arg(250)->Arg(500)->Arg(2500)->Arg(25000)
    ->Unit(benchmark::kMillisecond);

// Graphene patches by atom count.
void BM_ReadGraphene(benchmark::State& state) {
  read(state, graphene(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReadGraphene)->Arg(100)->Arg(1000)->Arg(10000)->Arg(20000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_ReadPolythiophene(benchmark::State& state) {
  read(state, polythiophene(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReadPolythiophene)->Arg(5000)->Unit(benchmark::kMillisecond);

// Fused rings of dozens of dummy atoms and a few carbons, where the
// search with the dummies as optional partners gives up and the dummies to
// leave without a double bond must be found.
void BM_ReadDummyRingSystem(benchmark::State& state) {
  std::string unit = "c5ccc******c1cccCc1**********B0****************cc09BI";
  read(state, unit + "p" + unit + "B" + unit + unit + "*");
}
BENCHMARK(BM_ReadDummyRingSystem)->Unit(benchmark::kMillisecond);

void BM_RoundTripGraphene(benchmark::State& state) {
  round_trip(state, graphene(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RoundTripGraphene)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_RoundTripPolythiophene(benchmark::State& state) {
  round_trip(state, polythiophene(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_RoundTripPolythiophene)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
