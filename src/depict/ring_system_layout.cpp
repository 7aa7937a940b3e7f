#include "depict/ring_system_layout.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "depict/depiction_rank.hpp"
#include "depict/fragment_merge.hpp"
#include "depict/template_placement.hpp"

namespace tarvex::depict {

namespace {

using Ring = std::vector<std::uint64_t>;

bool contains(const std::vector<std::uint64_t>& list, std::uint64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The rings sharing an atom with `ring`, ascending.
std::vector<std::uint64_t> overlapping_rings(const core::RingInfo& info, std::uint64_t ring) {
  std::vector<std::uint64_t> found;
  for (const std::uint64_t atom : info.atom_rings[ring]) {
    if (atom >= info.atom_members.size()) continue;
    for (const std::uint64_t other : info.atom_members[atom]) {
      if (other != ring) found.push_back(other);
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

// A regular polygon with sides of 1.5 around the origin, the first atom on
// the positive x axis, the rest counter-clockwise; a corner is folded in at
// a ring double bond whose configuration puts its reference atoms on the
// other side from the regular shape.
CoordinateMap ring_polygon(const model::TopologyBlock& topology, const Ring& ring) {
  const std::size_t n = ring.size();
  const double theta = 2.0 * std::numbers::pi / static_cast<double>(n);
  const double radius = kBondLength / std::sqrt(2.0 * (1.0 - std::cos(theta)));
  std::vector<Point2D> points(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double angle = static_cast<double>(i) * theta;
    points[i] = {radius * std::cos(angle), radius * std::sin(angle)};
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t from = ring[i];
    const std::uint64_t to = ring[(i + 1) % n];
    const model::Bond* bond = nullptr;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, from)) {
      if (entry.neighbor.value == to) {
        bond = &topology.bonds[entry.bond.index()];
        break;
      }
    }
    if (bond == nullptr || bond->order != model::BondOrder::Double) continue;
    if (static_cast<std::uint64_t>(bond->stereo) <= 1 || bond->stereo_atoms.size() != 2) continue;
    const bool first_inside = contains(ring, bond->stereo_atoms[0].value);
    const bool second_inside = contains(ring, bond->stereo_atoms[1].value);
    const bool trans =
        bond->stereo == model::BondStereo::E || bond->stereo == model::BondStereo::Trans;
    if (trans == (first_inside == second_inside)) {
      points[i] = reflect_point_across_line(points[i], points[(i + n - 1) % n],
                                            points[(i + 1) % n]);
    }
  }
  CoordinateMap polygon;
  for (std::size_t i = 0; i < n; ++i) polygon[ring[i]] = points[i];
  return polygon;
}

// The rings that stay after peeling, again and again, the first ring that
// hangs on the others by one atom or by one bond.
std::vector<std::uint64_t> core_rings(const model::TopologyBlock& topology,
                                      const core::RingInfo& info,
                                      const std::vector<std::uint64_t>& system) {
  std::vector<bool> peeled(system.size(), false);
  while (true) {
    bool peeled_one = false;
    for (std::size_t i = 0; i < system.size() && !peeled_one; ++i) {
      if (peeled[i]) continue;
      std::vector<std::uint64_t> shared;
      for (const std::uint64_t atom : info.atom_rings[system[i]]) {
        for (std::size_t j = 0; j < system.size(); ++j) {
          if (j == i || peeled[j]) continue;
          if (contains(info.atom_rings[system[j]], atom)) {
            if (!contains(shared, atom)) shared.push_back(atom);
            break;
          }
        }
      }
      bool peelable = shared.size() == 1;
      if (shared.size() == 2) {
        for (const model::AdjacencyEntry& entry :
             model::adjacency_neighbors(topology.adjacency, shared[0])) {
          if (entry.neighbor.value == shared[1]) peelable = true;
        }
      }
      if (peelable) {
        peeled[i] = true;
        peeled_one = true;
      }
    }
    if (!peeled_one) break;
  }
  std::vector<std::uint64_t> core;
  for (std::size_t i = 0; i < system.size(); ++i) {
    if (!peeled[i]) core.push_back(system[i]);
  }
  return core;
}

std::uint64_t branched_atom_count(const model::TopologyBlock& topology, const Ring& ring) {
  std::uint64_t count = 0;
  for (const std::uint64_t atom : ring) {
    if (atom_degree(topology, atom) >= 3) ++count;
  }
  return count;
}

// A join atom's bounding neighbours after a ring is added around it: the
// neighbour the two records share stops bounding the summed angle and is
// replaced by the ring's other neighbour; an empty slot takes the ring's
// single known neighbour.
void merge_join_neighbours(EmbeddedAtom& s, const EmbeddedAtom& r) {
  auto& sf = s.first_neighbour;
  auto& ss = s.second_neighbour;
  const auto& rf = r.first_neighbour;
  const auto& rs = r.second_neighbour;
  if (sf && rf && *sf == *rf) {
    sf = rs;
  } else if (sf && rs && *sf == *rs) {
    sf = rf;
  } else if (!sf && !rf) {
    sf = rs;
  } else if (!sf && !rs) {
    sf = rf;
  } else if (ss && rf && *ss == *rf) {
    ss = rs;
  } else if (ss && rs && *ss == *rs) {
    ss = rf;
  } else if (sf && !ss && rf && !rs) {
    ss = rf;
  } else if (sf && !ss && !rf && rs) {
    ss = rs;
  }
}

std::expected<void, DepictError> grow_ring_by_ring(EmbeddedFragment& fragment,
                                                   const std::vector<std::uint64_t>& system,
                                                   const std::vector<CoordinateMap>& polygons,
                                                   std::vector<bool>& placed,
                                                   std::uint64_t system_size) {
  const core::RingInfo& info = *fragment.ring_info;
  while (fragment.atoms.size() < system_size) {
    std::vector<std::uint64_t> placed_rings;
    for (std::size_t i = 0; i < system.size(); ++i) {
      if (placed[i]) placed_rings.push_back(system[i]);
    }
    const std::vector<std::uint64_t> present = ring_system_atoms(info, placed_rings);
    std::vector<bool> is_present(fragment.topology->atoms.size(), false);
    for (const std::uint64_t atom : present) is_present[atom] = true;

    std::size_t chosen = system.size();
    std::vector<std::uint64_t> chosen_shared;
    bool by_count = true;
    for (std::size_t i = 0; i < system.size(); ++i) {
      if (placed[i]) continue;
      std::vector<std::uint64_t> shared;
      for (const std::uint64_t atom : info.atom_rings[system[i]]) {
        if (is_present[atom]) shared.push_back(atom);
      }
      if (shared.size() == 2) {
        chosen = i;
        chosen_shared = std::move(shared);
        by_count = false;
        break;
      }
      if (!shared.empty() && shared.size() > chosen_shared.size()) {
        chosen = i;
        chosen_shared = std::move(shared);
      }
    }
    // Rings of a system are connected, so some ring always shares an atom;
    // a broken invariant ends the growth instead of looping.
    if (chosen == system.size()) break;
    const Ring& ring = info.atom_rings[system[chosen]];
    if (by_count) {
      // A shared run that wraps past the end of the ring's list is listed
      // from its start.
      std::size_t p = 0;
      while (p < chosen_shared.size() && chosen_shared[p] == ring[p]) ++p;
      if (p > 0 && p < chosen_shared.size()) {
        std::rotate(chosen_shared.begin(), chosen_shared.begin() + static_cast<std::ptrdiff_t>(p),
                    chosen_shared.end());
      }
    }
    EmbeddedFragment grown = empty_fragment(*fragment.topology, info, fragment.ranks);
    embed_ring_from_coordinates(grown, ring, polygons[chosen]);
    const std::uint64_t s0 = chosen_shared.front();
    const std::uint64_t s1 = chosen_shared.back();
    if (chosen_shared.size() == 1) {
      auto transform = align_on_one_atom(fragment, grown, s0);
      if (!transform) return std::unexpected(std::move(transform.error()));
      transform_fragment(grown, *transform);
    } else {
      auto transform = align_on_two_atoms(fragment, grown, s0, s1);
      if (!transform) return std::unexpected(std::move(transform.error()));
      transform_fragment(grown, *transform);
      if (auto oriented = orient_by_crowding(fragment, grown, s0, s1); !oriented) return oriented;
    }
    const bool joinable = chosen_shared.size() <= 2;
    for (const auto& [index, record] : grown.atoms) {
      const auto existing = fragment.atoms.find(index);
      if (existing == fragment.atoms.end()) {
        fragment.atoms.emplace(index, record);
        continue;
      }
      if (!joinable || (index != s0 && index != s1)) continue;
      existing->second.angle += record.angle;
      merge_join_neighbours(existing->second, record);
    }
    placed[chosen] = true;
  }
  return {};
}

}  // namespace

std::vector<std::vector<std::uint64_t>> find_ring_systems(const core::RingInfo& ring_info) {
  const std::uint64_t count = ring_info.atom_rings.size();
  std::vector<std::vector<std::uint64_t>> systems;
  std::vector<bool> visited(count, false);
  for (std::uint64_t root = 0; root < count; ++root) {
    if (visited[root]) continue;
    std::vector<std::uint64_t> system;
    // Depth first, rings listed as first reached: an explicit stack of
    // (ring, its overlapping rings, next one to try).
    struct Frame {
      std::vector<std::uint64_t> neighbours;
      std::size_t next = 0;
    };
    std::vector<Frame> stack;
    visited[root] = true;
    system.push_back(root);
    stack.push_back({overlapping_rings(ring_info, root), 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next >= frame.neighbours.size()) {
        stack.pop_back();
        continue;
      }
      const std::uint64_t ring = frame.neighbours[frame.next++];
      if (visited[ring]) continue;
      visited[ring] = true;
      system.push_back(ring);
      stack.push_back({overlapping_rings(ring_info, ring), 0});
    }
    systems.push_back(std::move(system));
  }
  return systems;
}

std::expected<std::vector<EmbeddedFragment>, DepictError> build_ring_system_fragments(
    const model::TopologyBlock& topology, const core::RingInfo& ring_info,
    const CoordinateMap& coordinate_map, bool use_ring_templates,
    const RingTemplateLibrary& templates, RankCache* ranks) {
  std::vector<EmbeddedFragment> fragments;
  if (ring_info.atom_rings.empty()) return fragments;
  for (const std::vector<std::uint64_t>& system : find_ring_systems(ring_info)) {
    const std::vector<std::uint64_t> atoms = ring_system_atoms(ring_info, system);
    std::uint64_t mapped = 0;
    for (const std::uint64_t atom : atoms) {
      if (coordinate_map.contains(atom)) ++mapped;
    }
    const bool templates_allowed = use_ring_templates && mapped < 2;
    EmbeddedFragment fragment = empty_fragment(topology, ring_info, ranks);

    bool whole = false;
    if (templates_allowed &&
        (system.size() >= 2 || ring_info.atom_rings[system[0]].size() > 8)) {
      auto placed = place_ring_system_from_template(fragment, atoms, templates);
      if (!placed) return std::unexpected(std::move(placed.error()));
      whole = *placed;
    }
    if (!whole) {
      std::vector<CoordinateMap> polygons;
      polygons.reserve(system.size());
      for (const std::uint64_t ring : system) {
        polygons.push_back(ring_polygon(topology, ring_info.atom_rings[ring]));
      }
      std::vector<bool> placed(system.size(), false);
      bool any_placed = false;
      if (templates_allowed) {
        const std::vector<std::uint64_t> core = core_rings(topology, ring_info, system);
        if (core.size() >= 2 && core.size() < system.size()) {
          auto done = place_ring_system_from_template(
              fragment, ring_system_atoms(ring_info, core), templates);
          if (!done) return std::unexpected(std::move(done.error()));
          if (*done) {
            for (std::size_t i = 0; i < system.size(); ++i) {
              placed[i] = contains(core, system[i]);
            }
            any_placed = true;
          }
        }
      }
      if (!any_placed) {
        // The ring with the fewest branched atoms; then the larger ring.
        std::size_t first = 0;
        std::uint64_t best_branched = 0;
        for (std::size_t i = 0; i < system.size(); ++i) {
          const Ring& ring = ring_info.atom_rings[system[i]];
          const std::uint64_t branched = branched_atom_count(topology, ring);
          if (i == 0 || branched < best_branched ||
              (branched == best_branched &&
               ring.size() > ring_info.atom_rings[system[first]].size())) {
            first = i;
            best_branched = branched;
          }
        }
        embed_ring_from_coordinates(fragment, ring_info.atom_rings[system[first]], polygons[first]);
        placed[first] = true;
      }
      if (auto grown = grow_ring_by_ring(fragment, system, polygons, placed, atoms.size());
          !grown) {
        return std::unexpected(std::move(grown.error()));
      }
    }
    if (auto done = rebuild_attach_points(fragment); !done) return std::unexpected(done.error());
    fragments.push_back(std::move(fragment));
  }
  return fragments;
}

}  // namespace tarvex::depict
