/*
 * Lets Python inspect what sanitization would object to, returning the problems as data instead of
 * raising them. Both Molecule methods end in detect, which collects the problems from the
 * molecule's topology under a shared borrow and moves them into a report object. The report wraps
 * its entries as Python problem objects when its list is read, and a problem converts its stage
 * and C++ error only when those attributes are read. An exception is raised only when the call
 * itself fails, not because problems were found.
 */
#include "python/src/ops/chemistry_problems.hpp"

#include <span>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/sanitize/sanitization.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/exceptions/exceptions_convert.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/object_lists.hpp"
#include "python/src/ops/chemistry_params.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/registry/enum_like.hpp"

namespace tarvex::py {
namespace {

using Problem = core::ChemistryProblem;
using Report = std::vector<core::ChemistryProblem>;

// Returns a reference into the Python object, with no class check: it is valid only while self is
// alive, and self must already be known to have the right class, as it is in a getter.
const Problem& problem(PyObject* self) { return instance_value<Problem>(self); }
const Report& report(PyObject* self) { return instance_value<Report>(self); }

PyObject* problems_getter(PyObject* self, void*) {
  // The report is read through a const reference, so it stays intact, and each read builds a new
  // list. Changing that list in Python does not change the report.
  return into_list(report(self), instances_of<Problem>(chemistry_problem_cell())).release();
}

PyObject* operation_getter(PyObject* self, void*) {
  // The stage is passed as its flag bit, not as a member index, hence the lookup by flag.
  return sanitize_stage_object_from_flag(static_cast<std::uint16_t>(problem(self).stage)).release();
}

// A new ChemistryProblemError whose cause is the typed exception of the
// problem's own error; returned, not raised.
PyObject* error_getter(PyObject* self, void*) {
  return std::visit(
             [](const auto& error) {
               using E = std::decay_t<decltype(error)>;
               // Every alternative other than AtomValenceError is labelled "Kekulize", so a
               // further error type in the variant would need its own case here.
               const char* kind = std::is_same_v<E, model::AtomValenceError> ? "Valence" : "Kekulize";
               return convert::Pending::of_class("ChemistryProblemError", error.message())
                   .domain_and_kind("sanitize", kind)
                   .set_cause(exception_from_error(error))
                   .finish();
             },
             problem(self).error)
      .release();
}

// The null setters make the attributes read-only.
PyGetSetDef kProblemGetSets[] = {
    {"operation", TARVEX_GETTER(operation_getter), nullptr,
     "Sanitization stage in which this chemical problem was detected.", nullptr},
    {"error", TARVEX_GETTER(error_getter), nullptr,
     "Return the typed exception describing this detected chemistry problem.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef kReportGetSets[] = {
    {"problems", TARVEX_GETTER(problems_getter), nullptr,
     "Return all detected chemistry problems in report order.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const ClassDescription kProblem = value_class<Problem>(
    "ChemistryProblem",
    "One chemical problem recorded during validation, with its sanitization stage and typed error.",
    {.getsets = kProblemGetSets});
const ClassDescription kReport = value_class<Report>(
    "ChemistryProblemReport", "Ordered chemical problems found while inspecting a molecular graph.",
    {.getsets = kReportGetSets});

// ---- the Molecule methods -----------------------------------------------------------

PyObject* detect(PyObject* self, std::uint32_t operations) {
  // Declared outside the block so that the borrow ends before an exception or the report object is
  // created; the molecule is not held while Python objects are being allocated.
  std::expected<Report, errors::SanitizeError> found;
  {
    SharedBorrow borrow(self, molecule_cell().description());
    if (!borrow.ok()) return nullptr;
    found = core::collect_chemistry_problems(molecule_value(self).topology(),
                                             core::SanitizeOperations{operations});
  }
  // Only a failed collection lands here. A molecule without problems is a success and yields an
  // empty report.
  if (!found) {
    raise_library_error(found.error());
    return nullptr;
  }
  return create_object(chemistry_problem_report_cell(), std::move(*found)).release();
}

PyObject* detect_chemistry_problems(PyObject* self, PyObject*) { return detect(self, kSanitizeAll); }

PyObject* detect_chemistry_problems_with_params(PyObject* self, PyObject* const* args,
                                                Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  PyObject* params = nullptr;
  if (!bind_arguments({"Molecule.detect_chemistry_problems_with_params", kNames, 1, 1}, args, nargs,
                      kwnames, {&params, 1})) {
    return nullptr;
  }
  // Filled while self is borrowed, so an unavailable molecule is reported before a wrong params
  // object. The block then drops that borrow and detect takes its own.
  std::optional<SanitizeParamsRecord> record;
  {
    SharedBorrow borrow(self, molecule_cell().description());
    if (!borrow.ok()) return nullptr;
    record = sanitize_params_argument(params, "params");
  }
  if (!record) return nullptr;
  return detect(self, record->operations);
}

// Has no null terminator, unlike the getter tables above, because it is handed out as a span that
// carries its length. It must not be passed directly where CPython expects a terminated table.
const PyMethodDef kChemistryProblemMethods[] = {
    {"detect_chemistry_problems", TARVEX_NOARGS(detect_chemistry_problems),
     "detect_chemistry_problems($self)\n--\n\nReturn structured chemistry problems without "
     "committing a sanitized molecule."},
    {"detect_chemistry_problems_with_params",
     TARVEX_FASTCALL(detect_chemistry_problems_with_params),
     "detect_chemistry_problems_with_params($self, params)\n--\n\nReturn structured chemistry "
     "problems without committing a sanitized molecule. Uses the supplied configuration object."},
};

}  // namespace

ClassTypeCell& chemistry_problem_cell() {
  static ClassTypeCell cell(kProblem);
  return cell;
}

ClassTypeCell& chemistry_problem_report_cell() {
  static ClassTypeCell cell(kReport);
  return cell;
}

std::span<const PyMethodDef> molecule_chemistry_problem_methods() {
  return kChemistryProblemMethods;
}

}  // namespace tarvex::py
