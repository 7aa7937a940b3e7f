#include "python/src/machinery/callback_bridges.hpp"

#include "python/src/machinery/interpreter_lock.hpp"
#include "python/src/machinery/python_helpers.hpp"

#include <atomic>
#include <bit>

namespace tarvex::py {
namespace {

std::mutex deferred_lock;
std::vector<PyObject*>* deferred = new std::vector<PyObject*>();  // lives for the process
std::atomic<bool> drain_scheduled{false};

int drain_from_pending_call(void*) {
  drain_scheduled.store(false);
  release_deferred_references();
  return 0;
}

void release_reference(PyObject* object) noexcept {
  if (object == nullptr) return;
  if (PyGILState_Check()) {
    Py_DECREF(object);
    return;
  }
  try {
    std::lock_guard guard(deferred_lock);
    deferred->push_back(object);
  } catch (const std::bad_alloc&) {
    // Released from a destructor, which cannot fail: without room in the
    // queue the reference is kept for the life of the process.
    return;
  }
  // Also ask the interpreter to drain the queue soon, so releases do not wait
  // for the next bridge call.
  if (!drain_scheduled.exchange(true)) {
    if (Py_AddPendingCall(&drain_from_pending_call, nullptr) != 0) drain_scheduled.store(false);
  }
}

}  // namespace

void CallbackErrorSlot::store_last(Ref error) {
  Ref previous;
  {
    std::lock_guard guard(lock_);
    previous = std::exchange(error_, std::move(error));
  }
}

void CallbackErrorSlot::store_first(Ref error) {
  std::lock_guard guard(lock_);
  if (!error_) error_ = std::move(error);
}

Ref CallbackErrorSlot::take() {
  std::lock_guard guard(lock_);
  return std::exchange(error_, Ref());
}

WithInterpreterLock::WithInterpreterLock() : state_(ensure_interpreter()) {
  release_deferred_references();
}

WithInterpreterLock::~WithInterpreterLock() {
  // Without the lock here, the thread is being unwound after the finalising
  // interpreter ended it inside the scope: it parks rather than release a
  // lock it does not hold (which ends the process).
  if (!PyGILState_Check()) park_until_exit();
  PyGILState_Release(state_);
}

PythonHandle::~PythonHandle() { release_reference(object_); }

void release_deferred_references() {
  std::vector<PyObject*> pending;
  {
    std::lock_guard guard(deferred_lock);
    pending.swap(*deferred);
  }
  for (PyObject* object : pending) Py_DECREF(object);
}

std::size_t deferred_reference_count() {
  std::lock_guard guard(deferred_lock);
  return deferred->size();
}

std::string capture_callback_error(CallbackErrorSlot& slot) {
  Ref error = Ref::steal(PyErr_GetRaisedException());
  PyErr_SetRaisedException(Ref(error).release());
  std::string text = take_exception_text();
  slot.store_last(std::move(error));
  return text;
}

std::expected<std::vector<std::uint64_t>, std::string> RandomBitsBridge::operator()(
    std::uint64_t bits) const {
  WithInterpreterLock locked;
  auto fail = [&] { return std::unexpected(capture_callback_error(*slot_)); };

  Ref count = to_python(bits);
  if (!count) return fail();
  Ref result = calling_python([&] {
    return mode_ == Mode::method ? call_method(source_.get(), "getrandbits", {count.get()})
                                 : Ref::steal(PyObject_CallOneArg(source_.get(), count.get()));
  });
  if (!result) return fail();
  Ref value = PyLong_Check(result.get()) ? result : Ref::steal(PyNumber_Index(result.get()));
  if (!value) return fail();
  if (_PyLong_Sign(value.get()) < 0) {
    PyErr_SetString(PyExc_OverflowError, "can't convert negative int to unsigned");
    return fail();
  }
  const std::size_t width = _PyLong_NumBits(value.get());
  if (width == static_cast<std::size_t>(-1)) return fail();
  // Read in one pass, whatever the width.
  static_assert(std::endian::native == std::endian::little, "limbs are little-endian words");
  std::vector<std::uint64_t> limbs((width + 63) / 64);
  if (!limbs.empty() &&
      _PyLong_AsByteArray(reinterpret_cast<PyLongObject*>(value.get()),
                          reinterpret_cast<unsigned char*>(limbs.data()),
                          limbs.size() * sizeof(std::uint64_t), 1, 0) < 0) {
    return fail();
  }
  return limbs;
}

}  // namespace tarvex::py
