#include "core/fragments/computed_props.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace tarvex::core {

namespace {

using Entry = model::PropertyStore::Entry;

bool is_list(const Entry& entry) {
  // The library's own key: the key of every list shares its body, so this
  // compares one address (a key with another body compares its bytes).
  static const model::PropertyText list_key(model::computed_props_key);
  return entry.first == list_key;
}

bool named(const std::vector<model::PropertyText>& names, const model::PropertyText& key) {
  return std::ranges::find(names, key) != names.end();
}

// Whether clearing `entries` (their list holding `names`, which does not
// name the list itself) gives exactly `result`: the entries not named, in
// their order, the list emptied in its place.
bool clears_to(std::span<const Entry> entries, const std::vector<model::PropertyText>& names,
               std::span<const Entry> result) {
  std::size_t next = 0;
  for (const Entry& entry : entries) {
    if (named(names, entry.first)) continue;
    if (next == result.size() || !(result[next].first == entry.first)) return false;
    const model::PropertyValue& kept = result[next++].second;
    if (is_list(entry)) {
      const auto* emptied = kept.if_string_vector();
      if (emptied == nullptr || !emptied->empty()) return false;
    } else if (!model::property_value_eq(kept, entry.second)) {
      return false;
    }
  }
  return next == result.size();
}

}  // namespace

std::expected<void, model::PropertyStoreError> clear_computed_props_shared(
    model::PropertyStore& store) {
  if (store.empty()) return {};
  const std::span<const Entry> entries = store.pairs();
  const auto list = std::ranges::find_if(entries, is_list);
  const auto* names = list != entries.end() ? list->second.if_string_vector() : nullptr;
  // Nothing to clear, a list of the wrong kind (an error), or a list that
  // names itself (it then moves to the end): cleared as it stands.
  if (names == nullptr || names->empty() || named(*names, list->first)) {
    return model::clear_computed_props(store);
  }
  // Per thread, so that no lock is taken (the stores' counts are atomic, so
  // molecules may still move between threads). A content found moves one
  // place forward, so the common ones stay in front; a new one takes the
  // last place.
  constexpr std::size_t kKept = 8;
  thread_local std::vector<model::PropertyStore> cleared;
  for (std::size_t i = 0; i < cleared.size(); ++i) {
    if (!clears_to(entries, *names, cleared[i].pairs())) continue;
    store = cleared[i];
    if (i > 0) std::swap(cleared[i], cleared[i - 1]);
    return {};
  }
  if (auto done = model::clear_computed_props(store); !done) return done;
  if (cleared.size() < kKept) {
    cleared.push_back(store);
  } else {
    cleared.back() = store;
  }
  return {};
}

}  // namespace tarvex::core
