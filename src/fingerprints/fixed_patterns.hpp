// Counting the matches of a fixed set of small patterns (the MACCS keys)
// against one molecule at a time, without the general search's per-call
// set-up.
//
//   1. `FixedPatternSet::add` takes a connected pattern of plain predicates
//      (no recursive, concrete or dative rows, no loops or repeated bonds) and
//      keeps each distinct atom and bond predicate of the set once, with one
//      placement order of the pattern's atoms from each start atom: every
//      next atom a neighbour of one placed before, the other bonds to placed
//      atoms checked when it is placed.
//   2. `FixedPatternCounter` evaluates a predicate over every target atom or
//      bond the first time a pattern asks for it, into one bit row.
//   3. `count` starts from the pattern atom with the fewest candidates (none:
//      no match) and backtracks along that atom's order.
// Matches count as the general search counts them with `uniquify` on and
// chirality off: distinct target atom sets, up to the limit (0: no limit).
// `add_roots` marks the atoms a recursive pattern $(...) of the pattern holds
// at: the images of its first atom.
// On a target whose ring information and valence caches are complete, an
// atom whose element code the predicate cannot admit is refused without
// evaluating it, as the general search does, and further by the members of
// an And that read nothing but the element and aromatic flag. A predicate
// that reads nothing else is evaluated once per code, when it is added, and
// read from that table. A bond predicate that reads nothing but the bond's
// order, aromatic flag and ring membership is evaluated once per kind of
// bond the target holds.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/query.hpp"
#include "search/match_target.hpp"
#include "search/query_screen.hpp"
#include "search/search_errors.hpp"

namespace tarvex::fingerprints {

class FixedPatternSet {
 public:
  // The pattern's index in the set, or absent for a pattern the counter does
  // not take (the general search answers it).
  std::optional<std::size_t> add(const model::QueryGraph& pattern);

 private:
  friend class FixedPatternCounter;
  // One atom in a placement order: the pattern atom, the placed atom it is
  // reached from and the predicate of that bond, and the bonds to other
  // placed atoms (positions in the order and bond predicates).
  struct Step {
    std::uint32_t atom = 0;
    std::uint32_t parent = 0;
    std::uint32_t parent_bond = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> closures;
  };
  struct Pattern {
    std::vector<std::uint32_t> atom_predicates;  // per pattern atom
    std::vector<std::uint32_t> degrees;          // per pattern atom
    std::vector<std::uint32_t> bond_predicates;  // per pattern bond
    std::vector<std::vector<Step>> orders;       // per start atom
  };
  std::vector<model::AtomPredicate> atom_predicates_;
  // Per atom predicate: codes outside which it cannot hold, and whether it
  // reads only the code (it then holds for exactly those codes).
  std::vector<search::ElementCodes> atom_predicate_codes_;
  std::vector<char> code_determined_;
  std::vector<model::BondPredicate> bond_predicates_;
  // Per bond predicate: whether it reads only the bond's kind.
  std::vector<char> kind_determined_;
  std::vector<Pattern> patterns_;
};

class FixedPatternCounter {
 public:
  // The target's topology, prepared tables and the set must outlive the
  // counter.
  FixedPatternCounter(const FixedPatternSet& set, const search::MatchTarget& target,
                      const search::PreparedTarget& prepared);

  // False for a target with repeated bonds between two atoms, whose matches
  // the general search must count.
  [[nodiscard]] bool usable() const { return simple_; }

  std::expected<std::uint64_t, search::SubstructError> count(std::size_t pattern, std::uint64_t limit);
  // Sets roots[t] for every atom t that is the image of the pattern's atom 0
  // in some match (`roots` holds one entry per target atom).
  std::expected<void, search::SubstructError> add_roots(std::size_t pattern, std::vector<char>& roots);

 private:
  struct Rows {
    std::vector<std::uint64_t> bits;
    std::vector<char> done;
    std::vector<std::uint32_t> counts;  // set items per evaluated row
    std::size_t words = 0;
    [[nodiscard]] bool test(std::size_t row, std::size_t item) const { return test(bits.data() + row * words, item); }
    [[nodiscard]] static bool test(const std::uint64_t* row, std::size_t item) {
      return ((row[item >> 6] >> (item & 63)) & 1u) != 0;
    }
  };
  std::expected<void, search::SubstructError> need_atom_row(std::uint32_t predicate);
  std::expected<void, search::SubstructError> need_bond_row(std::uint32_t predicate);
  // The rows of every atom and bond of a pattern; false when one is empty
  // (the pattern cannot match).
  std::expected<bool, search::SubstructError> need_rows(const FixedPatternSet::Pattern& pattern);
  [[nodiscard]] std::span<const model::AdjacencyEntry> neighbours(std::size_t atom) const {
    return {adjacency_.entries.data() + adjacency_.offsets[atom],
            adjacency_.entries.data() + adjacency_.offsets[atom + 1]};
  }
  void prepare_search(std::size_t pattern_atoms, std::size_t target_atoms);
  bool place_from(const std::vector<FixedPatternSet::Step>& order, const FixedPatternSet::Pattern& pattern,
                  std::uint32_t first);
  bool place(const std::vector<FixedPatternSet::Step>& order, const FixedPatternSet::Pattern& pattern,
             std::size_t position);
  bool accept();

  const FixedPatternSet& set_;
  const search::MatchTarget& target_;
  const model::Adjacency& adjacency_;
  const search::PreparedTarget& prepared_;
  // Per predicate, the element codes it admits, and per target atom its
  // record (code and degree among them); absent when the codes may not
  // refuse atoms.
  const std::vector<search::ElementCodes>* predicate_codes_ = nullptr;
  const search::AtomFacts* atom_facts_ = nullptr;
  bool own_atomic_numbers_ = true;
  bool simple_ = true;
  // The target's atoms by element code: per group its code and size, and
  // its atoms as a bit row. A row of a predicate that reads only the code is
  // the union of the groups it admits.
  struct AtomGroup {
    std::uint32_t code = 0;
    std::uint32_t size = 0;
  };
  std::vector<AtomGroup> atom_groups_;
  std::vector<std::uint64_t> atom_group_bits_;
  // The target's bonds by kind (order, aromatic flag, ring membership), in
  // the order of each kind's first bond: per group that bond and the size,
  // and the bonds as a bit row. A bond whose order is outside the kinds is a
  // group of its own. A predicate that reads only the kind is evaluated on
  // the first bond of each group, so a failure comes from the bond a walk in
  // bond order would meet first.
  struct BondGroup {
    std::uint32_t first = 0;
    std::uint32_t size = 0;
  };
  std::vector<BondGroup> bond_groups_;
  std::vector<std::uint64_t> bond_group_bits_;
  // The atoms a predicate may hold for, by their codes.
  std::vector<std::uint64_t> candidates_;
  Rows atom_rows_;
  Rows bond_rows_;
  // Per target atom its neighbour count.
  std::vector<std::uint32_t> degrees_;
  // The search under way: images of the placed positions, used target
  // atoms, the distinct atom sets accepted (each sorted, end to end, when
  // more than one is asked for) and their number, and the limit.
  std::vector<std::uint32_t> images_;
  std::vector<std::uint32_t> sorted_images_;
  std::vector<char> used_;
  std::vector<std::uint32_t> found_;
  std::size_t found_count_ = 0;
  std::uint64_t limit_ = 0;
};

}  // namespace tarvex::fingerprints
