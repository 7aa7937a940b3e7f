/*
 * Changes a laid-out fragment in place by mirroring part of it or pulling in a terminal atom, and
 * supplies the graph walks behind those moves. Both mirroring moves have the same shape: a
 * depth-first walk over the adjacency collects the atoms behind a bond or a spiro atom, tests may
 * end the move early, and then a LineMirror is applied atom by atom. The tests come before the
 * first coordinate change, so a refused move leaves the fragment as it was. The branch walk and
 * the bond flip keep scratch buffers per thread, where a running number tells current marks from
 * stale ones.
 */
#include "depict/fragment_moves.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "depict/depiction_rank.hpp"

namespace tarvex::depict {

namespace {

DepictError invalid_bond(std::uint64_t bond) {
  return DepictError(DepictError::CollisionBondInvalid{bond});
}

}  // namespace

// An id past the end of the table counts as not in a ring, so the lookup stays in bounds.
bool bond_in_ring(const core::RingInfo& rings, std::uint64_t bond) {
  return bond < rings.bond_members.size() && !rings.bond_members[bond].empty();
}

bool atom_in_ring(const core::RingInfo& rings, std::uint64_t atom) {
  return atom < rings.atom_members.size() && !rings.atom_members[atom].empty();
}

namespace {

// Rows kept per thread longer than this are released after use.
constexpr std::size_t kKeptMarks = std::size_t{1} << 16;

// The walk of branch_atoms into `result`, with marks kept per thread: a
// walk's number marks what it has seen, so repeated walks clear nothing.
void walk_branch(const model::TopologyBlock& topology, std::uint64_t start,
                 std::uint64_t excluded, std::vector<std::uint64_t>& result) {
  struct Marks {
    std::vector<std::uint32_t> seen;
    std::uint32_t walk = 0;
    // (atom, next adjacency entry): the recursive pre-order without
    // recursion.
    std::vector<std::pair<std::uint64_t, std::size_t>> stack;
  };
  thread_local Marks marks;
  // Taking start + 1 into account keeps the write to seen[start] in range even when start is not
  // below the atom count.
  const std::uint64_t n = std::max(topology.atoms.size(), start + 1);
  if (marks.seen.size() < n) marks.seen.resize(n, 0);
  // 0 is the value of entries not yet marked, so it can't serve as a walk number. When the counter
  // wraps from 4294967295 to 0, old marks could match again; they are wiped and counting restarts
  // at 1.
  if (++marks.walk == 0) {
    std::fill(marks.seen.begin(), marks.seen.end(), 0);
    marks.walk = 1;
  }
  const std::uint32_t walk = marks.walk;
  std::vector<std::pair<std::uint64_t, std::size_t>>& stack = marks.stack;
  result.clear();
  stack.clear();
  result.push_back(start);
  marks.seen[start] = walk;
  stack.emplace_back(start, 0);
  while (!stack.empty()) {
    auto& [atom, next] = stack.back();
    const auto row = model::adjacency_neighbors(topology.adjacency, atom);
    if (next >= row.size()) {
      stack.pop_back();
      continue;
    }
    // The frame is advanced and w copied out before the push below, since emplace_back may
    // reallocate the stack and leave atom and next dangling.
    const std::uint64_t w = row[next++].neighbor.value;
    // The excluded atom is neither entered nor marked. If a ring joins start to it, the walk still
    // comes round to the atoms on its other side.
    if (w == excluded || marks.seen[w] == walk) continue;
    marks.seen[w] = walk;
    result.push_back(w);
    stack.emplace_back(w, 0);
  }
  if (marks.seen.size() > kKeptMarks || stack.capacity() > kKeptMarks) marks = Marks();
}

}  // namespace

std::vector<std::uint64_t> branch_atoms(const model::TopologyBlock& topology,
                                        std::uint64_t start, std::uint64_t excluded) {
  std::vector<std::uint64_t> result;
  walk_branch(topology, start, excluded, result);
  return result;
}

// The far side is walked in the whole topology, so it may include atoms the fragment doesn't hold.
// They count in the size comparison, but the mirroring loop runs over held atoms.
std::expected<void, DepictError> flip_about_bond(EmbeddedFragment& fragment, std::uint64_t bond,
                                                 bool side) {
  const model::TopologyBlock& topology = *fragment.topology;
  if (bond >= topology.bonds.size()) return std::unexpected(invalid_bond(bond));
  const model::Bond& row = topology.bonds[bond];
  // A ring bond has no two separate sides: the walk from one end would come round to the other
  // end's neighbours.
  if (bond_in_ring(*fragment.ring_info, row.id.value)) return std::unexpected(invalid_bond(bond));
  const std::uint64_t pivot = side ? row.begin.value : row.end.value;
  const std::uint64_t other = side ? row.end.value : row.begin.value;
  // Both ends define the mirror line, and the at() calls below would throw for an end that is not
  // held.
  if (!fragment.holds(pivot)) return std::unexpected(atom_not_embedded(pivot));
  if (!fragment.holds(other)) return std::unexpected(atom_not_embedded(other));

  // The far side's atoms, and marks numbered by flip, kept per thread (and
  // released after a flip in a very large molecule).
  struct Sides {
    std::vector<std::uint64_t> moving;
    std::vector<std::uint32_t> in_moving;
    std::uint32_t flip = 0;
  };
  thread_local Sides sides;
  // The destructor runs on each return from here on, early ones included, so oversized buffers
  // don't stay with the thread.
  struct Release {
    ~Release() {
      if (sides.in_moving.size() > kKeptMarks || sides.moving.capacity() > kKeptMarks) sides = Sides();
    }
  } release;
  walk_branch(topology, other, pivot, sides.moving);
  const std::vector<std::uint64_t>& moving = sides.moving;
  if (sides.in_moving.size() < topology.atoms.size()) sides.in_moving.resize(topology.atoms.size(), 0);
  if (++sides.flip == 0) {
    std::fill(sides.in_moving.begin(), sides.in_moving.end(), 0);
    sides.flip = 1;
  }
  const std::uint32_t flip = sides.flip;
  for (const std::uint64_t atom : moving) {
    sides.in_moving[atom] = flip;
    const auto found = fragment.atoms.find(atom);
    if (found != fragment.atoms.end() && found->second.fixed) return {};
  }
  // The smaller side moves; the two choices are mirror images of each other.
  const bool move_far_side = 2 * moving.size() <= fragment.atoms.size();
  Point2D a = fragment.atoms.at(pivot).position;
  Point2D b = fragment.atoms.at(other).position;
  // The line moves with the bond's ends when they are mirrored themselves.
  LineMirror mirror(a, b);
  for (auto& [index, atom] : fragment.atoms) {
    // Skips the side that stays. With 3 far atoms against 10 held, 6 <= 10 and the marked atoms
    // are mirrored; with 7, 14 > 10 and the unmarked ones are. An even split moves the far side.
    if ((sides.in_moving[index] == flip) != move_far_side) continue;
    mirror_atom(atom, mirror);
    if (index == pivot) a = atom.position;
    if (index == other) b = atom.position;
    // A bond end lies on the line, so its image differs from it by rounding alone. The line is
    // rebuilt from the stored value for the atoms that follow.
    if (index == pivot || index == other) mirror = LineMirror(a, b);
  }
  return {};
}

void flip_spiro_side(EmbeddedFragment& fragment, std::uint64_t spiro) {
  const model::TopologyBlock& topology = *fragment.topology;
  const core::RingInfo& rings = *fragment.ring_info;
  std::optional<core::RingRows::Row> ring_a;
  for (const core::RingRows::Row ring : rings.atom_rings) {
    if (std::find(ring.begin(), ring.end(), spiro) != ring.end()) {
      ring_a = ring;
      break;
    }
  }
  if (!ring_a) return;
  std::vector<std::uint64_t> ends;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, spiro)) {
    // Neighbours in the other ring fail this test, which leaves the two that close this ring at
    // the spiro atom.
    if (std::find(ring_a->begin(), ring_a->end(), entry.neighbor.value) != ring_a->end()) {
      ends.push_back(entry.neighbor.value);
    }
  }
  if (ends.size() != 2 || fragment.atoms.empty()) return;
  // One end is enough as a start: the walk goes round the ring to ends[1] and takes the
  // substituents along, while the excluded spiro atom bars the way into the other ring.
  const std::vector<std::uint64_t> side = branch_atoms(topology, ends[0], spiro);
  for (const std::uint64_t atom : side) {
    const auto found = fragment.atoms.find(atom);
    if (found == fragment.atoms.end()) return;
    if (found->second.fixed) return;
  }
  const Point2D centre = fragment.atoms.at(spiro).position;
  // In a ring symmetric about the spiro atom this line is the symmetry axis, so the mirror swaps
  // the places of the two ends. The spiro atom lies on the line and stays put, which keeps the
  // lengths of its bonds.
  const Point2D mid =
      0.5 * (fragment.atoms.at(ends[0]).position + fragment.atoms.at(ends[1]).position);
  const LineMirror mirror(centre, mid);
  for (const std::uint64_t atom : side) mirror_atom(fragment.atoms.at(atom), mirror);
}

std::expected<void, DepictError> shorten_terminal_bond(EmbeddedFragment& fragment,
                                                       std::uint64_t atom) {
  const auto row = model::adjacency_neighbors(fragment.topology->adjacency, atom);
  // An isolated atom is refused just as one with several neighbours is; the error carries the
  // count.
  if (row.size() != 1) {
    return std::unexpected(DepictError(DepictError::NotEnoughEmbeddedNeighbors{atom, row.size()}));
  }
  const std::uint64_t neighbour = row[0].neighbor.value;
  auto anchor = embedded(fragment, neighbour);
  if (!anchor) return std::unexpected(std::move(anchor.error()));
  auto self = embedded(fragment, atom);
  if (!self) return std::unexpected(std::move(self.error()));
  // A bond of 1.5 becomes 1.35. One of 0.8 would become 0.72, which is not above 0.75, so it
  // stays. Repeated calls from 1.5 therefore stop after six steps, at about 0.797.
  const Point2D v = 0.9 * ((*self)->position - (*anchor)->position);
  if (v.length() > 0.75) (*self)->position = (*anchor)->position + v;
  return {};
}

// A lone six-membered ring gives six triples. In naphthalene, a start between the fusion atoms
// gives the four atoms of that run, since a fusion atom has three ring bonds.
void collect_ring_path(const EmbeddedFragment& fragment, std::uint64_t atom,
                       std::vector<std::array<std::uint64_t, 3>>& triples) {
  const model::TopologyBlock& topology = *fragment.topology;
  const core::RingInfo& rings = *fragment.ring_info;
  std::vector<bool> started(topology.atoms.size(), false);
  // Triples already in the list mark their atoms, so the walk doesn't step into them again.
  for (const auto& triple : triples) started[triple[0]] = true;

  // Frames of the recursive walk: an atom whose triple is written, and how
  // many of its two ring neighbours have been tried.
  struct Frame {
    std::uint64_t first;
    std::uint64_t second;
    int tried;
  };
  std::vector<Frame> stack;
  auto visit = [&](std::uint64_t at) {
    std::uint64_t found[2] = {0, 0};
    std::size_t count = 0;
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, at)) {
      if (!bond_in_ring(rings, entry.bond.value)) continue;
      if (count < 2) found[count] = entry.neighbor.value;
      // Counting goes on past the two stored neighbours, so that three ring bonds can be told from
      // exactly two.
      ++count;
    }
    if (count != 2) return;
    triples.push_back({at, found[0], found[1]});
    started[at] = true;
    stack.push_back({found[0], found[1], 0});
  };
  visit(atom);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.tried == 2) {
      stack.pop_back();
      continue;
    }
    // visit may push a frame and so invalidate the reference, hence next is copied and tried
    // advanced before the call.
    const std::uint64_t next = frame.tried == 0 ? frame.first : frame.second;
    ++frame.tried;
    if (!started[next]) visit(next);
  }
}

// keys is indexed by atom, so it must reach every neighbour of the atom.
std::vector<std::uint64_t> neighbours_by_rank(const model::TopologyBlock& topology,
                                              std::uint64_t atom,
                                              std::span<const std::int32_t> keys) {
  std::vector<std::uint64_t> neighbours;
  for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(topology.adjacency, atom)) {
    neighbours.push_back(entry.neighbor.value);
  }
  std::stable_sort(neighbours.begin(), neighbours.end(),
                   [&](std::uint64_t a, std::uint64_t b) { return keys[a] < keys[b]; });
  return neighbours;
}

}  // namespace tarvex::depict
