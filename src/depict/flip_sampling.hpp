// Improving a layout by seeded random flips, when the caller asks for it.
//
// Each sample applies a number of random moves (mirroring one side of an
// acyclic bond, or exchanging two neighbours of an acyclic four-connected
// atom) to the layout as the previous sample left it, then scores it by its
// density, the sum of 1/d^2 over all atom pairs (lower is more open). The
// best positions seen are put back at the end.
//
// The random numbers come from one process-wide generator (a
// multiplicative congruential generator, x' = 48271 x mod 2^31 - 1, starting
// at 42) behind a mutex held for the whole sampling of one fragment; a
// positive seed resets it for every sampled fragment, so seeded runs repeat.
#pragma once

#include <cstdint>
#include <expected>

#include "depict/embedded_fragment.hpp"

namespace tarvex::depict {

struct Coordinate2DParams;

// The density score of a fragment: the sum over every atom pair of the
// molecule of 1/d^2 (1000 for pairs closer than sqrt(0.001)). Defined only
// when the fragment holds every atom of the molecule; otherwise the first
// missing pair (larger index, smaller index) is UndefinedSamplingDistance.
std::expected<double, DepictError> fragment_density_score(const EmbeddedFragment& fragment);

// The process-wide generator state, for tests.
std::uint32_t depiction_rng_state();
void set_depiction_rng_state(std::uint32_t state);

// A draw of the generator under its lock: a uniform index below `count`
// (1 to 2147483647), and a uniform real in [0, 1).
std::uint64_t depiction_uniform_index(std::uint64_t count);
double depiction_uniform_unit();

// Samples one fragment in place.
std::expected<void, DepictError> sample_fragment_flips(EmbeddedFragment& fragment,
                                                       const Coordinate2DParams& params);

}  // namespace tarvex::depict
