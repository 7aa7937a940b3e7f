// TopologicalTorsionFingerprintGenerator, a reusable torsion generator whose
// settings live in one locked state shared with its TopologicalTorsionSettings
// views: a change through a view applies to every later call of the
// generator. Failures of the shared state (a poisoned lock, refused
// construction, unreadable JSON) are raised as TopologicalTorsionReadError.
#include <string>
#include <string_view>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/fingerprints/bulk_methods.hpp"
#include "python/src/fingerprints/field_kinds.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/fingerprints/settings_text_methods.hpp"
#include "python/src/fingerprints/torsion_classes.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;
using fp::TopologicalTorsionGenerator;

// A failure of the generator itself is one of its generation failures.
PyObject* raise_torsion_error(fp::TopologicalTorsionError error) {
  // Wraps the engine error in the TorsionGeneration case of FingerprintCallError, so
  // raise_library_error sees which family of generators failed.
  raise_library_error(
      fp::FingerprintCallError(fp::FingerprintCallError::TorsionGeneration{std::move(error)}));
  // The null lets callers returning an object write `return raise_torsion_error(...)`. write_live
  // ignores it and returns -1, since a Python setter reports failure as an int.
  return nullptr;
}

// Makes an object of the registered class. build() uses create_instance instead, because there the
// caller supplies the type.
Ref generator_object(TopologicalTorsionGenerator state) {
  return create_object(torsion_generator_cell(), std::move(state));
}

// ---- construction ----

PyObject* build(PyTypeObject* type, PyObject* params, PyObject* atom_invariants) {
  // An omitted argument (null) and an explicit None both leave the optional empty, so the engine,
  // not this function, decides what a missing record means. A record that cannot be read has
  // already set the Python error, hence the bare null return.
  std::optional<fp::TopologicalTorsionParams> arguments;
  if (params != nullptr && params != Py_None) {
    arguments = read_torsion_params(params, "params");
    if (!arguments) return nullptr;
  }
  // Read after params, so when both arguments are bad the caller hears about params.
  std::optional<fp::AtomPairAtomInvariantsGenerator> flags;
  if (atom_invariants != nullptr && atom_invariants != Py_None) {
    flags = read_atom_pair_atom_invariants(atom_invariants, "atom_invariants_generator");
    if (!flags) return nullptr;
  }
  // `arguments` is a copy of the Python record, so editing that record after construction does not
  // reach the generator.
  auto state = fp::new_torsion_generator(arguments, flags);
  if (!state) return raise_torsion_error(std::move(state.error()));
  // release() gives the new reference to the interpreter; without it the Ref would drop the object
  // on return.
  return create_instance(type, std::move(*state)).release();
}

// Shared by the constructor and the static new(), whose signatures must stay the same. The order
// fixes the slots: given[0] is params and given[1] is atom_invariants_generator.
constexpr const char* kTorsionConstructorNames[] = {"params", "atom_invariants_generator"};

// The tp_new entry: arguments arrive as a tuple and a dict, while torsion_generator_new gets the
// fastcall array form. Both bind the same names and end in build().
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* given[2] = {};
  // The two zeros go with the `*` at the front of the documented signature: no argument may be
  // positional and none is required.
  if (!bind_arguments(
          {"TopologicalTorsionFingerprintGenerator.__new__", kTorsionConstructorNames, 0, 0}, args,
          kwargs, given)) {
    return nullptr;
  }
  return build(type, given[0], given[1]);
}

// A static method has no instance or class to work from, so the type is taken from the class cell
// instead of from the caller.
PyObject* torsion_generator_new(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  PyObject* given[2] = {};
  if (!bind_arguments(
          {"TopologicalTorsionFingerprintGenerator.new", kTorsionConstructorNames, 0, 0}, args,
          nargs, kwnames, given)) {
    return nullptr;
  }
  // The type object may have to be created at this point, which can fail; the null check must come
  // before build() uses it.
  PyTypeObject* type = torsion_generator_cell().get_or_create();
  if (type == nullptr) return nullptr;
  return build(type, given[0], given[1]);
}

// Restores a generator from settings text. There are two separate failures: an argument that is
// not usable text stops at json_text_argument, while text the engine refuses comes back as a
// torsion error.
PyObject* from_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"json"};
  PyObject* given[1] = {};
  if (!bind_arguments({"TopologicalTorsionFingerprintGenerator.from_json", kNames, 1, 1}, args,
                      nargs, kwnames, given)) {
    return nullptr;
  }
  auto text = json_text_argument(given[0]);
  if (!text) return nullptr;
  auto state = fp::tt_generator_from_json(*text);
  if (!state) return raise_torsion_error(std::move(state.error()));
  return generator_object(std::move(*state)).release();
}

// ---- texts ----

PyObject* torsion_text_result(std::expected<std::string, fp::TopologicalTorsionError> text) {
  // Takes the result by value so that the error can be moved into the exception. Reading the
  // settings can itself fail, so info_string() and to_json() may raise although they take no
  // arguments.
  if (!text) return raise_torsion_error(std::move(text.error()));
  return to_python(std::string_view(*text)).release();
}

// No borrow is taken here or in the other generator methods: the Python object only holds the
// handle, and changes happen behind it in the locked state.
PyObject* torsion_info_string(PyObject* self, PyObject*) {
  return torsion_text_result(fp::torsion_generator_info(torsion_generator_state(self)));
}

PyObject* torsion_to_json(PyObject* self, PyObject*) {
  return torsion_text_result(fp::tt_generator_to_json(torsion_generator_state(self)));
}

// The description is read afresh on each call, so repr() follows changes made through a view, and
// it raises when the state cannot be read.
PyObject* torsion_generator_repr(PyObject* self) {
  auto info = fp::torsion_generator_info(torsion_generator_state(self));
  if (!info) return raise_torsion_error(std::move(info.error()));
  return to_python(std::string_view("TopologicalTorsionFingerprintGenerator(" + *info + ")"))
      .release();
}

// The view is given its own TopologicalTorsionGenerator value, not a reference to this Python
// object. Two calls give two distinct view objects over the same settings.
PyObject* settings(PyObject* self, PyObject*) {
  return create_object(torsion_settings_cell(), torsion_generator_state(self)).release();
}

// The torsion bulk methods keep the interpreter lock for the whole call.
constexpr BulkGeneratorKind<TopologicalTorsionGenerator> kTorsionBulk{
    "TopologicalTorsionFingerprintGenerator", &torsion_generator_state, BulkInterpreterLock::held};

// The order of the functions fixes the indexes used in the method table below: bits, sparse bits,
// counts, sparse counts. Keep this definition above that table, which copies the entries; objects
// within one source file are initialised in order of definition.
const auto kTorsionBulkMethods =
    bulk_method_defs<kTorsionBulk, &fp::torsion_fingerprints, &fp::torsion_sparse_fingerprints,
                     &fp::torsion_counts, &fp::torsion_sparse_counts>();

// CPython reads this array up to the entry with a null name, so new methods go above it. The bulk
// entries are copied one by one, and a further bulk form would need its own line here.
PyMethodDef kTorsionGeneratorMethods[] = {
    {"new", TARVEX_FASTCALL(torsion_generator_new) | METH_STATIC,
     "new(*, params=None, atom_invariants_generator=None)\n--\n\nConstruct a "
     "TopologicalTorsionFingerprintGenerator value from the supplied inputs."},
    {"from_json", TARVEX_FASTCALL(from_json) | METH_STATIC,
     "from_json(json)\n--\n\nConstruct a generator from a settings JSON text."},
    {"settings", TARVEX_NOARGS(settings),
     "settings($self)\n--\n\nReturn the live settings view shared with this generator."},
    {"info_string", TARVEX_NOARGS(torsion_info_string),
     "info_string($self)\n--\n\nReturn a readable description of the generator settings."},
    {"to_json", TARVEX_NOARGS(torsion_to_json),
     "to_json($self)\n--\n\nReturn a JSON string containing this configuration."},
    kTorsionBulkMethods[0],
    kTorsionBulkMethods[1],
    kTorsionBulkMethods[2],
    kTorsionBulkMethods[3],
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kTorsionGeneratorSlots[] = {
    {Py_tp_new, TARVEX_SLOT(construct)},
    {Py_tp_repr, TARVEX_SLOT(torsion_generator_repr)},
    {0, nullptr},
};

// The class is described as immutable although its settings can change, because a change never
// replaces the value stored in the object. TopologicalTorsionSettings stores the same C++ type but
// is described as mutable, which is why its methods take borrows.
const ClassDescription& generator_description() {
  static const ClassDescription kDescription{
      "TopologicalTorsionFingerprintGenerator",
      "tarvex",
      "TopologicalTorsionFingerprintGenerator(*, params=None, atom_invariants_generator=None)\n"
      "--\n\nReusable topological-torsion fingerprint generator with a live settings view and "
      "bit/count, dense/sparse output methods.",
      instance_layout<TopologicalTorsionGenerator, InstanceKind::immutable>(),
      false,
      ClassItems{kTorsionGeneratorMethods, nullptr, nullptr, kTorsionGeneratorSlots},
      ClassItems{}};
  return kDescription;
}

// ---- TopologicalTorsionSettings ----

const ClassDescription& settings_description();

// Call this only while holding a borrow on `self`, as the callers below do. The reference is const
// even for writers: the engine setters take the handle as const and change the state behind it.
const TopologicalTorsionGenerator& view_state(PyObject* self) {
  return instance_value<TopologicalTorsionGenerator>(self);
}

// The live fields: read from a copy of the settings taken under the lock,
// written through the engine setter of the field.
template <auto Read>
PyObject* read_live(PyObject* self) {
  // The borrow covers this one view object, while the engine's lock covers the settings. Two views
  // of one generator have separate borrows, so between them only the lock keeps order.
  SharedBorrow borrow(self, settings_description());
  if (!borrow.ok()) return nullptr;
  auto copy = fp::tt_generator_settings(view_state(self));
  if (!copy) return raise_torsion_error(std::move(copy.error()));
  // Read works on the local copy, so Python objects are built without touching the shared settings
  // again.
  return Read(copy->settings).release();
}

template <auto Convert, auto Store>
int write_live(PyObject* self, PyObject* value) {
  // Converting comes before borrowing here, so a value whose conversion runs Python code can still
  // read this view. It also means a bad value is reported ahead of a borrow conflict; set_method
  // does the two in the opposite order.
  auto converted = Convert(value);
  if (!converted) {
    note_argument("value");
    return -1;
  }
  ExclusiveBorrow borrow(self, settings_description());
  if (!borrow.ok()) return -1;
  // The engine setter can still refuse a value that converted well, and that refusal is raised as
  // a torsion error, not as an argument error.
  auto stored = Store(view_state(self), std::move(*converted));
  if (!stored) {
    raise_torsion_error(std::move(stored.error()));
    return -1;
  }
  return 0;
}

template <auto Read>
PyObject* get_field(PyObject* self, void*) {
  return read_live<Read>(self);
}

template <auto Convert, auto Store>
int set_field(PyObject* self, PyObject* value, void*) {
  // CPython calls the setter with a null value for `del view.fp_size`. It has to be caught before
  // Convert, which expects an object.
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "property has no deleter");
    return -1;
  }
  return write_live<Convert, Store>(self, value);
}

// The set_<name>(value) methods: the exclusive borrow, then the conversion.
template <auto Convert, auto Store, const char* Function>
PyObject* set_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"value"};
  PyObject* given[1] = {};
  if (!bind_arguments({Function, kNames, 1, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  // With the borrow taken first, a conflict on this view is reported before a bad value, and the
  // borrow stays held while Convert runs.
  ExclusiveBorrow borrow(self, settings_description());
  if (!borrow.ok()) return nullptr;
  auto converted = Convert(given[0]);
  if (!converted) {
    note_argument("value");
    return nullptr;
  }
  auto stored = Store(view_state(self), std::move(*converted));
  if (!stored) return raise_torsion_error(std::move(stored.error()));
  Py_RETURN_NONE;
}

using S = fp::TopologicalTorsionSettings;
// These readers are constexpr and capture nothing, so they can be template arguments. Each gives
// get_field its own instantiation with a plain function address, which is what a PyGetSetDef entry
// needs; the closure pointer stays unused.
constexpr auto kTorsionAtomCount = [](const S& s) { return to_python(s.torsion_atom_count); };
constexpr auto kOnlyShortest = [](const S& s) { return to_python(s.only_shortest_paths); };
constexpr auto kChirality = [](const S& s) { return to_python(s.include_chirality); };
constexpr auto kCountSimulation = [](const S& s) { return to_python(s.count_simulation); };
constexpr auto kFpSize = [](const S& s) { return to_python(s.fp_size); };
constexpr auto kBitsPerFeature = [](const S& s) { return to_python(s.bits_per_feature); };
// The list is built from a temporary copy of the settings, so `view.count_bounds.append(8)`
// changes only the returned list. Assign a whole list to change the thresholds.
constexpr auto kCountBounds = [](const S& s) {
  return list_object(std::span<const std::uint32_t>(s.count_bounds));
};

#define TARVEX_LIVE_FIELD(name, read, convert, store, doc) \
  {name, &boundary_guard<&get_field<read>>::call, &boundary_guard<&set_field<convert, store>>::call, doc, \
   nullptr}

// The converter must yield the type the engine setter takes. The same pairs appear again in
// kTorsionSettingsMethods, so a new field needs a reader, a row here, a TARVEX_SETTER_NAME line
// and a TARVEX_SETTER row.
PyGetSetDef kSettingsFields[] = {
    TARVEX_LIVE_FIELD("torsion_atom_count", kTorsionAtomCount, &to_u32,
                      &fp::tt_generator_set_torsion_atom_count,
                      "Number of atoms in each topological torsion path."),
    TARVEX_LIVE_FIELD("only_shortest_paths", kOnlyShortest, &to_flag,
                      &fp::tt_generator_set_only_shortest_paths,
                      "Whether only torsion paths that are shortest between their endpoints are "
                      "retained."),
    TARVEX_LIVE_FIELD("include_chirality", kChirality, &to_flag,
                      &fp::tt_generator_set_include_chirality,
                      "Whether stereochemical information contributes to fingerprint features."),
    TARVEX_LIVE_FIELD("count_simulation", kCountSimulation, &to_flag,
                      &fp::tt_generator_set_count_simulation,
                      "Whether occurrence counts are represented using threshold bits."),
    TARVEX_LIVE_FIELD("fp_size", kFpSize, &to_u32, &fp::tt_generator_set_fp_size,
                      "Number of bins/bits in the folded fingerprint."),
    TARVEX_LIVE_FIELD("bits_per_feature", kBitsPerFeature, &to_u32,
                      &fp::tt_generator_set_bits_per_feature,
                      "Number of hashed bit positions generated per feature."),
    TARVEX_LIVE_FIELD("count_bounds", kCountBounds, &to_u32_list,
                      &fp::tt_generator_set_count_bounds,
                      "Occurrence-count thresholds used by count simulation."),
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef TARVEX_LIVE_FIELD

// A string literal cannot be a template argument, but a named array can. For fp_size this defines
// kSet_fp_size holding "TopologicalTorsionSettings.set_fp_size", which set_method passes to
// bind_arguments.
#define TARVEX_SETTER_NAME(name) \
  constexpr char kSet_##name[] = "TopologicalTorsionSettings.set_" #name;
TARVEX_SETTER_NAME(torsion_atom_count)
TARVEX_SETTER_NAME(only_shortest_paths)
TARVEX_SETTER_NAME(include_chirality)
TARVEX_SETTER_NAME(count_simulation)
TARVEX_SETTER_NAME(fp_size)
TARVEX_SETTER_NAME(bits_per_feature)
TARVEX_SETTER_NAME(count_bounds)
#undef TARVEX_SETTER_NAME

#define TARVEX_SETTER(name, convert, store)                                               \
  {"set_" #name, TARVEX_FASTCALL((set_method<convert, store, kSet_##name>)),              \
   "set_" #name "($self, value)\n--\n\nStore " #name " in the shared generator state; "   \
   "later calls of the generator use it."}

PyObject* torsion_settings_params(PyObject* self, PyObject*) {
  // The returned record is detached from the generator: later changes on either side do not show
  // on the other. It can be passed as `params` when constructing another generator.
  SharedBorrow borrow(self, settings_description());
  if (!borrow.ok()) return nullptr;
  auto params = fp::tt_settings_params(view_state(self));
  if (!params) return raise_torsion_error(std::move(params.error()));
  return torsion_params_object(std::move(*params)).release();
}

PyObject* settings_repr(PyObject* self) {
  SharedBorrow borrow(self, settings_description());
  if (!borrow.ok()) return nullptr;
  // One copy supplies all the printed fields, so the text cannot mix values from before and after
  // a change made elsewhere.
  auto copy = fp::tt_generator_settings(view_state(self));
  if (!copy) return raise_torsion_error(std::move(copy.error()));
  const S& s = copy->settings;
  // Flags print in lower case, as in `TopologicalTorsionSettings(torsion_atom_count=4,
  // fp_size=2048, count_simulation=true, ...)`, so the text is for reading and is not a Python
  // expression. bits_per_feature and count_bounds are not part of it.
  const auto flag = [](bool v) { return v ? "true" : "false"; };
  const std::string text = "TopologicalTorsionSettings(torsion_atom_count=" +
                           std::to_string(s.torsion_atom_count) +
                           ", fp_size=" + std::to_string(s.fp_size) +
                           ", count_simulation=" + flag(s.count_simulation) +
                           ", include_chirality=" + flag(s.include_chirality) +
                           ", only_shortest_paths=" + flag(s.only_shortest_paths) + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kTorsionSettingsMethods[] = {
    TARVEX_SETTER(torsion_atom_count, &to_u32, &fp::tt_generator_set_torsion_atom_count),
    TARVEX_SETTER(only_shortest_paths, &to_flag, &fp::tt_generator_set_only_shortest_paths),
    TARVEX_SETTER(include_chirality, &to_flag, &fp::tt_generator_set_include_chirality),
    TARVEX_SETTER(count_simulation, &to_flag, &fp::tt_generator_set_count_simulation),
    TARVEX_SETTER(fp_size, &to_u32, &fp::tt_generator_set_fp_size),
    TARVEX_SETTER(bits_per_feature, &to_u32, &fp::tt_generator_set_bits_per_feature),
    TARVEX_SETTER(count_bounds, &to_u32_list, &fp::tt_generator_set_count_bounds),
    {"params", TARVEX_NOARGS(torsion_settings_params),
     "params($self)\n--\n\nReturn a TopologicalTorsionParams snapshot of the current settings."},
    {nullptr, nullptr, 0, nullptr},
};

#undef TARVEX_SETTER

// There is no Py_tp_new entry here; views are created by settings() on a generator.
PyType_Slot kSettingsSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(settings_repr)},
    {0, nullptr},
};

// Declared earlier because the borrows in the field templates need it. They and
// torsion_settings_cell() must use this same description.
const ClassDescription& settings_description() {
  static const ClassDescription kDescription{
      "TopologicalTorsionSettings",
      "tarvex",
      "Live topological-torsion generator settings. Changes affect subsequent generator calls.",
      instance_layout<TopologicalTorsionGenerator, InstanceKind::mutable_value>(),
      false,
      ClassItems{kTorsionSettingsMethods, kSettingsFields, nullptr, kSettingsSlots},
      ClassItems{}};
  return kDescription;
}

}  // namespace

// The cell is a local static, made on first call, so other source files can use it without
// depending on the order in which files are initialised.
ClassTypeCell& torsion_generator_cell() {
  static ClassTypeCell cell(generator_description());
  return cell;
}

ClassTypeCell& torsion_settings_cell() {
  static ClassTypeCell cell(settings_description());
  return cell;
}

// Makes no class check of its own: `self` must already be known to be a generator. The reference
// points into the instance, so the object must stay alive while it is used.
const TopologicalTorsionGenerator& torsion_generator_state(PyObject* self) {
  return instance_value<TopologicalTorsionGenerator>(self);
}

}  // namespace tarvex::py
