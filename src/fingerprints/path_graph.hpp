// What the path-based fingerprints (topological path, layered, pattern)
// read of a molecule or a query graph, and the bond paths they hash.
//
// `enumerate_fingerprint_paths` lists the linear paths or branched bond sets
// of `min_path` to `max_path` bonds, once over the whole graph or once per
// root atom (the paths of later roots in front, nothing deduplicated).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::fingerprints {

// A molecule's topology or a query graph, borrowed.
using PathGraph = std::variant<const model::TopologyBlock*, const model::QueryGraph*>;

std::uint64_t graph_atom_count(const PathGraph& graph);
std::uint64_t graph_bond_count(const PathGraph& graph);
const model::Bond& graph_bond(const PathGraph& graph, std::uint64_t bond);
std::uint8_t graph_atomic_number(const PathGraph& graph, std::uint64_t atom);
bool graph_atom_aromatic(const PathGraph& graph, std::uint64_t atom);

// Length in bonds to the bond-index paths of that length.
using PathMap = std::map<std::uint64_t, std::vector<std::vector<std::uint64_t>>>;

std::expected<PathMap, PathFingerprintError> enumerate_fingerprint_paths(
    const PathGraph& graph, std::uint32_t min_path, std::uint32_t max_path, bool use_hs,
    bool branched_paths, const std::optional<std::vector<std::uint32_t>>& from_atoms,
    const std::optional<std::vector<std::uint8_t>>& ignore_flags);

// Query features the hashes cannot represent.
// A bond test other than one order, single-or-aromatic as a list, or an Or
// of two single/aromatic orders.
bool bond_predicate_is_complex(const model::BondPredicate& predicate);
// An atom test other than Any, AtomicNumber, AtomType, or an And of simple
// members holding an element test. `any_is_complex` counts an Any leaf as
// complex (the pattern fingerprint's rule).
bool atom_predicate_is_complex_for_paths(const model::AtomPredicate& predicate, bool any_is_complex);

}  // namespace tarvex::fingerprints
