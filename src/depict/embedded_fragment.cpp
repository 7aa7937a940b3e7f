#include "depict/embedded_fragment.hpp"

#include <algorithm>
#include <stdexcept>

namespace tarvex::depict {

namespace {

// The first block holds every atom of a drug-sized molecule; larger ones
// grow by doubling from there.
constexpr std::uint64_t kSmallestBlock = 8;
constexpr std::uint64_t kLargestFirstBlock = 256;
// A molecule of at most this many atoms gives each fragment one lookup row
// over all of them; this is also the span any fragment's row may take.
constexpr std::uint64_t kWholeRowAtoms = 1024;

// A large molecule's fragments start small: a layout holds many at once, most
// of a few atoms.
std::size_t first_block_size(std::uint64_t expected) {
  if (expected > kLargestFirstBlock) return static_cast<std::size_t>(kSmallestBlock);
  return static_cast<std::size_t>(std::max(expected, kSmallestBlock));
}

}  // namespace

FragmentAtoms::FragmentAtoms(const FragmentAtoms& other) : expected_(other.expected_) {
  if (other.order_.empty()) return;
  // One block for all the copied records, added in ascending order.
  first_block_.reserve(std::max(first_block_size(expected_), other.order_.size()));
  order_.reserve(other.order_.size());
  for (const value_type* entry : other.order_) add(entry->first, EmbeddedAtom(entry->second));
}

FragmentAtoms& FragmentAtoms::operator=(const FragmentAtoms& other) {
  if (this != &other) *this = FragmentAtoms(other);
  return *this;
}

EmbeddedAtom& FragmentAtoms::at(std::uint64_t atom) {
  value_type* entry = record_of(atom);
  if (entry == nullptr) throw std::out_of_range("atom not in the fragment");
  return entry->second;
}

const EmbeddedAtom& FragmentAtoms::at(std::uint64_t atom) const {
  const value_type* entry = record_of(atom);
  if (entry == nullptr) throw std::out_of_range("atom not in the fragment");
  return entry->second;
}

EmbeddedAtom& FragmentAtoms::operator[](std::uint64_t atom) {
  if (value_type* entry = record_of(atom)) return entry->second;
  return add(atom, EmbeddedAtom{}).second;
}

std::pair<FragmentAtoms::iterator, bool> FragmentAtoms::emplace(std::uint64_t atom,
                                                                EmbeddedAtom record) {
  if (value_type* entry = record_of(atom)) return {{this, entry}, false};
  return {{this, &add(atom, std::move(record))}, true};
}

std::size_t FragmentAtoms::erase(std::uint64_t atom) {
  value_type* entry = record_of(atom);
  if (entry == nullptr) return 0;
  order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(place_of(atom)));
  if (!sparse_) slot_of_[atom - slot_base_] = nullptr;
  // The block keeps the record's place; only what it owns is let go.
  entry->second = EmbeddedAtom{};
  return 1;
}

void FragmentAtoms::clear() {
  if (!sparse_) {
    for (const value_type* entry : order_) slot_of_[entry->first - slot_base_] = nullptr;
  }
  sparse_ = false;
  order_.clear();
  first_block_.clear();
  more_blocks_.clear();
}

std::size_t FragmentAtoms::place_of(std::uint64_t atom) const {
  const auto at = std::lower_bound(order_.begin(), order_.end(), atom,
                                   [](const value_type* entry, std::uint64_t key) {
                                     return entry->first < key;
                                   });
  return static_cast<std::size_t>(at - order_.begin());
}

FragmentAtoms::value_type& FragmentAtoms::add(std::uint64_t atom, EmbeddedAtom&& record) {
  if (first_block_.capacity() == 0) {
    first_block_.reserve(first_block_size(expected_));
    order_.reserve(first_block_.capacity());
  }
  std::vector<value_type>* block = more_blocks_.empty() ? &first_block_ : &more_blocks_.back();
  if (block->size() == block->capacity()) {
    const std::size_t capacity = 2 * block->capacity();
    // Moving a block into a larger list of blocks keeps its records where
    // they are.
    block = &more_blocks_.emplace_back();
    block->reserve(capacity);
  }
  block->emplace_back(atom, std::move(record));
  value_type* entry = &block->back();
  if (order_.empty() || order_.back()->first < atom) {
    order_.push_back(entry);
  } else {
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(place_of(atom)), entry);
  }
  index_record(atom, entry);
  return *entry;
}

void FragmentAtoms::index_record(std::uint64_t atom, value_type* entry) {
  if (sparse_) return;
  if (slot_of_.empty()) {
    if (expected_ <= kWholeRowAtoms && atom < expected_) {
      slot_base_ = 0;
      slot_of_.assign(expected_, nullptr);
    } else {
      slot_base_ = atom;
      slot_of_.assign(1, nullptr);
    }
  } else if (atom - slot_base_ >= slot_of_.size()) {
    const std::uint64_t low = std::min(atom, slot_base_);
    const std::uint64_t high = std::max(atom + 1, slot_base_ + slot_of_.size());
    const std::uint64_t allowed = std::max<std::uint64_t>(kWholeRowAtoms, 4 * order_.size());
    if (high - low > allowed) {
      sparse_ = true;
      std::vector<value_type*>().swap(slot_of_);
      return;
    }
    if (low < slot_base_) {
      // Room below is taken doubling the row where the span allows it, so
      // atoms added in descending order do not shift the row each time.
      const std::uint64_t extra = std::min({low, static_cast<std::uint64_t>(slot_of_.size()),
                                            allowed - (high - low)});
      const std::uint64_t base = low - extra;
      slot_of_.insert(slot_of_.begin(), static_cast<std::size_t>(slot_base_ - base), nullptr);
      slot_base_ = base;
    } else {
      slot_of_.resize(static_cast<std::size_t>(high - slot_base_), nullptr);
    }
  }
  slot_of_[atom - slot_base_] = entry;
}

FragmentAtoms::value_type* FragmentAtoms::sparse_record_of(std::uint64_t atom) const {
  const std::size_t k = place_of(atom);
  return k < order_.size() && order_[k]->first == atom ? order_[k] : nullptr;
}

EmbeddedFragment empty_fragment(const model::TopologyBlock& topology,
                                const core::RingInfo& ring_info, RankCache* ranks) {
  EmbeddedFragment fragment;
  fragment.topology = &topology;
  fragment.ring_info = &ring_info;
  fragment.ranks = ranks;
  fragment.atoms.expect_atoms(topology.atoms.size());
  return fragment;
}

void mirror_atom(EmbeddedAtom& atom, Point2D a, Point2D b) { mirror_atom(atom, LineMirror(a, b)); }

void mirror_atom(EmbeddedAtom& atom, const LineMirror& mirror) {
  const Point2D tip = atom.position + atom.normal;
  atom.position = mirror(atom.position);
  atom.normal = mirror(tip) - atom.position;
  atom.clockwise = !atom.clockwise;
}

void transform_fragment(EmbeddedFragment& fragment, const Transform2D& transform) {
  for (auto& [index, atom] : fragment.atoms) {
    const Point2D tip = atom.position + atom.normal;
    atom.position = transform.apply(atom.position);
    atom.normal = transform.apply(tip) - atom.position;
  }
}

void mirror_fragment(EmbeddedFragment& fragment, Point2D p, Point2D q) {
  const LineMirror mirror(p, q);
  for (auto& [index, atom] : fragment.atoms) mirror_atom(atom, mirror);
}

DepictError atom_not_embedded(std::uint64_t atom) {
  return DepictError(DepictError::AtomNotEmbedded{atom});
}

DepictError atom_out_of_range(std::uint64_t atom, std::uint64_t atom_count) {
  return DepictError(DepictError::AtomIndexOutOfRange{atom, atom_count});
}

}  // namespace tarvex::depict
