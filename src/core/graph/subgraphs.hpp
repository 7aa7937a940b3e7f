// Connected bond sets (branched or linear) of a molecule or a query graph
// whose size lies in a range, for branched path fingerprints.
//
// Every connected set is produced exactly once: sets grow from each start
// bond in ascending order by adding a bond that touches the set, and a bond
// that has been tried at one level is forbidden to the candidates tried
// after it at that level and to everything below them. Bonds to hydrogens
// take no part unless `use_hs` is set.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <vector>

#include "core/graph/graph_view.hpp"
#include "errors/core_errors.hpp"

namespace tarvex::core {

struct SubgraphSearchParams {
  // Only sets whose first bond touches this atom.
  std::optional<std::uint64_t> rooted_at_atom;
  // One flag per atom; bonds of a flagged atom take part in no set.
  std::optional<std::vector<bool>> ignore_atoms;
  bool use_hs = false;
};

// Bond count to the sets of that size; each set lists its bonds in the order
// they were added, its start bond first.
using SubgraphsByLength = std::map<std::uint64_t, std::vector<std::vector<std::uint64_t>>>;

// Every size from min to max has an entry, empty where nothing was found.
// A range of more than `kMaxSubgraphSizes` sizes fails with LengthOverflow
// (naming max) rather than listing that many empty entries.
inline constexpr std::uint64_t kMaxSubgraphSizes = 65536;

std::expected<SubgraphsByLength, errors::CoreOperationError> find_subgraphs_in_range(
    const GraphView& graph, std::uint64_t min, std::uint64_t max,
    const SubgraphSearchParams& params);

}  // namespace tarvex::core
