// What every layer of the matcher shares: the parameters of a search, the
// result of one match, and the hooks through which a caller adds tests.
//
// Hooks are shared callables: copying the parameters shares them. A hook's
// false answer only rejects its candidate. A caller whose hook hits a failure
// of its own (a Python exception) sets the shared `cancel` flag, and the
// search stops at its next step instead of running on with every hook
// answering false; its result is then the caller's to discard.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/query.hpp"

namespace tarvex::search {

struct MatchTarget;

// The value of an unmatched entry in atom and bond maps.
inline constexpr std::uint64_t kUnmatched = std::numeric_limits<std::uint64_t>::max();

// An extra test of a query atom against a target atom: the query, the query
// atom, its degree in the query, the target and the target atom.
using ExtraAtomCheck = std::function<bool(const model::QueryGraph& query, std::size_t query_atom,
                                          std::size_t query_degree, const MatchTarget& target,
                                          std::size_t target_atom)>;
// An extra test of a query bond row against a target bond row.
using ExtraBondCheck =
    std::function<bool(const model::QueryBond& query_bond, const model::Bond& target_bond)>;
// A test of a complete mapping: the target atoms in query-atom order.
using ExtraFinalCheck =
    std::function<bool(const MatchTarget& target, std::span<const std::uint64_t> target_atoms)>;

struct SubstructMatchParams {
  // 0: no limit.
  std::uint64_t max_matches = 1000;
  bool uniquify = true;
  bool use_chirality = false;
  bool use_enhanced_stereo = false;
  bool specified_stereo_query_matches_unspecified = false;
  bool use_query_query_matches = false;
  bool recursion_possible = true;
  std::uint64_t max_recursive_matches = 1000;
  // Carried (also into recursive sub-searches); a search runs on the
  // calling thread whatever its value.
  std::int32_t num_threads = 1;
  bool aromatic_matches_conjugated = false;
  bool aromatic_matches_single_or_double = false;
  std::vector<std::string> atom_properties;
  std::vector<std::string> bond_properties;
  std::shared_ptr<const ExtraAtomCheck> extra_atom_check;
  bool extra_atom_check_overrides_default_check = false;
  std::shared_ptr<const ExtraBondCheck> extra_bond_check;
  bool extra_bond_check_overrides_default_check = false;
  bool use_generic_matchers = false;
  std::shared_ptr<const ExtraFinalCheck> extra_final_check;
  // Not one of the settings: set by a hook's owner to abandon the search.
  std::shared_ptr<const std::atomic<bool>> cancel;

  [[nodiscard]] bool cancelled() const {
    return cancel && cancel->load(std::memory_order_relaxed);
  }
};

// "SubstructMatchParams { max_matches: 1000, uniquify: true, ... }": every
// setting in declaration order, property names quoted, each hook as whether
// it is present.
std::string debug_string(const SubstructMatchParams& params);

struct MatchResult {
  // One target atom per query atom, in query-atom order.
  std::vector<std::uint64_t> atom_mapping;
  // One target bond per query bond; kUnmatched where the images of its ends
  // are not bonded.
  std::vector<std::uint64_t> bond_mapping;
  friend bool operator==(const MatchResult&, const MatchResult&) = default;
};

using AtomMap = std::vector<std::uint64_t>;

}  // namespace tarvex::search
