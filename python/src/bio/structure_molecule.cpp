// to_molecule and to_molecule_with_params of BioStructure and Protein (whose
// own structure value is converted): the structure's
// kept atoms and positions as a new Molecule, bonds from residue chemistry
// and optionally from proximity, optionally sanitised. The structure and
// the options are only read. A Ctrl-C during the conversion of a large
// structure raises KeyboardInterrupt.
#include <optional>
#include <utility>

#include "ops/bio_op.hpp"
#include "python/src/bio/bio_binding.hpp"
#include "python/src/bio/bio_params.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

// The order here is the order of the slots of `given` in to_molecule: slot 0 is sanitize, 1
// remove_hs, 2 flavor and 3 proximity_bonding. Moving a name without moving its slot would store a
// value in the wrong option.
const char* const kMoleculeKeywords[] = {"sanitize", "remove_hs", "flavor", "proximity_bonding"};
const char* const kMoleculeParams[] = {"params"};

// Common tail of both methods. The caller must hold a shared borrow of `self` until this returns,
// because the structure is read in place through the instance's handle.
PyObject* convert_structure(PyObject* self, const bio::BioMoleculeParams& params) {
  const InterruptWatch watch;
  auto molecule = ops::bio_structure_to_molecule(*instance_value<StructureHandle>(self), params);
  // Tested before the result, so an interrupted conversion leaves with the watch's exception and
  // not with whatever error the stopped library call returned.
  if (watch.interrupted()) return nullptr;
  if (!molecule) {
    raise_library_error(molecule.error());
    return nullptr;
  }
  return molecule_object(std::move(*molecule)).release();
}

// A null slot means the argument was not given: `out` keeps its default and the call succeeds.
// False means a Python error is pending, with the argument's name noted on it.
bool store_keyword_flag(PyObject* value, const char* name, bool& out) {
  if (value == nullptr) return true;
  const auto flag = to_flag(value);
  if (!flag) {
    note_argument(name);
    return false;
  }
  out = *flag;
  return true;
}

// The class of the object converted: its type cell and the method names.
struct StructureClass {
  static ClassTypeCell& cell() { return bio_structure_cell(); }
  // Index 0 is used by to_molecule and index 1 by to_molecule_with_params when they report
  // argument errors, so the order matters.
  static constexpr const char* names[] = {"BioStructure.to_molecule", "BioStructure.to_molecule_with_params"};
};
struct ProteinClass {
  static ClassTypeCell& cell() { return protein_cell(); }
  static constexpr const char* names[] = {"Protein.to_molecule", "Protein.to_molecule_with_params"};
};

template <class Class>
PyObject* to_molecule(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  SharedBorrow borrow(self, Class::cell().description());
  if (!borrow.ok()) return nullptr;
  PyObject* given[4] = {};
  // Both counts are 0, matching the `*` in the text signature: no option is positional and none is
  // required.
  if (!bind_arguments({Class::names[0], kMoleculeKeywords, 0, 0}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  // Omitted options keep the defaults of this record. The defaults shown in the text signature
  // further down are a separate copy and have to be kept in step with it.
  bio::BioMoleculeParams params{};
  if (!store_keyword_flag(given[0], "sanitize", params.sanitize)) return nullptr;
  if (!store_keyword_flag(given[1], "remove_hs", params.remove_hs)) return nullptr;
  if (given[2] != nullptr) {
    const auto flavor = to_u32(given[2]);
    if (!flavor) {
      note_argument("flavor");
      return nullptr;
    }
    params.flavor = *flavor;
  }
  if (!store_keyword_flag(given[3], "proximity_bonding", params.proximity_bonding)) return nullptr;
  return convert_structure(self, params);
}

template <class Class>
PyObject* to_molecule_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  SharedBorrow borrow(self, Class::cell().description());
  if (!borrow.ok()) return nullptr;
  PyObject* given[1] = {};
  if (!bind_arguments({Class::names[1], kMoleculeParams, 1, 1}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  PyObject* params = downcast_argument(given[0], bio_molecule_params_cell(), "params");
  if (params == nullptr) return nullptr;
  // A second borrow, now of the options object, covers the copying of its record below. On failure
  // the note names `params`, which tells this error apart from a failed borrow of `self`.
  SharedBorrow params_borrow(params, bio_molecule_params_cell().description());
  if (!params_borrow.ok()) {
    note_argument("params");
    return nullptr;
  }
  // The options are copied into a local record, so the conversion works on values of its own and
  // not on the Python object's.
  const bio::BioMoleculeParams record = parameter_record<bio::BioMoleculeParams>(params);
  return convert_structure(self, record);
}

#define TARVEX_MOLECULE_DOC \
  "Convert the selected BIO atoms and positions into a new Molecule using the conversion options."

// Separate from the BioStructure method because the borrow must be described by Protein's own
// cell; the value behind it is reached through the same StructureHandle.
PyObject* protein_input_format(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, protein_cell().description());
  if (!borrow.ok()) return nullptr;
  return bio_input_format_name(*instance_value<StructureHandle>(self)).release();
}

// Expands to two table rows without a trailing comma or terminator, so each table below adds its
// own rows and the all-null end entry.
#define TARVEX_MOLECULE_METHODS(Class)                                                                         \
  {"to_molecule", TARVEX_FASTCALL(to_molecule<Class>),                                                        \
   "to_molecule($self, *, sanitize=True, remove_hs=True, flavor=0, proximity_bonding=True)\n--\n\n"           \
   TARVEX_MOLECULE_DOC},                                                                                       \
  {"to_molecule_with_params", TARVEX_FASTCALL(to_molecule_with_params<Class>),                               \
   "to_molecule_with_params($self, params)\n--\n\n" TARVEX_MOLECULE_DOC " Uses the supplied configuration object."}

PyMethodDef kMoleculeMethods[] = {
    TARVEX_MOLECULE_METHODS(StructureClass),
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef kProteinConversionMethods[] = {
    TARVEX_MOLECULE_METHODS(ProteinClass),
    {"input_format", TARVEX_NOARGS(protein_input_format),
     "input_format($self)\n--\n\nDetected/declared structural input format."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// The tables have static storage, which CPython needs: method descriptors keep pointing into the
// table and do not copy it.
PyMethodDef* bio_structure_molecule_methods() { return kMoleculeMethods; }
PyMethodDef* protein_conversion_methods() { return kProteinConversionMethods; }

}  // namespace tarvex::py
