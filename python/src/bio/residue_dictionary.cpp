// The built-in residue dictionary from Python: the lookup functions
// (find_residue_info, find_residue_info_index, residue_info,
// residue_info_checked, residue_code), the one-letter expansions
// (expand_one_letter, expand_one_letter_sequence), ResidueInfo (a copy of one
// record) and ResidueIdentity (a name as given with the code it looks up to).
// Unknown names never raise: they give the not-found record, code 367.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "python/src/bio/bio_binding.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_enums.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

using bio::ResidueInfoKind;

// Pairs the name with the code found for it. The default is the not-found code, so a value whose
// code was never set reads as an unknown residue and not as dictionary entry 0.
struct ResidueIdentityValue {
  std::string name;
  std::uint16_t code = bio::kResidueNotFound;
};

const bio::ResidueInfo& info_of(PyObject* self) { return instance_value<bio::ResidueInfo>(self); }

Ref residue_code_member(std::uint16_t code) { return call_module_attribute_with_int("ResidueCode", code); }
// Creates a ResidueInfo object from the record at this code. There is no range test here: the
// index functions compare with kResidueEntryCount first, and the name functions pass on what the
// lookup returned.
Ref info_object(std::uint16_t code) { return create_object(residue_info_cell(), bio::residue_info(code)); }
Ref character(char c) {
  // The cast to unsigned char stops sign extension, so a byte above 127 becomes a code point from
  // U+0080 to U+00FF. expand_one_letter_sequence relies on this to show an unexpected byte in its
  // error message.
  const Py_UCS4 code = static_cast<unsigned char>(c);
  return Ref::steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, &code, 1));
}

// ---- argument conversions ---------------------------------------------------------

// One bound argument of a function of one or two parameters.
template <std::size_t N>
bool bind(const char* function, const char* const (&names)[N], PyObject* const* args, Py_ssize_t nargs,
          PyObject* kwnames, PyObject* (&given)[N]) {
  return bind_arguments({function, names, N, N}, args, nargs, kwnames, given);
}

// Converts a ResidueInfoKind member to the C++ enum. A value of the wrong type and a code out of
// range are separate errors, and each leaves an exception set behind the empty result.
std::optional<ResidueInfoKind> kind_argument(PyObject* value) {
  const auto code = extract_python_enum_member(value, "ResidueInfoKind");
  if (!code) {
    note_argument("kind");
    return std::nullopt;
  }
  // Checked before the cast so that no value outside 0 to 11 reaches a lookup. A kind numbered
  // above 11 would be refused here until this bound is raised.
  if (*code < 0 || *code > 11) {
    PyErr_Format(PyExc_ValueError, "unsupported ResidueInfoKind code %lld", static_cast<long long>(*code));
    return std::nullopt;
  }
  return static_cast<ResidueInfoKind>(*code);
}

// ---- module functions -----------------------------------------------------------

const char* const kNameNames[] = {"name"};
const char* const kIndexNames[] = {"index"};
const char* const kCodeKindNames[] = {"code", "kind"};
const char* const kSeqKindNames[] = {"seq", "kind"};

// Shared body of the three lookups by name, which differ only in how Result presents the code. An
// unknown name is not a failure on this path: its not-found code goes to Result like any other, so
// null here means a bad argument or a failed conversion.
template <Ref (*Result)(std::uint16_t)>
PyObject* by_name(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind(function, kNameNames, args, nargs, kwnames, given)) return nullptr;
  const auto name = str_argument(given[0], "name");
  if (!name) return nullptr;
  return Result(bio::lookup_residue_info(*name)).release();
}

Ref code_as_int(std::uint16_t code) { return to_python(static_cast<std::uint64_t>(code)); }

PyObject* find_residue_info(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return by_name<&info_object>("find_residue_info", args, nargs, kwnames);
}
PyObject* find_residue_info_index(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return by_name<&code_as_int>("find_residue_info_index", args, nargs, kwnames);
}
PyObject* residue_code(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return by_name<&residue_code_member>("residue_code", args, nargs, kwnames);
}

// An empty result means that an exception is already set, whether binding or conversion failed, so
// callers just return null. The range is left to them because they treat it differently.
std::optional<std::uint64_t> index_argument(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind(function, kIndexNames, args, nargs, kwnames, given)) return std::nullopt;
  const auto index = to_u64(given[0]);
  if (!index) note_argument("index");
  return index;
}

PyObject* residue_info_at(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const auto index = index_argument("residue_info", args, nargs, kwnames);
  if (!index) return nullptr;
  // Compared as a 64-bit value before the narrowing to 16 bits below. An index of 65536 would
  // otherwise become 0 and return the first entry in place of an IndexError.
  if (*index >= bio::kResidueEntryCount) {
    const std::string message = "residue info index " + std::to_string(*index) + " out of range";
    PyErr_SetString(PyExc_IndexError, message.c_str());
    return nullptr;
  }
  return info_object(static_cast<std::uint16_t>(*index)).release();
}

// Same lookup as residue_info_at, but an index past the end gives None. Arguments that cannot be
// converted, such as a string, still raise.
PyObject* residue_info_checked(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const auto index = index_argument("residue_info_checked", args, nargs, kwnames);
  if (!index) return nullptr;
  if (*index >= bio::kResidueEntryCount) Py_RETURN_NONE;
  return info_object(static_cast<std::uint16_t>(*index)).release();
}

PyObject* expand_one_letter(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[2] = {};
  if (!bind("expand_one_letter", kCodeKindNames, args, nargs, kwnames, given)) return nullptr;
  // The type of code is tested first, then kind, then the length of code. With several wrong
  // arguments, that order decides which error the caller sees.
  if (!PyUnicode_Check(given[0])) {
    raise_type_mismatch(given[0], "str");
    note_argument("code");
    return nullptr;
  }
  const auto kind = kind_argument(given[1]);
  if (!kind) return nullptr;
  // The length counts code points and not bytes, so a single accented letter passes this test and
  // is dealt with below.
  if (PyUnicode_GetLength(given[0]) != 1) {
    PyErr_SetString(PyExc_ValueError, "code must contain exactly one character");
    return nullptr;
  }
  const Py_UCS4 letter = PyUnicode_ReadChar(given[0], 0);
  // Narrowing a wider code point to char would alias it to another letter: U+0141 would become
  // 0x41, which is "A". No entry can match such a character, so it gives None like an unknown
  // ASCII letter.
  if (letter >= 0x80) Py_RETURN_NONE;
  const auto name = bio::residue_name_for_one_letter(static_cast<char>(letter), *kind);
  if (!name) Py_RETURN_NONE;
  return to_python(*name).release();
}

// Wording for the error message of expand_one_letter_sequence. The result's data() is passed to a
// %s format, which needs a terminating null, so each case must return a string literal and not a
// slice of a longer string.
std::string_view sequence_word(ResidueInfoKind kind) {
  switch (kind) {
    case ResidueInfoKind::AA: return "peptide";
    case ResidueInfoKind::RNA: return "RNA";
    case ResidueInfoKind::DNA: return "DNA";
    default: return "unknown";
  }
}

// Expands letter by letter and accepts full residue names in parentheses. Unlike
// expand_one_letter, a letter without a match raises, because leaving it out would shift the
// positions of the residues after it. On any error the partial list is dropped and nothing is
// returned.
PyObject* expand_one_letter_sequence(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[2] = {};
  if (!bind("expand_one_letter_sequence", kSeqKindNames, args, nargs, kwnames, given)) return nullptr;
  const auto text = str_argument(given[0], "seq");
  if (!text) return nullptr;
  const auto kind = kind_argument(given[1]);
  if (!kind) return nullptr;
  Ref names = Ref::steal(PyList_New(0));
  if (!names) return nullptr;
  // PyList_Append takes a reference of its own, so the item's Ref can release the one it holds at
  // the end of the call. False means that an exception is set, from either the conversion or the
  // append.
  const auto append = [&](std::string_view name) {
    Ref item = to_python(name);
    return item && PyList_Append(names.get(), item.get()) == 0;
  };
  constexpr std::string_view kBlanks = "\t\n\v\f\r ";
  for (std::size_t i = 0; i < text->size(); ++i) {
    const char c = (*text)[i];
    // Blanks and line breaks between residues are skipped, so a sequence wrapped over several
    // lines can be passed as it is. Inside parentheses they are kept as part of the name.
    if (kBlanks.find(c) != std::string_view::npos) continue;
    if (c == '(') {
      // The first closing parenthesis ends the name, so names do not nest. In "A(MSE)G" the
      // opening one is at 1 and the closing one at 5, so substr(2, 3) gives "MSE".
      const auto close = text->find(')', i + 1);
      if (close == std::string_view::npos) {
        PyErr_SetString(PyExc_ValueError, "unmatched '(' in sequence");
        return nullptr;
      }
      // The name is taken as written and is not looked up, so names missing from the dictionary
      // pass through, and "()" adds an empty string.
      if (!append(text->substr(i + 1, close - i - 1))) return nullptr;
      // Leaves i on the closing parenthesis, and the loop's own increment then steps past it. In
      // the example above, i goes from 5 to 6, the "G".
      i = close;
      continue;
    }
    // The same letter can stand for different residues in different polymers, so the kind is part
    // of the lookup.
    const auto name = bio::residue_name_for_one_letter(c, *kind);
    if (!name) {
      Ref shown = character(c);
      if (!shown) return nullptr;
      // The message shows the character and its number as a signed byte. A byte 0xC3 is shown as
      // U+00C3 with the number -61. The signed char cast gives the same number on platforms where
      // plain char is unsigned.
      PyErr_Format(PyExc_ValueError, "unexpected letter in %s sequence: %U (%d)", sequence_word(*kind).data(),
                   shown.get(), static_cast<int>(static_cast<signed char>(c)));
      return nullptr;
    }
    if (!append(*name)) return nullptr;
  }
  return names.release();
}

// ---- ResidueInfo --------------------------------------------------------------------

template <Ref (*Body)(const bio::ResidueInfo&)>
PyObject* info_entry(PyObject* self, PyObject*) {
  return Body(info_of(self)).release();
}

// Wraps a yes-or-no member function of the record, so each test in the method table needs no
// function of its own.
template <bool (bio::ResidueInfo::*Test)() const>
Ref info_test(const bio::ResidueInfo& info) {
  return to_python((info.*Test)());
}

Ref info_name(const bio::ResidueInfo& info) { return to_python(info.name); }
Ref info_code(const bio::ResidueInfo& info) { return residue_code_member(info.code); }
// Goes through the Python enum class by number, so the result is a real ResidueInfoKind member and
// can be passed back as the kind argument of the expansion functions.
Ref info_kind(const bio::ResidueInfo& info) {
  return call_module_attribute_with_int("ResidueInfoKind", static_cast<std::int64_t>(info.kind));
}
Ref info_kind_name(const bio::ResidueInfo& info) { return to_python(bio::kind_name(info.kind)); }
Ref info_linking(const bio::ResidueInfo& info) { return to_python(static_cast<std::uint64_t>(info.linking_type)); }
// Always a string of one character: an entry without a letter gives a blank and not an empty
// string or None. info_canonical is the variant that answers None.
Ref info_one_letter(const bio::ResidueInfo& info) { return character(info.one_letter_code); }
Ref info_hydrogens(const bio::ResidueInfo& info) {
  return to_python(static_cast<std::uint64_t>(info.hydrogen_count));
}
Ref info_weight(const bio::ResidueInfo& info) { return to_python(static_cast<double>(info.weight)); }
Ref info_fasta(const bio::ResidueInfo& info) { return character(info.fasta_code()); }
// None stands for an entry without a canonical letter, so callers need not compare with a
// placeholder character.
Ref info_canonical(const bio::ResidueInfo& info) {
  const auto code = info.canonical_one_letter_code();
  return code ? character(*code) : Ref::borrow(Py_None);
}
Ref info_parent(const bio::ResidueInfo& info) {
  const auto code = info.parent_standard_code();
  return code ? residue_code_member(*code) : Ref::borrow(Py_None);
}

PyObject* info_repr(PyObject* self) {
  const auto& info = info_of(self);
  // The code is shown by the enum member's name and not by its number, which takes two steps that
  // can each fail. Both are tested before any formatting.
  Ref member = residue_code_member(info.code);
  if (!member) return nullptr;
  Ref code_name = Ref::steal(PyObject_GetAttrString(member.get(), "name"));
  if (!code_name) return nullptr;
  Ref name = to_python(info.name);
  Ref kind = to_python(bio::kind_name(info.kind));
  if (!name || !kind) return nullptr;
  // The %U fields need str objects, which the two conversions above provide. The %S field applies
  // str() itself, so the attribute fetched from the member may be of any type.
  return PyUnicode_FromFormat("ResidueInfo(name='%U', code='%S', kind='%U')", name.get(), code_name.get(),
                              kind.get());
}

#define TARVEX_INFO_METHOD(name, body, doc) {name, TARVEX_NOARGS(info_entry<&body>), name "($self)\n--\n\n" doc}

PyMethodDef kInfoMethods[] = {
    TARVEX_INFO_METHOD("name", info_name, "Residue name of the dictionary entry; empty for the not-found entry."),
    TARVEX_INFO_METHOD("code", info_code, "Dictionary index of the entry as a ResidueCode member."),
    TARVEX_INFO_METHOD("kind", info_kind, "Dictionary classification as a ResidueInfoKind member."),
    TARVEX_INFO_METHOD("kind_name", info_kind_name, "Text of the dictionary classification, such as \"AA\"."),
    TARVEX_INFO_METHOD("linking_type", info_linking, "Polymer linking bits: 1 peptide, 2 nucleic acid."),
    TARVEX_INFO_METHOD("one_letter_code", info_one_letter,
                       "One-letter code: upper case standard, lower case modified, blank for none."),
    TARVEX_INFO_METHOD("hydrogen_count", info_hydrogens, "Number of hydrogens of the residue."),
    TARVEX_INFO_METHOD("weight", info_weight, "Molecular weight of the residue."),
    TARVEX_INFO_METHOD("found", (info_test<&bio::ResidueInfo::found>), "Whether the name is in the dictionary."),
    TARVEX_INFO_METHOD("is_water", (info_test<&bio::ResidueInfo::is_water>), "Whether the residue is water."),
    TARVEX_INFO_METHOD("is_dna", (info_test<&bio::ResidueInfo::is_dna>), "Whether the residue is a DNA nucleotide."),
    TARVEX_INFO_METHOD("is_rna", (info_test<&bio::ResidueInfo::is_rna>), "Whether the residue is an RNA nucleotide."),
    TARVEX_INFO_METHOD("is_nucleic_acid", (info_test<&bio::ResidueInfo::is_nucleic_acid>),
                       "Whether the residue is a DNA or RNA nucleotide."),
    TARVEX_INFO_METHOD("is_amino_acid", (info_test<&bio::ResidueInfo::is_amino_acid>),
                       "Whether the residue has one of the amino-acid classifications."),
    TARVEX_INFO_METHOD("is_buffer_or_water", (info_test<&bio::ResidueInfo::is_buffer_or_water>),
                       "Whether the residue is a buffer component or water."),
    TARVEX_INFO_METHOD("is_standard", (info_test<&bio::ResidueInfo::is_standard>),
                       "Whether the one-letter code marks a standard residue."),
    TARVEX_INFO_METHOD("fasta_code", info_fasta, "One-letter code of a standard residue, else \"X\"."),
    TARVEX_INFO_METHOD("canonical_one_letter_code", info_canonical,
                       "Upper-case one-letter code of an amino acid, or None."),
    TARVEX_INFO_METHOD("parent_standard_code", info_parent,
                       "ResidueCode of the standard amino acid a residue derives from, or None."),
    TARVEX_INFO_METHOD("is_modified_amino_acid", (info_test<&bio::ResidueInfo::is_modified_amino_acid>),
                       "Whether the residue is an amino acid with a lower-case one-letter code."),
    TARVEX_INFO_METHOD("is_peptide_linking", (info_test<&bio::ResidueInfo::is_peptide_linking>),
                       "Whether the residue links into peptides."),
    TARVEX_INFO_METHOD("is_na_linking", (info_test<&bio::ResidueInfo::is_na_linking>),
                       "Whether the residue links into nucleic acids."),
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kInfoSlots[] = {{Py_tp_repr, TARVEX_SLOT(info_repr)}, {0, nullptr}};

// The class declares methods and a repr but no constructor; objects of it are made from C++
// through info_object. Building the description in a lambda lets the constant stay const although
// its ClassItems is filled in steps.
const ClassDescription kInfoClass = [] {
  ClassItems declared;
  declared.methods = kInfoMethods;
  declared.slots = kInfoSlots;
  return ClassDescription{"ResidueInfo", "tarvex",
                          "Read-only residue dictionary entry containing identity, class, sequence codes, "
                          "composition and standard/modified status.",
                          instance_layout<bio::ResidueInfo, InstanceKind::immutable>(), false, declared,
                          ClassItems{}};
}();

// ---- ResidueIdentity ------------------------------------------------------------------

const ResidueIdentityValue& identity_of(PyObject* self) { return instance_value<ResidueIdentityValue>(self); }

// Never fails for an unknown name: the identity is created with the not-found code. The text is
// copied into a std::string, so the identity owns its name and does not depend on the argument
// after the call.
PyObject* identity_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind("ResidueIdentity.new", kNameNames, args, nargs, kwnames, given)) return nullptr;
  const auto name = str_argument(given[0], "name");
  if (!name) return nullptr;
  return create_object(residue_identity_cell(),
                       ResidueIdentityValue{std::string(*name), bio::lookup_residue_info(*name)})
      .release();
}

PyObject* identity_name(PyObject* self, PyObject*) {
  return to_python(std::string_view(identity_of(self).name)).release();
}
PyObject* identity_code(PyObject* self, PyObject*) { return residue_code_member(identity_of(self).code).release(); }
// Fetches the record by the stored code and not by the name. For an unrecognised name it is the
// not-found entry, whose own name is empty, while identity_name still returns the text as it was
// given.
PyObject* identity_info(PyObject* self, PyObject*) { return info_object(identity_of(self).code).release(); }
// Compares the stored code only, so the answer was settled when the identity was made and no
// second lookup takes place.
PyObject* identity_tabulated(PyObject* self, PyObject*) {
  return to_python(identity_of(self).code != bio::kResidueNotFound).release();
}

// "new" is flagged METH_STATIC, so it is called on the class without an instance, and identity_new
// leaves its first parameter unnamed and unused. The other entries read the value held by self.
PyMethodDef kIdentityMethods[] = {
    {"new", TARVEX_FASTCALL(identity_new) | METH_STATIC,
     "new(name)\n--\n\nLook a residue name up in the dictionary and keep the name as given with its code."},
    {"name", TARVEX_NOARGS(identity_name), "name($self)\n--\n\nStored name of this value."},
    {"code", TARVEX_NOARGS(identity_code),
     "code($self)\n--\n\nStored residue/atom code; its interpretation is defined by the owning value type."},
    {"info", TARVEX_NOARGS(identity_info),
     "info($self)\n--\n\nReturn the associated residue dictionary information, including its classification "
     "and sequence codes."},
    {"is_tabulated", TARVEX_NOARGS(identity_tabulated),
     "is_tabulated($self)\n--\n\nWhether the name is in the built-in residue dictionary."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kIdentityClass = [] {
  ClassItems declared;
  declared.methods = kIdentityMethods;
  return ClassDescription{"ResidueIdentity", "tarvex",
                          "Residue name and its dictionary classification, preserving unrecognized names.",
                          instance_layout<ResidueIdentityValue, InstanceKind::immutable>(), false, declared,
                          ClassItems{}};
}();

}  // namespace

// The descriptions sit in the unnamed namespace, so these two functions are how other files reach
// the classes. The cell is made on the first call and each later call returns the same one.
ClassTypeCell& residue_info_cell() {
  static ClassTypeCell cell(kInfoClass);
  return cell;
}
ClassTypeCell& residue_identity_cell() {
  static ClassTypeCell cell(kIdentityClass);
  return cell;
}

// Gives other files the conversion from code to object; ProteinResidueRef uses it for its info
// method. The code must be one that the dictionary has, as nothing is checked on the way.
Ref residue_info_object(std::uint16_t code) { return info_object(code); }

// The function definitions from here on are outside the unnamed namespace, so they can be named
// from other files, while the functions they point to stay local to this one.
ModuleFunctionDef find_residue_info_function = {
    "find_residue_info", TARVEX_FASTCALL(find_residue_info),
    "find_residue_info(name)\n--\n\nLook up a residue code and return its dictionary information, preserving the "
    "not-found state."};
// An unknown name gives the number of the not-found entry and neither None nor an exception, so
// callers compare the result with that number.
ModuleFunctionDef find_residue_info_index_function = {
    "find_residue_info_index", TARVEX_FASTCALL(find_residue_info_index),
    "find_residue_info_index(name)\n--\n\nReturn the built-in dictionary index for a residue code when found."};
ModuleFunctionDef residue_info_function = {
    "residue_info", TARVEX_FASTCALL(residue_info_at),
    "residue_info(index)\n--\n\nReturn the residue dictionary entry at the supplied index."};
ModuleFunctionDef residue_info_checked_function = {
    "residue_info_checked", TARVEX_FASTCALL(residue_info_checked),
    "residue_info_checked(index)\n--\n\nReturn the residue dictionary entry at the supplied index; reject an "
    "invalid index."};
// Differs from find_residue_info_index only in the form of the result, a ResidueCode member in
// place of a plain integer.
ModuleFunctionDef residue_code_function = {
    "residue_code", TARVEX_FASTCALL(residue_code),
    "residue_code(name)\n--\n\nReturn the canonical residue code from a residue identity."};
ModuleFunctionDef expand_one_letter_function = {
    "expand_one_letter", TARVEX_FASTCALL(expand_one_letter),
    "expand_one_letter(code, kind)\n--\n\nExpand a one-letter residue code to a three-letter residue code using "
    "the chosen polymer convention."};
ModuleFunctionDef expand_one_letter_sequence_function = {
    "expand_one_letter_sequence", TARVEX_FASTCALL(expand_one_letter_sequence),
    "expand_one_letter_sequence(seq, kind)\n--\n\nExpand a sequence of one-letter residue codes to residue names "
    "in sequence order."};

}  // namespace tarvex::py
