// The library's own error types raised as Python exceptions: their type
// names, variant names and fields reach the exception as the binding expects.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_errors.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/kekulize_errors.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "model/errors.hpp"

namespace {

using tarvex::py::Ref;
namespace model = tarvex::model;
namespace errors = tarvex::errors;

// Evaluates one Python expression with `e` and tarvex in scope, in a new dictionary for each call.
// There is no helper for cause chains here, so the checks walk e.__cause__ themselves.
bool satisfies(PyObject* exception, const char* check) {
  Ref globals = Ref::steal(PyDict_New());
  PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
  PyDict_SetItemString(globals.get(), "e", exception);
  Ref imported =
      Ref::steal(PyRun_String("import tarvex", Py_file_input, globals.get(), globals.get()));
  Ref result = Ref::steal(PyRun_String(check, Py_eval_input, globals.get(), globals.get()));
  // Prints the traceback of a check that raised and clears the error indicator, so the next case
  // does not start with an error pending.
  if (!result) PyErr_Print();
  // A null result stops at the first operand, and the comparison with 1 also turns a failed truth
  // test, which gives -1, into false.
  return result && PyObject_IsTrue(result.get()) == 1;
}

// Holds a factory and not the error, because googletest copies its parameters and a unique_ptr to
// the abstract base cannot be copied, while a std::function can.
struct LibraryCase {
  const char* name;
  std::function<std::unique_ptr<tarvex::Error>()> make;
  const char* check;
};

// Turns a concrete error into a factory for the base type. E must derive from tarvex::Error and be
// copyable, since std::function copies the lambda that holds the value.
template <class E>
std::function<std::unique_ptr<tarvex::Error>()> make(E value) {
  // Each call copies the captured value into a new object, so a case can be made more than once
  // and every caller owns its own error.
  return [value] { return std::make_unique<E>(value); };
}

std::vector<LibraryCase> library_cases() {
  using Valence = model::AtomValenceError;
  // Atom ids reach Python as plain integers even where the message prints them with their type:
  // AtomId(1) and AtomId(4) give problem_atoms [1, 4]. Negative counts stay negative, as with
  // implicit -3. An invalid coordinate block is folded into the outer exception, which takes its
  // fields and has no cause. Of the two batch records, at 1 and 3, error_count reports both but
  // only the first becomes the cause.
  return {
      {"bad_bond_type", make(Valence(Valence::BadBondType{std::nullopt, model::BondOrder::Dative})),
       "type(e) is tarvex.ValenceError and e.kind == 'BadBondType' and e.bond is None and "
       "e.order is tarvex.BondOrder.DATIVE and str(e) == 'Bad bond type'"},
      {"hydrogen_count_overflow",
       make(Valence(Valence::HydrogenCountOverflow{model::AtomId(2), 1, -3, 4})),
       "(e.atom, e.explicit, e.implicit, e.neighbor_hydrogens) == (2, 1, -3, 4)"},
      {"not_kekulizable",
       make(errors::KekulizeError(
           errors::KekulizeError::NotKekulizable{{model::AtomId(1), model::AtomId(4)}})),
       "type(e) is tarvex.KekulizeError and e.problem_atoms == [1, 4] and "
       "str(e) == 'could not kekulize molecule; remaining atoms: [AtomId(1), AtomId(4)]'"},
      {"kekulize_valence_cause_is_valence_error",
       make(errors::KekulizeError(
           errors::KekulizeError::Valence{Valence(Valence::AtomOutOfRange{model::AtomId(7), 3})})),
       "e.kind == 'Valence' and type(e.__cause__) is tarvex.ValenceError and "
       "e.__cause__.kind == 'AtomOutOfRange' and e.__cause__.atom == 7"},
      {"coordinate_input_invalid_block",
       make(errors::CoordinateInputError(
           errors::CoordinateInputError::InvalidCoordinates{model::CoordinateBlockError(
               model::CoordinateBlockError::NonFiniteCoordinate{"3D", 0, 2, "y"})})),
       "type(e) is tarvex.CoordinateInputError and e.kind == 'InvalidCoordinates' and "
       "(e.dimension, e.conformer, e.row, e.axis) == ('3D', 0, 2, 'y') and e.__cause__ is None and "
       "e.__suppress_context__"},
      {"coordinate_input_shape",
       make(
           errors::CoordinateInputError(errors::CoordinateInputError::Shape{"2D", "2 or 3", 4, 1})),
       "(e.dimension, e.row, e.columns, e.expected_columns) == ('2D', 4, 1, '2 or 3')"},
      {"batch_validation_first_record_is_cause",
       make(errors::BatchValidationError(errors::BatchValidationError::Record{
           2,
           {errors::BatchRecordError(errors::BatchRecordError::Record{"parse", 1, "bad smiles"}),
            errors::BatchRecordError(errors::BatchRecordError::Record{"parse", 3, "worse"})},
           "; first error at parse: bad smiles"})),
       "type(e) is tarvex.BatchValidationError and "
       "str(e) == 'batch validation failed with 2 errors; first error at parse: bad smiles' and "
       "e.error_count == 2 and e.reason is None and type(e.__cause__) is ValueError and "
       "(e.__cause__.kind, e.__cause__.index, e.__cause__.message) == ('Record', 1, 'bad smiles')"},
      {"property_value_kinds",
       make(model::PropertyValueError(model::PropertyValueKind::Int,
                                      model::PropertyValueKind::Double)),
       "type(e) is tarvex.PropertyValueError and e.kind == 'KindMismatch' and "
       "e.expected() == tarvex.PropertyValueKind.Int and e.actual() == "
       "tarvex.PropertyValueKind.Double"},
  };
}

class LibraryErrorTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(LibraryErrorTest, RaisedAsItsClass) {
  // The factory is called inside the test, and the error is kept in a local so that it outlives
  // the conversion and can still be printed below.
  std::unique_ptr<tarvex::Error> error = GetParam().make();
  Ref exception = tarvex::py::exception_from_error(*error);
  ASSERT_TRUE(exception);
  // The helper returns only a bool, so the error's debug text is added to show which value was
  // converted.
  EXPECT_TRUE(satisfies(exception.get(), GetParam().check)) << error->debug();
}

// The instantiation calls library_cases during registration, before any Python code may run, which
// works because the factories only hold C++ values.
INSTANTIATE_TEST_SUITE_P(Library, LibraryErrorTest, ::testing::ValuesIn(library_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
