// What the path-based fingerprints (topological path, layered, pattern)
// read of a molecule or a query graph, and the bond paths they hash.
//
// `enumerate_fingerprint_paths` lists the linear paths or branched bond sets
// of `min_path` to `max_path` bonds, once over the whole graph or once per
// root atom (the paths of later roots in front, nothing deduplicated).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"
#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::fingerprints {

// A molecule's topology or a query graph, borrowed.
using PathGraph = std::variant<const model::TopologyBlock*, const model::QueryGraph*>;

// Read per atom and bond of every path: inline.
inline std::uint64_t graph_atom_count(const PathGraph& graph) {
  return std::visit([](const auto* g) -> std::uint64_t { return g->atoms.size(); }, graph);
}
inline std::uint64_t graph_bond_count(const PathGraph& graph) {
  return std::visit([](const auto* g) -> std::uint64_t { return g->bonds.size(); }, graph);
}
inline const model::Bond& graph_bond(const PathGraph& graph, std::uint64_t bond) {
  if (const auto* const* topology = std::get_if<const model::TopologyBlock*>(&graph)) {
    return (*topology)->bonds[bond];
  }
  return std::get<const model::QueryGraph*>(graph)->bonds[bond].bond;
}
inline std::uint8_t graph_atomic_number(const PathGraph& graph, std::uint64_t atom) {
  return std::visit([&](const auto* g) { return g->atoms[atom].atomic_number; }, graph);
}
inline bool graph_atom_aromatic(const PathGraph& graph, std::uint64_t atom) {
  return std::visit([&](const auto* g) { return g->atoms[atom].body.is_aromatic; }, graph);
}

// Length in bonds to the bond-index paths of that length.
using PathMap = std::map<std::uint64_t, std::vector<std::vector<std::uint64_t>>>;

// Every path, or with `from_atoms` the paths rooted at each listed atom, an
// atom listed twice counting once; a path rooted at two listed atoms is there
// once for each. Per length the last root's paths come first.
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

// Every connected set of min to max bonds, each exactly once: the bonds are
// the vertices of the line graph (two bonds adjacent when they share an
// atom), and each connected vertex set is grown from its lowest bond by
// adding only bonds above it that are new neighbours of the set (the ESU
// enumeration of Wernicke 2006). Bonds to hydrogens take part only with
// `use_hs`; bonds of ignored atoms never. Depth is bounded by `max`.
template <class Visit>
auto for_each_connected_bond_set(
    const PathGraph& graph, std::uint32_t min, std::uint32_t max, bool use_hs,
    const std::optional<std::vector<std::uint8_t>>& ignore, Visit&& visit)
    -> decltype(visit(std::span<const std::uint64_t>())) {
  const std::uint64_t n = graph_atom_count(graph);
  const std::uint64_t m = graph_bond_count(graph);
  std::vector<char> usable(m, 1);
  std::vector<std::array<std::uint32_t, 2>> ends(m);
  for (std::uint64_t k = 0; k < m; ++k) {
    const model::Bond& bond = graph_bond(graph, k);
    ends[k] = {static_cast<std::uint32_t>(bond.begin.value), static_cast<std::uint32_t>(bond.end.value)};
    for (std::uint32_t a : ends[k]) {
      if (!use_hs && graph_atomic_number(graph, a) == 1) usable[k] = 0;
      if (ignore && (*ignore)[a] == 1) usable[k] = 0;
    }
  }
  // Bonds at each atom.
  std::vector<std::vector<std::uint32_t>> at_atom(n);
  for (std::uint64_t k = 0; k < m; ++k) {
    if (!usable[k]) continue;
    at_atom[ends[k][0]].push_back(static_cast<std::uint32_t>(k));
    at_atom[ends[k][1]].push_back(static_cast<std::uint32_t>(k));
  }
  // How many members of the current set touch or are each bond (so that a
  // bond is an exclusive neighbour of a new member only when this is 0).
  std::vector<std::uint32_t> covered(m, 0);
  // No set holds more bonds than the graph has, whatever max asks.
  const std::uint64_t deepest = std::min<std::uint64_t>(max, m);
  std::vector<std::uint64_t> members;
  members.reserve(deepest);
  std::vector<std::vector<std::uint32_t>> extension_stack(deepest + 1);
  const auto cover = [&](std::uint32_t bond, int delta) {
    covered[bond] += static_cast<std::uint32_t>(delta);
    for (std::uint32_t a : ends[bond]) {
      for (std::uint32_t other : at_atom[a]) {
        if (other != bond) covered[other] += static_cast<std::uint32_t>(delta);
      }
    }
  };
  struct Level {
    std::size_t next;
  };
  for (std::uint32_t root = 0; root < m; ++root) {
    if (!usable[root]) continue;
    members.assign(1, root);
    cover(root, 1);
    std::vector<std::uint32_t>& first = extension_stack[1];
    first.clear();
    for (std::uint32_t a : ends[root]) {
      for (std::uint32_t other : at_atom[a]) {
        if (other > root && std::find(first.begin(), first.end(), other) == first.end()) first.push_back(other);
      }
    }
    if (min <= 1) {
      if (auto failed = visit(std::span<const std::uint64_t>(members))) return failed;
    }
    // Depth-first over levels: level d holds the extension set of a set of d
    // bonds; its entries are taken one by one from the back.
    std::size_t depth = 1;
    while (depth >= 1) {
      std::vector<std::uint32_t>& ext = extension_stack[depth];
      if (depth >= max || ext.empty()) {
        // Leave this level: undo its last member.
        if (depth == 1) break;
        cover(static_cast<std::uint32_t>(members.back()), -1);
        members.pop_back();
        --depth;
        continue;
      }
      const std::uint32_t w = ext.back();
      ext.pop_back();
      // The next level's extension: what remains here, plus the exclusive
      // neighbours of w above the root.
      std::vector<std::uint32_t>& next = extension_stack[depth + 1];
      next = ext;
      // A bond no member touches is not in `ext` (whose bonds all touch
      // one), so only the bonds added here are searched for repeats.
      const std::size_t inherited = next.size();
      for (std::uint32_t a : ends[w]) {
        for (std::uint32_t other : at_atom[a]) {
          if (other > root && other != w && covered[other] == 0 &&
              std::find(next.begin() + static_cast<std::ptrdiff_t>(inherited), next.end(), other) ==
                  next.end()) {
            next.push_back(other);
          }
        }
      }
      members.push_back(w);
      cover(w, 1);
      ++depth;
      if (members.size() >= min) {
        if (auto failed = visit(std::span<const std::uint64_t>(members))) return failed;
      }
    }
    cover(root, -1);
  }
  return {};
}

}  // namespace tarvex::fingerprints
