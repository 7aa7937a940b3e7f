// How a descriptor reaches a molecule value.
//
// Every entry point runs the same steps, in this order (the order decides
// which error a molecule lacking several things reports):
//   1. the molecule must hold a prepared valence assignment
//      (`MissingPreparedValence`);
//   2. a descriptor that needs rings requires initialised ring information
//      (`MissingInitializedRings`);
//   3. the kernel's view (`DescriptorInput`) is assembled from the
//      molecule's current blocks, without copying;
//   4. a caching descriptor locks the molecule's descriptor query cache
//      (`CachePoisoned` when the lock is poisoned or the cache unusable) and
//      runs its kernel under the lock; others run it directly;
//   5. a kernel failure comes back as `Algorithm` carrying the
//      DescriptorError.
#pragma once

#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

#include "descriptors/descriptor_cache.hpp"
#include "descriptors/descriptor_errors.hpp"
#include "descriptors/descriptor_input.hpp"
#include "ops/molecule.hpp"

namespace tarvex::descriptors {

// The molecule's prepared valence rows, borrowed; nothing when it has none.
std::optional<ValenceRowsView> prepared_valence(const ops::Molecule& molecule);

// The molecule's ring information when present and initialised.
const core::RingInfo* initialized_rings(const ops::Molecule& molecule);

// Steps 1 to 3.
std::expected<DescriptorInput, DescriptorReadError> descriptor_input(const ops::Molecule& molecule,
                                                                     bool need_rings);

template <class T>
std::expected<T, DescriptorReadError> as_read_error(std::expected<T, DescriptorError> result) {
  if (!result) return std::unexpected(DescriptorReadError::Algorithm{std::move(result.error())});
  return std::move(*result);
}

// Steps 1 to 5 for a caching descriptor: `kernel(input, cache)` returns a
// std::expected<T, DescriptorError>.
template <class Kernel>
auto run_cached(const ops::Molecule& molecule, bool need_rings, Kernel&& kernel)
    -> std::expected<typename std::invoke_result_t<Kernel, const DescriptorInput&,
                                                   DescriptorQueryCache&>::value_type,
                     DescriptorReadError> {
  auto input = descriptor_input(molecule, need_rings);
  if (!input) return std::unexpected(std::move(input.error()));
  auto guard = molecule.lock_descriptor_cache();
  if (!guard) return std::unexpected(DescriptorReadError::CachePoisoned{});
  return as_read_error(kernel(*input, guard->cache()));
}

// Steps 1 to 3 and 5 for a descriptor that does not cache.
template <class Kernel>
auto run_uncached(const ops::Molecule& molecule, bool need_rings, Kernel&& kernel)
    -> std::expected<typename std::invoke_result_t<Kernel, const DescriptorInput&>::value_type,
                     DescriptorReadError> {
  auto input = descriptor_input(molecule, need_rings);
  if (!input) return std::unexpected(std::move(input.error()));
  return as_read_error(kernel(*input));
}

}  // namespace tarvex::descriptors
