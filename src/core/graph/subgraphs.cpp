/*
 * Enumerates connected bond sets by depth-first growth from one start bond at a time. A neighbour
 * table, built once, tells which bonds touch; the growth reads it and appends sets to a shared
 * result map. Repeats are kept out by forbidden flags rather than by comparing sets: the search
 * marks each start bond it uses, and every level of the growth has its own copy of the flags.
 */
#include "core/graph/subgraphs.hpp"

#include <algorithm>

namespace tarvex::core {

namespace {

using errors::CoreOperationError;

// Per bond, the bonds sharing an atom with it: those at its lower-index atom
// first, then those at the other; no entry for a bond that takes no part.
using BondNeighbors = std::vector<std::optional<std::vector<std::uint64_t>>>;

BondNeighbors bond_neighbor_table(const GraphView& graph, bool use_hs) {
  BondNeighbors table(static_cast<std::size_t>(graph.bond_count()));
  for (std::uint64_t atom = 0; atom < graph.atom_count(); ++atom) {
    if (!use_hs && graph.is_hydrogen(atom)) continue;
    const auto row = graph.neighbors(atom);
    auto takes_part = [&](const model::AdjacencyEntry& entry) {
      return use_hs || !graph.is_hydrogen(entry.neighbor.value);
    };
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (!takes_part(row[i])) continue;
      auto& entry = table[row[i].bond.index()];
      // The entry is made even when no other bond touches this one, so an isolated bond has an
      // empty list and can still be a start bond.
      if (!entry) entry.emplace();
      for (std::size_t j = 0; j < row.size(); ++j) {
        if (j != i && takes_part(row[j])) entry->push_back(row[j].bond.value);
      }
    }
  }
  return table;
}

// One level of the growth: the set so far, the candidates still to try and
// the bonds forbidden at this level.
struct Frame {
  std::vector<std::uint64_t> bonds;
  std::vector<std::uint64_t> candidates;
  std::vector<std::uint8_t> forbidden;
  bool recorded = false;
};

// The growth from one start bond, depth first with an explicit stack (the
// depth can reach the bond count).
void extend_subgraphs(const BondNeighbors& table, Frame start, std::uint64_t min,
                      std::uint64_t max, SubgraphsByLength& result) {
  std::vector<Frame> stack;
  stack.push_back(std::move(start));
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const std::uint64_t size = frame.bonds.size();
    // A frame is visited again after each child is finished; the flag keeps its set from being
    // recorded twice.
    if (!frame.recorded) {
      frame.recorded = true;
      if (size >= min && size <= max) result[size].push_back(frame.bonds);
      if (size >= max) {
        stack.pop_back();
        continue;
      }
    }
    bool descended = false;
    while (!frame.candidates.empty()) {
      const std::uint64_t bond = frame.candidates.back();
      frame.candidates.pop_back();
      if (frame.forbidden[bond] != 0) continue;
      // Set before the child copies the flags, so that neither the child nor later siblings take
      // this bond again. For bonds 0, 1, 2 on one atom with sizes 1 to 3, start 0 records {0},
      // {0,2}, {0,2,1}, {0,1}; start 1 then gives {1}, {1,2}, and start 2 gives {2}.
      frame.forbidden[bond] = 1;
      Frame child;
      child.bonds = frame.bonds;
      child.bonds.push_back(bond);
      child.candidates = frame.candidates;
      if (const auto& neighbors = table[bond]) {
        for (const std::uint64_t next : *neighbors) {
          if (frame.forbidden[next] == 0) child.candidates.push_back(next);
        }
      }
      child.forbidden = frame.forbidden;
      stack.push_back(std::move(child));  // `frame` is not used past this point
      descended = true;
      break;
    }
    if (!descended) stack.pop_back();
  }
}

}  // namespace

std::expected<SubgraphsByLength, CoreOperationError> find_subgraphs_in_range(
    const GraphView& graph, std::uint64_t min, std::uint64_t max,
    const SubgraphSearchParams& params) {
  // This test must come before max - min is formed below, which would wrap for a reversed range.
  if (max < min) return std::unexpected(CoreOperationError::InvalidLengthRange{min, max});
  const std::uint64_t n = graph.atom_count();
  if (params.ignore_atoms && params.ignore_atoms->size() != n) {
    return std::unexpected(CoreOperationError::IgnoredAtomMaskLength{params.ignore_atoms->size(), n});
  }
  const BondNeighbors table = bond_neighbor_table(graph, params.use_hs);

  if (max - min >= kMaxSubgraphSizes) {
    return std::unexpected(CoreOperationError::LengthOverflow{max});
  }
  SubgraphsByLength result;
  // Leaving at equality, before the increment, ends the loop even when max is the largest 64-bit
  // value.
  for (std::uint64_t size = min;; ++size) {
    result[size];
    if (size == max) break;
  }

  const std::uint64_t m = graph.bond_count();
  std::vector<std::uint8_t> forbidden(static_cast<std::size_t>(m), 0);
  if (params.ignore_atoms) {
    for (std::uint64_t bond = 0; bond < m; ++bond) {
      const auto& ends = graph.bond_ends(bond);
      auto ignored = [&](std::uint64_t atom) { return atom < n && (*params.ignore_atoms)[atom]; };
      if (ignored(ends[0]) || ignored(ends[1])) forbidden[bond] = 1;
    }
  }
  for (std::uint64_t bond = 0; bond < m; ++bond) {
    if (!table[bond] || forbidden[bond] != 0) continue;
    if (params.rooted_at_atom) {
      const auto& ends = graph.bond_ends(bond);
      if (ends[0] != *params.rooted_at_atom && ends[1] != *params.rooted_at_atom) continue;
    }
    // Marked only after the root test: a bond passed over as a start stays usable for growth. On
    // the chain 0-1-2 rooted at atom 2, bond 0 is skipped here but still joins bond 1 as {1,0}.
    forbidden[bond] = 1;
    Frame start;
    start.bonds = {bond};
    start.candidates = *table[bond];
    start.forbidden = forbidden;
    extend_subgraphs(table, std::move(start), min, max, result);
  }
  return result;
}

}  // namespace tarvex::core
