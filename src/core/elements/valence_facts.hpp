// Per-atom valence facts as atom views show them, and the explicit-valence
// rule applied to the atom rows of a query graph.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/elements/valence.hpp"
#include "model/adjacency.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::core {

struct AtomValenceFacts {
  // Adjacency entries, hydrogen atoms included.
  std::uint64_t degree = 0;
  std::int32_t explicit_valence = 0;
  // 0 for an atom with `no_implicit`.
  std::int32_t implicit_hydrogens = 0;
  // Stored plus implicit hydrogens; bonded hydrogen atoms are not counted.
  std::int32_t total_hydrogens = 0;
  std::int32_t total_valence = 0;
  friend bool operator==(const AtomValenceFacts&, const AtomValenceFacts&) = default;
};

// One record per atom in atom order, from the rows of an earlier valence
// assignment; a missing or negative entry (rows absent, or read as signed
// 8-bit below 0) is ExplicitValenceCacheNotInitialized or
// ImplicitValenceCacheNotInitialized for that atom.
std::expected<std::vector<AtomValenceFacts>, model::AtomValenceError> atom_valence_facts(
    const model::TopologyBlock& topology, const ValenceRows* rows);

// The explicit valence of a query atom from its row, the query bonds and
// their adjacency, with no violation test.
std::expected<std::int32_t, model::AtomValenceError> calc_query_explicit_valence(
    std::span<const model::QueryAtom> atoms, std::span<const model::QueryBond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom);

// The query atom's aromatic flag, or an aromatic bond (by flag or by order)
// on it.
std::expected<bool, model::AtomValenceError> is_aromatic_query_atom(
    std::span<const model::QueryAtom> atoms, std::span<const model::QueryBond> bonds,
    const model::Adjacency& adjacency, model::AtomId atom);

}  // namespace tarvex::core
