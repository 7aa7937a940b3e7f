// Retained symmetrized-SSSR ring information.
//
// Tautomer scoring reads rings found by the symmetrized-SSSR search from the
// derived cache. Two in-place operations put them there and share one
// validation and one installation:
//   1. `with_assigned_symm_sssr` searches the rings itself (always, also when
//      the cache already holds such rings);
//   2. `install_tautomer_score_cache` keeps rings a scorer produced.
// The record must be initialised, of the symmetrized-SSSR kind, and list as
// many bonds as atoms for every ring; then it replaces the cached ring
// information, the ring families are dropped (new rings make them stale) and
// the valence rows and every other derived fact are kept. Both only ever run
// on molecules private to the calling operation.
#pragma once

#include <expected>

#include "core/rings/ring_info.hpp"
#include "ops/context.hpp"
#include "ops/molecule.hpp"
#include "ops/operation_error.hpp"

namespace tarvex::ops {

// Bodies, run on an open context.
std::expected<void, OperationError> assign_symm_sssr_impl(OperationContext& context);
std::expected<void, OperationError> install_tautomer_score_cache_impl(OperationContext& context,
                                                                      core::RingInfo ring_info);

// In place on `target`; a failure leaves it as it was.
std::expected<void, OperationError> with_assigned_symm_sssr(Molecule& target);
std::expected<void, OperationError> install_tautomer_score_cache(Molecule& target,
                                                                 core::RingInfo ring_info);

}  // namespace tarvex::ops
