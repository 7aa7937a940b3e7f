// Vectors whose growth leaves the new elements unset.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace tarvex::base {

// The standard allocator, except that an element made without a value is
// left as it is (default-initialised, so a plain record holds whatever the
// memory held). For rows sized ahead and written in full before they are
// read, where filling the room first would be wasted; `{}` and values
// still construct as usual.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>& /*other*/) noexcept {}

  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

}  // namespace tarvex::base
