#include "model/property_value.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "model/invariant.hpp"

namespace tarvex::model {
namespace {

PropertyStoreError computed_list_kind(const PropertyValue& list) {
  return PropertyStoreError::ComputedListKind{
      PropertyValueError(PropertyValueKind::StringVector, list.kind())};
}

bool names_key(const std::vector<PropertyText>& names, std::string_view key) {
  return std::ranges::any_of(names, [&](const PropertyText& name) { return name == key; });
}

}  // namespace

// ---- PropertyValue

namespace {

// Set while this thread makes the lists that every store shares for the
// life of the process (the computed-key lists below). Such a list has a
// count of zero: it is never counted and never freed, as the texts of the
// library's own keys are not, so that threads copying and dropping stores
// that hold it never write to one shared counter.
thread_local bool making_lasting_lists = false;

class LastingListsScope {
 public:
  LastingListsScope() : previous_(making_lasting_lists) { making_lasting_lists = true; }
  ~LastingListsScope() { making_lasting_lists = previous_; }
  LastingListsScope(const LastingListsScope&) = delete;
  LastingListsScope& operator=(const LastingListsScope&) = delete;

 private:
  bool previous_;
};

template <class T>
const detail::ListRep<T>* new_list(std::vector<T>&& items) {
  if (items.empty()) return nullptr;
  auto* rep = new detail::ListRep<T>{};
  rep->refs.store(making_lasting_lists ? 0 : 1, std::memory_order_relaxed);
  rep->items = std::move(items);
  return rep;
}

template <class T>
void retain_list(const detail::ListRep<T>* rep) {
  if (rep != nullptr && rep->refs.load(std::memory_order_relaxed) != 0) {
    rep->refs.fetch_add(1, std::memory_order_relaxed);
  }
}

template <class T>
void release_list(const detail::ListRep<T>* rep) {
  if (rep == nullptr || rep->refs.load(std::memory_order_relaxed) == 0) return;
  if (rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete rep;
}

}  // namespace

PropertyValue::PropertyValue(Payload payload) : text_() {
  std::visit(
      [&](auto&& item) {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, PropertyText>) {
          text_ = std::move(item);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          *this = int32(item);
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
          *this = uint32(item);
        } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
          *this = int_vector(std::move(item));
        } else if constexpr (std::is_same_v<T, std::vector<PropertyText>>) {
          *this = string_vector(std::move(item));
        } else if constexpr (std::is_same_v<T, double>) {
          *this = float64(item);
        } else {
          *this = boolean(item);
        }
      },
      std::move(payload));
}

PropertyValue PropertyValue::int_vector(std::vector<std::int32_t> values) {
  return PropertyValue(PropertyValueKind::IntVector,
                       [&](PropertyValue& v) { v.ints_ = new_list(std::move(values)); });
}

PropertyValue PropertyValue::string_vector(std::vector<PropertyText> values) {
  return PropertyValue(PropertyValueKind::StringVector,
                       [&](PropertyValue& v) { v.texts_ = new_list(std::move(values)); });
}

PropertyValue::PropertyValue(const PropertyValue& other) noexcept : i32_(0) { copy_from(other); }

PropertyValue::PropertyValue(PropertyValue&& other) noexcept : i32_(0) {
  move_from(std::move(other));
}

PropertyValue& PropertyValue::operator=(const PropertyValue& other) noexcept {
  if (this != &other) {
    destroy();
    copy_from(other);
  }
  return *this;
}

PropertyValue& PropertyValue::operator=(PropertyValue&& other) noexcept {
  if (this != &other) {
    destroy();
    move_from(std::move(other));
  }
  return *this;
}

void PropertyValue::destroy() noexcept {
  switch (kind_) {
    case PropertyValueKind::String:
      text_.~PropertyText();
      break;
    case PropertyValueKind::IntVector:
      release_list(ints_);
      break;
    case PropertyValueKind::StringVector:
      release_list(texts_);
      break;
    default:
      break;
  }
  kind_ = PropertyValueKind::Int;
  i32_ = 0;
}

void PropertyValue::copy_from(const PropertyValue& other) noexcept {
  kind_ = other.kind_;
  switch (kind_) {
    case PropertyValueKind::String:
      new (&text_) PropertyText(other.text_);
      break;
    case PropertyValueKind::IntVector:
      ints_ = other.ints_;
      retain_list(ints_);
      break;
    case PropertyValueKind::StringVector:
      texts_ = other.texts_;
      retain_list(texts_);
      break;
    case PropertyValueKind::Double:
      f64_ = other.f64_;
      break;
    case PropertyValueKind::Bool:
      flag_ = other.flag_;
      break;
    case PropertyValueKind::UInt:
      u32_ = other.u32_;
      break;
    default:
      i32_ = other.i32_;
      break;
  }
}

void PropertyValue::move_from(PropertyValue&& other) noexcept {
  kind_ = other.kind_;
  switch (kind_) {
    case PropertyValueKind::String:
      new (&text_) PropertyText(std::move(other.text_));
      break;
    case PropertyValueKind::IntVector:
      ints_ = std::exchange(other.ints_, nullptr);
      break;
    case PropertyValueKind::StringVector:
      texts_ = std::exchange(other.texts_, nullptr);
      break;
    default:
      copy_from(other);
      break;
  }
}

PropertyValue::Payload PropertyValue::payload() const {
  switch (kind_) {
    case PropertyValueKind::String:
      return Payload(std::in_place_index<0>, text_);
    case PropertyValueKind::Int:
      return Payload(std::in_place_index<1>, i32_);
    case PropertyValueKind::UInt:
      return Payload(std::in_place_index<2>, u32_);
    case PropertyValueKind::IntVector:
      return Payload(std::in_place_index<3>, list_items(ints_));
    case PropertyValueKind::StringVector:
      return Payload(std::in_place_index<4>, list_items(texts_));
    case PropertyValueKind::Double:
      return Payload(std::in_place_index<5>, f64_);
    case PropertyValueKind::Bool:
      return Payload(std::in_place_index<6>, flag_);
  }
  return Payload();
}

bool property_value_eq(const PropertyValue& a, const PropertyValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case PropertyValueKind::String:
      return *a.if_string() == *b.if_string();
    case PropertyValueKind::Int:
      return *a.if_int() == *b.if_int();
    case PropertyValueKind::UInt:
      return *a.if_uint() == *b.if_uint();
    case PropertyValueKind::IntVector:
      return *a.if_int_vector() == *b.if_int_vector();
    case PropertyValueKind::StringVector:
      return *a.if_string_vector() == *b.if_string_vector();
    case PropertyValueKind::Double:
      return std::bit_cast<std::uint64_t>(*a.if_double()) ==
             std::bit_cast<std::uint64_t>(*b.if_double());
    case PropertyValueKind::Bool:
      return *a.if_bool() == *b.if_bool();
  }
  return false;
}

bool operator==(const PropertyValue& a, const PropertyValue& b) { return property_value_eq(a, b); }

PropertyValue property_value_from_str(std::string_view text) {
  return PropertyValue::string(PropertyText(text));
}

std::expected<std::vector<PropertyText>, PropertyValueError> property_as_string_list(
    const PropertyValue& value) {
  if (const auto* texts = value.if_string_vector()) return *texts;
  return std::unexpected(PropertyValueError(PropertyValueKind::StringVector, value.kind()));
}

// ---- PropertyStore

namespace {

std::uint32_t capacity_for(std::size_t size) {
  if (size <= 2) return 2;
  return std::bit_ceil(static_cast<std::uint32_t>(size));
}

}  // namespace

PropertyStore::Block* PropertyStore::allocate(std::uint32_t capacity) {
  void* memory = ::operator new(sizeof(Block) + capacity * sizeof(Entry));
  auto* block = new (memory) Block{};
  block->refs.store(1, std::memory_order_relaxed);
  block->size = 0;
  return block;
}

void PropertyStore::destroy(Block* block) noexcept {
  Entry* entries = block->entries();
  for (std::uint32_t i = 0; i < block->size; ++i) entries[i].~Entry();
  block->~Block();
  ::operator delete(block);
}

void PropertyStore::release_counted() noexcept {
  if (block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(block_);
}

namespace {

// Every lasting store, listed under the address of its entries, with what
// clearing its computed properties leaves.
//
// Rows of many molecules on many threads hold the same few lasting stores
// (a rank's, a bond type's), and clearing any copy of one leaves the same
// entries: the first clearing makes them once, lasting, and every later one,
// from any caller, takes them instead of copying and editing the shared
// entries (an allocation per row, and counts on texts every thread shares).
// Lasting entries are never freed, so their address never comes back for
// other entries. Listing and looking up take no lock: a bucket is a list
// that only ever grows at its head.
class LastingStores {
 public:
  struct Listed {
    const void* entries;
    // Null until the first clearing; then a lasting store, never freed.
    std::atomic<const PropertyStore*> cleared{nullptr};
    Listed* next = nullptr;
  };

  void add(const void* entries) {
    auto* listed = new Listed{entries};
    std::atomic<Listed*>& head = bucket(entries);
    Listed* first = head.load(std::memory_order_relaxed);
    do {
      listed->next = first;
    } while (!head.compare_exchange_weak(first, listed, std::memory_order_release,
                                         std::memory_order_relaxed));
  }

  // The listing of the lasting store whose entries are at `entries`, or null
  // for any other store.
  Listed* find(const void* entries) {
    for (Listed* at = bucket(entries).load(std::memory_order_acquire); at != nullptr;
         at = at->next) {
      if (at->entries == entries) return at;
    }
    return nullptr;
  }

 private:
  static constexpr int kBucketBits = 13;
  std::atomic<Listed*>& bucket(const void* entries) {
    const auto address = reinterpret_cast<std::uintptr_t>(entries);
    return buckets_[(address * 0x9e3779b97f4a7c15ULL) >> (64 - kBucketBits)];
  }

  std::array<std::atomic<Listed*>, std::size_t{1} << kBucketBits> buckets_{};
};

// Made on first use and never freed, like the stores it lists.
LastingStores& lasting_stores() {
  static LastingStores* const stores = new LastingStores();
  return *stores;
}

}  // namespace

void PropertyStore::make_lasting() {
  if (block_ == nullptr || block_->refs.load(std::memory_order_relaxed) == 0) return;
  // Only the sole holder may stop the count: another holder could be
  // counting at the same moment.
  Block& lasting = writable(false);
  lasting.refs.store(0, std::memory_order_release);
  lasting_stores().add(lasting.entries());
}

PropertyStore& PropertyStore::operator=(PropertyStore&& other) noexcept {
  if (this != &other) {
    release();
    block_ = std::exchange(other.block_, nullptr);
  }
  return *this;
}

PropertyStore::Block& PropertyStore::writable(bool grow) {
  const std::uint32_t size = block_ == nullptr ? 0 : block_->size;
  const std::uint32_t needed = size + (grow ? 1 : 0);
  const bool shared = block_ != nullptr && block_->refs.load(std::memory_order_acquire) != 1;
  if (block_ != nullptr && !shared && needed <= capacity_for(size)) return *block_;
  Block* fresh = allocate(capacity_for(needed));
  if (block_ != nullptr) {
    Entry* from = block_->entries();
    Entry* to = fresh->entries();
    for (std::uint32_t i = 0; i < size; ++i) {
      if (shared) {
        new (to + i) Entry(from[i]);
      } else {
        new (to + i) Entry(std::move(from[i]));
      }
    }
    fresh->size = size;
  }
  release();
  block_ = fresh;
  return *block_;
}

namespace {

// The index of `key` among `count` entries, or `count`. Stores hold a few
// entries, so a scan that compares the length and the first eight bytes kept
// in each key's body beats any index; keys longer than eight bytes compare
// their remaining bytes only after that.
std::size_t find_key(const PropertyStore::Entry* entries, std::uint32_t count,
                     std::string_view key) {
  std::uint64_t prefix = 0;
  if (key.size() >= 8) {
    std::memcpy(&prefix, key.data(), 8);
  } else {
    prefix = text_prefix(key);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (entries[i].first.equals(key, prefix)) return i;
  }
  return count;
}

// The index of the entry whose key has the body of `key`, or `count`.
// Meant for the library's own keys: every text equal to one of them holds
// its one static body, so the body's address alone decides.
std::size_t find_library_key(const PropertyStore::Entry* entries, std::uint32_t count,
                             const PropertyText& key) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (entries[i].first.same_body(key)) return i;
  }
  return count;
}

}  // namespace

std::optional<std::size_t> PropertyStore::position(std::string_view key) const {
  if (block_ == nullptr) return std::nullopt;
  const std::size_t at = find_key(block_->entries(), block_->size, key);
  if (at == block_->size) return std::nullopt;
  return at;
}

const PropertyValue* PropertyStore::find(std::string_view key) const {
  const std::size_t at = find_key(block_->entries(), block_->size, key);
  return at == block_->size ? nullptr : &block_->entries()[at].second;
}

std::expected<void, PropertyStoreError> PropertyStore::insert(PropertyText key,
                                                              PropertyValue value) {
  if (key.empty()) return std::unexpected(PropertyStoreError::EmptyKey{});
  if (block_ != nullptr) {
    const std::size_t at = key.library_key_index() >= 0
                               ? find_library_key(block_->entries(), block_->size, key)
                               : find_key(block_->entries(), block_->size, key.view());
    if (at != block_->size) {
      writable(false).entries()[at].second = std::move(value);
      return {};
    }
  }
  Block& block = writable(true);
  new (block.entries() + block.size) Entry(std::move(key), std::move(value));
  ++block.size;
  return {};
}

std::optional<PropertyValue> PropertyStore::remove(std::string_view key) {
  const auto at = position(key);
  if (!at) return std::nullopt;
  Block& block = writable(false);
  Entry* entries = block.entries();
  PropertyValue value = std::move(entries[*at].second);
  for (std::size_t i = *at; i + 1 < block.size; ++i) entries[i] = std::move(entries[i + 1]);
  entries[block.size - 1].~Entry();
  --block.size;
  if (block.size == 0) release();
  return value;
}

PropertyStore::KeyRange PropertyStore::order() const { return KeyRange(pairs()); }

PropertyStore::SortedEntries PropertyStore::values() const { return SortedEntries(pairs()); }

std::vector<PropertyEntry> PropertyStore::entries() const {
  std::vector<PropertyEntry> out;
  out.reserve(size());
  for (const Entry& entry : pairs()) out.push_back({entry.first, entry.second});
  return out;
}

bool operator==(const PropertyStore& a, const PropertyStore& b) {
  if (a.block_ == b.block_) return true;
  const auto left = a.pairs();
  const auto right = b.pairs();
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!(left[i].first == right[i].first) || !(left[i].second == right[i].second)) return false;
  }
  return true;
}

namespace {

// The entry with the smallest key above `after` (all keys when null).
const PropertyStore::Entry* next_by_key(std::span<const PropertyStore::Entry> entries,
                                        const PropertyStore::Entry* after) {
  const PropertyStore::Entry* best = nullptr;
  for (const PropertyStore::Entry& entry : entries) {
    if (after != nullptr && !(after->first < entry.first)) continue;
    if (best == nullptr || entry.first < best->first) best = &entry;
  }
  return best;
}

}  // namespace

PropertyStore::SortedEntries::iterator& PropertyStore::SortedEntries::iterator::operator++() {
  at_ = next_by_key(entries_, at_);
  return *this;
}

PropertyStore::SortedEntries::iterator PropertyStore::SortedEntries::begin() const {
  return iterator(next_by_key(entries_, nullptr), entries_);
}

PropertyStore::SortedEntries::iterator PropertyStore::SortedEntries::find(
    std::string_view key) const {
  for (const Entry& entry : entries_) {
    if (entry.first.view() == key) return iterator(&entry, entries_);
  }
  return end();
}

// ---- Computed properties

namespace {

// The list key's text, made once.
const PropertyText& computed_props_text() {
  static const PropertyText text(computed_props_key);
  return text;
}

// The list naming one key alone. Lists naming one of the library's own keys
// are made once and shared by every store that holds them (the perception
// marks most atoms of a molecule with the same computed key).
PropertyValue single_name_list(std::string_view key) {
  PropertyText name(key);
  const int index = name.library_key_index();
  if (index < 0) return PropertyValue::string_vector({std::move(name)});
  // Never destroyed: the lists are never counted, so they must stay reachable
  // for the life of the process rather than be orphaned at exit.
  static const std::vector<PropertyValue>* const shared = [] {
    const LastingListsScope lasting;
    auto* lists = new std::vector<PropertyValue>();
    lists->reserve(PropertyText::library_key_count());
    for (std::size_t i = 0; i < PropertyText::library_key_count(); ++i) {
      lists->push_back(PropertyValue::string_vector({PropertyText(PropertyText::library_key(i))}));
    }
    return lists;
  }();
  return (*shared)[static_cast<std::size_t>(index)];
}

// The list naming `first` and then `key`. A pair of the library's own keys is
// made once and shared, as single names are: most reads end with a molecule
// store listing two of them.
PropertyValue two_name_list(const PropertyText& first, std::string_view key) {
  PropertyText name(key);
  const int a = first.library_key_index();
  const int b = name.library_key_index();
  if (a < 0 || b < 0) return PropertyValue::string_vector({first, std::move(name)});
  const std::size_t count = PropertyText::library_key_count();
  // Filled on first use of each pair and never freed; any thread may fill a
  // slot, the first one kept wins.
  static std::atomic<const PropertyValue*>* const lists =
      new std::atomic<const PropertyValue*>[count * count]();
  std::atomic<const PropertyValue*>& slot =
      lists[static_cast<std::size_t>(a) * count + static_cast<std::size_t>(b)];
  const PropertyValue* list = slot.load(std::memory_order_acquire);
  if (list == nullptr) {
    // A thread that loses the race below leaves its lasting list unfreed:
    // at most one small list per pair and thread.
    const LastingListsScope lasting;
    auto made = std::make_unique<const PropertyValue>(PropertyValue::string_vector({first, name}));
    if (slot.compare_exchange_strong(list, made.get(), std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      list = made.release();
    }
  }
  return *list;
}

// The computed-property list of the store, or null: found by the list key's
// static body, without reading any key's bytes.
const PropertyValue* computed_list(const PropertyStore& store) {
  const auto pairs = store.pairs();
  const std::size_t at =
      find_library_key(pairs.data(), static_cast<std::uint32_t>(pairs.size()), computed_props_text());
  return at == pairs.size() ? nullptr : &pairs[at].second;
}

// The store holding an empty computed-property list and nothing else,
// made once, lasting (never counted, never freed) and shared by every row
// that ends so.
const PropertyStore& emptied_computed_store() {
  static const PropertyStore* const store = [] {
    auto* made = new PropertyStore();
    // The list key is never empty, so this insert cannot fail.
    (void)made->insert(computed_props_text(), PropertyValue::string_vector({}));
    made->make_lasting();
    return made;
  }();
  return *store;
}

}  // namespace

std::expected<void, PropertyStoreError> add_computed_prop_key(PropertyStore& store,
                                                             std::string_view key) {
  if (key.empty()) return std::unexpected(PropertyStoreError::EmptyKey{});
  const PropertyValue* list = computed_list(store);
  if (list == nullptr) {
    return store.insert(computed_props_text(), single_name_list(key));
  }
  const auto* existing = list->if_string_vector();
  if (existing == nullptr) return std::unexpected(computed_list_kind(*list));
  if (names_key(*existing, key)) return {};
  if (existing->empty()) {
    return store.insert(computed_props_text(), single_name_list(key));
  }
  if (existing->size() == 1) {
    return store.insert(computed_props_text(), two_name_list(existing->front(), key));
  }
  std::vector<PropertyText> names;
  names.reserve(existing->size() + 1);
  names = *existing;
  names.emplace_back(key);
  return store.insert(computed_props_text(),
                      PropertyValue::string_vector(std::move(names)));
}

std::expected<void, PropertyStoreError> add_computed_prop_entry(PropertyStore& store,
                                                               PropertyText key,
                                                               PropertyValue value) {
  if (auto listed = add_computed_prop_key(store, key.view()); !listed) return listed;
  return store.insert(std::move(key), std::move(value));
}

namespace {

// Removes the keys `list` names and empties it; `list` is the store's own,
// non-empty list of names.
void clear_named(PropertyStore& store, const PropertyValue& list) {
  const std::vector<PropertyText>& names = *list.if_string_vector();
  // A store of nothing but the list and keys it names (an atom holding only
  // what perception marked on it, the usual case) ends as the emptied list
  // alone: every such row then shares one lasting store instead of getting
  // a block of its own, made here and freed with the row.
  const bool only_listed = std::ranges::all_of(store.pairs(), [&](const PropertyStore::Entry& entry) {
    return entry.first == computed_props_key || names_key(names, entry.first.view());
  });
  if (only_listed) {
    store = emptied_computed_store();
    return;
  }
  // Removal may drop the list itself: a copy of the value keeps its names,
  // sharing them instead of copying every text.
  const PropertyValue kept = list;
  for (const PropertyText& name : *kept.if_string_vector()) store.remove(name.view());
  // The list key is never empty, so this insert cannot fail.
  (void)store.insert(computed_props_text(), PropertyValue::string_vector({}));
}

// The cleared form of a lasting store that has none yet: the store itself
// when it holds no computed name, else its cleared copy, made lasting.
std::expected<void, PropertyStoreError> clear_lasting(PropertyStore& store,
                                                      LastingStores::Listed& lasting) {
  const PropertyValue* list = computed_list(store);
  const auto* names = list == nullptr ? nullptr : list->if_string_vector();
  if (list != nullptr && names == nullptr) return std::unexpected(computed_list_kind(*list));
  auto* made = new PropertyStore(store);
  if (names != nullptr && !names->empty()) {
    clear_named(*made, *list);
    made->make_lasting();
  }
  // A thread that loses the race takes the winner's store and leaves its
  // own unfreed, as a lasting list is.
  const PropertyStore* first = nullptr;
  if (!lasting.cleared.compare_exchange_strong(first, made, std::memory_order_acq_rel,
                                               std::memory_order_acquire)) {
    store = *first;
    return {};
  }
  store = *made;
  return {};
}

}  // namespace

std::expected<void, PropertyStoreError> clear_listed_computed_props(PropertyStore& store) {
  // Nearly every row holding entries holds a lasting store, whose cleared
  // form is found without reading a key. Both are lasting: taking one for
  // the other counts neither.
  if (LastingStores::Listed* lasting = lasting_stores().find(store.pairs().data())) {
    if (const PropertyStore* cleared = lasting->cleared.load(std::memory_order_acquire)) {
      store = *cleared;
      return {};
    }
    return clear_lasting(store, *lasting);
  }
  const PropertyValue* list = computed_list(store);
  if (list == nullptr) return {};
  const auto* names = list->if_string_vector();
  if (names == nullptr) return std::unexpected(computed_list_kind(*list));
  // An empty list stays as it is: writing it again would only unshare the
  // store.
  if (names->empty()) return {};
  clear_named(store, *list);
  return {};
}

std::expected<void, PropertyStoreError> remove_computed_property(PropertyStore& store,
                                                                std::string_view key) {
  if (store.empty()) return {};
  if (const PropertyValue* list = computed_list(store)) {
    const auto* names = list->if_string_vector();
    if (names == nullptr) return std::unexpected(computed_list_kind(*list));
    auto position = std::ranges::find_if(*names, [&](const PropertyText& n) { return n == key; });
    if (position != names->end()) {
      std::vector<PropertyText> shortened = *names;
      shortened.erase(shortened.begin() + (position - names->begin()));
      // The list key is never empty, so this insert cannot fail.
      (void)store.insert(computed_props_text(),
                         PropertyValue::string_vector(std::move(shortened)));
    }
  }
  store.remove(key);
  return {};
}

std::expected<std::vector<PropertyText>, PropertyValueError> property_keys_without_computed(
    const PropertyStore& store) {
  std::vector<PropertyText> computed;
  if (const PropertyValue* list = computed_list(store)) {
    auto names = property_as_string_list(*list);
    if (!names) return std::unexpected(names.error());
    computed = std::move(*names);
  }
  std::vector<PropertyText> keys;
  for (const PropertyText& key : store.order()) {
    if (key == computed_props_key || names_key(computed, key.view())) continue;
    keys.push_back(key);
  }
  return keys;
}

void copy_property_store(PropertyStore& target, const PropertyStore& source, bool merge) {
  if (!merge) {
    target = source;
    return;
  }
  for (const PropertyEntry& entry : source.entries()) {
    // Keys of a store are never empty.
    (void)target.insert(entry.key, entry.value);
  }
}

bool is_reserved_property_key(std::string_view key) {
  static constexpr std::array<std::string_view, 10> reserved = {
      "molParity",  "old_mapno",      "react_idx",       "was_dummy",        "molRxnRole",
      "dummyLabel", "react_atom_idx", "molRxnComponent", "molInversionFlag", "molAtomMapNumber"};
  if (key.empty() || key.front() == '_') return true;
  return std::ranges::find(reserved, key) != reserved.end();
}

bool property_map_eq(const PropertyTextMap& a, const PropertyTextMap& b) { return a == b; }

}  // namespace tarvex::model

namespace tarvex::model {
namespace {

template <class T, class Format>
std::string list_debug(const std::vector<T>& items, Format format) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += format(items[i]);
  }
  return out + "]";
}

}  // namespace

std::string debug_string(const PropertyValue& value) {
  std::string inner;
  switch (value.kind()) {
    case PropertyValueKind::String:
      inner = debug_string(*value.if_string());
      break;
    case PropertyValueKind::Int:
      inner = std::to_string(*value.if_int());
      break;
    case PropertyValueKind::UInt:
      inner = std::to_string(*value.if_uint());
      break;
    case PropertyValueKind::IntVector:
      inner = list_debug(*value.if_int_vector(), [](std::int32_t v) { return std::to_string(v); });
      break;
    case PropertyValueKind::StringVector:
      inner = list_debug(*value.if_string_vector(),
                         [](const PropertyText& t) { return debug_string(t); });
      break;
    case PropertyValueKind::Double:
      inner = format_double(*value.if_double());
      break;
    case PropertyValueKind::Bool:
      inner = *value.if_bool() ? "true" : "false";
      break;
  }
  return std::string(name(value.kind())) + "(" + inner + ")";
}

std::string debug_string(const PropertyStore& store) {
  std::string out = "PropertyStore {";
  bool first = true;
  for (const PropertyEntry& entry : store.entries()) {
    out += first ? " " : ", ";
    first = false;
    out += debug_string(entry.key) + ": " + debug_string(entry.value);
  }
  return out + (first ? "}" : " }");
}

}  // namespace tarvex::model
