// Atom, Bond, AtomMetadata, TemplateAttachment and TemplateAttachmentOrder.
#include "python/src/model/atom_views.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/object_lists.hpp"
#include "python/src/machinery/python_enums.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "model/model.hpp"
#include "python/src/model/elements.hpp"
#include "python/src/model/value_lists.hpp"

namespace tarvex::py {
namespace {

using Metadata =
    std::variant<core::AtomValenceFacts, std::shared_ptr<const model::AtomValenceError>>;

// Keys are compared as text, so they must match what was stored exactly. A misspelt key raises
// nothing: the lookup yields null and the getter answers None, as if no label had been assigned.
constexpr std::string_view kCipCode = "_CIPCode";
constexpr std::string_view kCipNeighborOrder = "_CIPNeighborOrder";
constexpr std::string_view kCipRank = "_CIPRank";

// The one place the views read a row's property store.
const model::PropertyValue* atom_property(const model::Atom& row, std::string_view key) {
  // Atoms keep their properties inside the row's body, bonds directly on the row. A null result
  // means the key is absent, and each caller tests for it before reading the value.
  return row.body.props.get(key);
}
const model::PropertyValue* bond_property(const model::Bond& row, std::string_view key) {
  return row.properties.get(key);
}

// The type named in instance_value must be the one given to instance_layout in the matching class
// description: AtomView for Atom, model::Bond for Bond. The returned references point into the
// Python object, so they are good only while self is alive, which the interpreter ensures during a
// method call.
const AtomView& view_of(PyObject* self) { return instance_value<AtomView>(self); }
const model::Atom& atom_row_of(PyObject* self) { return view_of(self).row; }
const model::Bond& bond_of(PyObject* self) { return instance_value<model::Bond>(self); }
const core::AtomValenceFacts& facts_of(PyObject* self) {
  return instance_value<core::AtomValenceFacts>(self);
}

// Widens unsigned ids, counts and codes to one 64-bit type, so that a narrow field type cannot
// select another to_python overload. Signed fields must not pass through here; see
// atom_formal_charge.
Ref u64(std::uint64_t value) { return to_python(value); }

// ---- stored CIP labels, shared by atoms and bonds ---------------------------------------

PyObject* cip_descriptor_of(const model::PropertyValue* stored) {
  // Three outcomes are kept apart: no stored property gives None, a stored value that does not
  // parse raises the library error, and a parsed one gives an object. The null test must come
  // first because the parser takes a reference.
  if (stored == nullptr) Py_RETURN_NONE;
  auto descriptor = model::parse_stored_cip_descriptor(*stored);
  if (!descriptor) {
    raise_library_error(descriptor.error());
    return nullptr;
  }
  // Goes through the parsed descriptor's canonical name instead of the stored value, so Python
  // receives what the module's CipDescriptor makes of that name. The names of the model and of
  // that Python class therefore have to agree. If the call fails, the empty Ref releases as null,
  // which tells the interpreter that an exception is set.
  return call_module_attribute_with_str("CipDescriptor", model::name(*descriptor)).release();
}

PyObject* cip_neighbor_order_of(const model::PropertyValue* stored) {
  if (stored == nullptr) Py_RETURN_NONE;
  // Follows the same pattern as cip_descriptor_of: a malformed stored order raises and is not
  // reported as missing.
  auto order = model::parse_cip_neighbor_order(*stored);
  if (!order) {
    raise_library_error(order.error());
    return nullptr;
  }
  // An order that parses to no neighbors comes back as an empty list, so callers can tell it from
  // None, which means nothing was stored.
  return list_of(*order, [](const auto& neighbor) { return to_python(neighbor); }).release();
}

// ---- Atom ---------------------------------------------------------------------------------

PyObject* atom_id(PyObject* self, PyObject*) { return u64(atom_row_of(self).id.value).release(); }
// Turns the atomic number into the Element object; atomic_number() below returns the same field as
// a plain integer.
PyObject* atom_element(PyObject* self, PyObject*) {
  return element_object(atom_row_of(self).atomic_number).release();
}
PyObject* atom_atomic_number(PyObject* self, PyObject*) {
  return u64(atom_row_of(self).atomic_number).release();
}
PyObject* atom_formal_charge(PyObject* self, PyObject*) {
  // Charges can be negative, so this takes the signed path. Through u64 a charge of -1 would reach
  // Python as 18446744073709551615.
  return to_python(static_cast<std::int64_t>(atom_row_of(self).body.formal_charge)).release();
}
PyObject* atom_explicit_hydrogens(PyObject* self, PyObject*) {
  return u64(atom_row_of(self).body.explicit_hydrogens).release();
}
PyObject* atom_isotope(PyObject* self, PyObject*) {
  // The test is on presence, not on the value: a stored 0 would be returned as 0, and only an
  // unset isotope becomes None. atom_atom_map works the same way.
  const auto& isotope = atom_row_of(self).body.isotope;
  if (!isotope) Py_RETURN_NONE;
  return u64(*isotope).release();
}
PyObject* atom_atom_map(PyObject* self, PyObject*) {
  const auto& atom_map = atom_row_of(self).body.atom_map;
  if (!atom_map) Py_RETURN_NONE;
  return u64(*atom_map).release();
}
PyObject* atom_is_aromatic(PyObject* self, PyObject*) {
  // The cast selects the bool conversion whatever type the field has, so Python gets True or False
  // and not an integer.
  return to_python(static_cast<bool>(atom_row_of(self).body.is_aromatic)).release();
}
PyObject* atom_no_implicit(PyObject* self, PyObject*) {
  return to_python(static_cast<bool>(atom_row_of(self).body.no_implicit)).release();
}
PyObject* atom_radical_electrons(PyObject* self, PyObject*) {
  return u64(atom_row_of(self).body.radical_electrons).release();
}
// Read from the view, not the row: a row does not know its neighbors, so atom_view counts them
// from the topology when the view is made. Later edits to the molecule do not change it.
PyObject* atom_degree(PyObject* self, PyObject*) { return u64(view_of(self).degree).release(); }

PyObject* atom_chiral_tag(PyObject* self, PyObject*) {
  // The stored tag is reached in three forms that share model::code: this getter passes the code
  // to the module's ChiralTag, the next returns the bare number, and the third looks up the name.
  // A new tag must be known to the Python class and to chiral_tag_name as well.
  const auto code = static_cast<std::int64_t>(model::code(atom_row_of(self).body.chiral_tag));
  return call_module_attribute_with_int("ChiralTag", code).release();
}
PyObject* atom_chiral_tag_code(PyObject* self, PyObject*) {
  return u64(model::code(atom_row_of(self).body.chiral_tag)).release();
}
PyObject* atom_chiral_tag_name(PyObject* self, PyObject*) {
  return to_python(chiral_tag_name(model::code(atom_row_of(self).body.chiral_tag))).release();
}
PyObject* atom_hybridization(PyObject* self, PyObject*) {
  // Uses the same route as the chiral tag, from model enum to integer code to the Python
  // Hybridization object, so the numeric codes on both sides must stay equal.
  const auto code = static_cast<std::int64_t>(model::code(atom_row_of(self).body.hybridization));
  return call_module_attribute_with_int("Hybridization", code).release();
}

PyObject* atom_cip_descriptor(PyObject* self, PyObject*) {
  return cip_descriptor_of(atom_property(atom_row_of(self), kCipCode));
}
PyObject* atom_cip_neighbor_order(PyObject* self, PyObject*) {
  return cip_neighbor_order_of(atom_property(atom_row_of(self), kCipNeighborOrder));
}
PyObject* atom_cip_rank(PyObject* self, PyObject*) {
  const model::PropertyValue* stored = atom_property(atom_row_of(self), kCipRank);
  if (stored == nullptr) Py_RETURN_NONE;
  // The rank must have been stored as an unsigned integer. No conversion is tried: a value of
  // another kind gives null here and raises an error built from the expected kind, UInt, and the
  // kind found.
  const std::uint32_t* rank = stored->if_uint();
  if (rank == nullptr) {
    raise_library_error(model::PropertyValueError(model::PropertyValueKind::UInt, stored->kind()));
    return nullptr;
  }
  return to_python(*rank).release();
}

PyObject* atom_template_attachment_order(PyObject* self, PyObject*) {
  // Without a recorded order the result is None. Otherwise the order is copied into its own Python
  // object, which stays usable after the Atom is gone.
  const auto& order = atom_row_of(self).body.template_attachment_order;
  if (!order) Py_RETURN_NONE;
  return create_object(template_attachment_order_cell(), model::TemplateAttachmentOrder(*order))
      .release();
}

// The four valence getters answer from the facts or raise the held error.
template <std::int32_t core::AtomValenceFacts::*Field>
PyObject* atom_valence(PyObject* self, PyObject*) {
  // The field is a template argument because a Python method table holds plain function pointers
  // with no room for extra data; each instantiation is thus a separate function for one field. All
  // four look at the same variant, so for a given atom either all four answer or all four raise.
  const Metadata& metadata = view_of(self).metadata;
  if (const auto* facts = std::get_if<core::AtomValenceFacts>(&metadata)) {
    return to_python(facts->*Field).release();
  }
  // The variant has two alternatives and the facts were ruled out above, so this holds the error.
  // Raising only here lets a list of atoms be built and its ids, charges and degrees be read even
  // when valence could not be computed.
  raise_library_error(*std::get<std::shared_ptr<const model::AtomValenceError>>(metadata));
  return nullptr;
}

PyObject* atom_repr(PyObject* self) {
  // Builds text such as Atom(id=0, atomic_number=6, formal_charge=0, chiral_tag='...',
  // isotope=None, is_aromatic=false, degree=4). The flag is printed in lower case, unlike Python's
  // own False, so the text is meant for reading and cannot be evaluated as Python.
  const model::Atom& row = atom_row_of(self);
  std::string text = "Atom(id=" + std::to_string(row.id.value) +
                     ", atomic_number=" + std::to_string(row.atomic_number) +
                     ", formal_charge=" + std::to_string(row.body.formal_charge) +
                     ", chiral_tag='" + std::string(chiral_tag_name(model::code(row.body.chiral_tag))) +
                     "', isotope=" + (row.body.isotope ? std::to_string(*row.body.isotope) : "None") +
                     ", is_aromatic=" + (row.body.is_aromatic ? "true" : "false") +
                     ", degree=" + std::to_string(view_of(self).degree) + ")";
  return to_python(std::string_view(text)).release();
}

// CPython cuts the part up to the "--" line and the blank line after it out of the docstring and
// offers it as the text signature, so that layout must be kept. The constants here serve more than
// one class, and a change of wording has to stay true for each of them.
constexpr const char* kIdDoc =
    "id($self)\n--\n\nZero-based identifier in the owning object; not a PDB serial or residue "
    "number.";
constexpr const char* kCipDescriptorDoc =
    "cip_descriptor($self)\n--\n\nAssigned CIP stereochemical descriptor, when present.";
constexpr const char* kCipNeighborOrderDoc =
    "cip_neighbor_order($self)\n--\n\nNeighbor ordering retained for interpreting the assigned "
    "CIP descriptor.";
constexpr const char* kIsAromaticDoc =
    "is_aromatic($self)\n--\n\nWhether the stored atom or bond has the aromatic flag.";
constexpr const char* kDegreeDoc =
    "degree($self)\n--\n\nNumber of neighbouring atoms in the graph.";
constexpr const char* kExplicitValenceDoc =
    "explicit_valence($self)\n--\n\nValence contribution from explicit bonds and atom-stored "
    "explicit hydrogens.";
constexpr const char* kImplicitHydrogensDoc =
    "implicit_hydrogens($self)\n--\n\nCalculated implicit hydrogen count for this atom.";
constexpr const char* kTotalHydrogensDoc =
    "total_hydrogens($self)\n--\n\nTotal attached hydrogen count under this metadata "
    "calculation.";
constexpr const char* kTotalValenceDoc =
    "total_valence($self)\n--\n\nSum of explicit and implicit valence.";

// The new type keeps pointers into this table, so it needs static storage. The all-null entry must
// stay last, because CPython reads entries until it finds a null name. Each name must also match
// the one that opens its docstring, or CPython finds no signature in it.
PyMethodDef kAtomMethods[] = {
    {"id", TARVEX_NOARGS(atom_id), kIdDoc},
    {"element", TARVEX_NOARGS(atom_element),
     "element($self)\n--\n\nChemical element as an Element value."},
    {"atomic_number", TARVEX_NOARGS(atom_atomic_number),
     "atomic_number($self)\n--\n\nAtomic number (proton count); zero denotes a dummy atom."},
    {"formal_charge", TARVEX_NOARGS(atom_formal_charge),
     "formal_charge($self)\n--\n\nStored formal charge."},
    {"chiral_tag", TARVEX_NOARGS(atom_chiral_tag),
     "chiral_tag($self)\n--\n\nStored local tetrahedral or non-tetrahedral chirality tag, not a "
     "CIP label."},
    {"chiral_tag_code", TARVEX_NOARGS(atom_chiral_tag_code),
     "chiral_tag_code($self)\n--\n\nReturn the integer representation of the stored chiral tag."},
    {"chiral_tag_name", TARVEX_NOARGS(atom_chiral_tag_name),
     "chiral_tag_name($self)\n--\n\nReturn the symbolic name of the stored chiral tag."},
    {"hybridization", TARVEX_NOARGS(atom_hybridization),
     "hybridization($self)\n--\n\nAssigned atomic hybridization as a Hybridization value."},
    {"isotope", TARVEX_NOARGS(atom_isotope),
     "isotope($self)\n--\n\nStored isotope mass number, or None."},
    {"atom_map", TARVEX_NOARGS(atom_atom_map),
     "atom_map($self)\n--\n\nStored reaction atom-map number, or None."},
    {"is_aromatic", TARVEX_NOARGS(atom_is_aromatic), kIsAromaticDoc},
    {"explicit_hydrogens", TARVEX_NOARGS(atom_explicit_hydrogens),
     "explicit_hydrogens($self)\n--\n\nHydrogen count stored on the atom itself."},
    {"no_implicit", TARVEX_NOARGS(atom_no_implicit),
     "no_implicit($self)\n--\n\nWhether implicit hydrogens are disabled for the atom."},
    {"radical_electrons", TARVEX_NOARGS(atom_radical_electrons),
     "radical_electrons($self)\n--\n\nStored radical electron count."},
    {"degree", TARVEX_NOARGS(atom_degree), kDegreeDoc},
    {"cip_descriptor", TARVEX_NOARGS(atom_cip_descriptor), kCipDescriptorDoc},
    {"cip_neighbor_order", TARVEX_NOARGS(atom_cip_neighbor_order), kCipNeighborOrderDoc},
    {"cip_rank", TARVEX_NOARGS(atom_cip_rank),
     "cip_rank($self)\n--\n\nAssigned CIP ranking value, when present."},
    {"template_attachment_order", TARVEX_NOARGS(atom_template_attachment_order),
     "template_attachment_order($self)\n--\n\nReaction-template attachment ordering, when "
     "recorded."},
    {"explicit_valence", TARVEX_NOARGS(atom_valence<&core::AtomValenceFacts::explicit_valence>),
     kExplicitValenceDoc},
    {"implicit_hydrogens", TARVEX_NOARGS(atom_valence<&core::AtomValenceFacts::implicit_hydrogens>),
     kImplicitHydrogensDoc},
    {"total_hydrogens", TARVEX_NOARGS(atom_valence<&core::AtomValenceFacts::total_hydrogens>),
     kTotalHydrogensDoc},
    {"total_valence", TARVEX_NOARGS(atom_valence<&core::AtomValenceFacts::total_valence>),
     kTotalValenceDoc},
    {nullptr, nullptr, 0, nullptr},
};

// Only repr is supplied as a slot; the entry with slot number 0 ends the list.
PyType_Slot kAtomSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(atom_repr)},
    {0, nullptr},
};

// The lambda runs once, when the constant is initialised, since ClassItems is filled field by
// field. The layout names AtomView, the type view_of reads back; changing one without the other
// would make the getters read the object's memory as the wrong type.
const ClassDescription kAtom = [] {
  ClassItems declared;
  declared.methods = kAtomMethods;
  declared.slots = kAtomSlots;
  return ClassDescription{"Atom",
                          "tarvex",
                          "Read-only atom value identified by its graph index. Includes stored "
                          "chemical flags and, when requested by the molecule accessor, calculated "
                          "valence metadata.",
                          instance_layout<AtomView, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- Bond -------------------------------------------------------------------------------

PyObject* bond_id(PyObject* self, PyObject*) { return u64(bond_of(self).id.value).release(); }
// The endpoints are returned as bare atom indices, not Atom objects, because a Bond is a copy of
// its row and has no link to the atoms around it.
PyObject* bond_begin(PyObject* self, PyObject*) { return u64(bond_of(self).begin.value).release(); }
PyObject* bond_end(PyObject* self, PyObject*) { return u64(bond_of(self).end.value).release(); }

PyObject* bond_stereo_atoms(PyObject* self, PyObject*) {
  // Stereo atoms are meaningful only as a pair, one for each end of the bond. Any other count,
  // including the usual empty list, is reported as None.
  const auto& atoms = bond_of(self).stereo_atoms;
  if (atoms.size() != 2) Py_RETURN_NONE;
  PyObject* list = PyList_New(2);
  if (list == nullptr) return nullptr;
  // PyList_SET_ITEM takes over the reference it is given, hence release() and not get(); with
  // get() the Ref would also drop the reference and leave the list pointing at a freed object.
  PyList_SET_ITEM(list, 0, u64(atoms[0].value).release());
  PyList_SET_ITEM(list, 1, u64(atoms[1].value).release());
  return list;
}

// Reads one enum field of the bond as its numeric code. Order, direction and stereo each have
// three getters (object, code and name), and all nine go through here, so the three forms of a
// field cannot disagree about which value is stored.
template <class Enum, Enum model::Bond::*Field>
std::uint64_t bond_code(PyObject* self) {
  return model::code(bond_of(self).*Field);
}

PyObject* bond_order(PyObject* self, PyObject*) {
  // The code is made signed only because the helper that calls the Python class takes a signed
  // integer; the _code getter returns the same number directly.
  const auto code = static_cast<std::int64_t>(bond_code<model::BondOrder, &model::Bond::order>(self));
  return call_module_attribute_with_int("BondOrder", code).release();
}
PyObject* bond_order_code(PyObject* self, PyObject*) {
  return u64(bond_code<model::BondOrder, &model::Bond::order>(self)).release();
}
PyObject* bond_order_name_getter(PyObject* self, PyObject*) {
  // Named with the suffix _getter because bond_order_name is already the lookup from code to text
  // that it calls. The direction and stereo getters follow suit.
  return to_python(bond_order_name(bond_code<model::BondOrder, &model::Bond::order>(self)))
      .release();
}
PyObject* bond_direction(PyObject* self, PyObject*) {
  const auto code = static_cast<std::int64_t>(
      bond_code<model::BondDirection, &model::Bond::direction>(self));
  return call_module_attribute_with_int("BondDirection", code).release();
}
PyObject* bond_direction_code(PyObject* self, PyObject*) {
  return u64(bond_code<model::BondDirection, &model::Bond::direction>(self)).release();
}
PyObject* bond_direction_name_getter(PyObject* self, PyObject*) {
  return to_python(
             bond_direction_name(bond_code<model::BondDirection, &model::Bond::direction>(self)))
      .release();
}
PyObject* bond_stereo(PyObject* self, PyObject*) {
  const auto code =
      static_cast<std::int64_t>(bond_code<model::BondStereo, &model::Bond::stereo>(self));
  return call_module_attribute_with_int("BondStereo", code).release();
}
PyObject* bond_stereo_code(PyObject* self, PyObject*) {
  return u64(bond_code<model::BondStereo, &model::Bond::stereo>(self)).release();
}
PyObject* bond_stereo_name_getter(PyObject* self, PyObject*) {
  return to_python(bond_stereo_name(bond_code<model::BondStereo, &model::Bond::stereo>(self)))
      .release();
}
PyObject* bond_cip_descriptor(PyObject* self, PyObject*) {
  // Shares the key and the parser with atoms, so a label is read and rejected by the same rules on
  // both; only the property store differs.
  return cip_descriptor_of(bond_property(bond_of(self), kCipCode));
}
PyObject* bond_cip_neighbor_order(PyObject* self, PyObject*) {
  return cip_neighbor_order_of(bond_property(bond_of(self), kCipNeighborOrder));
}
PyObject* bond_is_aromatic(PyObject* self, PyObject*) {
  return to_python(static_cast<bool>(bond_of(self).is_aromatic)).release();
}
PyObject* bond_is_conjugated(PyObject* self, PyObject*) {
  return to_python(static_cast<bool>(bond_of(self).is_conjugated)).release();
}

PyObject* bond_repr(PyObject* self) {
  const model::Bond& bond = bond_of(self);
  // Prints the symbolic names, not the codes, using the same lookups as the _name getters.
  // Aromaticity, conjugation and stereo atoms are left out, so two different bonds can print
  // alike.
  const std::string text =
      "Bond(id=" + std::to_string(bond.id.value) + ", begin=" + std::to_string(bond.begin.value) +
      ", end=" + std::to_string(bond.end.value) + ", order='" +
      std::string(bond_order_name(model::code(bond.order))) + "', direction='" +
      std::string(bond_direction_name(model::code(bond.direction))) + "', stereo='" +
      std::string(bond_stereo_name(model::code(bond.stereo))) + "')";
  return to_python(std::string_view(text)).release();
}

// Methods with a matching Atom method reuse its docstring constant. The null entry at the end
// stops CPython's scan and must remain last.
PyMethodDef kBondMethods[] = {
    {"id", TARVEX_NOARGS(bond_id), kIdDoc},
    {"begin", TARVEX_NOARGS(bond_begin),
     "begin($self)\n--\n\nZero-based index of the bond begin atom."},
    {"end", TARVEX_NOARGS(bond_end), "end($self)\n--\n\nZero-based index of the bond end atom."},
    {"stereo_atoms", TARVEX_NOARGS(bond_stereo_atoms),
     "stereo_atoms($self)\n--\n\nAtom indices used to define the bond stereochemistry."},
    {"order", TARVEX_NOARGS(bond_order),
     "order($self)\n--\n\nBond order as a BondOrder value, including aromatic and dative orders."},
    {"order_code", TARVEX_NOARGS(bond_order_code),
     "order_code($self)\n--\n\nInteger code identifying the stored bond order."},
    {"order_name", TARVEX_NOARGS(bond_order_name_getter),
     "order_name($self)\n--\n\nReturn the symbolic name of the stored order."},
    {"direction", TARVEX_NOARGS(bond_direction),
     "direction($self)\n--\n\nStored directional/wedge bond annotation."},
    {"direction_code", TARVEX_NOARGS(bond_direction_code),
     "direction_code($self)\n--\n\nReturn the integer representation of the stored direction."},
    {"direction_name", TARVEX_NOARGS(bond_direction_name_getter),
     "direction_name($self)\n--\n\nReturn the symbolic name of the stored direction."},
    {"stereo", TARVEX_NOARGS(bond_stereo),
     "stereo($self)\n--\n\nStored double-bond or other bond stereochemistry annotation."},
    {"stereo_code", TARVEX_NOARGS(bond_stereo_code),
     "stereo_code($self)\n--\n\nReturn the integer representation of the stored stereo."},
    {"stereo_name", TARVEX_NOARGS(bond_stereo_name_getter),
     "stereo_name($self)\n--\n\nReturn the symbolic name of the stored stereo."},
    {"cip_descriptor", TARVEX_NOARGS(bond_cip_descriptor), kCipDescriptorDoc},
    {"cip_neighbor_order", TARVEX_NOARGS(bond_cip_neighbor_order), kCipNeighborOrderDoc},
    {"is_aromatic", TARVEX_NOARGS(bond_is_aromatic), kIsAromaticDoc},
    {"is_conjugated", TARVEX_NOARGS(bond_is_conjugated),
     "is_conjugated($self)\n--\n\nWhether the bond is marked conjugated."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kBondSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(bond_repr)},
    {0, nullptr},
};

// Here the instance holds the model row itself with no wrapper, since a bond needs nothing
// computed from the topology; bond_of depends on this layout.
const ClassDescription kBond = [] {
  ClassItems declared;
  declared.methods = kBondMethods;
  declared.slots = kBondSlots;
  return ClassDescription{"Bond",
                          "tarvex",
                          "Read-only bond value containing endpoint atom indices, order and "
                          "stereochemical annotations.",
                          instance_layout<model::Bond, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- AtomMetadata -----------------------------------------------------------------------

PyObject* metadata_degree(PyObject* self, PyObject*) { return u64(facts_of(self).degree).release(); }

// The counterpart of atom_valence for an object that holds facts alone. There is no error
// alternative to test, so these getters have no valence error to raise.
template <std::int32_t core::AtomValenceFacts::*Field>
PyObject* metadata_value(PyObject* self, PyObject*) {
  return to_python(facts_of(self).*Field).release();
}

// The docstrings are the ones Atom uses, which keeps the help text of the two classes identical
// for the same quantity.
PyMethodDef kMetadataMethods[] = {
    {"degree", TARVEX_NOARGS(metadata_degree), kDegreeDoc},
    {"explicit_valence", TARVEX_NOARGS(metadata_value<&core::AtomValenceFacts::explicit_valence>),
     kExplicitValenceDoc},
    {"implicit_hydrogens",
     TARVEX_NOARGS(metadata_value<&core::AtomValenceFacts::implicit_hydrogens>),
     kImplicitHydrogensDoc},
    {"total_hydrogens", TARVEX_NOARGS(metadata_value<&core::AtomValenceFacts::total_hydrogens>),
     kTotalHydrogensDoc},
    {"total_valence", TARVEX_NOARGS(metadata_value<&core::AtomValenceFacts::total_valence>),
     kTotalValenceDoc},
    {nullptr, nullptr, 0, nullptr},
};

// AtomMetadata has no repr slot of its own. The instance is one AtomValenceFacts value, as
// facts_of expects.
const ClassDescription kAtomMetadata = [] {
  ClassItems declared;
  declared.methods = kMetadataMethods;
  return ClassDescription{"AtomMetadata",
                          "tarvex",
                          "Owned context-dependent atom read results. Canonical Atom vocabulary "
                          "stays\nin the model; these rows hold only degree and calculated valence "
                          "metadata.",
                          instance_layout<core::AtomValenceFacts, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- TemplateAttachment and TemplateAttachmentOrder ---------------------------------------

PyObject* attachment_target(PyObject* self, PyObject*) {
  // The target is unwrapped from its id type to a plain integer.
  return u64(instance_value<model::TemplateAttachment>(self).target.value).release();
}
PyObject* attachment_label(PyObject* self, PyObject*) {
  return to_python(std::string_view(instance_value<model::TemplateAttachment>(self).label))
      .release();
}
PyObject* order_entries(PyObject* self, PyObject*) {
  // into_list consumes its vector, while the entries belong to an immutable Python object, so they
  // are copied first. Every call gives a new list, and changing it does not touch the stored
  // order.
  return into_list(
             std::vector<model::TemplateAttachment>(
                 instance_value<model::TemplateAttachmentOrder>(self).entries),
             instances_of<model::TemplateAttachment>(template_attachment_cell()))
      .release();
}

PyMethodDef kAttachmentMethods[] = {
    {"target", TARVEX_NOARGS(attachment_target),
     "target($self)\n--\n\nTarget identifier of this template attachment or SDF property list."},
    {"label", TARVEX_NOARGS(attachment_label),
     "label($self)\n--\n\nLabel retained for this template attachment."},
    {nullptr, nullptr, 0, nullptr},
};

PyMethodDef kOrderMethods[] = {
    {"entries", TARVEX_NOARGS(order_entries),
     "entries($self)\n--\n\nReturn retained entries in their stored order."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kTemplateAttachment = [] {
  ClassItems declared;
  declared.methods = kAttachmentMethods;
  return ClassDescription{"TemplateAttachment",
                          "tarvex",
                          "One ordered template-attachment entry carried by an atom.\n\nThe target "
                          "is a canonical atom-table id of the system; source row numbers and\n"
                          "bookmarks must be resolved before this value is constructed.",
                          instance_layout<model::TemplateAttachment, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// Its instances are made by atom_template_attachment_order, and its entries() in turn makes
// TemplateAttachment objects, so both classes need their cells.
const ClassDescription kTemplateAttachmentOrder = [] {
  ClassItems declared;
  declared.methods = kOrderMethods;
  return ClassDescription{"TemplateAttachmentOrder",
                          "tarvex",
                          "Ordered template attachment state associated with one carrier atom.",
                          instance_layout<model::TemplateAttachmentOrder, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

}  // namespace

// Each cell is a function-local static: it is built on the first call, C++ guarantees that this
// happens once even with several threads, and later calls return the same cell. Other files can
// take the function's address for a table without building anything.
ClassTypeCell& atom_cell() {
  static ClassTypeCell cell(kAtom);
  return cell;
}
ClassTypeCell& bond_cell() {
  static ClassTypeCell cell(kBond);
  return cell;
}
ClassTypeCell& atom_metadata_cell() {
  static ClassTypeCell cell(kAtomMetadata);
  return cell;
}
ClassTypeCell& template_attachment_cell() {
  static ClassTypeCell cell(kTemplateAttachment);
  return cell;
}
ClassTypeCell& template_attachment_order_cell() {
  static ClassTypeCell cell(kTemplateAttachmentOrder);
  return cell;
}

// The view is moved into the new object, so the caller's copy of the row is not duplicated again.
Ref atom_object(AtomView view) { return create_object(atom_cell(), std::move(view)); }

AtomView atom_view(const model::TopologyBlock& topology, std::size_t index, Metadata metadata) {
  // The index is not checked and must be below the number of atoms. The row is copied, and the
  // degree is the count of adjacency entries, so hydrogens stored only as a number on the atom do
  // not add to it: a lone carbon row with 4 explicit hydrogens has degree 0. The adjacency must be
  // up to date with the atoms.
  return AtomView{topology.atoms[index], std::move(metadata),
                  model::adjacency_neighbors(topology.adjacency, index).size()};
}

Ref atom_list(const model::TopologyBlock& topology,
              const std::vector<core::AtomValenceFacts>* facts,
              std::shared_ptr<const model::AtomValenceError> error) {
  const std::size_t count = topology.atoms.size();
  // The list starts with empty slots that are filled in order. If a later step fails, returning
  // drops the Ref and frees the list with the atoms placed so far; CPython accepts the slots still
  // empty.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(count)));
  if (!list) return {};
  // The type is fetched once before the loop, so a molecule with many atoms does not look it up
  // for each one, and a failure to create it ends the call early.
  PyTypeObject* type = atom_cell().get_or_create();
  if (type == nullptr) return {};
  for (std::size_t i = 0; i < count; ++i) {
    Metadata metadata;
    // Facts win over an error, and the size test guards against a short vector. With 5 atoms, 3
    // facts and no error, atoms 0 to 2 get their facts and atoms 3 and 4 fall through to the last
    // branch.
    if (facts != nullptr && i < facts->size()) {
      metadata = (*facts)[i];
    } else if (error != nullptr) {
      // Copies the pointer, not the error, so all atoms that take this branch share one error
      // object.
      metadata = error;
    } else {
      // This error names the atom, so each atom needs its own. It uses the id stored in the row,
      // not the loop index.
      metadata = std::make_shared<const model::AtomValenceError>(
          model::AtomValenceError::ExplicitValenceCacheNotInitialized{.atom =
                                                                          topology.atoms[i].id});
    }
    Ref atom = create_instance(type, atom_view(topology, i, std::move(metadata)));
    if (!atom) return {};
    // The list takes over the reference. The slot was empty until now, so there is no earlier item
    // to release.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), atom.release());
  }
  return list;
}

Ref bond_object(model::Bond bond) { return create_object(bond_cell(), std::move(bond)); }

Ref bond_list(const std::vector<model::Bond>& bonds) {
  // The caller keeps its vector, so a copy is made for into_list to consume; each bond is then
  // wrapped in its own object.
  return into_list(std::vector<model::Bond>(bonds), instances_of<model::Bond>(bond_cell()));
}

// The facts arrive by value and can be moved on without the copy that bond_list needs.
Ref atom_metadata_list(std::vector<core::AtomValenceFacts> facts) {
  return into_list(std::move(facts), instances_of<core::AtomValenceFacts>(atom_metadata_cell()));
}

}  // namespace tarvex::py
