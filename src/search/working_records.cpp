/*
 * Keeps two records for a search: the atom flags of each recursive pattern, in a short list
 * scanned from the front, and the bitsets already seen, in an open-addressing hash table. In the
 * table, slots_ holds set numbers, while hashes_ and storage_ hold each set's hash and words in
 * insertion order. Every insert makes room first, so that probing meets an empty slot.
 */
#include "search/working_records.hpp"

#include <algorithm>
#include <cstring>
#include <random>

namespace tarvex::search {
namespace {

std::uint64_t process_hash_key() {
  // Drawn once, on first use, and fixed from then on; hashes_ would not match later lookups if the
  // key changed.
  static const std::uint64_t key = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ 0x9e3779b97f4a7c15ULL;
  }();
  return key;
}

std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

}  // namespace

RecursionKey recursion_key(const model::RecursiveStructureQuery& leaf) {
  // The flag keeps an address from matching a serial number of equal value.
  if (leaf.serial_number != 0) return {leaf.serial_number, false};
  return {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&leaf)), true};
}

const std::vector<std::uint8_t>* RecursionCache::find(const RecursionKey& key) const {
  for (const Entry& entry : entries_) {
    if (entry.key == key) return &entry.members;
  }
  return nullptr;
}

void RecursionCache::store(const RecursionKey& key, std::vector<std::uint8_t> members) {
  for (Entry& entry : entries_) {
    if (entry.key == key) {
      entry.members = std::move(members);
      return;
    }
  }
  entries_.push_back({key, std::move(members)});
}

SeenMatchSet::SeenMatchSet(std::size_t target_atoms) : words_((target_atoms + 63) / 64) {}

void SeenMatchSet::reset(std::size_t target_atoms) {
  // Rounds up to whole words: 130 atoms give 193 / 64 = 3 words.
  words_ = (target_atoms + 63) / 64;
  // With no sets stored the slots are already all 0, so the fill can be skipped.
  if (count_ != 0) std::fill(slots_.begin(), slots_.end(), 0u);
  count_ = 0;
  hashes_.clear();
  storage_.clear();
}

std::uint64_t SeenMatchSet::hash(std::span<const std::uint64_t> bits) const {
  std::uint64_t h = process_hash_key();
  for (std::uint64_t word : bits) h = mix(h ^ word) + 0x632be59bd9b4e019ULL;
  return h;
}

std::size_t SeenMatchSet::find_slot(std::span<const std::uint64_t> bits,
                                    std::uint64_t hashed) const {
  // The mask works as a modulo because the capacity is a power of two: it starts at 16 and
  // doubles.
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(hashed) & mask;
  while (true) {
    const std::uint32_t stored = slots_[slot];
    if (stored == 0) return slot;
    const std::size_t set = stored - 1;
    if (hashes_[set] == hashed &&
        (words_ == 0 ||
         std::memcmp(storage_.data() + set * words_, bits.data(), words_ * sizeof(std::uint64_t)) ==
             0)) {
      return slot;
    }
    slot = (slot + 1) & mask;
  }
}

bool SeenMatchSet::contains(std::span<const std::uint64_t> bits) const {
  // Without slots the mask in find_slot would wrap round and index outside the table.
  if (slots_.empty()) return false;
  return slots_[find_slot(bits, hash(bits))] != 0;
}

void SeenMatchSet::grow() {
  const std::size_t capacity = slots_.empty() ? 16 : slots_.size() * 2;
  slots_.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  // The saved hashes suffice here; stored sets are distinct, so no words need comparing.
  for (std::size_t set = 0; set < count_; ++set) {
    std::size_t slot = static_cast<std::size_t>(hashes_[set]) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(set + 1);
  }
}

void SeenMatchSet::insert(std::span<const std::uint64_t> bits) {
  // Keeps the table at most half full: with 16 slots, the ninth set gives 18 > 16 and doubles it.
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const std::uint64_t hashed = hash(bits);
  const std::size_t slot = find_slot(bits, hashed);
  if (slots_[slot] != 0) return;
  storage_.insert(storage_.end(), bits.begin(), bits.end());
  hashes_.push_back(hashed);
  ++count_;
  slots_[slot] = static_cast<std::uint32_t>(count_);
}

}  // namespace tarvex::search
