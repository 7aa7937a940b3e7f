/*
 * Builds small Python classes from C++ descriptions and checks their lifetime, borrowing and error
 * rules. A type cell creates its type on the first request, and instances then wrap a Counted
 * value whose live count shows whether each one was released. One probe class supports a
 * dictionary, weak references and garbage collection; the other has a subscript and a class
 * attribute that can be made to fail. The list tests convert C++ vectors into Python lists and
 * watch the same counter when an element fails.
 */
#include <gtest/gtest.h>

#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/object_lists.hpp"

#include <string>
#include <vector>

namespace tarvex::py {
namespace {

// A library value that counts its live copies, to see every release.
struct Counted {
  // A moved-from object still counts until it is destroyed, so the number balances only when
  // source and target are both gone.
  static inline int alive = 0;
  int value;
  explicit Counted(int v) : value(v) { ++alive; }
  Counted(Counted&& other) noexcept : value(other.value) { ++alive; }
  // Declaring the move operations also removes copying, so construction and destruction are the
  // only events that change the count.
  Counted& operator=(Counted&&) = delete;
  ~Counted() { --alive; }
};

// --- a parameter class: dictionary, weak references, GC, a constructor -----

ClassTypeCell& probe_params_cell();

// The value 7 lets a test tell that an instance came through this constructor. release() hands the
// reference to the interpreter.
PyObject* probe_new(PyTypeObject* type, PyObject*, PyObject*) {
  return create_instance(type, Counted(7)).release();
}

PyType_Slot probe_params_slots[] = {{Py_tp_new, TARVEX_SLOT(probe_new)}, {0, nullptr}};
// CPython splits the docstring at the `--` line: the part before it becomes `__text_signature__`,
// here `()`, which a test below reads.
const ClassDescription probe_params{
    "ProbeParams", "tarvex", "ProbeParams()\n--\n\nA parameter class for tests.",
    instance_layout<Counted, InstanceKind::parameter>(), true, {}, {nullptr, nullptr, nullptr, probe_params_slots}};

// The cell is created on the first call and then shared, so the tests that use this class work on
// one type.
ClassTypeCell& probe_params_cell() {
  static ClassTypeCell cell(probe_params);
  return cell;
}

// --- a plain class with a mapping subscript and a failing class attribute --

PyObject* subscript(PyObject*, PyObject* key) {
  // Indexes 0, 1 and 2 give 0, 10 and 20. The IndexError at 3 is what ends iteration, so list()
  // stops after three items.
  const long index = PyLong_AsLong(key);
  if (index >= 3) {
    PyErr_SetString(PyExc_IndexError, "out of range");
    return nullptr;
  }
  return PyLong_FromLong(index * 10);
}

int attribute_calls = 0;
bool attribute_fails = true;

// Fails with a pending ValueError until `attribute_fails` is cleared, and counts its calls so that
// a retry can be seen.
Ref flaky_attribute(PyTypeObject*, std::uintptr_t) {
  ++attribute_calls;
  if (attribute_fails) {
    PyErr_SetString(PyExc_ValueError, "not yet");
    return {};
  }
  return Ref::steal(PyLong_FromLong(5));
}

PyType_Slot rows_slots[] = {{Py_mp_subscript, TARVEX_SLOT(subscript)}, {0, nullptr}};
const ClassAttribute rows_attributes[] = {{"LIMIT", &flaky_attribute, 0}};
// The null second entry gives the type no module of its own, so its name is reported as
// `builtins.ProbeRows`.
const ClassDescription rows_description{
    "ProbeRows", nullptr, "Rows for tests.", instance_layout<Counted, InstanceKind::mutable_value>(),
    false, {nullptr, nullptr, nullptr, rows_slots, rows_attributes}, {}};

std::string error_chain() {
  Ref error = Ref::steal(PyErr_GetRaisedException());
  std::string text;
  // Each cause is owned by the exception before it, and the first by `error`, so dropping the
  // extra reference at the end of a pass leaves the object alive for the next lookup.
  for (PyObject* e = error.get(); e != nullptr; e = PyException_GetCause(e)) {
    Ref message = Ref::steal(PyObject_Str(e));
    text += std::string(Py_TYPE(e)->tp_name) + ": " + PyUnicode_AsUTF8(message.get()) + "|";
    if (e != error.get()) Py_DECREF(e);  // GetCause returns a new reference
  }
  return text;
}

Ref run(const char* code, PyObject* object) {
  Ref globals = Ref::steal(PyDict_New());
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  PyDict_SetItemString(globals.get(), "obj", object);
  Ref result = Ref::steal(PyRun_String(code, Py_eval_input, globals.get(), globals.get()));
  if (!result) PyErr_Print();
  return result;
}

TEST(ClassMachinery, ParameterClassInstancesHaveDictWeakrefsAndCollect) {
  PyTypeObject* type = probe_params_cell().get_or_create();
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->tp_name, "tarvex.ProbeParams");
  EXPECT_TRUE(PyType_IS_GC(type));
  const int before = Counted::alive;
  Ref instance = Ref::steal(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(type)));
  ASSERT_TRUE(instance);
  EXPECT_EQ(instance_value<Counted>(instance.get()).value, 7);
  Ref checks = run("(obj.__dict__ == {}, __import__('weakref').ref(obj)() is obj,"
                   " __import__('gc').is_tracked(obj), type(obj).__text_signature__)",
                   instance.get());
  Ref expected = run("(True, True, True, '()')", Py_None);
  EXPECT_EQ(PyObject_RichCompareBool(checks.get(), expected.get(), Py_EQ), 1);
  // A cycle through the instance dictionary is found by the collector.
  run("obj.__dict__.update(me=obj)", instance.get());
  // The instance now refers to itself through its dictionary, so losing this handle does not free
  // it. Only the collector can bring the count back to `before`.
  instance = Ref();
  PyGC_Collect();
  EXPECT_EQ(Counted::alive, before);
}

TEST(ClassMachinery, ClassAttributeFailureIsRetriedAndSubscriptIterates) {
  // A cell local to the test, so that the first request really builds the type and meets the
  // failing attribute.
  ClassTypeCell cell(rows_description);
  EXPECT_EQ(cell.get_or_create(), nullptr);
  EXPECT_EQ(error_chain(),
            "RuntimeError: An error occurred while initializing class ProbeRows|"
            "RuntimeError: An error occurred while initializing `ProbeRows.LIMIT`|"
            "ValueError: not yet|");
  attribute_fails = false;
  PyTypeObject* type = cell.get_or_create();
  ASSERT_NE(type, nullptr);
  // One failed call and one successful one: the failure was not remembered, and the second request
  // ran the attribute again.
  EXPECT_EQ(attribute_calls, 2);
  EXPECT_EQ(cell.installed(), type);
  EXPECT_STREQ(type->tp_name, "builtins.ProbeRows");
  Ref rows = create_instance(type, Counted(1));
  Ref listed = run("(list(obj), type(obj).LIMIT, hasattr(obj, '__dict__'))", rows.get());
  Ref expected = run("([0, 10, 20], 5, False)", Py_None);
  EXPECT_EQ(PyObject_RichCompareBool(listed.get(), expected.get(), Py_EQ), 1);
  EXPECT_EQ(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(type)), nullptr);  // no constructor
  PyErr_Clear();
}

// While an exclusive borrow is held, a shared one is refused. Leaving the inner block ends it,
// after which two shared borrows may coexist but block a new exclusive one.
TEST(ClassMachinery, BorrowCounter) {
  ClassTypeCell& cell = probe_params_cell();
  Ref instance = create_object(cell, Counted(1));
  {
    ExclusiveBorrow change(instance.get(), cell.description());
    ASSERT_TRUE(change.ok());
    SharedBorrow read(instance.get(), cell.description());
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(error_chain(), "RuntimeError: Already mutably borrowed|");
  }
  SharedBorrow first(instance.get(), cell.description());
  SharedBorrow second(instance.get(), cell.description());
  EXPECT_TRUE(first.ok() && second.ok());
  ExclusiveBorrow change(instance.get(), cell.description());
  EXPECT_FALSE(change.ok());
  EXPECT_EQ(error_chain(), "RuntimeError: Already borrowed|");
}

TEST(ObjectLists, FailedElementReleasesEverything) {
  ClassTypeCell& cell = probe_params_cell();
  const int before = Counted::alive;
  {
    // The vector lives in the inner block, so that its elements are gone before the count is
    // compared. Elements 0 and 1 have become objects when element 2 fails, and 3 and 4 are never
    // converted; all of them must be released.
    std::vector<Counted> values;
    for (int i = 0; i < 5; ++i) values.emplace_back(i);
    Ref list = into_list(std::move(values), [&](Counted&& value) -> Ref {
      if (value.value == 2) {
        PyErr_SetString(PyExc_MemoryError, "no room");
        return {};
      }
      return create_object(cell, std::move(value));
    });
    EXPECT_FALSE(list);
    PyErr_Clear();
  }
  EXPECT_EQ(Counted::alive, before);

  std::vector<std::optional<Counted>> sparse;
  sparse.emplace_back(Counted(1));
  sparse.emplace_back(std::nullopt);
  Ref list = into_optional_list(std::move(sparse), instances_of<Counted>(cell));
  ASSERT_TRUE(list);
  EXPECT_EQ(PyList_GET_SIZE(list.get()), 2);
  // An empty optional becomes None and keeps its place in the list.
  EXPECT_EQ(PyList_GET_ITEM(list.get(), 1), Py_None);
  Ref empty = into_list(std::vector<Counted>{}, instances_of<Counted>(cell));
  EXPECT_EQ(PyList_GET_SIZE(empty.get()), 0);
}

}  // namespace
}  // namespace tarvex::py
