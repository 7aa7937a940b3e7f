// The search core: every injective mapping of the query atoms onto target
// atoms whose atom pairs and bond pairs pass the pair checks and whose
// complete form passes the final check, enumerated depth first.
//
// The partial mapping grows one pair at a time (VF2). Each side keeps a
// terminal set: the unmapped neighbours of mapped atoms, marked with the
// depth at which they joined. While both terminal sets are non-empty the
// next query atom is the lowest-index one in the query's terminal set, and
// once it has a mapped neighbour only the unmapped neighbours of that
// neighbour's image are tried as its partners ("VF2+"); otherwise the lowest
// unmapped query atom is tried against every unmapped target atom. Cheap
// tests come first: both atoms unmapped, the query atom's degree not above
// the target atom's, the terminal-set sizes, then the pair checks.
//
// The search stops when `max_matches` mappings were accepted (0: no limit),
// at the first error (kept in the error slot), when a hook's owner cancels,
// and at an interrupt (the process-wide flag, polled after every
// candidate), keeping the matches accepted so far. It runs with an explicit
// stack of candidate cursors, so its depth is not bounded by the thread's
// stack, and allocates nothing per candidate.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/adjacency.hpp"
#include "search/rows.hpp"
#include "search/search_context.hpp"
#include "search/working_records.hpp"

namespace tarvex::search {

inline constexpr std::uint64_t kNoAtom = kUnmatched;

// The candidate cursor of one search level.
struct Vf2Cursor {
  std::uint64_t query_atom = kNoAtom;
  std::uint64_t target_atom = kNoAtom;
  std::uint64_t anchor = 0;
  std::uint64_t position = 0;
  std::uint64_t row_length = 0;
  bool anchor_set = false;
};

// The lists one search works in, reused from search to search on a thread
// (`SearchScratchLease`), so that a search allocates nothing once its thread
// has run one of its size.
struct Vf2Frame {
  Vf2Cursor cursor;
  bool pair_added = false;
};
struct SearchScratch {
  std::vector<std::uint64_t> query_to_target;
  std::vector<std::uint64_t> target_to_query;
  std::vector<std::uint64_t> query_depth;
  std::vector<std::uint64_t> target_depth;
  std::vector<std::uint64_t> query_atoms;
  std::vector<Vf2Frame> frames;
  SeenMatchSet seen;
};

// A scratch taken from the calling thread's pool for the lease's lifetime
// (searches may nest, through hooks).
class SearchScratchLease {
 public:
  SearchScratchLease();
  ~SearchScratchLease();
  SearchScratchLease(const SearchScratchLease&) = delete;
  SearchScratchLease& operator=(const SearchScratchLease&) = delete;
  SearchScratch& operator*() const { return *scratch_; }
  SearchScratch* operator->() const { return scratch_; }

 private:
  SearchScratch* scratch_;
};

class Vf2State {
 public:
  // The state in the lists of `scratch` (resized and filled here).
  Vf2State(const model::Adjacency& query_rows, std::uint64_t query_atoms,
           const model::Adjacency& target_rows, std::uint64_t target_atoms,
           SearchScratch& scratch);
  Vf2State(const Vf2State&) = delete;
  Vf2State& operator=(const Vf2State&) = delete;

  // Advances the cursor to the next candidate pair; false when none is left.
  bool next_candidate_pair(Vf2Cursor& cursor) const;
  void add_pair(std::uint64_t query_atom, std::uint64_t target_atom);
  void remove_pair(std::uint64_t query_atom, std::uint64_t target_atom);

  [[nodiscard]] std::uint64_t query_atom_count() const { return nq_; }
  [[nodiscard]] std::uint64_t target_atom_count() const { return nt_; }
  [[nodiscard]] std::uint64_t mapped_count() const { return mapped_; }
  [[nodiscard]] std::uint64_t query_terminal_count() const { return query_terminal_; }
  [[nodiscard]] std::uint64_t target_terminal_count() const { return target_terminal_; }
  [[nodiscard]] std::span<const std::uint64_t> query_to_target() const { return query_to_target_; }
  [[nodiscard]] std::span<const std::uint64_t> target_to_query() const { return target_to_query_; }
  [[nodiscard]] std::span<const std::uint64_t> query_depth() const { return query_depth_; }
  [[nodiscard]] std::span<const std::uint64_t> target_depth() const { return target_depth_; }
  [[nodiscard]] std::span<const model::AdjacencyEntry> query_row(std::uint64_t atom) const {
    return row_of(*query_rows_, atom);
  }
  [[nodiscard]] std::span<const model::AdjacencyEntry> target_row(std::uint64_t atom) const {
    return row_of(*target_rows_, atom);
  }

 private:
  const model::Adjacency* query_rows_;
  const model::Adjacency* target_rows_;
  std::uint64_t nq_;
  std::uint64_t nt_;
  std::uint64_t mapped_ = 0;
  std::uint64_t query_terminal_ = 0;
  std::uint64_t target_terminal_ = 0;
  std::vector<std::uint64_t>& query_to_target_;
  std::vector<std::uint64_t>& target_to_query_;
  std::vector<std::uint64_t>& query_depth_;
  std::vector<std::uint64_t>& target_depth_;
  SearchScratch& scratch_;

 public:
  [[nodiscard]] SearchScratch& scratch() const { return scratch_; }
};

// Runs the search over a fresh state; true when it stopped early (the limit,
// an error or a cancellation), false when it ran to its end or was
// interrupted. `vf2_search` appends each accepted mapping to `mappings` (its
// target atoms in query-atom order, one mapping after another) and counts it
// in `accepted`; `vf2_count_matches` only counts.
bool vf2_search(Vf2State& state, const SearchContext& context, std::uint64_t max_matches,
                std::vector<std::uint64_t>& mappings, std::uint64_t& accepted);
bool vf2_count_matches(Vf2State& state, const SearchContext& context, std::uint64_t max_matches,
                       std::uint64_t& count);

// Counts the same mappings in a fixed order, for callers that only count and
// whose hooks cannot observe the order: query atom i is placed at depth i,
// among the unmapped neighbours of the image of its first lower-index
// neighbour (among every unmapped target atom when it has none), so each
// step checks only the bonds to lower-index atoms and keeps no terminal
// sets. Queries whose atoms are numbered so that each follows one of its
// neighbours (`ScreeningQuery`) search a neighbour row per step. Same
// stopping rules and return value as `vf2_count_matches`; `scratch` holds
// the lists.
bool ordered_count_matches(const SearchContext& context, SearchScratch& scratch,
                           std::uint64_t max_matches, std::uint64_t& count);

// Whether `single_atom_count_matches` counts what the searches above count:
// a query of one atom and no bond, and nothing that judges a mapping beyond
// its atom pair (no chirality, generic groups, hooks or cancel flag). Each
// target atom is then a mapping of its own, with an atom set of its own.
bool single_atom_count_allowed(const model::QueryGraph& query, const SubstructMatchParams& params);
// Counts those mappings with one pass over the target atoms in index order
// (the order of the searches above), with the same candidate tests, pair
// check, interrupt polls, errors and return value, and without their state.
bool single_atom_count_matches(const SearchContext& context, std::uint64_t max_matches,
                               std::uint64_t& count);

}  // namespace tarvex::search
