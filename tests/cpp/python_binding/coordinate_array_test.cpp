// The coordinate-array reader in both of its modes; the 3D mode has no
// Python caller in this build yet. NumPy comes from the build's Python.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "python/src/model/coordinate_arrays.hpp"

namespace tarvex::py {
namespace {

// Evaluates a Python expression with numpy imported as np.
Ref evaluate(const char* expression) {
  // The lambda runs on the first call only, so every later expression shares this dictionary and
  // numpy is imported once.
  static Ref globals = [] {
    Ref dict = Ref::steal(PyDict_New());
    // PyEval_GetBuiltins returns a borrowed reference and the dictionary takes its own, so nothing
    // has to be released here.
    PyDict_SetItemString(dict.get(), "__builtins__", PyEval_GetBuiltins());
    Ref done = Ref::steal(
        PyRun_String("import numpy as np\n", Py_file_input, dict.get(), dict.get()));
    if (!done) PyErr_Print();
    return dict;
  }();
  // Py_eval_input accepts a single expression and yields its value, while the Py_file_input used
  // for the import runs statements and yields None.
  Ref value = Ref::steal(PyRun_String(expression, Py_eval_input, globals.get(), globals.get()));
  if (!value) PyErr_Print();
  return value;
}

// The rows read, or the raised exception as "Type: message".
std::string read(const char* expression, std::uint64_t rows, bool two_d,
                 std::vector<std::vector<double>>* out = nullptr) {
  Ref value = evaluate(expression);
  // A mistyped expression gets a text of its own, so it can pass neither for success, which is "",
  // nor for an error raised by the reader.
  if (!value) return "<bad expression>";
  auto read = extract_coordinate_array(value.get(), rows, two_d);
  if (read) {
    if (out != nullptr) *out = *read;
    return "";
  }
  // This call hands over an owned reference and clears the pending error, so the next expression
  // starts clean; the Py_DECREF below balances it.
  PyObject* error = PyErr_GetRaisedException();
  Ref text = Ref::steal(PyObject_Str(error));
  std::string result = std::string(Py_TYPE(error)->tp_name) + ": " + PyUnicode_AsUTF8(text.get());
  Py_DECREF(error);
  return result;
}

TEST(CoordinateArrays, ShapesOfBothModes) {
  EXPECT_EQ(read("np.zeros((2, 3))", 2, true), "");
  EXPECT_EQ(read("np.zeros((2, 3))", 2, false), "");
  EXPECT_EQ(read("np.zeros((2, 2))", 2, true), "");
  EXPECT_EQ(read("np.zeros((2, 2))", 2, false),
            "CoordinateInputError: 3D coordinates must have shape (num_atoms, 3); row 0 "
            "has 2 columns");
  EXPECT_EQ(read("np.zeros((2, 4))", 2, true),
            "CoordinateInputError: 2D coordinates must have shape (num_atoms, 2 or 3); "
            "row 0 has 4 columns");
  // This array is wrong in both rows and columns, and the expected message names the rows: the row
  // count is checked before any column count.
  EXPECT_EQ(read("np.zeros((3, 4))", 2, false),
            "CoordinateInputError: 3D coordinates row count mismatch: expected 2, got 3");
  EXPECT_EQ(read("[[0, 0, 0], [1, 0, 0], [2, 0, 0]]", 2, false),
            "CoordinateInputError: 3D coordinates row count mismatch: expected 2, got 3");
  EXPECT_EQ(read("np.zeros((0, 3))", 0, false), "");
  // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
  // "starts with". The rest of the text comes from the failed conversion and is left open.
  EXPECT_EQ(read("[0, 0, 0]", 1, false).rfind("TypeError: 3D coordinates must be a 2D numeric "
                                              "array: ",
                                              0),
            0u);
  EXPECT_EQ(read("[[0, 0, 'x']]", 1, false).rfind("TypeError: 3D coordinates must be a 2D "
                                                  "numeric array: ValueError: ",
                                                  0),
            0u);
  EXPECT_EQ(read("[[0, 0, 0], [0, 0]]", 2, false).rfind("TypeError: 3D coordinates must be", 0),
            0u);
}

TEST(CoordinateArrays, LayoutsReadInLogicalOrder) {
  std::vector<std::vector<double>> rows;
  const std::vector<std::vector<double>> expected = {{0, 1, 2}, {3, 4, 5}};
  // Each expression describes the same values through a different memory layout, byte order,
  // element type or plain list. The strided one takes 0, 2, 4 and 6, 8, 10 from twelve numbers and
  // halves them to 0, 1, 2 and 3, 4, 5.
  for (const char* layout :
       {"np.arange(6.0).reshape(2, 3)", "np.asfortranarray(np.arange(6.0).reshape(2, 3))",
        "np.arange(6.0).reshape(3, 2).T.T.reshape(2, 3)", "np.arange(12.0).reshape(2, 6)[:, ::2] / 2",
        "np.arange(6.0).reshape(2, 3)[::-1][::-1]", "np.arange(6).reshape(2, 3)",
        "np.arange(6.0).reshape(2, 3).astype('>f8')", "np.arange(6.0, dtype='f4').reshape(2, 3)",
        "[[0, 1, 2], [3, 4, 5]]"}) {
    ASSERT_EQ(read(layout, 2, false, &rows), "") << layout;
    EXPECT_EQ(rows, expected) << layout;
  }
  // The buffer still holds 0 to 5 in sequence, but the transpose's rows are 0, 2, 4 and 1, 3, 5; a
  // reader that ignored strides would return 0, 1, 2 first.
  ASSERT_EQ(read("np.arange(6.0).reshape(3, 2).T", 2, false, &rows), "");
  EXPECT_EQ(rows, (std::vector<std::vector<double>>{{0, 2, 4}, {1, 3, 5}}));
  // Reversing the rows gives a negative stride, with the first logical row last in memory.
  ASSERT_EQ(read("np.arange(6.0).reshape(2, 3)[::-1]", 2, false, &rows), "");
  EXPECT_EQ(rows, (std::vector<std::vector<double>>{{3, 4, 5}, {0, 1, 2}}));
  // Non-finite values are accepted. They are tested with isnan and isinf because NaN never equals
  // itself, so comparing whole rows would fail.
  ASSERT_EQ(read("np.array([[np.nan, np.inf, 0]])", 1, false, &rows), "");
  EXPECT_TRUE(std::isnan(rows[0][0]) && std::isinf(rows[0][1]));
}

}  // namespace
}  // namespace tarvex::py
