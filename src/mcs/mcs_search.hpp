// The search driver: the maximum common substructure of two or more inputs.
#pragma once

#include <expected>
#include <span>

#include "mcs/mcs_errors.hpp"
#include "mcs/mcs_records.hpp"

namespace tarvex::mcs {

// The largest connected set of atoms and bonds of one input (the query, the
// first input with atoms in ascending bond count) that embeds in at least
// clamp(ceil(n x threshold) - 1, 1, n - 1) of the others. Candidates grow
// from one-bond seeds (or the matches of `initial_seed`), deepest first;
// the query role passes in turn to the following inputs while the best so
// far carries over. Inputs are only read: an input without ring
// information is searched as having no rings.
//
// `timeout` (whole seconds, 0 none) is checked after every processed seed
// and between the combinations of one seed; a keyboard interrupt is
// honoured at the same points. Either ends the search with the best found
// so far and `completed` false.
std::expected<McsResult, McsError> find_mcs(std::span<const McsInputView> inputs,
                                            const McsParameters& parameters);

}  // namespace tarvex::mcs
