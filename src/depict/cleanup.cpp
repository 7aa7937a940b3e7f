#include "depict/cleanup.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/interrupt.hpp"

#include "core/graph/components.hpp"
#include "depict/collisions.hpp"
#include "depict/depiction_rank.hpp"
#include "depict/fragment_moves.hpp"
#include "depict/graph_distances.hpp"
#include "depict/tangles.hpp"

namespace tarvex::depict {

namespace {

constexpr int kFlipPasses = 15;
constexpr std::uint32_t kExhausted = 3;
constexpr int kReliefIterations = 15;
constexpr int kExpansionIterations = 20;
// Sweeps of the untangling flips over every candidate bond, and the
// distance below which two atoms count as drawn on top of each other.
constexpr int kUntanglePasses = 3;
// The untangling's own work budget, in atom pairs measured: a drug-sized
// molecule gets every sweep, a very large one a few hundred flips.
constexpr std::uint64_t kUntangleBudget = std::uint64_t{1} << 19;
constexpr double kTouching = 0.5;
// Turns of a side, in radians, when no flip helps.
constexpr double kTurnAngles[] = {0.5235987755982988, -0.5235987755982988, 1.0471975511965976,
                                  -1.0471975511965976};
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
// are not there, and once a Ctrl-C set the interrupt flag: every stage
// spends before each of its collision searches, so an interrupt ends the
// clean-up within one search (the driver then fails the layout).
class WorkBudget {
 public:
  WorkBudget() = default;
  explicit WorkBudget(std::uint64_t units) : remaining_(units) {}

  bool spend(std::uint64_t units) {
    if (units > remaining_ || interrupt_requested()) return false;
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
  auto path = core::shortest_atom_path(topology, from, to);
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

// A breadth-first walk over the molecule's bonds that never enters two
// blocked atoms, listing the atoms it reaches that `holds` accepts in the
// order reached. Its marks are kept from walk to walk (a walk's number
// marks what it has seen), so repeated walks over one molecule clear
// nothing.
class SideWalk {
 public:
  template <typename Holds>
  void run(const model::TopologyBlock& topology, Holds holds, std::uint64_t start,
           std::uint64_t blocked_a, std::uint64_t blocked_b, std::vector<std::uint64_t>& result) {
    result.clear();
    if (seen_.size() < topology.atoms.size()) seen_.resize(topology.atoms.size(), 0);
    if (++walk_ == 0) {
      std::fill(seen_.begin(), seen_.end(), 0);
      walk_ = 1;
    }
    seen_[blocked_a] = walk_;
    seen_[blocked_b] = walk_;
    if (seen_[start] == walk_) return;
    seen_[start] = walk_;
    queue_.clear();
    queue_.push_back(start);
    for (std::size_t head = 0; head < queue_.size(); ++head) {
      const std::uint64_t atom = queue_[head];
      if (holds(atom)) result.push_back(atom);
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
        const std::uint64_t next = entry.neighbor.value;
        if (seen_[next] == walk_) continue;
        seen_[next] = walk_;
        queue_.push_back(next);
      }
    }
  }

 private:
  std::vector<std::uint32_t> seen_;
  std::uint32_t walk_ = 0;
  std::vector<std::uint64_t> queue_;
};

// The fragment's records by atom index, for a stage that moves atoms but
// never adds or removes one.
class AtomTable {
 public:
  explicit AtomTable(EmbeddedFragment& fragment)
      : fragment_(&fragment), records_(fragment.topology->atoms.size(), nullptr) {
    for (auto& [index, atom] : fragment.atoms) records_[index] = &atom;
  }
  [[nodiscard]] bool holds(std::uint64_t atom) const {
    return atom < records_.size() && records_[atom] != nullptr;
  }
  // An atom outside the fragment is refused as the fragment itself refuses
  // it.
  [[nodiscard]] EmbeddedAtom& at(std::uint64_t atom) const {
    return holds(atom) ? *records_[atom] : fragment_->atoms.at(atom);
  }

 private:
  EmbeddedFragment* fragment_;
  std::vector<EmbeddedAtom*> records_;
};

// The collisions the expansion works on: close non-bonded pairs, or when
// there are none, crossings too. Naming each crossing's pair walks the graph
// from its first bond's ends; that walk is paid from the budget, and an
// exhausted budget gives no list.
std::optional<std::vector<AtomPair>> expansion_collisions(EmbeddedFragment& fragment,
                                                          GraphDistances& distances,
                                                          WorkBudget& budget) {
  CollisionReport report = close_pairs_else_crossings(fragment);
  if (!report.close.empty()) return std::move(report.close);
  const std::vector<CrossingBonds>& crossings = report.crossings;
  if (!budget.spend(crossings.size() * 2 * fragment.topology->atoms.size())) {
    return std::nullopt;
  }
  std::vector<AtomPair> found;
  for (const CrossingBonds& crossing : crossings) {
    found.push_back(crossing_pair(crossing, distances));
  }
  return found;
}

// Two neighbours of a stereocentre closer in direction than 6 degrees
// leave its wedge unreadable; a move must part them by 12 (sines squared).
constexpr double kCrampedSineSquared = 0.010926199633097182;
constexpr double kSpreadSineSquared = 0.04322727117869955;
constexpr double kSpreadTurns[] = {0.2094395102393195, 0.4188790204786391};
constexpr double kSpreadSteps[] = {0.3, 0.6, 0.9};
constexpr int kSpreadMovesPerCentre = 2;

bool is_tetrahedral_centre(const model::Atom& atom) {
  return atom.body.chiral_tag == model::ChiralTag::TetrahedralCw ||
         atom.body.chiral_tag == model::ChiralTag::TetrahedralCcw;
}

// Whether two of the centre's neighbours lie within the angle whose sine
// squared is given of one direction from it, or one lies on it; false
// unless every neighbour is in the fragment.
bool cramped_centre(const EmbeddedFragment& fragment, std::uint64_t centre,
                    double sine_squared = kCrampedSineSquared) {
  const auto row = model::adjacency_neighbors(fragment.topology->adjacency, centre);
  if (row.size() < 3 || row.size() > 4) return false;
  const Point2D origin = fragment.atoms.at(centre).position;
  std::array<Point2D, 4> arms;
  for (std::size_t k = 0; k < row.size(); ++k) {
    const auto found = fragment.atoms.find(row[k].neighbor.value);
    if (found == fragment.atoms.end()) return false;
    arms[k] = found->second.position - origin;
    if (arms[k].length_squared() < kTouching * kTouching) return true;
  }
  for (std::size_t i = 0; i < row.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const double along = dot(arms[i], arms[j]);
      const double across = cross(arms[i], arms[j]);
      if (along > 0.0 &&
          across * across <
              sine_squared * arms[i].length_squared() * arms[j].length_squared()) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool is_spiro_centre(const EmbeddedFragment& fragment, std::uint64_t atom) {
  const model::TopologyBlock& topology = *fragment.topology;
  const core::RingInfo& rings = *fragment.ring_info;
  const auto row = model::adjacency_neighbors(topology.adjacency, atom);
  if (row.size() != 4) return false;
  if (atom >= rings.atom_members.size() || rings.atom_members[atom].size() != 2) return false;
  std::vector<core::RingRows::Row> holding;
  for (const core::RingRows::Row ring : rings.atom_rings) {
    if (std::find(ring.begin(), ring.end(), atom) != ring.end()) holding.push_back(ring);
  }
  if (holding.size() != 2) return false;
  const core::RingRows::Row first = holding[0];
  const core::RingRows::Row second = holding[1];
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
  // only when one comes first. The crowding decides only between moves that
  // keep the count, so it is computed only for those.
  CollisionReport collisions = collision_report(fragment, true, true, false);
  if (collisions.size() == 0) return {};
  std::vector<bool> spiro(topology.atoms.size(), false);
  for (std::uint64_t atom = 0; atom < topology.atoms.size(); ++atom) {
    spiro[atom] = is_spiro_centre(fragment, atom);
  }
  std::map<std::uint64_t, std::uint32_t> bond_tries;
  std::map<std::uint64_t, std::uint32_t> spiro_tries;

  WorkBudget budget;
  const std::uint64_t cost = search_cost(fragment);
  std::vector<Point2D> start;
  std::optional<double> carried;
  for (int pass = 0; pass < kFlipPasses && collisions.size() > 0; ++pass) {
    const auto [x, y] = collisions.close.empty()
                            ? crossing_pair(collisions.crossings.front(), distances)
                            : collisions.close.front();
    const std::size_t count = collisions.size();
    // The positions at the start of the pass, taken before its first move
    // (nothing moves before it), and their crowding when first asked.
    bool moved = false;
    auto before_move = [&] {
      if (!moved) start = positions_of(fragment);
      moved = true;
    };
    std::optional<double> start_crowding = carried;
    carried.reset();
    auto crowding = [&] {
      if (!start_crowding) start_crowding = total_crowding_of(start);
      return *start_crowding;
    };
    // Whether the atoms as they stand are less crowded than at the start; a
    // move kept for that ends the pass, so its crowding is the next pass's
    // starting one.
    auto less_crowded = [&] {
      const double now = total_crowding_of(fragment);
      const bool less = crowding() > now;
      if (less) carried = now;
      return less;
    };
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
      return now < count ||
             (now == count && less_crowded());
    };
    bool kept = false;
    for (const std::uint64_t bond : candidates) {
      std::uint32_t& tries = bond_tries[bond];
      if (tries > 2) continue;
      if (!budget.spend(2 * cost)) return {};
      ++tries;
      before_move();
      for (const bool side : {true, false}) {
        if (auto done = flip_about_bond(fragment, bond, side); !done) return done;
        const std::size_t now = collision_count(fragment, true, true, 1, count);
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
      // The flips are undone, and the path is one of the graph alone.
      for (const std::uint64_t atom : *path) {
        if (!spiro[atom]) continue;
        const auto existing = spiro_tries.find(atom);
        const std::uint32_t before = existing == spiro_tries.end() ? 0 : existing->second;
        if (before > 2) continue;
        if (!budget.spend(cost)) return {};
        before_move();
        flip_spiro_side(fragment, atom);
        const std::size_t now = collision_count(fragment, true, true, 1, count);
        if (now < count) {
          spiro_tries[atom] = kExhausted;
          break;
        }
        if (now == count && less_crowded()) {
          spiro_tries[atom] = before + 1;
          break;
        }
        flip_spiro_side(fragment, atom);
      }
    }
    // A pass that tried nothing left the atoms and the tries as they were:
    // every later pass would repeat it.
    if (!moved) break;
    if (interrupt_requested()) return {};
    collisions = collision_report(fragment, true, true, false);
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
    // Each iteration searches the collisions again and spends no budget: a
    // Ctrl-C ends the stage here (the driver fails the layout).
    if (interrupt_requested()) return {};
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
  SideWalk walk;
  std::vector<std::uint64_t> result;
  walk.run(*fragment.topology, [&](std::uint64_t atom) { return fragment.holds(atom); }, start,
           blocked_a, blocked_b, result);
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
  // The stage moves atoms but never adds one: they are reached through a
  // table, and the positions before a sweep are kept by slot.
  const AtomTable table(fragment);
  std::vector<EmbeddedAtom*> slots;
  slots.reserve(fragment.atoms.size());
  for (auto& [index, atom] : fragment.atoms) slots.push_back(&atom);
  std::vector<Point2D> snapshot(slots.size());
  SideWalk walk;
  auto held = [&](std::uint64_t atom) { return table.holds(atom); };
  std::vector<std::uint64_t> side_a;
  std::vector<std::uint64_t> side_b;
  std::vector<std::uint32_t> in_a(topology.atoms.size(), 0);
  std::uint32_t sides = 0;
  // The side an angle opens by turning, by (previous, vertex, next); not
  // usable when the angle lies on a ring or both sides hold fixed atoms.
  struct Turn {
    bool usable = false;
    bool turns_a = false;
    std::vector<std::uint64_t> side;
  };
  std::map<std::array<std::uint64_t, 3>, Turn> turns;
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
    for (std::size_t k = 0; k < slots.size(); ++k) snapshot[k] = slots[k]->position;
    bool changed = false;
    for (const std::size_t k : vertices) {
      const std::uint64_t previous = (*path)[k - 1];
      const std::uint64_t vertex = (*path)[k];
      const std::uint64_t next = (*path)[k + 1];
      double& opened = openings[key][vertex];
      if (opened >= kOpeningLimit) continue;
      // The sides of an angle depend on the graph and the fixed atoms alone,
      // neither of which the stage changes: each angle is split once.
      const auto [entry, fresh] = turns.try_emplace({previous, vertex, next});
      Turn& turn = entry->second;
      if (fresh) {
        walk.run(topology, held, previous, vertex, next, side_a);
        walk.run(topology, held, next, vertex, previous, side_b);
        ++sides;
        for (const std::uint64_t atom : side_a) in_a[atom] = sides;
        if (std::any_of(side_b.begin(), side_b.end(),
                        [&](std::uint64_t atom) { return in_a[atom] == sides; })) {
          continue;  // the angle lies on a ring
        }
        auto holds_fixed = [&](const std::vector<std::uint64_t>& side) {
          return std::any_of(side.begin(), side.end(),
                             [&](std::uint64_t atom) { return table.at(atom).fixed; });
        };
        const bool fixed_a = holds_fixed(side_a);
        const bool fixed_b = holds_fixed(side_b);
        if (fixed_a && fixed_b) continue;
        turn.turns_a = fixed_b || (!fixed_a && side_a.size() < side_b.size());
        turn.side = turn.turns_a ? side_a : side_b;
        turn.usable = true;
      }
      if (!turn.usable) continue;
      const bool turn_a = turn.turns_a;
      const std::vector<std::uint64_t>& side = turn.side;
      const Point2D centre = table.at(vertex).position;
      const Point2D u = table.at(turn_a ? previous : next).position - centre;
      const Point2D w = table.at(turn_a ? next : previous).position - centre;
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
        EmbeddedAtom& record = table.at(atom);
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
      for (std::size_t k = 0; k < slots.size(); ++k) slots[k]->position = snapshot[k];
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

std::expected<void, DepictError> untangle_by_flips(EmbeddedFragment& fragment) {
  const model::TopologyBlock& topology = *fragment.topology;
  const core::RingInfo& rings = *fragment.ring_info;
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  // Positions by slot (fragment atoms in ascending order) and the placed
  // bonds as slot pairs.
  std::vector<std::uint64_t> slot(topology.atoms.size(), kNone);
  std::vector<std::uint64_t> atom_of;
  std::vector<Point2D> points;
  // The stage moves atoms but never adds one: records are reached by slot.
  std::vector<EmbeddedAtom*> record_of;
  atom_of.reserve(fragment.atoms.size());
  points.reserve(fragment.atoms.size());
  record_of.reserve(fragment.atoms.size());
  for (auto& [index, atom] : fragment.atoms) {
    slot[index] = points.size();
    atom_of.push_back(index);
    points.push_back(atom.position);
    record_of.push_back(&atom);
  }
  std::size_t current = 0;
  const bool finite = std::all_of(points.begin(), points.end(), [](Point2D p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
  });
  if (finite) {
    // Every fault counted here is among the collisions the stages before
    // searched, usually on these very places: atoms closer than a third of
    // a bond are close whatever their elements, and bonds crossing inside
    // both cross. So the faults are picked from that search's list, which
    // in a clean layout is empty. (Non-finite places leave the crossings'
    // sweep no order to rely on.)
    const CollisionReport report = collision_report(fragment, true, true, false);
    for (const auto& [a, b] : report.close) {
      if (touching(points[slot[a]], points[slot[b]])) ++current;
    }
    for (const CrossingBonds& crossing : report.crossings) {
      if (segments_properly_cross(points[slot[crossing.a1]], points[slot[crossing.a2]],
                                  points[slot[crossing.b1]], points[slot[crossing.b2]])) {
        current += kCrossingFaults;
      }
    }
    if (current == 0) return {};
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> placed_bonds;
  placed_bonds.reserve(topology.bonds.size());
  for (const model::Bond& bond : topology.bonds) {
    const std::uint64_t a = slot[bond.begin.value];
    const std::uint64_t b = slot[bond.end.value];
    if (a != kNone && b != kNone) placed_bonds.emplace_back(a, b);
  }
  Tangles tangles(points, std::move(placed_bonds));
  if (!finite) current = tangles.count_all();
  if (current == 0) return {};
  // Acyclic bonds between two branching atoms (a flip about a bond to a
  // terminal atom moves nothing) whose moving side, the smaller one, holds
  // no fixed atom.
  struct Move {
    std::uint64_t bond = 0;
    std::uint64_t pivot = 0;
    std::vector<std::size_t> side;
  };
  std::vector<Move> moves;
  std::vector<char> in_far;
  for (std::uint64_t bond = 0; bond < topology.bonds.size(); ++bond) {
    const model::Bond& row = topology.bonds[bond];
    const std::uint64_t a = row.begin.value;
    const std::uint64_t b = row.end.value;
    if (bond_in_ring(rings, bond) || static_cast<std::uint64_t>(row.stereo) > 1) continue;
    if (slot[a] == kNone || slot[b] == kNone) continue;
    if (atom_degree(topology, a) < 2 || atom_degree(topology, b) < 2) continue;
    const std::vector<std::uint64_t> far = branch_atoms(topology, b, a);
    in_far.assign(points.size(), 0);
    for (const std::uint64_t atom : far) {
      if (slot[atom] != kNone) in_far[slot[atom]] = 1;
    }
    const bool far_moves = 2 * far.size() <= fragment.atoms.size();
    Move move;
    move.bond = bond;
    move.pivot = far_moves ? a : b;
    bool blocked = false;
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (in_far[k] != far_moves || atom_of[k] == a) continue;
      if (record_of[k]->fixed) blocked = true;
      move.side.push_back(k);
    }
    if (!blocked) moves.push_back(std::move(move));
  }
  auto mark = [&](const Move& move) { tangles.set_moving(move.side); };
  auto sync = [&](const Move& move) {
    for (const std::size_t k : move.side) points[k] = record_of[k]->position;
  };
  auto cost_of = [&] { return tangles.moving_cost(); };
  WorkBudget budget(kUntangleBudget);
  for (int pass = 0; pass < kUntanglePasses && current > 0; ++pass) {
    bool improved = false;
    for (const Move& move : moves) {
      mark(move);
      if (!budget.spend(2 * cost_of())) return {};
      const std::size_t before = tangles.count_moving();
      if (before == 0) continue;
      if (auto done = flip_about_bond(fragment, move.bond, true); !done) return done;
      sync(move);
      const std::size_t after = tangles.count_moving();
      if (after < before) {
        current -= before - after;
        improved = true;
        if (current == 0) return {};
        continue;
      }
      if (auto done = flip_about_bond(fragment, move.bond, true); !done) return done;
      sync(move);
    }
    if (!improved) break;
  }
  // Then turns of the smaller side about each bond's end by 30 and 60
  // degrees either way, for crossings no mirror image removes.
  std::vector<Point2D> saved;
  for (int pass = 0; pass < kUntanglePasses && current > 0; ++pass) {
    bool improved = false;
    for (const Move& move : moves) {
      mark(move);
      if (!budget.spend(cost_of())) return {};
      const std::size_t before = tangles.count_moving();
      if (before == 0) continue;
      const Point2D centre = fragment.atoms.at(move.pivot).position;
      saved.clear();
      for (const std::size_t k : move.side) saved.push_back(points[k]);
      for (const double angle : kTurnAngles) {
        if (!budget.spend(cost_of())) break;
        for (std::size_t m = 0; m < move.side.size(); ++m) {
          points[move.side[m]] = centre + rotate(saved[m] - centre, angle);
        }
        const std::size_t after = tangles.count_moving();
        if (after < before) {
          current -= before - after;
          improved = true;
          break;
        }
        for (std::size_t m = 0; m < move.side.size(); ++m) points[move.side[m]] = saved[m];
      }
      for (const std::size_t k : move.side) record_of[k]->position = points[k];
      if (current == 0) return {};
    }
    if (!improved) break;
  }
  return {};
}

std::expected<void, DepictError> spread_stereocentre_neighbours(EmbeddedFragment& fragment) {
  const model::TopologyBlock& topology = *fragment.topology;
  std::vector<std::uint64_t> centres;
  for (const auto& [index, atom] : fragment.atoms) {
    if (is_tetrahedral_centre(topology.atoms[index])) centres.push_back(index);
  }
  auto cramped_count = [&] {
    return static_cast<std::size_t>(std::count_if(
        centres.begin(), centres.end(),
        [&](std::uint64_t centre) { return cramped_centre(fragment, centre); }));
  };
  std::size_t cramped = cramped_count();
  if (cramped == 0) return {};
  auto faults = [&](std::size_t limit = static_cast<std::size_t>(-1)) {
    return collision_count(fragment, true, false, 10, limit);
  };
  // The bonds of an atom more than 5% off the standard length.
  auto stretched = [&](std::uint64_t atom) {
    std::size_t count = 0;
    const Point2D at = fragment.atoms.at(atom).position;
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology.adjacency, atom)) {
      const auto found = fragment.atoms.find(entry.neighbor.value);
      if (found == fragment.atoms.end()) continue;
      const double length = (found->second.position - at).length();
      count += std::abs(length - kBondLength) > 0.05 * kBondLength ? 1 : 0;
    }
    return count;
  };
  WorkBudget budget;
  const std::uint64_t cost = search_cost(fragment);
  std::size_t current = faults();
  const int moves = kSpreadMovesPerCentre * static_cast<int>(cramped);
  for (int move = 0; move < moves && cramped > 0; ++move) {
    std::uint64_t centre = 0;
    for (const std::uint64_t candidate : centres) {
      if (cramped_centre(fragment, candidate)) {
        centre = candidate;
        break;
      }
    }
    const Point2D pivot = fragment.atoms.at(centre).position;
    std::vector<std::uint64_t> neighbours;
    for (const model::AdjacencyEntry& entry :
         model::adjacency_neighbors(topology.adjacency, centre)) {
      if (movable(fragment, entry.neighbor.value)) neighbours.push_back(entry.neighbor.value);
    }
    // Candidate places, in groups tried in turn: a neighbour turned about
    // the centre (its bond to the centre keeps its length), then the centre
    // or a neighbour shifted. Within the first group that helps, the move
    // with the fewest faults, then the fewest stretched bonds, wins.
    struct Candidate {
      std::uint64_t atom;
      Point2D position;
    };
    std::vector<std::vector<Candidate>> groups;
    for (const double turn : kSpreadTurns) {
      std::vector<Candidate>& group = groups.emplace_back();
      for (const std::uint64_t atom : neighbours) {
        for (const double sign : {1.0, -1.0}) {
          group.push_back({atom, turn_about(fragment.atoms.at(atom).position, pivot, sign * turn)});
        }
      }
    }
    std::vector<std::uint64_t> shifted = neighbours;
    if (movable(fragment, centre)) shifted.insert(shifted.begin(), centre);
    for (const double step : kSpreadSteps) {
      std::vector<Candidate>& group = groups.emplace_back();
      for (const std::uint64_t atom : shifted) {
        for (int direction = 0; direction < 8; ++direction) {
          const double angle = direction * (std::numbers::pi / 4.0);
          group.push_back({atom, fragment.atoms.at(atom).position +
                                     step * Point2D{std::cos(angle), std::sin(angle)}});
        }
      }
    }
    struct Best {
      Candidate candidate;
      std::size_t cramped = 0;
      std::size_t faults = 0;
      std::size_t stretched = 0;
    };
    std::optional<Best> best;
    for (const std::vector<Candidate>& group : groups) {
      for (const Candidate& candidate : group) {
        if (!budget.spend(cost)) return {};
        EmbeddedAtom& record = fragment.atoms.at(candidate.atom);
        const Point2D start = record.position;
        record.position = candidate.position;
        const std::size_t left = cramped_count();
        if (left < cramped && !cramped_centre(fragment, centre, kSpreadSineSquared)) {
          // A move with more faults than now is never taken.
          const std::size_t now = faults(current);
          const std::size_t bent = stretched(candidate.atom);
          if (now <= current &&
              (!best || left < best->cramped || (left == best->cramped && now < best->faults) ||
               (left == best->cramped && now == best->faults && bent < best->stretched))) {
            best = Best{candidate, left, now, bent};
          }
        }
        record.position = start;
      }
      if (best) break;
    }
    if (!best) break;
    fragment.atoms.at(best->candidate.atom).position = best->candidate.position;
    cramped = best->cramped;
    current = best->faults;
  }
  return {};
}

}  // namespace tarvex::depict
