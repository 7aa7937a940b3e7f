// A thread's share of thread-local storage, made before it is needed.
//
// The C library makes a thread's share of the thread-local storage of a
// library loaded at run time (this one, when it lives in a module the
// interpreter loads; the C++ runtime, whose share holds the record of the
// exceptions in flight) on the thread's first use of it, and ends the
// process when no memory is left for it then. That first use is often the
// thread's first exception, and the first exception is often a failed
// allocation, thrown exactly when no memory is left. A thread that is about
// to run work that may run out of memory makes its share first, while
// there is room: the worker pool's threads as they start, a thread before
// it takes part in a run of the pool, and the module's entries on the
// thread that calls them.
#pragma once

namespace tarvex {

namespace thread_storage_detail {
// Set once the calling thread's share is made; itself thread-local storage
// of this library, so that reading it makes this library's share.
extern constinit thread_local bool made;
void make() noexcept;
}  // namespace thread_storage_detail

// Makes the calling thread's share of this library's thread-local storage
// and of the C++ runtime's, when it has none yet; a read of one flag once
// made.
inline void prepare_thread_storage() noexcept {
  if (!thread_storage_detail::made) thread_storage_detail::make();
}

}  // namespace tarvex
