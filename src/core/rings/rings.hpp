// Rings, in one include.
//
// - The ring information of a molecule (ring_info.hpp): which rings each
//   atom and bond lies in, the rings as atom and bond lists, the unique ring
//   families with their relevant-cycle counts, fused-ring data, and how the
//   rings were found.
// - Ring finding (ring_finding.hpp, sssr_rings.hpp): the fast search (ring
//   membership only), the SSSR and the symmetrized SSSR.
//
// A RingInfo is a value that many threads may read at once; the finders may
// run on several threads at once, each keeping its working rows with its own
// thread. Graphs the finders cannot take come back as typed ring errors.
#pragma once

#include "core/rings/ring_finding.hpp"
#include "core/rings/ring_info.hpp"
#include "core/rings/sssr_rings.hpp"
