// The hashes of the connected bond sets of a graph, as the branched path
// fingerprint hashes them, computed while the sets are enumerated:
//
//   1. Each usable bond gets its hash for every pair of set degrees its two
//      atoms can reach (at most the number of usable bonds at each atom, and
//      at most max); bonds alike in order and atom invariants share them.
//   2. The distinct bond hash values of the graph get ids in ascending order
//      of value, so a set's bond hashes are in order when their ids are.
//   3. The sets are grown by the ESU scheme (each from its lowest bond, with
//      the extension as a bit mask). Adding a bond raises the set degree of
//      its two atoms, so only the members at these atoms and the new bond
//      change their hashes: the set keeps its ids sorted in eight 16-bit
//      lanes and moves only those, each member one row or one column along
//      its bond's table of degree pairs, found from per-atom masks of the
//      members that begin and end there.
//   4. A set's hash combines the hashes of its ids in order, then its atom
//      count (a one-bond set's hash is its bond hash). The sorted ids and the
//      atom count determine it, so a set whose ids and atom count a recent
//      set had is not hashed again.
//
// The working rows are kept per thread, so a call allocates nothing once a
// thread has met a molecule of the size; rows grown beyond 65,536 entries
// are released after the call.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvex::fingerprints {

// The graph as the hashes read it: per bond its two atoms, whether sets may
// hold it and the value its order contributes; per atom its invariant. No
// bond may join an atom to itself or repeat the atoms of another.
struct BondSetGraph {
  std::span<const std::array<std::uint32_t, 2>> ends;
  std::span<const char> usable;
  std::span<const std::uint32_t> bond_values;
  std::span<const std::uint32_t> invariants;
};

// A bond's hash in a set where its begin atom has `begin_degree` and its end
// atom `end_degree` of the set's bonds.
std::uint32_t bond_hash_in_set(const BondSetGraph& graph, std::uint64_t bond, std::uint32_t begin_degree,
                               std::uint32_t end_degree);

struct BondSetHashes {
  // The hash of every set of min to max bonds, less hashes that repeat one
  // met shortly before: the first hash_count entries of `hashes`, a row
  // kept at its length between calls so that writing needs no size check.
  std::vector<std::uint32_t> hashes;
  std::size_t hash_count = 0;
  [[nodiscard]] std::span<const std::uint32_t> list() const { return {hashes.data(), hash_count}; }
  // The sets counted, which is all of them unless the limit stopped the
  // enumeration first.
  std::uint64_t set_count = 0;
};

// Fills `out` (its rows reused) and returns true; false when the graph is
// beyond the masks (more than 512 bonds, more than 4095 distinct bond
// hashes, or max above 8): the caller enumerates another way. The
// enumeration stops after the root bond at which the count reaches
// `set_limit`.
bool hash_connected_bond_sets(const BondSetGraph& graph, std::uint32_t min, std::uint32_t max,
                              std::uint64_t set_limit, BondSetHashes& out);

}  // namespace tarvex::fingerprints
