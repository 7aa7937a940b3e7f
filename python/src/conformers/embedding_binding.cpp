// Distance-geometry embedding from Python: the sixteen embedding methods of
// Molecule and the two read-only reports EmbedMoleculeResult and
// EmbedMultipleConfsResult.
//
// The methods form one family along three axes: one conformer or
// `num_confs`; a new molecule (`with_...`) or `self` changed in place
// (`embed_..._`); and a required EmbedParams (`..._with_params`) or an
// optional one that defaults to the ETKDGv3 settings. One template serves
// them all. Every call converts its arguments first (`num_confs`, then a copy
// of the parameter record), then borrows `self` (shared for the new-molecule
// forms, exclusive for the in-place ones) and runs the embedding operation
// holding the interpreter lock for the whole run: no other Python thread runs
// meanwhile, and the run calls no Python code (its worker threads never need
// the lock).
//
// A Ctrl-C during a run is taken by the embedding's own SIGINT handler: the
// run stops, says so on standard error and returns normally; a second one
// reaches the interpreter. A run that stores no conformer is no error; a
// failed run raises OperationError and leaves `self` unchanged.
#include "python/src/conformers/embedding_binding.hpp"

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ops/conformer_op.hpp"
#include "python/src/conformers/embed_params_binding.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

// ---- the two reports ----------------------------------------------------------------------

#define EMBED_PARAMS_DOC \
  "Return the parameter values associated with this result or settings view."
#define EMBED_MOLECULE_DOC                                                                      \
  "Return the molecule produced by this operation; the input molecule remains independently " \
  "owned."

template <class T>
PyObject* report_params(PyObject* self, PyObject*) {
  return embed_params_object(instance_value<T>(self).params).release();
}

template <class T>
PyObject* report_molecule(PyObject* self, PyObject*) {
  return molecule_object(instance_value<T>(self).molecule).release();
}

using Single = ops::EmbedMoleculeResult;
using Multiple = ops::EmbedMultipleConfsResult;

PyObject* single_conf_id(PyObject* self, PyObject*) {
  return to_python(instance_value<Single>(self).conf_id).release();
}
PyObject* single_ok(PyObject* self, PyObject*) {
  return to_python(instance_value<Single>(self).conf_id >= 0).release();
}
PyObject* single_repr(PyObject* self) {
  const Single& report = instance_value<Single>(self);
  const std::string text = "EmbedMoleculeResult(conf_id=" + std::to_string(report.conf_id) +
                           ", ok=" + (report.conf_id >= 0 ? "true" : "false") + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kSingleMethods[] = {
    {"params", TARVEX_NOARGS(report_params<Single>), "params($self)\n--\n\n" EMBED_PARAMS_DOC},
    {"molecule", TARVEX_NOARGS(report_molecule<Single>),
     "molecule($self)\n--\n\n" EMBED_MOLECULE_DOC},
    {"conf_id", TARVEX_NOARGS(single_conf_id),
     "conf_id($self)\n--\n\nIdentifier of the generated conformer, or the operation failure "
     "sentinel."},
    {"ok", TARVEX_NOARGS(single_ok),
     "ok($self)\n--\n\nWhether the embedding attempt produced a conformer."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kSingleSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(single_repr)},
    {0, nullptr},
};

const ClassDescription kEmbedMoleculeResult = value_class<Single>(
    "EmbedMoleculeResult",
    "Single-conformer embedding result: molecule, updated parameters, conformer ID and success "
    "flag.",
    {.methods = kSingleMethods, .slots = kSingleSlots});

PyObject* multiple_conf_ids(PyObject* self, PyObject*) {
  return list_object(std::span<const std::int32_t>(instance_value<Multiple>(self).conf_ids))
      .release();
}
PyObject* multiple_requested(PyObject* self, PyObject*) {
  return to_python(instance_value<Multiple>(self).requested_num_confs).release();
}
PyObject* multiple_generated(PyObject* self, PyObject*) {
  return to_python(static_cast<std::uint64_t>(instance_value<Multiple>(self).conf_ids.size()))
      .release();
}
PyObject* multiple_repr(PyObject* self) {
  const Multiple& report = instance_value<Multiple>(self);
  const std::string text =
      "EmbedMultipleConfsResult(requested_num_confs=" + std::to_string(report.requested_num_confs) +
      ", generated_count=" + std::to_string(report.conf_ids.size()) + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kMultipleMethods[] = {
    {"params", TARVEX_NOARGS(report_params<Multiple>), "params($self)\n--\n\n" EMBED_PARAMS_DOC},
    {"conf_ids", TARVEX_NOARGS(multiple_conf_ids),
     "conf_ids($self)\n--\n\nIdentifiers of the successfully generated conformers in generation "
     "order."},
    {"molecule", TARVEX_NOARGS(report_molecule<Multiple>),
     "molecule($self)\n--\n\n" EMBED_MOLECULE_DOC},
    {"requested_num_confs", TARVEX_NOARGS(multiple_requested),
     "requested_num_confs($self)\n--\n\nNumber of conformers requested from the embedding "
     "operation."},
    {"generated_count", TARVEX_NOARGS(multiple_generated),
     "generated_count($self)\n--\n\nNumber of successfully generated conformers."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kMultipleSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(multiple_repr)},
    {0, nullptr},
};

const ClassDescription kEmbedMultipleConfsResult = value_class<Multiple>(
    "EmbedMultipleConfsResult",
    "Multi-conformer embedding result containing generated IDs, requested/generated counts and "
    "updated parameters.",
    {.methods = kMultipleMethods, .slots = kMultipleSlots});

// ---- the method family ------------------------------------------------------------------

enum class Count : std::uint8_t { One, Many };
enum class Target : std::uint8_t { NewMolecule, InPlace };
// What the method hands back: the molecule alone (None in place) or the report.
enum class Output : std::uint8_t { Molecule, Report };
// A required EmbedParams, or an optional one that defaults to ETKDGv3.
enum class Settings : std::uint8_t { Required, Optional };

template <Count C, Target T, Output O, Settings S>
constexpr const char* kMethodName = [] {
  constexpr bool many = C == Count::Many;
  constexpr bool report = O == Output::Report;
  constexpr bool given = S == Settings::Required;
  if constexpr (T == Target::NewMolecule) {
    constexpr const char* names[2][2][2] = {
        {{"Molecule.with_3d_conformer", "Molecule.with_3d_conformer_with_params"},
         {"Molecule.with_3d_conformer_result", "Molecule.with_3d_conformer_result_with_params"}},
        {{"Molecule.with_3d_conformers", "Molecule.with_3d_conformers_with_params"},
         {"Molecule.with_3d_conformers_result",
          "Molecule.with_3d_conformers_result_with_params"}}};
    return names[many][report][given];
  } else {
    constexpr const char* names[2][2][2] = {
        {{"Molecule.embed_3d_conformer_", "Molecule.embed_3d_conformer_with_params_"},
         {"Molecule.embed_3d_conformer_result_", "Molecule.embed_3d_conformer_result_with_params_"}},
        {{"Molecule.embed_3d_conformers_", "Molecule.embed_3d_conformers_with_params_"},
         {"Molecule.embed_3d_conformers_result_",
          "Molecule.embed_3d_conformers_result_with_params_"}}};
    return names[many][report][given];
  }
}();

template <Count C>
using Report = std::conditional_t<C == Count::One, ops::EmbedMoleculeResult,
                                  ops::EmbedMultipleConfsResult>;

// The run itself, on the molecule value (new-molecule forms) or the target
// (in-place forms). The plain forms and the report forms run the report
// operations; only the `_with_params` forms returning a molecule or None run
// the plain ones.
template <Count C, Target T, bool PlainOperation>
auto run_embedding(ops::Molecule& molecule, std::uint32_t num_confs,
                   const conformers::EmbedParams& params) {
  if constexpr (T == Target::NewMolecule) {
    if constexpr (PlainOperation) {
      if constexpr (C == Count::One) return ops::with_3d_conformer_op(molecule, params);
      else return ops::with_3d_conformers_op(molecule, num_confs, params);
    } else {
      if constexpr (C == Count::One) return ops::with_3d_conformer_result_op(molecule, params);
      else return ops::with_3d_conformers_result_op(molecule, num_confs, params);
    }
  } else {
    if constexpr (PlainOperation) {
      if constexpr (C == Count::One) return ops::embed_3d_conformer_in_place_op(molecule, params);
      else return ops::embed_3d_conformers_in_place_op(molecule, num_confs, params);
    } else {
      if constexpr (C == Count::One) {
        return ops::embed_3d_conformer_result_in_place_op(molecule, params);
      } else {
        return ops::embed_3d_conformers_result_in_place_op(molecule, num_confs, params);
      }
    }
  }
}

template <Count C>
PyObject* report_object(Report<C>&& report) {
  ClassTypeCell& cell = C == Count::One ? embed_molecule_result_cell()
                                        : embed_multiple_confs_result_cell();
  return create_object(cell, std::move(report)).release();
}

// A run keeps room for every requested conformer from its start (three
// coordinates per atom each). A request that this machine's memory could
// never hold is refused before any of it is allocated, as MemoryError,
// instead of a run that would end in swapping, an out-of-memory kill or a
// failed allocation deep inside the driver.
bool fits_in_memory(std::uint32_t num_confs, std::size_t atoms) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return true;  // unknown: let the allocator decide
  const auto memory = static_cast<unsigned __int128>(pages) * static_cast<unsigned long>(page_size);
  const auto needed = static_cast<unsigned __int128>(num_confs) * atoms * 3 * sizeof(double);
  return needed <= memory;
}

template <Count C, Target T, Output O, Settings S>
PyObject* embed(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kManyNames[] = {"num_confs", "params"};
  static const char* const kOneNames[] = {"params"};
  constexpr bool many = C == Count::Many;
  constexpr std::size_t count = many ? 2 : 1;
  constexpr std::size_t required = S == Settings::Required ? count : count - 1;
  PyObject* given[2] = {nullptr, nullptr};
  const ArgumentNames spec{kMethodName<C, T, O, S>, many ? std::span<const char* const>(kManyNames)
                                                         : std::span<const char* const>(kOneNames),
                           count, required};
  if (!bind_arguments(spec, args, nargs, kwnames, std::span<PyObject*>(given, count))) {
    return nullptr;
  }
  std::uint32_t num_confs = 1;
  if constexpr (many) {
    const auto converted = to_u32(given[0]);
    if (!converted) {
      note_argument("num_confs");
      return nullptr;
    }
    num_confs = *converted;
  }
  PyObject* params_object = given[count - 1];
  conformers::EmbedParams params;
  if (S == Settings::Optional && (params_object == nullptr || params_object == Py_None)) {
    params = conformers::etkdg_v3_params();
  } else {
    auto record = embed_params_argument(params_object, "params");
    if (!record) return nullptr;
    params = std::move(*record);
  }

  using Borrow = std::conditional_t<T == Target::InPlace, ExclusiveBorrow, SharedBorrow>;
  Borrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const std::size_t atoms = molecule_value(self).topology().atoms.size();
  if (!fits_in_memory(num_confs, atoms)) {
    PyErr_Format(PyExc_MemoryError, "%u conformers of %zu atoms need more memory than this machine has",
                 static_cast<unsigned>(num_confs), atoms);
    return nullptr;
  }
  constexpr bool plain_operation = S == Settings::Required && O == Output::Molecule;
  auto outcome = [&] {
    // Where Ctrl-C may stop the call, it ends the run with the conformers
    // finished so far (and the interruption line on standard error).
    const InterruptibleCall call;
    return run_embedding<C, T, plain_operation>(molecule_value(self), num_confs, params);
  }();
  if (!outcome) return raise_operation_error(outcome.error());

  if constexpr (O == Output::Report) {
    return report_object<C>(std::move(*outcome));
  } else if constexpr (T == Target::InPlace) {
    Py_RETURN_NONE;
  } else if constexpr (plain_operation) {
    return molecule_object(std::move(*outcome)).release();
  } else {
    return molecule_object(std::move(outcome->molecule)).release();
  }
}

// Docstrings: the text signature, then the sentence of the family member.
#define EMBED_NEW "Apply to a new molecule and return the result: "
#define EMBED_IN_PLACE "In place, "
#define EMBED_UNCHANGED " The source molecule is unchanged."
#define EMBED_ISOLATED \
  " Copy-on-write isolates other molecule values; errors do not commit partial changes."
#define EMBED_ONE "embed one 3D conformer using the selected distance-geometry parameters."
#define EMBED_ONE_REPORT "embed one 3D conformer and report its ID and updated embedding parameters."
#define EMBED_MANY \
  "embed the requested number of 3D conformers using the selected distance-geometry parameters."
#define EMBED_MANY_REPORT \
  "embed multiple 3D conformers and report generated IDs and embedding parameters."

#define EMBED_ROW(name, signature, C, T, O, S, text)                                    \
  PyMethodDef {                                                                         \
    name, TARVEX_FASTCALL(embed<Count::C, Target::T, Output::O, Settings::S>),          \
        name "(" signature ")\n--\n\n" text                                             \
  }

const PyMethodDef kEmbeddingMethods[] = {
    EMBED_ROW("with_3d_conformer_with_params", "$self, params", One, NewMolecule, Molecule,
              Required, EMBED_NEW EMBED_ONE EMBED_UNCHANGED),
    EMBED_ROW("embed_3d_conformer_with_params_", "$self, params", One, InPlace, Molecule,
              Required, EMBED_IN_PLACE EMBED_ONE EMBED_ISOLATED),
    EMBED_ROW("with_3d_conformer_result_with_params", "$self, params", One, NewMolecule, Report,
              Required, EMBED_NEW EMBED_ONE_REPORT EMBED_UNCHANGED),
    EMBED_ROW("embed_3d_conformer_result_with_params_", "$self, params", One, InPlace, Report,
              Required, EMBED_IN_PLACE EMBED_ONE_REPORT EMBED_ISOLATED),
    EMBED_ROW("with_3d_conformers_with_params", "$self, num_confs, params", Many, NewMolecule,
              Molecule, Required, EMBED_NEW EMBED_MANY EMBED_UNCHANGED),
    EMBED_ROW("embed_3d_conformers_with_params_", "$self, num_confs, params", Many, InPlace,
              Molecule, Required, EMBED_IN_PLACE EMBED_MANY EMBED_ISOLATED),
    EMBED_ROW("with_3d_conformers_result_with_params", "$self, num_confs, params", Many,
              NewMolecule, Report, Required, EMBED_NEW EMBED_MANY_REPORT EMBED_UNCHANGED),
    EMBED_ROW("embed_3d_conformers_result_with_params_", "$self, num_confs, params", Many,
              InPlace, Report, Required, EMBED_IN_PLACE EMBED_MANY_REPORT EMBED_ISOLATED),
    EMBED_ROW("with_3d_conformer", "$self, params=None", One, NewMolecule, Molecule, Optional,
              EMBED_NEW EMBED_ONE EMBED_UNCHANGED),
    EMBED_ROW("embed_3d_conformer_", "$self, params=None", One, InPlace, Molecule, Optional,
              EMBED_IN_PLACE EMBED_ONE EMBED_ISOLATED),
    EMBED_ROW("with_3d_conformer_result", "$self, params=None", One, NewMolecule, Report,
              Optional, EMBED_NEW EMBED_ONE_REPORT EMBED_UNCHANGED),
    EMBED_ROW("embed_3d_conformer_result_", "$self, params=None", One, InPlace, Report, Optional,
              EMBED_IN_PLACE EMBED_ONE_REPORT EMBED_ISOLATED),
    EMBED_ROW("with_3d_conformers", "$self, num_confs, params=None", Many, NewMolecule, Molecule,
              Optional, EMBED_NEW EMBED_MANY EMBED_UNCHANGED),
    EMBED_ROW("embed_3d_conformers_", "$self, num_confs, params=None", Many, InPlace, Molecule,
              Optional, EMBED_IN_PLACE EMBED_MANY EMBED_ISOLATED),
    EMBED_ROW("with_3d_conformers_result", "$self, num_confs, params=None", Many, NewMolecule,
              Report, Optional, EMBED_NEW EMBED_MANY_REPORT EMBED_UNCHANGED),
    EMBED_ROW("embed_3d_conformers_result_", "$self, num_confs, params=None", Many, InPlace,
              Report, Optional, EMBED_IN_PLACE EMBED_MANY_REPORT EMBED_ISOLATED),
};

}  // namespace

ClassTypeCell& embed_molecule_result_cell() {
  static ClassTypeCell cell(kEmbedMoleculeResult);
  return cell;
}

ClassTypeCell& embed_multiple_confs_result_cell() {
  static ClassTypeCell cell(kEmbedMultipleConfsResult);
  return cell;
}

std::span<const PyMethodDef> molecule_embedding_methods() { return kEmbeddingMethods; }

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.
#undef EMBED_PARAMS_DOC
#undef EMBED_MOLECULE_DOC
#undef EMBED_NEW
#undef EMBED_IN_PLACE
#undef EMBED_UNCHANGED
#undef EMBED_ISOLATED
#undef EMBED_ONE
#undef EMBED_ONE_REPORT
#undef EMBED_MANY
#undef EMBED_MANY_REPORT
#undef EMBED_ROW
