// Forged counts never buy memory: a short input whose counts, lengths and
// tags are blown up (0xFF runs where a number sits) is read, accepted or
// refused, without any allocation beyond the reserve limit, and without
// allocating much in total. The global allocation functions of this test
// binary (every unaligned form, so that each block is freed by its own kind)
// count what is asked of them while a read runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "archive_seeds.hpp"

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> total{0};

void note(std::size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  total.fetch_add(size, std::memory_order_relaxed);
  std::size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

void* allocate(std::size_t size) {
  note(size);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  note(size);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  note(size);
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tarvex::archive {
namespace {

using namespace testing;

struct Cost {
  std::size_t largest = 0;
  std::size_t total = 0;
};

Cost read_cost(const std::vector<std::uint8_t>& data) {
  largest = 0;
  total = 0;
  watching = true;
  {
    auto molecule = molecule_from_archive(data);
    (void)molecule;
  }
  watching = false;
  return {largest.load(), total.load()};
}

// The reserve limit is 1,048,576 bytes of elements; vector growth past it
// needs input bytes to back each element.
constexpr std::size_t kLargestRequest = 2 * 1048576;

TEST(ArchiveAllocation, ForgedCountsInShortInputsAllocateLittle) {
  std::size_t inputs = 0;
  for (const auto& seed : generation_seeds()) {
    for (std::size_t keep = 1; keep <= 20 && keep <= seed.size(); ++keep) {
      std::vector<std::uint8_t> data(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(keep));
      data.resize(20, 0xFF);
      const Cost cost = read_cost(data);
      ++inputs;
      EXPECT_LE(cost.largest, kLargestRequest) << "seed prefix " << keep;
      EXPECT_LE(cost.total, 4 * kLargestRequest) << "seed prefix " << keep;
    }
  }
  EXPECT_GT(inputs, 400u);
}

TEST(ArchiveAllocation, ForgedCountsInsideValidInputsAllocateLittle) {
  for (const auto& seed : generation_seeds()) {
    // The counting is live: reading a valid input allocates.
    ASSERT_GT(read_cost(seed).total, 0u);
    const std::size_t stride = std::max<std::size_t>(1, seed.size() / 400);
    for (std::size_t at = 0; at < seed.size(); at += stride) {
      std::vector<std::uint8_t> data = seed;
      std::fill(data.begin() + static_cast<std::ptrdiff_t>(at),
                data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + 9)), 0xFF);
      const Cost cost = read_cost(data);
      EXPECT_LE(cost.largest, kLargestRequest) << "0xFF run at " << at << " of " << seed.size();
    }
  }
}

}  // namespace
}  // namespace tarvex::archive
