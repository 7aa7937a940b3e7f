// EmbedParams: the 31 assignable settings of distance-geometry embedding, the
// read-only failure counts, the presets, the JSON text form and the repr.
// Assigning a field validates it by rebuilding the object and then keeps the
// members no attribute reaches (failure counts, the legacy flag, a caller's
// bounds matrix), so an assignment changes that one field.
#include "python/src/conformers/embed_params_binding.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/sequence_arguments.hpp"

namespace tarvex::py {
namespace {

using Record = conformers::EmbedParams;

// ---- the two maps -------------------------------------------------------------------------

// None, or a dict of signed 32-bit atom indices to three floats; a repeated
// key keeps the later value.
bool store_coord_map(PyObject* value, Record& record) {
  // None removes the map, which is not the same as an empty dict: `{}` stores an empty map and
  // reads back as `{}`, while None reads back as None.
  if (value == Py_None) {
    record.coord_map.reset();
    return true;
  }
  if (!PyDict_Check(value)) {
    raise_type_mismatch(value, "dict");
    return false;
  }
  // Entries are collected in a local map and moved into the record only at the end, so a bad entry
  // halfway through leaves the record's former map in place.
  conformers::CoordinateMap map;
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* item = nullptr;
  // PyDict_Next hands out borrowed references and keeps its place in `position`, which must start
  // at 0 and not be changed by the loop body.
  while (PyDict_Next(value, &position, &key, &item)) {
    // The dict's own references may go while caller code runs in a conversion.
    Ref held_key = Ref::borrow(key);
    Ref held_item = Ref::borrow(item);
    const auto index = to_i32(held_key.get());
    if (!index) return false;
    // Takes exactly three numbers; anything else fails with the error already raised by the
    // conversion.
    const auto point = fixed_float_sequence<3>(held_item.get());
    if (!point) return false;
    // A plain insert would keep the first value when two keys convert to the same index; this form
    // keeps the last one.
    map.insert_or_assign(*index, core::Point3D{(*point)[0], (*point)[1], (*point)[2]});
  }
  record.coord_map = std::move(map);
  return true;
}

// Builds a new dict on every read, so editing the returned dict does not change the settings; the
// changed dict has to be assigned back. Points come back as lists: {0: (1, 2, 3)} reads as {0:
// [1.0, 2.0, 3.0]}.
Ref load_coord_map(const Record& record) {
  if (!record.coord_map) return Ref::borrow(Py_None);
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [index, point] : *record.coord_map) {
    Ref key = Ref::steal(PyLong_FromLong(index));
    Ref list = Ref::steal(Py_BuildValue("[ddd]", point.x, point.y, point.z));
    // PyDict_SetItem takes references of its own, so the two Refs can drop theirs at the end of
    // each turn. An empty Ref tells the caller that a Python error is pending.
    if (!key || !list || PyDict_SetItem(dict.get(), key.get(), list.get()) != 0) return {};
  }
  return dict;
}

// None, or a dict of (unsigned, unsigned) atom-index pairs to floats.
bool store_cpci(PyObject* value, Record& record) {
  // As with coord_map, None removes the map, and an empty dict is stored as an empty map.
  if (value == Py_None) {
    record.cpci.reset();
    return true;
  }
  if (!PyDict_Check(value)) {
    raise_type_mismatch(value, "dict");
    return false;
  }
  // Filled apart from the record, so an error in a later entry leaves the former strengths
  // unchanged.
  std::map<std::pair<std::int32_t, std::int32_t>, double> map;
  Py_ssize_t position = 0;
  PyObject* key = nullptr;
  PyObject* item = nullptr;
  while (PyDict_Next(value, &position, &key, &item)) {
    Ref held_key = Ref::borrow(key);
    Ref held_item = Ref::borrow(item);
    // The type and then the length must be checked before the items are taken, because the
    // PyTuple_GET_ITEM and PyTuple_GET_SIZE macros check neither.
    if (!PyTuple_Check(key)) {
      raise_type_mismatch(key, "tuple");
      return false;
    }
    if (PyTuple_GET_SIZE(key) != 2) {
      PyErr_Format(PyExc_ValueError, "expected tuple of length 2, but got tuple of length %zd",
                   PyTuple_GET_SIZE(key));
      return false;
    }
    // The items are borrowed from the tuple. They stay alive during the conversions because
    // held_key keeps the tuple itself alive.
    const auto first = to_u32(PyTuple_GET_ITEM(key, 0));
    if (!first) return false;
    const auto second = to_u32(PyTuple_GET_ITEM(key, 1));
    if (!second) return false;
    const double strength = PyFloat_AsDouble(held_item.get());
    // PyFloat_AsDouble returns -1.0 on failure, but -1.0 is also a valid strength. Only a pending
    // error tells the two apart, so {(0, 1): -1.0} is accepted.
    if (strength == -1.0 && PyErr_Occurred()) return false;
    // Indices above the signed range cannot name an atom; they are kept by
    // their bits so that reading them back gives the value stored.
    map.insert_or_assign(
        {static_cast<std::int32_t>(*first), static_cast<std::int32_t>(*second)}, strength);
  }
  record.cpci = std::move(map);
  return true;
}

Ref load_cpci(const Record& record) {
  if (!record.cpci) return Ref::borrow(Py_None);
  // Ordered as unsigned pairs, the way they were given.
  std::map<std::pair<std::uint32_t, std::uint32_t>, double> ordered;
  // The record's map is sorted by signed values. The pair (4294967295, 0) is stored as (-1, 0) and
  // would come before (0, 1); cast back to unsigned it comes after it. Python dicts keep insertion
  // order, so the order of this map is what the caller sees.
  for (const auto& [pair, strength] : *record.cpci) {
    ordered.emplace(std::pair{static_cast<std::uint32_t>(pair.first),
                              static_cast<std::uint32_t>(pair.second)},
                    strength);
  }
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [pair, strength] : ordered) {
    // The `k` format reads an unsigned long from a variable argument list, where no conversion
    // takes place, so both values must be cast to exactly that type.
    Ref key = Ref::steal(Py_BuildValue("(kk)", static_cast<unsigned long>(pair.first),
                                       static_cast<unsigned long>(pair.second)));
    Ref number = Ref::steal(PyFloat_FromDouble(strength));
    if (!key || !number || PyDict_SetItem(dict.get(), key.get(), number.get()) != 0) return {};
  }
  return dict;
}

// Declared ahead because the table below takes its address; the body stands after the class
// binding.
PyObject* get_failures(PyObject* self, void*);

// The null setter is what makes `failures` read-only: Python raises AttributeError when it is
// assigned. The all-null entry ends the table.
PyGetSetDef kReadOnly[] = {
    {"failures", TARVEX_GETTER(get_failures), nullptr,
     "Counts of recorded embedding failures by failure-cause category.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- text forms ---------------------------------------------------------------------------

std::string debug_form(const Record& record) {
  // Shows only four of the settings, not the whole configuration. Flags are written in lower case:
  // a seed of -1 with one thread starts as "random_seed=-1, num_threads=1" and ends in
  // "clear_conformers=true" when that flag is set.
  return "random_seed=" + std::to_string(record.random_seed) +
         ", num_threads=" + std::to_string(record.num_threads) +
         ", prune_rms_thresh=" + plain_decimal(record.prune_rms_thresh) +
         ", clear_conformers=" + (record.clear_conformers ? "true" : "false");
}

// Hooked into the class declaration as keep_members. The rebuilt record starts without these
// members, so they are copied from the former one. A new member of the record that gets no field
// has to be added here, or assigning any attribute would lose it.
void keep_unreached_members(Record& rebuilt, const Record& former) {
  rebuilt.failures = former.failures;
  rebuilt.use_legacy_implementation = former.use_legacy_implementation;
  rebuilt.bounds_matrix = former.bounds_matrix;
  rebuilt.progress_callback = former.progress_callback;
}

// ---- methods ------------------------------------------------------------------------------

template <Record (*Preset)()>
PyObject* preset(PyObject*, PyObject*) {
  // The preset function is a template argument, so every preset gets a plain function of its own
  // for the method table. Each call makes a new object, which the caller can change without
  // affecting later calls.
  return embed_params_object(Preset()).release();
}

PyObject* to_json(PyObject* self, PyObject*) {
  // The borrow covers the reading of the record; the text is then built in a local string and
  // turned into a Python str.
  SharedBorrow borrow(self, embed_params_cell().description());
  if (!borrow.ok()) return nullptr;
  const std::string text = conformers::to_json(parameter_record<Record>(self));
  return to_python(std::string_view(text)).release();
}

// Leaves `self` unchanged: the JSON is applied to its record and the result goes into a new
// object.
PyObject* with_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"json"};
  PyObject* given[1] = {nullptr};
  const ArgumentNames spec{"EmbedParams.with_json", kNames, 1, 1};
  if (!bind_arguments(spec, args, nargs, kwnames, given)) return nullptr;
  const auto text = str_argument(given[0], "json");
  if (!text) return nullptr;
  // The function is called on the spot to limit the borrow of `self` to the reading and parsing.
  // It has ended before the new object is created.
  std::expected<Record, errors::EmbeddingError> updated = [&] {
    SharedBorrow borrow(self, embed_params_cell().description());
    // The default record returned here is only a placeholder, since the lambda must return
    // something. The failure is carried by the Python error that the borrow has set.
    if (!borrow.ok()) return std::expected<Record, errors::EmbeddingError>(Record{});
    // An empty text changes nothing (the parser would call it a syntax error).
    if (text->empty()) return std::expected<Record, errors::EmbeddingError>(parameter_record<Record>(self));
    return conformers::with_json(parameter_record<Record>(self), *text);
  }();
  // Must come before the test of `updated`: after a failed borrow `updated` holds the placeholder
  // and looks like a success, and the method would return a default configuration with an error
  // still pending.
  if (PyErr_Occurred()) return nullptr;
  // Errors in the JSON text or its values reach Python as a plain ValueError with the library's
  // message.
  if (!updated) {
    const std::string message = updated.error().message();
    PyErr_SetString(PyExc_ValueError, message.c_str());
    return nullptr;
  }
  return embed_params_object(std::move(*updated)).release();
}

// The presets are static methods, so they are called on the class, as in EmbedParams.etkdg_v3().
// to_json and with_json need an instance.
PyMethodDef kEmbedParamsMethods[] = {
    {"dg", TARVEX_NOARGS(preset<&conformers::dg_params>) | METH_STATIC,
     "dg()\n--\n\nReturn distance-geometry embedding parameters without experimental torsion or "
     "basic-knowledge constraints."},
    {"kdg", TARVEX_NOARGS(preset<&conformers::kdg_params>) | METH_STATIC,
     "kdg()\n--\n\nReturn distance-geometry parameters with basic chemical knowledge "
     "constraints."},
    {"etdg", TARVEX_NOARGS(preset<&conformers::etdg_params>) | METH_STATIC,
     "etdg()\n--\n\nReturn distance-geometry parameters with experimental torsion preferences."},
    {"etdg_v2", TARVEX_NOARGS(preset<&conformers::etdg_v2_params>) | METH_STATIC,
     "etdg_v2()\n--\n\nReturn distance-geometry parameters using version 2 experimental torsion "
     "preferences."},
    {"etkdg", TARVEX_NOARGS(preset<&conformers::etkdg_params>) | METH_STATIC,
     "etkdg()\n--\n\nReturn embedding parameters combining experimental torsions and basic "
     "chemical knowledge."},
    {"etkdg_v2", TARVEX_NOARGS(preset<&conformers::etkdg_v2_params>) | METH_STATIC,
     "etkdg_v2()\n--\n\nReturn ETKDG embedding parameters using version 2 torsion preferences."},
    {"etkdg_v3", TARVEX_NOARGS(preset<&conformers::etkdg_v3_params>) | METH_STATIC,
     "etkdg_v3()\n--\n\nReturn ETKDGv3 embedding parameters, including its macrocycle geometry "
     "configuration."},
    {"sr_etkdg_v3", TARVEX_NOARGS(preset<&conformers::sr_etkdg_v3_params>) | METH_STATIC,
     "sr_etkdg_v3()\n--\n\nReturn ETKDGv3 parameters with additional small-ring torsion "
     "preferences."},
    {"to_json", TARVEX_NOARGS(to_json),
     "to_json($self)\n--\n\nReturn a JSON string containing this configuration."},
    {"with_json", TARVEX_FASTCALL(with_json),
     "with_json($self, json)\n--\n\nReturn an independent configuration updated from the supplied "
     "JSON text; invalid JSON/options raise an error."},
    {nullptr, nullptr, 0, nullptr},
};

// Used twice below: as the head of the class documentation, and with the class name replaced for
// `new`. It must therefore begin with exactly "EmbedParams". The compiler does not compare it with
// the table of fields, so a field added, renamed or given another default has to be changed here
// by hand.
constexpr const char* kSignature =
    "EmbedParams(*, max_iterations=0, num_threads=1, random_seed=-1, clear_conformers=True, "
    "use_random_coords=False, box_size_mult=2.0, rand_neg_eig=True, num_zero_fail=1, "
    "coord_map=None, optimizer_force_tol=1e-3, ignore_smoothing_failures=False, "
    "enforce_chirality=True, use_exp_torsion_angle_prefs=False, use_basic_knowledge=False, "
    "verbose=False, basin_thresh=5.0, prune_rms_thresh=-1.0, only_heavy_atoms_for_rms=True, "
    "et_version=2, embed_fragments_separately=True, use_small_ring_torsions=False, "
    "use_macrocycle_torsions=False, use_macrocycle14config=False, timeout=0, cpci=None, "
    "force_trans_amides=True, use_symmetry_for_pruning=True, bounds_mat_force_scaling=1.0, "
    "track_failures=False, enable_sequential_random_seeds=False, "
    "symmetrize_conjugated_terminal_groups_for_pruning=True)";

// Supplies the record type and the declaration from which ParameterClassBinding makes the Python
// class.
struct EmbedParamsSpec {
  using Record = conformers::EmbedParams;
  // Everything is a function-local static: it is built once, on the first call, and in the order
  // written. The strings and the table have to be static because the declaration is given pointers
  // to them and outlives the call.
  static const ParameterClass<Record>& declaration() {
    // Most settings name their record member as a template argument, which fixes the conversion by
    // type. coord_map and cpci are maps, so they hand over their own pair of store and load
    // functions. A store function must raise a Python error whenever it returns false.
    static const ParameterField<Record> fields[] = {
        u32_field<Record, &Record::max_iterations>(
            "max_iterations", "Maximum iterations allowed by the optimizer or embedding algorithm."),
        i32_field<Record, &Record::num_threads>(
            "num_threads",
            "Requested worker count; interpretation of zero follows the corresponding operation."),
        i32_field<Record, &Record::random_seed>(
            "random_seed",
            "Embedding random seed; a negative value requests nondeterministic seeding."),
        flag_field<Record, &Record::clear_conformers>(
            "clear_conformers", "Whether existing 3D conformers are cleared before embedding."),
        flag_field<Record, &Record::use_random_coords>(
            "use_random_coords",
            "Whether embedding starts from random Cartesian coordinates instead of "
            "distance-matrix eigenvectors."),
        float_field<Record, &Record::box_size_mult>(
            "box_size_mult", "Scale controlling the initial random-coordinate box."),
        flag_field<Record, &Record::rand_neg_eig>(
            "rand_neg_eig",
            "Whether negative eigenvalues are handled by randomizing the corresponding "
            "coordinates."),
        u32_field<Record, &Record::num_zero_fail>(
            "num_zero_fail", "Number of zero eigenvalues that causes embedding to fail."),
        {"coord_map", "Fixed 3D coordinates indexed by atom index for embedding.",
         &store_coord_map, &load_coord_map},
        float_field<Record, &Record::optimizer_force_tol>(
            "optimizer_force_tol", "Force tolerance for the distance-geometry optimizer."),
        flag_field<Record, &Record::ignore_smoothing_failures>(
            "ignore_smoothing_failures",
            "Whether embedding may proceed after bounds-smoothing failure."),
        flag_field<Record, &Record::enforce_chirality>(
            "enforce_chirality", "Whether embedding enforces specified stereochemistry."),
        flag_field<Record, &Record::use_exp_torsion_angle_prefs>(
            "use_exp_torsion_angle_prefs",
            "Whether experimental torsion-angle preferences are used."),
        flag_field<Record, &Record::use_basic_knowledge>(
            "use_basic_knowledge",
            "Whether basic chemical geometry constraints are used during embedding."),
        flag_field<Record, &Record::verbose>("verbose", "Whether diagnostic output is enabled."),
        float_field<Record, &Record::basin_thresh>(
            "basin_thresh", "Energy threshold used when considering distinct embedding basins."),
        float_field<Record, &Record::prune_rms_thresh>(
            "prune_rms_thresh",
            "RMSD threshold in angstroms for pruning similar conformers; a negative value "
            "disables pruning."),
        flag_field<Record, &Record::only_heavy_atoms_for_rms>(
            "only_heavy_atoms_for_rms", "Whether conformer RMSD pruning excludes hydrogen atoms."),
        u32_field<Record, &Record::et_version>(
            "et_version", "Version of the experimental torsion-angle preference parameter set."),
        flag_field<Record, &Record::embed_fragments_separately>(
            "embed_fragments_separately",
            "Whether disconnected fragments are embedded independently."),
        flag_field<Record, &Record::use_small_ring_torsions>(
            "use_small_ring_torsions", "Whether small-ring torsion preferences are included."),
        flag_field<Record, &Record::use_macrocycle_torsions>(
            "use_macrocycle_torsions", "Whether macrocycle torsion preferences are included."),
        flag_field<Record, &Record::use_macrocycle14config>(
            "use_macrocycle14config", "Whether macrocycle-specific 1-4 distance bounds are used."),
        u32_field<Record, &Record::timeout>(
            "timeout",
            "Time limit in seconds for the corresponding search or embedding operation."),
        {"cpci", "Custom pairwise Coulomb-like interaction strengths keyed by atom-index pairs.",
         &store_cpci, &load_cpci},
        flag_field<Record, &Record::force_trans_amides>(
            "force_trans_amides",
            "Whether amide bonds are constrained toward trans geometry during embedding."),
        flag_field<Record, &Record::use_symmetry_for_pruning>(
            "use_symmetry_for_pruning",
            "Whether symmetry-equivalent atom mappings are considered during RMSD pruning."),
        float_field<Record, &Record::bounds_mat_force_scaling>(
            "bounds_mat_force_scaling", "Scale applied to distance-bound constraint forces."),
        flag_field<Record, &Record::track_failures>(
            "track_failures", "Whether counts of embedding failure causes are recorded."),
        flag_field<Record, &Record::enable_sequential_random_seeds>(
            "enable_sequential_random_seeds",
            "Whether successive embeddings derive seeds sequentially from the configured seed."),
        flag_field<Record, &Record::symmetrize_conjugated_terminal_groups_for_pruning>(
            "symmetrize_conjugated_terminal_groups_for_pruning",
            "Whether conjugated terminal groups are treated as symmetry-equivalent when pruning "
            "conformers."),
    };
    static const std::string doc =
        std::string(kSignature) +
        "\n--\n\nWritable configuration for distance-geometry 3D conformer embedding.\n\n"
        "Set fields in the constructor or assign them afterward. Omitted values use the\n"
        "documented constructor defaults; invalid assignments leave the previous value "
        "unchanged.";
    // Cuts the 11 characters of "EmbedParams" from the signature and puts "new" in front, so the
    // text begins "new(*, max_iterations=0, ...".
    static const std::string new_doc =
        "new" + std::string(kSignature).substr(std::string("EmbedParams").size()) +
        "\n--\n\nConfigure distance-geometry 3D conformer embedding; omitted fields use the "
        "defaults shown in the signature.";
    // Built in a function called on the spot, so that the optional members can be set one by one
    // before the declaration becomes const.
    static const ParameterClass<Record> declaration = [] {
      ParameterClass<Record> d{"EmbedParams", doc.c_str(), fields, 0, kEmbedParamsMethods};
      d.debug_form = &debug_form;
      d.new_doc = new_doc.c_str();
      // Without this hook, assigning any field would reset the failure counts, the legacy flag,
      // the bounds matrix and the progress callback.
      d.keep_members = &keep_unreached_members;
      d.read_only = kReadOnly;
      return d;
    }();
    return declaration;
  }
};
using EmbedParamsBinding = ParameterClassBinding<EmbedParamsSpec>;

// The read-only failure counts, served beside the fields.
PyObject* get_failures(PyObject* self, void*) {
  // The borrow lasts until the list has been built, because the counts are read from the record
  // held by the object. The caller gets a Python list made for this call, not a view of the
  // counts.
  SharedBorrow borrow(self, embed_params_cell().description());
  if (!borrow.ok()) return nullptr;
  return u32_list_object(parameter_record<Record>(self).failures).release();
}

}  // namespace

// The methods above are defined before EmbedParamsBinding exists, so they reach the class through
// this function and the next one.
ClassTypeCell& embed_params_cell() { return EmbedParamsBinding::cell(); }

// Takes the record by value and moves it on: a caller that passes a temporary or a moved record
// pays for no copy, and one that passes a named record keeps its own.
Ref embed_params_object(conformers::EmbedParams params) {
  return EmbedParamsBinding::create(std::move(params));
}

// Hands back a record by value, so the caller can go on using it without holding a borrow of the
// Python object. `argument` is the name to use in the error, and an empty optional means that the
// object was not accepted.
std::optional<conformers::EmbedParams> embed_params_argument(PyObject* object,
                                                             const char* argument) {
  return EmbedParamsBinding::read_argument(object, argument);
}

}  // namespace tarvex::py
