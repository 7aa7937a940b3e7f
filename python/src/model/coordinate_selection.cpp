/*
 * Shared behaviour of the selection classes: construction from an id, and comparison. The caller
 * passes the class cell each time, so one implementation serves several Python classes without
 * mixing their instances.
 */
#include "python/src/model/coordinate_selection.hpp"

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {

Ref new_coordinate_selection(ClassTypeCell& cell, CoordinateSelection selection) {
  return create_object(cell, selection);
}

PyObject* coordinate_selection_with_id(ClassTypeCell& cell, const char* function,
                                       std::uint8_t kind, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
  static const char* const kNames[] = {"id"};
  PyObject* given = nullptr;
  if (!bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) return nullptr;
  // Only the range of the id is checked; whether such a coordinate set exists is not known here.
  auto id = to_u64(given);
  if (!id) {
    note_argument("id");
    return nullptr;
  }
  return new_coordinate_selection(cell, {kind, *id}).release();
}

PyObject* compare_coordinate_selections(ClassTypeCell& cell, PyObject* a, PyObject* b, int op) {
  // Ordering operators and objects of another class give NotImplemented, which leaves the answer
  // to Python. The class check must precede instance_value, which reads `b` as a
  // CoordinateSelection.
  if ((op != Py_EQ && op != Py_NE) || !downcast(b, cell)) Py_RETURN_NOTIMPLEMENTED;
  const bool equal =
      instance_value<CoordinateSelection>(a) == instance_value<CoordinateSelection>(b);
  return to_python(op == Py_EQ ? equal : !equal).release();
}

}  // namespace tarvex::py
