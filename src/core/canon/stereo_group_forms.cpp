/*
 * Picks the stereo groups that may be written in either form, by testing each group against the
 * ring systems its atoms lie in. invertible_stereo_groups drives the work: it filters the groups
 * cheaply first, then builds one AtomRingSystems for the whole call and asks
 * shares_ring_system_with_other_centre about each group left. The ring systems come from
 * ring_system_numbers, which marks the bridges and then floods over the other bonds, and from
 * atom_ring_systems, which sorts the atoms into rows by system number.
 */
#include "core/canon/stereo_group_forms.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarvex::core {
namespace {

bool is_tetrahedral_centre(const model::Atom& atom) {
  return atom.body.chiral_tag == model::ChiralTag::TetrahedralCw ||
         atom.body.chiral_tag == model::ChiralTag::TetrahedralCcw;
}

// Only the presence of the key counts; its value is not read.
bool is_ring_stereo_atom(const model::Atom& atom) { return atom.body.props.contains("_ringStereoAtoms"); }

}  // namespace

// One iterative depth-first walk finds the bridges.
std::vector<std::uint64_t> ring_system_numbers(std::uint64_t atom_count, const model::Adjacency& adjacency) {
  const std::uint64_t n = atom_count;
  constexpr std::uint64_t kUnseen = UINT64_MAX;
  std::vector<std::uint64_t> order(n, kUnseen);
  std::vector<std::uint64_t> low(n, 0);
  std::uint64_t bond_count = 0;
  for (std::uint64_t a = 0; a < n; ++a) {
    for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, a)) {
      bond_count = std::max<std::uint64_t>(bond_count, entry.bond.value + 1);
    }
  }
  // Sized by the largest bond id met, not by the number of bonds, so ids with gaps still index it.
  std::vector<bool> bridge(bond_count, false);
  struct Frame {
    std::uint64_t atom;
    std::uint64_t via_bond;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  std::uint64_t seen = 0;
  for (std::uint64_t root = 0; root < n; ++root) {
    if (order[root] != kUnseen) continue;
    order[root] = low[root] = seen++;
    stack.push_back({root, kUnseen});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const auto row = model::adjacency_neighbors(adjacency, frame.atom);
      if (frame.next < row.size()) {
        // The entry is copied and the cursor advanced before the push_back below, which may
        // reallocate the stack and leave `frame` dangling.
        const model::AdjacencyEntry entry = row[frame.next++];
        const std::uint64_t next = entry.neighbor.value;
        // Compares bond ids, not atoms: a second bond back to the parent still closes a cycle.
        if (entry.bond.value == frame.via_bond || next >= n) continue;
        if (order[next] == kUnseen) {
          order[next] = low[next] = seen++;
          stack.push_back({next, entry.bond.value});
        } else {
          low[frame.atom] = std::min(low[frame.atom], order[next]);
        }
        continue;
      }
      const Frame done = frame;
      stack.pop_back();
      if (stack.empty()) break;
      const std::uint64_t parent = stack.back().atom;
      low[parent] = std::min(low[parent], low[done.atom]);
      // No bond from the subtree below `done` reaches the parent or an earlier atom, so this bond
      // is the only link. In a chain 0-1, low[1] = 1 > order[0] = 0 marks a bridge; in a triangle
      // the closing bond pulls low[1] to 0 and it does not.
      if (low[done.atom] > order[parent] && done.via_bond < bridge.size()) {
        bridge[done.via_bond] = true;
      }
    }
  }
  std::vector<std::uint64_t> system(n, kUnseen);
  std::vector<std::uint64_t> pending;
  // Starts ascend, so the atom that opens a system is its lowest, and its index becomes the
  // system's number.
  for (std::uint64_t start = 0; start < n; ++start) {
    if (system[start] != kUnseen) continue;
    system[start] = start;
    pending.push_back(start);
    while (!pending.empty()) {
      const std::uint64_t atom = pending.back();
      pending.pop_back();
      for (const model::AdjacencyEntry& entry : model::adjacency_neighbors(adjacency, atom)) {
        const std::uint64_t next = entry.neighbor.value;
        if (next >= n || system[next] != kUnseen || entry.bond.value >= bridge.size() ||
            bridge[entry.bond.value]) {
          continue;
        }
        system[next] = start;
        pending.push_back(next);
      }
    }
  }
  return system;
}

AtomRingSystems atom_ring_systems(std::uint64_t atom_count, const model::Adjacency& adjacency) {
  AtomRingSystems systems;
  systems.number = ring_system_numbers(atom_count, adjacency);
  systems.offsets.assign(atom_count + 1, 0);
  // Counts go one slot late so that the running sum turns them into row starts. Numbers {0, 0, 2}
  // count to {0, 2, 0, 1} and sum to {0, 2, 2, 3}: system 0 has members 0 to 1, system 1 is an
  // empty row.
  for (const std::uint64_t s : systems.number) ++systems.offsets[s + 1];
  for (std::uint64_t s = 0; s < atom_count; ++s) systems.offsets[s + 1] += systems.offsets[s];
  systems.members.resize(atom_count);
  // A copy of the row starts serves as write cursors, leaving `offsets` intact; atoms are placed
  // in ascending order within each row.
  std::vector<std::uint64_t> fill(systems.offsets.begin(), systems.offsets.end() - 1);
  for (std::uint64_t a = 0; a < atom_count; ++a) systems.members[fill[systems.number[a]]++] = a;
  return systems;
}

bool shares_ring_system_with_other_centre(std::span<const model::Atom> atoms,
                                          std::span<const model::AtomId> group,
                                          const AtomRingSystems& systems) {
  std::vector<std::uint64_t> members;
  std::vector<std::uint64_t> touched;
  for (const model::AtomId atom : group) {
    if (atom.index() >= atoms.size() || atom.index() >= systems.number.size()) continue;
    members.push_back(atom.index());
    touched.push_back(systems.number[atom.index()]);
  }
  std::ranges::sort(members);
  std::ranges::sort(touched);
  // Each system is walked once, however many of the group's atoms lie in it.
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (const std::uint64_t system : touched) {
    for (std::uint64_t k = systems.offsets[system]; k < systems.offsets[system + 1]; ++k) {
      const std::uint64_t a = systems.members[k];
      if (a >= atoms.size() || std::ranges::binary_search(members, a)) continue;
      if (is_tetrahedral_centre(atoms[a])) return true;
    }
  }
  return false;
}

std::vector<std::uint64_t> invertible_stereo_groups(std::span<const model::Atom> atoms,
                                                    const model::Adjacency& adjacency,
                                                    std::span<const model::StereoGroup> stereo_groups) {
  std::vector<std::uint64_t> positions;
  std::optional<AtomRingSystems> systems;  // found for the first candidate
  for (std::uint64_t k = 0; k < stereo_groups.size(); ++k) {
    const model::StereoGroup& group = stereo_groups[k];
    if (group.kind == model::StereoGroupKind::Absolute || group.atoms.empty()) continue;
    // One atom in range without the ring stereo mark is enough; a group with none is left out.
    const bool has_pivot = std::ranges::any_of(group.atoms, [&](model::AtomId atom) {
      return atom.index() < atoms.size() && !is_ring_stereo_atom(atoms[atom.index()]);
    });
    if (!has_pivot) continue;
    // Built at most once per call, and not at all when no group passes the filters above.
    if (!systems) systems = atom_ring_systems(atoms.size(), adjacency);
    if (!shares_ring_system_with_other_centre(atoms, group.atoms, *systems)) positions.push_back(k);
  }
  return positions;
}

}  // namespace tarvex::core
