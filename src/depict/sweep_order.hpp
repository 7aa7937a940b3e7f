// The order a sweep visits atoms or bonds in, kept from one search to the
// next.
//
// The clean-up stages search the same fragment again and again after moves
// of a few atoms, so the order along the sweep axis left by the last search
// is mostly still right: an insertion sort from it finishes in a few steps
// per entry. After a large move (a mirrored half, another fragment, another
// axis) the steps run out and the entries are sorted afresh. Either way the
// result is sorted by `less`; entries that `less` leaves equal may come out
// in either order, which the sweeps never depend on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tarvex::depict {

template <typename Entry, typename Less>
void resort_kept_order(std::vector<Entry>& entries, Less less) {
  const std::size_t budget = 4 * entries.size() + 16;
  std::size_t steps = 0;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const Entry entry = entries[i];
    std::size_t j = i;
    while (j > 0 && less(entry, entries[j - 1])) {
      entries[j] = entries[j - 1];
      --j;
      if (++steps > budget) {
        entries[j] = entry;
        std::sort(entries.begin(), entries.end(), less);
        return;
      }
    }
    entries[j] = entry;
  }
}

}  // namespace tarvex::depict
