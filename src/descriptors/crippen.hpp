// Wildman-Crippen logP and molar refractivity (Wildman and Crippen 1999).
//
// Every atom takes the logP and MR contributions of the first row of the
// atom-type table whose SMARTS pattern matches with the atom as the
// pattern's first atom; the other pattern atoms are context only. The table
// (data/crippen_table.txt: type, SMARTS, logP, MR, note) is parsed and its
// patterns compiled once per process. Atoms that no row types contribute 0.
// The molecule's totals sum the contributions in atom order; with
// `include_hydrogens`, every hydrogen is first made an atom of a private
// copy, so that it is typed too.
//
// Cache: the per-atom vectors of the molecule's own atoms, and one pair of
// totals whichever `include_hydrogens` setting produced it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "descriptors/descriptor_cache.hpp"
#include "descriptors/descriptor_errors.hpp"
#include "descriptors/descriptor_input.hpp"
#include "model/query.hpp"

namespace tarvex::descriptors {

struct CrippenRow {
  std::string type;
  std::string smarts;
  double logp = 0.0;
  double mr = 0.0;
  std::uint32_t row = 0;
};

// The data rows of a table text: tab-separated cells, the header line and
// lines beginning with "#" skipped; an empty or malformed MR cell reads 0,
// a malformed logP cell fails with CrippenParamNumeric.
std::expected<std::vector<CrippenRow>, DescriptorError> parse_crippen_table(std::string_view text);

// A number cell: a decimal number with an optional sign, or inf, infinity,
// nan (any case, optionally signed; nan may carry a parenthesised payload).
std::optional<double> parse_crippen_number(std::string_view cell);

// The built-in table and its compiled patterns (absent where a pattern does
// not parse), built once.
const std::vector<CrippenRow>& crippen_table_rows();

struct CrippenContributions {
  std::vector<double> logp;
  std::vector<double> mr;
};

struct CrippenTotals {
  double logp = 0.0;
  double mr = 0.0;
};

std::expected<CrippenContributions, DescriptorError> crippen_contributions(
    const DescriptorInput& input, bool force, DescriptorQueryCache& cache);

std::expected<CrippenTotals, DescriptorError> crippen_totals(const DescriptorInput& input,
                                                             bool include_hydrogens, bool force,
                                                             DescriptorQueryCache& cache);

}  // namespace tarvex::descriptors
