// Python callables handed to library code that may call them from its own
// worker threads. A bridge owns its Python object and shares an error slot
// with the binding method that started the computation; it takes the
// interpreter lock itself for every call.
#pragma once

#include "python/src/machinery/ref.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvex::py {

// The Python exception a callback raised, kept for the binding method to
// raise or chain after the library returns. Locked after the interpreter lock.
class CallbackErrorSlot {
 public:
  // Keeps error, replacing one stored earlier.
  void store_last(Ref error);
  // Keeps error only when the slot is empty.
  void store_first(Ref error);
  // Takes the stored exception out (null when none).
  Ref take();

 private:
  std::mutex lock_;
  Ref error_;
};
using SharedErrorSlot = std::shared_ptr<CallbackErrorSlot>;

// Holds the interpreter lock for its lifetime, on any thread; references
// whose release was deferred are released when it is taken.
class WithInterpreterLock {
 public:
  WithInterpreterLock();
  ~WithInterpreterLock();
  WithInterpreterLock(const WithInterpreterLock&) = delete;
  WithInterpreterLock& operator=(const WithInterpreterLock&) = delete;

 private:
  PyGILState_STATE state_;
};

// One strong reference that may be dropped on a thread without the
// interpreter lock: then the release waits in a process-wide queue until a
// thread takes the lock.
class PythonHandle {
 public:
  explicit PythonHandle(Ref object) noexcept : object_(object.release()) {}
  PythonHandle(PythonHandle&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  PythonHandle& operator=(PythonHandle&&) = delete;
  PythonHandle(const PythonHandle&) = delete;
  ~PythonHandle();
  [[nodiscard]] PyObject* get() const noexcept { return object_; }

 private:
  PyObject* object_;
};

// Releases the deferred references; the caller holds the interpreter lock.
void release_deferred_references();
// How many releases are waiting (for tests and diagnostics).
std::size_t deferred_reference_count();

// Takes the current exception out of the interpreter, stores it in the slot
// (replacing an earlier one) and returns its text, "<type>: <message>", for
// the library's own error.
std::string capture_callback_error(CallbackErrorSlot& slot);

// Random bits for stereoisomer sampling from a Python source: its method
// "getrandbits" (a random.Random) or the object itself (a plain callable),
// called with the number of bits asked for. The value is returned as
// little-endian 64-bit limbs, exactly, whatever its width.
class RandomBitsBridge {
 public:
  enum class Mode { method, call };
  RandomBitsBridge(Ref source, Mode mode, SharedErrorSlot slot)
      : source_(std::move(source)), mode_(mode), slot_(std::move(slot)) {}

  std::expected<std::vector<std::uint64_t>, std::string> operator()(std::uint64_t bits) const;

 private:
  PythonHandle source_;
  Mode mode_;
  SharedErrorSlot slot_;
};

}  // namespace tarvex::py
