/*
 * Gives graph searches flat atom and bond tables plus neighbour rows. Both constructors copy
 * atomic numbers and bond ends, but one points at the topology's own adjacency while the other
 * builds rows that the view owns. Either way `adjacency_` ends up pointing at the rows to read.
 */
#include "core/graph/graph_view.hpp"

namespace tarvex::core {

GraphView::GraphView(const model::TopologyBlock& topology) : adjacency_(&topology.adjacency) {
  atomic_numbers_.reserve(topology.atoms.size());
  for (const model::Atom& atom : topology.atoms) atomic_numbers_.push_back(atom.atomic_number);
  bond_ends_.reserve(topology.bonds.size());
  for (const model::Bond& bond : topology.bonds) {
    bond_ends_.push_back({bond.begin.value, bond.end.value});
  }
}

GraphView::GraphView(const model::QueryGraph& graph)
    : owned_adjacency_(std::make_unique<model::Adjacency>()) {
  const std::uint64_t n = graph.atoms.size();
  atomic_numbers_.reserve(graph.atoms.size());
  for (const model::QueryAtom& atom : graph.atoms) atomic_numbers_.push_back(atom.atomic_number);
  bond_ends_.reserve(graph.bonds.size());
  for (const model::QueryBond& row : graph.bonds) {
    bond_ends_.push_back({row.bond.begin.value, row.bond.end.value});
  }

  // Counting pass, then filling pass, each in bond order.
  auto& offsets = owned_adjacency_->offsets;
  // The count for atom a goes into slot a + 1, so the running sum turns counts into row starts.
  // Three atoms with bonds 0-1 and 1-2 count as 0, 1, 2, 1 and sum to 0, 1, 3, 4.
  offsets.assign(static_cast<std::size_t>(n) + 1, 0);
  auto valid = [&](const std::array<std::uint64_t, 2>& ends) {
    return ends[0] < n && ends[1] < n && ends[0] != ends[1];
  };
  for (const auto& ends : bond_ends_) {
    if (!valid(ends)) continue;
    ++offsets[static_cast<std::size_t>(ends[0]) + 1];
    ++offsets[static_cast<std::size_t>(ends[1]) + 1];
  }
  for (std::size_t i = 1; i < offsets.size(); ++i) offsets[i] += offsets[i - 1];
  std::vector<std::uint64_t> next(offsets.begin(), offsets.end() - 1);
  owned_adjacency_->entries.resize(static_cast<std::size_t>(offsets.back()));
  for (std::size_t b = 0; b < bond_ends_.size(); ++b) {
    const auto& ends = bond_ends_[b];
    // A skipped bond still uses up its number, so bond ids match positions in `bond_ends_`.
    if (!valid(ends)) continue;
    const model::BondId bond(b);
    owned_adjacency_->entries[next[ends[0]]++] = {model::AtomId(ends[1]), bond};
    owned_adjacency_->entries[next[ends[1]]++] = {model::AtomId(ends[0]), bond};
  }
  adjacency_ = owned_adjacency_.get();
}

}  // namespace tarvex::core
