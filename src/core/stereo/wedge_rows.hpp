// Row access for the wedging code, over a molecule or a query graph.
//
// Wedge selection and atropisomer wedging read the same fields of a
// molecule's rows and of a query graph's rows (a query row carries the atom
// body and the bond row of a plain row), and the in-place forms write the
// same bond fields. The two adapters here give both graph kinds one face, so
// that every wedging rule is written once, as a template over the adapter.
//
// A query graph keeps no neighbour index: `QueryRows` derives it from the
// bond rows in bond order, each bond listed at its begin atom and then at
// its end atom, which is the order its chirality refers to. Bonds whose ends
// fall outside the atoms are left out of that index and make `bad_bond`
// name the first of them.
//
// Only the wedging sources include this header.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/rings/ring_finding.hpp"
#include "model/adjacency.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core::wedge_rows {

// What both adapters read alike: the counts, and the atom fields, which a
// query row holds as a plain atom row does.
template <class Graph>
class GraphRows {
 public:
  [[nodiscard]] std::uint64_t atom_count() const { return read_->atoms.size(); }
  [[nodiscard]] std::uint64_t bond_count() const { return read_->bonds.size(); }
  [[nodiscard]] model::AtomId atom_id(std::uint64_t atom) const { return read_->atoms[atom].id; }
  [[nodiscard]] std::uint8_t atomic_number(std::uint64_t atom) const {
    return read_->atoms[atom].atomic_number;
  }
  [[nodiscard]] const model::AtomProperties& atom_body(std::uint64_t atom) const {
    return read_->atoms[atom].body;
  }

 protected:
  explicit GraphRows(const Graph& graph) : read_(&graph) {}
  explicit GraphRows(Graph& graph) : read_(&graph), write_(&graph) {}

  const Graph* read_;
  Graph* write_ = nullptr;
};

class MoleculeRows : public GraphRows<model::TopologyBlock> {
 public:
  explicit MoleculeRows(const model::TopologyBlock& topology) : GraphRows(topology) {}
  explicit MoleculeRows(model::TopologyBlock& topology) : GraphRows(topology) {}

  [[nodiscard]] const model::Bond& bond(std::uint64_t index) const { return read_->bonds[index]; }
  // Only for adapters built over a mutable molecule.
  [[nodiscard]] model::Bond& mutable_bond(std::uint64_t index) const { return write_->bonds[index]; }

  [[nodiscard]] std::span<const model::AdjacencyEntry> neighbors(std::uint64_t atom) const {
    return model::adjacency_neighbors(read_->adjacency, atom);
  }
  [[nodiscard]] bool has_neighbor_row(std::uint64_t atom) const {
    return atom + 1 < read_->adjacency.offsets.size();
  }
  [[nodiscard]] std::optional<std::uint64_t> bad_bond() const { return std::nullopt; }
  [[nodiscard]] RingGraphView ring_graph() const { return ring_graph_view(*read_); }
};

class QueryRows : public GraphRows<model::QueryGraph> {
 public:
  explicit QueryRows(const model::QueryGraph& graph) : GraphRows(graph) { index(); }
  explicit QueryRows(model::QueryGraph& graph) : GraphRows(graph) { index(); }

  [[nodiscard]] const model::Bond& bond(std::uint64_t index) const {
    return read_->bonds[index].bond;
  }
  // Only for adapters built over a mutable graph. The neighbour index keeps
  // the ends the rows had when the adapter was built: orientation swaps
  // begin and end, which leaves it valid.
  [[nodiscard]] model::Bond& mutable_bond(std::uint64_t index) const {
    return write_->bonds[index].bond;
  }

  [[nodiscard]] std::span<const model::AdjacencyEntry> neighbors(std::uint64_t atom) const {
    return model::adjacency_neighbors(adjacency_, atom);
  }
  [[nodiscard]] bool has_neighbor_row(std::uint64_t atom) const {
    return atom + 1 < adjacency_.offsets.size();
  }
  [[nodiscard]] std::optional<std::uint64_t> bad_bond() const { return bad_bond_; }
  // The ring search needs every bond inside the atoms: check `bad_bond`
  // first.
  [[nodiscard]] RingGraphView ring_graph() const {
    return RingGraphView{read_->atoms.size(), ring_bonds_, &adjacency_};
  }

 private:
  void index();

  model::Adjacency adjacency_;
  // The bonds' ids, ends and orders, for the ring search.
  std::vector<model::Bond> ring_bonds_;
  std::optional<std::uint64_t> bad_bond_;
};

inline void QueryRows::index() {
  const std::uint64_t n = read_->atoms.size();
  std::vector<std::uint64_t> degree(n, 0);
  ring_bonds_.reserve(read_->bonds.size());
  for (std::uint64_t b = 0; b < read_->bonds.size(); ++b) {
    const model::Bond& row = read_->bonds[b].bond;
    model::Bond light;
    light.id = row.id;
    light.begin = row.begin;
    light.end = row.end;
    light.order = row.order;
    ring_bonds_.push_back(std::move(light));
    if (row.begin.value >= n || row.end.value >= n) {
      if (!bad_bond_) bad_bond_ = b;
      continue;
    }
    ++degree[row.begin.value];
    ++degree[row.end.value];
  }
  adjacency_.offsets.assign(n + 1, 0);
  for (std::uint64_t a = 0; a < n; ++a) adjacency_.offsets[a + 1] = adjacency_.offsets[a] + degree[a];
  adjacency_.entries.resize(adjacency_.offsets[n]);
  std::vector<std::uint64_t> fill(adjacency_.offsets.begin(), adjacency_.offsets.end() - 1);
  for (std::uint64_t b = 0; b < read_->bonds.size(); ++b) {
    const model::Bond& row = read_->bonds[b].bond;
    if (row.begin.value >= n || row.end.value >= n) continue;
    adjacency_.entries[fill[row.begin.value]++] = {row.end, model::BondId(b)};
    adjacency_.entries[fill[row.end.value]++] = {row.begin, model::BondId(b)};
  }
}

}  // namespace tarvex::core::wedge_rows
