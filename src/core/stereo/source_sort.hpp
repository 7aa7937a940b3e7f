// An introsort whose every step is fixed, for orderings whose ties decide
// visible output: which chiral centre claims a shared wedge bond first, and
// the order of equally long rings.
//
// Quicksort with a median-of-three pivot moved to the front and an unguarded
// partition, recursing on the right part and iterating on the left, falls
// back to heap sort when the depth limit 2 x floor(log2 n) is spent, and
// leaves ranges of 16 or fewer elements to a final insertion pass. Lists of
// up to 16 elements are therefore sorted by insertion and keep equal keys in
// input order; longer lists in general do not.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tarvex::core {

namespace source_sort_detail {

inline constexpr std::size_t kThreshold = 16;

template <class T, class Less>
void sift_down(T* base, std::size_t h, std::size_t len, Less& less) {
  T value = std::move(base[h]);
  std::size_t c = h;
  while (len >= 1 && c < (len - 1) / 2) {
    std::size_t child = 2 * c + 2;
    if (less(base[child], base[child - 1])) --child;
    base[c] = std::move(base[child]);
    c = child;
  }
  if (len % 2 == 0 && len >= 2 && c == (len - 2) / 2) {
    base[c] = std::move(base[2 * c + 1]);
    c = 2 * c + 1;
  }
  while (c > h) {
    const std::size_t parent = (c - 1) / 2;
    if (!less(base[parent], value)) break;
    base[c] = std::move(base[parent]);
    c = parent;
  }
  base[c] = std::move(value);
}

template <class T, class Less>
void heap_sort(T* base, std::size_t m, Less& less) {
  if (m < 2) return;
  for (std::size_t parent = (m - 2) / 2 + 1; parent-- > 0;) sift_down(base, parent, m, less);
  for (std::size_t k = m - 1; k >= 1; --k) {
    std::swap(base[0], base[k]);
    sift_down(base, 0, k, less);
  }
}

template <class T, class Less>
void move_median_to_first(T* first, T* a, T* b, T* c, Less& less) {
  if (less(*a, *b)) {
    if (less(*b, *c)) {
      std::swap(*first, *b);
    } else if (less(*a, *c)) {
      std::swap(*first, *c);
    } else {
      std::swap(*first, *a);
    }
  } else if (less(*a, *c)) {
    std::swap(*first, *a);
  } else if (less(*b, *c)) {
    std::swap(*first, *c);
  } else {
    std::swap(*first, *b);
  }
}

template <class T, class Less>
T* partition_around_first(T* first, T* last, Less& less) {
  T* i = first + 1;
  T* j = last;
  while (true) {
    while (less(*i, *first)) ++i;
    --j;
    while (less(*first, *j)) --j;
    if (!(i < j)) return i;
    std::swap(*i, *j);
    ++i;
  }
}

template <class T, class Less>
void introsort_loop(T* first, T* last, std::size_t depth, Less& less) {
  while (static_cast<std::size_t>(last - first) > kThreshold) {
    if (depth == 0) {
      heap_sort(first, static_cast<std::size_t>(last - first), less);
      return;
    }
    --depth;
    T* middle = first + (last - first) / 2;
    move_median_to_first(first, first + 1, middle, last - 1, less);
    T* cut = partition_around_first(first, last, less);
    introsort_loop(cut, last, depth, less);
    last = cut;
  }
}

template <class T, class Less>
void guarded_insertion(T* first, T* last, Less& less) {
  if (first == last) return;
  for (T* i = first + 1; i < last; ++i) {
    T value = std::move(*i);
    if (less(value, *first)) {
      for (T* k = i; k > first; --k) *k = std::move(*(k - 1));
      *first = std::move(value);
      continue;
    }
    T* j = i;
    while (less(value, *(j - 1))) {
      *j = std::move(*(j - 1));
      --j;
    }
    *j = std::move(value);
  }
}

template <class T, class Less>
void unguarded_insertion(T* first, T* last, Less& less) {
  for (T* i = first; i < last; ++i) {
    T value = std::move(*i);
    T* j = i;
    while (less(value, *(j - 1))) {
      *j = std::move(*(j - 1));
      --j;
    }
    *j = std::move(value);
  }
}

inline std::size_t floor_log2(std::size_t n) {
  std::size_t k = 0;
  while (n > 1) {
    n >>= 1;
    ++k;
  }
  return k;
}

}  // namespace source_sort_detail

// Sorts `items` in place under the strict ordering `less`.
template <class T, class Less>
void source_order_sort(std::span<T> items, Less less) {
  namespace d = source_sort_detail;
  const std::size_t n = items.size();
  if (n < 2) return;
  T* first = items.data();
  T* last = first + n;
  d::introsort_loop(first, last, 2 * d::floor_log2(n), less);
  if (n > d::kThreshold) {
    d::guarded_insertion(first, first + d::kThreshold, less);
    d::unguarded_insertion(first + d::kThreshold, last, less);
  } else {
    d::guarded_insertion(first, last, less);
  }
}

// Atom indices by ascending priority.
inline void sort_atoms_by_priority(std::vector<std::uint64_t>& atoms,
                                   std::span<const std::int32_t> priority) {
  source_order_sort(std::span<std::uint64_t>(atoms), [&](std::uint64_t x, std::uint64_t y) {
    return priority[x] < priority[y];
  });
}

// Lists longest first; lists of equal length are ties.
inline void sort_rings_by_size_desc(std::vector<std::vector<std::uint64_t>>& rings) {
  source_order_sort(std::span<std::vector<std::uint64_t>>(rings),
                    [](const std::vector<std::uint64_t>& x, const std::vector<std::uint64_t>& y) {
                      return x.size() > y.size();
                    });
}

}  // namespace tarvex::core
