// The torsion-preference tables of conformer embedding: rows that pair a
// SMARTS pattern of four mapped atoms (1-2-3-4, the central bond 2-3) with
// the six sign / force-constant pairs of a Fourier torsion potential
// E = sum_k V_k (1 + s_k cos k phi).
//
//   1. Four tables ship in the library: two base tables for bonds outside
//      rings (versions 1 and 2), one for ring bonds of rings of up to eight
//      atoms and one for rings of nine or more. One run's text is the base
//      table of its version, then the small-ring table and the macrocycle
//      table when asked; that order is the priority order of the rows.
//   2. A text parses line by line: lines starting with "#" are comments,
//      every other line is a row of thirteen blank-separated tokens (the
//      pattern, then s1 V1 ... s6 V6; anything after is ignored). A row
//      whose pattern fails to parse keeps the parse error and does not fail
//      the table; a missing or malformed number fails the whole text.
//   3. Each distinct text is parsed once per process and kept in a cache
//      shared by every thread; the rows are read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conformers/conformer_errors.hpp"
#include "search/compiled_query.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::conformers {

using errors::TorsionPreferenceError;

// One parsed row.
struct TorsionPreference {
  // The compiled pattern, or the error its SMARTS gave.
  std::expected<search::CompiledQuery, smarts::SmartsParseError> query;
  std::string smarts;
  std::array<std::int32_t, 6> signs{};
  std::array<double, 6> force_constants{};
  // Position among the rows of the assembled text, from 0.
  std::uint32_t torsion_idx = 0;
  // Entry m-1: the query atom carrying map number m (0 when none does; the
  // later of two atoms with one number wins).
  std::array<std::uint64_t, 4> mapped_atom_positions{};
};

struct TorsionPreferenceTable {
  std::string text;
  std::vector<TorsionPreference> rows;
};

// The built-in table texts, as shipped.
std::string_view torsion_table_version1_text();
std::string_view torsion_table_version2_text();
std::string_view torsion_table_small_rings_text();
std::string_view torsion_table_macrocycles_text();

// The text of one run: version 1 or 2, then the small-ring and macrocycle
// tables when asked; another version fails with
// `InvalidExperimentalTorsionVersion`.
std::expected<std::string, TorsionPreferenceError> assemble_torsion_preference_text(
    std::int32_t et_version, bool use_small_ring_torsions, bool use_macrocycle_torsions);

// A new table from a text, or its first line error.
std::expected<TorsionPreferenceTable, TorsionPreferenceError> parse_torsion_preference_text(
    std::string_view text);

// The shared table of a text through the process-wide cache: parsed on the
// first request, the same table afterwards. A line error is returned and
// nothing is kept.
std::expected<std::shared_ptr<const TorsionPreferenceTable>, TorsionPreferenceError>
torsion_preference_table(std::string_view text);

}  // namespace tarvex::conformers
