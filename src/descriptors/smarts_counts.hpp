// SMARTS-defined descriptors and the pattern cache they share.
//
// A pattern text is parsed (default SMARTS options) and compiled once per
// process and kept in one process-wide map keyed by the text, behind one
// lock held while a text is parsed; a text that fails to parse is not kept
// and fails (`Search` / `Compile`) at every lookup. Matching runs outside
// the lock on the shared, immutable compiled pattern, against a target
// prepared from the molecule's topology, ring information (where the
// descriptor needs it) and valence rows: unique matches, as many as there
// are, recursion allowed, no chirality.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "descriptors/descriptor_errors.hpp"
#include "descriptors/descriptor_input.hpp"
#include "model/topology.hpp"
#include "search/compiled_query.hpp"
#include "search/match_params.hpp"
#include "search/match_target.hpp"

namespace tarvex::core {
struct RingInfo;
}

namespace tarvex::descriptors {

// The limit of every pattern count and of its recursive parts: none that a
// molecule can reach, so a count is the number of matches however large the
// molecule.
inline constexpr std::uint64_t kMaxPatternMatches = std::numeric_limits<std::uint64_t>::max();

// A molecule prepared once for any number of pattern searches. It borrows
// the topology, rings and rows it was made from.
struct MatchSubject {
  search::MatchTarget target;
  search::PreparedTarget prepared;
};

// With ring information: the prepared-target checks of the search (row
// lengths, ring tables); their failure is `Search` / `Context` naming
// `function`. Without: a target that knows no rings.
std::expected<MatchSubject, DescriptorError> prepare_subject(
    std::string_view function, const model::TopologyBlock& topology,
    const core::RingInfo* ring_info, std::optional<ValenceRowsView> valence);

// The compiled pattern of a text, from the process-wide cache.
std::expected<std::shared_ptr<const search::CompiledQuery>, DescriptorError> cached_smarts_pattern(
    std::string_view function, std::string_view smarts);

// The matches (target atoms in query-atom order), unique by atom set unless
// `uniquify` is false.
std::expected<std::vector<search::AtomMap>, DescriptorError> find_smarts_pattern_matches(
    const MatchSubject& subject, std::string_view function, std::string_view smarts,
    bool uniquify = true);

// The number of unique matches.
std::expected<std::uint32_t, DescriptorError> count_smarts_matches(const MatchSubject& subject,
                                                                   std::string_view function,
                                                                   std::string_view smarts);

// Whether the pattern matches at least once (function "qed").
std::expected<bool, DescriptorError> qed_has_match(const MatchSubject& subject,
                                                   std::string_view smarts);

// Donors: "[N&!H0&v3,N&!H0&+1&v4,O&H1&+0,S&H1&+0,n&H1&+0]" on a target
// without rings. Rows of the wrong length fail with `Search` / `Context`
// (function "num_hbd").
std::expected<std::uint32_t, DescriptorError> count_hbd(const model::TopologyBlock& topology,
                                                        const ValenceRowsView& valence);

// Acceptors and amide bonds, on a target with the molecule's rings.
std::expected<std::uint32_t, DescriptorError> count_hba(const DescriptorInput& input);
std::expected<std::uint32_t, DescriptorError> count_amide_bonds(const DescriptorInput& input);

// Atoms other than carbon and hydrogen, on a target of the topology alone
// (no rings, no valence rows).
std::expected<std::uint32_t, DescriptorError> count_heteroatoms(
    const model::TopologyBlock& topology);

}  // namespace tarvex::descriptors
