/*
 * Checks the boundary between C++ functions and the Python C API. The small functions at the top
 * throw in different ways; calling them through boundary_guard must return the failure value of
 * their signature and leave a matching Python error pending. The second test gives
 * check_guarded_entries tables with wrapped and bare functions and expects the bare ones to be
 * refused by name or slot number. After a failure, raised() turns the pending error into text and
 * clears it, so it has to be called before the next check.
 */
#include <gtest/gtest.h>

#include "python/src/machinery/method_table.hpp"

#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvex::py {
namespace {

std::string raised() {
  Ref error = Ref::steal(PyErr_GetRaisedException());
  if (!error) return "nothing";
  Ref text = Ref::steal(PyObject_Str(error.get()));
  return std::string(Py_TYPE(error.get())->tp_name) + ": " + PyUnicode_AsUTF8(text.get());
}

PyObject* reserves_too_much(PyObject*, PyObject*) {
  std::vector<double> rows;
  // A request above max_size() throws std::length_error and not std::bad_alloc, yet the guard is
  // expected to report it as MemoryError as well.
  rows.reserve(std::numeric_limits<std::size_t>::max());
  Py_RETURN_NONE;
}

PyObject* sizes_an_array_past_its_limit(PyObject*, PyObject*) {
  // Being volatile, the count is unknown at compile time, so the size is checked when the code
  // runs. Half the largest size_t times the size of a double overflows, and new[] throws
  // std::bad_array_new_length, which derives from std::bad_alloc.
  volatile std::size_t count = std::numeric_limits<std::size_t>::max() / 2;
  delete[] new double[count];
  Py_RETURN_NONE;
}

int finds_no_memory(PyObject*) { throw std::bad_alloc(); }

Py_ssize_t breaks_its_word(PyObject*) { throw std::logic_error("a broken promise"); }

TEST(BoundaryGuard, ExceptionsBecomePythonErrors) {
  EXPECT_EQ(boundary_guard<&reserves_too_much>::call(nullptr, nullptr), nullptr);
  EXPECT_EQ(raised(), "MemoryError: ");
  EXPECT_EQ(boundary_guard<&sizes_an_array_past_its_limit>::call(nullptr, nullptr), nullptr);
  EXPECT_EQ(raised(), "MemoryError: ");
  // Functions returning int or Py_ssize_t signal failure with -1, where those returning an object
  // use null.
  EXPECT_EQ(boundary_guard<&finds_no_memory>::call(nullptr), -1);
  EXPECT_EQ(raised(), "MemoryError: ");
  EXPECT_EQ(boundary_guard<&breaks_its_word>::call(nullptr), -1);
  EXPECT_EQ(raised(), "SystemError: unexpected C++ exception: a broken promise");
}

TEST(BoundaryGuard, TablesNamingAFunctionOutsideTheGuardAreRefused) {
  PyMethodDef guarded[] = {{"fine", TARVEX_NOARGS(reserves_too_much), nullptr},
                           {nullptr, nullptr, 0, nullptr}};
  // This function belongs to Python itself and is accepted without the wrapper.
  PyType_Slot slots[] = {{Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
                         {Py_sq_length, TARVEX_SLOT(breaks_its_word)},
                         {0, nullptr}};
  EXPECT_TRUE(check_guarded_entries("Probe", slots, guarded, nullptr));
  PyMethodDef bare[] = {{"bare", &reserves_too_much, METH_NOARGS, nullptr},
                        {nullptr, nullptr, 0, nullptr}};
  EXPECT_FALSE(check_guarded_entries("Probe", nullptr, bare, nullptr));
  EXPECT_EQ(raised(), "SystemError: Probe: method bare is not run inside the boundary guard");
  // A slot has no name in its table, so the message identifies Py_tp_repr by its number, 66.
  PyType_Slot bare_slot[] = {{Py_tp_repr, reinterpret_cast<void*>(&finds_no_memory)}, {0, nullptr}};
  EXPECT_FALSE(check_guarded_entries("Probe", bare_slot, nullptr, nullptr));
  EXPECT_EQ(raised(), "SystemError: Probe: slot 66 is not run inside the boundary guard");
}

}  // namespace
}  // namespace tarvex::py
