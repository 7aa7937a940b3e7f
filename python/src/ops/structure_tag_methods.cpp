// Chiral tags from stored 3D structure: the parameter class
// StructureTagParams and the four Molecule methods that assign tags from a
// conformer (new molecule or in place, with or without parameters).
#include <string>

#include "ops/ops.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/ops/chemistry_params.hpp"
#include "python/src/ops/molecule_frames.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

using TagRecord = ops::StructureTagParams;

// Tells ParameterClassBinding which C++ record the Python class wraps and how its fields are
// declared. The binding made from it supplies both the type cell and the argument reader used
// below.
struct StructureTagParamsSpec {
  using Record = TagRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Static like the declaration built from it, so both live to the end of the program. They are
    // created on the first call, and later calls return the same declaration.
    static const ParameterField<R> fields[] = {
        i32_field<R, &R::conformer_id>("conformer_id",
                                       "Stored 3D conformer identifier used by this operation; not "
                                       "its position in the conformer list."),
        flag_field<R, &R::replace_existing_tags>(
            "replace_existing_tags",
            "Whether existing chiral tags may be replaced by structure-derived tags."),
    };
    static const ParameterClass<R> declaration{
        "StructureTagParams",
        "StructureTagParams(*, conformer_id=..., replace_existing_tags=True)\n--\n\n"
        "Writable configuration for chiral-tag assignment from stored coordinates.\n\n"
        "Set fields in the constructor or assign them afterward. Omitted values use the\n"
        "documented constructor defaults; invalid assignments leave the previous value unchanged.",
        fields,
        0};
    return declaration;
  }
};
using StructureTagBinding = ParameterClassBinding<StructureTagParamsSpec>;

// A plain function around the binding's reader, because new_value_with_params and
// in_place_with_params take the reader as a template argument by address.
std::optional<TagRecord> tag_params_argument(PyObject* object, const char* argument) {
  return StructureTagBinding::read_argument(object, argument);
}

// The callback receives a const molecule and yields a new one, so this path cannot write to the
// source.
PyObject* with_tags(PyObject* self, PyObject*) {
  return new_value(self, [](const ops::Molecule& m) { return ops::with_chiral_tags_from_structure_op(m); });
}
// The callback gets a mutable reference here and the library changes the molecule held by the
// Python object itself.
PyObject* assign_tags(PyObject* self, PyObject*) {
  return in_place(self, [](ops::Molecule& m) {
    return ops::assign_chiral_tags_from_structure_in_place_op(m);
  });
}
// The helper does the argument work: it takes the qualified method name, reads the one settings
// argument through tag_params_argument and passes the resulting record to the callback.
PyObject* with_tags_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {
  return new_value_with_params<TagRecord, &tag_params_argument>(
      "Molecule.with_chiral_tags_from_structure_with_params", self, args, n, kw,
      [](const ops::Molecule& m, const TagRecord& p) {
        // Same library function as in with_tags; the extra record selects the overload that does
        // not use the default settings.
        return ops::with_chiral_tags_from_structure_op(m, p);
      });
}
PyObject* assign_tags_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                  PyObject* kw) {
  // Combines the settings reader of the method above with the in-place treatment of assign_tags.
  // The trailing underscore in the name belongs to the Python method name and must match the table
  // below.
  return in_place_with_params<TagRecord, &tag_params_argument>(
      "Molecule.assign_chiral_tags_from_structure_with_params_", self, args, n, kw,
      [](ops::Molecule& m, const TagRecord& p) {
        return ops::assign_chiral_tags_from_structure_in_place_op(m, p);
      });
}

// The doc macros join adjacent string literals, so both arguments have to be literals. The part
// before the dashes is the signature line that Python tools read.
#define TARVEX_TAGS_NEW_DOC(name, args)                                                       \
  name "(" args ")\n--\n\nApply to a new molecule and return the result: assign atom chiral " \
       "tags from the selected stored conformer. The source molecule is unchanged."
#define TARVEX_TAGS_IN_PLACE_DOC(name, args)                                                   \
  name "(" args ")\n--\n\nIn place, assign atom chiral tags from the selected stored "        \
       "conformer. Copy-on-write isolates other molecule values; errors do not commit partial " \
       "changes."

// Names ending in an underscore change the molecule in place; the two with_ names return a new
// one. The plain forms take no arguments, so they use the no-argument wrapper and have no keyword
// handling.
const PyMethodDef kStructureTagMethods[] = {
    {"with_chiral_tags_from_structure", TARVEX_NOARGS(with_tags),
     TARVEX_TAGS_NEW_DOC("with_chiral_tags_from_structure", "$self")},
    {"with_chiral_tags_from_structure_with_params", TARVEX_FASTCALL(with_tags_with_params),
     TARVEX_TAGS_NEW_DOC("with_chiral_tags_from_structure_with_params", "$self, params")},
    {"assign_chiral_tags_from_structure_", TARVEX_NOARGS(assign_tags),
     TARVEX_TAGS_IN_PLACE_DOC("assign_chiral_tags_from_structure_", "$self")},
    {"assign_chiral_tags_from_structure_with_params_", TARVEX_FASTCALL(assign_tags_with_params),
     TARVEX_TAGS_IN_PLACE_DOC("assign_chiral_tags_from_structure_with_params_", "$self, params")},
};

#undef TARVEX_TAGS_NEW_DOC
#undef TARVEX_TAGS_IN_PLACE_DOC

}  // namespace

// The cell is owned by the binding; this function gives the registration table an ordinary address
// to store.
ClassTypeCell& structure_tag_params_cell() { return StructureTagBinding::cell(); }

std::span<const PyMethodDef> molecule_structure_tag_methods() { return kStructureTagMethods; }

}  // namespace tarvex::py
