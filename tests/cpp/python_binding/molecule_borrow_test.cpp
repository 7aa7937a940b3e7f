// Borrow conflicts on a Molecule: with one interpreter thread they only arise
// by re-entry, so the test holds the borrow itself and calls the methods.
#include <gtest/gtest.h>

#include <string>

#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

Ref molecule(const char* smiles) {
  Ref module = Ref::steal(PyImport_ImportModule("tarvex"));
  Ref type = Ref::steal(PyObject_GetAttrString(module.get(), "Molecule"));
  return Ref::steal(PyObject_CallMethod(type.get(), "from_smiles", "s", smiles));
}

// Calls `method` with no arguments and returns the RuntimeError text, or
// "<no error>" when the call succeeds.
std::string call_error(const Ref& object, const char* method) {
  Ref result = Ref::steal(PyObject_CallMethod(object.get(), method, nullptr));
  if (result) return "<no error>";
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  std::string text = PyErr_GivenExceptionMatches(type, PyExc_RuntimeError) ? "" : "<other> ";
  Ref message = Ref::steal(PyObject_Str(value));
  text += PyUnicode_AsUTF8(message.get());
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  return text;
}

std::string smiles_of(const Ref& object) {
  Ref text = Ref::steal(PyObject_CallMethod(object.get(), "to_smiles", nullptr));
  return text ? PyUnicode_AsUTF8(text.get()) : "<error>";
}

TEST(MoleculeBorrow, InPlaceFormsRefuseWhileAnyBorrowIsHeld) {
  Ref m = molecule("c1ccccc1O");
  ASSERT_TRUE(m);
  const std::string before = smiles_of(m);
  const char* in_place[] = {"sanitize_", "kekulize_bonds_", "add_hydrogens_", "remove_hydrogens_",
                            "assign_radicals_"};
  {
    SharedBorrow reader(m.get(), molecule_cell().description());
    ASSERT_TRUE(reader.ok());
    for (const char* method : in_place) {
      EXPECT_EQ(call_error(m, method), "Already borrowed") << method;
    }
    // Shared access alongside another shared borrow is fine.
    EXPECT_EQ(smiles_of(m), before);
  }
  {
    ExclusiveBorrow writer(m.get(), molecule_cell().description());
    ASSERT_TRUE(writer.ok());
    EXPECT_EQ(call_error(m, "to_smiles"), "Already mutably borrowed");
    EXPECT_EQ(call_error(m, "sanitize_"), "Already borrowed");
  }
  // Nothing the refused calls did is left behind, and the borrows are released.
  EXPECT_EQ(smiles_of(m), before);
  EXPECT_EQ(call_error(m, "sanitize_"), "<no error>");
}

}  // namespace
}  // namespace tarvex::py
