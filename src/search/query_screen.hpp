// A quick test that a query cannot match a target, made before searching.
//
// Each query atom admits a set of (element, aromatic flag) codes: the codes
// for which its predicate could hold (an element leaf names its element, an
// aromatic leaf half of the codes, And intersects, Or unites; everything
// else admits every code). When some query atom admits none of the codes
// present in the target, no mapping exists and the search is skipped. The
// same holds of counts: a mapping is injective, so for every code set S of
// some query atom the target needs at least as many atoms with a code in S
// as there are query atoms admitting only codes of S (benzene needs six
// aromatic carbons). The search entries use these tests only where skipping cannot change what the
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
  friend bool operator==(const ElementCodes&, const ElementCodes&) = default;
  [[nodiscard]] bool intersects(const ElementCodes& other) const {
    for (std::size_t i = 0; i < bits.size(); ++i) {
      if ((bits[i] & other.bits[i]) != 0) return true;
    }
    return false;
  }
};

// The codes one query atom admits, and those of each query atom in atom
// order.
ElementCodes admitted_codes(const model::QueryAtom& atom);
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

// How many target atoms carry each code, kept for up to `kSlots` distinct
// codes (drug-like molecules have a handful); a target with more is marked
// `overflow` and its counts are not used.
struct CodeCounts {
  static constexpr std::size_t kSlots = 16;
  std::array<std::uint16_t, kSlots> code{};
  std::array<std::uint32_t, kSlots> count{};
  std::uint8_t size = 0;
  bool overflow = false;

  void add(std::uint32_t atom_code) {
    for (std::size_t i = 0; i < size; ++i) {
      if (code[i] == atom_code) {
        ++count[i];
        return;
      }
    }
    if (size == kSlots) {
      overflow = true;
      return;
    }
    code[size] = static_cast<std::uint16_t>(atom_code);
    count[size] = 1;
    ++size;
  }
  // The number of atoms whose code is in `codes`.
  [[nodiscard]] std::uint64_t atoms_in(const ElementCodes& codes) const {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < size; ++i) total += codes.has(code[i]) ? count[i] : 0;
    return total;
  }
};

// One distinct code set of a query's atoms and how many query atoms admit
// only codes of that set.
struct CodeDemand {
  ElementCodes codes;
  std::uint32_t atoms = 0;
};

// The demands of a query's atoms, one per distinct code set that does not
// admit every code.
std::vector<CodeDemand> code_demands(std::span<const ElementCodes> query);

// Whether the target lacks the atoms some demand needs; false when its
// counts were not kept.
bool demands_unmet(std::span<const CodeDemand> demands, const CodeCounts& target);

}  // namespace tarvex::search
