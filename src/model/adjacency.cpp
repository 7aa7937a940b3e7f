#include "model/adjacency.hpp"

#include <limits>
#include <unordered_map>

#include "model/invariant.hpp"
#include "model/topology.hpp"

namespace tarvex::model {
namespace {

constexpr std::uint64_t no_position = std::numeric_limits<std::uint64_t>::max();

// The position of the first bond whose id repeats an earlier bond's id, with
// that earlier position; only called when some id is out of position.
std::pair<std::uint64_t, std::uint64_t> first_repeated_id(std::span<const Bond> bonds,
                                                          std::uint64_t checked) {
  std::unordered_map<std::uint64_t, std::uint64_t> first_seen;
  first_seen.reserve(static_cast<std::size_t>(checked));
  for (std::uint64_t p = 0; p < checked; ++p) {
    auto [it, inserted] = first_seen.emplace(bonds[p].id.value, p);
    if (!inserted) return {p, it->second};
  }
  return {no_position, no_position};
}

struct RepeatedEdge {
  std::uint64_t second_position = no_position;
  BondId first_bond;
  BondId second_bond;
  AtomId begin;
  AtomId end;
};

// The earliest bond, in bond order, that joins the same two atoms as an
// earlier bond. Each row lists its bonds in bond order, so walking a row with
// a per-neighbour marker finds every repeat in one pass over all rows: linear
// in atoms plus bonds, whatever the degrees.
RepeatedEdge first_repeated_edge(const Adjacency& adjacency, std::span<const Bond> bonds,
                                 std::span<const std::uint64_t> bond_position_of_entry) {
  const std::size_t atom_count = adjacency.offsets.size() - 1;
  std::vector<std::uint64_t> row_of_mark(atom_count, no_position);
  std::vector<std::size_t> entry_of_mark(atom_count, 0);
  RepeatedEdge found;
  for (std::size_t atom = 0; atom < atom_count; ++atom) {
    for (std::uint64_t e = adjacency.offsets[atom]; e < adjacency.offsets[atom + 1]; ++e) {
      const std::size_t neighbor = adjacency.entries[e].neighbor.index();
      const std::uint64_t position = bond_position_of_entry[e];
      if (row_of_mark[neighbor] != atom) {
        row_of_mark[neighbor] = atom;
        entry_of_mark[neighbor] = e;
        continue;
      }
      const std::uint64_t first_position = bond_position_of_entry[entry_of_mark[neighbor]];
      // A self-loop writes two entries of one bond into the same row.
      if (first_position == position || position >= found.second_position) continue;
      const AtomId a(atom);
      const AtomId b(neighbor);
      found = {position, bonds[first_position].id, bonds[position].id, std::min(a, b),
               std::max(a, b)};
    }
  }
  return found;
}

}  // namespace

std::expected<Adjacency, BondListError> build_adjacency(std::uint64_t atom_count,
                                                        std::span<const Bond> bonds) {
  // Degree pass, stopping at the first bond with an end out of range.
  std::vector<std::uint64_t> degree(static_cast<std::size_t>(atom_count), 0);
  std::uint64_t in_range = 0;
  bool ids_in_position = true;
  for (const Bond& bond : bonds) {
    if (bond.begin.value >= atom_count || bond.end.value >= atom_count) break;
    ids_in_position = ids_in_position && bond.id.value == in_range;
    ++degree[bond.begin.index()];
    ++degree[bond.end.index()];
    ++in_range;
  }

  Adjacency adjacency;
  adjacency.offsets.assign(static_cast<std::size_t>(atom_count) + 1, 0);
  for (std::size_t i = 0; i < degree.size(); ++i) {
    adjacency.offsets[i + 1] = adjacency.offsets[i] + degree[i];
  }
  adjacency.entries.resize(static_cast<std::size_t>(adjacency.offsets.back()));
  std::vector<std::uint64_t> position_of_entry(adjacency.entries.size());
  std::vector<std::uint64_t> cursor(adjacency.offsets.begin(), adjacency.offsets.end() - 1);
  for (std::uint64_t p = 0; p < in_range; ++p) {
    const Bond& bond = bonds[p];
    const std::uint64_t at_begin = cursor[bond.begin.index()]++;
    adjacency.entries[at_begin] = {bond.end, bond.id};
    position_of_entry[at_begin] = p;
    const std::uint64_t at_end = cursor[bond.end.index()]++;
    adjacency.entries[at_end] = {bond.begin, bond.id};
    position_of_entry[at_end] = p;
  }

  // The first failing bond in bond order decides; within one bond the range
  // test comes first, then the repeated id, then the repeated edge.
  auto [id_position, id_first] =
      ids_in_position ? std::pair{no_position, no_position} : first_repeated_id(bonds, in_range);
  const RepeatedEdge edge = first_repeated_edge(adjacency, bonds, position_of_entry);
  const std::uint64_t range_position = in_range < bonds.size() ? in_range : no_position;

  if (range_position != no_position && range_position <= id_position &&
      range_position <= edge.second_position) {
    const Bond& bond = bonds[range_position];
    if (bond.begin.value >= atom_count) {
      return std::unexpected(
          BondListError::BondAtomOutOfRange{bond.id, "begin", bond.begin, atom_count});
    }
    return std::unexpected(BondListError::BondAtomOutOfRange{bond.id, "end", bond.end, atom_count});
  }
  if (id_position != no_position && id_position <= edge.second_position) {
    return std::unexpected(
        BondListError::DuplicateBondId{bonds[id_position].id, id_first, id_position});
  }
  if (edge.second_position != no_position) {
    return std::unexpected(
        BondListError::DuplicateEdge{edge.first_bond, edge.second_bond, edge.begin, edge.end});
  }
  return adjacency;
}

Adjacency adjacency_of_valid_topology(std::uint64_t atom_count, std::span<const Bond> bonds) {
  auto adjacency = build_adjacency(atom_count, bonds);
  if (!adjacency) broken_invariant("topology must be valid before building adjacency");
  return std::move(*adjacency);
}

Adjacency build_adjacency_checked(const TopologyBlock& topology) {
  return adjacency_of_valid_topology(topology.atoms.size(), topology.bonds);
}

}  // namespace tarvex::model
