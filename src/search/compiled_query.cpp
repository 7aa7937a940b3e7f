#include "search/compiled_query.hpp"

#include <algorithm>
#include <unordered_map>

#include "search/substruct_search.hpp"

namespace tarvex::search {

model::Adjacency query_neighbor_rows(const model::QueryGraph& graph) {
  const std::uint64_t atoms = graph.atoms.size();
  model::Adjacency rows;
  rows.offsets.assign(atoms + 1, 0);
  for (const model::QueryBond& bond : graph.bonds) {
    const std::uint64_t a = bond.bond.begin.value;
    const std::uint64_t b = bond.bond.end.value;
    if (a >= atoms || b >= atoms) continue;
    ++rows.offsets[a + 1];
    ++rows.offsets[b + 1];
  }
  for (std::uint64_t i = 0; i < atoms; ++i) rows.offsets[i + 1] += rows.offsets[i];
  rows.entries.resize(rows.offsets[atoms]);
  std::vector<std::uint64_t> fill(rows.offsets.begin(), rows.offsets.end() - 1);
  for (std::size_t i = 0; i < graph.bonds.size(); ++i) {
    const model::QueryBond& bond = graph.bonds[i];
    const std::uint64_t a = bond.bond.begin.value;
    const std::uint64_t b = bond.bond.end.value;
    if (a >= atoms || b >= atoms) continue;
    rows.entries[fill[a]++] = {model::AtomId(b), model::BondId(i)};
    rows.entries[fill[b]++] = {model::AtomId(a), model::BondId(i)};
  }
  return rows;
}

std::vector<std::uint64_t> matching_order(std::span<const std::uint32_t> degrees) {
  std::unordered_map<std::uint32_t, std::uint32_t> frequency;
  for (std::uint32_t degree : degrees) ++frequency[degree];
  struct Key {
    bool isolated;
    std::uint32_t frequency;
    std::uint32_t degree;
    std::uint64_t atom;
  };
  std::vector<Key> keys;
  keys.reserve(degrees.size());
  for (std::size_t atom = 0; atom < degrees.size(); ++atom) {
    keys.push_back({degrees[atom] == 0, frequency[degrees[atom]], degrees[atom], atom});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.isolated != b.isolated) return !a.isolated;
    if (a.frequency != b.frequency) return a.frequency < b.frequency;
    if (a.degree != b.degree) return a.degree < b.degree;
    return a.atom < b.atom;
  });
  std::vector<std::uint64_t> order;
  order.reserve(keys.size());
  for (const Key& key : keys) order.push_back(key.atom);
  return order;
}

CompiledQuery compile_query_graph(model::QueryGraph graph) {
  CompiledQuery compiled;
  compiled.atom_count = graph.atoms.size();
  compiled.bond_count = graph.bonds.size();
  compiled.bond_ends.reserve(graph.bonds.size());
  for (const model::QueryBond& bond : graph.bonds) {
    compiled.bond_ends.emplace_back(bond.bond.begin.value, bond.bond.end.value);
  }
  compiled.neighbor_rows = query_neighbor_rows(graph);
  std::vector<std::uint32_t> degrees(compiled.atom_count);
  for (std::uint64_t atom = 0; atom < compiled.atom_count; ++atom) {
    degrees[atom] = static_cast<std::uint32_t>(compiled.row(atom).size());
  }
  compiled.atom_order = matching_order(degrees);
  compiled.atom_codes = query_atom_codes(graph);
  if (auto supported = check_query_graph_supported(graph); !supported) {
    compiled.unsupported.emplace(std::move(supported.error()));
  }
  compiled.query = std::move(graph);
  return compiled;
}

}  // namespace tarvex::search
