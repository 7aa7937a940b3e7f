// One interpreter for the whole test binary, with `tarvex` built in.
#include <gtest/gtest.h>

#include "machinery/ref.hpp"

PyMODINIT_FUNC PyInit_tarvex();

namespace {

class Interpreter : public ::testing::Environment {
 public:
  void SetUp() override {
    PyImport_AppendInittab("tarvex", &PyInit_tarvex);
    Py_InitializeEx(0);
    PyObject* module = PyImport_ImportModule("tarvex");
    if (module == nullptr) PyErr_Print();
    ASSERT_NE(module, nullptr);
    Py_DECREF(module);
  }
};

[[maybe_unused]] ::testing::Environment* const interpreter =
    ::testing::AddGlobalTestEnvironment(new Interpreter);

}  // namespace
