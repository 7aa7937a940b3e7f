// Asking for cache lines ahead of their first reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tarvex::base {

// Asks for the lines of `bytes` at `data`, up to `most_lines` of them, so
// that rows kept in blocks of their own load side by side instead of one
// miss after another. Four lines per step: a prefetch past the block's end
// is harmless, since it never faults.
inline void prefetch_lines(const void* data, std::size_t bytes, std::size_t most_lines = 128) {
  constexpr std::size_t kLine = 64;
  // Addresses as integers: the last step may reach past the block.
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::size_t lines = std::min(most_lines, (bytes + kLine - 1) / kLine);
  for (std::size_t i = 0; i < lines; i += 4) {
    const std::uintptr_t at = begin + i * kLine;
    __builtin_prefetch(reinterpret_cast<const void*>(at));
    __builtin_prefetch(reinterpret_cast<const void*>(at + kLine));
    __builtin_prefetch(reinterpret_cast<const void*>(at + 2 * kLine));
    __builtin_prefetch(reinterpret_cast<const void*>(at + 3 * kLine));
  }
}

}  // namespace tarvex::base
