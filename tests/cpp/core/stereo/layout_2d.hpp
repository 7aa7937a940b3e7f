// A plain 2D drawing for test molecules while no depiction engine exists:
// stress majorization of the graph distances (each bond one unit long),
// started from a circle in breadth-first order. Rings come out as rough
// polygons and chains as zig-zags, good enough to carry wedges.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

#include "model/adjacency.hpp"
#include "model/topology.hpp"

namespace stereo_test {

inline std::vector<std::array<double, 2>> layout_2d(const tarvex::model::TopologyBlock& topology,
                                                    int iterations = 400) {
  const std::size_t n = topology.atoms.size();
  std::vector<std::array<double, 2>> xy(n, {0.0, 0.0});
  if (n < 2) return xy;
  constexpr double kFar = 1e9;
  std::vector<std::vector<double>> d(n, std::vector<double>(n, kFar));
  std::vector<std::size_t> bfs_order;
  std::vector<bool> placed(n, false);
  for (std::size_t s = 0; s < n; ++s) {
    std::deque<std::size_t> queue{s};
    d[s][s] = 0;
    while (!queue.empty()) {
      const std::size_t a = queue.front();
      queue.pop_front();
      if (!placed[a]) {
        placed[a] = true;
        bfs_order.push_back(a);
      }
      for (const auto& entry : tarvex::model::adjacency_neighbors(topology.adjacency, a)) {
        const std::size_t b = entry.neighbor.index();
        if (d[s][b] != kFar) continue;
        d[s][b] = d[s][a] + 1;
        queue.push_back(b);
      }
    }
  }
  // Disconnected parts sit a few units apart.
  for (auto& row : d) {
    for (double& value : row) {
      if (value == kFar) value = 6.0;
    }
  }
  const double pi = std::acos(-1.0);
  for (std::size_t k = 0; k < n; ++k) {
    const double angle = 2 * pi * static_cast<double>(k) / static_cast<double>(n);
    const double radius = static_cast<double>(n) / 4.0 + 1.0;
    xy[bfs_order[k]] = {radius * std::cos(angle) + 0.01 * static_cast<double>(k % 3),
                        radius * std::sin(angle) + 0.013 * static_cast<double>(k % 5)};
  }
  for (int it = 0; it < iterations; ++it) {
    for (std::size_t i = 0; i < n; ++i) {
      double sx = 0, sy = 0, sw = 0;
      for (std::size_t j = 0; j < n; ++j) {
        if (i == j) continue;
        const double w = 1.0 / (d[i][j] * d[i][j]);
        const double dx = xy[i][0] - xy[j][0];
        const double dy = xy[i][1] - xy[j][1];
        const double dist = std::max(std::hypot(dx, dy), 1e-9);
        sx += w * (xy[j][0] + d[i][j] * dx / dist);
        sy += w * (xy[j][1] + d[i][j] * dy / dist);
        sw += w;
      }
      xy[i] = {sx / sw, sy / sw};
    }
  }
  return xy;
}

}  // namespace stereo_test
