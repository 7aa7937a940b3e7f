// What one search hands down to its pair checks and its final check: the
// query with its neighbour rows, the target, the parameters and the working
// records of the call.
#pragma once

#include <cstdint>
#include <vector>

#include "base/interrupt.hpp"

#include "model/query.hpp"
#include "search/compiled_tests.hpp"
#include "search/match_params.hpp"
#include "search/match_target.hpp"
#include "search/query_screen.hpp"
#include "search/rows.hpp"
#include "search/working_records.hpp"

namespace tarvex::search {

// Target atom to the index of the last non-absolute stereo group holding it;
// empty unless enhanced stereo is used.
struct TargetStereoGroupMap {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::vector<std::uint32_t> group_of;
  std::size_t entries = 0;

  [[nodiscard]] bool empty() const { return entries == 0; }
  [[nodiscard]] std::uint32_t find(std::uint64_t atom) const {
    return atom < group_of.size() ? group_of[atom] : kNone;
  }
};

TargetStereoGroupMap build_target_stereo_group_map(std::span<const model::StereoGroup> groups,
                                                   std::size_t target_atoms,
                                                   bool use_enhanced_stereo);

struct SearchContext {
  const model::QueryGraph& query;
  // The query's neighbour rows, in bond order.
  const model::Adjacency& query_rows;
  const MatchTarget& target;
  const SubstructMatchParams& params;
  const RecursionCache* cache;
  const PreparedTarget& prepared;
  const TargetStereoGroupMap& stereo_groups;
  SeenMatchSet& seen;
  ErrorSlot& errors;
  // Polled between candidates; null polls the flag alone.
  LazyInterruptScope* interrupt = nullptr;
  // The target's atom records and the element codes each query atom
  // admits, when candidate pairs may be rejected by code and degree
  // (query_screen.hpp); null otherwise.
  const AtomFacts* atom_facts = nullptr;
  const ElementCodes* atom_codes = nullptr;
  // The query's compiled atom tests when those that decide give the atom
  // pair's answer (compiled_tests.hpp), and its bond tests with the
  // target's bond bytes when those that decide give the bond pair's; null
  // otherwise.
  const AtomTest* atom_tests = nullptr;
  const BondTest* bond_tests = nullptr;
  BondFacts bond_facts{};

  [[nodiscard]] bool interrupted() const {
    return interrupt != nullptr ? interrupt->poll() : interrupt_requested();
  }
};

}  // namespace tarvex::search
