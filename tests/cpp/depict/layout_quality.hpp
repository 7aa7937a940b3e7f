// Measures of a 2D layout shared by the depiction tests and the benchmark:
// bond lengths against the standard 1.5, non-bonded contacts, crossing
// bonds (judged against whether the molecular graph is planar at all), and
// whether stereo double bonds are drawn with their configuration.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "model/topology.hpp"

namespace tarvex::depict::testing {

using Points = std::vector<std::array<double, 2>>;

struct LayoutQuality {
  std::uint64_t bonds = 0;
  // Bonds whose length is more than 5% off 1.5.
  std::uint64_t bonds_off = 0;
  // Non-bonded atoms closer than 0.3 bond lengths.
  bool close_contact = false;
  // Measures a finished drawing without changing it: evaluate_layout fills this record from the
  // topology and one point per atom, indexed by atom.
  bool crossing = false;
  bool planar = true;
  std::uint64_t stereo_bonds = 0;
  std::uint64_t stereo_bonds_wrong = 0;
  // Read this before the other measures: a NaN distance satisfies neither the length test nor the
  // contact test, so a broken layout can look good there.
  bool finite = true;
};

namespace detail {

using Graph = std::vector<std::vector<std::uint32_t>>;

// Demoucron-Malgrange-Pertuiset planarity test of one biconnected block
// given by its edges (vertices renumbered 0..n-1).
inline bool block_is_planar(std::uint32_t n, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& edges) {
  // Euler's bound: a planar simple graph on 5 vertices has at most 9 edges, so K5 with 10 fails
  // here. For two vertices the bound would be 0 and reject a single edge, hence the guard on n.
  if (n >= 3 && edges.size() > 3 * static_cast<std::size_t>(n) - 6) return false;
  if (edges.size() <= n) return true;  // a cycle or a single edge
  Graph adjacent(n);
  for (const auto& [a, b] : edges) {
    adjacent[a].push_back(b);
    adjacent[b].push_back(a);
  }
  // A first cycle by depth-first search.
  std::vector<int> parent(n, -1);
  std::vector<int> depth(n, -1);
  std::vector<std::uint32_t> cycle;
  {
    std::vector<std::pair<std::uint32_t, std::size_t>> stack{{0, 0}};
    depth[0] = 0;
    while (!stack.empty() && cycle.empty()) {
      // These are references into the top of the stack. The emplace_back below may reallocate it,
      // so v and next must not be used after that call.
      auto& [v, next] = stack.back();
      if (next >= adjacent[v].size()) {
        stack.pop_back();
        continue;
      }
      const std::uint32_t w = adjacent[v][next++];
      if (depth[w] < 0) {
        depth[w] = depth[v] + 1;
        parent[w] = static_cast<int>(v);
        stack.emplace_back(w, 0);
      } else if (static_cast<int>(w) != parent[v] && depth[w] < depth[v]) {
        // The edge v-w closes a cycle with the tree path, because w is an ancestor of v but not
        // its parent. With the path 0-1-2-3 and an edge 3-0 the parents are followed from 3,
        // giving 3, 2, 1, 0.
        for (std::uint32_t u = v; u != w; u = static_cast<std::uint32_t>(parent[u])) cycle.push_back(u);
        cycle.push_back(w);
      }
    }
  }
  // H is the part of the block embedded so far; in_h marks its vertices and h_edges its edges.
  // Both are needed, since an edge may join two vertices of H without belonging to H.
  std::vector<bool> in_h(n, false);
  std::set<std::pair<std::uint32_t, std::uint32_t>> h_edges;
  auto key = [](std::uint32_t a, std::uint32_t b) { return std::pair{std::min(a, b), std::max(a, b)}; };
  for (std::size_t i = 0; i < cycle.size(); ++i) {
    in_h[cycle[i]] = true;
    h_edges.insert(key(cycle[i], cycle[(i + 1) % cycle.size()]));
  }
  // The cycle divides the plane into an inside and an outside, and both faces have the same
  // boundary.
  std::vector<std::vector<std::uint32_t>> faces{cycle, cycle};
  // Each pass embeds one path with at least one new edge and splits one face in two, so the loop
  // ends when H holds the whole block.
  while (h_edges.size() < edges.size()) {
    // Fragments: chords, and components of the vertices outside H with
    // their attaching edges.
    struct Fragment {
      std::vector<std::uint32_t> contacts;
      std::vector<std::uint32_t> inner;
      std::optional<std::pair<std::uint32_t, std::uint32_t>> chord;
    };
    std::vector<Fragment> fragments;
    for (const auto& [a, b] : edges) {
      if (in_h[a] && in_h[b] && !h_edges.contains(key(a, b))) {
        fragments.push_back({{a, b}, {}, key(a, b)});
      }
    }
    std::vector<bool> seen(n, false);
    for (std::uint32_t start = 0; start < n; ++start) {
      if (in_h[start] || seen[start]) continue;
      Fragment fragment;
      std::vector<std::uint32_t> queue{start};
      seen[start] = true;
      // A set, because several inner vertices may attach to the same vertex of H.
      std::set<std::uint32_t> contacts;
      for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t v = queue[head];
        fragment.inner.push_back(v);
        for (const std::uint32_t w : adjacent[v]) {
          if (in_h[w]) {
            contacts.insert(w);
          } else if (!seen[w]) {
            seen[w] = true;
            queue.push_back(w);
          }
        }
      }
      fragment.contacts.assign(contacts.begin(), contacts.end());
      fragments.push_back(std::move(fragment));
    }
    // Faces that hold every contact of a fragment.
    std::size_t chosen = fragments.size();
    std::size_t chosen_face = 0;
    for (std::size_t f = 0; f < fragments.size(); ++f) {
      std::vector<std::size_t> admissible;
      for (std::size_t i = 0; i < faces.size(); ++i) {
        bool all = true;
        for (const std::uint32_t c : fragments[f].contacts) {
          if (std::find(faces[i].begin(), faces[i].end(), c) == faces[i].end()) all = false;
        }
        if (all) admissible.push_back(i);
      }
      // The fragment's contacts lie on no common face, so it can't be drawn without crossing H.
      if (admissible.empty()) return false;
      // A fragment with a single possible face is forced and is taken at once. Otherwise the first
      // fragment and its first face stand as the choice. A fragment with no face that the break
      // hides is met again in a later pass, since splitting faces never brings its contacts
      // together.
      if (admissible.size() == 1 || chosen == fragments.size()) {
        chosen = f;
        chosen_face = admissible[0];
        if (admissible.size() == 1) break;
      }
    }
    // A path through the fragment between two of its contacts.
    const Fragment& fragment = fragments[chosen];
    std::vector<std::uint32_t> path;
    if (fragment.chord) {
      path = {fragment.chord->first, fragment.chord->second};
    } else {
      const std::uint32_t from = fragment.contacts[0];
      // -2 marks a vertex not reached yet; other values are the vertex it was reached from.
      std::vector<int> previous(n, -2);
      std::vector<std::uint32_t> queue;
      for (const std::uint32_t w : adjacent[from]) {
        // The start contact may touch other fragments too, so the first step is limited to this
        // one. Later steps can't leave it, as they pass only through vertices outside H.
        if (!in_h[w] && std::find(fragment.inner.begin(), fragment.inner.end(), w) != fragment.inner.end() &&
            previous[w] == -2) {
          previous[w] = static_cast<int>(from);
          queue.push_back(w);
        }
      }
      std::optional<std::uint32_t> end;
      std::uint32_t last = 0;
      for (std::size_t head = 0; head < queue.size() && !end; ++head) {
        const std::uint32_t v = queue[head];
        for (const std::uint32_t w : adjacent[v]) {
          if (in_h[w] && w != from) {
            end = w;
            last = v;
            break;
          }
          if (!in_h[w] && previous[w] == -2) {
            previous[w] = static_cast<int>(v);
            queue.push_back(w);
          }
        }
      }
      if (!end) return true;  // cannot happen in a biconnected block
      path.push_back(*end);
      // Walks back from the end contact to the start, then reverses. With start 0, inner vertices
      // 4 and 5 and end 2, the list 2, 5, 4, 0 becomes 0, 4, 5, 2.
      for (std::uint32_t v = last;; v = static_cast<std::uint32_t>(previous[v])) {
        path.push_back(v);
        if (v == from) break;
      }
      std::reverse(path.begin(), path.end());
    }
    // Split the face along the path.
    const std::vector<std::uint32_t> face = faces[chosen_face];
    const std::uint32_t a = path.front();
    const std::uint32_t b = path.back();
    const auto ia = static_cast<std::size_t>(std::find(face.begin(), face.end(), a) - face.begin());
    const auto ib = static_cast<std::size_t>(std::find(face.begin(), face.end(), b) - face.begin());
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> second;
    // Each new face is one arc of the old boundary closed by the path. Face 0, 1, 2, 3 split by
    // the path 0, 4, 2 gives 0, 1, 2, 4 here and 2, 3, 0, 4 below.
    for (std::size_t i = ia;; i = (i + 1) % face.size()) {
      first.push_back(face[i]);
      if (i == ib) break;
    }
    // The path has at least two vertices, so the unsigned start can't wrap; for a chord it is 0
    // and nothing is added.
    for (std::size_t i = path.size() - 2; i >= 1; --i) first.push_back(path[i]);
    for (std::size_t i = ib;; i = (i + 1) % face.size()) {
      second.push_back(face[i]);
      if (i == ia) break;
    }
    for (std::size_t i = 1; i + 1 < path.size(); ++i) second.push_back(path[i]);
    faces[chosen_face] = std::move(first);
    faces.push_back(std::move(second));
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      in_h[path[i]] = true;
      in_h[path[i + 1]] = true;
      h_edges.insert(key(path[i], path[i + 1]));
    }
  }
  return true;
}

}  // namespace detail

// Whether the molecular graph can be drawn without crossing bonds: every
// biconnected block is tested on its own.
inline bool graph_is_planar(const model::TopologyBlock& topology) {
  const std::uint32_t n = static_cast<std::uint32_t>(topology.atoms.size());
  // The smallest non-planar graph by edges is K3,3 with 9, so fewer bonds need no test. The same
  // limit skips small blocks below.
  if (topology.bonds.size() < 9) return true;
  // Blocks by Tarjan's algorithm over edges, iteratively.
  std::vector<int> order(n, -1);
  std::vector<int> low(n, 0);
  // Holds the edges not yet assigned to a block, in the order the search met them.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> edge_stack;
  int counter = 0;
  for (std::uint32_t root = 0; root < n; ++root) {
    if (order[root] >= 0) continue;
    struct Frame {
      std::uint32_t v;
      int parent_edge;
      std::size_t next;
    };
    std::vector<Frame> stack{{root, -1, 0}};
    order[root] = low[root] = counter++;
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const auto row = model::adjacency_neighbors(topology.adjacency, frame.v);
      if (frame.next < row.size()) {
        const auto entry = row[frame.next++];
        const auto w = static_cast<std::uint32_t>(entry.neighbor.value);
        // Skips the bond the search came in by; going back along it would look like a second route
        // to the parent.
        if (static_cast<int>(entry.bond.value) == frame.parent_edge) continue;
        if (order[w] < 0) {
          edge_stack.emplace_back(frame.v, w);
          order[w] = low[w] = counter++;
          stack.push_back({w, static_cast<int>(entry.bond.value), 0});
        } else if (order[w] < order[frame.v]) {
          // A back edge is recorded from its later end only, so it enters the stack once. low
          // keeps the earliest atom that the subtree can reach.
          edge_stack.emplace_back(frame.v, w);
          low[frame.v] = std::min(low[frame.v], order[w]);
        }
        continue;
      }
      // A copy, because pop_back destroys the frame that the reference names.
      const Frame done = frame;
      stack.pop_back();
      if (stack.empty()) continue;
      Frame& up = stack.back();
      low[up.v] = std::min(low[up.v], low[done.v]);
      // Nothing below done.v reaches above up.v, so up.v separates that subtree from the rest.
      // This holds for each child of a root too, which empties the edge stack before the next
      // component.
      if (low[done.v] >= order[up.v]) {
        // A block ends at the edge (up.v, done.v).
        std::vector<std::pair<std::uint32_t, std::uint32_t>> block;
        while (true) {
          const auto edge = edge_stack.back();
          edge_stack.pop_back();
          block.push_back(edge);
          if (edge.first == up.v && edge.second == done.v) break;
        }
        // Checked only after popping, since the block's edges must leave the stack even when it is
        // too small to test.
        if (block.size() < 9) continue;
        std::vector<std::uint32_t> vertices;
        for (const auto& [a, b] : block) {
          vertices.push_back(a);
          vertices.push_back(b);
        }
        std::sort(vertices.begin(), vertices.end());
        vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
        // Maps atom indices to positions in the sorted list, for example 4, 7, 9 to 0, 1, 2,
        // because block_is_planar sizes its arrays by the vertex count.
        auto local = [&](std::uint32_t v) {
          return static_cast<std::uint32_t>(std::lower_bound(vertices.begin(), vertices.end(), v) -
                                            vertices.begin());
        };
        for (auto& [a, b] : block) {
          a = local(a);
          b = local(b);
        }
        if (!detail::block_is_planar(static_cast<std::uint32_t>(vertices.size()), block)) return false;
      }
    }
  }
  return true;
}

inline bool segments_cross(const std::array<double, 2>& a1, const std::array<double, 2>& a2,
                           const std::array<double, 2>& b1, const std::array<double, 2>& b2) {
  auto orient = [](const std::array<double, 2>& p, const std::array<double, 2>& q,
                   const std::array<double, 2>& r) {
    return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
  };
  // Bounds a cross product, not a distance. Segments that merely touch or lie on one line stay
  // within it and don't count as crossing.
  constexpr double e = 1e-6;
  const double d1 = orient(a1, a2, b1);
  const double d2 = orient(a1, a2, b2);
  const double d3 = orient(b1, b2, a1);
  const double d4 = orient(b1, b2, a2);
  // The ends of each segment must lie on opposite sides of the other. For (0,0)-(2,0) and
  // (1,-1)-(1,1) the values are -2, 2, 2, -2, a crossing.
  return ((d1 > e && d2 < -e) || (d1 < -e && d2 > e)) && ((d3 > e && d4 < -e) || (d3 < -e && d4 > e));
}

inline LayoutQuality evaluate_layout(const model::TopologyBlock& topology, const Points& points) {
  LayoutQuality quality;
  const std::size_t n = topology.atoms.size();
  for (const auto& p : points) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) quality.finite = false;
  }
  auto distance = [&](std::uint64_t a, std::uint64_t b) {
    return std::hypot(points[a][0] - points[b][0], points[a][1] - points[b][1]);
  };
  std::set<std::pair<std::uint64_t, std::uint64_t>> bonded;
  for (const model::Bond& bond : topology.bonds) {
    const auto a = bond.begin.value;
    const auto b = bond.end.value;
    bonded.insert({std::min(a, b), std::max(a, b)});
    ++quality.bonds;
    // Lengths from 1.425 to 1.575 pass.
    if (std::abs(distance(a, b) - 1.5) > 0.05 * 1.5) ++quality.bonds_off;
  }
  for (std::size_t i = 0; i < n && !quality.close_contact; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // j is below i, which matches the smaller-first order of the stored pairs.
      if (bonded.contains({j, i})) continue;
      if (distance(i, j) < 0.3 * 1.5) {
        quality.close_contact = true;
        break;
      }
    }
  }
  const auto& bonds = topology.bonds;
  for (std::size_t i = 0; i < bonds.size() && !quality.crossing; ++i) {
    for (std::size_t j = i + 1; j < bonds.size(); ++j) {
      const auto a1 = bonds[i].begin.value, a2 = bonds[i].end.value;
      const auto b1 = bonds[j].begin.value, b2 = bonds[j].end.value;
      // Bonds with a common atom meet there by design, so they are not compared.
      if (a1 == b1 || a1 == b2 || a2 == b1 || a2 == b2) continue;
      if (segments_cross(points[a1], points[a2], points[b1], points[b2])) {
        quality.crossing = true;
        break;
      }
    }
  }
  quality.planar = graph_is_planar(topology);
  for (const model::Bond& bond : topology.bonds) {
    // Without a reference atom for each end there is no configuration to check.
    if (bond.order != model::BondOrder::Double || bond.stereo_atoms.size() != 2) continue;
    const bool cis = bond.stereo == model::BondStereo::Z || bond.stereo == model::BondStereo::Cis;
    const bool trans = bond.stereo == model::BondStereo::E || bond.stereo == model::BondStereo::Trans;
    if (!cis && !trans) continue;
    ++quality.stereo_bonds;
    const auto& b = points[bond.begin.value];
    const auto& e = points[bond.end.value];
    const auto& sb = points[bond.stereo_atoms[0].value];
    const auto& se = points[bond.stereo_atoms[1].value];
    const double axis_x = e[0] - b[0];
    const double axis_y = e[1] - b[1];
    // The sign tells on which side of the bond's line the reference atom lies. Both are measured
    // from the begin atom along one axis, so their signs can be compared directly.
    const double side_b = axis_x * (sb[1] - b[1]) - axis_y * (sb[0] - b[0]);
    const double side_e = axis_x * (se[1] - b[1]) - axis_y * (se[0] - b[0]);
    const bool same = side_b * side_e > 0;
    // A zero product means a reference atom lies on the bond's line, or the bond has no length.
    // The drawing then shows neither configuration and counts as wrong.
    if (side_b * side_e == 0.0 || same != cis) ++quality.stereo_bonds_wrong;
  }
  return quality;
}

}  // namespace tarvex::depict::testing
