// The hierarchy of a BioStructure from Python: its table accessors, counts,
// length and indexing by model, the row views BioModelRow, BioChainRow,
// BioResidueRow, BioAtomRow and BioEntityRow, the span value BioRowSpan, and
// the detached source identifiers (ChainSourceIds, ResidueSourceIds,
// AtomSourceIds, EntitySourceIds, PdbSeqId).
//
// A view is one share of the structure value and a row id; every getter
// reads the value at call time and caches nothing. The value is never
// changed while shared, so a view stays valid after its structure object is
// changed in place or dropped. Ids and spans are in range by the table
// checks every structure passed, so the getters read without re-checking.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "model/model.hpp"
#include "python/src/bio/bio_binding.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/model/elements.hpp"

namespace tarvex::py {
namespace {

using Share = std::shared_ptr<const bio::BioStructure>;

// Every row getter starts here. The five row classes share the payload type BioRowView, so the
// payload doesn't say which table its id belongs to; only the Python type of self does. A getter
// must therefore be listed only in the method table of its own class, since the compiler sees a
// plain PyObject* either way.
const BioRowView& view(PyObject* self) { return instance_value<BioRowView>(self); }

// These five helpers pair the id with a table. The reference they return points into the structure
// that the view holds a share of, so it must not outlive the call that holds self. Using the
// helper of another table would read an unrelated row or run past the end.
const bio::BioModelRow& model_row(PyObject* self) { return view(self).structure->models()[view(self).id]; }
const bio::BioChainRow& chain_row(PyObject* self) { return view(self).structure->chains()[view(self).id]; }
const bio::BioResidueRow& residue_row(PyObject* self) { return view(self).structure->residues()[view(self).id]; }
const bio::BioAtomRow& atom_row(PyObject* self) { return view(self).structure->atoms()[view(self).id]; }
const bio::BioEntityRow& entity_row(PyObject* self) { return view(self).structure->entities()[view(self).id]; }

// A one-character str whose code point is the byte (Latin-1).
Ref byte_character(std::uint8_t byte) {
  // The byte is widened to Py_UCS4 because the 4-byte kind reads whole 32-bit units.
  // PyUnicode_FromKindAndData copies its buffer, so passing the address of a local is fine. Byte
  // 65 gives "A" and byte 0xE9 gives "é".
  const Py_UCS4 code = byte;
  return Ref::steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, &code, 1));
}

// Stored names are ASCII by the readers' checks; a stray byte is shown as
// its Latin-1 character rather than failing.
Ref name_text(std::string_view bytes) {
  // Latin-1 maps each of the 256 byte values to a code point, so no content can make the decode
  // fail and the null error handler is never consulted. The length is passed explicitly, so the
  // text needs no terminating zero.
  return Ref::steal(PyUnicode_DecodeLatin1(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr));
}

// Returns a view into the caller's storage, not a copy, so the result must be used while that
// storage lives. For " CA " the first kept index is 1 and the last is 2, which gives substr(1, 2),
// or "CA".
std::string_view strip_blanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\v\f";
  const auto first = text.find_first_not_of(kBlanks);
  // Empty or all-blank text has no first character to keep. Going on with npos would make substr
  // throw std::out_of_range.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The position in this array is the stored numeric code, so the order must follow the enumeration
// behind polymer_kind: code 3 yields "Dna" and code 10, the last, "Other". Inserting a name in the
// middle would silently rename the codes after it.
constexpr const char* kPolymerKinds[] = {"Unknown", "PeptideL", "PeptideD", "Dna", "Rna", "DnaRnaHybrid",
                                         "SaccharideD", "SaccharideL", "Pna", "CyclicPseudoPeptide", "Other"};
// Indexed by the numeric value of calc_flag under the same ordering rule: code 0 is "NotSet" and
// code 4 "Dummy".
constexpr const char* kCalcFlags[] = {"NotSet", "NoHydrogen", "Determined", "Calculated", "Dummy"};

// Turns a stored code into a member of a Python enumeration by way of its name. The array is taken
// by reference so that N is deduced from the table, and the range check grows with it when a name
// is added.
template <std::size_t N>
Ref enum_member(const char* class_name, const char* const (&names)[N], std::uint8_t code) {
  // A code past the table raises ValueError instead of reading beyond the array. With the five
  // calculation flags, code 5 reports "invalid BioCalcFlag code 5".
  if (code >= N) {
    PyErr_Format(PyExc_ValueError, "invalid %s code %u", class_name, static_cast<unsigned>(code));
    return {};
  }
  // The name is passed to the module attribute called class_name, so the strings in the tables
  // must be spelled as that Python class accepts them.
  return call_module_attribute_with_str(class_name, names[code]);
}

// Only an absent value becomes None; a string that is present goes out as a str whatever its
// length.
Ref optional_text(const std::optional<std::string>& text) {
  return text ? to_python(std::string_view(*text)) : Ref::borrow(Py_None);
}

// Serves all five row classes, as the id sits in the shared payload. It is the row's index in its
// table, so the value from a chain row is also its position in the list returned by chains() on
// the structure.
Ref row_id(PyObject* self) { return to_python(view(self).id); }

// ---- entries -----------------------------------------------------------------

template <Ref (*Body)(PyObject*)>
PyObject* entry(PyObject* self, PyObject*) {
  // Adapts a Ref-returning body to the C calling convention. release() hands the new reference to
  // the interpreter; an empty Ref becomes a null pointer, which CPython takes as "an exception is
  // set", so a body must set one before it returns empty.
  return Body(self).release();
}

// The docstring starts with the name, "($self)" and the "--" line because CPython reads that
// prefix as the text signature and leaves it out of __doc__. The pieces are joined by literal
// concatenation, so name and doc must be string literals. The body is a template argument, which
// gives each getter its own C function.
#define TARVEX_ROW_METHOD(name, body, doc) {name, TARVEX_NOARGS(entry<&body>), name "($self)\n--\n\n" doc}
#define TARVEX_ID_DOC "Zero-based identifier in the owning object; not a PDB serial or residue number."
#define TARVEX_KIND_DOC "Classification/discriminant of this value as defined by its owning type."
#define TARVEX_SOURCE_DOC "Source-format identifiers retained separately from local row identifiers."
#define TARVEX_CHAINS_DOC "Return chain rows/references in stored hierarchy order."
#define TARVEX_RESIDUES_DOC "Return residue rows/references in stored hierarchy order."
#define TARVEX_ATOMS_DOC "Return atom rows in stored graph/hierarchy order."

// ---- BioModelRow ----------------------------------------------------------------

Ref model_source_number(PyObject* self) { return to_python(model_row(self).source_model_number); }
// A model's chains are contiguous in the chain table, so the span is enough to name them: start 2
// and len 3 give views with ids 2, 3 and 4. A new list is built on each call, so changing it does
// not touch the structure.
Ref model_chains(PyObject* self) {
  const auto span = model_row(self).chain_span;
  return row_view_list(bio_chain_row_cell(), view(self).structure, span.start, span.len);
}
// len(model) is the number of chains. CPython also uses the length for truth testing when a type
// has no bool slot, in which case a model without chains tests false.
Py_ssize_t model_length(PyObject* self) { return model_row(self).chain_span.len; }

// CPython keeps pointers into a type's method table, so these arrays have static storage and must
// outlive the types. The all-null row ends the table; without it the interpreter would read on
// past the array.
PyMethodDef kModelMethods[] = {
    TARVEX_ROW_METHOD("id", row_id, TARVEX_ID_DOC),
    TARVEX_ROW_METHOD("source_model_number", model_source_number, "Model number recorded in the source structure."),
    TARVEX_ROW_METHOD("chains", model_chains, TARVEX_CHAINS_DOC),
    {nullptr, nullptr, 0, nullptr},
};
// Like the method table, a slot array is read up to its terminator, here the entry with slot
// number 0.
PyType_Slot kModelSlots[] = {{Py_sq_length, TARVEX_SLOT(model_length)}, {0, nullptr}};
// No constructor slot is given for the row classes here, unlike PdbSeqId and BioRowSpan; views are
// made by row_view_object and row_view_list, which supply the share and the id.
const ClassDescription kModelClass = value_class<BioRowView>(
    "BioModelRow", "Read-only structural model row with a local model ID, source model number and child chain span.",
    {.methods = kModelMethods, .slots = kModelSlots});

// ---- BioChainRow -----------------------------------------------------------------

Ref chain_model_id(PyObject* self) { return to_python(chain_row(self).model_id); }
Ref chain_entity_id(PyObject* self) { return to_python(chain_row(self).entity_id); }
Ref chain_kind(PyObject* self) { return make_chain_kind_value(static_cast<std::uint8_t>(chain_row(self).kind)); }
// The new object has a ChainSourceIds as its payload, not a row id, so its getters read that value
// directly and do not go through the chain table.
Ref chain_source(PyObject* self) { return create_object(chain_source_ids_cell(), chain_row(self).source); }
Ref chain_residues(PyObject* self) {
  const auto span = chain_row(self).residue_span;
  return row_view_list(bio_residue_row_cell(), view(self).structure, span.start, span.len);
}
// The residues' atom spans tile the atom table in order, so the chain's atoms
// run from its first residue's atom start to its last residue's atom end.
Ref chain_atoms(PyObject* self) {
  const auto span = chain_row(self).residue_span;
  // An empty chain has no first or last residue. Without this return, start + len - 1 would name
  // the residue before the chain, or wrap around when start is 0.
  if (span.len == 0) return Ref::steal(PyList_New(0));
  const auto residues = view(self).structure->residues();
  // Only the first and last residue are looked at, so finding the range costs the same for any
  // chain length. If the first residue's atoms start at 10 and the last one's end at 25, the list
  // holds the 15 atoms with ids 10 to 24.
  const auto first = residues[span.start].atom_span.start;
  const auto end = residues[span.start + span.len - 1].atom_span.end();
  return row_view_list(bio_atom_row_cell(), view(self).structure, first, end - first);
}
// len(chain) counts residues, not atoms; the atom count has to come from atoms().
Py_ssize_t chain_length(PyObject* self) { return chain_row(self).residue_span.len; }

PyMethodDef kChainMethods[] = {
    TARVEX_ROW_METHOD("id", row_id, TARVEX_ID_DOC),
    TARVEX_ROW_METHOD("model_id", chain_model_id, "Local identifier of the parent model."),
    TARVEX_ROW_METHOD("entity_id", chain_entity_id,
                      "Local identifier of the associated molecular entity, when present."),
    TARVEX_ROW_METHOD("kind", chain_kind, TARVEX_KIND_DOC),
    TARVEX_ROW_METHOD("source", chain_source, TARVEX_SOURCE_DOC),
    TARVEX_ROW_METHOD("residues", chain_residues, TARVEX_RESIDUES_DOC),
    TARVEX_ROW_METHOD("atoms", chain_atoms, TARVEX_ATOMS_DOC),
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kChainSlots[] = {{Py_sq_length, TARVEX_SLOT(chain_length)}, {0, nullptr}};
const ClassDescription kChainClass = value_class<BioRowView>(
    "BioChainRow",
    "Read-only chain row with local parent/entity identifiers, source identifiers and residue/atom spans.",
    {.methods = kChainMethods, .slots = kChainSlots});

// ---- BioResidueRow -----------------------------------------------------------------

Ref residue_chain_id(PyObject* self) { return to_python(residue_row(self).chain_id); }
// The residue name goes out as stored, with no blanks trimmed, whereas atom_name strips its text
// first.
Ref residue_name(PyObject* self) { return name_text(residue_row(self).name.text()); }
Ref residue_kind(PyObject* self) {
  return make_residue_kind_value(static_cast<std::uint8_t>(residue_row(self).kind));
}
Ref residue_entity_kind(PyObject* self) {
  return make_entity_kind_value(static_cast<std::uint8_t>(residue_row(self).entity_kind));
}
// The code is worked out from the residue name at each call, not read from a field of the row.
// residue_row_info uses the same lookup, so code() and info() on one row describe the same
// dictionary entry.
Ref residue_row_code(PyObject* self) {
  const auto code = bio::lookup_residue_info(residue_row(self).name.text());
  return call_module_attribute_with_int("ResidueCode", static_cast<std::int64_t>(code));
}
Ref residue_row_info(PyObject* self) {
  return residue_info_object(bio::lookup_residue_info(residue_row(self).name.text()));
}
// A residue without a mapping yields a default-constructed BioSiftsUnpResidue instead of None, so
// a caller cannot detect absence by testing for None.
Ref residue_sifts_unp(PyObject* self) {
  return create_object(bio_sifts_unp_residue_cell(), residue_row(self).sifts_unp.value_or(bio::BioSiftsUnpResidue{}));
}
Ref residue_source(PyObject* self) { return create_object(residue_source_ids_cell(), residue_row(self).source); }
Ref residue_atoms(PyObject* self) {
  const auto span = residue_row(self).atom_span;
  return row_view_list(bio_atom_row_cell(), view(self).structure, span.start, span.len);
}
// len(residue) counts the residue's atoms, taken from the same span that residue_atoms lists.
Py_ssize_t residue_length(PyObject* self) { return residue_row(self).atom_span.len; }

PyMethodDef kResidueMethods[] = {
    TARVEX_ROW_METHOD("id", row_id, TARVEX_ID_DOC),
    TARVEX_ROW_METHOD("chain_id", residue_chain_id, "Local identifier of the parent chain."),
    TARVEX_ROW_METHOD("name", residue_name, "Stored name of this value."),
    TARVEX_ROW_METHOD("kind", residue_kind, TARVEX_KIND_DOC),
    TARVEX_ROW_METHOD("entity_kind", residue_entity_kind, "Structural entity category of the residue."),
    TARVEX_ROW_METHOD("sifts_unp", residue_sifts_unp, "SIFTS/UniProt residue mapping metadata, when present."),
    TARVEX_ROW_METHOD("info", residue_row_info,
                      "Return the associated residue dictionary information, including its classification and "
                      "sequence codes."),
    TARVEX_ROW_METHOD("code", residue_row_code,
                      "Stored residue/atom code; its interpretation is defined by the owning value type."),
    TARVEX_ROW_METHOD("source", residue_source, TARVEX_SOURCE_DOC),
    TARVEX_ROW_METHOD("atoms", residue_atoms, TARVEX_ATOMS_DOC),
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kResidueSlots[] = {{Py_sq_length, TARVEX_SLOT(residue_length)}, {0, nullptr}};
const ClassDescription kResidueClass = value_class<BioRowView>(
    "BioResidueRow",
    "Read-only residue row with chain ownership, residue classification and retained source sequence identifiers.",
    {.methods = kResidueMethods, .slots = kResidueSlots});

// ---- BioAtomRow ----------------------------------------------------------------------

Ref atom_residue_id(PyObject* self) { return to_python(atom_row(self).residue_id); }
// Blanks around the name are dropped before decoding, so a name stored as " CA " reads "CA". PDB
// files use that padding to tell an alpha carbon from calcium, so after trimming the element has
// to be consulted for the difference.
Ref atom_name(PyObject* self) { return name_text(strip_blanks(atom_row(self).name.text())); }
Ref atom_element(PyObject* self) { return element_object(atom_row(self).element); }
// The row stores an atomic number. One that from_atomic_number does not recognise gives "*" here
// instead of an error, so this getter returns a str for such atoms as well.
Ref atom_element_symbol(PyObject* self) {
  const auto element = model::Element::from_atomic_number(atom_row(self).element);
  return to_python(element ? element->symbol() : std::string_view("*"));
}
// Coordinates are fetched through the structure by atom id, not from the atom row, and may be
// absent, in which case the result is None. Callers must be ready for that before unpacking three
// numbers.
Ref atom_position(PyObject* self) {
  const auto position = view(self).structure->position(view(self).id);
  if (!position) return Ref::borrow(Py_None);
  // The "d" format reads C doubles from a variable argument list. A float element is promoted to
  // double and works too, but an integer type here would be misread.
  return Ref::steal(Py_BuildValue("(ddd)", (*position)[0], (*position)[1], (*position)[2]));
}
// The label is a single byte: 65 comes out as "A". The optional, not a special byte value, marks
// an atom without a label.
Ref atom_altloc(PyObject* self) {
  const auto& altloc = atom_row(self).altloc;
  return altloc ? byte_character(*altloc) : Ref::borrow(Py_None);
}
Ref atom_occupancy(PyObject* self) { return to_python(atom_row(self).occupancy); }
Ref atom_b_iso(PyObject* self) { return to_python(atom_row(self).b_iso); }
Ref atom_formal_charge(PyObject* self) { return to_python(atom_row(self).formal_charge); }
Ref atom_calc_flag(PyObject* self) {
  return enum_member("BioCalcFlag", kCalcFlags, static_cast<std::uint8_t>(atom_row(self).calc_flag));
}
Ref atom_source(PyObject* self) { return create_object(atom_source_ids_cell(), atom_row(self).source); }

PyMethodDef kAtomMethods[] = {
    TARVEX_ROW_METHOD("id", row_id, TARVEX_ID_DOC),
    TARVEX_ROW_METHOD("residue_id", atom_residue_id, "Local identifier of the parent residue."),
    TARVEX_ROW_METHOD("name", atom_name, "Stored name of this value."),
    TARVEX_ROW_METHOD("element", atom_element, "Chemical element as an Element value."),
    TARVEX_ROW_METHOD("element_symbol", atom_element_symbol, "Chemical element symbol, such as \"C\" or \"Cl\"."),
    TARVEX_ROW_METHOD("position", atom_position, "Cartesian position as an (x, y, z) tuple in angstroms."),
    TARVEX_ROW_METHOD("altloc", atom_altloc, "Alternate-location label, or None when the site is not alternate."),
    TARVEX_ROW_METHOD("occupancy", atom_occupancy, "Crystallographic atom-site occupancy."),
    TARVEX_ROW_METHOD("b_iso", atom_b_iso, "Isotropic atomic displacement B factor in square angstroms."),
    TARVEX_ROW_METHOD("formal_charge", atom_formal_charge, "Formal charge in units of the elementary charge."),
    TARVEX_ROW_METHOD("calc_flag", atom_calc_flag, "Atom-site calculation/refinement flag."),
    TARVEX_ROW_METHOD("source", atom_source, TARVEX_SOURCE_DOC),
    {nullptr, nullptr, 0, nullptr},
};
// An atom row has no child rows, so no length slot is given, in contrast to the other four row
// classes.
const ClassDescription kAtomClass = value_class<BioRowView>(
    "BioAtomRow",
    "Read-only structural atom row with residue ownership, chemical identity, Cartesian position, occupancy and "
    "displacement factor.",
    {.methods = kAtomMethods});

// ---- BioEntityRow ------------------------------------------------------------------------

Ref text_list(const std::vector<std::string>& texts) {
  // The list is created at its final size with empty slots, which are filled in order below. Until
  // the loop ends it must not be handed to other Python code.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Ref item = to_python(std::string_view(texts[i]));
    // Returning here drops the partly filled list; CPython's list deallocation accepts slots that
    // are still null, and the exception from the failed conversion stays set.
    if (!item) return {};
    // PyList_SET_ITEM takes over the reference, hence release(); keeping ownership in item as well
    // would drop the count twice. It does no error checking and is meant for fresh slots like
    // these.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

Ref entity_kind(PyObject* self) { return make_entity_kind_value(static_cast<std::uint8_t>(entity_row(self).kind)); }
Ref entity_polymer_kind(PyObject* self) {
  return enum_member("PolymerKind", kPolymerKinds, static_cast<std::uint8_t>(entity_row(self).polymer_kind));
}
// Follows the same fill pattern as text_list, but each element becomes a Python object for one
// database reference. An entity without references gives an empty list, not None.
Ref entity_dbrefs(PyObject* self) {
  const auto& refs = entity_row(self).dbrefs;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(refs.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < refs.size(); ++i) {
    Ref item = create_object(bio_entity_db_ref_cell(), refs[i]);
    if (!item) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}
Ref entity_full_sequence(PyObject* self) { return text_list(entity_row(self).full_sequence); }
Ref entity_subchains(PyObject* self) { return text_list(entity_row(self).subchains); }
Ref entity_source(PyObject* self) { return create_object(entity_source_ids_cell(), entity_row(self).source); }
// len(entity) is the number of entries in full_sequence, not the number of residue rows in the
// structure, and the two can differ when some residues have no coordinates.
Py_ssize_t entity_length(PyObject* self) {
  return static_cast<Py_ssize_t>(entity_row(self).full_sequence.size());
}

PyMethodDef kEntityMethods[] = {
    TARVEX_ROW_METHOD("id", row_id, TARVEX_ID_DOC),
    TARVEX_ROW_METHOD("kind", entity_kind, TARVEX_KIND_DOC),
    TARVEX_ROW_METHOD("polymer_kind", entity_polymer_kind, "Polymer category, such as peptide or nucleic acid."),
    TARVEX_ROW_METHOD("dbrefs", entity_dbrefs, "External database references for the entity in stored order."),
    TARVEX_ROW_METHOD("full_sequence", entity_full_sequence,
                      "Complete entity sequence, including residues not resolved in coordinates."),
    TARVEX_ROW_METHOD("subchains", entity_subchains, "Source subchain identifiers associated with the entity."),
    TARVEX_ROW_METHOD("source", entity_source, TARVEX_SOURCE_DOC),
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kEntitySlots[] = {{Py_sq_length, TARVEX_SLOT(entity_length)}, {0, nullptr}};
const ClassDescription kEntityClass = value_class<BioRowView>(
    "BioEntityRow",
    "Read-only molecular entity metadata, including polymer kind, sequence, subchains and database references.",
    {.methods = kEntityMethods, .slots = kEntitySlots});

// ---- source identifiers ----------------------------------------------------------------

Ref seq_id_object(const bio::PdbSeqId& id) { return create_object(pdb_seq_id_cell(), id); }

// Payload access for the detached values and the span. T must be the type passed to value_class
// for the class whose method table lists the getter; self is a bare PyObject*, so a mismatch would
// still compile.
template <class T>
const T& ids(PyObject* self) {
  return instance_value<T>(self);
}

Ref chain_auth_chain_id(PyObject* self) {
  // The author name is an optional name object and is decoded by name_text, while label_asym_id is
  // an optional std::string and goes through optional_text. Both give None when absent.
  const auto& name = ids<bio::ChainSourceIds>(self).auth_chain_id;
  return name ? name_text(name->text()) : Ref::borrow(Py_None);
}
Ref chain_label_asym_id(PyObject* self) { return optional_text(ids<bio::ChainSourceIds>(self).label_asym_id); }
// The identifier is wrapped in a new PdbSeqId object on each call, so two calls return distinct
// Python objects.
Ref residue_seq_id(PyObject* self) {
  const auto& id = ids<bio::ResidueSourceIds>(self).seq_id;
  return id ? seq_id_object(*id) : Ref::borrow(Py_None);
}
Ref residue_label_seq_id(PyObject* self) { return to_python(ids<bio::ResidueSourceIds>(self).label_seq_id); }
Ref residue_subchain_id(PyObject* self) { return optional_text(ids<bio::ResidueSourceIds>(self).subchain_id); }
Ref residue_label_entity_id(PyObject* self) { return optional_text(ids<bio::ResidueSourceIds>(self).label_entity_id); }
Ref atom_serial(PyObject* self) { return to_python(ids<bio::AtomSourceIds>(self).serial); }
Ref entity_source_entity_id(PyObject* self) {
  return to_python(std::string_view(ids<bio::EntitySourceIds>(self).source_entity_id));
}

PyMethodDef kChainSourceMethods[] = {
    TARVEX_ROW_METHOD("auth_chain_id", chain_auth_chain_id, "Author-provided chain identifier from the input structure."),
    TARVEX_ROW_METHOD("label_asym_id", chain_label_asym_id, "mmCIF label_asym_id identifying the asymmetric-unit chain."),
    {nullptr, nullptr, 0, nullptr},
};
PyMethodDef kResidueSourceMethods[] = {
    TARVEX_ROW_METHOD("seq_id", residue_seq_id, "Author residue sequence identifier, including insertion code."),
    TARVEX_ROW_METHOD("label_seq_id", residue_label_seq_id, "mmCIF label residue sequence number, when present."),
    TARVEX_ROW_METHOD("subchain_id", residue_subchain_id, "Source subchain identifier."),
    TARVEX_ROW_METHOD("label_entity_id", residue_label_entity_id, "mmCIF label entity identifier."),
    {nullptr, nullptr, 0, nullptr},
};
PyMethodDef kAtomSourceMethods[] = {
    TARVEX_ROW_METHOD("serial", atom_serial, "Atom serial number from the source file."),
    {nullptr, nullptr, 0, nullptr},
};
PyMethodDef kEntitySourceMethods[] = {
    TARVEX_ROW_METHOD("source_entity_id", entity_source_entity_id, "Entity identifier used in the source structure."),
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kChainSourceClass = value_class<bio::ChainSourceIds>(
    "ChainSourceIds", "Source chain identifiers: author chain name and mmCIF label asymmetric-unit ID.",
    {.methods = kChainSourceMethods});
const ClassDescription kResidueSourceClass = value_class<bio::ResidueSourceIds>(
    "ResidueSourceIds", "Source residue identifiers: author number/insertion code, label number, subchain and entity.",
    {.methods = kResidueSourceMethods});
const ClassDescription kAtomSourceClass = value_class<bio::AtomSourceIds>(
    "AtomSourceIds", "Source atom-site identifiers, including the PDB serial number.",
    {.methods = kAtomSourceMethods});
const ClassDescription kEntitySourceClass = value_class<bio::EntitySourceIds>(
    "EntitySourceIds", "Source entity identifier retained separately from local entity IDs.",
    {.methods = kEntitySourceMethods});

// ---- PdbSeqId ----------------------------------------------------------------------------

const char* const kSeqIdNames[] = {"seq_num", "ins_code"};

// The payload is completed before the instance is created, so each early return leaves no
// half-built object behind. The requested type is passed on to create_instance rather than taken
// from the class cell.
PyObject* seq_id_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  // The zeroed array matters: an optional argument that the caller leaves out remains null, which
  // is how the code below recognises it. The trailing 2, 1 in the binding call stand for two names
  // of which the first is required.
  PyObject* given[2] = {};
  if (!bind_arguments({"PdbSeqId", kSeqIdNames, 2, 1}, args, kwargs, given)) return nullptr;
  bio::PdbSeqId id;
  const auto number = to_i32(given[0]);
  if (!number) {
    note_argument("seq_num");
    return nullptr;
  }
  id.seq_num = *number;
  // Leaving out ins_code and passing None mean the same: the field keeps its default value.
  if (given[1] != nullptr && given[1] != Py_None) {
    const auto code = to_u32(given[1]);
    // The code is an integer that must fit in one byte, so 255 is accepted and 256 is not.
    // PdbSeqId(10, 65) therefore reads back "A" from ins_code().
    if (!code || *code > 0xFF) {
      // There are two ways to fail. If to_u32 gave no value, its exception is already set and must
      // not be replaced; if it gave a value above 255, nothing is pending yet and the
      // OverflowError is set here. In both cases an exception exists by the time note_argument
      // runs.
      if (code) PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
      note_argument("ins_code");
      return nullptr;
    }
    id.ins_code = static_cast<std::uint8_t>(*code);
  }
  return create_instance(type, id).release();
}

Ref seq_id_number(PyObject* self) { return to_python(ids<bio::PdbSeqId>(self).seq_num); }
// The constructor takes the insertion code as a number, but this returns it as a one-character
// str, so the result cannot be passed straight back as ins_code.
Ref seq_id_ins_code(PyObject* self) {
  const auto& code = ids<bio::PdbSeqId>(self).ins_code;
  return code ? byte_character(*code) : Ref::borrow(Py_None);
}

PyMethodDef kSeqIdMethods[] = {
    TARVEX_ROW_METHOD("seq_num", seq_id_number, "Residue sequence number from the source."),
    TARVEX_ROW_METHOD("ins_code", seq_id_ins_code, "Residue insertion code retained with the sequence number."),
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kSeqIdSlots[] = {{Py_tp_new, TARVEX_SLOT(seq_id_new)}, {0, nullptr}};
// The first line of the docstring, up to "--", is the signature that CPython exposes for the
// class. It is plain text, so it must be kept in step with kSeqIdNames and the defaults in
// seq_id_new by hand.
const ClassDescription kSeqIdClass = value_class<bio::PdbSeqId>(
    "PdbSeqId",
    "PdbSeqId(seq_num, ins_code=None)\n--\n\nSource residue sequence number plus insertion code; not a local residue "
    "row ID.",
    {.methods = kSeqIdMethods, .slots = kSeqIdSlots});

// ---- BioRowSpan --------------------------------------------------------------------------

const char* const kSpanNames[] = {"start", "len"};

// Both arguments are required, so the loop can convert each entry without the null test that
// seq_id_new needs. They are converted in order, so when both are bad the error names start.
PyObject* span_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* given[2] = {};
  if (!bind_arguments({"BioRowSpan", kSpanNames, 2, 2}, args, kwargs, given)) return nullptr;
  std::uint32_t values[2] = {};
  for (int i = 0; i < 2; ++i) {
    const auto value = to_u32(given[i]);
    if (!value) {
      note_argument(kSpanNames[i]);
      return nullptr;
    }
    values[i] = *value;
  }
  const bio::BioRowSpan span{values[0], values[1]};
  // Each value fits 32 bits alone, but their sum may not. The comparison depends on end()
  // returning a wider type; in 32 bits the sum would wrap and the test could never be true. Start
  // 4294967290 with len 5 ends at 4294967295 and is accepted, while len 6 raises RowSpanOverflow.
  if (span.end() > std::numeric_limits<std::uint32_t>::max()) {
    raise_library_error(errors::BioStructureError(errors::BioStructureError::RowSpanOverflow{span.start, span.len}));
    return nullptr;
  }
  return create_instance(type, span).release();
}

Ref span_start(PyObject* self) { return to_python(ids<bio::BioRowSpan>(self).start); }
Ref span_len(PyObject* self) { return to_python(ids<bio::BioRowSpan>(self).len); }
// The end is exclusive: start 3 and len 4 give 7, and the span covers rows 3 to 6.
Ref span_end(PyObject* self) { return to_python(ids<bio::BioRowSpan>(self).end()); }
Ref span_is_empty(PyObject* self) { return to_python(ids<bio::BioRowSpan>(self).empty()); }

PyMethodDef kSpanMethods[] = {
    TARVEX_ROW_METHOD("start", span_start, "Return the first local row ID in the span."),
    TARVEX_ROW_METHOD("len", span_len, "Return the number of rows in the span."),
    TARVEX_ROW_METHOD("end", span_end, "Return the exclusive ending local row ID of the span."),
    TARVEX_ROW_METHOD("is_empty", span_is_empty, "Return whether there are no stored entries."),
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kSpanSlots[] = {{Py_tp_new, TARVEX_SLOT(span_new)}, {0, nullptr}};
const ClassDescription kSpanClass = value_class<bio::BioRowSpan>(
    "BioRowSpan",
    "BioRowSpan(start, len)\n--\n\nContiguous half-open span of structural row IDs, represented by start and length.",
    {.methods = kSpanMethods, .slots = kSpanSlots});

// ---- BioStructure: hierarchy access ---------------------------------------------------------

template <Ref (*Body)(const StructureHandle&)>
PyObject* structure_entry(PyObject* self, PyObject*) {
  // The structure object can be changed in place, so its handle is read under a shared borrow that
  // lasts until the body has finished. The row getters need no borrow, because each view has its
  // own share of the structure value.
  SharedBorrow borrow(self, bio_structure_cell().description());
  // A refused borrow is reported through ok(), not by a C++ exception, and the null return passes
  // the failure on to Python.
  if (!borrow.ok()) return nullptr;
  return Body(instance_value<StructureHandle>(self)).release();
}

// Lists a whole table as rows 0 to count - 1. The class cell and the count function are separate
// template arguments and nothing ties them together: pairing the chain cell with num_atoms would
// compile and produce chain views with ids beyond the chain table.
template <ClassTypeCell& (*Cell)(), std::size_t (bio::BioStructure::*Count)() const>
Ref table_views(const StructureHandle& handle) {
  return row_view_list(Cell(), handle, 0, ((*handle).*Count)());
}

// The cast selects one fixed-width conversion, whichever integer type std::size_t is on the
// platform.
template <std::size_t (bio::BioStructure::*Count)() const>
Ref table_count(const StructureHandle& handle) {
  return to_python(static_cast<std::uint64_t>(((*handle).*Count)()));
}

Ref structure_name(const StructureHandle& handle) { return to_python(std::string_view(handle->name())); }

// The counterpart of TARVEX_ROW_METHOD for BioStructure itself, going through structure_entry and
// thus the borrow. A body with a comma in its template arguments must be put in parentheses, or
// the preprocessor would split it into two macro arguments; the table_views entries below do so.
#define TARVEX_STRUCTURE_METHOD(name, body, doc) \
  {name, TARVEX_NOARGS(structure_entry<&body>), name "($self)\n--\n\n" doc}

PyMethodDef kHierarchyMethods[] = {
    TARVEX_STRUCTURE_METHOD("models", (table_views<&bio_model_row_cell, &bio::BioStructure::num_models>),
                            "Return structural model rows in stored order."),
    TARVEX_STRUCTURE_METHOD("chains", (table_views<&bio_chain_row_cell, &bio::BioStructure::num_chains>),
                            TARVEX_CHAINS_DOC),
    TARVEX_STRUCTURE_METHOD("residues", (table_views<&bio_residue_row_cell, &bio::BioStructure::num_residues>),
                            TARVEX_RESIDUES_DOC),
    TARVEX_STRUCTURE_METHOD("atoms", (table_views<&bio_atom_row_cell, &bio::BioStructure::num_atoms>),
                            TARVEX_ATOMS_DOC),
    TARVEX_STRUCTURE_METHOD("entities", (table_views<&bio_entity_row_cell, &bio::BioStructure::num_entities>),
                            "Return molecular entity rows in stored order."),
    TARVEX_STRUCTURE_METHOD("protein", bio_structure_protein,
                            "Return a Protein view over the structure protein hierarchy."),
    TARVEX_STRUCTURE_METHOD("name", structure_name, "Stored name of this value."),
    TARVEX_STRUCTURE_METHOD("num_models", table_count<&bio::BioStructure::num_models>, "Number of structural models."),
    TARVEX_STRUCTURE_METHOD("num_chains", table_count<&bio::BioStructure::num_chains>, "Number of chains."),
    TARVEX_STRUCTURE_METHOD("num_residues", table_count<&bio::BioStructure::num_residues>, "Number of residues."),
    TARVEX_STRUCTURE_METHOD("num_atoms", table_count<&bio::BioStructure::num_atoms>,
                            "Number of atoms in the graph or selected structure."),
    TARVEX_STRUCTURE_METHOD("num_entities", table_count<&bio::BioStructure::num_entities>,
                            "Number of molecular entities."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

// Gives other source files access to the table, which is local to this one. The array has static
// storage, so the pointer stays valid for the life of the process.
PyMethodDef* bio_structure_hierarchy_methods() { return kHierarchyMethods; }

// The id is stored unchecked, so the caller must have verified that it is below the row count of
// the table matching cell. bio_structure_model_at does this with sequence_position.
Ref row_view_object(ClassTypeCell& cell, const Share& structure, std::uint32_t id) {
  return create_object(cell, BioRowView{structure, id});
}

// The range start to start + count must lie inside the table that belongs to cell; nothing here
// verifies it. All views are created at once, so listing the atoms of a large structure makes one
// Python object per atom.
Ref row_view_list(ClassTypeCell& cell, const Share& structure, std::uint64_t start, std::uint64_t count) {
  // The type is resolved once before the loop, so the items can be made with create_instance
  // instead of going through the cell each time.
  PyTypeObject* type = cell.get_or_create();
  if (type == nullptr) return {};
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(count)));
  if (!list) return {};
  for (std::uint64_t i = 0; i < count; ++i) {
    // Each view gets its own share, so a single item kept by the caller keeps the whole structure
    // value alive after the list is gone. The cast to 32 bits loses nothing as long as the range
    // lies within the id range of the table.
    Ref item = create_instance(type, BioRowView{structure, static_cast<std::uint32_t>(start + i)});
    if (!item) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// Converts a Python index to a row position with the usual negative indexing, or returns nullopt
// with an exception set. With count 3, the keys -1 and -3 give 2 and 0, while 3 and -4 raise
// IndexError.
std::optional<std::uint32_t> sequence_position(PyObject* key, std::size_t count, const char* out_of_range) {
  // Testing first lets the TypeError carry the argument note; an exception raised by the key's own
  // __index__ is passed on without one. Floats and slices stop here, while True is accepted as 1.
  if (!PyIndex_Check(key)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be interpreted as an integer", Py_TYPE(key)->tp_name);
    note_argument("value");
    return std::nullopt;
  }
  Ref index_object = Ref::steal(PyNumber_Index(key));
  if (!index_object) return std::nullopt;
  const long long index = PyLong_AsLongLong(index_object.get());
  // -1 is both a valid index and the error marker of PyLong_AsLongLong, so only a pending
  // exception tells them apart. An integer too large for long long ends here with OverflowError,
  // not IndexError.
  if (index == -1 && PyErr_Occurred()) return std::nullopt;
  const auto size = static_cast<long long>(count);
  // The addition cannot overflow, since it happens only when index is negative and size is not.
  const long long position = index < 0 ? size + index : index;
  if (position < 0 || position >= size) {
    PyErr_SetString(PyExc_IndexError, out_of_range);
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(position);
}

// The borrow comes before the handle reference and is held while sequence_position runs, because
// converting the key may call an __index__ method written in Python. The returned view takes its
// own share, so it does not depend on the borrow after the call.
PyObject* bio_structure_model_at(PyObject* self, PyObject* key) {
  SharedBorrow borrow(self, bio_structure_cell().description());
  if (!borrow.ok()) return nullptr;
  const auto& handle = instance_value<StructureHandle>(self);
  const auto position = sequence_position(key, handle->num_models(), "BioStructure model index out of range");
  if (!position) return nullptr;
  return row_view_object(bio_model_row_cell(), handle, *position).release();
}

Py_ssize_t bio_structure_length(PyObject* self) {
  SharedBorrow borrow(self, bio_structure_cell().description());
  // Length slots signal an error with -1; returning 0 would read as a structure without models
  // while an exception is pending.
  if (!borrow.ok()) return -1;
  return static_cast<Py_ssize_t>(instance_value<StructureHandle>(self)->num_models());
}

// The cell is a function-local static: it is built on the first call, exactly once even with
// several threads, and each later call returns the same object. Callers can thus use the address
// of the function or the cell without depending on the initialisation order of other source files.
#define TARVEX_CELL(function, description)   \
  ClassTypeCell& function() {                \
    static ClassTypeCell cell(description);  \
    return cell;                             \
  }

// Each line ties one accessor to one class description. The pairing must match the payload that
// the users of the cell store: the five row cells hold a BioRowView, the others the value type
// named in their description.
TARVEX_CELL(bio_model_row_cell, kModelClass)
TARVEX_CELL(bio_chain_row_cell, kChainClass)
TARVEX_CELL(bio_residue_row_cell, kResidueClass)
TARVEX_CELL(bio_atom_row_cell, kAtomClass)
TARVEX_CELL(bio_entity_row_cell, kEntityClass)
TARVEX_CELL(bio_row_span_cell, kSpanClass)
TARVEX_CELL(chain_source_ids_cell, kChainSourceClass)
TARVEX_CELL(residue_source_ids_cell, kResidueSourceClass)
TARVEX_CELL(atom_source_ids_cell, kAtomSourceClass)
TARVEX_CELL(entity_source_ids_cell, kEntitySourceClass)
TARVEX_CELL(pdb_seq_id_cell, kSeqIdClass)

}  // namespace tarvex::py
