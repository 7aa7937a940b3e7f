// The atom-pair classes: AtomPairParams (the generator arguments, with their
// info and JSON texts), AtomPairFingerprintParams (one whole per-call
// record), AtomPairsParameters (the constants of the atom-code layout),
// AtomCodeExplanation (one decoded atom code) and AtomPairAtomCodeResult
// (an atom code with the molecule it was computed on).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "fingerprints/fingerprints.hpp"
#include "python/src/fingerprints/field_kinds.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/fingerprints/settings_text_methods.hpp"
#include "python/src/fingerprints/torsion_classes.hpp"
#include "python/src/machinery/method_table.hpp"
#include "model/model.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;

// ---- AtomPairParams ----

PyMethodDef* atom_pair_params_methods();

// Binds the record to its Python class through ParameterClassBinding. The accessor lambdas return
// a reference (auto&), so one lambda can serve both reading and assigning the member.
struct AtomPairParamsSpec {
  using Record = fp::AtomPairParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Function-local statics are built on the first call, in the order written, so the field table
    // is ready before the declaration that refers to it.
    static const ParameterField<R> fields[] = {
        u32_field_at<R, [](R& r) -> auto& { return r.min_distance; }>(
            "min_distance", "Minimum atom-pair separation included in fingerprinting."),
        u32_field_at<R, [](R& r) -> auto& { return r.max_distance; }>(
            "max_distance",
            "Maximum separation for atom-pair fingerprints or MCS coordinate matching."),
        flag_field_at<R, [](R& r) -> auto& { return r.include_chirality; }>(
            "include_chirality",
            "Whether stereochemical information contributes to fingerprint features."),
        flag_field_at<R, [](R& r) -> auto& { return r.use_2d; }>(
            "use_2d",
            "Whether atom-pair distances are graph distances rather than 3D geometric distances."),
        flag_field_at<R, [](R& r) -> auto& { return r.count_simulation; }>(
            "count_simulation", "Whether occurrence counts are represented using threshold bits."),
        u32_field_at<R, [](R& r) -> auto& { return r.fp_size; }>(
            "fp_size", "Number of bins/bits in the folded fingerprint."),
        u32_field_at<R, [](R& r) -> auto& { return r.bits_per_feature; }>(
            "bits_per_feature", "Number of hashed bit positions generated per feature."),
        count_bounds_field<R, [](R& r) -> auto& { return r.count_bounds; }>(
            "count_bounds", "Occurrence-count thresholds used by count simulation."),
    };
    // The defaults in the signature text are only text. Nothing here ties them to the record's own
    // initial values, so a change to one has to be repeated in the other.
    static const ParameterClass<R> declaration{
        "AtomPairParams",
        "AtomPairParams(*, min_distance=1, max_distance=30, include_chirality=False, "
        "use_2d=True, count_simulation=True, fp_size=2048, bits_per_feature=1, "
        "count_bounds=None)\n--\n\nWritable configuration for atom-pair fingerprint "
        "generation." TARVEX_WRITABLE_PARAMS_NOTE,
        fields,
        0,
        atom_pair_params_methods()};
    return declaration;
  }
};

using AtomPairParamsBinding = ParameterClassBinding<AtomPairParamsSpec>;
using AtomPairParamsText =
    SettingsTextMethods<AtomPairParamsBinding, &fp::atom_pair_params_info,
                        &fp::atom_pair_params_to_json, &fp::atom_pair_params_with_json>;

// Declared ahead of the spec and defined after it to break a cycle: the method entries come from
// AtomPairParamsText, which needs the binding, which needs the spec, whose declaration calls this
// function.
PyMethodDef* atom_pair_params_methods() {
  // Static because the returned pointer must stay valid after the call; CPython keeps pointing
  // into a method table for as long as the type lives. The all-null entry marks its end.
  static PyMethodDef methods[] = {
      AtomPairParamsText::info_entry(),
      AtomPairParamsText::to_json_entry(),
      AtomPairParamsText::with_json_entry(),
      {nullptr, nullptr, 0, nullptr},
  };
  return methods;
}

// ---- AtomPairFingerprintParams ----

bool store_atom_pair_generator(PyObject* value, fp::AtomPairFingerprintParams& record) {
  // None means a default-constructed set of settings, not an absent one, so reading the field back
  // afterwards yields an AtomPairParams object rather than None.
  if (value == Py_None) {
    record.settings = {};
    return true;
  }
  // The argument is read in full before the record is touched, so a rejected value returns false
  // and leaves the previous settings in place.
  auto params = AtomPairParamsBinding::read_argument(value, "generator");
  if (!params) return false;
  record.settings = std::move(*params);
  return true;
}

// Builds the Python object from the settings held in the record; there is no None case because the
// record always has settings.
Ref load_atom_pair_generator(const fp::AtomPairFingerprintParams& record) {
  return AtomPairParamsBinding::create(record.settings);
}

// Unlike the generator field, None is kept as a state of its own here: the optional is emptied and
// load_atom_invariants gives None back.
bool store_atom_invariants(PyObject* value, fp::AtomPairFingerprintParams& record) {
  if (value == Py_None) {
    record.atom_invariants_generator.reset();
    return true;
  }
  auto flags = read_atom_pair_atom_invariants(value, "atom_invariants_generator");
  if (!flags) return false;
  record.atom_invariants_generator = *flags;
  return true;
}

Ref load_atom_invariants(const fp::AtomPairFingerprintParams& record) {
  // This test must come before the dereference below, since reading an empty optional is undefined
  // behaviour.
  if (!record.atom_invariants_generator) return Ref::borrow(Py_None);
  return atom_pair_atom_invariants_object(*record.atom_invariants_generator);
}

// The list fields and conformer_id live in the nested call member, while the generator settings,
// the invariant generator and the stereo flag sit directly in the record. Python sees them all as
// one flat set of attributes. The two fields that need their own None handling use the store and
// load pairs above instead of a field helper.
struct AtomPairFingerprintParamsSpec {
  using Record = fp::AtomPairFingerprintParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    static const ParameterField<R> fields[] = {
        {"generator",
         "Fingerprint generator configuration; nested edits update the parent parameter object.",
         &store_atom_pair_generator, &load_atom_pair_generator},
        optional_list_field<R, [](R& r) -> auto& { return r.call.from_atoms; }>(
            "from_atoms", kFromAtomsDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.call.ignore_atoms; }>(
            "ignore_atoms", kIgnoreAtomsDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.call.custom_atom_invariants; }>(
            "custom_atom_invariants", kAtomInvariantsDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.call.custom_bond_invariants; }>(
            "custom_bond_invariants", kBondInvariantsDoc),
        i32_field_at<R, [](R& r) -> auto& { return r.call.conformer_id; }>(
            "conformer_id", kConformerDoc),
        {"atom_invariants_generator",
         "Atom-invariant generator used instead of the default invariant calculation.",
         &store_atom_invariants, &load_atom_invariants},
        flag_field_at<R, [](R& r) -> auto& { return r.use_legacy_stereo_perception; }>(
            "use_legacy_stereo_perception",
            "Whether legacy stereochemistry perception is used by the fingerprint operation."),
    };
    // Passes no method table, so this class gets none of the info and JSON entries that
    // AtomPairParams declares. As there, the defaults in the signature are text to be kept in step
    // by hand.
    static const ParameterClass<R> declaration{
        "AtomPairFingerprintParams",
        "AtomPairFingerprintParams(*, generator=None, from_atoms=None, ignore_atoms=None, "
        "custom_atom_invariants=None, custom_bond_invariants=None, conformer_id=..., "
        "atom_invariants_generator=None, use_legacy_stereo_perception=True)\n--\n\nWritable "
        "configuration for atom-pair generator selection and per-call "
        "invariants." TARVEX_WRITABLE_PARAMS_NOTE,
        fields,
        0};
    return declaration;
  }
};

using AtomPairFingerprintParamsBinding = ParameterClassBinding<AtomPairFingerprintParamsSpec>;

// ---- AtomPairsParameters ----

using Layout = fp::AtomPairsParameters;

// The value is a template argument, so each constant gets a C function of its own. A plain
// PyMethodDef entry has no slot for extra data through which one shared function could learn which
// constant to return.
template <std::uint32_t Value>
PyObject* constant(PyObject*, PyObject*) {
  return to_python(Value).release();
}

// Kept apart from constant<> so that the value is converted from its own declared type instead of
// being forced to a 32-bit unsigned integer.
PyObject* version(PyObject*, PyObject*) { return to_python(Layout::version).release(); }

PyObject* atom_types(PyObject*, PyObject*) {
  // The table is copied into 32-bit elements because list_object is handed a span of that type.
  // The array takes its size from the table, so a table of another length needs no change here.
  std::array<std::uint32_t, Layout::atom_types.size()> numbers{};
  std::copy(Layout::atom_types.begin(), Layout::atom_types.end(), numbers.begin());
  return list_object(std::span<const std::uint32_t>(numbers)).release();
}

// The name must be a string literal, because it is joined to the signature and the doc at compile
// time: "code_size" becomes "code_size()", the separator line and then the description.
#define TARVEX_CONSTANT(name, value, doc) \
  {name, TARVEX_NOARGS(constant<value>) | METH_STATIC, name "()\n--\n\n" doc}

// Every entry is METH_STATIC, so the constants are called on the class itself, as in
// AtomPairsParameters.code_size(), and self goes unused.
PyMethodDef kParametersMethods[] = {
    {"version", TARVEX_NOARGS(version) | METH_STATIC,
     "version()\n--\n\nVersion of the atom-pair code layout."},
    TARVEX_CONSTANT("num_type_bits", Layout::num_type_bits, "Bits of the atom-type field."),
    TARVEX_CONSTANT("num_pi_bits", Layout::num_pi_bits, "Bits of the pi-electron field."),
    TARVEX_CONSTANT("num_branch_bits", Layout::num_branch_bits, "Bits of the branch-count field."),
    TARVEX_CONSTANT("num_chiral_bits", Layout::num_chiral_bits, "Bits of the chirality field."),
    TARVEX_CONSTANT("code_size", Layout::code_size, "Bits of an atom code without chirality."),
    TARVEX_CONSTANT("num_path_bits", Layout::num_path_bits, "Bits of an atom-pair distance."),
    TARVEX_CONSTANT("max_path_length", Layout::max_path_length,
                    "Largest distance an atom pair encodes."),
    TARVEX_CONSTANT("num_atom_pair_fingerprint_bits", Layout::num_atom_pair_fingerprint_bits,
                    "Bits of an exact atom-pair id without chirality."),
    {"atom_types", TARVEX_NOARGS(atom_types) | METH_STATIC,
     "atom_types()\n--\n\nThe atomic numbers of the atom types 0 to 15 (0 for any other "
     "element)."},
    {nullptr, nullptr, 0, nullptr},
};

#undef TARVEX_CONSTANT

// No instance ever exists: the class carries its constants only.
struct NoValue {};

// NoValue only gives instance_layout a type to work with; what the class offers is its static
// methods.
const ClassDescription& parameters_description() {
  static const ClassDescription kDescription{
      "AtomPairsParameters",
      "tarvex",
      "Read-only constants defining atom-pair code bit widths, supported atom types and "
      "fingerprint index space.",
      instance_layout<NoValue, InstanceKind::immutable>(),
      false,
      ClassItems{kParametersMethods},
      ClassItems{}};
  return kDescription;
}

// ---- AtomCodeExplanation ----

struct Explanation {
  // Both views borrow their text, so whatever they point at has to outlive the Python object. The
  // chirality labels meet this by being string literals.
  std::string_view symbol;
  std::uint32_t branch_count = 0;
  std::uint32_t pi_electrons = 0;
  // An empty optional means the code was decoded without chirality and reads as None in Python. A
  // chirality field of 0 is a different case and stores a label.
  std::optional<std::string_view> chirality;
};

// The reference points into the Python object, so it is valid only while the caller holds self.
const Explanation& explanation_of(PyObject* self) { return instance_value<Explanation>(self); }

// The AtomCodeExplanationError of a chirality field of 3.
PyObject* raise_unknown_chirality(std::uint64_t value) {
  // Returns nullptr on every path so that a caller can return the result directly. If a step on
  // the way fails, the error of that step is what stays set.
  Ref type = exception_class("AtomCodeExplanationError");
  if (!type) return nullptr;
  // Used twice: as the constructor argument and as the code attribute. It is the value of the
  // two-bit chirality field, not the whole atom code.
  Ref code = to_python(value);
  if (!code) return nullptr;
  Ref error = Ref::steal(PyObject_CallOneArg(type.get(), code.get()));
  if (!error) return nullptr;
  // The attributes go on before the error is raised, and the chain stops at the first one that
  // cannot be set.
  if (set_attribute_value(error.get(), "domain", std::string_view("Fingerprint")) < 0 ||
      set_attribute_value(error.get(), "kind", std::string_view("UnknownChirality")) < 0 ||
      set_attribute(error.get(), "code", code.get()) < 0) {
    return nullptr;
  }
  // An instance of the type is already built, so CPython raises that very object, attributes
  // included. It takes its own references, which lets the local ones be released on return.
  PyErr_SetObject(type.get(), error.get());
  return nullptr;
}

PyObject* from_code(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The order here fixes the indexes into given. An optional argument that was left out stays
  // nullptr, which is why entries 1 and 2 are tested before use.
  static const char* const kNames[] = {"code", "branch_subtract", "include_chirality"};
  PyObject* given[3] = {};
  if (!bind_arguments({"AtomCodeExplanation.from_code", kNames, 3, 1}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  auto code = to_u64(given[0]);
  if (!code) {
    note_argument("code");
    return nullptr;
  }
  // Taken as the signed offset it is; the fields are read from the code as
  // it stands.
  if (given[1] != nullptr) {
    const long long subtract = PyLong_AsLongLong(given[1]);
    // -1 is both the error return and a legal value, so only a pending exception tells them apart.
    // Non-integers and values beyond 64 bits signed end up here.
    if (subtract == -1 && PyErr_Occurred()) {
      note_argument("branch_subtract");
      return nullptr;
    }
  }
  bool chirality = false;
  if (given[2] != nullptr) {
    auto flag = to_flag(given[2]);
    // Tests whether the conversion succeeded, not whether the flag is true; an explicit False
    // passes on to the assignment below.
    if (!flag) {
      note_argument("include_chirality");
      return nullptr;
    }
    chirality = *flag;
  }
  Explanation explanation;
  // From the lowest bit up: 3 bits of branch count, 2 of pi electrons, 4 of atom type, 2 of
  // chirality. Code 553 gives 553 & 7 = 1 branch, (553 >> 3) & 3 = 1 pi electron, type index (553
  // >> 5) & 15 = 1 and chirality 553 >> 9 = 1, which is "R". The shifts and masks are written out,
  // so a change of field widths in Layout must be repeated here. Bits above the eleventh are
  // ignored.
  explanation.branch_count = static_cast<std::uint32_t>(*code & 7u);
  explanation.pi_electrons = static_cast<std::uint32_t>((*code >> 3) & 3u);
  // The mask keeps the index within 0 to 15, the range of the atom-type table, whatever code the
  // caller passes.
  const std::uint8_t atomic_number = Layout::atom_types[(*code >> 5) & 15u];
  explanation.symbol = model::Element::from_atomic_number(atomic_number)->symbol();
  // Without the flag the chirality bits are never looked at, so a code whose field is 3 still
  // decodes and its chirality reads as None.
  if (chirality) {
    switch ((*code >> 9) & 3u) {
      case 0: explanation.chirality = ""; break;
      case 1: explanation.chirality = "R"; break;
      case 2: explanation.chirality = "S"; break;
      // Two bits leave 3 as the only value without a label, hence the fixed argument.
      default: return raise_unknown_chirality(3);
    }
  }
  return create_object(atom_code_explanation_cell(), explanation).release();
}

PyObject* symbol(PyObject* self, PyObject*) {
  return to_python(explanation_of(self).symbol).release();
}
PyObject* branch_count(PyObject* self, PyObject*) {
  return to_python(explanation_of(self).branch_count).release();
}
PyObject* pi_electrons(PyObject* self, PyObject*) {
  return to_python(explanation_of(self).pi_electrons).release();
}
// Converts the optional itself, so an undecoded chirality comes out as None and a decoded one as a
// string.
PyObject* chirality(PyObject* self, PyObject*) {
  return to_python(explanation_of(self).chirality).release();
}

// from_code is static and acts as the constructor, while the others read a finished instance. They
// are methods, not attributes, so Python code calls them with parentheses.
PyMethodDef kExplanationMethods[] = {
    {"from_code", TARVEX_FASTCALL(from_code) | METH_STATIC,
     "from_code(code, branch_subtract=0, include_chirality=False)\n--\n\nDecode an atom-pair "
     "atom code into its fields."},
    {"symbol", TARVEX_NOARGS(symbol), "symbol($self)\n--\n\nThe element symbol of the atom type."},
    {"branch_count", TARVEX_NOARGS(branch_count),
     "branch_count($self)\n--\n\nThe branch-count field."},
    {"pi_electrons", TARVEX_NOARGS(pi_electrons),
     "pi_electrons($self)\n--\n\nThe pi-electron field."},
    {"chirality", TARVEX_NOARGS(chirality),
     "chirality($self)\n--\n\nThe CIP label of the chirality field (empty when unlabelled), or "
     "None when decoded without chirality."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription& explanation_description() {
  static const ClassDescription kDescription{
      "AtomCodeExplanation",
      "tarvex",
      "Decoded atom-pair atom-code fields: element symbol, branch count, pi-electron count and "
      "chirality.",
      instance_layout<Explanation, InstanceKind::immutable>(),
      false,
      ClassItems{kExplanationMethods},
      ClassItems{}};
  return kDescription;
}

// ---- AtomPairAtomCodeResult ----

struct CodeResult {
  // Held by value, so the result keeps its molecule for as long as the Python object lives.
  ops::Molecule molecule;
  std::uint32_t code = 0;
};

PyObject* result_code(PyObject* self, void*) {
  return to_python(instance_value<CodeResult>(self).code).release();
}

// Nothing is moved out of the instance, so the attribute can be read repeatedly.
PyObject* result_molecule(PyObject* self, void*) {
  return molecule_object(instance_value<CodeResult>(self).molecule).release();
}

// The null setters make both attributes read-only. The second unused parameter of the getters is
// the closure pointer, null in these entries.
PyGetSetDef kResultFields[] = {
    {"code", TARVEX_GETTER(result_code), nullptr,
     "Stored residue/atom code; its interpretation is defined by the owning value type.", nullptr},
    {"molecule", TARVEX_GETTER(result_molecule), nullptr,
     "Return the molecule produced by this operation; the input molecule remains independently "
     "owned.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Methods come first in ClassItems and getters second; this class has only getters, hence the
// leading nullptr.
const ClassDescription& result_description() {
  static const ClassDescription kDescription{
      "AtomPairAtomCodeResult",
      "tarvex",
      "Atom-pair code calculation result containing the code and the associated molecule value.",
      instance_layout<CodeResult, InstanceKind::immutable>(),
      false,
      ClassItems{nullptr, kResultFields},
      ClassItems{}};
  return kDescription;
}

}  // namespace

// The cell functions sit outside the unnamed namespace so that other sources can reach the
// classes, whose specs and descriptions stay private to this one.
ClassTypeCell& atom_pair_params_cell() { return AtomPairParamsBinding::cell(); }
ClassTypeCell& atom_pair_fingerprint_params_cell() {
  return AtomPairFingerprintParamsBinding::cell();
}

// The cell is created on the first call and shared by all later ones. Its description is a
// function-local static that finishes construction first, so it is also destroyed after the cell.
ClassTypeCell& atom_pairs_parameters_cell() {
  static ClassTypeCell cell(parameters_description());
  return cell;
}

// from_code also goes through this function to create its instances, so decoded objects and the
// published class share one type.
ClassTypeCell& atom_code_explanation_cell() {
  static ClassTypeCell cell(explanation_description());
  return cell;
}

ClassTypeCell& atom_pair_atom_code_result_cell() {
  static ClassTypeCell cell(result_description());
  return cell;
}

// Takes the molecule by value and moves it into the result; a caller that no longer needs its own
// can move it in and avoid a copy.
Ref atom_pair_atom_code_result_object(ops::Molecule molecule, std::uint32_t code) {
  return create_object(atom_pair_atom_code_result_cell(), CodeResult{std::move(molecule), code});
}

// Reads the invariant generator out of its Python object by value, or returns nullopt when the
// object has the wrong type or cannot be borrowed.
std::optional<fp::AtomPairAtomInvariantsGenerator> read_atom_pair_atom_invariants(
    PyObject* object, const char* argument) {
  ClassTypeCell& cell = atom_pair_atom_invariants_cell();
  // The type check has to come first, because the borrow and the record access below rely on the
  // object having this class's layout.
  if (downcast_argument(object, cell, argument) == nullptr) return std::nullopt;
  SharedBorrow borrow(object, cell.description());
  // The downcast is given the argument name itself; the borrow is not, so the name is added to its
  // error here.
  if (!borrow.ok()) {
    note_argument(argument);
    return std::nullopt;
  }
  // The record is copied into the returned optional before the borrow ends, as locals are
  // destroyed only after the return value is built.
  return parameter_record<fp::AtomPairAtomInvariantsGenerator>(object);
}

// The reverse of the reader above: wraps a copy in a new Python object, so later changes to that
// object do not reach the caller's value.
Ref atom_pair_atom_invariants_object(fp::AtomPairAtomInvariantsGenerator value) {
  return create_object(atom_pair_atom_invariants_cell(), value);
}

}  // namespace tarvex::py
