// AddHsParams and RemoveHsParams: plain records of the hydrogen methods.
#include <string>

#include "python/src/ops/chemistry_params.hpp"
#include "python/src/machinery/parameter_class.hpp"

namespace tarvex::py {
namespace {

// Describes the two hydrogen parameter records to the shared parameter-class machinery, so that
// Python can build them and C++ can read them back. Each Spec names its record and returns one
// declaration made of a field table and a docstring, and ParameterClassBinding derives the type
// cell and the argument reader from it. The functions at the end forward to those bindings,
// because the bindings themselves are local to this file. Most fields are plain flags;
// only_on_atoms alone needs its own store and load functions.
constexpr const char* kHydrogenClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

// None, or an owned copy of a sequence of atom indices (order, duplicates
// and range as given: the operation checks them against the molecule).
bool store_only_on_atoms(PyObject* value, AddHsRecord& record) {
  // None empties the optional, which is not the same as an empty sequence: that one is stored as a
  // present list with no indices, and load_only_on_atoms gives it back as a list rather than None.
  if (value == Py_None) {
    record.only_on_atoms.reset();
    return true;
  }
  // The whole sequence is converted into a separate list before the record is touched, so an
  // element that fails to convert leaves the earlier value in place.
  auto atoms = to_u64_list(value);
  if (!atoms) return false;
  record.only_on_atoms = std::move(*atoms);
  return true;
}

Ref load_only_on_atoms(const AddHsRecord& record) {
  // The test is on the optional, not on the length of the list, so a stored empty list takes the
  // other branch.
  if (!record.only_on_atoms) return Ref::borrow(Py_None);
  return u64_list_object(*record.only_on_atoms);
}

// Record and declaration() are the two names this Spec supplies to ParameterClassBinding, so
// renaming either one breaks the binding.
struct AddHsSpec {
  using Record = AddHsRecord;
  // Built on the first call and reused afterward. The three statics are initialized in the order
  // written, which matters because the declaration keeps pointers into the two before it.
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        flag_field<Record, &Record::explicit_only>(
            "explicit_only",
            "Whether only atom-stored explicit hydrogens are expanded into graph vertices."),
        flag_field<Record, &Record::add_coords>(
            "add_coords",
            "Whether coordinates for newly added hydrogens are generated from stored conformers."),
        flag_field<Record, &Record::add_residue_info>(
            "add_residue_info", "Whether added hydrogens inherit suitable residue metadata."),
        flag_field<Record, &Record::skip_queries>(
            "skip_queries", "Whether query atoms are excluded from hydrogen addition."),
        {"only_on_atoms", "Optional atom indices restricting hydrogen addition.",
         &store_only_on_atoms, &load_only_on_atoms},
    };
    // The first literal is wrapped in std::string because two character pointers cannot be added.
    // The signature in it is plain text: a changed default in the record or a new field has to be
    // repeated here by hand.
    static const std::string doc =
        std::string(
            "AddHsParams(*, explicit_only=False, add_coords=False, add_residue_info=False, "
            "skip_queries=False, only_on_atoms=None)\n--\n\n"
            "Writable configuration for explicit hydrogen addition.") +
        kHydrogenClosing;
    // The declaration takes doc.c_str(), a pointer into the string above, so that string must be
    // static too; a local one would leave the pointer dangling after the return.
    static const ParameterClass<Record> declaration{"AddHsParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using AddHsBinding = ParameterClassBinding<AddHsSpec>;

// Same shape as AddHsSpec, but with flags only, so no store or load function is needed.
struct RemoveHsSpec {
  using Record = RemoveHsRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<Record> fields[] = {
        flag_field<R, &R::remove_degree_zero>(
            "remove_degree_zero", "Whether isolated hydrogen atoms are eligible for removal."),
        flag_field<R, &R::remove_higher_degrees>(
            "remove_higher_degrees",
            "Whether hydrogen atoms bonded to more than one atom are eligible for removal."),
        flag_field<R, &R::remove_only_h_neighbors>(
            "remove_only_h_neighbors",
            "Whether hydrogens attached only to other hydrogens are eligible for removal."),
        flag_field<R, &R::remove_isotopes>(
            "remove_isotopes", "Whether isotope-labeled hydrogen atoms are eligible for removal."),
        flag_field<R, &R::remove_and_track_isotopes>(
            "remove_and_track_isotopes",
            "Whether removed isotope-labeled hydrogens are tracked for later restoration."),
        flag_field<R, &R::remove_dummy_neighbors>(
            "remove_dummy_neighbors",
            "Whether hydrogens attached to dummy atoms are eligible for removal."),
        flag_field<R, &R::remove_defining_bond_stereo>(
            "remove_defining_bond_stereo",
            "Whether hydrogens needed to define bond stereochemistry may be removed."),
        flag_field<R, &R::remove_with_wedged_bond>(
            "remove_with_wedged_bond",
            "Whether hydrogens attached by wedge-marked bonds may be removed."),
        flag_field<R, &R::remove_with_query>(
            "remove_with_query", "Whether query-bearing hydrogen atoms may be removed."),
        flag_field<R, &R::remove_mapped>("remove_mapped",
                                         "Whether atom-mapped hydrogen atoms may be removed."),
        flag_field<R, &R::remove_in_sgroups>(
            "remove_in_sgroups",
            "Whether hydrogen atoms referenced by substance groups may be removed."),
        flag_field<R, &R::show_warnings>("show_warnings",
                                         "Whether hydrogen-removal warnings are emitted."),
        flag_field<R, &R::remove_nonimplicit>(
            "remove_nonimplicit",
            "Whether hydrogens not originating from implicit hydrogen expansion may be removed."),
        flag_field<R, &R::update_explicit_count>(
            "update_explicit_count",
            "Whether parent-atom explicit hydrogen counts are updated after removal."),
        flag_field<R, &R::remove_hydrides>(
            "remove_hydrides", "Whether negatively charged hydrogen atoms may be removed."),
        flag_field<R, &R::remove_nontetrahedral_neighbors>(
            "remove_nontetrahedral_neighbors",
            "Whether hydrogens defining non-tetrahedral stereochemistry may be removed."),
        flag_field<R, &R::sanitize>("sanitize",
                                    "Whether the molecule is sanitized after hydrogen removal."),
    };
    // Lists the flags in the order of the table above. Six of them are documented as True:
    // remove_with_wedged_bond, remove_mapped, remove_in_sgroups, show_warnings, remove_nonimplicit
    // and sanitize.
    static const std::string doc =
        std::string(
            "RemoveHsParams(*, remove_degree_zero=False, remove_higher_degrees=False, "
            "remove_only_h_neighbors=False, remove_isotopes=False, "
            "remove_and_track_isotopes=False, "
            "remove_dummy_neighbors=False, remove_defining_bond_stereo=False, "
            "remove_with_wedged_bond=True, remove_with_query=False, remove_mapped=True, "
            "remove_in_sgroups=True, show_warnings=True, remove_nonimplicit=True, "
            "update_explicit_count=False, remove_hydrides=False, "
            "remove_nontetrahedral_neighbors=False, sanitize=True)\n--\n\n"
            "Writable configuration for explicit hydrogen removal.") +
        kHydrogenClosing;
    static const ParameterClass<Record> declaration{"RemoveHsParams", doc.c_str(), fields, 0};
    return declaration;
  }
};
using RemoveHsBinding = ParameterClassBinding<RemoveHsSpec>;

}  // namespace

// The bindings have internal linkage, so other files reach the type cells through these two
// functions.
ClassTypeCell& add_hs_params_cell() { return AddHsBinding::cell(); }
ClassTypeCell& remove_hs_params_cell() { return RemoveHsBinding::cell(); }

// Returns the record by value, or an empty optional on failure. The signature has to stay as it
// is, since the function's address is passed as the Read template argument of the `_with_params`
// frames.
std::optional<AddHsRecord> add_hs_params_argument(PyObject* object, const char* argument) {
  return AddHsBinding::read_argument(object, argument);
}
std::optional<RemoveHsRecord> remove_hs_params_argument(PyObject* object, const char* argument) {
  return RemoveHsBinding::read_argument(object, argument);
}

}  // namespace tarvex::py
