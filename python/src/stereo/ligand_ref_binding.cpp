// LigandRef, one ligand of a tetrahedral stereocentre: a graph atom by its
// index, or a hydrogen that is not an atom of the graph.
#include <cstdint>
#include <optional>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/stereo/cip_labels_binding.hpp"

namespace tarvex::py {
namespace {

// The atom index; nothing for the implicit hydrogen.
using LigandRefValue = std::optional<std::uint64_t>;

const char* const kLigandRefNames[] = {"atom"};

// Omitting the argument and passing None both leave the value empty, which stands for the implicit
// hydrogen. LigandRef(0) is different: it holds atom index 0.
PyObject* ligand_ref_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* given[1] = {};
  if (!bind_arguments({"LigandRef", kLigandRefNames, 1, 0}, args, kwargs, given)) return nullptr;
  LigandRefValue value;
  if (given[0] != nullptr && given[0] != Py_None) {
    value = to_u64(given[0]);
    // A failed conversion also yields an empty optional, so it must be caught here; otherwise a
    // bad argument would create an implicit hydrogen reference.
    if (!value) {
      note_argument("atom");
      return nullptr;
    }
  }
  return create_instance(type, value).release();
}

PyObject* ligand_ref_atom(PyObject* self, void*) {
  const LigandRefValue& value = instance_value<LigandRefValue>(self);
  // A getter must return an owned reference, so None is given a new one as well.
  return value ? to_python(*value).release() : Py_NewRef(Py_None);
}

PyObject* ligand_ref_is_implicit_hydrogen(PyObject* self, void*) {
  return to_python(!instance_value<LigandRefValue>(self).has_value()).release();
}

// The null setters make both attributes read-only, matching the immutable instance layout below.
// The all-null row ends the table.
PyGetSetDef kLigandRefGetSets[] = {
    {"atom", TARVEX_GETTER(ligand_ref_atom), nullptr,
     "The ligand atom index; None when the reference denotes an implicit hydrogen.", nullptr},
    {"is_implicit_hydrogen", TARVEX_GETTER(ligand_ref_is_implicit_hydrogen),
     nullptr, "Whether the reference denotes an implicit hydrogen.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot kLigandRefSlots[] = {{Py_tp_new, TARVEX_SLOT(ligand_ref_new)}, {0, nullptr}};

// Built when this namespace's variables are initialised, so ligand_ref_cell() must not be called
// before then.
const ClassDescription kLigandRefClass = [] {
  ClassItems declared;
  declared.getsets = kLigandRefGetSets;
  declared.slots = kLigandRefSlots;
  return ClassDescription{
      "LigandRef", "tarvex",
      "LigandRef(atom=None)\n--\n\nStereochemical ligand reference identifying a graph atom or an implicit hydrogen.",
      instance_layout<LigandRefValue, InstanceKind::immutable>(), false, declared, ClassItems{}};
}();

}  // namespace

// The cell is created on the first call, and every later call returns that same one.
ClassTypeCell& ligand_ref_cell() {
  static ClassTypeCell cell(kLigandRefClass);
  return cell;
}

}  // namespace tarvex::py
