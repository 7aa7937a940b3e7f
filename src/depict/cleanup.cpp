#include "depict/cleanup.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "depict/collisions.hpp"
#include "depict/depiction_rank.hpp"
#include "depict/fragment_moves.hpp"
#include "depict/graph_search.hpp"

namespace tarvex::depict {

namespace {

constexpr int kFlipPasses = 15;
constexpr std::uint32_t kExhausted = 3;
constexpr int kReliefIterations = 15;
constexpr int kExpansionIterations = 20;
// Angle steps of the terminal nudge and of the path angle expansion.
constexpr double kNudge = 0.1222;
constexpr double kOpening = 0.0873;
constexpr double kOpeningCos = 0.9961917745544759;
constexpr double kOpeningSin = 0.0871891524789876;
constexpr double kOpeningLimit = 0.2619;
// Work a clean-up stage may spend on one fragment, in atom pairs measured
// (flip repair) or atoms walked (angle expansion). The stages' own limits
// keep drug-sized molecules far below it; it only ends the repair early on
// molecules of thousands of atoms, whose layout then stays as it is.
constexpr std::uint64_t kWorkBudget = std::uint64_t{400} << 20;

// A budget of work units; `spend` fails, spending nothing, when the units
// are not there.
class WorkBudget {
 public:
  bool spend(std::uint64_t units) {
    if (units > remaining_) return false;
    remaining_ -= units;
    return true;
  }

 private:
  std::uint64_t remaining_ = kWorkBudget;
};

// The cost of one collision search with crowding: every atom pair and every
// bond.
std::uint64_t search_cost(const EmbeddedFragment& fragment) {
  const std::uint64_t n = fragment.atoms.size();
  return n * (n - (n > 0 ? 1 : 0)) / 2 + fragment.topology->bonds.size() + 1;
}

DepictError path_error(errors::CoreOperationError error) {
  return DepictError(DepictError::GraphPath{std::move(error)});
}

std::expected<std::vector<std::uint64_t>, DepictError> path_between(
    const model::TopologyBlock& topology, std::uint64_t from, std::uint64_t to) {
  auto path = shortest_atom_path(topology, from, to);
  if (!path) return std::unexpected(path_error(std::move(path.error())));
  return std::move(*path);
}

// The bond joining two atoms, from the first one's row.
std::optional<std::uint64_t> joining_bond(const model::TopologyBlock& topology, std::uint64_t a,
                                          std::uint64_t b) {
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, a)) {
    if (entry.neighbor.value == b) return entry.bond.value;
  }
  return std::nullopt;
}

Point2D turn_about(Point2D point, Point2D centre, double angle) {
  return centre + rotate(point - centre, angle);
}

bool movable(const EmbeddedFragment& fragment, std::uint64_t atom) {
  return !fragment.atoms.at(atom).fixed;
}

// The neighbour of `atom` closest in bond count to `target` (strictly
// closer replaces); atom 0 when it has none closer than unreachable.
std::uint64_t closest_neighbour(const model::TopologyBlock& topology, GraphDistances& distances,
                                std::uint64_t atom, std::uint64_t target) {
  std::uint64_t best = 0;
  double bound = kUnreachable;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    const double d = distances.at(target, entry.neighbor.value);
    if (d < bound) {
      bound = d;
      best = entry.neighbor.value;
    }
  }
  return best;
}

std::uint64_t only_neighbour(const model::TopologyBlock& topology, std::uint64_t atom) {
  const auto row = model::adjacency_neighbors(topology.adjacency, atom);
  return row.empty() ? 0 : row[0].neighbor.value;
}

// One sweep that turns terminal atoms of colliding pairs about their
// neighbours, away from each other.
std::expected<void, DepictError> nudge_terminal_atoms(EmbeddedFragment& fragment,
                                                      GraphDistances& distances) {
  const model::TopologyBlock& topology = *fragment.topology;
  const std::vector<AtomPair> collisions = find_collisions(fragment, distances, false, true, false);
  for (const auto& [a, b] : collisions) {
    if (!fragment.holds(a)) return std::unexpected(atom_not_embedded(a));
    if (!fragment.holds(b)) return std::unexpected(atom_not_embedded(b));
    const std::uint64_t degree_a = atom_degree(topology, a);
    const std::uint64_t degree_b = atom_degree(topology, b);
    const bool free_a = movable(fragment, a);
    const bool free_b = movable(fragment, b);
    int mode = 0;
    if (free_a && degree_a == 0) {
      mode = 3;
    } else if (free_a && degree_a == 1) {
      mode = (free_b && degree_b == 1) ? 1 : (free_b && degree_b == 0) ? 3 : 2;
    } else if (free_b && degree_b <= 1) {
      mode = 3;
    } else {
      continue;
    }
    std::uint64_t anchor_a = 0;
    std::uint64_t anchor_b = 0;
    if (mode == 1) {
      anchor_a = only_neighbour(topology, a);
      anchor_b = only_neighbour(topology, b);
    } else if (mode == 2) {
      anchor_a = only_neighbour(topology, a);
      anchor_b = closest_neighbour(topology, distances, b, anchor_a);
    } else {
      if (degree_b != 1) {
        return std::unexpected(DepictError(DepictError::NotEnoughEmbeddedNeighbors{b, degree_b}));
      }
      anchor_b = only_neighbour(topology, b);
      anchor_a = closest_neighbour(topology, distances, a, anchor_b);
    }
    if (!fragment.holds(anchor_a)) return std::unexpected(atom_not_embedded(anchor_a));
    if (!fragment.holds(anchor_b)) return std::unexpected(atom_not_embedded(anchor_b));
    const Point2D pa_anchor = fragment.atoms.at(anchor_a).position;
    const Point2D pb_anchor = fragment.atoms.at(anchor_b).position;
    EmbeddedAtom& ra = fragment.atoms.at(a);
    EmbeddedAtom& rb = fragment.atoms.at(b);
    const double s = (pb_anchor.y - pa_anchor.y) * (ra.position.x - pa_anchor.x) >
                             (pb_anchor.x - pa_anchor.x) * (ra.position.y - pa_anchor.y)
                         ? -1.0
                         : 1.0;
    if (mode == 1) {
      ra.position = turn_about(ra.position, pa_anchor, s * kNudge);
      rb.position = turn_about(rb.position, pb_anchor, -s * kNudge);
    } else if (mode == 2) {
      ra.position = turn_about(ra.position, pa_anchor, s * 2.0 * kNudge);
    } else {
      rb.position = turn_about(rb.position, pb_anchor, -s * 2.0 * kNudge);
    }
  }
  return {};
}

struct PairHash {
  std::size_t operator()(const AtomPair& pair) const {
    return std::hash<std::uint64_t>()(pair.first * 0x9e3779b97f4a7c15ULL ^ pair.second);
  }
};

AtomPair pair_key(const AtomPair& pair) {
  return {std::min(pair.first, pair.second), std::max(pair.first, pair.second)};
}

// The collisions the expansion works on: close non-bonded pairs, or when
// there are none, crossings too. Naming each crossing's pair walks the graph
// from its first bond's ends; that walk is paid from the budget, and an
// exhausted budget gives no list.
std::optional<std::vector<AtomPair>> expansion_collisions(EmbeddedFragment& fragment,
                                                          GraphDistances& distances,
                                                          WorkBudget& budget) {
  CollisionReport report = collision_report(fragment, true, false, false);
  if (!report.close.empty()) return std::move(report.close);
  if (!budget.spend(report.crossings.size() * 2 * fragment.topology->atoms.size())) {
    return std::nullopt;
  }
  std::vector<AtomPair> found;
  for (const CrossingBonds& crossing : report.crossings) {
    found.push_back(crossing_pair(crossing, distances));
  }
  return found;
}

}  // namespace

bool is_spiro_centre(const EmbeddedFragment& fragment, std::uint64_t atom) {
  const model::TopologyBlock& topology = *fragment.topology;
  const core::RingInfo& rings = *fragment.ring_info;
  const auto row = model::adjacency_neighbors(topology.adjacency, atom);
  if (row.size() != 4) return false;
  if (atom >= rings.atom_members.size() || rings.atom_members[atom].size() != 2) return false;
  std::vector<const std::vector<std::uint64_t>*> holding;
  for (const auto& ring : rings.atom_rings) {
    if (std::find(ring.begin(), ring.end(), atom) != ring.end()) holding.push_back(&ring);
  }
  if (holding.size() != 2) return false;
  const auto& first = *holding[0];
  const auto& second = *holding[1];
  std::uint64_t shared = 0;
  for (const std::uint64_t a : first) {
    if (std::find(second.begin(), second.end(), a) != second.end()) ++shared;
  }
  if (shared != 1) return false;
  int in_first = 0;
  int in_second = 0;
  for (const model::AdjacencyEntry& entry : row) {
    const std::uint64_t w = entry.neighbor.value;
    const bool a = std::find(first.begin(), first.end(), w) != first.end();
    const bool b = std::find(second.begin(), second.end(), w) != second.end();
    if (a == b) return false;
    (a ? in_first : in_second) += 1;
  }
  return in_first == 2 && in_second == 2;
}

std::expected<void, DepictError> remove_collisions_by_flips(EmbeddedFragment& fragment) {
  const model::TopologyBlock& topology = *fragment.topology;
  const core::RingInfo& rings = *fragment.ring_info;
  GraphDistances distances(topology);
  // Only the first collision and the count are read, so crossings are named
  // only when one comes first.
  CollisionReport collisions = collision_report(fragment, true, true);
  if (collisions.size() == 0) return {};
  std::vector<bool> spiro(topology.atoms.size(), false);
  for (std::uint64_t atom = 0; atom < topology.atoms.size(); ++atom) {
    spiro[atom] = is_spiro_centre(fragment, atom);
  }
  std::map<std::uint64_t, std::uint32_t> bond_tries;
  std::map<std::uint64_t, std::uint32_t> spiro_tries;

  WorkBudget budget;
  const std::uint64_t cost = search_cost(fragment);
  for (int pass = 0; pass < kFlipPasses && collisions.size() > 0; ++pass) {
    const auto [x, y] = collisions.close.empty()
                            ? crossing_pair(collisions.crossings.front(), distances)
                            : collisions.close.front();
    const std::size_t count = collisions.size();
    const double crowding = total_crowding(fragment);
    auto path = path_between(topology, x, y);
    if (!path) return std::unexpected(std::move(path.error()));
    std::vector<std::uint64_t> candidates;
    if (path->size() >= 4) {
      for (std::size_t i = 1; i + 2 < path->size(); ++i) {
        const auto bond = joining_bond(topology, (*path)[i], (*path)[i + 1]);
        if (!bond) continue;
        if (static_cast<std::uint64_t>(topology.bonds[*bond].stereo) > 1) continue;
        if (bond_in_ring(rings, *bond)) continue;
        candidates.push_back(*bond);
      }
    }
    // A move stays when it lowers the collision count, or keeps it and
    // lowers the total crowding.
    auto improves = [&](std::size_t now) {
      return now < count || (now == count && crowding > total_crowding(fragment));
    };
    bool kept = false;
    for (const std::uint64_t bond : candidates) {
      std::uint32_t& tries = bond_tries[bond];
      if (tries > 2) continue;
      if (!budget.spend(2 * cost)) return {};
      ++tries;
      for (const bool side : {true, false}) {
        if (auto done = flip_about_bond(fragment, bond, side); !done) return done;
        const std::size_t now = collision_report(fragment, true, true).size();
        if (improves(now)) {
          if (now < count) tries = kExhausted;
          kept = true;
          break;
        }
        if (auto done = flip_about_bond(fragment, bond, side); !done) return done;
      }
      if (kept) break;
    }
    if (!kept) {
      auto spiro_path = path_between(topology, x, y);
      if (!spiro_path) return std::unexpected(std::move(spiro_path.error()));
      for (const std::uint64_t atom : *spiro_path) {
        if (!spiro[atom]) continue;
        const auto existing = spiro_tries.find(atom);
        const std::uint32_t before = existing == spiro_tries.end() ? 0 : existing->second;
        if (before > 2) continue;
        if (!budget.spend(cost)) return {};
        flip_spiro_side(fragment, atom);
        const std::size_t now = collision_report(fragment, true, true).size();
        if (now < count) {
          spiro_tries[atom] = kExhausted;
          break;
        }
        if (now == count && crowding > total_crowding(fragment)) {
          spiro_tries[atom] = before + 1;
          break;
        }
        flip_spiro_side(fragment, atom);
      }
    }
    collisions = collision_report(fragment, true, true);
  }
  return {};
}

std::expected<void, DepictError> relieve_terminal_and_ring_paths(EmbeddedFragment& fragment) {
  const model::TopologyBlock& topology = *fragment.topology;
  const core::RingInfo& rings = *fragment.ring_info;
  GraphDistances distances(topology);
  if (auto done = nudge_terminal_atoms(fragment, distances); !done) return done;

  std::vector<AtomPair> collisions = find_collisions(fragment, distances, false, true, false);
  for (int iteration = 0; iteration < kReliefIterations && !collisions.empty(); ++iteration) {
    const auto [c1, c2] = collisions.front();
    const bool free1 = movable(fragment, c1);
    const bool free2 = movable(fragment, c2);
    if (!free1 && !free2) {
      collisions.erase(collisions.begin());
      continue;
    }
    const std::uint64_t degree1 = atom_degree(topology, c1);
    const std::uint64_t degree2 = atom_degree(topology, c2);
    const bool second_moves = !free1 || (free2 && degree1 < degree2);
    const std::uint64_t a = second_moves ? c2 : c1;
    const std::uint64_t b = second_moves ? c1 : c2;
    auto path = path_between(topology, a, b);
    if (!path) return std::unexpected(std::move(path.error()));
    bool acyclic_step = false;
    for (std::size_t i = 0; i + 1 < path->size(); ++i) {
      const auto bond = joining_bond(topology, (*path)[i], (*path)[i + 1]);
      if (bond && !bond_in_ring(rings, *bond)) acyclic_step = true;
    }
    if (path->size() >= 2 && acyclic_step) {
      if (atom_degree(topology, a) == 1) {
        if (auto done = shorten_terminal_bond(fragment, a); !done) return done;
      }
      if (atom_degree(topology, b) == 1 && movable(fragment, b)) {
        if (auto done = shorten_terminal_bond(fragment, b); !done) return done;
      }
    } else {
      std::vector<std::array<std::uint64_t, 3>> triples;
      collect_ring_path(fragment, a, triples);
      if (triples.empty()) collect_ring_path(fragment, b, triples);
      // All displacements from the positions before any is applied.
      std::map<std::uint64_t, Point2D> displacement;
      for (const auto& [x, p, q] : triples) {
        if (!movable(fragment, x)) continue;
        const Point2D d = 0.5 * (fragment.atoms.at(p).position + fragment.atoms.at(q).position) -
                          fragment.atoms.at(x).position;
        const double length = d.length();
        if (length < kCoincident) {
          return std::unexpected(DepictError(DepictError::CoincidentPoints{}));
        }
        displacement[x] = (0.7 / length) * d;
      }
      for (const auto& triple : triples) {
        const auto found = displacement.find(triple[0]);
        if (found != displacement.end()) fragment.atoms.at(triple[0]).position += found->second;
      }
    }
    collisions = find_collisions(fragment, distances, false, true, false);
  }
  return {};
}

std::vector<std::uint64_t> side_atoms(const EmbeddedFragment& fragment, std::uint64_t start,
                                      std::uint64_t blocked_a, std::uint64_t blocked_b) {
  const model::TopologyBlock& topology = *fragment.topology;
  std::vector<bool> visited(topology.atoms.size(), false);
  visited[blocked_a] = true;
  visited[blocked_b] = true;
  std::vector<std::uint64_t> result;
  std::vector<std::uint64_t> queue{start};
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::uint64_t atom = queue[head];
    if (visited[atom]) continue;
    visited[atom] = true;
    if (fragment.holds(atom)) result.push_back(atom);
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
      if (!visited[entry.neighbor.value]) queue.push_back(entry.neighbor.value);
    }
  }
  return result;
}

std::expected<void, DepictError> expand_path_angles(EmbeddedFragment& fragment) {
  const model::TopologyBlock& topology = *fragment.topology;
  const core::RingInfo& rings = *fragment.ring_info;
  GraphDistances distances(topology);
  WorkBudget budget;
  auto first = expansion_collisions(fragment, distances, budget);
  if (!first || first->empty()) return {};
  std::vector<AtomPair> collisions = std::move(*first);

  auto share_ring = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    if (a >= rings.atom_members.size() || b >= rings.atom_members.size() ||
        c >= rings.atom_members.size()) {
      return false;
    }
    for (const std::uint64_t ring : rings.atom_members[b]) {
      const auto& ra = rings.atom_members[a];
      const auto& rc = rings.atom_members[c];
      if (std::find(ra.begin(), ra.end(), ring) != ra.end() &&
          std::find(rc.begin(), rc.end(), ring) != rc.end()) {
        return true;
      }
    }
    return false;
  };
  std::unordered_set<AtomPair, PairHash> done;
  std::unordered_map<AtomPair, std::unordered_map<std::uint64_t, double>, PairHash> openings;
  auto drop_front = [&](const AtomPair& key) {
    done.insert(key);
    collisions.erase(collisions.begin());
  };

  for (int iteration = 0; iteration < kExpansionIterations && !collisions.empty(); ++iteration) {
    const AtomPair front = collisions.front();
    const AtomPair key = pair_key(front);
    const std::size_t count = collisions.size();
    auto path = path_between(topology, front.first, front.second);
    if (!path) return std::unexpected(std::move(path.error()));
    if (path->size() < 3) {
      drop_front(key);
      continue;
    }
    std::vector<std::size_t> vertices;
    for (std::size_t k = 1; k + 1 < path->size(); ++k) {
      if (!share_ring((*path)[k - 1], (*path)[k], (*path)[k + 1])) vertices.push_back(k);
    }
    if (vertices.empty()) {
      drop_front(key);
      continue;
    }
    // Two side walks per vertex, then at most two collision searches.
    if (!budget.spend(vertices.size() * 2 * topology.atoms.size() + 2 * fragment.atoms.size())) {
      return {};
    }
    std::map<std::uint64_t, Point2D> snapshot;
    for (const auto& [index, atom] : fragment.atoms) snapshot[index] = atom.position;
    bool changed = false;
    for (const std::size_t k : vertices) {
      const std::uint64_t previous = (*path)[k - 1];
      const std::uint64_t vertex = (*path)[k];
      const std::uint64_t next = (*path)[k + 1];
      double& opened = openings[key][vertex];
      if (opened >= kOpeningLimit) continue;
      const std::vector<std::uint64_t> side_a = side_atoms(fragment, previous, vertex, next);
      const std::vector<std::uint64_t> side_b = side_atoms(fragment, next, vertex, previous);
      std::unordered_set<std::uint64_t> in_a(side_a.begin(), side_a.end());
      if (std::any_of(side_b.begin(), side_b.end(),
                      [&](std::uint64_t atom) { return in_a.contains(atom); })) {
        continue;  // the angle lies on a ring
      }
      auto holds_fixed = [&](const std::vector<std::uint64_t>& side) {
        return std::any_of(side.begin(), side.end(),
                           [&](std::uint64_t atom) { return fragment.atoms.at(atom).fixed; });
      };
      const bool fixed_a = holds_fixed(side_a);
      const bool fixed_b = holds_fixed(side_b);
      if (fixed_a && fixed_b) continue;
      const bool turn_a = fixed_b || (!fixed_a && side_a.size() < side_b.size());
      const std::vector<std::uint64_t>& side = turn_a ? side_a : side_b;
      const Point2D centre = fragment.atoms.at(vertex).position;
      const Point2D u = fragment.atoms.at(turn_a ? previous : next).position - centre;
      const Point2D w = fragment.atoms.at(turn_a ? next : previous).position - centre;
      const double lengths = u.length() * w.length();
      if (lengths < 1e-8) continue;
      const double theta = std::acos(std::clamp(dot(u, w) / lengths, -1.0, 1.0));
      auto angle_after = [&](double sine) {
        const Point2D turned{kOpeningCos * u.x - sine * u.y, sine * u.x + kOpeningCos * u.y};
        const double product = turned.length() * w.length();
        if (product < 1e-8) return -1.0;
        return std::acos(std::clamp(dot(turned, w) / product, -1.0, 1.0));
      };
      double sine = 0.0;
      if (angle_after(kOpeningSin) > theta + 1e-8) {
        sine = kOpeningSin;
      } else if (angle_after(-kOpeningSin) > theta + 1e-8) {
        sine = -kOpeningSin;
      } else {
        continue;
      }
      for (const std::uint64_t atom : side) {
        EmbeddedAtom& record = fragment.atoms.at(atom);
        const Point2D offset = record.position - centre;
        record.position = centre + Point2D{kOpeningCos * offset.x - sine * offset.y,
                                           sine * offset.x + kOpeningCos * offset.y};
      }
      opened += kOpening;
      changed = true;
    }
    if (!changed) {
      drop_front(key);
      continue;
    }
    auto after = expansion_collisions(fragment, distances, budget);
    if (!after || after->size() > count) {
      // A sweep that raised the count (or could not be judged) is undone.
      for (const auto& [index, position] : snapshot) fragment.atoms.at(index).position = position;
      if (!after) return {};
      openings.erase(key);
      done.insert(key);
      after = expansion_collisions(fragment, distances, budget);
      if (!after) return {};
    }
    collisions = std::move(*after);
    std::erase_if(collisions, [&](const AtomPair& pair) { return done.contains(pair_key(pair)); });
  }
  return {};
}

}  // namespace tarvex::depict
