/*
 * Lists in constant tables what the potential stereo, CIP label options and stereo query groups
 * add to the Python module, and how the library's stereo errors map to exceptions. A class row
 * holds only the address of a cell function and an action row the address of a function that
 * receives the module, so building the tables creates no Python object. The accessors hand the
 * tables out as views, which stay valid because the arrays are static. TetrahedralStereo has no
 * cell: its action makes it by calling collections.namedtuple when it is run.
 */
#include "python/src/stereo/stereo_registration.hpp"

#include "python/src/machinery/python_enums.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/stereo/cip_labels_binding.hpp"

namespace tarvex::py {
namespace {

// A named tuple made anew for every module object.
int add_tetrahedral_stereo(PyObject* module) {
  Ref keywords = Ref::steal(PyDict_New());
  if (!keywords) return -1;
  Ref module_name = name_string("tarvex");
  if (!module_name) return -1;
  // namedtuple would otherwise take __module__ from the calling Python frame, which is not this
  // module when the call comes from C++. Pickling finds the class through that name.
  if (set_item(keywords.get(), "module", module_name.get()) < 0) return -1;
  Ref collections = Ref::steal(PyImport_ImportModule("collections"));
  if (!collections) return -1;
  Ref namedtuple = get_attribute(collections.get(), "namedtuple");
  if (!namedtuple) return -1;
  Ref center = name_string("center");
  Ref ligands = name_string("ligands");
  // Both names are checked before the list exists, so no null is ever placed in it.
  if (!center || !ligands) return -1;
  Ref fields = Ref::steal(PyList_New(2));
  if (!fields) return -1;
  // The list takes over each reference, hence release(). The order here is the field order: index
  // 0 of a tuple is center, index 1 is ligands.
  PyList_SET_ITEM(fields.get(), 0, center.release());
  PyList_SET_ITEM(fields.get(), 1, ligands.release());
  Ref type = call_with_keywords(namedtuple.get(), "TetrahedralStereo", fields.get(), keywords.get());
  if (!type) return -1;
  return add_named_object(module, "TetrahedralStereo", type.get());
}

// The cells are passed as function addresses and not called here, so each type can be made when
// its row is processed. The enums come from an action because one function adds them together.
constexpr RegistrationItem kPotentialStereoRows[] = {
    exception_item("PotentialStereoError"),
    class_item("PotentialStereoParams", &potential_stereo_params_cell),
    class_item("PotentialStereoCenter", &potential_stereo_center_cell),
    class_item("PotentialStereoInfo", &potential_stereo_info_cell),
    class_item("RingStereoRelation", &ring_stereo_relation_cell),
    class_item("PotentialStereoResult", &potential_stereo_result_cell),
    action(&add_potential_stereo_enums),
};

constexpr RegistrationItem kCipLabelOptionsRows[] = {
    class_item("CipLabelOptions", &cip_label_options_cell),
};

// TetrahedralStereo goes through an action and not a class row, since it is an ordinary Python
// class without a ClassTypeCell.
constexpr RegistrationItem kStereoQueryRows[] = {
    class_item("LigandRef", &ligand_ref_cell),
    exception_item("StereoReadError"),
    action(&add_tetrahedral_stereo),
};

}  // namespace

RegistrationRows potential_stereo_rows() { return kPotentialStereoRows; }
RegistrationRows stereo_query_rows() { return kStereoQueryRows; }
RegistrationRows cip_label_options_rows() { return kCipLabelOptionsRows; }

// ---- exception-table rows: which exception each library error type of this
// folder becomes (attribute rules as in exceptions/exceptions_convert.hpp) ----

namespace {

using enum convert::Arrangement;
using enum convert::CauseRule;
using convert::ConverterSpec;
using convert::VariantRule;
using convert::kNoRules;

constexpr VariantRule kPotentialStereo[] = {
    {"InvalidPropertyKind", "atom property property_kind"},
    {"InvalidRingStereoReference", "atom value"},
    {"EmptyRingStereoReferences", "atom"},
    {"InvalidValence", "field actual atom_count"},
    {"InvalidValenceValue", "field atom value"},
    {"AtomOutOfRange", "atom atom_count"},
    {"InvalidRingInfo", "reason row value limit"},
    {"InvalidAtomDegree", "atom degree"},
    {"InvalidBondDegree", "bond endpoint degree"},
    {"InvalidStereoReferences", "bond reason"},
    {"UnsupportedBondOrder", "bond order:BondOrder"},
    {"InvalidChiralPermutation", "atom permutation"},
    {"AtropisomerDependencyUnavailable", "bond"},
    {"RefinementDidNotConverge", "iterations"},
};

constexpr VariantRule kStereoRead[] = {
    {"PotentialStereo", "", kDirect},
    {"PropertyString", "", kDirect},
};

constexpr ConverterSpec kStereoExceptionRows[] = {
    {"StereoError", "StereoError", "", kMessageAndCause, true, kNoRules},
    {"PotentialStereoError", "PotentialStereoError", "stereo", kSharedFirst, false,
     kPotentialStereo},
    {"StereoReadError", "StereoReadError", "stereo", kSharedFirst, false, kStereoRead},
};

}  // namespace

ConverterRows stereo_exception_rows() { return kStereoExceptionRows; }

}  // namespace tarvex::py
