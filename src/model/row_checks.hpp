// Row checks shared by the topology constructor and the query-graph
// validator: the same rules, reported by each in its own error type.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_set>
#include <vector>

#include "model/atom.hpp"
#include "model/errors.hpp"
#include "model/groups.hpp"
#include "model/topology.hpp"

namespace tarvex::model::row_checks {

// Whether a member repeats an earlier one.
template <class Id>
bool repeats_member(const std::vector<Id>& ids) {
  // Groups are usually a handful of members: compare with the earlier ones
  // without allocating, and hash only long groups so they stay linear.
  constexpr std::size_t short_group = 32;
  if (ids.size() <= short_group) {
    for (std::size_t i = 1; i < ids.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (ids[i] == ids[j]) return true;
      }
    }
    return false;
  }
  std::unordered_set<Id> seen;
  seen.reserve(ids.size());
  for (Id id : ids) {
    if (!seen.insert(id).second) return true;
  }
  return false;
}

// The first template attachment entry of the atom at `position` whose target
// is not below `atom_count`.
std::optional<TopologyError> check_attachment_targets(const AtomProperties& body,
                                                      std::uint64_t position,
                                                      std::uint64_t atom_count);

// Ids equal positions; atom references (atoms, parent atoms, attach points),
// then bond references (bonds, cstates, head crossing bonds, crossing bond
// correspondence) in range; parents exist.
std::optional<TopologyError> check_substance_groups(const std::vector<SubstanceGroup>& groups,
                                                    std::uint64_t atom_count,
                                                    std::uint64_t bond_count);

// Per group: atoms in range, bonds in range, then no repeated atom or bond.
std::optional<TopologyError> check_stereo_groups(const std::vector<StereoGroup>& groups,
                                                 std::uint64_t atom_count,
                                                 std::uint64_t bond_count);

// The checked constructor for rows whose bonds are known to join two
// distinct atoms of the rows each, ids at their positions, no two the same
// pair (the kept bonds of a commit from such a block): the block or the
// violation topology_from_rows gives, its adjacency made without the build's
// own checks, which could find nothing.
std::expected<TopologyBlock, TopologyError> topology_from_plain_rows(
    std::vector<Atom> atoms, std::vector<Bond> bonds,
    std::vector<SubstanceGroup> substance_groups, std::vector<StereoGroup> stereo_groups);

}  // namespace tarvex::model::row_checks
