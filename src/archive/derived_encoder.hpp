// Writing the DerivedState section: the validity bits, the two ring
// information slots (with the cached ring decomposition and the membership
// rows) and the valence cache, as one wire-codec record.
#pragma once

#include <cstdint>

#include "archive/wire_codec.hpp"
#include "core/rings/ring_info.hpp"
#include "ops/molecule.hpp"

namespace tarvex::archive {

// Writes the DerivedState record (header 0x88). A null slot or valence
// cache is written as none.
void encode_derived_state(WireWriter& writer, std::uint16_t validity,
                          const core::RingInfo* primary, const core::RingInfo* secondary,
                          const ops::ValenceCache* valence);

// The same, appended to `out`.
void encode_derived_state(Bytes& out, std::uint16_t validity, const core::RingInfo* primary,
                          const core::RingInfo* secondary, const ops::ValenceCache* valence);

}  // namespace tarvex::archive
