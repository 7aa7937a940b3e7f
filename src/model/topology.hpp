// The topology block and its checked construction.
//
// Every TopologyBlock comes out of `topology_from_rows`, which checks the rows
// in a fixed order and reports the first violation. A valid block satisfies:
// every atom, bond and substance group id equals its position; bond ends are
// distinct atoms of the block; no two bonds share an id or join the same pair
// of atoms; stereo atoms are atoms of the block and Cis/Trans bonds have
// exactly two; template attachment targets are atoms of the block; group
// references exist and no stereo group repeats a member; the adjacency is the
// one built from the bond rows.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/errors.hpp"
#include "model/groups.hpp"

namespace tarvex::model {

struct TopologyBlock {
  std::vector<Atom> atoms;
  std::vector<Bond> bonds;
  Adjacency adjacency;
  std::vector<SubstanceGroup> substance_groups;
  std::vector<StereoGroup> stereo_groups;

  // Every list equal entry by entry: atom rows with their residue records,
  // bond rows with their queries, the adjacency, and both group lists.
  friend bool operator==(const TopologyBlock&, const TopologyBlock&) = default;
};

// The checked constructor: the block, or the first violation.
std::expected<TopologyBlock, TopologyError> topology_from_rows(
    std::vector<Atom> atoms, std::vector<Bond> bonds,
    std::vector<SubstanceGroup> substance_groups, std::vector<StereoGroup> stereo_groups);

// How the rows of an edit were renumbered. Each list holds one optional index
// per row: old-to-new lists one entry per source row (absent when removed),
// new-to-old one per result row (absent when created by the edit).
struct TopologyIndexMap {
  std::vector<std::optional<std::uint64_t>> atom_old_to_new;
  std::vector<std::optional<std::uint64_t>> atom_new_to_old;
  std::vector<std::optional<std::uint64_t>> bond_old_to_new;
  std::vector<std::optional<std::uint64_t>> bond_new_to_old;
  friend bool operator==(const TopologyIndexMap&, const TopologyIndexMap&) = default;
};

// Every entry present and equal to its own position.
TopologyIndexMap identity_atom_bond_maps(std::uint64_t atom_count, std::uint64_t bond_count);

// The map of an edit that only appends rows: identities over the old rows,
// followed on the new-to-old side by one absent entry per added row.
TopologyIndexMap identity_maps_with_additions(std::uint64_t old_atom_count,
                                              std::uint64_t old_bond_count,
                                              std::uint64_t added_atom_count,
                                              std::uint64_t added_bond_count);

// The present entries' values, in list order.
std::vector<std::uint64_t> mapped_indices(std::span<const std::optional<std::uint64_t>> map);

}  // namespace tarvex::model
