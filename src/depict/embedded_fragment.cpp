#include "depict/embedded_fragment.hpp"

#include <algorithm>
#include <stdexcept>

namespace tarvex::depict {

namespace {

// The first block holds every atom of a drug-sized molecule; larger ones
// grow by doubling from there.
constexpr std::uint64_t kSmallestBlock = 8;
constexpr std::uint64_t kLargestFirstBlock = 256;

std::size_t first_block_size(std::uint64_t expected) {
  return static_cast<std::size_t>(std::clamp(expected, kSmallestBlock, kLargestFirstBlock));
}

}  // namespace

FragmentAtoms::FragmentAtoms(const FragmentAtoms& other) : expected_(other.expected_) {
  if (other.order_.empty()) return;
  // One block for all the copied records, added in ascending order.
  first_block_.reserve(std::max(first_block_size(expected_), other.order_.size()));
  slot_of_.assign(other.slot_of_.size(), nullptr);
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
  slot_of_[atom] = nullptr;
  // The block keeps the record's place; only what it owns is let go.
  entry->second = EmbeddedAtom{};
  return 1;
}

void FragmentAtoms::clear() {
  for (const value_type* entry : order_) slot_of_[entry->first] = nullptr;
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
  if (atom >= slot_of_.size()) slot_of_.resize(std::max(atom + 1, expected_), nullptr);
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
  slot_of_[atom] = entry;
  if (order_.empty() || order_.back()->first < atom) {
    order_.push_back(entry);
  } else {
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(place_of(atom)), entry);
  }
  return *entry;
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
