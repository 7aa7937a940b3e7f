// The atom and bond compatibility tables of one query/target pair.
//
// The search never runs a comparator while it grows seeds: once per target
// it fills a query-atoms x target-atoms table from the atom comparator and
// the atom compare parameters, and a query-bonds x target-bonds table from
// the bond comparator, double-bond stereo and the ring rules. Missing data
// that a rule needs (valences, ring information, a 3D conformer) is an error
// only when some pair reaches that rule; errors name the query side "left"
// and the target side "right".
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "mcs/mcs_errors.hpp"
#include "mcs/mcs_records.hpp"

namespace tarvex::mcs {

// A row-major table of bytes, 0 or 1.
struct MatchTable {
  std::vector<std::uint8_t> cells;
  std::uint64_t rows = 0;
  std::uint64_t columns = 0;
  [[nodiscard]] bool at(std::uint64_t row, std::uint64_t column) const {
    return cells[row * columns + column] != 0;
  }
};

struct TargetMatchTables {
  MatchTable atom_table;  // query atoms x target atoms
  MatchTable bond_table;  // query bonds x target bonds
};

// `options` are the effective parameters of the search (its implication
// rules applied).
std::expected<TargetMatchTables, McsError> build_match_tables(const McsParameters& options,
                                                              const McsInputView& query,
                                                              const McsInputView& target);

std::expected<bool, McsError> check_atom_options(const McsParameters& options,
                                                 const McsInputView& query, std::uint64_t query_atom,
                                                 const McsInputView& target,
                                                 std::uint64_t target_atom);

std::expected<bool, McsError> check_bond_rings(bool complete_rings_only, const McsInputView& query,
                                               std::uint64_t query_bond, const McsInputView& target,
                                               std::uint64_t target_bond);

// Whether the order comparator pairs two orders.
bool mcs_orders_match(McsBondComparator comparator, model::BondOrder query, model::BondOrder target);

// Ring facts over a possibly absent or short ring record: an atom or bond
// past the membership rows lies in no ring.
bool mcs_atom_in_ring(const core::RingInfo* rings, std::uint64_t atom);
bool mcs_bond_in_ring(const core::RingInfo* rings, std::uint64_t bond);

}  // namespace tarvex::mcs
