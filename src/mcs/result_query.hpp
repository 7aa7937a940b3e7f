// The answer of the search: the best fragment as a query graph and SMARTS.
//
// The fragment is embedded again in every target; each atom's predicate
// widens to every element the targets put there (the query's own element
// first, then the others ascending), each bond's to every order, and ring
// and stereo constraints follow the compare parameters.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include "mcs/match_tables.hpp"
#include "mcs/mcs_errors.hpp"
#include "mcs/mcs_records.hpp"

namespace tarvex::mcs {

std::expected<std::pair<model::QueryGraph, std::string>, McsError> build_result_query(
    std::span<const std::uint64_t> atoms, std::span<const std::uint64_t> bonds,
    const McsInputView& query, std::span<const McsInputView> targets,
    std::span<const TargetMatchTables> tables, const McsParameters& parameters);

}  // namespace tarvex::mcs
