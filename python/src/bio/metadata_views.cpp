// BioStructure's accessors outside the hierarchy: the metadata record
// (BioMetadata, a copy; its classes are in metadata_records.cpp), the
// source-state record (BioStructureSourceState, a copy), its shortcuts
// (resolution, ter_status, has_origx, origx, ncs_oper_identity_id) and the
// crystal view
// (BioCrystalInfo, a share of the structure value, with its cell and
// space-group number). None of them changes the structure or fails but by
// the borrow check or a failed allocation.
#include <cstdint>
#include <string>
#include <string_view>

#include "python/src/bio/bio_binding.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

using State = bio::BioStructureSourceState;
using CrystalShare = std::shared_ptr<const bio::BioStructure>;

Ref new_text(std::string_view text) { return to_python(text); }

// The list is made at its final length and then filled by index, so three texts give slots 0 to 2
// and no texts an empty list. If an item cannot be made, the early return drops the partly filled
// list through its Ref, which CPython allows while later slots are still null.
Ref text_items(const std::vector<std::string>& texts) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Ref item = new_text(texts[i]);
    if (!item) return {};
    // PyList_SET_ITEM takes over the reference, hence the release(). If the Ref kept it, the item
    // would be freed while the list still pointed to it.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// ---- BioStructureSourceState ----------------------------------------------------------

template <Ref (*Body)(const State&)>
PyObject* state_read(PyObject* self, void*) {
  // An empty Ref releases as a null pointer, which is how a getter reports the error already set
  // by the failed call. No borrow is taken, unlike in metadata_entry, because the value read
  // belongs to this instance and its layout is declared immutable.
  return Body(instance_value<State>(self)).release();
}

Ref state_name(const State& s) { return new_text(s.name); }
Ref state_resolution(const State& s) { return to_python(s.resolution); }
// Builds a new dict on each read, so a caller who edits it does not change the record. A serial 5
// connected to 6 and 7 becomes the entry 5: [6, 7]. The dict keeps insertion order, so its keys
// come out in the order in which conect_map is walked.
Ref state_conect_map(const State& s) {
  Ref map = Ref::steal(PyDict_New());
  if (!map) return {};
  for (const auto& [serial, targets] : s.conect_map) {
    Ref key = to_python(serial);
    Ref value = Ref::steal(PyList_New(static_cast<Py_ssize_t>(targets.size())));
    // One test covers both objects. If just one of them was made, its Ref lets go of it on the way
    // out.
    if (!key || !value) return {};
    for (std::size_t i = 0; i < targets.size(); ++i) {
      Ref target = to_python(targets[i]);
      if (!target) return {};
      PyList_SET_ITEM(value.get(), static_cast<Py_ssize_t>(i), target.release());
    }
    // PyDict_SetItem adds references of its own, unlike PyList_SET_ITEM, so key and value stay
    // with their Refs here. Releasing them into this call would leak both.
    if (PyDict_SetItem(map.get(), key.get(), value.get()) < 0) return {};
  }
  return map;
}
Ref state_has_d_fraction(const State& s) { return to_python(s.has_d_fraction); }
Ref state_non_ascii_line(const State& s) { return to_python(s.non_ascii_line); }
// The cast selects the integer conversion whatever the field's own type is, so Python gets a
// number and not text. structure_ter_status casts in the same way, which keeps the two readings of
// one type.
Ref state_ter_status(const State& s) { return to_python(static_cast<std::uint64_t>(s.ter_status)); }
Ref state_has_origx(const State& s) { return to_python(s.has_origx); }
// Gives the stored transformation without looking at has_origx. A caller who needs to know whether
// the structure has one must read that flag as well.
Ref state_origx(const State& s) { return create_object(bio_transform_cell(), s.origx); }
Ref state_info(const State& s) {
  Ref map = Ref::steal(PyDict_New());
  if (!map) return {};
  for (const auto& [tag, text] : s.info) {
    Ref key = new_text(tag);
    Ref value = new_text(text);
    // The order of the tests matters: PyDict_SetItem is reached just when both the key and the
    // value exist, since it must not be given null.
    if (!key || !value || PyDict_SetItem(map.get(), key.get(), value.get()) < 0) return {};
  }
  return map;
}
Ref state_raw_remarks(const State& s) { return text_items(s.raw_remarks); }

// The body is a template argument, so each entry gets its own state_read instance with the plain C
// getter signature. The first null is the setter slot, which makes the attribute read-only; the
// last is the closure, which state_read ignores.
#define TARVEX_STATE_GETTER(name, body, doc) \
  {name, TARVEX_GETTER(state_read<&body>), nullptr, doc, nullptr}

// The all-null entry ends the table, as CPython looks for it instead of a count. New getters go
// before it.
PyGetSetDef kStateGetSets[] = {
    TARVEX_STATE_GETTER("name", state_name, "Structure name as recorded."),
    TARVEX_STATE_GETTER("resolution", state_resolution, "Experimental resolution in angstroms as recorded."),
    TARVEX_STATE_GETTER("conect_map", state_conect_map,
                        "PDB atom serial to the serials it is connected to, keys ascending."),
    TARVEX_STATE_GETTER("has_d_fraction", state_has_d_fraction,
                        "Whether the source carries deuterium-fraction annotations."),
    TARVEX_STATE_GETTER("non_ascii_line", state_non_ascii_line, "Source line recorded by the non-ASCII input check."),
    TARVEX_STATE_GETTER("ter_status", state_ter_status, "Code of the source's TER-record handling state."),
    TARVEX_STATE_GETTER("has_origx", state_has_origx,
                        "Whether the structure has an ORIGX coordinate transformation."),
    TARVEX_STATE_GETTER("origx", state_origx, "The stored ORIGX transformation."),
    TARVEX_STATE_GETTER("info", state_info, "Text items kept from the source under their mmCIF item names."),
    TARVEX_STATE_GETTER("raw_remarks", state_raw_remarks, "PDB REMARK records as read, in source order."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The instance holds a State by value, matching the instance_value<State> in state_read. The type
// named in the layout and the one read there must stay the same.
const ClassDescription kStateClass = [] {
  ClassItems declared;
  declared.getsets = kStateGetSets;
  return ClassDescription{"BioStructureSourceState", "tarvex",
                          "Source-defined structure state that is not part of the atom hierarchy.",
                          instance_layout<State, InstanceKind::immutable>(), false, declared, ClassItems{}};
}();

// ---- BioCrystalInfo ------------------------------------------------------------------------

// Made only for a structure that has a crystal record.
const bio::BioCrystalInfo& crystal_of(PyObject* self) { return *instance_value<CrystalShare>(self)->crystal(); }

PyObject* crystal_cell(PyObject* self, PyObject*) {
  return create_object(bio_crystal_cell_cell(), crystal_of(self).cell).release();
}
// No matching setting is an ordinary result and gives None, not an exception. The group is looked
// up on each call and nothing is stored in the object.
PyObject* crystal_space_group_number(PyObject* self, PyObject*) {
  const bio::SpaceGroup* group = bio::find_space_group(crystal_of(self));
  if (group == nullptr) Py_RETURN_NONE;
  return to_python(group->number).release();
}

PyMethodDef kCrystalMethods[] = {
    {"cell", TARVEX_NOARGS(crystal_cell), "cell($self)\n--\n\nReturn the unit-cell edge lengths and angles."},
    {"space_group_number", TARVEX_NOARGS(crystal_space_group_number),
     "space_group_number($self)\n--\n\nInternational Tables number of the space-group setting, when one matches."},
    {nullptr, nullptr, 0, nullptr},
};

// The instance holds a shared pointer to the whole structure, not just the crystal record. The
// reference that crystal_of returns therefore stays valid after the Python structure object is
// gone.
const ClassDescription kCrystalClass = [] {
  ClassItems declared;
  declared.methods = kCrystalMethods;
  return ClassDescription{"BioCrystalInfo", "tarvex", "Crystallographic unit-cell and space-group information.",
                          instance_layout<CrystalShare, InstanceKind::immutable>(), false, declared, ClassItems{}};
}();

// ---- BioStructure accessors ----------------------------------------------------------------

template <Ref (*Body)(const StructureHandle&)>
PyObject* metadata_entry(PyObject* self, PyObject*) {
  // The borrow is taken before the handle is read and lasts until the function returns, so the
  // body runs and its result is complete while the structure is still held. Reading the handle
  // above this line would bypass the check.
  SharedBorrow borrow(self, bio_structure_cell().description());
  if (!borrow.ok()) return nullptr;
  return Body(instance_value<StructureHandle>(self)).release();
}

Ref structure_source_state(const StructureHandle& h) {
  return create_object(bio_structure_source_state_cell(), h->source_state());
}
Ref structure_metadata(const StructureHandle& h) { return create_object(bio_metadata_cell(), h->metadata()); }
Ref structure_crystal(const StructureHandle& h) {
  // This test is what crystal_of relies on when it dereferences crystal() unchecked. Without it, a
  // structure with no crystal record would yield an object whose methods read an empty value.
  if (!h->crystal()) return Ref::borrow(Py_None);
  return create_object(bio_crystal_info_cell(), CrystalShare(h));
}
Ref structure_has_origx(const StructureHandle& h) { return to_python(h->source_state().has_origx); }
Ref structure_origx(const StructureHandle& h) { return create_object(bio_transform_cell(), h->source_state().origx); }
// Looks the identifier up in the same info table that the state record exposes. An entry holding 1
// gives the string "1", not a number, and an entry with empty text gives an empty string; None
// means that the key is absent.
Ref structure_ncs_identity(const StructureHandle& h) {
  const auto& info = h->source_state().info;
  const auto found = info.find("_struct_ncs_oper.id");
  return found == info.end() ? Ref::borrow(Py_None) : new_text(found->second);
}
Ref structure_resolution(const StructureHandle& h) { return to_python(h->resolution()); }
Ref structure_ter_status(const StructureHandle& h) { return to_python(static_cast<std::uint64_t>(h->ter_status())); }

template <Ref (*List)(const bio::BioStructure&)>
Ref annotation_list(const StructureHandle& h) {
  // Adapts the list builders, which take the structure itself, to the handle signature that
  // metadata_entry expects. The handle must not be null, as it is dereferenced without a test.
  return List(*h);
}

// The name is joined to the signature text by literal concatenation, so it must be a string
// literal. For "origx" the text starts with "origx($self)", then the "--" line, which CPython
// splits off as the signature shown by introspection.
#define TARVEX_METADATA_METHOD(name, body, doc) \
  {name, TARVEX_NOARGS(metadata_entry<&body>), name "($self)\n--\n\n" doc}

PyMethodDef kMetadataMethods[] = {
    TARVEX_METADATA_METHOD("connections", annotation_list<&bio_connections_list>,
                           "Return the inter-atom connection records in source order."),
    TARVEX_METADATA_METHOD("cispeps", annotation_list<&bio_cispeps_list>,
                           "Return the cis-peptide records in source order."),
    TARVEX_METADATA_METHOD("mod_residues", annotation_list<&bio_mod_residues_list>,
                           "Return the modified-residue records in source order."),
    TARVEX_METADATA_METHOD("helices", annotation_list<&bio_helices_list>, "Return the helix records in source order."),
    TARVEX_METADATA_METHOD("sheets", annotation_list<&bio_sheets_list>,
                           "Return the sheet records with their strands in source order."),
    TARVEX_METADATA_METHOD("ncs_operators", annotation_list<&bio_ncs_operators_list>,
                           "Return the noncrystallographic-symmetry operators in source order."),
    TARVEX_METADATA_METHOD("assemblies", annotation_list<&bio_assemblies_list>,
                           "Return the biological assembly definitions with their generators."),
    TARVEX_METADATA_METHOD("source_state", structure_source_state,
                           "Return the source-defined state kept beside the atom hierarchy."),
    TARVEX_METADATA_METHOD("metadata", structure_metadata,
                           "Return the experiment, refinement and software metadata of the structure."),
    TARVEX_METADATA_METHOD("crystal", structure_crystal,
                           "Return the crystallographic cell and space-group information, or None."),
    TARVEX_METADATA_METHOD("has_origx", structure_has_origx,
                           "Whether the structure has an ORIGX coordinate transformation."),
    TARVEX_METADATA_METHOD("origx", structure_origx, "Return the stored ORIGX transformation."),
    TARVEX_METADATA_METHOD("ncs_oper_identity_id", structure_ncs_identity,
                           "Identifier of the identity NCS operator recorded by the source, or None."),
    TARVEX_METADATA_METHOD("resolution", structure_resolution, "Experimental resolution in angstroms as recorded."),
    TARVEX_METADATA_METHOD("ter_status", structure_ter_status, "Code of the source's TER-record handling state."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Hands out the table without a length, so whoever walks it must stop at the null entry. The table
// has static storage and the pointer stays valid for the life of the process.
PyMethodDef* bio_structure_metadata_methods() { return kMetadataMethods; }

// The cell is built on the first call and the same one is returned afterwards, so the class has a
// single identity. kCrystalClass is filled during static initialization, so the first call has to
// come after that.
ClassTypeCell& bio_crystal_info_cell() {
  static ClassTypeCell cell(kCrystalClass);
  return cell;
}
// Built once on first use, under the same condition as the crystal cell: kStateClass must already
// be initialized.
ClassTypeCell& bio_structure_source_state_cell() {
  static ClassTypeCell cell(kStateClass);
  return cell;
}

}  // namespace tarvex::py
