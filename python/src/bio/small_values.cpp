// The small immutable values of biomolecular structures: AtomName,
// AltLocLabel, AltLocRequest, BioTransform, BioCrystalCell, BioEntityDbRef,
// and BioSiftsUnpResidue. Each owns its record; every getter returns
// a new Python value, so nothing read from one is linked to it.
#include <cmath>
#include <limits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "python/src/bio/bio_binding.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

// ---- conversions ---------------------------------------------------------------------

void raise_out_of_range() {
  // Sets the error without returning anything, so the caller still has to leave by its own failure
  // path.
  PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
}

// Narrows in two steps: to_u32 converts the Python value, then the result is compared with the
// limit of T. Callers get a value that fits or an empty result with the error set and the argument
// named.
template <class T>
std::optional<T> small_unsigned(PyObject* value, const char* argument) {
  auto converted = to_u32(value);
  // For an 8-bit T, 255 passes and 256 raises OverflowError. Without this test the cast at the end
  // would silently turn 256 into 0.
  if (converted && *converted > std::numeric_limits<T>::max()) {
    raise_out_of_range();
    converted.reset();
  }
  // Both kinds of failure meet here, the one from to_u32 and the one just raised, so the argument
  // name is noted once for either.
  if (!converted) {
    note_argument(argument);
    return std::nullopt;
  }
  return static_cast<T>(*converted);
}

std::optional<double> float_argument(PyObject* value, const char* argument) {
  const double number = PyFloat_AsDouble(value);
  // PyFloat_AsDouble returns -1.0 on failure, but -1.0 is also a valid input, so the pending error
  // decides. NaN and infinities are accepted here, unlike in the offsets of the translation
  // methods.
  if (number == -1.0 && PyErr_Occurred()) {
    note_argument(argument);
    return std::nullopt;
  }
  return number;
}

// None (or an absent argument) clears `out`; false with the error set on a
// refused value.
bool store_optional_i32(PyObject* value, const char* argument, std::optional<std::int32_t>& out) {
  // Cleared before anything is tested, so a refused value leaves `out` empty rather than holding
  // an earlier number. A stored 0 remains distinct from the empty state that None produces.
  out.reset();
  if (value == nullptr || value == Py_None) return true;
  const auto number = to_i32(value);
  if (!number) {
    note_argument(argument);
    return false;
  }
  out = *number;
  return true;
}

// Lets a fixed-size row or vector convert to a span at the call, so the matrix rows and the
// translation are turned into Python lists in the same way.
Ref float_list(std::span<const double> values) { return list_object(values); }

// Adapts a typed reader to the getter signature of CPython. The reader is a template argument, so
// the closure pointer is not needed, and no borrow is taken because these records are immutable.
template <class T, Ref (*Body)(const T&)>
PyObject* value_read(PyObject* self, void*) {
  // T must be the record type of the class whose table lists the getter, as instance_value is told
  // the type and not asked for it. A reader that fails returns an empty Ref, whose release() gives
  // the null that signals an error.
  return Body(instance_value<T>(self)).release();
}

// The null in the setter place makes the attribute read-only from Python. The reader is passed as
// one macro argument, so a template reader with a comma between its parameters would be split and
// not compile.
#define TARVEX_VALUE_GETTER(T, name, body, doc) \
  {name, TARVEX_GETTER(value_read<T, &body>), nullptr, doc, nullptr}
// CPython walks a getter table until a null name, so each table has to end with this entry.
#define TARVEX_GETSET_END {nullptr, nullptr, nullptr, nullptr, nullptr}

// ---- AtomName -----------------------------------------------------------------------

const char* const kFromAsciiNames[] = {"bytes"};

// Separates two kinds of bad input: an object that is not bytes raises a type error, while bytes
// that cannot be packed as a name give None.
PyObject* atom_name_from_ascii(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({"AtomName.from_ascii", kFromAsciiNames, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  // Accepts bytes and its subclasses. The check must come first, because the macros that read the
  // buffer below do not test the type themselves.
  if (!PyBytes_Check(given[0])) {
    raise_type_mismatch(given[0], "bytes");
    note_argument("bytes");
    return nullptr;
  }
  // The length is passed explicitly, so a zero byte inside the input reaches pack_ascii4 instead
  // of cutting the name short. The view borrows the buffer of the argument, which outlives this
  // call.
  const std::string_view bytes(PyBytes_AS_STRING(given[0]), static_cast<std::size_t>(PyBytes_GET_SIZE(given[0])));
  const auto name = bio::pack_ascii4(bytes);
  if (!name) Py_RETURN_NONE;
  return create_object(atom_name_cell(), *name).release();
}

PyObject* atom_name_as_str(PyObject* self, PyObject*) {
  const auto text = instance_value<bio::AtomName>(self).text();
  // A null error mode means strict decoding, so a byte above 127 would raise UnicodeDecodeError
  // rather than be replaced.
  return PyUnicode_DecodeASCII(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
}
// Builds the bytes from pointer and length, so the stored text is copied as it is, with no
// decoding step that could fail.
PyObject* atom_name_as_bytes(PyObject* self, PyObject*) {
  const auto text = instance_value<bio::AtomName>(self).text();
  return PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyMethodDef kAtomNameMethods[] = {
    {"from_ascii", TARVEX_FASTCALL(atom_name_from_ascii) | METH_STATIC,
     "from_ascii(bytes)\n--\n\nConstruct an atom name from ASCII bytes; return None for invalid width or non-ASCII "
     "input."},
    {"as_str", TARVEX_NOARGS(atom_name_as_str), "as_str($self)\n--\n\nReturn the text representation of the stored name."},
    {"as_bytes", TARVEX_NOARGS(atom_name_as_bytes),
     "as_bytes($self)\n--\n\nReturn the stored source bytes without text normalization."},
    {nullptr, nullptr, 0, nullptr},
};
// No constructor slot is listed, so from_ascii is the way this code offers to make a name from
// Python. Its None result is something a constructor could not return in that role.
const ClassDescription kAtomNameClass = value_class<bio::AtomName>(
    "AtomName", "Fixed-width structural atom name with explicit byte and text access.",
    {.methods = kAtomNameMethods});

// ---- AltLocLabel ----------------------------------------------------------------------

const char* const kAltLocNames[] = {"value"};

// Passes on the type being called instead of looking up the class cell, so the instance gets the
// type Python asked for. The static factories have no such type and use the cell.
PyObject* altloc_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* given[1] = {};
  if (!bind_arguments({"AltLocLabel", kAltLocNames, 1, 1}, args, kwargs, given)) return nullptr;
  // The label is a number from 0 to 255, the character code. The label A is therefore written as
  // AltLocLabel(65).
  const auto value = small_unsigned<std::uint8_t>(given[0], "value");
  if (!value) return nullptr;
  return create_instance(type, bio::AltLocLabel{*value}).release();
}
PyObject* altloc_value(PyObject* self, PyObject*) {
  // Widened to an integer before conversion, so Python receives the code as an int and not as a
  // character.
  return to_python(static_cast<std::uint64_t>(instance_value<bio::AltLocLabel>(self))).release();
}

PyMethodDef kAltLocMethods[] = {
    {"value", TARVEX_NOARGS(altloc_value), "value($self)\n--\n\nReturn the stored alternate-location character code."},
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kAltLocSlots[] = {{Py_tp_new, TARVEX_SLOT(altloc_new)}, {0, nullptr}};
const ClassDescription kAltLocClass = value_class<bio::AltLocLabel>(
    "AltLocLabel", "AltLocLabel(value)\n--\n\nStored alternate-location label for a structural atom site.",
    {.methods = kAltLocMethods, .slots = kAltLocSlots});

// ---- AltLocRequest -----------------------------------------------------------------------

const char* const kExactNames[] = {"altloc"};

// Turns None or a label into the tagged value that find_atom reads. Asking for "no label" is thus
// a request of its own, different from Any.
PyObject* request_exact(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({"AltLocRequest.Exact", kExactNames, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  // Tag 0 with a filler label is the request for atoms without one. Exact(AltLocLabel(0)) becomes
  // {1, 0}, so the tag and not the label value tells the two apart.
  AltLocRequestValue request{0, 0};
  if (given[0] != Py_None) {
    PyObject* label = downcast_argument(given[0], alt_loc_label_cell(), "altloc");
    if (label == nullptr) return nullptr;
    request = {1, instance_value<bio::AltLocLabel>(label)};
  }
  return create_object(alt_loc_request_cell(), request).release();
}

// Tag 2 makes find_atom accept an atom whatever its label, so the 0 beside it is not compared. The
// second parameter receives the number from the attribute table and is not used.
Ref request_any(PyTypeObject* type, std::uintptr_t) { return create_instance(type, AltLocRequestValue{2, 0}); }

PyMethodDef kRequestMethods[] = {
    {"Exact", TARVEX_FASTCALL(request_exact) | METH_STATIC,
     "Exact(altloc)\n--\n\nConstruct a request for the supplied alternate-location label."},
    {nullptr, nullptr, 0, nullptr},
};
// Any is an attribute holding a finished request, so Python code writes AltLocRequest.Any without
// a call, whereas Exact is a static method and takes an argument.
const ClassAttribute kRequestAttributes[] = {{"Any", &request_any, 0}};
const ClassDescription kRequestClass = value_class<AltLocRequestValue>(
    "AltLocRequest", "Alternate-location selection request: any alternate or an exact label.",
    {.methods = kRequestMethods, .class_attributes = kRequestAttributes});

// ---- BioTransform -----------------------------------------------------------------------

Ref transform_matrix(const bio::BioTransform& t) {
  // A new list has empty slots until they are filled. If a row cannot be made, the early return
  // drops this reference, and CPython can free a list that is still partly empty.
  Ref rows = Ref::steal(PyList_New(3));
  if (!rows) return {};
  for (Py_ssize_t r = 0; r < 3; ++r) {
    Ref row = float_list(t.matrix[static_cast<std::size_t>(r)]);
    if (!row) return {};
    // PyList_SET_ITEM takes over the reference it is given, hence the release(). Keeping ownership
    // in the Ref as well would drop the row's reference twice.
    PyList_SET_ITEM(rows.get(), r, row.release());
  }
  return rows;
}
Ref transform_translation(const bio::BioTransform& t) { return float_list(t.translation); }

const char* const kApproxNames[] = {"other", "epsilon"};

// A NaN matrix difference does not fail the matrix test, a NaN translation
// difference always fails the translation test: the comparison callers of
// symmetry operators have always had.
PyObject* transform_approx(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The matrix is compared first and the translation second, and the first difference that is too
  // large ends the call. Both arguments are required, so there is no default tolerance.
  PyObject* given[2] = {};
  if (!bind_arguments({"BioTransform.approx", kApproxNames, 2, 2}, args, nargs, kwnames, given)) return nullptr;
  PyObject* other_object = downcast_argument(given[0], bio_transform_cell(), "other");
  if (other_object == nullptr) return nullptr;
  // The tolerance is used as given. A negative or NaN epsilon makes the result False even for a
  // transform compared with itself, because no translation difference can be less than or equal to
  // it.
  const auto epsilon = float_argument(given[1], "epsilon");
  if (!epsilon) return nullptr;
  const auto& a = instance_value<bio::BioTransform>(self);
  const auto& b = instance_value<bio::BioTransform>(other_object);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      // A difference equal to epsilon passes: with epsilon 0.5, entries 1.0 and 1.5 agree and 1.0
      // and 1.75 do not. With NaN the comparison is false, so the loop moves on.
      if (std::fabs(a.matrix[i][j] - b.matrix[i][j]) > *epsilon) Py_RETURN_FALSE;
    }
  }
  for (std::size_t i = 0; i < 3; ++i) {
    // Written as a negated <= so that NaN counts as a difference. Changing it to > would look
    // equivalent but let NaN through. Two equal infinities also fail, since their difference is
    // NaN.
    if (!(std::fabs(a.translation[i] - b.translation[i]) <= *epsilon)) Py_RETURN_FALSE;
  }
  Py_RETURN_TRUE;
}

PyMethodDef kTransformMethods[] = {
    {"approx", TARVEX_FASTCALL(transform_approx),
     "approx($self, other, epsilon)\n--\n\nSource affine-transform approximate equality, including its asymmetric "
     "NaN treatment."},
    {nullptr, nullptr, 0, nullptr},
};
// Both getters build new lists at each read, so changing a returned row does not alter the
// transform.
PyGetSetDef kTransformGetSets[] = {
    TARVEX_VALUE_GETTER(bio::BioTransform, "matrix", transform_matrix, "The 3 by 3 linear part, row by row."),
    TARVEX_VALUE_GETTER(bio::BioTransform, "translation", transform_translation, "The translation vector."),
    TARVEX_GETSET_END,
};
const ClassDescription kTransformClass = value_class<bio::BioTransform>(
    "BioTransform", "Three-dimensional affine transformation used by structural symmetry and assembly metadata.",
    {.methods = kTransformMethods, .getsets = kTransformGetSets});

// ---- BioCrystalCell ---------------------------------------------------------------------

const char* const kCellNames[] = {"a", "b", "c", "alpha", "beta", "gamma"};

// All six values may be given by position or by name and none is required. The object is created
// after every given value has converted, so a failure leaves nothing half-built.
PyObject* cell_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* given[6] = {};
  if (!bind_arguments({"BioCrystalCell", kCellNames, 6, 0}, args, kwargs, given)) return nullptr;
  // Omitted arguments keep what the record's own initialization gives them. The class docstring
  // states those defaults separately, so a change to one has to be made in the other.
  bio::BioCrystalCell cell;
  // The pointers run parallel to kCellNames, because the same index picks the argument, the field
  // and the name in an error. Index 3, for example, is alpha in both.
  double* fields[6] = {&cell.a, &cell.b, &cell.c, &cell.alpha, &cell.beta, &cell.gamma};
  for (std::size_t i = 0; i < 6; ++i) {
    // Null marks an argument that was not passed. None does not count as omitted: it goes on to
    // float_argument, where converting it fails with a type error.
    if (given[i] == nullptr) continue;
    const auto value = float_argument(given[i], kCellNames[i]);
    if (!value) return nullptr;
    *fields[i] = *value;
  }
  return create_instance(type, cell).release();
}

// Taking the member pointer as a template argument gives each field its own plain function, which
// is the form value_read needs for its reader.
template <double bio::BioCrystalCell::*Field>
Ref cell_field(const bio::BioCrystalCell& cell) {
  return to_python(cell.*Field);
}

PyGetSetDef kCellGetSets[] = {
    TARVEX_VALUE_GETTER(bio::BioCrystalCell, "a", cell_field<&bio::BioCrystalCell::a>, "Edge length a, angstroms."),
    TARVEX_VALUE_GETTER(bio::BioCrystalCell, "b", cell_field<&bio::BioCrystalCell::b>, "Edge length b, angstroms."),
    TARVEX_VALUE_GETTER(bio::BioCrystalCell, "c", cell_field<&bio::BioCrystalCell::c>, "Edge length c, angstroms."),
    TARVEX_VALUE_GETTER(bio::BioCrystalCell, "alpha", cell_field<&bio::BioCrystalCell::alpha>, "Angle alpha, degrees."),
    TARVEX_VALUE_GETTER(bio::BioCrystalCell, "beta", cell_field<&bio::BioCrystalCell::beta>, "Angle beta, degrees."),
    TARVEX_VALUE_GETTER(bio::BioCrystalCell, "gamma", cell_field<&bio::BioCrystalCell::gamma>, "Angle gamma, degrees."),
    TARVEX_GETSET_END,
};
// Slot lists end with a zero slot number. The constructor is the one slot this class adds, since
// its fields are exposed as getters.
PyType_Slot kCellSlots[] = {{Py_tp_new, TARVEX_SLOT(cell_new)}, {0, nullptr}};
const ClassDescription kCellClass = value_class<bio::BioCrystalCell>(
    "BioCrystalCell",
    "BioCrystalCell(a=1.0, b=1.0, c=1.0, alpha=90.0, beta=90.0, gamma=90.0)\n--\n\nCrystallographic cell with edge "
    "lengths a/b/c in angstroms and alpha/beta/gamma angles in degrees.",
    {.getsets = kCellGetSets, .slots = kCellSlots});

// ---- BioEntityDbRef ----------------------------------------------------------------------

const char* const kDbRefNames[] = {"db_name",  "accession_code", "id_code", "isoform",         "seq_begin",
                                   "seq_end",  "db_begin",       "db_end",  "label_seq_begin", "label_seq_end"};

// No argument may be positional, as the leading star in the signature says. That keeps the ten
// similar fields from being mixed up, and the order of kDbRefNames matters to this function alone.
PyObject* dbref_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* given[10] = {};
  if (!bind_arguments({"BioEntityDbRef", kDbRefNames, 0, 0}, args, kwargs, given)) return nullptr;
  bio::BioEntityDbRef ref;
  // These four match the first four names, so i selects both the argument and the target string.
  std::string* texts[4] = {&ref.db_name, &ref.accession_code, &ref.id_code, &ref.isoform};
  for (std::size_t i = 0; i < 4; ++i) {
    // Skipping leaves the string as the record initialized it. None is not skipped here, unlike
    // for the positions below, and is handed to the string conversion.
    if (given[i] == nullptr) continue;
    const auto text = str_argument(given[i], kDbRefNames[i]);
    if (!text) return nullptr;
    *texts[i] = std::string(*text);
  }
  // These match names 4 to 7, which is why the loop adds 4: i = 2 reads given[6], the db_begin
  // argument, and writes ref.db_begin.
  bio::PdbSeqId* positions[4] = {&ref.seq_begin, &ref.seq_end, &ref.db_begin, &ref.db_end};
  for (std::size_t i = 0; i < 4; ++i) {
    *positions[i] = bio::PdbSeqId{0, std::nullopt};
    PyObject* value = given[4 + i];
    // Omitted and None have the same effect, because the position was just set to number 0 with no
    // second part. A later read therefore cannot tell "not given" from an explicit id with those
    // contents.
    if (value == nullptr || value == Py_None) continue;
    PyObject* id = downcast_argument(value, pdb_seq_id_cell(), kDbRefNames[4 + i]);
    if (id == nullptr) return nullptr;
    *positions[i] = instance_value<bio::PdbSeqId>(id);
  }
  // The || stops at the first refusal, so label_seq_end is not converted after label_seq_begin has
  // failed and one error is reported.
  if (!store_optional_i32(given[8], "label_seq_begin", ref.label_seq_begin) ||
      !store_optional_i32(given[9], "label_seq_end", ref.label_seq_end)) {
    return nullptr;
  }
  // The record is moved into the instance, so its four strings are handed over rather than copied.
  // ref must not be read after this.
  return create_instance(type, std::move(ref)).release();
}

// The view covers the string's full length and is converted at once, while the instance that owns
// the text is still held by the caller.
template <std::string bio::BioEntityDbRef::*Field>
Ref dbref_text(const bio::BioEntityDbRef& ref) {
  return to_python(std::string_view(ref.*Field));
}
// Returns a PdbSeqId object in all cases, so a position that was omitted reads back as number 0
// and not as None, although the constructor shows None as the default.
template <bio::PdbSeqId bio::BioEntityDbRef::*Field>
Ref dbref_position(const bio::BioEntityDbRef& ref) {
  return create_object(pdb_seq_id_cell(), ref.*Field);
}
// These two fields are true optionals, so the empty state survives from the constructor to the
// getter and 0 remains a usable position.
template <std::optional<std::int32_t> bio::BioEntityDbRef::*Field>
Ref dbref_label(const bio::BioEntityDbRef& ref) {
  return to_python(ref.*Field);
}

using Db = bio::BioEntityDbRef;
// The member pointer in each row has to agree with the attribute name beside it. The compiler
// checks the field's type but would accept two text fields swapped.
PyGetSetDef kDbRefGetSets[] = {
    TARVEX_VALUE_GETTER(Db, "db_name", dbref_text<&Db::db_name>, "External database name."),
    TARVEX_VALUE_GETTER(Db, "accession_code", dbref_text<&Db::accession_code>, "Accession code."),
    TARVEX_VALUE_GETTER(Db, "id_code", dbref_text<&Db::id_code>, "Database entry identifier."),
    TARVEX_VALUE_GETTER(Db, "isoform", dbref_text<&Db::isoform>, "Sequence isoform identifier."),
    TARVEX_VALUE_GETTER(Db, "seq_begin", dbref_position<&Db::seq_begin>,
                        "First source sequence position of the mapping."),
    TARVEX_VALUE_GETTER(Db, "seq_end", dbref_position<&Db::seq_end>, "Last source sequence position."),
    TARVEX_VALUE_GETTER(Db, "db_begin", dbref_position<&Db::db_begin>, "First position in the external sequence."),
    TARVEX_VALUE_GETTER(Db, "db_end", dbref_position<&Db::db_end>, "Last position in the external sequence."),
    TARVEX_VALUE_GETTER(Db, "label_seq_begin", dbref_label<&Db::label_seq_begin>,
                        "First mmCIF label sequence position."),
    TARVEX_VALUE_GETTER(Db, "label_seq_end", dbref_label<&Db::label_seq_end>, "Last mmCIF label sequence position."),
    TARVEX_GETSET_END,
};
PyType_Slot kDbRefSlots[] = {{Py_tp_new, TARVEX_SLOT(dbref_new)}, {0, nullptr}};
const ClassDescription kDbRefClass = value_class<bio::BioEntityDbRef>(
    "BioEntityDbRef",
    "BioEntityDbRef(*, db_name=\"\", accession_code=\"\", id_code=\"\", isoform=\"\", seq_begin=None, seq_end=None, "
    "db_begin=None, db_end=None, label_seq_begin=None, label_seq_end=None)\n--\n\nExternal sequence/database "
    "reference and its source/database residue ranges.",
    {.getsets = kDbRefGetSets, .slots = kDbRefSlots});

// ---- BioSiftsUnpResidue ------------------------------------------------------------------

const char* const kSiftsNames[] = {"residue", "accession_index", "number"};

// The three fields have different rules: residue may be None, accession_index has to fit 8 bits
// and number 16 bits. Each is converted before the instance is created.
PyObject* sifts_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* given[3] = {};
  if (!bind_arguments({"BioSiftsUnpResidue", kSiftsNames, 3, 0}, args, kwargs, given)) return nullptr;
  bio::BioSiftsUnpResidue value;
  // Omitted and None both leave the optional residue untouched. A given code of 0 is stored as a
  // value and stays distinct from None.
  if (given[0] != nullptr && given[0] != Py_None) {
    const auto residue = small_unsigned<std::uint8_t>(given[0], "residue");
    if (!residue) return nullptr;
    value.residue = *residue;
  }
  // Only omission is tested here, so an explicit None is passed to the conversion instead of
  // choosing the default. The same holds for number.
  if (given[1] != nullptr) {
    const auto index = small_unsigned<std::uint8_t>(given[1], "accession_index");
    if (!index) return nullptr;
    value.accession_index = *index;
  }
  if (given[2] != nullptr) {
    // The field is 16 bits wide, so 65535 is the largest number accepted and 65536 raises
    // OverflowError.
    const auto number = small_unsigned<std::uint16_t>(given[2], "number");
    if (!number) return nullptr;
    value.number = *number;
  }
  return create_instance(type, value).release();
}

Ref sifts_residue(const bio::BioSiftsUnpResidue& v) {
  // Ref::borrow wraps None so that the getter has a reference of its own to release to the
  // interpreter. Testing the optional and not the code keeps a stored 0 from being shown as None.
  return v.residue ? to_python(static_cast<std::uint64_t>(*v.residue)) : Ref::borrow(Py_None);
}
Ref sifts_accession(const bio::BioSiftsUnpResidue& v) {
  // Widened like the label code above, so an 8-bit field comes out as a Python int.
  return to_python(static_cast<std::uint64_t>(v.accession_index));
}
Ref sifts_number(const bio::BioSiftsUnpResidue& v) { return to_python(static_cast<std::uint64_t>(v.number)); }

using Sifts = bio::BioSiftsUnpResidue;
// A read of residue may give None, while the other two give integers, zero included.
PyGetSetDef kSiftsGetSets[] = {
    TARVEX_VALUE_GETTER(Sifts, "residue", sifts_residue, "One-letter residue code as a character code, or None."),
    TARVEX_VALUE_GETTER(Sifts, "accession_index", sifts_accession,
                        "Index of the UniProt accession the residue maps to."),
    TARVEX_VALUE_GETTER(Sifts, "number", sifts_number, "UniProt residue number."),
    TARVEX_GETSET_END,
};
PyType_Slot kSiftsSlots[] = {{Py_tp_new, TARVEX_SLOT(sifts_new)}, {0, nullptr}};
const ClassDescription kSiftsClass = value_class<bio::BioSiftsUnpResidue>(
    "BioSiftsUnpResidue",
    "BioSiftsUnpResidue(residue=None, accession_index=0, number=0)\n--\n\nSIFTS mapping from a structural residue to "
    "a UniProt accession index and residue number.",
    {.getsets = kSiftsGetSets, .slots = kSiftsSlots});

}  // namespace

// Each use defines a function holding one static cell, built from its description at the first
// call. The static is what gives a class a single identity, on which the argument type checks
// depend.
#define TARVEX_VALUE_CELL(function, description) \
  ClassTypeCell& function() {                    \
    static ClassTypeCell cell(description);      \
    return cell;                                 \
  }

// These stand outside the unnamed namespace so that other sources can link to them, as the
// structure lookups do for names, labels and requests. The descriptions they refer to stay private
// to this one.
TARVEX_VALUE_CELL(atom_name_cell, kAtomNameClass)
TARVEX_VALUE_CELL(alt_loc_label_cell, kAltLocClass)
TARVEX_VALUE_CELL(alt_loc_request_cell, kRequestClass)
TARVEX_VALUE_CELL(bio_transform_cell, kTransformClass)
TARVEX_VALUE_CELL(bio_crystal_cell_cell, kCellClass)
TARVEX_VALUE_CELL(bio_entity_db_ref_cell, kDbRefClass)
TARVEX_VALUE_CELL(bio_sifts_unp_residue_cell, kSiftsClass)

}  // namespace tarvex::py
