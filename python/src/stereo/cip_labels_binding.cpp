// CIP labels from Python: the parameter class CipLabelOptions and the
// Molecule methods that assign CIP descriptors (new molecule or in place)
// and tell whether a complete labelling run marked the molecule; and the
// tetrahedral centres in canonical form (tetrahedral_stereo).
#include <algorithm>
#include <optional>
#include <vector>
#include <string>

#include "ops/ops.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/ops/molecule_frames.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/stereo/cip_labels_binding.hpp"

namespace tarvex::py {
namespace {

using CipRecord = ops::CipLabelOptions;

constexpr const char* kCipClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// None, or a sequence (not a str) of unsigned 64-bit indices, kept as given.
template <std::optional<std::vector<std::uint64_t>> CipRecord::*Member>
bool store_cip_indices(PyObject* value, CipRecord& record) {
  // None empties the optional, which is distinct from storing a list with no entries.
  if (value == Py_None) {
    (record.*Member).reset();
    return true;
  }
  // The conversion finishes before the record is touched, so a value that fails to convert leaves
  // the previous setting in place, as the class documentation promises.
  auto converted = to_u64_list(value);
  if (!converted) return false;
  record.*Member = std::move(*converted);
  return true;
}

// The test is on the optional's presence, not on the list's length: a stored empty list reads back
// as an empty list, and None comes back only when the field is unset.
template <std::optional<std::vector<std::uint64_t>> CipRecord::*Member>
Ref load_cip_indices(const CipRecord& record) {
  const auto& list = record.*Member;
  return list ? u64_list_object(*list) : Ref::borrow(Py_None);
}

// Describes the Python class to ParameterClassBinding: the record type it wraps and, through
// declaration(), its fields, documentation and name. A field added here also needs its default in
// the signature text, which is written by hand.
struct CipLabelOptionsSpec {
  using Record = CipRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<R> fields[] = {
        {"atoms", "Atom indices to label, or None to consider all atoms.",
         &store_cip_indices<&R::atoms>, &load_cip_indices<&R::atoms>},
        {"bonds", "Bond indices to label, or None to consider all bonds.",
         &store_cip_indices<&R::bonds>, &load_cip_indices<&R::bonds>},
        u32_field<R, &R::max_recursive_iterations>(
            "max_recursive_iterations",
            "Maximum recursive CIP ranking iterations; zero removes the user-specified iteration "
            "limit."),
    };
    // Static because the declaration below receives a raw pointer into this string's buffer; a
    // local string would leave that pointer dangling once the function returned.
    static const std::string doc =
        std::string("CipLabelOptions(*, atoms=None, bonds=None, max_recursive_iterations=0)\n--\n\n"
                    "Writable configuration for CIP stereochemical label assignment.") +
        kCipClosing;
    static const ParameterClass<R> declaration{"CipLabelOptions", doc.c_str(), fields, 0};
    return declaration;
  }
};
using CipLabelOptionsBinding = ParameterClassBinding<CipLabelOptionsSpec>;

// Gives the binding's reader a plain function address, which the two methods taking options pass
// as a template argument to their call helpers.
std::optional<CipRecord> cip_options_argument(PyObject* object, const char* argument) {
  return CipLabelOptionsBinding::read_argument(object, argument);
}

// Labelling may run long: where Ctrl-C may stop the call, it ends the run
// with the labels found so far (and the interruption line on standard
// error), as the labeller's own interrupt does.
PyObject* with_cip_labels(PyObject* self, PyObject*) {
  return new_value(self, [](const ops::Molecule& m) {
    // A named local, so it lives until the labelling has returned; an unnamed temporary would be
    // destroyed before the work began.
    const InterruptibleCall call;
    return ops::with_cip_labels_op(m);
  });
}
PyObject* assign_cip_labels_(PyObject* self, PyObject*) {
  return in_place(self, [](ops::Molecule& m) {
    const InterruptibleCall call;
    return ops::assign_cip_labels_in_place_op(m);
  });
}
PyObject* with_cip_labels_with_options(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                       PyObject* kw) {
  // The helper reads the single argument through cip_options_argument and hands the lambda a
  // finished record, so the labelling code never handles the Python object. The trailing "options"
  // is the argument's name.
  return new_value_with_params<CipRecord, &cip_options_argument>(
      "Molecule.with_cip_labels_with_options", self, args, n, kw,
      [](const ops::Molecule& m, const CipRecord& o) {
        const InterruptibleCall call;
        return ops::with_cip_labels_op(m, o);
      },
      "options");
}
PyObject* assign_cip_labels_with_options_(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                          PyObject* kw) {
  // Same argument handling as the variant that returns a new molecule, but the lambda gets a
  // mutable molecule and changes it directly.
  return in_place_with_params<CipRecord, &cip_options_argument>(
      "Molecule.assign_cip_labels_with_options_", self, args, n, kw,
      [](ops::Molecule& m, const CipRecord& o) {
        const InterruptibleCall call;
        return ops::assign_cip_labels_in_place_op(m, o);
      },
      "options");
}

// True only when "_CIPComputed" is listed as computed and holds Bool true.
PyObject* cip_computed(PyObject* self, PyObject*) {
  // Held until the function returns, because the properties reference and the value pointer below
  // both point into the molecule.
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const model::MoleculeProperties& properties = molecule_value(self).properties();
  // The lookup has three outcomes: an error, which is raised; not listed, which answers False; and
  // listed, where the stored value decides.
  auto listed = properties.is_prop_computed("_CIPComputed");
  if (!listed) {
    raise_library_error(listed.error());
    return nullptr;
  }
  if (!*listed) Py_RETURN_FALSE;
  const model::PropertyValue* value = properties.prop("_CIPComputed");
  // Being listed does not guarantee a stored value, so a missing one answers False before the
  // pointer is used.
  if (value == nullptr) Py_RETURN_FALSE;
  const bool* flag = value->if_bool();
  // A value of another kind is an error rather than False: an integer 1 stored under this name
  // raises a PropertyValueError giving the expected Bool and the kind found, and is not read as
  // true.
  if (flag == nullptr) {
    raise_library_error(model::PropertyValueError(model::PropertyValueKind::Bool, value->kind()));
    return nullptr;
  }
  return to_python(*flag).release();
}

// The implicit hydrogen counts of the molecule's valence cache, or none.
std::vector<std::int32_t> cached_implicit_hydrogens(const ops::Molecule& molecule) {
  const ops::DerivedCache& derived = molecule.derived();
  std::vector<std::int32_t> counts;
  // Both tests are needed: the 0x04 bit tells whether the cached valences may be used, and the
  // pointer must be set before it is followed. If either fails the result is empty, and nothing is
  // computed here to fill it.
  if ((derived.validity & 0x04) == 0 || !derived.valence_cache) return counts;
  for (std::uint32_t count : derived.valence_cache->implicit_hydrogens) {
    // Clamped to the largest signed 32-bit value before the cast, so a count such as 0x80000000
    // becomes 2147483647 instead of turning negative.
    counts.push_back(static_cast<std::int32_t>(std::min<std::uint32_t>(count, 0x7fffffff)));
  }
  return counts;
}

// Shared by tetrahedral_stereo and perceive_stereochemistry. An empty result is ambiguous, so
// callers must test `ok`: false means the borrow failed, while true with no records means no
// centres were found. The borrow ends on return, so callers build their Python objects without
// holding it.
std::vector<core::cip::TetrahedralStereoRecord> molecule_tetrahedral_records(PyObject* self,
                                                                             bool& ok) {
  SharedBorrow borrow(self, molecule_cell().description());
  ok = borrow.ok();
  if (!ok) return {};
  const ops::Molecule& molecule = molecule_value(self);
  return core::cip::tetrahedral_stereo_records(molecule.topology(),
                                               cached_implicit_hydrogens(molecule));
}

// The centres as TetrahedralStereo(center, ligands) named tuples, a ligand
// being an atom index or None for a hydrogen that is not a graph atom.
PyObject* tetrahedral_stereo(PyObject* self, PyObject*) {
  bool ok = false;
  const auto records = molecule_tetrahedral_records(self, ok);
  if (!ok) return nullptr;
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  // Imported on each call, even when there are no records; once the module is loaded, Python
  // answers this from its table of imported modules.
  Ref module = Ref::steal(PyImport_ImportModule("tarvex"));
  if (!module) return nullptr;
  for (const core::cip::TetrahedralStereoRecord& record : records) {
    Ref center = to_python(record.center);
    // A list made with a length starts with null slots, so all four must be filled before other
    // Python code sees it. Leaving early is fine, since releasing a partly filled list skips the
    // null slots.
    Ref ligands = Ref::steal(PyList_New(4));
    if (!center || !ligands) return nullptr;
    for (Py_ssize_t i = 0; i < 4; ++i) {
      // A ligand at index 0 is still an atom, as the test is on the optional's presence and not on
      // the index.
      Ref ligand = record.ligands[i] ? to_python(*record.ligands[i]) : Ref::borrow(Py_None);
      if (!ligand) return nullptr;
      // This macro takes over the reference, hence release(); keeping ownership in `ligand` as
      // well would drop the same reference twice.
      PyList_SET_ITEM(ligands.get(), i, ligand.release());
    }
    Ref type = Ref::steal(PyObject_GetAttrString(module.get(), "TetrahedralStereo"));
    if (!type) return nullptr;
    // The null pointer ends the argument list. The call and PyList_Append take their own
    // references, so the Ref objects of this pass can release theirs when it ends.
    Ref tuple = Ref::steal(PyObject_CallFunctionObjArgs(type.get(), center.get(), ligands.get(), nullptr));
    if (!tuple || PyList_Append(list.get(), tuple.get()) < 0) return nullptr;
  }
  return list.release();
}

PyObject* perceive_stereochemistry(PyObject* self, PyObject*) {
  bool ok = false;
  (void)molecule_tetrahedral_records(self, ok);
  // The records are dropped, so a failed borrow is the only failure reported from here.
  if (!ok) return nullptr;
  Py_RETURN_NONE;
}

// (atom index, label) pairs of the potential tetrahedral centres; the
// unspecified ones too with `include_unassigned`.
PyObject* find_chiral_centers(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  static const char* const kNames[] = {"include_unassigned"};
  PyObject* bound[1] = {nullptr};
  // One name and no required argument: when the caller omits it, bound[0] stays null and the
  // default of false below applies.
  if (!bind_arguments({"Molecule.find_chiral_centers", kNames, 1, 0}, args, nargs, kwnames,
                      {bound, 1})) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  bool include_unassigned = false;
  if (bound[0] != nullptr) {
    auto flag = to_flag(bound[0]);
    if (!flag) {
      // Adds the argument's name to the error the failed conversion has already set.
      note_argument("include_unassigned");
      return nullptr;
    }
    include_unassigned = *flag;
  }
  auto centres = ops::find_chiral_centers(molecule_value(self), include_unassigned);
  if (!centres) {
    raise_library_error(centres.error());
    return nullptr;
  }
  Ref list = Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& [atom, label] : *centres) {
    Ref index = to_python(atom);
    // The length is passed explicitly, so the label need not end in a null byte; its bytes must be
    // valid UTF-8 or the string is not created.
    Ref text = Ref::steal(PyUnicode_FromStringAndSize(label.data(), static_cast<Py_ssize_t>(label.size())));
    if (!index || !text) return nullptr;
    // PyTuple_Pack takes its own references, so `index` and `text` still release theirs at the end
    // of the pass.
    Ref pair = Ref::steal(PyTuple_Pack(2, index.get(), text.get()));
    if (!pair || PyList_Append(list.get(), pair.get()) < 0) return nullptr;
  }
  return list.release();
}

// `name` and `args` must be string literals, because they are joined to the neighbouring text at
// compile time. Python splits the docstring at the "--" line and takes the part before it as the
// signature, so that layout must be kept.
#define TARVEX_CIP_NEW_DOC(name, args)                                                     \
  name "(" args ")\n--\n\nApply to a new molecule and return the result: assign CIP "       \
       "stereochemical descriptors. The source molecule is unchanged."
#define TARVEX_CIP_IN_PLACE_DOC(name, args)                                                \
  name "(" args ")\n--\n\nIn place, assign CIP stereochemical descriptors. Copy-on-write " \
       "isolates other molecule values; errors do not commit partial changes."

// There is no null row at the end, because molecule_cip_methods returns the table as a span that
// carries its length.
const PyMethodDef kCipMethods[] = {
    {"with_cip_labels", TARVEX_NOARGS(with_cip_labels),
     TARVEX_CIP_NEW_DOC("with_cip_labels", "$self")},
    {"with_cip_labels_with_options", TARVEX_FASTCALL(with_cip_labels_with_options),
     TARVEX_CIP_NEW_DOC("with_cip_labels_with_options", "$self, options")},
    {"assign_cip_labels_", TARVEX_NOARGS(assign_cip_labels_),
     TARVEX_CIP_IN_PLACE_DOC("assign_cip_labels_", "$self")},
    {"assign_cip_labels_with_options_", TARVEX_FASTCALL(assign_cip_labels_with_options_),
     TARVEX_CIP_IN_PLACE_DOC("assign_cip_labels_with_options_", "$self, options")},
    {"find_chiral_centers", TARVEX_FASTCALL(find_chiral_centers),
     "find_chiral_centers($self, include_unassigned=False)\n--\n\nReturn atom indices and assigned or "
     "unspecified stereocenter labels using the selected options."},
    {"tetrahedral_stereo", TARVEX_NOARGS(tetrahedral_stereo),
     "tetrahedral_stereo($self)\n--\n\nReturn tetrahedral stereochemical information for the current "
     "molecule."},
    {"perceive_stereochemistry", TARVEX_NOARGS(perceive_stereochemistry),
     "perceive_stereochemistry($self)\n--\n\nRun the tetrahedral stereo perception of "
     "tetrahedral_stereo and return None; the molecule is unchanged."},
    {"cip_computed", TARVEX_NOARGS(cip_computed),
     "cip_computed($self)\n--\n\nReturn whether the molecule carries the CIP-computed marker."},
};

}  // namespace

ClassTypeCell& cip_label_options_cell() { return CipLabelOptionsBinding::cell(); }

std::span<const PyMethodDef> molecule_cip_methods() { return kCipMethods; }

}  // namespace tarvex::py

#undef TARVEX_CIP_NEW_DOC
#undef TARVEX_CIP_IN_PLACE_DOC
