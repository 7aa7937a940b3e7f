// Restoring cached ring information from its archive record, refusing any
// record that is too large, does not fit the topology or that the ring model
// does not accept. Nothing is recomputed: the stored tables, memberships and
// ring decomposition come back exactly or the archive is refused.
//
// In order: the extents against the topology, the row limit of every table,
// the ring model's own restore of the tables, the ring decomposition (graph
// extent, row limits, graph edges, family tables, components, the
// decomposer's validating restore), the membership row limits, and the
// agreement of the stored memberships and decomposition with the tables.
#pragma once

#include <cstdint>
#include <expected>

#include "archive/records.hpp"
#include "core/rings/ring_info.hpp"
#include "archive/pickle_errors.hpp"

namespace tarvex::archive {

// The archive 2 limit on atoms, bonds and every bounded table.
inline constexpr std::uint64_t kArchiveRowLimit = 1'000'000;

// The ring information of one ring record against a topology of `atom_count`
// atoms and `bond_count` bonds. Consumes the record.
std::expected<core::RingInfo, errors::PickleError> ring_info_from_record(RingRecord&& record,
                                                                         std::uint64_t atom_count,
                                                                         std::uint64_t bond_count);

// The checks a reader will make, on a ring information the writer is about
// to archive, without copying it: the extents, the row limits, the ring
// model's table checks, the decomposition's extent, and the agreement of the
// memberships and the decomposition with the ring tables. The decomposition's
// inner tables are the ring decomposer's own and are not checked again here.
std::expected<void, errors::PickleError> check_ring_info_for_archive(const core::RingInfo& info,
                                                                     std::uint64_t atom_count,
                                                                     std::uint64_t bond_count);

}  // namespace tarvex::archive
