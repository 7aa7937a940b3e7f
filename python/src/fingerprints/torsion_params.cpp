// The topological-torsion parameter classes: TopologicalTorsionParams (the
// generator arguments, with their info and JSON texts),
// TopologicalTorsionFingerprintParams (one whole per-call record),
// TopologicalTorsionCallParams (the selections used with a shared
// generator) and LegacyTopologicalTorsionParams (the legacy hashed forms).
#include <string>

#include "python/src/fingerprints/field_kinds.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/fingerprints/settings_text_methods.hpp"
#include "python/src/fingerprints/torsion_classes.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;

// The atom count, chirality and size texts serve both TopologicalTorsionParams and
// LegacyTopologicalTorsionParams, so a change of wording shows in both classes.
constexpr const char* kTorsionAtomCountDoc = "Number of atoms in each topological torsion path.";
constexpr const char* kTorsionChiralityDoc =
    "Whether stereochemical information contributes to fingerprint features.";
constexpr const char* kTorsionFpSizeDoc = "Number of bins/bits in the folded fingerprint.";
constexpr const char* kGeneratorDoc =
    "Fingerprint generator configuration; nested edits update the parent parameter object.";
constexpr const char* kAtomInvariantsGeneratorDoc =
    "Atom-invariant generator used instead of the default invariant calculation.";
constexpr const char* kLegacyStereoDoc =
    "Whether legacy stereochemistry perception is used by the fingerprint operation.";

// ---- TopologicalTorsionParams ----

PyMethodDef* torsion_params_methods();

// Describes the generator arguments as a Python class. The method table is reached through a
// function declared ahead of this type because of a cycle: the table needs TorsionParamsText,
// which needs TorsionParamsBinding, which needs this type.
struct TorsionParamsSpec {
  using Record = fp::TopologicalTorsionParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // An accessor lambda returns a mutable reference to the member, which is enough for both
    // reading and writing it. The array is static like the declaration built from it, so the two
    // last equally long.
    static const ParameterField<R> fields[] = {
        u32_field_at<R, [](R& r) -> auto& { return r.torsion_atom_count; }>("torsion_atom_count",
                                                                         kTorsionAtomCountDoc),
        flag_field_at<R, [](R& r) -> auto& { return r.only_shortest_paths; }>(
            "only_shortest_paths",
            "Whether only torsion paths that are shortest between their endpoints are retained."),
        flag_field_at<R, [](R& r) -> auto& { return r.include_chirality; }>("include_chirality",
                                                                            kTorsionChiralityDoc),
        flag_field_at<R, [](R& r) -> auto& { return r.count_simulation; }>(
            "count_simulation", "Whether occurrence counts are represented using threshold bits."),
        u32_field_at<R, [](R& r) -> auto& { return r.fp_size; }>("fp_size", kTorsionFpSizeDoc),
        u32_field_at<R, [](R& r) -> auto& { return r.bits_per_feature; }>(
            "bits_per_feature", "Number of hashed bit positions generated per feature."),
        count_bounds_field<R, [](R& r) -> auto& { return r.count_bounds; }>(
            "count_bounds", "Occurrence-count thresholds used by count simulation."),
    };
    // The defaults written in this signature are only text for help() and inspect. The fields
    // carry a name, a doc and accessors but no default, so the values of a fresh object come from
    // Record itself; a changed default has to be changed in both places.
    static const ParameterClass<R> declaration{
        "TopologicalTorsionParams",
        "TopologicalTorsionParams(*, torsion_atom_count=4, only_shortest_paths=False, "
        "include_chirality=False, count_simulation=True, fp_size=2048, bits_per_feature=1, "
        "count_bounds=None)\n--\n\nWritable configuration for topological-torsion fingerprint "
        "generation." TARVEX_WRITABLE_PARAMS_NOTE,
        fields,
        0,
        torsion_params_methods()};
    return declaration;
  }
};

using TorsionParamsBinding = ParameterClassBinding<TorsionParamsSpec>;
using TorsionParamsText =
    SettingsTextMethods<TorsionParamsBinding, &fp::torsion_params_info,
                        &fp::torsion_params_to_json, &fp::torsion_params_with_json>;

PyMethodDef* torsion_params_methods() {
  // Static because CPython's method descriptors keep pointers into the table instead of copying
  // its entries. The null entry marks the end, so new methods go above it.
  static PyMethodDef methods[] = {
      TorsionParamsText::info_entry(),
      TorsionParamsText::to_json_entry(),
      TorsionParamsText::with_json_entry(),
      {nullptr, nullptr, 0, nullptr},
  };
  return methods;
}

// ---- nested objects ----

bool store_torsion_generator(PyObject* value, fp::TopologicalTorsionFingerprintParams& record) {
  // None means the default generator: it resets the settings to their initial values and is not
  // remembered as None. Loading the field after that gives a TopologicalTorsionParams object with
  // those defaults.
  if (value == Py_None) {
    record.settings = {};
    return true;
  }
  // The argument is read in full before the record is touched, so a bad value leaves the earlier
  // settings as they were. This function sets no Python error itself and relies on read_argument
  // for it.
  auto params = TorsionParamsBinding::read_argument(value, "generator");
  if (!params) return false;
  record.settings = torsion_settings_of(*params);
  return true;
}

// The record keeps TopologicalTorsionSettings, not the parameter class's own record, so the
// settings are converted back and wrapped in a newly created object. The pair torsion_settings_of
// and torsion_params_of must therefore lose no member on the way there and back.
Ref load_torsion_generator(const fp::TopologicalTorsionFingerprintParams& record) {
  return TorsionParamsBinding::create(torsion_params_of(record.settings));
}

// Stores the optional generator flags at the member Access picks. Unlike the `generator` field,
// None is kept as a state of its own: it empties the optional, and load_atom_invariants_generator
// then returns None again.
template <class R, auto Access>
bool store_atom_invariants_generator(PyObject* value, R& record) {
  if (value == Py_None) {
    Access(record).reset();
    return true;
  }
  // The flags are assigned only after a successful read, so a rejected value keeps whatever
  // generator was set before.
  auto flags = read_atom_pair_atom_invariants(value, "atom_invariants_generator");
  if (!flags) return false;
  Access(record) = *flags;
  return true;
}

template <class R, auto Access>
Ref load_atom_invariants_generator(const R& record) {
  // The accessor takes a non-const record so that the same lambda can serve the store function.
  // The cast is only there to call it; the result is bound as const and nothing is written through
  // it.
  const auto& flags = Access(const_cast<R&>(record));
  if (!flags) return Ref::borrow(Py_None);
  return atom_pair_atom_invariants_object(*flags);
}

// ---- TopologicalTorsionFingerprintParams ----

struct TorsionFingerprintParamsSpec {
  using Record = fp::TopologicalTorsionFingerprintParams;
  // Python sees one flat set of fields, but the record is nested. The generator goes to
  // `settings`, the four lists and the conformer id sit two levels down in `call.call`, and the
  // invariants generator and the stereo flag sit one level down in `call`.
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Named once because it is a template argument of both the store and the load function below.
    // Two separate lambdas could come to point at different members, and the field would then not
    // read back what was written.
    constexpr auto invariants = [](R& r) -> auto& { return r.call.atom_invariants_generator; };
    static const ParameterField<R> fields[] = {
        {"generator", kGeneratorDoc, &store_torsion_generator, &load_torsion_generator},
        optional_list_field<R, [](R& r) -> auto& { return r.call.call.from_atoms; }>(
            "from_atoms", kFromAtomsDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.call.call.ignore_atoms; }>(
            "ignore_atoms", kIgnoreAtomsDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.call.call.custom_atom_invariants; }>(
            "custom_atom_invariants", kAtomInvariantsDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.call.call.custom_bond_invariants; }>(
            "custom_bond_invariants", kBondInvariantsDoc),
        i32_field_at<R, [](R& r) -> auto& { return r.call.call.conformer_id; }>("conformer_id",
                                                                            kConformerDoc),
        {"atom_invariants_generator", kAtomInvariantsGeneratorDoc,
         &store_atom_invariants_generator<R, invariants>,
         &load_atom_invariants_generator<R, invariants>},
        flag_field_at<R, [](R& r) -> auto& { return r.call.use_legacy_stereo_perception; }>(
            "use_legacy_stereo_perception", kLegacyStereoDoc),
    };
    // The `*` in the signature text goes with the 0 after `fields`, as in the other classes here,
    // so the two should be changed together. This class passes no method table.
    static const ParameterClass<R> declaration{
        "TopologicalTorsionFingerprintParams",
        "TopologicalTorsionFingerprintParams(*, generator=None, from_atoms=None, "
        "ignore_atoms=None, custom_atom_invariants=None, custom_bond_invariants=None, "
        "conformer_id=..., atom_invariants_generator=None, use_legacy_stereo_perception=True)"
        "\n--\n\nWritable configuration for topological-torsion generator selection and "
        "per-call invariants." TARVEX_WRITABLE_PARAMS_NOTE,
        fields,
        0};
    return declaration;
  }
};

using TorsionFingerprintParamsBinding = ParameterClassBinding<TorsionFingerprintParamsSpec>;

// ---- TopologicalTorsionCallParams ----

struct TorsionCallParamsSpec {
  using Record = fp::TopologicalTorsionCallParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The names and docs match those of TopologicalTorsionFingerprintParams, but the paths are one
    // level shorter: `call.from_atoms` here against `call.call.from_atoms` there. There is no
    // generator or invariants generator field, as those choices belong to the shared generator.
    static const ParameterField<R> fields[] = {
        optional_list_field<R, [](R& r) -> auto& { return r.call.from_atoms; }>("from_atoms",
                                                                               kFromAtomsDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.call.ignore_atoms; }>(
            "ignore_atoms", kIgnoreAtomsDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.call.custom_atom_invariants; }>(
            "custom_atom_invariants", kAtomInvariantsDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.call.custom_bond_invariants; }>(
            "custom_bond_invariants", kBondInvariantsDoc),
        i32_field_at<R, [](R& r) -> auto& { return r.call.conformer_id; }>("conformer_id",
                                                                       kConformerDoc),
        flag_field_at<R, [](R& r) -> auto& { return r.use_legacy_stereo_perception; }>(
            "use_legacy_stereo_perception", kLegacyStereoDoc),
    };
    static const ParameterClass<R> declaration{
        "TopologicalTorsionCallParams",
        "TopologicalTorsionCallParams(*, from_atoms=None, ignore_atoms=None, "
        "custom_atom_invariants=None, custom_bond_invariants=None, conformer_id=..., "
        "use_legacy_stereo_perception=True)\n--\n\nWritable configuration for per-call "
        "topological-torsion atom selection and invariants." TARVEX_WRITABLE_PARAMS_NOTE,
        fields,
        0};
    return declaration;
  }
};

using TorsionCallParamsBinding = ParameterClassBinding<TorsionCallParamsSpec>;

// ---- LegacyTopologicalTorsionParams ----

PyMethodDef* legacy_methods();

// Describes the legacy settings and the atom selections in one flat record, so its accessors need
// no nested path. As with TorsionParamsSpec, the method table comes through a function declared
// earlier, because legacy_new needs the binding made from this type.
struct LegacyTorsionParamsSpec {
  using Record = fp::LegacyTopologicalTorsionParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The bit count here is `bits_per_entry`, with 4 as its documented default, whereas
    // TopologicalTorsionParams has `bits_per_feature` with 1. The two names are not
    // interchangeable as keywords.
    static const ParameterField<R> fields[] = {
        u32_field_at<R, [](R& r) -> auto& { return r.torsion_atom_count; }>("torsion_atom_count",
                                                                         kTorsionAtomCountDoc),
        flag_field_at<R, [](R& r) -> auto& { return r.include_chirality; }>("include_chirality",
                                                                            kTorsionChiralityDoc),
        u32_field_at<R, [](R& r) -> auto& { return r.fp_size; }>("fp_size", kTorsionFpSizeDoc),
        u32_field_at<R, [](R& r) -> auto& { return r.bits_per_entry; }>(
            "bits_per_entry", "Number of hashed bits generated per torsion entry."),
        optional_list_field<R, [](R& r) -> auto& { return r.from_atoms; }>("from_atoms",
                                                                          kFromAtomsDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.ignore_atoms; }>("ignore_atoms",
                                                                            kIgnoreAtomsDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.custom_atom_invariants; }>(
            "custom_atom_invariants", kAtomInvariantsDoc),
    };
    static const ParameterClass<R> declaration{
        "LegacyTopologicalTorsionParams",
        "LegacyTopologicalTorsionParams(*, torsion_atom_count=4, include_chirality=False, "
        "fp_size=2048, bits_per_entry=4, from_atoms=None, ignore_atoms=None, "
        "custom_atom_invariants=None)\n--\n\nOwned, immutable legacy torsion settings and call "
        "selections.",
        fields,
        0,
        legacy_methods()};
    return declaration;
  }
};

using LegacyTorsionParamsBinding = ParameterClassBinding<LegacyTorsionParamsSpec>;

// `new` is the constructor under another name; it always makes the class
// itself.
PyObject* legacy_new(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The type is created on first use and may fail to be, in which case the null return passes that
  // error on.
  PyTypeObject* type = LegacyTorsionParamsBinding::cell().get_or_create();
  if (type == nullptr) return nullptr;
  // The arguments go on untouched, keyword names included, so the constructor alone decides what
  // is accepted and `new` cannot drift from it. nargs is passed without
  // PY_VECTORCALL_ARGUMENTS_OFFSET, which tells the callee that it may not write to the slot
  // before args.
  return PyObject_Vectorcall(reinterpret_cast<PyObject*>(type), args,
                             static_cast<std::size_t>(nargs), kwnames);
}

PyMethodDef* legacy_methods() {
  // METH_STATIC means CPython hands legacy_new no class. A call through a subclass looks the same
  // as one through the base, which is why the type is looked up in the cell.
  static PyMethodDef methods[] = {
      {"new", TARVEX_FASTCALL(legacy_new) | METH_STATIC,
       "new(*, torsion_atom_count=4, include_chirality=False, fp_size=2048, bits_per_entry=4, "
       "from_atoms=None, ignore_atoms=None, custom_atom_invariants=None)\n--\n\nConstruct a "
       "LegacyTopologicalTorsionParams value from the supplied inputs."},
      {nullptr, nullptr, 0, nullptr},
  };
  return methods;
}

}  // namespace

// The braces fill the members by position, so this list must follow the declaration order of
// TopologicalTorsionSettings. Swapping two flags or two unsigned counts would still compile and
// would silently exchange their meaning.
fp::TopologicalTorsionSettings torsion_settings_of(const fp::TopologicalTorsionParams& p) {
  return {p.torsion_atom_count, p.only_shortest_paths, p.include_chirality, p.count_simulation,
          p.fp_size,            p.bits_per_feature,    p.count_bounds};
}

// The inverse of torsion_settings_of, with a different order: the parameter record starts with
// count_bounds, then has the three numbers, then the three flags. A new member has to be added to
// both functions, or it is lost when a generator is stored and loaded.
fp::TopologicalTorsionParams torsion_params_of(const fp::TopologicalTorsionSettings& s) {
  return {s.count_bounds,       s.torsion_atom_count, s.fp_size,         s.bits_per_feature,
          s.only_shortest_paths, s.include_chirality,  s.count_simulation};
}

ClassTypeCell& torsion_params_cell() { return TorsionParamsBinding::cell(); }
ClassTypeCell& torsion_fingerprint_params_cell() { return TorsionFingerprintParamsBinding::cell(); }
ClassTypeCell& torsion_call_params_cell() { return TorsionCallParamsBinding::cell(); }
ClassTypeCell& legacy_torsion_params_cell() { return LegacyTorsionParamsBinding::cell(); }

// Takes the record by value and moves it into the new Python object, so a caller that passes a
// temporary avoids a copy of the count bounds.
Ref torsion_params_object(fp::TopologicalTorsionParams value) {
  return TorsionParamsBinding::create(std::move(value));
}

// The same reading that store_torsion_generator uses, with the caller's own argument name in place
// of "generator". An empty result means the read failed.
std::optional<fp::TopologicalTorsionParams> read_torsion_params(PyObject* object,
                                                                const char* argument) {
  return TorsionParamsBinding::read_argument(object, argument);
}

}  // namespace tarvex::py
