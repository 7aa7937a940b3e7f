// The frames of Molecule methods that run one operation: the new-value form
// (shared borrow of the object, a new Molecule returned), the in-place form
// (exclusive borrow, None returned, the object untouched on failure), and
// their twins taking one `params` object, whose class is checked and which
// is borrowed shared for the call after the object itself.
#pragma once

#include <expected>
#include <optional>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/ops.hpp"

namespace tarvex::py {

using NewResult = std::expected<ops::Molecule, ops::OperationError>;
using InPlaceResult = std::expected<void, ops::OperationError>;

template <class Run>
PyObject* new_value(PyObject* self, Run run) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  NewResult result = run(static_cast<const ops::Molecule&>(molecule_value(self)));
  if (!result) return raise_operation_error(result.error());
  return molecule_object(std::move(*result)).release();
}

template <class Run>
PyObject* in_place(PyObject* self, Run run) {
  ExclusiveBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  InPlaceResult result = run(molecule_value(self));
  if (!result) return raise_operation_error(result.error());
  Py_RETURN_NONE;
}

// The one parameter-object argument of a `_with_params` method, named
// `params` (or `argument`, such as `options`).
inline bool params_argument(const char* function, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames, PyObject*& params, const char* argument = "params") {
  const char* const names[] = {argument};
  return bind_arguments({function, names, 1, 1}, args, nargs, kwnames, {&params, 1});
}

// Arguments first, then the object's borrow, then the parameter object's
// class check and borrow (Read), then the operation.
template <class Params, std::optional<Params> (*Read)(PyObject*, const char*), class Run>
PyObject* new_value_with_params(const char* function, PyObject* self, PyObject* const* args,
                                Py_ssize_t nargs, PyObject* kwnames, Run run,
                                const char* argument = "params") {
  PyObject* params = nullptr;
  if (!params_argument(function, args, nargs, kwnames, params, argument)) return nullptr;
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  std::optional<Params> record = Read(params, argument);
  if (!record) return nullptr;
  NewResult result = run(static_cast<const ops::Molecule&>(molecule_value(self)), *record);
  if (!result) return raise_operation_error(result.error());
  return molecule_object(std::move(*result)).release();
}

template <class Params, std::optional<Params> (*Read)(PyObject*, const char*), class Run>
PyObject* in_place_with_params(const char* function, PyObject* self, PyObject* const* args,
                               Py_ssize_t nargs, PyObject* kwnames, Run run,
                               const char* argument = "params") {
  PyObject* params = nullptr;
  if (!params_argument(function, args, nargs, kwnames, params, argument)) return nullptr;
  ExclusiveBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  std::optional<Params> record = Read(params, argument);
  if (!record) return nullptr;
  InPlaceResult result = run(molecule_value(self), *record);
  if (!result) return raise_operation_error(result.error());
  Py_RETURN_NONE;
}

}  // namespace tarvex::py
