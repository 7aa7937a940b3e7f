// An in-place sort whose order of equal elements is fixed step by step, for
// the orderings whose ties decide visible output (which chiral centre claims
// a shared bond, the order of equally long rings).
//
// It is an introsort: median-of-three quicksort (pivot candidates first + 1,
// middle and last - 1, the pivot moved to the front, right part recursed,
// left part iterated) down to ranges of 16 elements, heap sort once the
// depth limit 2 * floor(log2 n) is spent, then one insertion pass (guarded
// over the first 16 elements, unguarded beyond). Lists of at most 16
// elements are sorted by insertion only, so their ties keep input order.
#pragma once

#include <bit>
#include <cstddef>
#include <span>
#include <utility>

namespace tarvex::core {

namespace source_sort_detail {

inline constexpr std::ptrdiff_t kThreshold = 16;

template <class T, class Less>
void sift_down(T* base, std::ptrdiff_t hole, std::ptrdiff_t length, T value, Less& less) {
  const std::ptrdiff_t top = hole;
  std::ptrdiff_t child = hole;
  while (child < (length - 1) / 2) {
    child = 2 * (child + 1);
    if (less(base[child], base[child - 1])) --child;
    base[hole] = std::move(base[child]);
    hole = child;
  }
  if ((length & 1) == 0 && child == (length - 2) / 2) {
    child = 2 * (child + 1);
    base[hole] = std::move(base[child - 1]);
    hole = child - 1;
  }
  std::ptrdiff_t parent = (hole - 1) / 2;
  while (hole > top && less(base[parent], value)) {
    base[hole] = std::move(base[parent]);
    hole = parent;
    parent = (hole - 1) / 2;
  }
  base[hole] = std::move(value);
}

template <class T, class Less>
void heap_sort(T* first, T* last, Less& less) {
  const std::ptrdiff_t length = last - first;
  if (length >= 2) {
    for (std::ptrdiff_t parent = (length - 2) / 2;; --parent) {
      T value = std::move(first[parent]);
      sift_down(first, parent, length, std::move(value), less);
      if (parent == 0) break;
    }
  }
  for (std::ptrdiff_t end = length - 1; end > 0; --end) {
    T value = std::move(first[end]);
    first[end] = std::move(first[0]);
    sift_down(first, std::ptrdiff_t{0}, end, std::move(value), less);
  }
}

template <class T, class Less>
void move_median_to_first(T* result, T* a, T* b, T* c, Less& less) {
  using std::swap;
  if (less(*a, *b)) {
    if (less(*b, *c)) {
      swap(*result, *b);
    } else if (less(*a, *c)) {
      swap(*result, *c);
    } else {
      swap(*result, *a);
    }
  } else if (less(*a, *c)) {
    swap(*result, *a);
  } else if (less(*b, *c)) {
    swap(*result, *c);
  } else {
    swap(*result, *b);
  }
}

template <class T, class Less>
T* unguarded_partition(T* first, T* last, T* pivot, Less& less) {
  using std::swap;
  while (true) {
    while (less(*first, *pivot)) ++first;
    --last;
    while (less(*pivot, *last)) --last;
    if (!(first < last)) return first;
    swap(*first, *last);
    ++first;
  }
}

template <class T, class Less>
void introsort_loop(T* first, T* last, std::ptrdiff_t depth, Less& less) {
  while (last - first > kThreshold) {
    if (depth == 0) {
      heap_sort(first, last, less);
      return;
    }
    --depth;
    T* middle = first + (last - first) / 2;
    move_median_to_first(first, first + 1, middle, last - 1, less);
    T* cut = unguarded_partition(first + 1, last, first, less);
    introsort_loop(cut, last, depth, less);
    last = cut;
  }
}

template <class T, class Less>
void unguarded_linear_insert(T* position, Less& less) {
  T value = std::move(*position);
  T* next = position - 1;
  while (less(value, *next)) {
    *position = std::move(*next);
    position = next;
    --next;
  }
  *position = std::move(value);
}

template <class T, class Less>
void insertion_sort(T* first, T* last, Less& less) {
  if (first == last) return;
  for (T* i = first + 1; i != last; ++i) {
    if (less(*i, *first)) {
      T value = std::move(*i);
      for (T* j = i; j != first; --j) *j = std::move(*(j - 1));
      *first = std::move(value);
    } else {
      unguarded_linear_insert(i, less);
    }
  }
}

}  // namespace source_sort_detail

// Sorts `items` in place under the strict ordering `less`.
template <class T, class Less>
void source_order_sort(std::span<T> items, Less less) {
  namespace detail = source_sort_detail;
  const auto n = static_cast<std::ptrdiff_t>(items.size());
  if (n < 2) return;
  T* first = items.data();
  T* last = first + n;
  const auto depth = static_cast<std::ptrdiff_t>(2 * (std::bit_width(items.size()) - 1));
  detail::introsort_loop(first, last, depth, less);
  if (n > detail::kThreshold) {
    detail::insertion_sort(first, first + detail::kThreshold, less);
    for (T* i = first + detail::kThreshold; i != last; ++i) detail::unguarded_linear_insert(i, less);
  } else {
    detail::insertion_sort(first, last, less);
  }
}

}  // namespace tarvex::core
