// Generic groups: query atoms that stand for a whole substituent class.
//
// A query atom whose property "_QueryAtomGenericLabel" names a group (exact,
// case-sensitive: "Alkyl" or "ALK", "Heteroaryl" or "HAR", ...) accepts a
// complete match only when the substituent hanging from its target atom,
// away from the atoms of the match, belongs to the class. Two walks decide:
//
//   fragment walk     everything reachable from the start atom without
//                     entering masked atoms; every atom and bond passes the
//                     group's tests, and "some atom"/"some bond" conditions
//                     must be met somewhere (Alkyl, Alkenyl, Acyclic, ...);
//   ring-system walk  the first ring through the start atom and every ring
//                     fused to the system (sharing two or more atoms); its
//                     atoms and bonds pass the group's tests (Carbocyclic,
//                     Heteroaryl, ...).
//
// Labels ending in "H" ("AlkenylH", "CyclicH", ...) also accept a lone
// hydrogen. The ring groups need at least SSSR rings and compute them when
// the target's are missing or from the fast search; "Cyclic" and the
// fragment groups make do with the fast search.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "search/match_target.hpp"

namespace tarvex::search {

// The routine of a group label: whether the substituent from `start` fits,
// `mask` marking the atoms it may not use (the routine marks what it visits).
using GenericGroupRoutine = bool (*)(const MatchTarget& target, std::uint64_t start,
                                     std::vector<std::uint8_t>& mask);

// The routine of a label or its short form, or null for a label outside the
// vocabulary (which then imposes nothing).
GenericGroupRoutine generic_group_routine(std::string_view label);

// The property that carries the label on a query atom.
inline constexpr std::string_view kGenericLabelProperty = "_QueryAtomGenericLabel";

}  // namespace tarvex::search
