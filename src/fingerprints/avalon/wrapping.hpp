// Signed 32-bit wrapping arithmetic of feature values: sums and products of
// class codes and counts wrap at 32 bits and widen with their sign before
// they are mixed into a hash.
#pragma once

#include <cstdint>

namespace tarvex::fingerprints::avalon {

inline std::uint64_t u64(std::int64_t v) { return static_cast<std::uint64_t>(v); }
inline std::int64_t wrap32(std::uint64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace tarvex::fingerprints::avalon
