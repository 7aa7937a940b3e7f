// BioSelection, a structural selection parsed from CID text, and the methods
// of BioStructure and Protein that apply one, move every atom, and find
// atoms, residues and entities by id, name, alternate location, source
// entity id or subchain.
//
// Copies (`with_selection`, `with_translated_coordinates`) return a new
// object of the receiver's class with the only share of a new value; the
// in-place forms (`retain_selection_`, `translate_`) first give the object a
// private value, so row views and coordinate blocks taken earlier keep the
// state they were made from. Lookups that find nothing return None, except
// `atom_by_altloc`, which raises BioStructureError.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "python/src/bio/bio_binding.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/sequence_arguments.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/model/elements.hpp"

namespace tarvex::py {
namespace {

// ---- BioSelection ---------------------------------------------------------------

const char* const kCidNames[] = {"cid"};

// Registered as a static method, so the first parameter carries no instance and is ignored. Text
// that does not parse becomes a library exception here, so the caller gets either a complete
// selection or null with the error set.
PyObject* selection_from_cid(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  // The two numbers after the names are how many arguments may be given by position and how many
  // are required, as the signatures of the constructors bound the same way show.
  if (!bind_arguments({"BioSelection.from_cid", kCidNames, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  const auto text = str_argument(given[0], "cid");
  if (!text) return nullptr;
  auto parsed = bio::from_cid(*text);
  if (!parsed) {
    raise_library_error(parsed.error());
    return nullptr;
  }
  // The parsed selection is moved into the new object, and release() hands its one reference to
  // the interpreter. If creation fails the released pointer is null, which is what a raising
  // method must return.
  return create_object(bio_selection_cell(), std::move(*parsed)).release();
}

PyObject* selection_to_cid(PyObject* self, PyObject*) {
  // The text is kept in a named local because the string_view on the next line points into it.
  // Passing a view of a temporary out of this statement would leave it dangling.
  const std::string text = bio::to_cid(instance_value<bio::BioSelection>(self));
  return to_python(std::string_view(text)).release();
}

// CPython reads the table until the entry with a null name, so new methods go above that entry. In
// each docstring the part before "--" is the signature that CPython splits off as
// __text_signature__.
PyMethodDef kSelectionMethods[] = {
    {"from_cid", TARVEX_FASTCALL(selection_from_cid) | METH_STATIC,
     "from_cid(cid)\n--\n\nParse a structural selection from CID text such as \"/1/A/10-20/CA[C]:A;b<30\"."},
    {"to_cid", TARVEX_NOARGS(selection_to_cid),
     "to_cid($self)\n--\n\nReturn the canonical CID text for this structural selection."},
    {nullptr, nullptr, 0, nullptr},
};

// The lambda is called on the spot, so the description is built once. Instances are declared
// immutable, which matches selection_to_cid and selection_argument reading the value without a
// borrow, while the structure classes are read under one.
const ClassDescription kSelectionClass = [] {
  ClassItems declared;
  declared.methods = kSelectionMethods;
  return ClassDescription{"BioSelection", "tarvex",
                          "Structural selection expressed using CID syntax; applies to hierarchy rows rather than "
                          "chemical SMARTS predicates.",
                          instance_layout<bio::BioSelection, InstanceKind::immutable>(), false, declared,
                          ClassItems{}};
}();

// ---- selection and translation, on BioStructure and Protein ------------------------

const char* const kSelectionNames[] = {"selection"};
// The table supplies the keyword name that callers may use, so changing the text here changes the
// Python interface. The name passed to note_argument in offset_argument has to stay the same word.
const char* const kOffsetNames[] = {"offset"};

// The selection of a method's only argument, or null with the error set.
const bio::BioSelection* selection_argument(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  // The slots start as null and bind_arguments fills them. With one required argument, given[0] is
  // set whenever binding succeeds, so it needs no null test.
  PyObject* given[1] = {};
  if (!bind_arguments({function, kSelectionNames, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  PyObject* selection = downcast_argument(given[0], bio_selection_cell(), "selection");
  if (selection == nullptr) return nullptr;
  // The pointer leads into the argument object itself, not to a copy. It stays usable during the
  // method call because the caller holds the arguments for that long, and it must not be stored
  // beyond the call.
  return &instance_value<bio::BioSelection>(selection);
}

// An empty result means that a Python error is already set, so the callers just return null. The
// check for finite components is shared by the copying and the in-place move.
std::optional<bio::Vector3> offset_argument(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({function, kOffsetNames, 1, 1}, args, nargs, kwnames, given)) return std::nullopt;
  auto offset = fixed_float_sequence<3>(given[0]);
  if (!offset) {
    note_argument("offset");
    return std::nullopt;
  }
  // A position moved by NaN or infinity is no position: no file could hold
  // it and no molecule be made from it, so the move is refused up front.
  for (const double component : *offset) {
    // The loop stops at the first component that is not finite. For the offset (0, nan, inf) the
    // message names nan and the infinity is not reached.
    if (std::isfinite(component)) continue;
    // NaN has to be tested before the sign, since nan > 0 is false and would be shown as "-inf".
    // The value is turned into a word because PyErr_Format has no conversion for floating-point
    // numbers.
    const char* shown = std::isnan(component) ? "nan" : component > 0 ? "inf" : "-inf";
    PyErr_Format(PyExc_ValueError, "expected finite numbers (got %s)", shown);
    note_argument("offset");
    return std::nullopt;
  }
  return offset;
}

// Wraps the selection error in a StructureOperationError, so with_selection and retain_selection_
// report failures through the same kind of library error. selected_atom_ids does not come through
// here and raises its own error as it is.
void raise_selection_copy_error(errors::BioSelectionCopyError error) {
  raise_library_error(errors::StructureOperationError{errors::StructureOperationError::Selection{std::move(error)}});
}

// One class's side of the methods: its type cell, how a new object of it is
// made, and the names messages print.
struct Receiver {
  // The cell is held as a function address, which is a constant expression, so a Receiver can be
  // constexpr and the cell itself is looked up when a method runs.
  ClassTypeCell& (*cell)();
  // Takes the structure by value, so a freshly made result can be moved in without another copy.
  // It also decides the Python class of what the copying methods return.
  Ref (*make)(bio::BioStructure);
  const char* with_selection;
  const char* retain_selection;
  const char* with_translated;
  const char* translate;
  const char* selected_atom_ids;
};

// The receiver is passed to the method templates as a reference parameter, which needs an object
// with static storage. Each instantiation is then an ordinary function that fits a method table,
// with the class's cell, maker and names fixed at compile time.
constexpr Receiver kStructureReceiver{&bio_structure_cell,
                                      &bio_structure_object,
                                      "BioStructure.with_selection",
                                      "BioStructure.retain_selection_",
                                      "BioStructure.with_translated_coordinates",
                                      "BioStructure.translate_",
                                      "BioStructure.selected_atom_ids"};
// Protein objects hold the same StructureHandle as BioStructure objects, so the same templates
// serve both. What differs is the cell used for the borrow, the maker of results and the names in
// messages.
constexpr Receiver kProteinReceiver{&protein_cell,
                                    &protein_object,
                                    "Protein.with_selection",
                                    "Protein.retain_selection_",
                                    "Protein.with_translated_coordinates",
                                    "Protein.translate_",
                                    "Protein.selected_atom_ids"};

// The selection is checked before the borrow is taken, so a wrong argument is reported even while
// the receiver is held elsewhere. The work itself reads the shared structure and leaves the handle
// as it was.
template <const Receiver& R>
PyObject* with_selection(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const bio::BioSelection* selection = selection_argument(R.with_selection, args, nargs, kwnames);
  if (selection == nullptr) return nullptr;
  // The shared hold keeps the structure from being changed by an in-place method while the
  // selection is applied. It lasts to the end of the function, so it covers the creation of the
  // result too.
  SharedBorrow borrow(self, R.cell().description());
  if (!borrow.ok()) return nullptr;
  auto copied = bio::with_selection(*instance_value<StructureHandle>(self), *selection);
  if (!copied) {
    raise_selection_copy_error(std::move(copied.error()));
    return nullptr;
  }
  // R.make decides the class, so a Protein yields a Protein and a BioStructure yields a
  // BioStructure, although both start from the same kind of structure value.
  return R.make(std::move(*copied)).release();
}

// Here the argument is read before the exclusive hold, the reverse of translate_in_place. With
// both a wrong argument and a busy receiver, this method reports the argument and that one reports
// the borrow.
template <const Receiver& R>
PyObject* retain_selection(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const bio::BioSelection* selection = selection_argument(R.retain_selection, args, nargs, kwnames);
  if (selection == nullptr) return nullptr;
  ExclusiveBorrow borrow(self, R.cell().description());
  if (!borrow.ok()) return nullptr;
  // The handle may be shared with row views or other holders, so a private structure has to be
  // obtained before anything is removed. This comes after the argument and borrow checks, so a
  // call refused there does not detach the object.
  bio::BioStructure& structure = unique_structure(instance_value<StructureHandle>(self));
  if (auto kept = bio::retain_selection(structure, *selection); !kept) {
    raise_selection_copy_error(std::move(kept.error()));
    return nullptr;
  }
  Py_RETURN_NONE;
}

// The offset is read before the borrow, so Python code run by its conversion can still use or
// change the receiver. The copy is made from the state the receiver has once the conversion is
// over.
template <const Receiver& R>
PyObject* with_translated(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const auto offset = offset_argument(R.with_translated, args, nargs, kwnames);
  if (!offset) return nullptr;
  SharedBorrow borrow(self, R.cell().description());
  if (!borrow.ok()) return nullptr;
  // translated() gives back a separate structure and the receiver's handle is not reassigned. The
  // result goes straight to the maker of the receiver's class.
  return R.make(instance_value<StructureHandle>(self)->translated(*offset)).release();
}

template <const Receiver& R>
PyObject* translate_in_place(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The offset is read under the exclusive hold: reading it runs Python code,
  // which must not see the object half-moved.
  ExclusiveBorrow borrow(self, R.cell().description());
  // A receiver that is already borrowed is refused here, before the offset is looked at, so no
  // conversion code runs for a call that cannot proceed.
  if (!borrow.ok()) return nullptr;
  const auto offset = offset_argument(R.translate, args, nargs, kwnames);
  if (!offset) return nullptr;
  StructureHandle& handle = instance_value<StructureHandle>(self);
  // The private structure is requested after the offset has been accepted. A refused offset, such
  // as one holding NaN, therefore leaves the handle and its sharing untouched.
  bio::BioStructure& structure = unique_structure(handle);
  // The right side is a complete moved structure before the assignment starts, so the old
  // positions are still whole while they are being read. The assignment goes through the reference
  // into the handle's own value.
  structure = structure.translated(*offset);
  Py_RETURN_NONE;
}

// Reads the structure without changing it, so a shared borrow is enough. The ids are gathered
// first and turned into a Python list afterwards, both while the hold is still in place.
template <const Receiver& R>
PyObject* selected_atom_ids(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const bio::BioSelection* selection = selection_argument(R.selected_atom_ids, args, nargs, kwnames);
  if (selection == nullptr) return nullptr;
  SharedBorrow borrow(self, R.cell().description());
  if (!borrow.ok()) return nullptr;
  auto ids = bio::selected_atom_ids(*instance_value<StructureHandle>(self), *selection);
  if (!ids) {
    // This error is raised directly, without the StructureOperationError wrapper used by the two
    // methods that restrict a structure, so Python code may have to handle it differently.
    raise_library_error(ids.error());
    return nullptr;
  }
  return u32_list_object(*ids).release();
}

// These are macros rather than constants because the tables join them to a signature by placing
// string literals side by side, which works only on literals.
#define TARVEX_SELECTED_IDS_DOC "Return the local atom identifiers matching the selection."
#define TARVEX_WITH_SELECTION_DOC "Return a new structure restricted to the selection; leave the source unchanged."

// This table has no closing null entry, so it must not be given to CPython by itself.
// bio_structure_selection_methods joins it with the lookup table and adds the terminator after
// both.
PyMethodDef kStructureSelectionMethods[] = {
    {"with_selection", TARVEX_FASTCALL(with_selection<kStructureReceiver>),
     "with_selection($self, selection)\n--\n\n" TARVEX_WITH_SELECTION_DOC},
    {"retain_selection_", TARVEX_FASTCALL(retain_selection<kStructureReceiver>),
     "retain_selection_($self, selection)\n--\n\nRetain only the selected structure rows in place, updating "
     "hierarchy, coordinates and references together."},
    {"with_translated_coordinates", TARVEX_FASTCALL(with_translated<kStructureReceiver>),
     "with_translated_coordinates($self, offset)\n--\n\nReturn a new structure with every atom position "
     "translated by the supplied vector; leave source coordinates unchanged."},
    {"translate_", TARVEX_FASTCALL(translate_in_place<kStructureReceiver>),
     "translate_($self, offset)\n--\n\nTranslate all structural atom positions in place by the supplied vector."},
    {"selected_atom_ids", TARVEX_FASTCALL(selected_atom_ids<kStructureReceiver>),
     "selected_atom_ids($self, selection)\n--\n\n" TARVEX_SELECTED_IDS_DOC},
};

// Unlike the structure table, this one carries its own null entry, because
// protein_selection_methods returns it directly. A method added after that entry would not be
// seen.
PyMethodDef kProteinSelectionMethods[] = {
    {"with_selection", TARVEX_FASTCALL(with_selection<kProteinReceiver>),
     "with_selection($self, selection)\n--\n\n" TARVEX_WITH_SELECTION_DOC},
    {"retain_selection_", TARVEX_FASTCALL(retain_selection<kProteinReceiver>),
     "retain_selection_($self, selection)\n--\n\nRetain only the selected protein rows in place, updating "
     "hierarchy and coordinates together."},
    {"with_translated_coordinates", TARVEX_FASTCALL(with_translated<kProteinReceiver>),
     "with_translated_coordinates($self, offset)\n--\n\nReturn a new protein with translated atom coordinates, "
     "preserving hierarchy and metadata."},
    {"translate_", TARVEX_FASTCALL(translate_in_place<kProteinReceiver>),
     "translate_($self, offset)\n--\n\nTranslate protein atom coordinates in place while retaining hierarchy and "
     "metadata."},
    {"selected_atom_ids", TARVEX_FASTCALL(selected_atom_ids<kProteinReceiver>),
     "selected_atom_ids($self, selection)\n--\n\n" TARVEX_SELECTED_IDS_DOC},
    {nullptr, nullptr, 0, nullptr},
};

// ---- lookups of BioStructure ------------------------------------------------------------

const ClassDescription& lookup_structure_description() { return bio_structure_cell().description(); }

// Checks that the value fits an unsigned 32-bit id, not that such a row exists. The existence test
// has to wait until the caller holds a borrow, since the table sizes belong to the structure.
std::optional<std::uint32_t> row_id_argument(PyObject* value, const char* argument) {
  auto id = to_u32(value);
  if (!id) note_argument(argument);
  return id;
}

// Null means the error is set. Otherwise the pointer leads into the argument object, as in
// selection_argument, and is good for the duration of the call.
const bio::AtomName* atom_name_argument(PyObject* value) {
  PyObject* name = downcast_argument(value, atom_name_cell(), "name");
  return name == nullptr ? nullptr : &instance_value<bio::AtomName>(name);
}

// The atoms of a residue when its span lies inside the atom table.
std::optional<bio::BioRowSpan> residue_atom_span(const bio::BioStructure& structure, std::uint32_t residue) {
  // The id is tested before the residue table is indexed, so an id equal to the number of residues
  // is already refused.
  if (residue >= structure.num_residues()) return std::nullopt;
  const bio::BioRowSpan span = structure.residues()[residue].atom_span;
  // end() is an exclusive bound. In a structure with 10 atoms a span ending at 10 passes and one
  // ending at 11 is refused, which lets callers index the atom table without further tests.
  if (span.end() > structure.num_atoms()) return std::nullopt;
  return span;
}

// The order fixes the meaning of given[0] to given[3] in find_atom. All four are required, so a
// caller who does not care about the element has to pass None.
const char* const kFindAtomNames[] = {"residue_id", "name", "request", "element"};

// Scans the atoms of one residue in table order and returns a view of the first that fits name,
// alternate location and element. All arguments are converted before the borrow, so a conversion
// error does not depend on the state of the structure.
PyObject* find_atom(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[4] = {};
  if (!bind_arguments({"BioStructure.find_atom", kFindAtomNames, 4, 4}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  const auto residue = row_id_argument(given[0], "residue_id");
  if (!residue) return nullptr;
  const bio::AtomName* name = atom_name_argument(given[1]);
  if (name == nullptr) return nullptr;
  PyObject* request_object = downcast_argument(given[2], alt_loc_request_cell(), "request");
  if (request_object == nullptr) return nullptr;
  // The request is a small tagged value: tag 0 comes from Exact(None), tag 1 from Exact with a
  // label, and tag 2 is Any. The label has meaning with tag 1 alone.
  const AltLocRequestValue request = instance_value<AltLocRequestValue>(request_object);
  std::optional<std::uint8_t> element;
  // None leaves the element empty, which switches the element test off in the loop. Any other
  // value must convert, and a failure ends the call instead of widening the search.
  if (given[3] != Py_None) {
    element = element_argument(given[3], "element");
    if (!element) return nullptr;
  }
  SharedBorrow borrow(self, lookup_structure_description());
  if (!borrow.ok()) return nullptr;
  const StructureHandle& handle = instance_value<StructureHandle>(self);
  const auto span = residue_atom_span(*handle, *residue);
  // An id past the residue table and a span past the atom table both end as None here, where
  // atom_by_altloc raises a separate error for each.
  if (!span) Py_RETURN_NONE;
  for (std::uint64_t a = span->start; a < span->end(); ++a) {
    const bio::BioAtomRow& atom = handle->atoms()[a];
    if (atom.name.text() != name->text()) continue;
    // Any label, or an atom without one, or exactly the requested label.
    const bool altloc_ok = request.tag == 2 || !atom.altloc || (request.tag == 1 && *atom.altloc == request.label);
    // With CA atoms labelled 65 and then 66, Exact(66) skips the first and returns the second,
    // while Any returns the first. An unlabelled CA standing before both satisfies either request,
    // so table order decides. With tag 0 just unlabelled atoms pass.
    if (!altloc_ok || (element && atom.element != *element)) continue;
    return row_view_object(bio_atom_row_cell(), handle, static_cast<std::uint32_t>(a)).release();
  }
  Py_RETURN_NONE;
}

const char* const kAtomByAltlocNames[] = {"residue_id", "name", "altloc"};

// The strict counterpart of find_atom: the label must be equal, an unlabelled atom does not stand
// in for a labelled one, and there is no element filter. Failed lookups raise, so a successful
// return is an atom row.
PyObject* atom_by_altloc(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[3] = {};
  if (!bind_arguments({"BioStructure.atom_by_altloc", kAtomByAltlocNames, 3, 3}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  std::optional<bio::AltLocLabel> altloc;
  // None means the atom must have no label, not that any label will do. This argument is checked
  // ahead of the residue and the name, so its error is the one reported when several are wrong.
  if (given[2] != Py_None) {
    PyObject* label = downcast_argument(given[2], alt_loc_label_cell(), "altloc");
    if (label == nullptr) return nullptr;
    altloc = instance_value<bio::AltLocLabel>(label);
  }
  const auto residue = row_id_argument(given[0], "residue_id");
  if (!residue) return nullptr;
  const bio::AtomName* name = atom_name_argument(given[1]);
  if (name == nullptr) return nullptr;
  SharedBorrow borrow(self, lookup_structure_description());
  if (!borrow.ok()) return nullptr;
  const StructureHandle& handle = instance_value<StructureHandle>(self);
  using errors::BioStructureError;
  // Tested under the borrow, so the size compared and the size placed in the error belong to the
  // same state of the structure.
  if (*residue >= handle->num_residues()) {
    raise_library_error(BioStructureError{
        BioStructureError::RowReferenceOutOfBounds{"residues", *residue, handle->num_residues()}});
    return nullptr;
  }
  const bio::BioRowSpan span = handle->residues()[*residue].atom_span;
  // The span is checked here rather than through residue_atom_span, because that helper folds both
  // failures into one empty result and this method reports them apart.
  if (span.end() > handle->num_atoms()) {
    raise_library_error(
        BioStructureError{BioStructureError::RowSpanOutOfBounds{span.start, span.len, handle->num_atoms()}});
    return nullptr;
  }
  for (std::uint64_t a = span.start; a < span.end(); ++a) {
    const bio::BioAtomRow& atom = handle->atoms()[a];
    // Comparing two optionals treats empty as equal to empty and unequal to any label. An atom
    // labelled 65 thus matches altloc 65 but neither 66 nor None.
    if (atom.name.text() == name->text() && atom.altloc == altloc) {
      return row_view_object(bio_atom_row_cell(), handle, static_cast<std::uint32_t>(a)).release();
    }
  }
  // Reached both when the residue has no atom of that name and when it has one under another
  // label. The error does not tell these cases apart.
  raise_library_error(BioStructureError{BioStructureError::AtomNotFound{}});
  return nullptr;
}

const char* const kAtomNames[] = {"atom"};
const char* const kResidueNames[] = {"residue"};
const char* const kSourceIdNames[] = {"source_id"};
const char* const kSubchainNames[] = {"subchain"};

PyObject* structure_atom_position(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({"BioStructure.atom_position", kAtomNames, 1, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  const auto atom = row_id_argument(given[0], "atom");
  if (!atom) return nullptr;
  SharedBorrow borrow(self, lookup_structure_description());
  if (!borrow.ok()) return nullptr;
  const auto position = instance_value<StructureHandle>(self)->position(*atom);
  // The id was checked for width alone, so whether the structure has a position for it is decided
  // by position(). An empty answer becomes None and not an error.
  if (!position) Py_RETURN_NONE;
  return list_object(std::span<const double>(*position)).release();
}

// Uses the same span check as find_atom, so a residue id out of range gives None. A residue whose
// span is valid but has length 0 goes on to the list builder, which keeps "no atoms" apart from
// "no such residue".
PyObject* structure_residue_atoms(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({"BioStructure.residue_atoms", kResidueNames, 1, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  const auto residue = row_id_argument(given[0], "residue");
  if (!residue) return nullptr;
  SharedBorrow borrow(self, lookup_structure_description());
  if (!borrow.ok()) return nullptr;
  const StructureHandle& handle = instance_value<StructureHandle>(self);
  const auto span = residue_atom_span(*handle, *residue);
  if (!span) Py_RETURN_NONE;
  return row_view_list(bio_atom_row_cell(), handle, span->start, span->len).release();
}

// A linear search in which the first entity in table order wins if two carry the same source id.
// The comparison is for equality, with no trimming or case folding done here.
PyObject* find_entity(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({"BioStructure.find_entity", kSourceIdNames, 1, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  const auto source_id = str_argument(given[0], "source_id");
  if (!source_id) return nullptr;
  SharedBorrow borrow(self, lookup_structure_description());
  if (!borrow.ok()) return nullptr;
  const StructureHandle& handle = instance_value<StructureHandle>(self);
  const auto entities = handle->entities();
  for (std::size_t e = 0; e < entities.size(); ++e) {
    if (entities[e].source.source_entity_id == *source_id) {
      // The loop index is the row number the view is made from, so this lookup does not depend on
      // the id stored in the entity.
      return row_view_object(bio_entity_row_cell(), handle, static_cast<std::uint32_t>(e)).release();
    }
  }
  Py_RETURN_NONE;
}

PyObject* find_entity_of_subchain(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({"BioStructure.find_entity_of_subchain", kSubchainNames, 1, 1}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  const auto subchain = str_argument(given[0], "subchain");
  if (!subchain) return nullptr;
  SharedBorrow borrow(self, lookup_structure_description());
  if (!borrow.ok()) return nullptr;
  const StructureHandle& handle = instance_value<StructureHandle>(self);
  const auto found = bio::find_entity_of_subchain(*handle, *subchain);
  if (!found) Py_RETURN_NONE;
  // Here the stored id serves as the row number, unlike in find_entity. The view is right as long
  // as an entity's id equals its position in the entity table, a rule that code reordering
  // entities has to keep.
  return row_view_object(bio_entity_row_cell(), handle, found->id).release();
}

// Like the table of selection methods it is left without a terminator, since it is copied in front
// of the shared one.
PyMethodDef kStructureLookupMethods[] = {
    {"find_atom", TARVEX_FASTCALL(find_atom),
     "find_atom($self, residue_id, name, request, element)\n--\n\nFind an atom by its structural address and "
     "alternate-location request."},
    {"atom_by_altloc", TARVEX_FASTCALL(atom_by_altloc),
     "atom_by_altloc($self, residue_id, name, altloc)\n--\n\nFind a residue atom using its name and "
     "alternate-location request."},
    {"atom_position", TARVEX_FASTCALL(structure_atom_position),
     "atom_position($self, atom)\n--\n\nReturn the (x, y, z) position in angstroms for a local atom ID."},
    {"residue_atoms", TARVEX_FASTCALL(structure_residue_atoms),
     "residue_atoms($self, residue)\n--\n\nReturn the atom rows belonging to the specified residue."},
    {"find_entity", TARVEX_FASTCALL(find_entity),
     "find_entity($self, source_id)\n--\n\nFind the entity with the requested source entity identifier, or None "
     "if absent."},
    {"find_entity_of_subchain", TARVEX_FASTCALL(find_entity_of_subchain),
     "find_entity_of_subchain($self, subchain)\n--\n\nFind the entity associated with the requested subchain, or "
     "None if absent."},
};

}  // namespace

PyMethodDef* bio_structure_selection_methods() {
  // Built at the first call and kept for the life of the process. CPython's method descriptors go
  // on pointing at these entries, so the vector must not be local to the call, nor grow or be
  // altered later.
  static std::vector<PyMethodDef> methods = [] {
    std::vector<PyMethodDef> all(std::begin(kStructureSelectionMethods), std::end(kStructureSelectionMethods));
    all.insert(all.end(), std::begin(kStructureLookupMethods), std::end(kStructureLookupMethods));
    // The terminator goes in once, after both parts: 5 selection methods, 6 lookups and this entry
    // make 12. A null entry inside either part would hide what follows it.
    all.push_back({nullptr, nullptr, 0, nullptr});
    return all;
  }();
  return methods.data();
}

PyMethodDef* protein_selection_methods() { return kProteinSelectionMethods; }

// Each call returns the same cell, so selections created by from_cid and the type check in
// selection_argument refer to one class. The static is constructed when the function is first
// called.
ClassTypeCell& bio_selection_cell() {
  static ClassTypeCell cell(kSelectionClass);
  return cell;
}

}  // namespace tarvex::py
