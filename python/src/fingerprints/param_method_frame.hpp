// The frame of the fingerprint methods of Molecule that take a parameter
// object: the arguments bound by name, a shared borrow of the molecule, the
// parameter object checked and read under a shared borrow, the collector
// under an exclusive borrow released as soon as the engine returns, one
// engine call, and the value wrapped in a new object (a failure raised
// through the library error's own conversion).
#pragma once

#include <optional>
#include <utility>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {

// A collector argument: None gives none; else a FingerprintAdditionalOutput
// under an exclusive borrow. False with the error set and the argument
// noted.
bool extract_additional_output_argument(PyObject* value, const char* argument,
                                        std::optional<ExclusiveBorrow>& borrow,
                                        fingerprints::FingerprintAdditionalOutput*& output);

// A parameter object argument of class `cell` under a shared borrow; null
// with the error set and the argument noted.
template <class R>
const R* extract_params_argument(PyObject* value, ClassTypeCell& cell, const char* argument,
                                 std::optional<SharedBorrow>& borrow) {
  if (downcast_argument(value, cell, argument) == nullptr) return nullptr;
  borrow.emplace(value, cell.description());
  if (!borrow->ok()) {
    note_argument(argument);
    return nullptr;
  }
  return &parameter_record<R>(value);
}

template <class Result>
PyObject* wrap_result(Result result, Ref (*wrap)(typename Result::value_type)) {
  if (!result) {
    raise_library_error(result.error());
    return nullptr;
  }
  return wrap(std::move(*result)).release();
}

// name($self): the engine call with the default record R{} and no collector.
template <class R, auto Compute, auto Wrap>
PyObject* plain_method(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const R defaults{};
  if constexpr (requires { Compute(molecule_value(self), defaults, nullptr); }) {
    return wrap_result(Compute(molecule_value(self), defaults, nullptr), Wrap);
  } else {
    return wrap_result(Compute(molecule_value(self), defaults), Wrap);
  }
}

// name($self, params, additional_output): `Function` names the method in
// binding messages ("Molecule.fingerprint_atom_pair_with_params").
template <class R, ClassTypeCell& (*Cell)(), auto Compute, auto Wrap, const char* Function>
PyObject* with_params_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static const char* const kNames[] = {"params", "additional_output"};
  PyObject* given[2] = {};
  if (!bind_arguments({Function, kNames, 2, 2}, args, nargs, kwnames, given)) return nullptr;
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  std::optional<SharedBorrow> params_borrow;
  const R* params = extract_params_argument<R>(given[0], Cell(), "params", params_borrow);
  if (params == nullptr) return nullptr;
  std::optional<ExclusiveBorrow> output_borrow;
  fingerprints::FingerprintAdditionalOutput* output = nullptr;
  if (!extract_additional_output_argument(given[1], "additional_output", output_borrow, output)) {
    return nullptr;
  }
  auto result = Compute(molecule_value(self), *params, output);
  output_borrow.reset();
  return wrap_result(std::move(result), Wrap);
}

// name($self, params): a parameter object and no collector.
template <class R, ClassTypeCell& (*Cell)(), auto Compute, auto Wrap, const char* Function>
PyObject* params_only_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  PyObject* given[1] = {};
  if (!bind_arguments({Function, kNames, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  std::optional<SharedBorrow> params_borrow;
  const R* params = extract_params_argument<R>(given[0], Cell(), "params", params_borrow);
  if (params == nullptr) return nullptr;
  return wrap_result(Compute(molecule_value(self), *params), Wrap);
}

}  // namespace tarvex::py
