// MorganFingerprintGenerator, the reusable Morgan generator, and MorganSettings,
// its live settings view. Both hold the one shared generator state; every
// read and write of it takes the state's lock, so a change made through a
// view is seen whole by every later fingerprint call and never by one that
// has already returned. A state whose lock was poisoned refuses everything.
#include <string>
#include <string_view>
#include <vector>

#include "python/src/exceptions/exceptions.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/fingerprints/bulk_methods.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/fingerprints/morgan_classes.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;
using fp::MorganGenerator;
using fp::MorganSettings;

// Every generator failure reaches Python as MorganReadError, kind "Generator".
std::nullptr_t raise_generator_error(fp::MorganError error) {
  // The Morgan error is wrapped in the general fingerprint call error before it is raised.
  // Returning a null pointer constant lets a caller write the raise and its own failing return as
  // one statement.
  raise_library_error(fp::FingerprintCallError(fp::FingerprintCallError::MorganGeneration{std::move(error)}));
  return nullptr;
}

// Serves library calls that yield some string-like T. The view passed on points into `text`, which
// lives until the function returns, so the characters are still there when the Python string is
// made.
template <class T>
PyObject* text_result(std::expected<T, fp::MorganError> text) {
  if (!text) return raise_generator_error(std::move(text.error()));
  return to_python(std::string_view(*text)).release();
}

// ---- MorganFingerprintGenerator ----------------------------------------------------

ClassTypeCell& generator_cell();
// Declared ahead because generator_settings needs this cell, while its definition needs the method
// and property tables that come much later.
ClassTypeCell& settings_cell();

// Gives the handle stored in the object, not the settings behind it; those are reached through the
// library calls that take the lock. MorganSettings objects store the same handle type, so the
// settings code uses this accessor too. The caller must already know that self belongs to one of
// the two classes.
const MorganGenerator& generator_of(PyObject* self) { return instance_value<MorganGenerator>(self); }

// make_generator reads the slots by position, so given[0], given[1] and given[2] follow this
// order. Both constructors bind against this one list.
constexpr const char* kConstructorNames[] = {"params", "atom_invariants", "bond_invariants"};

// The three keywords, converted in order; each object is copied into the
// new state, so later edits of it never reach the generator.
PyObject* make_generator(PyTypeObject* type, std::span<PyObject* const> given) {
  // An optional left empty means that the argument was omitted or was None; the two cases are not
  // told apart. The choice of a default is then up to new_morgan_generator.
  std::optional<fp::MorganParams> params;
  std::optional<fp::MorganAtomInvariants> atom_invariants;
  std::optional<fp::MorganBondInvariants> bond_invariants;
  if (given[0] != nullptr && given[0] != Py_None) {
    // The argument name goes into the helper, which notes it on failure, so no note_argument call
    // follows here.
    params = read_morgan_params_argument(given[0], "params");
    if (!params) return nullptr;
  }
  if (given[1] != nullptr && given[1] != Py_None) {
    if (downcast_argument(given[1], morgan_atom_invariants_cell(), "atom_invariants") == nullptr) {
      return nullptr;
    }
    // The accessor returns a reference into the Python object, and this assignment makes the copy.
    // No borrow is needed because that class never changes.
    atom_invariants = morgan_atom_invariants_value(given[1]);
  }
  if (given[2] != nullptr && given[2] != Py_None) {
    bond_invariants = read_morgan_bond_invariants_argument(given[2], "bond_invariants");
    if (!bond_invariants) return nullptr;
  }
  // The shared state is made before the Python object, so a refused configuration never leaves a
  // half-built instance behind.
  auto generator =
      fp::new_morgan_generator(params, std::move(atom_invariants), bond_invariants);
  if (!generator) return raise_generator_error(std::move(generator.error()));
  return create_instance(type, std::move(*generator)).release();
}

// The tp_new slot receives a tuple and a dict, whereas `new` receives a vectorcall array. Each
// form has its own bind_arguments overload, and after binding the two paths are the same.
PyObject* generator_construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* given[3] = {};
  if (!bind_arguments({"MorganFingerprintGenerator.__new__", kConstructorNames, 0, 0}, args,
                      kwargs, given)) {
    return nullptr;
  }
  return make_generator(type, given);
}

PyObject* generator_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[3] = {};
  if (!bind_arguments({"MorganFingerprintGenerator.new", kConstructorNames, 0, 0}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  // As a static method this receives no class, so it looks up the generator class itself, and only
  // after the arguments have been bound.
  PyTypeObject* type = generator_cell().get_or_create();
  if (type == nullptr) return nullptr;
  return make_generator(type, given);
}

PyObject* generator_from_json(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
  static const char* const kNames[] = {"json"};
  PyObject* given[1] = {};
  if (!bind_arguments({"MorganFingerprintGenerator.from_json", kNames, 1, 1}, args, nargs,
                      kwnames, given)) {
    return nullptr;
  }
  // Two kinds of failure are kept apart: an argument that is not a str raises TypeError with the
  // argument noted, while text that the library cannot accept is raised as a generator error
  // below.
  auto text = settings_json_text(given[0]);
  if (!text) {
    note_argument("json");
    return nullptr;
  }
  auto generator = fp::morgan_generator_from_json(*text);
  if (!generator) return raise_generator_error(std::move(generator.error()));
  return create_object(generator_cell(), std::move(*generator)).release();
}

// Copies the handle, not the settings, into the new view. After g.settings().set_radius(3), a
// second g.settings().radius reads 3 although the first view is gone, since both lead to the same
// state. The view's own handle also means that it does not depend on the generator object staying
// alive.
PyObject* generator_settings(PyObject* self, PyObject*) {
  return create_object(settings_cell(), generator_of(self)).release();
}

PyObject* generator_info_string(PyObject* self, PyObject*) {
  return text_result(fp::morgan_generator_info(generator_of(self)));
}

PyObject* generator_to_json(PyObject* self, PyObject*) {
  return text_result(fp::morgan_generator_to_json(generator_of(self)));
}

PyObject* generator_repr(PyObject* self) {
  auto info = fp::morgan_generator_info(generator_of(self));
  if (!info) return raise_generator_error(std::move(info.error()));
  // The joined string is a temporary that lives to the end of this full expression, so the view
  // into it is still valid while the Python string is made.
  return to_python(std::string_view("MorganFingerprintGenerator(" + *info + ")")).release();
}

// The Morgan methods release the interpreter lock while they work.
constexpr BulkGeneratorKind<MorganGenerator> kMorganBulk{
    "MorganFingerprintGenerator", &generator_of, BulkInterpreterLock::released};

// Must stay above kGeneratorMethods, which copies these entries: objects in one source file are
// initialized in order of definition, so a later position could leave the copies empty. The
// function arguments are positional too, so swapping two of them would attach a method to the
// wrong fingerprint form.
const auto kBulkMethods = bulk_method_defs<kMorganBulk, &fp::morgan_fingerprints,
                                               &fp::morgan_sparse_fingerprints, &fp::morgan_counts,
                                               &fp::morgan_sparse_counts>();

// CPython reads this table up to the null entry, so new methods go before it. The table must also
// outlive the class, because method objects keep pointing into it.
PyMethodDef kGeneratorMethods[] = {
    {"new", TARVEX_FASTCALL(generator_new) | METH_STATIC,
     "new(*, params=None, atom_invariants=None, bond_invariants=None)\n--\n\nConstruct a "
     "MorganFingerprintGenerator value from the supplied inputs."},
    {"from_json", TARVEX_FASTCALL(generator_from_json) | METH_STATIC,
     "from_json(json)\n--\n\nConstruct a generator from serialized JSON settings; invalid "
     "JSON/options raise an error."},
    {"settings", TARVEX_NOARGS(generator_settings),
     "settings($self)\n--\n\nReturn a live settings view; edits affect subsequent calls on this "
     "generator."},
    {"info_string", TARVEX_NOARGS(generator_info_string),
     "info_string($self)\n--\n\nReturn a readable description of the generator settings."},
    {"to_json", TARVEX_NOARGS(generator_to_json),
     "to_json($self)\n--\n\nReturn a JSON string containing this configuration."},
    kBulkMethods[0],
    kBulkMethods[1],
    kBulkMethods[2],
    kBulkMethods[3],
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kGeneratorSlots[] = {
    {Py_tp_new, TARVEX_SLOT(generator_construct)},
    {Py_tp_repr, TARVEX_SLOT(generator_repr)},
    {0, nullptr},
};

// The description is defined before the cell that refers to it, so it is ready when the cell is
// built and is destroyed after it. The immutable layout goes with generator_of being used on
// generator objects without a borrow: the handle never changes, only the state behind it.
ClassTypeCell& generator_cell() {
  static const ClassDescription kDescription{
      "MorganFingerprintGenerator",
      "tarvex",
      "MorganFingerprintGenerator(*, params=None, atom_invariants=None, bond_invariants=None)\n"
      "--\n\nReusable Morgan fingerprint generator. settings() is a live view; later edits "
      "affect subsequent calls, not previously returned fingerprints.",
      instance_layout<MorganGenerator, InstanceKind::immutable>(),
      false,
      ClassItems{kGeneratorMethods, nullptr, nullptr, kGeneratorSlots},
      ClassItems{}};
  static ClassTypeCell cell(kDescription);
  return cell;
}

// ---- MorganSettings ------------------------------------------------------------------

std::optional<std::uint32_t> convert(PyObject* value, std::uint32_t*) { return to_u32(value); }
std::optional<bool> convert(PyObject* value, bool*) { return to_flag(value); }
std::optional<std::vector<std::uint32_t>> convert(PyObject* value, std::vector<std::uint32_t>*) {
  return to_u32_list(value);
}

// Separate overloads for bool and the integer keep a flag from being converted to a number on its
// way to Python.
Ref python_of(std::uint32_t value) { return to_python(value); }
Ref python_of(bool value) { return to_python(value); }
Ref python_of(const std::vector<std::uint32_t>& value) { return u32_list_object(value); }

// One setting of the view: its reader (a copy of the one field, under the
// lock) and the engine's setter.
template <const char* Name, class T, T (*Read)(const MorganSettings&),
          std::expected<void, fp::MorganError> (*Store)(const MorganGenerator&, T)>
struct Setting {
  // Two guards apply in turn: the borrow protects the view object, and the lock protects the state
  // it shares with the generator and other views. Read returns by value, so the Python object is
  // built from a copy after the lock is given up. An empty result means that the lock was
  // poisoned.
  static PyObject* get(PyObject* self, void*) {
    SharedBorrow borrow(self, settings_cell().description());
    if (!borrow.ok()) return nullptr;
    auto value = fp::with_generator_lock(*generator_of(self), Read);
    if (!value) return raise_generator_error(fp::MorganError::StatePoisoned{});
    return python_of(*value).release();
  }

  // Shared by the property and the set_* method, so v.radius = 3 and v.set_radius(3) go through
  // the same library setter. False means that the Python exception is already set.
  static bool store(PyObject* self, T value) {
    if (auto stored = Store(generator_of(self), std::move(value)); !stored) {
      raise_generator_error(std::move(stored.error()));
      return false;
    }
    return true;
  }

  static int set(PyObject* self, PyObject* value, void*) {
    // CPython calls a property setter with a null value for `del view.radius`; without this test
    // the null would go on to convert.
    if (value == nullptr) {
      PyErr_SetString(PyExc_AttributeError, "property has no deleter");
      return -1;
    }
    // The null pointer is only a tag whose type picks the convert overload; it is never read.
    // Conversion comes before the borrow here, so a bad value is reported even while the view is
    // in use.
    auto converted = convert(value, static_cast<T*>(nullptr));
    if (!converted) {
      note_argument("value");
      return -1;
    }
    ExclusiveBorrow borrow(self, settings_cell().description());
    if (!borrow.ok()) return -1;
    return store(self, std::move(*converted)) ? 0 : -1;
  }

  static PyObject* method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
    static const char* const kNames[] = {"value"};
    PyObject* given[1] = {};
    if (!bind_arguments({Name, kNames, 1, 1}, args, nargs, kwnames, given)) {
      return nullptr;
    }
    // The borrow comes before the conversion here, the reverse of set: with a bad value and a view
    // already in use, this form raises the borrow error.
    ExclusiveBorrow borrow(self, settings_cell().description());
    if (!borrow.ok()) return nullptr;
    auto converted = convert(given[0], static_cast<T*>(nullptr));
    if (!converted) {
      note_argument("value");
      return nullptr;
    }
    if (!store(self, std::move(*converted))) return nullptr;
    Py_RETURN_NONE;
  }
};

// These readers are passed as template arguments and run while the lock is held, so they should
// stay small and must not call back into anything that takes the same lock.
std::uint32_t read_radius(const MorganSettings& s) { return s.arguments.radius; }
bool read_only_nonzero(const MorganSettings& s) { return s.arguments.only_nonzero_invariants; }
bool read_redundant(const MorganSettings& s) { return s.arguments.include_redundant_environments; }
bool read_chirality(const MorganSettings& s) { return s.arguments.common.include_chirality; }
bool read_count_simulation(const MorganSettings& s) { return s.arguments.common.count_simulation; }
std::uint32_t read_fp_size(const MorganSettings& s) { return s.arguments.common.fp_size; }
// The library's name for this member differs from the Python property, which is bits_per_feature.
std::uint32_t read_bits_per_feature(const MorganSettings& s) {
  return s.arguments.common.num_bits_per_feature;
}
// Returning the vector by value matters: a reference would still point into the shared state after
// the lock had been released.
std::vector<std::uint32_t> read_count_bounds(const MorganSettings& s) {
  return s.arguments.common.count_bounds;
}

// Named arrays are needed because a string literal cannot be a template argument. Setting::method
// passes the name to bind_arguments as the name of the call.
constexpr char kRadiusSetter[] = "MorganSettings.set_radius";
constexpr char kOnlyNonzeroSetter[] = "MorganSettings.set_only_nonzero_invariants";
constexpr char kRedundantSetter[] = "MorganSettings.set_include_redundant_environments";
constexpr char kChiralitySetter[] = "MorganSettings.set_include_chirality";
constexpr char kCountSimulationSetter[] = "MorganSettings.set_count_simulation";
constexpr char kFpSizeSetter[] = "MorganSettings.set_fp_size";
constexpr char kBitsPerFeatureSetter[] = "MorganSettings.set_bits_per_feature";
constexpr char kCountBoundsSetter[] = "MorganSettings.set_count_bounds";

using Radius = Setting<kRadiusSetter, std::uint32_t, &read_radius, &fp::morgan_generator_set_radius>;
using OnlyNonzero =
    Setting<kOnlyNonzeroSetter, bool, &read_only_nonzero, &fp::morgan_generator_set_only_nonzero_invariants>;
using Redundant =
    Setting<kRedundantSetter, bool, &read_redundant, &fp::morgan_generator_set_include_redundant_environments>;
using Chirality = Setting<kChiralitySetter, bool, &read_chirality, &fp::morgan_generator_set_include_chirality>;
using CountSimulation =
    Setting<kCountSimulationSetter, bool, &read_count_simulation, &fp::morgan_generator_set_count_simulation>;
using FpSize = Setting<kFpSizeSetter, std::uint32_t, &read_fp_size, &fp::morgan_generator_set_fp_size>;
using BitsPerFeature =
    Setting<kBitsPerFeatureSetter, std::uint32_t, &read_bits_per_feature, &fp::morgan_generator_set_bits_per_feature>;
using CountBounds = Setting<kCountBoundsSetter, std::vector<std::uint32_t>, &read_count_bounds,
                            &fp::morgan_generator_set_count_bounds>;

// The macro's first argument, turned into a string, becomes the Python attribute name. The final
// null is the closure pointer, which get and set receive as their unnamed void* and ignore.
#define TARVEX_SETTING(name, Type, doc) \
  {#name, &boundary_guard<&Type::get>::call, &boundary_guard<&Type::set>::call, doc, nullptr}

constexpr const char* kRadiusDoc = "Morgan environment radius, measured in graph bonds.";
constexpr const char* kOnlyNonzeroDoc =
    "Whether atoms with zero invariants are excluded as environment centers.";
constexpr const char* kRedundantDoc = "Whether redundant Morgan environments are retained.";
constexpr const char* kChiralityDoc =
    "Whether stereochemical information contributes to fingerprint features.";
constexpr const char* kCountSimulationDoc =
    "Whether occurrence counts are represented using threshold bits.";
constexpr const char* kFpSizeDoc = "Number of bins/bits in the folded fingerprint.";
constexpr const char* kBitsPerFeatureDoc = "Number of hashed bit positions generated per feature.";
constexpr const char* kCountBoundsDoc = "Occurrence-count thresholds used by count simulation.";

PyGetSetDef kSettingsGetSets[] = {
    TARVEX_SETTING(radius, Radius, kRadiusDoc),
    TARVEX_SETTING(only_nonzero_invariants, OnlyNonzero, kOnlyNonzeroDoc),
    TARVEX_SETTING(include_redundant_environments, Redundant, kRedundantDoc),
    TARVEX_SETTING(include_chirality, Chirality, kChiralityDoc),
    TARVEX_SETTING(count_simulation, CountSimulation, kCountSimulationDoc),
    TARVEX_SETTING(fp_size, FpSize, kFpSizeDoc),
    TARVEX_SETTING(bits_per_feature, BitsPerFeature, kBitsPerFeatureDoc),
    TARVEX_SETTING(count_bounds, CountBounds, kCountBoundsDoc),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef TARVEX_SETTING

// The result is built from values read out of the state, not from the handle, so unlike the view
// it is a snapshot: editing it does not change the generator.
PyObject* settings_params(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, settings_cell().description());
  if (!borrow.ok()) return nullptr;
  auto params = fp::morgan_settings_params(generator_of(self));
  if (!params) return raise_generator_error(std::move(params.error()));
  return morgan_params_object(std::move(*params)).release();
}

// The doc text has to be a literal here, because it is joined to the neighbouring literals at
// compile time. The k...Doc constants are pointers and cannot be joined that way, so a change of
// wording must be made in both places.
#define TARVEX_SETTER(name, Type, doc)                                                   \
  {"set_" #name, TARVEX_FASTCALL(Type::method),                                          \
   "set_" #name "($self, value)\n--\n\nUpdate the owning generator setting. " doc}

PyMethodDef kSettingsMethods[] = {
    TARVEX_SETTER(radius, Radius, "Morgan environment radius, measured in graph bonds."),
    TARVEX_SETTER(only_nonzero_invariants, OnlyNonzero,
                  "Whether atoms with zero invariants are excluded as environment centers."),
    TARVEX_SETTER(include_redundant_environments, Redundant,
                  "Whether redundant Morgan environments are retained."),
    TARVEX_SETTER(include_chirality, Chirality,
                  "Whether stereochemical information contributes to fingerprint features."),
    TARVEX_SETTER(count_simulation, CountSimulation,
                  "Whether occurrence counts are represented using threshold bits."),
    TARVEX_SETTER(fp_size, FpSize, "Number of bins/bits in the folded fingerprint."),
    TARVEX_SETTER(bits_per_feature, BitsPerFeature,
                  "Number of hashed bit positions generated per feature."),
    TARVEX_SETTER(count_bounds, CountBounds,
                  "Occurrence-count thresholds used by count simulation."),
    {"params", TARVEX_NOARGS(settings_params),
     "params($self)\n--\n\nReturn the parameter values associated with this result or settings "
     "view."},
    {nullptr, nullptr, 0, nullptr},
};

#undef TARVEX_SETTER

// Holds the same handle type as the generator class but is declared mutable, in line with the
// borrows in Setting and settings_params: shared for reading, exclusive for writing. The exclusive
// borrow covers this one view object only; two views of one generator are kept apart by the
// state's lock.
ClassTypeCell& settings_cell() {
  static const ClassDescription kDescription{
      "MorganSettings",
      "tarvex",
      "Live Morgan generator settings. Property assignment and set_* methods update the owning "
      "generator.",
      instance_layout<MorganGenerator, InstanceKind::mutable_value>(),
      false,
      ClassItems{kSettingsMethods, kSettingsGetSets},
      ClassItems{}};
  static ClassTypeCell cell(kDescription);
  return cell;
}

}  // namespace

ClassTypeCell& morgan_generator_cell() { return generator_cell(); }
ClassTypeCell& morgan_settings_cell() { return settings_cell(); }

// The reference points into the Python object, so the caller must keep self alive while using it,
// or copy the handle.
const MorganGenerator& morgan_generator_value(PyObject* self) { return generator_of(self); }

}  // namespace tarvex::py
