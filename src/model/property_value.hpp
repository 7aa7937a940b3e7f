// Property values and property stores.
//
// Every atom row, bond row and query-atom row, and the molecule itself,
// carries named, typed values. A store remembers the order in which keys were
// first inserted for iteration and lists them in byte order of their keys on
// request. The entry "__computedProps" lists the keys of a store that were
// computed rather than supplied, so that a new perception run can clear them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <type_traits>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/errors.hpp"
#include "model/property_text.hpp"

namespace tarvex::model {

// The key of the computed-property list.
inline constexpr std::string_view computed_props_key = "__computedProps";

namespace detail {
// The shared, immutable list of an IntVector or StringVector value.
template <class T>
struct ListRep {
  mutable std::atomic<std::uint32_t> refs;
  std::vector<T> items;
};
}  // namespace detail

// A tagged value whose tag is its PropertyValueKind; the alternatives are in
// kind order. A value owns its payload.
//
// A value is sixteen bytes: the kind and either the number or one pointer.
// Texts and lists are immutable once made, so copies share them (an atomic
// count); an empty text or list holds nothing.
class PropertyValue {
 public:
  using Payload = std::variant<PropertyText, std::int32_t, std::uint32_t, std::vector<std::int32_t>,
                               std::vector<PropertyText>, double, bool>;

  PropertyValue() noexcept : text_() {}  // an empty String
  explicit PropertyValue(Payload payload);

  static PropertyValue string(PropertyText text) {
    PropertyValue value;
    value.text_ = std::move(text);
    return value;
  }
  static PropertyValue int32(std::int32_t value) {
    return PropertyValue(PropertyValueKind::Int, [&](PropertyValue& v) { v.i32_ = value; });
  }
  static PropertyValue uint32(std::uint32_t value) {
    return PropertyValue(PropertyValueKind::UInt, [&](PropertyValue& v) { v.u32_ = value; });
  }
  static PropertyValue int_vector(std::vector<std::int32_t> values);
  static PropertyValue string_vector(std::vector<PropertyText> values);
  static PropertyValue float64(double value) {
    return PropertyValue(PropertyValueKind::Double, [&](PropertyValue& v) { v.f64_ = value; });
  }
  static PropertyValue boolean(bool value) {
    return PropertyValue(PropertyValueKind::Bool, [&](PropertyValue& v) { v.flag_ = value; });
  }

  PropertyValue(const PropertyValue& other) noexcept;
  PropertyValue(PropertyValue&& other) noexcept;
  PropertyValue& operator=(const PropertyValue& other) noexcept;
  PropertyValue& operator=(PropertyValue&& other) noexcept;
  ~PropertyValue() { destroy(); }

  [[nodiscard]] PropertyValueKind kind() const { return kind_; }
  // A copy of the payload as a variant.
  [[nodiscard]] Payload payload() const;

  // The payload when the value has that kind, else null.
  [[nodiscard]] const PropertyText* if_string() const {
    return kind_ == PropertyValueKind::String ? &text_ : nullptr;
  }
  [[nodiscard]] const std::int32_t* if_int() const {
    return kind_ == PropertyValueKind::Int ? &i32_ : nullptr;
  }
  [[nodiscard]] const std::uint32_t* if_uint() const {
    return kind_ == PropertyValueKind::UInt ? &u32_ : nullptr;
  }
  [[nodiscard]] const std::vector<std::int32_t>* if_int_vector() const {
    return kind_ == PropertyValueKind::IntVector ? &list_items(ints_) : nullptr;
  }
  [[nodiscard]] const std::vector<PropertyText>* if_string_vector() const {
    return kind_ == PropertyValueKind::StringVector ? &list_items(texts_) : nullptr;
  }
  [[nodiscard]] const double* if_double() const {
    return kind_ == PropertyValueKind::Double ? &f64_ : nullptr;
  }
  [[nodiscard]] const bool* if_bool() const {
    return kind_ == PropertyValueKind::Bool ? &flag_ : nullptr;
  }

  // Same kind and same payload; doubles compare by bit pattern.
  friend bool operator==(const PropertyValue& a, const PropertyValue& b);

 private:
  template <class Fill>
  PropertyValue(PropertyValueKind kind, Fill fill) noexcept : kind_(kind), i32_(0) {
    fill(*this);
  }
  template <class T>
  static const std::vector<T>& list_items(const detail::ListRep<T>* rep) {
    static const std::vector<T> empty;
    return rep == nullptr ? empty : rep->items;
  }
  void destroy() noexcept;
  void copy_from(const PropertyValue& other) noexcept;
  void move_from(PropertyValue&& other) noexcept;

  PropertyValueKind kind_ = PropertyValueKind::String;
  union {
    PropertyText text_;
    std::int32_t i32_;
    std::uint32_t u32_;
    double f64_;
    bool flag_;
    const detail::ListRep<std::int32_t>* ints_;
    const detail::ListRep<PropertyText>* texts_;
  };
};

// Equality of two values: same kind, then the same bytes, numbers or elements;
// a Double compares by its 64-bit pattern (NaN equals the same NaN, 0.0 is not
// -0.0).
bool property_value_eq(const PropertyValue& a, const PropertyValue& b);

// A String value holding a copy of the text.
PropertyValue property_value_from_str(std::string_view text);

// A copy of the texts of a StringVector; any other kind is a
// PropertyValueError expecting StringVector.
std::expected<std::vector<PropertyText>, PropertyValueError> property_as_string_list(
    const PropertyValue& value);

// An ordered map from text to text: the properties of conformers and records.
using PropertyTextMap = std::map<PropertyText, PropertyText, std::less<>>;

struct PropertyEntry {
  const PropertyText& key;
  const PropertyValue& value;
};

// The properties of one owner.
//
// A store is one pointer: an empty store holds nothing, and the entries of a
// non-empty one sit in one block in insertion order, shared by copies until
// one of them is changed (copy on write). Lookups compare keys in place.
class PropertyStore {
 public:
  // One stored pair; `first` is the key.
  using Entry = std::pair<PropertyText, PropertyValue>;

  // The keys in insertion order: a random-access range of PropertyText.
  class KeyRange;
  // The entries in byte order of their keys, as the range of a sorted map:
  // iteration gives `const Entry&` (`first` the key, `second` the value) and
  // `find` looks a key up. A view: the store must outlive it and not change
  // meanwhile.
  class SortedEntries;

  PropertyStore() = default;
  PropertyStore(const PropertyStore& other) noexcept : block_(other.block_) { retain(); }
  PropertyStore(PropertyStore&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  PropertyStore& operator=(const PropertyStore& other) noexcept {
    if (block_ != other.block_) {
      other.retain();
      release();
      block_ = other.block_;
    }
    return *this;
  }
  PropertyStore& operator=(PropertyStore&& other) noexcept;
  // Most stores (nearly every bond's) are empty and many rows hold a lasting
  // store (see `make_lasting`): those end without a call.
  ~PropertyStore() { release(); }

  // Makes the entries last until the process ends: copies of the store share
  // them without counting, and nothing frees them. Meant for the few stores a
  // library keeps in tables that live as long as the process and hands to row
  // after row (the stores of a bond line's type, of a CIP rank): a row taking
  // or dropping one then costs no atomic count. A store shared with other
  // copies gets entries of its own first; an empty store stays empty. A later
  // change to any copy gives that copy entries of its own, as for any shared
  // store.
  void make_lasting();

  // The value under `key`, or null. An empty store answers without a call.
  [[nodiscard]] const PropertyValue* get(std::string_view key) const {
    return block_ == nullptr ? nullptr : find(key);
  }
  [[nodiscard]] bool contains(std::string_view key) const { return get(key) != nullptr; }

  // Stores `value` under `key`; an existing key keeps its place in the
  // insertion order. The empty key is refused and the store is unchanged.
  std::expected<void, PropertyStoreError> insert(PropertyText key, PropertyValue value);

  // Removes the key and gives its value, or nothing when it was absent.
  std::optional<PropertyValue> remove(std::string_view key);

  // The canonical value map, in byte order of the keys.
  [[nodiscard]] SortedEntries values() const;
  // The keys in the order of their first insertion.
  [[nodiscard]] KeyRange order() const;
  // The entries in insertion order.
  [[nodiscard]] std::vector<PropertyEntry> entries() const;
  // The stored pairs in insertion order.
  [[nodiscard]] std::span<const Entry> pairs() const {
    if (block_ == nullptr) return {};
    return {block_->entries(), block_->size};
  }

  [[nodiscard]] std::size_t size() const { return block_ == nullptr ? 0 : block_->size; }
  [[nodiscard]] bool empty() const { return size() == 0; }

  // Same keys in the same insertion order with equal values.
  friend bool operator==(const PropertyStore& a, const PropertyStore& b);

 private:
  // The capacity is not stored: a block holding n entries has room for at
  // least `capacity_for(n)`, the power of two (at least two) not below n.
  struct Block {
    std::atomic<std::uint32_t> refs;
    std::uint32_t size;
    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
  };
  static_assert(sizeof(Block) % alignof(Entry) == 0);

  static Block* allocate(std::uint32_t capacity);
  static void destroy(Block* block) noexcept;
  // A lasting block counts zero and is never counted.
  void retain() const noexcept {
    if (block_ != nullptr && block_->refs.load(std::memory_order_relaxed) != 0) {
      block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
  }
  // Drops the block, freeing it with the last count.
  void release() noexcept {
    if (block_ != nullptr && block_->refs.load(std::memory_order_relaxed) != 0) release_counted();
    block_ = nullptr;
  }
  void release_counted() noexcept;
  // The block, unshared and with room for one more entry.
  Block& writable(bool grow);
  [[nodiscard]] std::optional<std::size_t> position(std::string_view key) const;
  // `get` of a store with a block.
  [[nodiscard]] const PropertyValue* find(std::string_view key) const;

  Block* block_ = nullptr;
};

class PropertyStore::KeyRange {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = PropertyText;
    using difference_type = std::ptrdiff_t;
    using pointer = const PropertyText*;
    using reference = const PropertyText&;

    iterator() = default;
    explicit iterator(const Entry* at) : at_(at) {}
    reference operator*() const { return at_->first; }
    pointer operator->() const { return &at_->first; }
    reference operator[](difference_type n) const { return at_[n].first; }
    iterator& operator++() { ++at_; return *this; }
    iterator operator++(int) { iterator old = *this; ++at_; return old; }
    iterator& operator--() { --at_; return *this; }
    iterator operator--(int) { iterator old = *this; --at_; return old; }
    iterator& operator+=(difference_type n) { at_ += n; return *this; }
    iterator& operator-=(difference_type n) { at_ -= n; return *this; }
    friend iterator operator+(iterator it, difference_type n) { return it += n; }
    friend iterator operator+(difference_type n, iterator it) { return it += n; }
    friend iterator operator-(iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(iterator a, iterator b) { return a.at_ - b.at_; }
    friend bool operator==(iterator a, iterator b) { return a.at_ == b.at_; }
    friend auto operator<=>(iterator a, iterator b) { return a.at_ <=> b.at_; }

   private:
    const Entry* at_ = nullptr;
  };
  using const_iterator = iterator;

  explicit KeyRange(std::span<const Entry> entries) : entries_(entries) {}
  [[nodiscard]] iterator begin() const { return iterator(entries_.data()); }
  [[nodiscard]] iterator end() const { return iterator(entries_.data() + entries_.size()); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  const PropertyText& operator[](std::size_t i) const { return entries_[i].first; }
  [[nodiscard]] const PropertyText& front() const { return entries_.front().first; }
  [[nodiscard]] const PropertyText& back() const { return entries_.back().first; }
  // The keys as a list of their own.
  operator std::vector<PropertyText>() const { return {begin(), end()}; }

 private:
  std::span<const Entry> entries_;
};

class PropertyStore::SortedEntries {
 public:
  // Walks the entries by ascending key; the end iterator is the same for
  // every view of a store, so that `values().find(k) != values().end()`
  // reads as it does for a map.
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = const Entry*;
    using reference = const Entry&;

    iterator() = default;
    iterator(const Entry* at, std::span<const Entry> entries) : at_(at), entries_(entries) {}
    reference operator*() const { return *at_; }
    pointer operator->() const { return at_; }
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

   private:
    const Entry* at_ = nullptr;
    std::span<const Entry> entries_;
  };
  using const_iterator = iterator;

  explicit SortedEntries(std::span<const Entry> entries) : entries_(entries) {}
  [[nodiscard]] iterator begin() const;
  [[nodiscard]] iterator end() const { return iterator(nullptr, entries_); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  // The entry under `key`, or end().
  [[nodiscard]] iterator find(std::string_view key) const;
  [[nodiscard]] iterator find(const char* key) const { return find(std::string_view(key)); }
  [[nodiscard]] iterator find(const std::string& key) const { return find(std::string_view(key)); }
  [[nodiscard]] iterator find(const PropertyText& key) const { return find(key.view()); }
  [[nodiscard]] bool contains(std::string_view key) const { return find(key) != end(); }

 private:
  std::span<const Entry> entries_;
};

// Makes sure `key` is named in the computed-property list (appending the
// list entry when it is new).
std::expected<void, PropertyStoreError> add_computed_prop_key(PropertyStore& store,
                                                             std::string_view key);

// Stores a computed property: lists its key, then stores the value. On failure
// the store is unchanged.
std::expected<void, PropertyStoreError> add_computed_prop_entry(PropertyStore& store,
                                                               PropertyText key,
                                                               PropertyValue value);

// Removes every computed property; the list stays, empty, at its place.
// Clearing runs over every atom and bond before each perception, and most
// of their stores are empty: those answer without a call.
std::expected<void, PropertyStoreError> clear_listed_computed_props(PropertyStore& store);
inline std::expected<void, PropertyStoreError> clear_computed_props(PropertyStore& store) {
  if (store.empty()) return {};
  return clear_listed_computed_props(store);
}

// Removes one property and drops its name from the computed-property list.
std::expected<void, PropertyStoreError> remove_computed_property(PropertyStore& store,
                                                                std::string_view key);

// The keys in insertion order without "__computedProps" and without the keys
// it names.
std::expected<std::vector<PropertyText>, PropertyValueError> property_keys_without_computed(
    const PropertyStore& store);

// merge false: the target becomes a copy of the source. merge true: every
// source entry is inserted into the target in the source's insertion order.
void copy_property_store(PropertyStore& target, const PropertyStore& source, bool merge);

// Whether a molecule property key is bookkeeping that a reaction product does
// not inherit: empty, starting with "_", or one of the reserved names.
bool is_reserved_property_key(std::string_view key);

// Equality of two text-to-text maps (conformer and record properties), byte
// by byte in key order.
bool property_map_eq(const PropertyTextMap& a, const PropertyTextMap& b);

// Debug forms: "Int(5)", "String(PropertyText([97]))", ...; a store prints
// its entries in insertion order.
std::string debug_string(const PropertyValue& value);
std::string debug_string(const PropertyStore& store);

}  // namespace tarvex::model
