// Relevant-cycle decomposition speed on ring systems of growing size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "ringdecomposer/decomposition.hpp"

namespace {

using tarvex::ringdecomposer::Graph;
using EdgeList = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

Graph make_graph(std::uint64_t nodes, const EdgeList& edges) {
  Graph graph(nodes);
  for (const auto& [u, v] : edges) (void)graph.add_graph_edge(u, v);
  return graph;
}

// Linear polyacene of n fused benzene rings: two chains of 2n+1 atoms joined
// by n+1 rungs.
std::pair<std::uint64_t, EdgeList> polyacene(std::uint64_t rings) {
  const std::uint64_t rungs = rings + 1;  // fusion bonds and the two end bonds
  EdgeList edges;
  const std::uint64_t side = 2 * rings + 1;
  for (std::uint64_t i = 0; i + 1 < side; ++i) {
    edges.emplace_back(i, i + 1);
    edges.emplace_back(side + i, side + i + 1);
  }
  for (std::uint64_t k = 0; k < rungs; ++k) edges.emplace_back(2 * k, side + 2 * k);
  return {2 * side, edges};
}

// Cubane-like prisms: two n-rings joined rung by rung (n = 4 is cubane).
std::pair<std::uint64_t, EdgeList> prism(std::uint64_t n) {
  EdgeList edges;
  for (std::uint64_t i = 0; i < n; ++i) {
    edges.emplace_back(i, (i + 1) % n);
    edges.emplace_back(n + i, n + (i + 1) % n);
    edges.emplace_back(i, n + i);
  }
  return {2 * n, edges};
}

void run(benchmark::State& state, std::uint64_t nodes, const EdgeList& edges) {
  const Graph graph = make_graph(nodes, edges);
  for (auto _ : state) {
    auto result = tarvex::ringdecomposer::find_relevant_cycles(graph);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["atoms"] = double(nodes);
}

void BM_Polyacene(benchmark::State& state) {
  const auto [nodes, edges] = polyacene(state.range(0));
  run(state, nodes, edges);
}
BENCHMARK(BM_Polyacene)->Arg(2)->Arg(10)->Arg(40);

void BM_Prism(benchmark::State& state) {
  const auto [nodes, edges] = prism(state.range(0));
  run(state, nodes, edges);
}
BENCHMARK(BM_Prism)->Arg(4)->Arg(6)->Arg(20);

}  // namespace

BENCHMARK_MAIN();
