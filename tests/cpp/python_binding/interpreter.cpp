// One interpreter for the whole test binary, with `tarvex` built in.
#include <gtest/gtest.h>

#include "python/src/machinery/ref.hpp"

PyMODINIT_FUNC PyInit_tarvex();

// The interpreter is never finalized and the module's type objects live for
// the process by design, so leak checking at exit reports them all; the
// sanitizer's other checks stay on.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

class Interpreter : public ::testing::Environment {
 public:
  void SetUp() override {
    PyImport_AppendInittab("tarvex", &PyInit_tarvex);
    Py_InitializeEx(0);
    // NumPy comes from the build's Python environment, which the embedded
    // interpreter does not see on its own.
    if (PyRun_SimpleString("import sys\nsys.path.insert(0, " TARVEX_NUMPY_SITE_LITERAL ")\n") != 0) {
      PyErr_Print();
    }
    PyObject* module = PyImport_ImportModule("tarvex");
    if (module == nullptr) PyErr_Print();
    ASSERT_NE(module, nullptr);
    Py_DECREF(module);
  }
};

[[maybe_unused]] ::testing::Environment* const interpreter =
    ::testing::AddGlobalTestEnvironment(new Interpreter);

}  // namespace
