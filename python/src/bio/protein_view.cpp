// Protein from Python: the protein part of a structure (BioStructure.protein),
// walked through ProteinChainRef, ProteinResidueRef and ProteinAtomRef, which
// navigate down and up and answer residue-dictionary questions, its
// selection summary, and its conversion back to a BioStructure.
//
// A Protein object holds a structure handle exactly like a BioStructure; a
// reference is a share of it and a row id, so references outlive their
// Protein and never see its later in-place changes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The field order is part of the contract: protein_summary fills this with a plain brace list in
// the order chains, residues, atoms. All three have the same type, so reordering the fields would
// still compile and would silently swap the counts.
struct SelectionCounts {
  std::uint64_t chains = 0;
  std::uint64_t residues = 0;
  std::uint64_t atoms = 0;
};

// The accessors below resolve a reference on each call: the row id indexes the table of the
// matching kind in the structure that the reference holds. None of them checks the id, so a
// BioRowView has to be made with an id that is in range for its own class. They return C++
// references into that structure, which stay good while self is alive.
const BioRowView& ref(PyObject* self) { return instance_value<BioRowView>(self); }
const bio::BioStructure& ref_structure(PyObject* self) { return *ref(self).structure; }
const bio::BioChainRow& ref_chain(PyObject* self) { return ref_structure(self).chains()[ref(self).id]; }
const bio::BioResidueRow& ref_residue(PyObject* self) { return ref_structure(self).residues()[ref(self).id]; }
const bio::BioAtomRow& ref_atom(PyObject* self) { return ref_structure(self).atoms()[ref(self).id]; }
// The dictionary lookup takes the whole residue table and a row id instead of a single row, so it
// is handed the table of this reference's own structure.
const bio::ResidueInfo& ref_info(PyObject* self) {
  return bio::residue_info_of_row(ref_structure(self).residues(), ref(self).id);
}

Ref one_character(char c) {
  // Going through unsigned char keeps a high byte in the range 0 to 255. Where char is signed,
  // byte 0xE9 is -23 and would widen to 0xFFFFFFE9, which is no code point; this way it becomes
  // U+00E9.
  const Py_UCS4 code = static_cast<unsigned char>(c);
  return Ref::steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, &code, 1));
}
// Latin-1 maps each of the 256 byte values to one code point, so a name holding non-ASCII bytes
// still decodes, where a UTF-8 decoder could reject it. The byte count and the character count are
// the same.
Ref latin1_text(std::string_view bytes) {
  return Ref::steal(PyUnicode_DecodeLatin1(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr));
}
Ref code_member(std::uint16_t code) { return call_module_attribute_with_int("ResidueCode", code); }

// Turns a body that returns an owned Ref into the C function signature of a no-argument method,
// with one instantiation per body. An empty Ref becomes the null result that tells Python an
// exception is set. No borrow is taken, unlike in protein_entry, because nothing here changes a
// reference after it is made.
template <Ref (*Body)(PyObject*)>
PyObject* ref_entry(PyObject* self, PyObject*) {
  return Body(self).release();
}

// A detached row: the same row id over a copy of the structure value (the
// copy shares every table).
template <ClassTypeCell& (*Cell)()>
Ref detached_row(PyObject* self) {
  // The id needs no translation, because the copied structure has the same rows in the same order.
  // The row object gets a handle of its own, separate from the one this reference shares.
  return row_view_object(Cell(), std::make_shared<const bio::BioStructure>(ref_structure(self)), ref(self).id);
}

Ref ref_id(PyObject* self) { return to_python(ref(self).id); }

// The name must be a string literal, since it is joined to the signature text. Python reads the
// part before the "--" line as the text signature and shows the rest as the docstring.
#define TARVEX_REF_METHOD(name, body, doc) {name, TARVEX_NOARGS(ref_entry<&body>), name "($self)\n--\n\n" doc}
#define TARVEX_REF_ID_DOC "Zero-based identifier in the owning object; not a PDB serial or residue number."
#define TARVEX_REF_ROW_DOC "Return the detached row represented by this hierarchy reference."
#define TARVEX_REF_KIND_DOC "Classification/discriminant of this value as defined by its owning type."
#define TARVEX_REF_ATOMS_DOC "Return atom rows in stored graph/hierarchy order."
#define TARVEX_REF_RESIDUES_DOC "Return residue rows/references in stored hierarchy order."
#define TARVEX_REF_CHAINS_DOC "Return chain rows/references in stored hierarchy order."
#define TARVEX_REF_CHAIN_DOC "Return the chain reference for a local chain identifier."

// ---- ProteinChainRef ----------------------------------------------------------------

Ref chain_ref_kind(PyObject* self) { return make_chain_kind_value(static_cast<std::uint8_t>(ref_chain(self).kind)); }
Ref chain_ref_source(PyObject* self) { return create_object(chain_source_ids_cell(), ref_chain(self).source); }
// The residues of a chain are one run of rows, given by a start and a length, so the list is built
// from the span without searching the table. Each new reference is given the handle of this chain
// reference.
Ref chain_ref_residues(PyObject* self) {
  const auto span = ref_chain(self).residue_span;
  return row_view_list(protein_residue_ref_cell(), ref(self).structure, span.start, span.len);
}
Ref chain_ref_atoms(PyObject* self) {
  const auto span = ref_chain(self).residue_span;
  // An empty chain has no first or last residue. Without this return, span.len - 1 below would
  // wrap or point at a row of another chain.
  if (span.len == 0) return Ref::steal(PyList_New(0));
  const auto residues = ref_structure(self).residues();
  // Chains store no atom span, so it is derived from the first and last residue. This relies on
  // the atoms of consecutive residues being stored back to back. If the first residue starts at
  // atom 10 and the last one ends at 25, the list starts at row 10 and has 15 atoms.
  const auto first = residues[span.start].atom_span.start;
  const auto end = residues[span.start + span.len - 1].atom_span.end();
  // The comparison keeps the subtraction from going below zero, so a last residue that ends at or
  // before the first one's start gives an empty list.
  return row_view_list(protein_atom_ref_cell(), ref(self).structure, first, end > first ? end - first : 0);
}
// Also decides truth value: Python falls back to the length when a type has no bool slot, so a
// chain reference without residues is false in a condition.
Py_ssize_t chain_ref_length(PyObject* self) { return ref_chain(self).residue_span.len; }

PyMethodDef kChainRefMethods[] = {
    TARVEX_REF_METHOD("id", ref_id, TARVEX_REF_ID_DOC),
    TARVEX_REF_METHOD("row", detached_row<&bio_chain_row_cell>, TARVEX_REF_ROW_DOC),
    TARVEX_REF_METHOD("kind", chain_ref_kind, TARVEX_REF_KIND_DOC),
    TARVEX_REF_METHOD("source", chain_ref_source,
                      "Source-format identifiers retained separately from local row identifiers."),
    TARVEX_REF_METHOD("residues", chain_ref_residues, TARVEX_REF_RESIDUES_DOC),
    TARVEX_REF_METHOD("atoms", chain_ref_atoms, TARVEX_REF_ATOMS_DOC),
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kChainRefSlots[] = {{Py_sq_length, TARVEX_SLOT(chain_ref_length)}, {0, nullptr}};
const ClassDescription kChainRefClass = value_class<BioRowView>(
    "ProteinChainRef", "Read-only reference to a protein chain and its residue/atom hierarchy.",
    {.methods = kChainRefMethods, .slots = kChainRefSlots});

// ---- ProteinResidueRef --------------------------------------------------------------------

Ref residue_ref_chain(PyObject* self) {
  // Navigating up reuses the handle and takes the parent id from the row, so no table is copied
  // and the chain reference stays valid after this residue reference is gone.
  return row_view_object(protein_chain_ref_cell(), ref(self).structure, ref_residue(self).chain_id);
}
Ref residue_ref_name(PyObject* self) { return latin1_text(ref_residue(self).name.text()); }
// Read from the residue row itself. The code, the letters and the standard and modified tests
// below come from the dictionary record instead.
Ref residue_ref_kind(PyObject* self) {
  return make_residue_kind_value(static_cast<std::uint8_t>(ref_residue(self).kind));
}
// Only the code is passed on; residue_info_object then fetches the record for it and wraps that in
// a ResidueInfo object.
Ref residue_ref_info(PyObject* self) { return residue_info_object(ref_info(self).code); }
Ref residue_ref_code(PyObject* self) { return code_member(ref_info(self).code); }
Ref residue_ref_one_letter(PyObject* self) { return one_character(ref_info(self).one_letter_code); }
Ref residue_ref_fasta(PyObject* self) { return one_character(ref_info(self).fasta_code()); }
// The lookup gives an optional letter, and a missing one is reported as None. Py_None goes through
// borrow and not steal because the reference to it is not ours to give away.
Ref residue_ref_canonical(PyObject* self) {
  const auto code = ref_info(self).canonical_one_letter_code();
  return code ? one_character(*code) : Ref::borrow(Py_None);
}
// The optional holds a dictionary code and not a letter, so a known parent comes back as a
// ResidueCode member and a missing one as None.
Ref residue_ref_parent(PyObject* self) {
  const auto code = ref_info(self).parent_standard_code();
  return code ? code_member(*code) : Ref::borrow(Py_None);
}
Ref residue_ref_modified(PyObject* self) { return to_python(ref_info(self).is_modified_amino_acid()); }
Ref residue_ref_standard(PyObject* self) { return to_python(ref_info(self).is_standard()); }
Ref residue_ref_atoms(PyObject* self) {
  const auto span = ref_residue(self).atom_span;
  return row_view_list(protein_atom_ref_cell(), ref(self).structure, span.start, span.len);
}
// Counts atom rows as stored, so alternate locations that have rows of their own are counted
// separately. A residue reference without atoms is false in a condition.
Py_ssize_t residue_ref_length(PyObject* self) { return ref_residue(self).atom_span.len; }

PyMethodDef kResidueRefMethods[] = {
    TARVEX_REF_METHOD("id", ref_id, TARVEX_REF_ID_DOC),
    TARVEX_REF_METHOD("row", detached_row<&bio_residue_row_cell>, TARVEX_REF_ROW_DOC),
    TARVEX_REF_METHOD("chain", residue_ref_chain, TARVEX_REF_CHAIN_DOC),
    TARVEX_REF_METHOD("name", residue_ref_name, "Stored name of this value."),
    TARVEX_REF_METHOD("kind", residue_ref_kind, TARVEX_REF_KIND_DOC),
    TARVEX_REF_METHOD("info", residue_ref_info,
                      "Return the associated residue dictionary information, including its classification and "
                      "sequence codes."),
    TARVEX_REF_METHOD("code", residue_ref_code,
                      "Stored residue/atom code; its interpretation is defined by the owning value type."),
    TARVEX_REF_METHOD("one_letter_code", residue_ref_one_letter,
                      "One-letter residue code recorded by the residue dictionary."),
    TARVEX_REF_METHOD("fasta_code", residue_ref_fasta, "Residue code suitable for FASTA sequence output."),
    TARVEX_REF_METHOD("canonical_one_letter_code", residue_ref_canonical,
                      "One-letter code of the corresponding standard parent residue."),
    TARVEX_REF_METHOD("parent_standard_code", residue_ref_parent,
                      "Standard parent residue code for a modified residue, when known."),
    TARVEX_REF_METHOD("is_modified_amino_acid", residue_ref_modified,
                      "Whether the residue dictionary identifies a modified amino acid."),
    TARVEX_REF_METHOD("is_standard", residue_ref_standard, "Whether the residue belongs to the standard residue set."),
    TARVEX_REF_METHOD("atoms", residue_ref_atoms, TARVEX_REF_ATOMS_DOC),
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kResidueRefSlots[] = {{Py_sq_length, TARVEX_SLOT(residue_ref_length)}, {0, nullptr}};
const ClassDescription kResidueRefClass = value_class<BioRowView>(
    "ProteinResidueRef",
    "Read-only protein residue reference with dictionary classification, sequence codes and atom access.",
    {.methods = kResidueRefMethods, .slots = kResidueRefSlots});

// ---- ProteinAtomRef -------------------------------------------------------------------------

Ref atom_ref_residue(PyObject* self) {
  return row_view_object(protein_residue_ref_cell(), ref(self).structure, ref_atom(self).residue_id);
}
Ref atom_ref_name(PyObject* self) {
  constexpr std::string_view kBlanks = " \t\n\r\v\f";
  std::string_view name = ref_atom(self).name.text();
  // Strips blanks at both ends, which fixed-width formats use as padding. For " CA " the first
  // non-blank is at 1, leaving "CA "; its last non-blank is at 1, so two characters are kept,
  // "CA".
  const auto first = name.find_first_not_of(kBlanks);
  name = first == std::string_view::npos ? std::string_view{} : name.substr(first);
  // For an all-blank name the view is already empty here. find_last_not_of then returns npos,
  // adding 1 wraps it to 0, and the result is the empty string without a special case.
  name = name.substr(0, name.find_last_not_of(kBlanks) + 1);
  return latin1_text(name);
}
Ref atom_ref_element(PyObject* self) { return element_object(ref_atom(self).element); }
Ref atom_ref_symbol(PyObject* self) {
  // The conversion can refuse a number, so the result is an optional. A number with no element
  // gives "*" instead of an exception, while atomic_number still returns the stored number.
  const auto element = model::Element::from_atomic_number(ref_atom(self).element);
  return to_python(element ? element->symbol() : std::string_view("*"));
}
Ref atom_ref_atomic_number(PyObject* self) { return to_python(static_cast<std::uint64_t>(ref_atom(self).element)); }
Ref atom_ref_position(PyObject* self) {
  // Coordinates are asked of the structure by atom id and are not read from the atom row. An atom
  // without a position gives None, so callers must test for that before unpacking the tuple.
  const auto position = ref_structure(self).position(ref(self).id);
  if (!position) return Ref::borrow(Py_None);
  return Ref::steal(Py_BuildValue("(ddd)", (*position)[0], (*position)[1], (*position)[2]));
}
Ref atom_ref_altloc(PyObject* self) {
  // The label is optional in the row, which keeps "no alternate location" apart from a label that
  // happens to be a blank character.
  const auto& altloc = ref_atom(self).altloc;
  return altloc ? one_character(static_cast<char>(*altloc)) : Ref::borrow(Py_None);
}

PyMethodDef kAtomRefMethods[] = {
    TARVEX_REF_METHOD("id", ref_id, TARVEX_REF_ID_DOC),
    TARVEX_REF_METHOD("row", detached_row<&bio_atom_row_cell>, TARVEX_REF_ROW_DOC),
    TARVEX_REF_METHOD("residue", atom_ref_residue, "Return the parent residue reference."),
    TARVEX_REF_METHOD("name", atom_ref_name, "Stored name of this value."),
    TARVEX_REF_METHOD("element", atom_ref_element, "Chemical element as an Element value."),
    TARVEX_REF_METHOD("element_symbol", atom_ref_symbol, "Chemical element symbol, such as \"C\" or \"Cl\"."),
    TARVEX_REF_METHOD("atomic_number", atom_ref_atomic_number,
                      "Atomic number (proton count); zero denotes a dummy atom."),
    TARVEX_REF_METHOD("position", atom_ref_position, "Cartesian position as an (x, y, z) tuple in angstroms."),
    TARVEX_REF_METHOD("altloc", atom_ref_altloc, "Alternate-location label, or None when the site is not alternate."),
    {nullptr, nullptr, 0, nullptr},
};
const ClassDescription kAtomRefClass = value_class<BioRowView>(
    "ProteinAtomRef", "Read-only protein atom reference with parent residue and Cartesian position.",
    {.methods = kAtomRefMethods});

// ---- ProteinSelectionSummary -------------------------------------------------------------------

template <std::uint64_t SelectionCounts::*Field>
PyObject* summary_count(PyObject* self, void*) {
  return to_python(instance_value<SelectionCounts>(self).*Field).release();
}

PyGetSetDef kSummaryGetSets[] = {
    {"chains", TARVEX_GETTER(summary_count<&SelectionCounts::chains>), nullptr,
     "Number of chains.", nullptr},
    {"residues", TARVEX_GETTER(summary_count<&SelectionCounts::residues>),
     nullptr, "Number of residues.", nullptr},
    {"atoms", TARVEX_GETTER(summary_count<&SelectionCounts::atoms>), nullptr,
     "Number of atoms.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
const ClassDescription kSummaryClass = value_class<SelectionCounts>(
    "ProteinSelectionSummary", "Counts of chains, residues and atoms retained by a protein selection.",
    {.getsets = kSummaryGetSets});

// ---- Protein -------------------------------------------------------------------------------------

const ClassDescription& protein_description() { return protein_cell().description(); }

// Counterpart of ref_entry for a Protein, whose handle can change in place. The shared borrow
// lasts until the function returns, so the body has built its whole result before a change can be
// made. If the borrow is refused, null is returned and the body never runs.
template <Ref (*Body)(const StructureHandle&)>
PyObject* protein_entry(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, protein_description());
  if (!borrow.ok()) return nullptr;
  return Body(instance_value<StructureHandle>(self)).release();
}

// Lists a complete table: rows 0 up to the count, each paired with this handle. The class and the
// counting method are chosen at compile time and have to belong together, since the count is the
// only bound on the row ids.
template <ClassTypeCell& (*Cell)(), std::size_t (bio::BioStructure::*Count)() const>
Ref protein_refs(const StructureHandle& handle) {
  return row_view_list(Cell(), handle, 0, ((*handle).*Count)());
}
template <std::size_t (bio::BioStructure::*Count)() const>
Ref protein_count(const StructureHandle& handle) {
  return to_python(static_cast<std::uint64_t>(((*handle).*Count)()));
}
// Serves both as_bio_structure and into_bio_structure. The handle is const and is only read, so
// the Protein remains usable after either call.
Ref protein_as_structure(const StructureHandle& handle) { return bio_structure_object(*handle); }
Ref protein_summary(const StructureHandle& handle) {
  return create_object(protein_selection_summary_cell(),
                       SelectionCounts{handle->num_chains(), handle->num_residues(), handle->num_atoms()});
}

const char* const kChainIndexNames[] = {"index"};

// Looks a chain up by its row id and gives None when there is none, where indexing with
// protein_item treats a bad position as an error. The argument is bound and converted before the
// borrow is taken, so a wrong argument is reported first.
PyObject* protein_chain(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({"Protein.chain", kChainIndexNames, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  const auto index = to_u64(given[0]);
  if (!index) {
    note_argument("index");
    return nullptr;
  }
  SharedBorrow borrow(self, protein_description());
  if (!borrow.ok()) return nullptr;
  const auto& handle = instance_value<StructureHandle>(self);
  // The test has to come before the narrowing to 32 bits on the next line. An index of 4294967296
  // would otherwise become 0 and return the first chain.
  if (*index >= handle->num_chains()) Py_RETURN_NONE;
  return row_view_object(protein_chain_ref_cell(), handle, static_cast<std::uint32_t>(*index)).release();
}

// Key conversion and the range test are both left to sequence_position, which gets the chain count
// and the message for a bad index. The borrow is held throughout, so the count still matches the
// handle when the reference is made.
PyObject* protein_item(PyObject* self, PyObject* key) {
  SharedBorrow borrow(self, protein_description());
  if (!borrow.ok()) return nullptr;
  const auto& handle = instance_value<StructureHandle>(self);
  const auto position = sequence_position(key, handle->num_chains(), "Protein chain index out of range");
  if (!position) return nullptr;
  return row_view_object(protein_chain_ref_cell(), handle, *position).release();
}

Py_ssize_t protein_length(PyObject* self) {
  SharedBorrow borrow(self, protein_description());
  // Length slots signal an error with -1, as 0 would be a valid length of an empty Protein.
  if (!borrow.ok()) return -1;
  return static_cast<Py_ssize_t>(instance_value<StructureHandle>(self)->num_chains());
}

// Gives text such as Protein(chains=2, residues=300, atoms=2400). The three counts are read under
// one borrow, so they describe the same state of the structure.
PyObject* protein_repr(PyObject* self) {
  SharedBorrow borrow(self, protein_description());
  if (!borrow.ok()) return nullptr;
  const auto& s = *instance_value<StructureHandle>(self);
  const std::string text = "Protein(chains=" + std::to_string(s.num_chains()) +
                           ", residues=" + std::to_string(s.num_residues()) +
                           ", atoms=" + std::to_string(s.num_atoms()) + ")";
  return to_python(std::string_view(text)).release();
}

// A body whose template arguments contain a comma must be put in parentheses where this is used,
// as for protein_refs. Otherwise the preprocessor would split it into two macro arguments.
#define TARVEX_PROTEIN_METHOD(name, body, doc) \
  {name, TARVEX_NOARGS(protein_entry<&body>), name "($self)\n--\n\n" doc}

PyMethodDef kProteinMethods[] = {
    {"chain", TARVEX_FASTCALL(protein_chain), "chain($self, index)\n--\n\n" TARVEX_REF_CHAIN_DOC},
    TARVEX_PROTEIN_METHOD("chains", (protein_refs<&protein_chain_ref_cell, &bio::BioStructure::num_chains>),
                          TARVEX_REF_CHAINS_DOC),
    TARVEX_PROTEIN_METHOD("residues", (protein_refs<&protein_residue_ref_cell, &bio::BioStructure::num_residues>),
                          TARVEX_REF_RESIDUES_DOC),
    TARVEX_PROTEIN_METHOD("atoms", (protein_refs<&protein_atom_ref_cell, &bio::BioStructure::num_atoms>),
                          TARVEX_REF_ATOMS_DOC),
    TARVEX_PROTEIN_METHOD("as_bio_structure", protein_as_structure,
                          "Return the underlying structural representation without parsing or generating coordinates."),
    TARVEX_PROTEIN_METHOD("into_bio_structure", protein_as_structure,
                          "Return the structural representation as a BioStructure value."),
    TARVEX_PROTEIN_METHOD("selection_summary", protein_summary,
                          "Return the numbers of chains, residues and atoms in the protein selection."),
    TARVEX_PROTEIN_METHOD("num_models", protein_count<&bio::BioStructure::num_models>,
                          "Number of structural models."),
    TARVEX_PROTEIN_METHOD("num_chains", protein_count<&bio::BioStructure::num_chains>, "Number of chains."),
    TARVEX_PROTEIN_METHOD("num_residues", protein_count<&bio::BioStructure::num_residues>, "Number of residues."),
    TARVEX_PROTEIN_METHOD("num_atoms", protein_count<&bio::BioStructure::num_atoms>,
                          "Number of atoms in the graph or selected structure."),
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kProteinSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(protein_repr)},
    {Py_mp_subscript, TARVEX_SLOT(protein_item)},
    {Py_mp_length, TARVEX_SLOT(protein_length)},
    {Py_sq_length, TARVEX_SLOT(protein_length)},
    {0, nullptr},
};

// The methods above, then the readers, selection and translation methods of
// the other files, gathered when the type is first made.
PyMethodDef* protein_methods() {
  // The vector is static because Python's method descriptors keep pointing at the PyMethodDef
  // entries they were made from. It must not be changed after this, as growing it would move the
  // entries.
  static std::vector<PyMethodDef> methods = [] {
    std::vector<PyMethodDef> all;
    for (PyMethodDef* table : {kProteinMethods, protein_reading_methods(), protein_selection_methods()}) {
      // Each source table ends with an entry whose name is null, which stops the loop and is not
      // copied. A table without it would be read past its end.
      for (; table->ml_name != nullptr; ++table) all.push_back(*table);
    }
    // The joined table needs one end marker of its own, since the markers of the parts were left
    // out.
    all.push_back({nullptr, nullptr, 0, nullptr});
    return all;
  }();
  return methods.data();
}

// Built on first use and not as a namespace constant like the classes above, because its method
// tables come from functions in other files. The conversion methods are kept in a separate
// ClassItems. The mutable_value layout goes with the SharedBorrow that each Protein method here
// takes before reading the handle.
const ClassDescription& protein_class() {
  static const ClassDescription description = [] {
    ClassItems declared;
    declared.methods = protein_methods();
    declared.slots = kProteinSlots;
    ClassItems conversion;
    conversion.methods = protein_conversion_methods();
    return ClassDescription{
        "Protein", "tarvex",
        "Protein-oriented structural hierarchy with chain, residue and atom references. Parsing accepts text "
        "through from_* and files through read(); selection preserves the source unless the method ends in an "
        "underscore.",
        instance_layout<StructureHandle, InstanceKind::mutable_value>(), false, declared, conversion};
  }();
  return description;
}

}  // namespace

// Takes the structure by value and moves it into a newly allocated handle, so the new Protein
// shares its handle with no other object. A caller that still needs its structure passes a copy.
Ref protein_object(bio::BioStructure value) {
  return create_object(protein_cell(), std::make_shared<bio::BioStructure>(std::move(value)));
}

Ref bio_structure_protein(const StructureHandle& handle) {
  // The projection can fail. The failure becomes a Python exception and an empty Ref, which
  // callers must test before use. On success only the structure part of the result is moved out
  // and the rest is dropped.
  auto projected = bio::protein_from_structure(*handle);
  if (!projected) {
    raise_library_error(projected.error());
    return {};
  }
  return protein_object(std::move(projected->structure));
}

// Each cell function holds one function-local static, created on the first call and returned by
// reference ever after. That is what lets classes refer to each other, such as residue to chain
// and chain to residue, without depending on their order in the file.
ClassTypeCell& protein_cell() {
  static ClassTypeCell cell(protein_class());
  return cell;
}
ClassTypeCell& protein_chain_ref_cell() {
  static ClassTypeCell cell(kChainRefClass);
  return cell;
}
ClassTypeCell& protein_residue_ref_cell() {
  static ClassTypeCell cell(kResidueRefClass);
  return cell;
}
ClassTypeCell& protein_atom_ref_cell() {
  static ClassTypeCell cell(kAtomRefClass);
  return cell;
}
ClassTypeCell& protein_selection_summary_cell() {
  static ClassTypeCell cell(kSummaryClass);
  return cell;
}

}  // namespace tarvex::py
