// A quick test that a query cannot match a target, made before searching.
//
// Each query atom admits a set of (element, aromatic flag) codes: the codes
// for which its predicate could hold (an element leaf names its element, an
// aromatic leaf half of the codes, And intersects, Or unites; everything
// else admits every code). When some query atom admits none of the codes
// present in the target, no mapping exists and the search is skipped. The
// search entries use the test only where skipping cannot change what the
// search reports: no atom or bond hook, no replaced atomic numbers, no
// query-versus-query comparison, and a target whose ring information and
// valence caches are complete, so that no predicate could have failed. The
// search itself uses the codes the same way to reject a candidate pair
// before its predicate is evaluated (hooks allowed there: a hook is asked
// only about pairs the default test accepts).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "model/query.hpp"
#include "model/topology.hpp"

namespace tarvex::search {

// A set over the codes 2 * atomic number + aromatic flag.
struct ElementCodes {
  std::array<std::uint64_t, 8> bits{};

  static ElementCodes all() {
    ElementCodes codes;
    codes.bits.fill(~std::uint64_t{0});
    return codes;
  }
  void add(std::uint32_t code) { bits[code / 64] |= std::uint64_t{1} << (code % 64); }
  [[nodiscard]] bool has(std::uint32_t code) const {
    return ((bits[code / 64] >> (code % 64)) & 1u) != 0;
  }
  [[nodiscard]] bool intersects(const ElementCodes& other) const {
    for (std::size_t i = 0; i < bits.size(); ++i) {
      if ((bits[i] & other.bits[i]) != 0) return true;
    }
    return false;
  }
};

// The codes each query atom admits, in atom order.
std::vector<ElementCodes> query_atom_codes(const model::QueryGraph& query);

// The codes of the target's atoms.
ElementCodes target_codes(std::span<const model::Atom> atoms);

// The code of one atom.
inline std::uint32_t atom_code(const model::Atom& atom) {
  return 2u * atom.atomic_number + (atom.body.is_aromatic ? 1u : 0u);
}

// Whether some query atom admits none of the target's codes.
bool query_cannot_match(std::span<const ElementCodes> query, const ElementCodes& target);
bool query_cannot_match(const model::QueryGraph& query, const ElementCodes& target);

}  // namespace tarvex::search
