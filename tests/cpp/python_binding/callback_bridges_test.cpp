/*
 * Exercises Python callables used as C++ sources of random bits, and Python references dropped by
 * threads that do not hold the interpreter lock. A bridge returns the integer as 64-bit words,
 * lowest first. When the callable raises, the bridge returns the error text and stores the
 * exception in a shared slot, leaving none pending. The thread tests give up the lock before they
 * wait for the worker.
 */
#include <gtest/gtest.h>

#include "python/src/machinery/callback_bridges.hpp"

#include <thread>

namespace tarvex::py {
namespace {

// The namespace holds only the builtins, so expressions reach modules through `__import__`.
Ref python_value(const char* expression) {
  Ref globals = Ref::steal(PyDict_New());
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  Ref result = Ref::steal(PyRun_String(expression, Py_eval_input, globals.get(), globals.get()));
  if (!result) PyErr_Print();
  return result;
}

std::string type_name(const Ref& error) { return error ? Py_TYPE(error.get())->tp_name : "<none>"; }

// Two generators with the same seed yield the same 100 bits, so the first word must equal the low
// 64 bits of the reference.
TEST(RandomBitsBridge, MethodAndCallModes) {
  auto slot = std::make_shared<CallbackErrorSlot>();
  RandomBitsBridge seeded(python_value("__import__('random').Random(5)"),
                          RandomBitsBridge::Mode::method, slot);
  const auto bits = seeded(100);
  ASSERT_TRUE(bits);
  Ref reference = python_value("__import__('random').Random(5).getrandbits(100)");
  Ref low = Ref::steal(PyNumber_And(reference.get(), python_value("2**64 - 1").get()));
  EXPECT_EQ((*bits)[0], PyLong_AsUnsignedLongLong(low.get()));

  // A value wider than asked for comes back unchanged; an index-convertible
  // object is accepted.
  RandomBitsBridge wide(python_value("lambda k: 2**130 + 3"), RandomBitsBridge::Mode::call, slot);
  // Bit 130 is bit 2 of the third word, since 130 = 2 * 64 + 2, which gives 4 there and 3 in the
  // lowest word.
  EXPECT_EQ(wide(4), (std::vector<std::uint64_t>{3, 0, 4}));
  RandomBitsBridge boolean(python_value("lambda k: True"), RandomBitsBridge::Mode::call, slot);
  EXPECT_EQ(boolean(1), (std::vector<std::uint64_t>{1}));
  EXPECT_FALSE(slot->take());
}

TEST(RandomBitsBridge, FailuresReachTheLibraryAndTheSlot) {
  struct Case {
    const char* source;
    const char* text;
    const char* stored;
  };
  const Case cases[] = {
      {"lambda k: -1", "OverflowError: can't convert negative int to unsigned", "OverflowError"},
      {"lambda k: {}[k]", "KeyError: 3", "KeyError"},
      {"lambda k: 'x'", "TypeError: 'str' object cannot be interpreted as an integer", "TypeError"},
  };
  for (const Case& c : cases) {
    auto slot = std::make_shared<CallbackErrorSlot>();
    RandomBitsBridge bridge(python_value(c.source), RandomBitsBridge::Mode::call, slot);
    const auto bits = bridge(3);
    ASSERT_FALSE(bits);
    EXPECT_EQ(bits.error(), c.text);
    // The exception has moved into the slot, so the interpreter must show no pending error.
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(type_name(slot->take()), c.stored);
  }
}

// The calling thread must release the lock before joining; otherwise the worker would wait for the
// lock and the join for the worker.
TEST(RandomBitsBridge, CallableFromAWorkerThread) {
  auto slot = std::make_shared<CallbackErrorSlot>();
  RandomBitsBridge bridge(python_value("lambda k: k"), RandomBitsBridge::Mode::call, slot);
  std::expected<std::vector<std::uint64_t>, std::string> result;
  Py_BEGIN_ALLOW_THREADS
  std::thread worker([&] { result = bridge(42); });
  worker.join();
  Py_END_ALLOW_THREADS
  EXPECT_EQ(result, (std::vector<std::uint64_t>{42}));
}

TEST(PythonHandle, ReleaseWithoutTheLockWaitsForIt) {
  Ref object = python_value("object()");
  // Baseline for the later checks; copying the Ref into the handle adds one.
  const Py_ssize_t count = Py_REFCNT(object.get());
  auto handle = std::make_unique<PythonHandle>(Ref(object));
  EXPECT_EQ(Py_REFCNT(object.get()), count + 1);
  Py_BEGIN_ALLOW_THREADS
  std::thread worker([&] { handle.reset(); });
  worker.join();
  Py_END_ALLOW_THREADS
  EXPECT_EQ(Py_REFCNT(object.get()), count + 1);  // untouched until a thread takes the lock
  EXPECT_EQ(deferred_reference_count(), 1u);
  // This thread holds the lock again, so the queued decrement can now be carried out.
  release_deferred_references();
  EXPECT_EQ(Py_REFCNT(object.get()), count);
}

}  // namespace
}  // namespace tarvex::py
