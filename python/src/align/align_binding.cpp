// Alignment and RMSD from Python: AlignmentAtomMap, the parameter classes
// AlignmentParameters, BestAlignmentParameters, CoordinateRmsdParameters,
// AllConformerRmsdParameters and ConformerAlignmentParameters, the result
// classes AlignmentResult, AlignmentTransform, ConformerRmsd and
// ConformerAlignmentReport, and the alignment and RMSD methods of Molecule.
//
// A method copies its parameter object into the library's options before
// any work and reads it no more. The read-only queries raise AlignmentError;
// the four methods that move coordinates run as molecule operations and
// raise OperationError of kind "Alignment" with the AlignmentError as cause.
// Everything keeps the interpreter lock, worker threads included: they never
// touch Python objects. A Ctrl-C during a best-map search or the
// all-conformer RMSDs raises KeyboardInterrupt.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/src/align/align_binding.hpp"
#include "align/align.hpp"
#include "ops/align_op.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/sequence_arguments.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

using AtomPairs = align::AlignmentAtomMap;

// Native value held inside an AlignmentAtomMap Python object. The library's maps use plain (probe,
// reference) pairs instead, so to_atom_pairs and atom_pairs_object copy between the two forms,
// always with the probe index first.
struct AtomPairValue {
  std::uint64_t probe_atom = 0;
  std::uint64_t reference_atom = 0;
};

// ---- records of the parameter classes, fields in signature order ----------

struct AlignmentParametersRecord {
  // These initialisers are the real defaults: params_record returns a value-initialised record
  // when a method gets no params. The signature strings below repeat the defaults as text for
  // Python's help, so a changed default has to be changed there as well.
  std::int32_t probe_conformer_id = -1;
  std::int32_t reference_conformer_id = -1;
  // Absent and empty stay distinct in the record, so None reads back as None and an empty list as
  // an empty list. Both mean "no explicit map" once alignment_options_from_parameters has run.
  std::optional<AtomPairs> atom_map;
  std::optional<std::vector<double>> weights;
  bool reflect = false;
  std::uint32_t max_iterations = 50;
};

// Parameters of the search over several candidate maps. Unlike the single optional atom_map above,
// atom_maps is a plain vector, so None and an empty list are the same state here and both read
// back as an empty list.
struct BestAlignmentParametersRecord {
  std::int32_t probe_conformer_id = -1;
  std::int32_t reference_conformer_id = -1;
  std::vector<AtomPairs> atom_maps;
  std::optional<std::vector<double>> weights;
  bool reflect = false;
  std::uint32_t max_iterations = 50;
  // Signed in the record because the field goes through i32_field; copy_best_alignment_params
  // converts it to the unsigned type the library options take.
  std::int32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
  bool ignore_hydrogens = true;
  std::int32_t num_threads = 1;
};

// Carries no reflect or max_iterations, since the coordinates are compared as they stand and
// nothing is fitted.
struct CoordinateRmsdParametersRecord {
  std::int32_t probe_conformer_id = -1;
  std::int32_t reference_conformer_id = -1;
  std::vector<AtomPairs> atom_maps;
  std::optional<std::vector<double>> weights;
  std::int32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
};

// Has no conformer ID fields: all_conformer_entry works on one molecule and hands the library no
// selection of conformers.
struct AllConformerRmsdParametersRecord {
  std::vector<AtomPairs> atom_maps;
  std::optional<std::vector<double>> weights;
  std::int32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
  bool ignore_hydrogens = true;
  std::int32_t num_threads = 1;
};

// Both index lists are held as unsigned 64-bit numbers, the form to_u64_list delivers. The
// conformer IDs are narrowed to signed 32 bits only when the options are built, so Python reads
// back exactly the numbers it assigned.
struct ConformerAlignmentParametersRecord {
  std::optional<std::vector<std::uint64_t>> atom_indices;
  std::optional<std::vector<std::uint64_t>> conformer_ids;
  std::optional<std::vector<double>> weights;
  bool reflect = false;
  std::uint32_t max_iterations = 50;
};

// ---- list conversions -----------------------------------------------------

// The sequence checks every list kind shares: not a str, a sequence, and a
// length a list could hold.
std::optional<Py_ssize_t> list_length(PyObject* value, std::size_t item_size) {
  // This test has to come before the sequence test, because a str is itself a sequence: "abc"
  // would otherwise be walked as three one-character items and fail later with a less helpful
  // message about an item.
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return std::nullopt;
  }
  // Lists, tuples and classes with __getitem__ pass this test; sets, dicts and generators do not,
  // as they cannot be read by position.
  if (!PySequence_Check(value)) {
    raise_type_mismatch(value, "Sequence");
    return std::nullopt;
  }
  return storable_length(value, item_size);
}

// Common loop behind the list converters. `convert` takes a borrowed item and returns the C++
// value, or nullopt with a Python exception set; the first failure drops the items gathered so far
// and passes that exception on, so a caller gets the whole list or nothing. The item size passed
// to the length check is that of the C++ element, not of the Python object.
template <class T, class Convert>
std::optional<std::vector<T>> sequence_items(PyObject* value, Convert convert) {
  const auto length = list_length(value, sizeof(T));
  if (!length) return std::nullopt;
  std::vector<T> out;
  // A sequence may claim any length; only a modest reservation is trusted.
  out.reserve(static_cast<std::size_t>(std::min<Py_ssize_t>(*length, 4096)));
  // The length was read once, before the loop, while fetching or converting an item may run Python
  // code that alters the sequence. If it shrinks, PySequence_GetItem fails and the conversion ends
  // with that error; items added meanwhile are not read.
  for (Py_ssize_t i = 0; i < *length; ++i) {
    // PySequence_GetItem returns a new reference, which Ref gives up at the end of each turn. The
    // item therefore stays alive during its conversion even if the sequence drops it.
    Ref item = Ref::steal(PySequence_GetItem(value, i));
    if (!item) return std::nullopt;
    auto converted = convert(item.get());
    if (!converted) return std::nullopt;
    out.push_back(std::move(*converted));
  }
  return out;
}

// Accepts whatever PyFloat_AsDouble does, so integers and objects with __float__ work as well as
// floats. Neither sign nor finiteness is checked here.
std::optional<std::vector<double>> to_float_list(PyObject* value) {
  return sequence_items<double>(value, [](PyObject* item) -> std::optional<double> {
    const double number = PyFloat_AsDouble(item);
    // PyFloat_AsDouble signals failure by returning -1.0, which is also a legal number. Only the
    // pending exception tells them apart: a list holding -1.0 converts normally, while one holding
    // "x" stops here.
    if (number == -1.0 && PyErr_Occurred()) return std::nullopt;
    return number;
  });
}

// Turns a sequence of AlignmentAtomMap objects into a library map, keeping order and duplicates.
// Each item must be an object of that class, so a bare tuple such as (0, 1) is refused by the
// downcast.
std::optional<AtomPairs> to_atom_pairs(PyObject* value) {
  using Pair = std::pair<std::uint64_t, std::uint64_t>;
  return sequence_items<Pair>(value, [](PyObject* item) -> std::optional<Pair> {
    auto checked = downcast(item, alignment_atom_map_cell());
    if (!checked) {
      checked.error().raise();
      return std::nullopt;
    }
    // AlignmentAtomMap is mutable from Python, so its value is read under a shared borrow. The two
    // indices are copied out before the borrow ends, and later changes to the Python object do not
    // reach the map built here.
    SharedBorrow borrow(item, alignment_atom_map_cell().description());
    if (!borrow.ok()) return std::nullopt;
    const auto& pair = instance_value<AtomPairValue>(item);
    return Pair{pair.probe_atom, pair.reference_atom};
  });
}

// Nests the same loop one level deeper: [[a, b], [c]] becomes two maps of 2 and 1 pairs. An empty
// inner list is kept as a map with no pairs; only an empty outer list counts as "no maps" later,
// in maps_or_none.
std::optional<std::vector<AtomPairs>> to_atom_pair_lists(PyObject* value) {
  return sequence_items<AtomPairs>(value, [](PyObject* item) { return to_atom_pairs(item); });
}

// Builds a new list of new AlignmentAtomMap objects on each call. Reading params.atom_map and
// appending to the list therefore changes only that copy; the caller has to assign the list back
// for it to take effect.
Ref atom_pairs_object(const AtomPairs& pairs) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(pairs.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    Ref item = create_object(alignment_atom_map_cell(), AtomPairValue{pairs[i].first, pairs[i].second});
    if (!item) return {};
    // PyList_SET_ITEM takes over the reference, hence release(). The slots start out null and a
    // list may be destroyed with null slots, so the early return above can simply let `list` go.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

Ref float_list_object(const std::vector<double>& values) { return list_object(std::span<const double>(values)); }

// ---- field kinds ----------------------------------------------------------------

template <class R, std::optional<std::vector<double>> R::*Member>
bool store_weights(PyObject* value, R& record) {
  // None means unweighted and clears the field; it is handled apart because to_float_list would
  // reject it as not being a sequence.
  if (value == Py_None) {
    (record.*Member).reset();
    return true;
  }
  // The conversion finishes before the record is touched. A bad item, say the third of five,
  // leaves the previous weights in place, which is what the class documentation promises for
  // invalid assignments.
  auto converted = to_float_list(value);
  if (!converted) return false;
  record.*Member = std::move(*converted);
  return true;
}

// Counterpart of store_weights. An empty list reads back as an empty list and not as None,
// although nonempty later treats the two alike.
template <class R, std::optional<std::vector<double>> R::*Member>
Ref load_weights(const R& record) {
  const auto& weights = record.*Member;
  return weights ? float_list_object(*weights) : Ref::borrow(Py_None);
}

// Follows the same order as store_weights: None clears, anything else is converted in full and
// only then moved into the record.
template <class R, std::optional<AtomPairs> R::*Member>
bool store_atom_map(PyObject* value, R& record) {
  if (value == Py_None) {
    (record.*Member).reset();
    return true;
  }
  auto converted = to_atom_pairs(value);
  if (!converted) return false;
  record.*Member = std::move(*converted);
  return true;
}

template <class R, std::optional<AtomPairs> R::*Member>
Ref load_atom_map(const R& record) {
  const auto& map = record.*Member;
  return map ? atom_pairs_object(*map) : Ref::borrow(Py_None);
}

// None is stored as no maps at all.
template <class R, std::vector<AtomPairs> R::*Member>
bool store_atom_maps(PyObject* value, R& record) {
  if (value == Py_None) {
    (record.*Member).clear();
    return true;
  }
  // As with the other store functions, one bad pair in any inner list rejects the whole assignment
  // and keeps the maps that were there.
  auto converted = to_atom_pair_lists(value);
  if (!converted) return false;
  record.*Member = std::move(*converted);
  return true;
}

// An absent value cannot be told from an empty one here, so a field assigned None reads back as
// []. Outer and inner lists are new on each read, and a failure in any inner list drops everything
// built so far.
template <class R, std::vector<AtomPairs> R::*Member>
Ref load_atom_maps(const R& record) {
  const auto& maps = record.*Member;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(maps.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < maps.size(); ++i) {
    Ref inner = atom_pairs_object(maps[i]);
    if (!inner) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), inner.release());
  }
  return list;
}

// Used for atom indices and conformer IDs. Only the number format is checked; whether an index or
// ID exists depends on the molecule, which is not known when the field is assigned.
template <class R, std::optional<std::vector<std::uint64_t>> R::*Member>
bool store_index_list(PyObject* value, R& record) {
  if (value == Py_None) {
    (record.*Member).reset();
    return true;
  }
  auto converted = to_u64_list(value);
  if (!converted) return false;
  record.*Member = std::move(*converted);
  return true;
}

// Keeps None and an empty list apart, and so does copy_conformer_alignment_params. This differs
// from weights, where an empty list is turned into "not given".
template <class R, std::optional<std::vector<std::uint64_t>> R::*Member>
Ref load_index_list(const R& record) {
  const auto& list = record.*Member;
  return list ? u64_list_object(*list) : Ref::borrow(Py_None);
}

// These texts are shared by the parameter classes that have the field, so rewording one changes
// the help of each of those classes.
constexpr const char* kProbeConformerDoc = "Stored conformer ID on the probe molecule.";
constexpr const char* kReferenceConformerDoc = "Stored conformer ID on the reference molecule.";
constexpr const char* kAtomMapDoc =
    "Explicit probe-to-reference AlignmentAtomMap pairs, or None to determine a map by substructure "
    "matching.";
constexpr const char* kAtomMapsDoc = "Candidate probe-to-reference atom mappings considered during alignment/RMSD search.";
constexpr const char* kWeightsDoc = "Optional per-correspondence weights for alignment/RMSD calculation.";
constexpr const char* kReflectDoc = "Whether the alignment fit may use a spatial reflection.";
constexpr const char* kMaxIterationsDoc = "Maximum iterations allowed by the optimizer or embedding algorithm.";
constexpr const char* kMaxMatchesDoc = "Maximum number of substructure matches to return.";
constexpr const char* kSymmetrizeDoc =
    "Whether conjugated terminal groups are treated as equivalent during alignment mapping.";
constexpr const char* kIgnoreHydrogensDoc =
    "Whether hydrogen atoms are excluded when finding alignment atom correspondences.";
constexpr const char* kNumThreadsDoc = "Requested worker count; interpretation of zero follows the corresponding operation.";
constexpr const char* kAtomIndicesDoc = "Optional atom indices restricting the conformer alignment calculation.";
constexpr const char* kConformerIdsDoc = "Identifiers of the selected/generated 3D conformers.";

// A macro and not a constant, because it is joined to neighbouring string literals at compile
// time, which works only with literals. The same holds for the signature macros; they are all
// undefined again at the end.
#define TARVEX_ALIGN_CLOSING                                                                 \
  "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n" \
  "documented constructor defaults; invalid assignments leave the previous value unchanged."

// The field makers find their member by name in the record type they are given. A record without
// that member does not compile with the maker, and classes that share a maker cannot drift apart
// in the Python name or help text of the field.
template <class R>
constexpr ParameterField<R> probe_conformer_field() {
  return i32_field<R, &R::probe_conformer_id>("probe_conformer_id", kProbeConformerDoc);
}
template <class R>
constexpr ParameterField<R> reference_conformer_field() {
  return i32_field<R, &R::reference_conformer_id>("reference_conformer_id", kReferenceConformerDoc);
}
// The aggregate lists Python name, help text, store function and load function. Both functions are
// instantiated for one member of one record type, so the plain function pointers need no further
// data to find the field.
template <class R>
constexpr ParameterField<R> weights_field() {
  return {"weights", kWeightsDoc, &store_weights<R, &R::weights>, &load_weights<R, &R::weights>};
}
// Pairs a store function that accepts None with a load function that always yields a list; see
// load_atom_maps for what a reader of the field gets back.
template <class R>
constexpr ParameterField<R> atom_maps_field() {
  return {"atom_maps", kAtomMapsDoc, &store_atom_maps<R, &R::atom_maps>, &load_atom_maps<R, &R::atom_maps>};
}
template <class R>
constexpr ParameterField<R> reflect_field() {
  return flag_field<R, &R::reflect>("reflect", kReflectDoc);
}
template <class R>
constexpr ParameterField<R> max_iterations_field() {
  return u32_field<R, &R::max_iterations>("max_iterations", kMaxIterationsDoc);
}
template <class R>
constexpr ParameterField<R> max_matches_field() {
  return i32_field<R, &R::max_matches>("max_matches", kMaxMatchesDoc);
}
template <class R>
constexpr ParameterField<R> symmetrize_field() {
  return flag_field<R, &R::symmetrize_conjugated_terminal_groups>("symmetrize_conjugated_terminal_groups",
                                                                  kSymmetrizeDoc);
}
template <class R>
constexpr ParameterField<R> ignore_hydrogens_field() {
  return flag_field<R, &R::ignore_hydrogens>("ignore_hydrogens", kIgnoreHydrogensDoc);
}
template <class R>
constexpr ParameterField<R> num_threads_field() {
  return i32_field<R, &R::num_threads>("num_threads", kNumThreadsDoc);
}

// ---- the parameter classes ---------------------------------------------------------

#define TARVEX_ALIGNMENT_SIGNATURE                                                             \
  "(probe_conformer_id=..., reference_conformer_id=..., atom_map=None, weights=None, reflect=False, " \
  "max_iterations=50)"
// Each signature text serves two documentation strings, that of the class and that of its `new`.
// The "\n--\n\n" placed after it is CPython's mark between the text signature and the prose;
// without it, inspect.signature could not read the parameters. The order and the defaults are kept
// by hand in step with the field table and the record.
#define TARVEX_BEST_ALIGNMENT_SIGNATURE                                                                 \
  "(probe_conformer_id=..., reference_conformer_id=..., atom_maps=None, weights=None, reflect=False, " \
  "max_iterations=50, max_matches=1000000, symmetrize_conjugated_terminal_groups=True, "                \
  "ignore_hydrogens=True, num_threads=1)"
// The conformer IDs are shown as "..." in these texts, while the other defaults are written out
// and have to follow the record: max_matches=1000000 here, for example, repeats the initialiser in
// CoordinateRmsdParametersRecord.
#define TARVEX_COORDINATE_RMSD_SIGNATURE                                                   \
  "(probe_conformer_id=..., reference_conformer_id=..., atom_maps=None, weights=None, " \
  "max_matches=1000000, symmetrize_conjugated_terminal_groups=True)"
#define TARVEX_ALL_CONFORMER_SIGNATURE                                                          \
  "(atom_maps=None, weights=None, max_matches=1000000, symmetrize_conjugated_terminal_groups=True, " \
  "ignore_hydrogens=True, num_threads=1)"
#define TARVEX_CONFORMER_ALIGNMENT_SIGNATURE \
  "(atom_indices=None, conformer_ids=None, weights=None, reflect=False, max_iterations=50)"

// Supplies ParameterClassBinding with the record type and its declaration. The field table and the
// declaration are function statics, so they are built at the first call and the returned reference
// stays valid for the life of the process.
struct AlignmentParametersSpec {
  using Record = AlignmentParametersRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The order of the rows matches the signature text. atom_map is spelled out in place because
    // only this class has a single optional map; the other rows come from the shared makers.
    static const ParameterField<R> fields[] = {
        probe_conformer_field<R>(),
        reference_conformer_field<R>(),
        {"atom_map", kAtomMapDoc, &store_atom_map<R, &R::atom_map>, &load_atom_map<R, &R::atom_map>},
        weights_field<R>(),
        reflect_field<R>(),
        max_iterations_field<R>(),
    };
    // `positional` equals the number of rows in the field table, 6 here, and the same holds for
    // the other four classes (10, 6, 6 and 5). A row added or removed calls for a new number and a
    // new signature text.
    static const ParameterClass<R> declaration{
        .name = "AlignmentParameters",
        .doc = "AlignmentParameters" TARVEX_ALIGNMENT_SIGNATURE
               "\n--\n\nWritable configuration for molecular alignment with explicit atom mapping." TARVEX_ALIGN_CLOSING,
        .fields = fields,
        .positional = 6,
        .assign_directly = true,
        .new_doc = "new" TARVEX_ALIGNMENT_SIGNATURE
                   "\n--\n\nConfigure molecular alignment with explicit atom mapping; omitted fields use the "
                   "defaults shown in the signature.",
    };
    return declaration;
  }
};
using AlignmentParametersBinding = ParameterClassBinding<AlignmentParametersSpec>;

struct BestAlignmentParametersSpec {
  using Record = BestAlignmentParametersRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Ten rows, read left to right and then down, in the order of TARVEX_BEST_ALIGNMENT_SIGNATURE.
    // The layout in columns carries no meaning of its own.
    static const ParameterField<R> fields[] = {
        probe_conformer_field<R>(), reference_conformer_field<R>(), atom_maps_field<R>(),
        weights_field<R>(),         reflect_field<R>(),             max_iterations_field<R>(),
        max_matches_field<R>(),     symmetrize_field<R>(),          ignore_hydrogens_field<R>(),
        num_threads_field<R>(),
    };
    static const ParameterClass<R> declaration{
        .name = "BestAlignmentParameters",
        .doc = "BestAlignmentParameters" TARVEX_BEST_ALIGNMENT_SIGNATURE
               "\n--\n\nWritable configuration for symmetry-aware molecular alignment." TARVEX_ALIGN_CLOSING,
        .fields = fields,
        .positional = 10,
        .new_doc = "new" TARVEX_BEST_ALIGNMENT_SIGNATURE
                   "\n--\n\nConfigure symmetry-aware molecular alignment; omitted fields use the defaults "
                   "shown in the signature.",
    };
    return declaration;
  }
};
using BestAlignmentParametersBinding = ParameterClassBinding<BestAlignmentParametersSpec>;

struct CoordinateRmsdParametersSpec {
  using Record = CoordinateRmsdParametersRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The fourth row is followed directly by max_matches: the two fitting fields that sit between
    // them in BestAlignmentParameters do not exist here, so positional arguments after weights
    // differ between the two classes.
    static const ParameterField<R> fields[] = {
        probe_conformer_field<R>(), reference_conformer_field<R>(), atom_maps_field<R>(),
        weights_field<R>(),         max_matches_field<R>(),         symmetrize_field<R>(),
    };
    static const ParameterClass<R> declaration{
        .name = "CoordinateRmsdParameters",
        .doc = "CoordinateRmsdParameters" TARVEX_COORDINATE_RMSD_SIGNATURE
               "\n--\n\nWritable configuration for coordinate RMSD evaluation without fitting." TARVEX_ALIGN_CLOSING,
        .fields = fields,
        .positional = 6,
        .new_doc = "new" TARVEX_COORDINATE_RMSD_SIGNATURE
                   "\n--\n\nConfigure coordinate RMSD evaluation without fitting; omitted fields use the "
                   "defaults shown in the signature.",
    };
    return declaration;
  }
};
using CoordinateRmsdParametersBinding = ParameterClassBinding<CoordinateRmsdParametersSpec>;

struct AllConformerRmsdParametersSpec {
  using Record = AllConformerRmsdParametersRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Begins with atom_maps, as there are no conformer IDs to select. A first positional argument
    // therefore means something different here than in the three classes above.
    static const ParameterField<R> fields[] = {
        atom_maps_field<R>(), weights_field<R>(),        max_matches_field<R>(),
        symmetrize_field<R>(), ignore_hydrogens_field<R>(), num_threads_field<R>(),
    };
    static const ParameterClass<R> declaration{
        .name = "AllConformerRmsdParameters",
        .doc = "AllConformerRmsdParameters" TARVEX_ALL_CONFORMER_SIGNATURE
               "\n--\n\nWritable configuration for pairwise best RMSD between stored conformers." TARVEX_ALIGN_CLOSING,
        .fields = fields,
        .positional = 6,
        .new_doc = "new" TARVEX_ALL_CONFORMER_SIGNATURE
                   "\n--\n\nConfigure pairwise best RMSD between stored conformers; omitted fields use the "
                   "defaults shown in the signature.",
    };
    return declaration;
  }
};
using AllConformerRmsdParametersBinding = ParameterClassBinding<AllConformerRmsdParametersSpec>;

struct ConformerAlignmentParametersSpec {
  using Record = ConformerAlignmentParametersRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The first two rows use the same store and load templates with different member pointers.
    // Those pointers are what keeps the lists apart, so name and member have to agree in each row.
    static const ParameterField<R> fields[] = {
        {"atom_indices", kAtomIndicesDoc, &store_index_list<R, &R::atom_indices>,
         &load_index_list<R, &R::atom_indices>},
        {"conformer_ids", kConformerIdsDoc, &store_index_list<R, &R::conformer_ids>,
         &load_index_list<R, &R::conformer_ids>},
        weights_field<R>(),
        reflect_field<R>(),
        max_iterations_field<R>(),
    };
    static const ParameterClass<R> declaration{
        .name = "ConformerAlignmentParameters",
        .doc = "ConformerAlignmentParameters" TARVEX_CONFORMER_ALIGNMENT_SIGNATURE
               "\n--\n\nWritable configuration for alignment of stored conformers within one molecule." TARVEX_ALIGN_CLOSING,
        .fields = fields,
        .positional = 5,
        .assign_directly = true,
        .new_doc = "new" TARVEX_CONFORMER_ALIGNMENT_SIGNATURE
                   "\n--\n\nConfigure alignment of stored conformers within one molecule; omitted fields use "
                   "the defaults shown in the signature.",
    };
    return declaration;
  }
};
using ConformerAlignmentParametersBinding = ParameterClassBinding<ConformerAlignmentParametersSpec>;

// ---- AlignmentAtomMap: a plain mutable pair ------------------------------------------

const char* const kAtomMapNames[] = {"probe_atom", "reference_atom"};

// Shared body of the constructor and the static `new`; the callers differ only in the type to
// create and in the function name shown in errors. The indices are not compared with any molecule,
// because a pair belongs to none until it is used in a map.
PyObject* make_atom_map(PyTypeObject* type, const char* function, PyObject* args, PyObject* kwargs) {
  PyObject* given[2] = {};
  // The two numbers are the count of names and how many of them are required, so both atoms must
  // be given, by position or by keyword.
  if (!bind_arguments({function, kAtomMapNames, 2, 2}, args, kwargs, given)) return nullptr;
  AtomPairValue value;
  // Slot i receives the argument named kAtomMapNames[i]. Swapping entries in only one of the two
  // arrays would silently exchange probe and reference.
  std::uint64_t* slots[2] = {&value.probe_atom, &value.reference_atom};
  for (int i = 0; i < 2; ++i) {
    auto index = to_u64(given[i]);
    // A failed conversion has already set the exception; note_argument is then told which of the
    // two arguments was at fault. Nothing has been created yet, so there is nothing to undo.
    if (!index) {
      note_argument(kAtomMapNames[i]);
      return nullptr;
    }
    *slots[i] = *index;
  }
  return create_instance(type, value).release();
}

PyObject* atom_map_construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return make_atom_map(type, "AlignmentAtomMap.__new__", args, kwargs);
}

// Being a static method it receives no class, so it asks the cell for the type, creating it if
// need be. The result is thus an AlignmentAtomMap whichever class `new` was looked up on.
PyObject* atom_map_new(PyObject*, PyObject* args, PyObject* kwargs) {
  return make_atom_map(alignment_atom_map_cell().get_or_create(), "AlignmentAtomMap.new", args, kwargs);
}

// One function is instantiated per field through the member pointer, so the closure argument that
// CPython passes is not needed for reading.
template <std::uint64_t AtomPairValue::*Member>
PyObject* atom_map_get(PyObject* self, void*) {
  SharedBorrow borrow(self, alignment_atom_map_cell().description());
  if (!borrow.ok()) return nullptr;
  return to_python(instance_value<AtomPairValue>(self).*Member).release();
}

// Setter counterpart of atom_map_get, following CPython's convention of 0 for success and -1 with
// an exception set for failure.
template <std::uint64_t AtomPairValue::*Member>
int atom_map_set(PyObject* self, PyObject* value, void* closure) {
  // CPython calls a setter with a null value for `del pair.probe_atom`. The field is a plain
  // number with no absent state, so deletion is refused, and the check must precede the
  // conversion, which needs a real object.
  if (value == nullptr) return parameter_detail::refuse_deletion();
  // The conversion comes before the exclusive borrow, so any Python code it runs does not find the
  // pair already locked. It also means that a bad value leaves the old index untouched.
  auto index = to_u64(value);
  if (!index) {
    // The closure is the field name stored in the last column of kAtomMapGetSets.
    note_argument(static_cast<const char*>(closure));
    return -1;
  }
  ExclusiveBorrow borrow(self, alignment_atom_map_cell().description());
  if (!borrow.ok()) return -1;
  instance_value<AtomPairValue>(self).*Member = *index;
  return 0;
}

// Formats the pair as a constructor call that could be typed back in, for example
// AlignmentAtomMap(probe_atom=3, reference_atom=7).
PyObject* atom_map_repr(PyObject* self) {
  SharedBorrow borrow(self, alignment_atom_map_cell().description());
  if (!borrow.ok()) return nullptr;
  const auto& pair = instance_value<AtomPairValue>(self);
  const std::string text = "AlignmentAtomMap(probe_atom=" + std::to_string(pair.probe_atom) +
                           ", reference_atom=" + std::to_string(pair.reference_atom) + ")";
  return to_python(std::string_view(text)).release();
}

// The last column is the closure handed to the setter and repeats the field name for its error
// message. The const_cast is needed only because CPython declares the closure as void*;
// atom_map_set reads it as const char* and does not write to it. The all-null row ends the table.
PyGetSetDef kAtomMapGetSets[] = {
    {"probe_atom", TARVEX_GETTER(atom_map_get<&AtomPairValue::probe_atom>),
     TARVEX_SETTER(atom_map_set<&AtomPairValue::probe_atom>),
     "Zero-based atom index in the probe molecule.", const_cast<char*>("probe_atom")},
    {"reference_atom", TARVEX_GETTER(atom_map_get<&AtomPairValue::reference_atom>),
     TARVEX_SETTER(atom_map_set<&AtomPairValue::reference_atom>),
     "Zero-based atom index in the reference molecule.", const_cast<char*>("reference_atom")},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// METH_STATIC makes CPython pass null in place of self, which is why atom_map_new leaves its first
// parameter unnamed.
PyMethodDef kAtomMapMethods[] = {
    {"new", TARVEX_VARARGS(atom_map_new) | METH_STATIC,
     "new(probe_atom, reference_atom)\n--\n\nConstruct a AlignmentAtomMap value from the supplied inputs."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kAtomMapSlots[] = {
    {Py_tp_new, TARVEX_SLOT(atom_map_construct)},
    {Py_tp_repr, TARVEX_SLOT(atom_map_repr)},
    {0, nullptr},
};

// Declared with instance_layout and the kind mutable_value, unlike the result classes, which go
// through value_class. This is why the accessors above take a borrow around each read or write,
// while those of the result classes read the value directly.
const ClassDescription kAtomMapClass = [] {
  ClassItems declared;
  declared.methods = kAtomMapMethods;
  declared.getsets = kAtomMapGetSets;
  declared.slots = kAtomMapSlots;
  return ClassDescription{"AlignmentAtomMap",
                          "tarvex",
                          "AlignmentAtomMap(probe_atom, reference_atom)\n--\n\nExplicit atom correspondences "
                          "used for alignment, as (probe index, reference index) pairs.",
                          instance_layout<AtomPairValue, InstanceKind::mutable_value>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- result classes ---------------------------------------------------------------

Ref transform_object(const core::AlignmentTransform& transform) {
  // Copies the transform into an object of its own, so it stays usable after the AlignmentResult
  // it came from has been released.
  return create_object(alignment_transform_cell(), transform);
}

// Returns a new list of four row lists on each call, so element matrix()[r][c] is row r, column c,
// and editing the lists does not change the transform. If a row cannot be built, the rows made so
// far go with the outer list.
PyObject* transform_matrix(PyObject* self, PyObject*) {
  const auto& m = instance_value<core::AlignmentTransform>(self);
  Ref rows = Ref::steal(PyList_New(4));
  if (!rows) return nullptr;
  for (Py_ssize_t r = 0; r < 4; ++r) {
    Ref row = list_object(std::span<const double>(m[static_cast<std::size_t>(r)]));
    if (!row) return nullptr;
    PyList_SET_ITEM(rows.get(), r, row.release());
  }
  return rows.release();
}

// Names only the fixed shape and no numbers, so it needs nothing from the object.
PyObject* transform_repr(PyObject*) { return to_python(std::string_view("AlignmentTransform(matrix=4x4)")).release(); }

PyMethodDef kTransformMethods[] = {
    {"matrix", TARVEX_NOARGS(transform_matrix),
     "matrix($self)\n--\n\nReturn the alignment homogeneous transformation matrix in row order."},
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kTransformSlots[] = {{Py_tp_repr, TARVEX_SLOT(transform_repr)}, {0, nullptr}};
const ClassDescription kTransformClass = value_class<core::AlignmentTransform>(
    "AlignmentTransform", "Rigid 3D alignment transform; read the matrix rather than assuming coordinates were changed.",
    {.methods = kTransformMethods, .slots = kTransformSlots});

// The result classes expose their values as methods, so Python writes result.rmsd() with
// parentheses, in contrast to the attributes of AlignmentAtomMap. No function here writes to a
// result, and the values are read without a borrow.
PyObject* result_rmsd(PyObject* self, PyObject*) {
  return to_python(instance_value<align::AlignmentResult>(self).rmsd).release();
}
// Converts the map anew on each call; the pairs are mutable objects, but changing them does not
// alter the stored result. If the conversion fails, the empty Ref releases as null, which tells
// CPython that an exception is set.
PyObject* result_atom_map(PyObject* self, PyObject*) {
  return atom_pairs_object(instance_value<align::AlignmentResult>(self).atom_map).release();
}
PyObject* result_transform(PyObject* self, PyObject*) {
  return transform_object(instance_value<align::AlignmentResult>(self).transform).release();
}
// Shows the number of mapped pairs and not the pairs themselves, which keeps the text short for
// large molecules.
PyObject* result_repr(PyObject* self) {
  const auto& result = instance_value<align::AlignmentResult>(self);
  const std::string text = "AlignmentResult(rmsd=" + plain_decimal(result.rmsd) +
                           ", mapped_atoms=" + std::to_string(result.atom_map.size()) + ")";
  return to_python(std::string_view(text)).release();
}

#define TARVEX_RMSD_DOC "Root-mean-square coordinate deviation in angstroms."

PyMethodDef kResultMethods[] = {
    {"rmsd", TARVEX_NOARGS(result_rmsd), "rmsd($self)\n--\n\n" TARVEX_RMSD_DOC},
    {"transform", TARVEX_NOARGS(result_transform),
     "transform($self)\n--\n\nStored spatial transformation associated with this result or structural operator."},
    {"atom_map", TARVEX_NOARGS(result_atom_map),
     "atom_map($self)\n--\n\nReturn the selected probe-to-reference atom correspondence as AlignmentAtomMap pairs."},
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kResultSlots[] = {{Py_tp_repr, TARVEX_SLOT(result_repr)}, {0, nullptr}};
const ClassDescription kResultClass = value_class<align::AlignmentResult>(
    "AlignmentResult", "Best alignment RMSD in angstroms together with the corresponding spatial transform.",
    {.methods = kResultMethods, .slots = kResultSlots});

PyObject* conformer_rmsd_probe(PyObject* self, PyObject*) {
  return to_python(instance_value<align::ConformerRmsd>(self).probe_conformer_id).release();
}
PyObject* conformer_rmsd_reference(PyObject* self, PyObject*) {
  return to_python(instance_value<align::ConformerRmsd>(self).reference_conformer_id).release();
}
PyObject* conformer_rmsd_value(PyObject* self, PyObject*) {
  return to_python(instance_value<align::ConformerRmsd>(self).rmsd).release();
}
// Shows all three stored values, as an item of the list from all_conformer_best_rmsds is
// identified by its two conformer IDs and not by its position alone.
PyObject* conformer_rmsd_repr(PyObject* self) {
  const auto& value = instance_value<align::ConformerRmsd>(self);
  const std::string text = "ConformerRmsd(probe_conformer_id=" + std::to_string(value.probe_conformer_id) +
                           ", reference_conformer_id=" + std::to_string(value.reference_conformer_id) +
                           ", rmsd=" + plain_decimal(value.rmsd) + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kConformerRmsdMethods[] = {
    {"probe_conformer_id", TARVEX_NOARGS(conformer_rmsd_probe),
     "probe_conformer_id($self)\n--\n\nStored conformer ID on the probe molecule."},
    {"reference_conformer_id", TARVEX_NOARGS(conformer_rmsd_reference),
     "reference_conformer_id($self)\n--\n\nStored conformer ID on the reference molecule."},
    {"rmsd", TARVEX_NOARGS(conformer_rmsd_value), "rmsd($self)\n--\n\n" TARVEX_RMSD_DOC},
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kConformerRmsdSlots[] = {{Py_tp_repr, TARVEX_SLOT(conformer_rmsd_repr)}, {0, nullptr}};
const ClassDescription kConformerRmsdClass = value_class<align::ConformerRmsd>(
    "ConformerRmsd", "RMSD in angstroms for one probe/reference conformer-ID pair.",
    {.methods = kConformerRmsdMethods, .slots = kConformerRmsdSlots});

// The values keep the order of the report. They come as bare floats without conformer IDs, so the
// position is the only link from a value to its conformer.
PyObject* report_rmsds(PyObject* self, PyObject*) {
  return float_list_object(instance_value<ops::ConformerAlignmentReport>(self).rmsds).release();
}
// Prints the number of values, not the values: a report on three conformers reads
// ConformerAlignmentReport(rmsds=3).
PyObject* report_repr(PyObject* self) {
  const std::string text = "ConformerAlignmentReport(rmsds=" +
                           std::to_string(instance_value<ops::ConformerAlignmentReport>(self).rmsds.size()) + ")";
  return to_python(std::string_view(text)).release();
}

PyMethodDef kReportMethods[] = {
    {"rmsds", TARVEX_NOARGS(report_rmsds),
     "rmsds($self)\n--\n\nPer-conformer RMSD values in the reported conformer order."},
    {nullptr, nullptr, 0, nullptr},
};
PyType_Slot kReportSlots[] = {{Py_tp_repr, TARVEX_SLOT(report_repr)}, {0, nullptr}};
const ClassDescription kReportClass = value_class<ops::ConformerAlignmentReport>(
    "ConformerAlignmentReport", "Molecule/conformer alignment report with ordered RMSD values.",
    {.methods = kReportMethods, .slots = kReportSlots});

// ---- options from parameter objects ---------------------------------------------------

std::optional<std::vector<double>> nonempty(const std::optional<std::vector<double>>& weights) {
  // An empty list is taken as "no weights". Without this, weights=[] would be compared with the
  // number of pairs and fail as a count of 0.
  if (weights && !weights->empty()) return weights;
  return std::nullopt;
}

// Weights without a map are counted against the probe's atoms: the map the
// first substructure match supplies later has one pair per probe atom.
std::expected<align::AlignmentParameters, errors::AlignmentError> alignment_options_from_parameters(
    const AlignmentParametersRecord& record, std::uint64_t probe_atoms) {
  // Builds the options for the three methods that fit one map. Only the weight count is checked
  // here; conformer IDs and atom indices pass through unexamined. The caller chooses how an error
  // is raised, which is why it is returned and not set as a Python exception.
  align::AlignmentParameters options;
  // An empty map counts as no map, so the alignment determines one itself. This has to be settled
  // before the weights are checked, because the expected count depends on it.
  if (record.atom_map && !record.atom_map->empty()) options.atom_map = *record.atom_map;
  options.weights = nonempty(record.weights);
  if (options.weights) {
    // With a map of 3 pairs and 5 weights this reports a mismatch of 3 expected and 5 given.
    // Without a map, a probe of 9 atoms needs exactly 9 weights.
    const std::uint64_t expected = options.atom_map ? options.atom_map->size() : probe_atoms;
    if (options.weights->size() != expected) {
      return std::unexpected(errors::AlignmentError(
          errors::AlignmentError::WeightCountMismatch{expected, options.weights->size()}));
    }
  }
  options.probe_conformer_id = record.probe_conformer_id;
  options.reference_conformer_id = record.reference_conformer_id;
  options.max_iterations = record.max_iterations;
  options.reflect = record.reflect;
  return options;
}

// The library options tell "no candidates given" by an absent value, whereas the record uses an
// empty vector. The result is therefore either absent or holds at least one map, which lets
// copy_best_alignment_params call front().
std::optional<std::vector<AtomPairs>> maps_or_none(const std::vector<AtomPairs>& maps) {
  if (maps.empty()) return std::nullopt;
  return maps;
}

// The weights are compared with the first candidate map only; every map is
// checked again when it is fitted.
std::expected<align::BestAlignmentParameters, errors::AlignmentError> copy_best_alignment_params(
    const BestAlignmentParametersRecord& record) {
  // Needs no molecule, so best_alignment_entry can run it, and report a wrong weight count, before
  // borrowing either one.
  align::BestAlignmentParameters options;
  options.atom_maps = maps_or_none(record.atom_maps);
  options.weights = nonempty(record.weights);
  // With candidate maps of 4 and 6 pairs, 4 weights pass this test and the second map is left to
  // the later check. With atom_maps=[[]] any weights fail, as the first map has 0 pairs. Weights
  // given without maps are not counted here.
  if (options.atom_maps && options.weights && options.weights->size() != options.atom_maps->front().size()) {
    return std::unexpected(errors::AlignmentError(errors::AlignmentError::WeightCountMismatch{
        options.atom_maps->front().size(), options.weights->size()}));
  }
  options.probe_conformer_id = record.probe_conformer_id;
  options.reference_conformer_id = record.reference_conformer_id;
  options.max_iterations = record.max_iterations;
  // The conversion keeps non-negative values as they are and wraps negative ones modulo 2^32, so
  // -1 arrives as 4294967295.
  options.max_matches = static_cast<std::uint32_t>(record.max_matches);
  options.num_threads = record.num_threads;
  options.reflect = record.reflect;
  options.symmetrize_conjugated_terminal_groups = record.symmetrize_conjugated_terminal_groups;
  options.ignore_hydrogens = record.ignore_hydrogens;
  return options;
}

// Cannot fail and so returns plain options: the weight count is not compared with the maps at this
// point, and errors about the input come from the RMSD call itself.
align::CoordinateRmsdParameters copy_coordinate_rmsd_params(const CoordinateRmsdParametersRecord& record) {
  align::CoordinateRmsdParameters options;
  options.atom_maps = maps_or_none(record.atom_maps);
  options.weights = nonempty(record.weights);
  options.probe_conformer_id = record.probe_conformer_id;
  options.reference_conformer_id = record.reference_conformer_id;
  options.max_matches = static_cast<std::uint32_t>(record.max_matches);
  options.symmetrize_conjugated_terminal_groups = record.symmetrize_conjugated_terminal_groups;
  return options;
}

// Like copy_coordinate_rmsd_params this only converts. num_threads is handed on unchanged, zero
// and negative values included.
align::AllConformerRmsdParameters copy_all_conformer_params(const AllConformerRmsdParametersRecord& record) {
  align::AllConformerRmsdParameters options;
  options.atom_maps = maps_or_none(record.atom_maps);
  options.weights = nonempty(record.weights);
  options.max_matches = static_cast<std::uint32_t>(record.max_matches);
  options.symmetrize_conjugated_terminal_groups = record.symmetrize_conjugated_terminal_groups;
  options.ignore_hydrogens = record.ignore_hydrogens;
  options.num_threads = record.num_threads;
  return options;
}

// An id beyond the signed 32-bit range names no stored conformer; it is
// carried as the largest such id, which the lookup then fails to find.
ops::ConformerAlignmentParameters copy_conformer_alignment_params(const ConformerAlignmentParametersRecord& record) {
  // Atom indices and conformer IDs keep the difference between None and an empty list, whereas
  // empty weights become "not given". The weight count is not examined here.
  ops::ConformerAlignmentParameters options;
  options.atom_indices = record.atom_indices;
  if (record.conformer_ids) {
    std::vector<std::int32_t> ids;
    ids.reserve(record.conformer_ids->size());
    for (const std::uint64_t id : *record.conformer_ids) {
      // An id of 5000000000 becomes 2147483647, while 7 stays 7. The minimum is taken in 64 bits
      // before the cast; casting first would wrap a large id round to some other number that might
      // name a real conformer.
      ids.push_back(static_cast<std::int32_t>(std::min<std::uint64_t>(id, std::numeric_limits<std::int32_t>::max())));
    }
    options.conformer_ids = std::move(ids);
  }
  options.weights = nonempty(record.weights);
  options.max_iterations = record.max_iterations;
  options.reflect = record.reflect;
  return options;
}

// ---- the Molecule methods ------------------------------------------------------------

const char* const kReferenceParamsNames[] = {"reference", "params"};
const char* const kParamsNames[] = {"params"};

// The bound (reference, params) of a method; params stays null when None
// or omitted is allowed and given.
struct ReferenceCall {
  // Both pointers are borrowed from the caller's arguments, which stay alive for the duration of
  // the call, so nothing has to be released.
  PyObject* reference = nullptr;
  PyObject* params = nullptr;
};

// Binds the arguments of every method that takes a reference molecule. params_required is true for
// the *_with_params variants; nullopt means that a Python exception is set.
std::optional<ReferenceCall> bind_reference_call(const char* function, bool params_required, PyObject* const* args,
                                                 Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[2] = {};
  if (!bind_arguments({function, kReferenceParamsNames, 2, params_required ? 2u : 1u}, args, nargs, kwnames, given)) {
    return std::nullopt;
  }
  // The reference is checked before params is looked at, so a call with both arguments wrong
  // reports the reference.
  if (downcast_argument(given[0], molecule_cell(), "reference") == nullptr) return std::nullopt;
  // Folding None into null lets params_record treat "omitted" and "None" alike. When params is
  // required, None is left as it is and goes on to the binding's own argument check.
  if (given[1] == Py_None && !params_required) given[1] = nullptr;
  return ReferenceCall{given[0], given[1]};
}

// The result has two levels: nullopt means a failed call with an exception set, while a present
// but null pointer means that no params were given. Callers test the optional first and then pass
// on the pointer, null or not.
std::optional<PyObject*> bind_params_call(const char* function, bool params_required, PyObject* const* args,
                                          Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({function, kParamsNames, 1, params_required ? 1u : 0u}, args, nargs, kwnames, given)) {
    return std::nullopt;
  }
  if (given[0] == Py_None && !params_required) given[0] = nullptr;
  return given[0];
}

template <class Binding>
std::optional<typename Binding::R> params_record(PyObject* object) {
  // With no object the record's own initialisers supply the values, so a call without params
  // behaves like one given a parameter object built without arguments.
  if (object == nullptr) return typename Binding::R{};
  return Binding::read_argument(object, "params");
}

// Returns null so that an entry can raise and leave in one statement.
PyObject* raise_alignment(const errors::AlignmentError& error) {
  raise_library_error(error);
  return nullptr;
}

Ref result_object(align::AlignmentResult result) { return create_object(alignment_result_cell(), std::move(result)); }

// Runs `query(probe, reference)` on shared borrows of both molecules.
template <class Query>
PyObject* with_both(PyObject* self, PyObject* reference, const Query& query) {
  // Both borrows last until the query has returned, including the time it takes to build the
  // Python result. They are both shared, so a molecule may be compared with itself.
  SharedBorrow probe_borrow(self, molecule_cell().description());
  if (!probe_borrow.ok()) return nullptr;
  SharedBorrow reference_borrow(reference, molecule_cell().description());
  if (!reference_borrow.ok()) return nullptr;
  return query(molecule_value(self), molecule_value(reference));
}

// The Required flag decides two things: whether params may be left out, and the method name shown
// in argument errors. After binding, both variants follow the same path.
template <bool Required>
PyObject* alignment_transform_to_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_reference_call(Required ? "Molecule.alignment_transform_to_with_params"
                                           : "Molecule.alignment_transform_to",
                                  Required, args, nargs, kwnames);
  if (!call) return nullptr;
  auto record = params_record<AlignmentParametersBinding>(call->params);
  if (!record) return nullptr;
  return with_both(self, call->reference, [&](const ops::Molecule& probe, const ops::Molecule& reference) -> PyObject* {
    // The options are built inside the borrow because weights without a map are counted against
    // the probe's atoms, which may only be read here.
    auto options = alignment_options_from_parameters(*record, probe.topology().atoms.size());
    if (!options) return raise_alignment(options.error());
    auto result = align::align_molecule_to_reference(ops::alignment_view(probe), ops::alignment_view(reference), *options);
    if (!result) return raise_alignment(result.error());
    return result_object(std::move(*result)).release();
  });
}

// Serves four Python methods. RmsdOnly changes the name and the returned object, not the work:
// best_rmsd_to runs the same search as best_alignment_to and then discards the map and the
// transform.
template <bool Required, bool RmsdOnly>
PyObject* best_alignment_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const char* name = RmsdOnly ? (Required ? "Molecule.best_rmsd_to_with_params" : "Molecule.best_rmsd_to")
                              : (Required ? "Molecule.best_alignment_to_with_params" : "Molecule.best_alignment_to");
  auto call = bind_reference_call(name, Required, args, nargs, kwnames);
  if (!call) return nullptr;
  auto record = params_record<BestAlignmentParametersBinding>(call->params);
  if (!record) return nullptr;
  auto options = copy_best_alignment_params(*record);
  if (!options) return raise_alignment(options.error());
  return with_both(self, call->reference, [&](const ops::Molecule& probe, const ops::Molecule& reference) -> PyObject* {
    // The watch has to exist before the search starts and be asked after it ends, so it must
    // enclose the library call.
    const InterruptWatch watch;
    auto result =
        align::best_alignment_to_reference(ops::alignment_view(probe), ops::alignment_view(reference), *options);
    // Asked before the result is looked at: a search cut short may still return a value or an
    // error, and neither may take the place of the KeyboardInterrupt.
    if (watch.interrupted()) return nullptr;
    if (!result) return raise_alignment(result.error());
    if constexpr (RmsdOnly) {
      return to_python(result->rmsd).release();
    } else {
      return result_object(std::move(*result)).release();
    }
  });
}

// Follows best_alignment_entry, but its options cannot fail to build, so a wrong weight count
// shows up only as an error from coordinate_rmsd, raised after the interrupt check.
template <bool Required>
PyObject* coordinate_rmsd_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_reference_call(Required ? "Molecule.coordinate_rmsd_to_with_params" : "Molecule.coordinate_rmsd_to",
                                  Required, args, nargs, kwnames);
  if (!call) return nullptr;
  auto record = params_record<CoordinateRmsdParametersBinding>(call->params);
  if (!record) return nullptr;
  const align::CoordinateRmsdParameters options = copy_coordinate_rmsd_params(*record);
  return with_both(self, call->reference, [&](const ops::Molecule& probe, const ops::Molecule& reference) -> PyObject* {
    const InterruptWatch watch;
    auto rmsd = align::coordinate_rmsd(ops::alignment_view(probe), ops::alignment_view(reference), options);
    if (watch.interrupted()) return nullptr;
    if (!rmsd) return raise_alignment(rmsd.error());
    return to_python(*rmsd).release();
  });
}

// Works on the conformers of a single molecule, so one shared borrow is enough. It covers the
// computation and also the building of the list.
template <bool Required>
PyObject* all_conformer_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto params = bind_params_call(
      Required ? "Molecule.all_conformer_best_rmsds_with_params" : "Molecule.all_conformer_best_rmsds", Required, args,
      nargs, kwnames);
  if (!params) return nullptr;
  auto record = params_record<AllConformerRmsdParametersBinding>(*params);
  if (!record) return nullptr;
  const align::AllConformerRmsdParameters options = copy_all_conformer_params(*record);
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  const InterruptWatch watch;
  auto rmsds = align::all_conformer_best_rmsds(ops::alignment_view(molecule_value(self)), options);
  if (watch.interrupted()) return nullptr;
  if (!rmsds) return raise_alignment(rmsds.error());
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(rmsds->size())));
  if (!list) return nullptr;
  // One ConformerRmsd object per entry, in the order the library returned them. A failure part way
  // drops the list together with the objects already placed in it.
  for (std::size_t i = 0; i < rmsds->size(); ++i) {
    Ref item = create_object(conformer_rmsd_cell(), (*rmsds)[i]);
    if (!item) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list.release();
}

// Used for errors found while building the options, before the operation starts. Wrapping them
// gives Python the same exception type as an error from inside the operation, so callers need only
// one except clause.
PyObject* raise_as_operation(errors::AlignmentError error) {
  return raise_operation_error(ops::OperationError(ops::OperationError::Alignment{std::move(error)}));
}

// Leaves both inputs as they are and returns a tuple of the new molecule and the AlignmentResult.
// Shared borrows suffice because the operation yields a separate molecule.
template <bool Required>
PyObject* with_alignment_to_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_reference_call(Required ? "Molecule.with_alignment_to_with_params" : "Molecule.with_alignment_to",
                                  Required, args, nargs, kwnames);
  if (!call) return nullptr;
  auto record = params_record<AlignmentParametersBinding>(call->params);
  if (!record) return nullptr;
  return with_both(self, call->reference, [&](const ops::Molecule& probe, const ops::Molecule& reference) -> PyObject* {
    auto options = alignment_options_from_parameters(*record, probe.topology().atoms.size());
    if (!options) return raise_as_operation(std::move(options.error()));
    auto done = ops::with_alignment_to_op(probe, reference, *options);
    if (!done) return raise_operation_error(done.error());
    Ref molecule = molecule_object(std::move(done->first));
    if (!molecule) return nullptr;
    Ref result = result_object(std::move(done->second));
    if (!result) return nullptr;
    // PyTuple_Pack takes references of its own, so the two Refs keep and later drop theirs.
    // Calling release() here, as is done for list slots, would leak both objects.
    return PyTuple_Pack(2, molecule.get(), result.get());
  });
}

// The reference is copied before the probe is borrowed for change, so the
// probe itself may serve as its own former state.
template <bool Required>
PyObject* align_to_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_reference_call(Required ? "Molecule.align_to_with_params_" : "Molecule.align_to_", Required, args,
                                  nargs, kwnames);
  if (!call) return nullptr;
  auto record = params_record<AlignmentParametersBinding>(call->params);
  if (!record) return nullptr;
  // Declared outside the block and filled inside it, so that the copy outlives the shared borrow.
  // An optional avoids needing a default molecule before the borrow has succeeded.
  std::optional<ops::Molecule> reference;
  {
    SharedBorrow borrow(call->reference, molecule_cell().description());
    if (!borrow.ok()) return nullptr;
    reference = molecule_value(call->reference);
  }
  // For mol.align_to_(mol) this asks for exclusive access to the very object just read, which
  // works only because the shared borrow ended with the block above.
  ExclusiveBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto options = alignment_options_from_parameters(*record, molecule_value(self).topology().atoms.size());
  // A wrong weight count leaves here before the operation is called, so the molecule has not been
  // changed.
  if (!options) return raise_as_operation(std::move(options.error()));
  auto done = ops::align_to_in_place_op(molecule_value(self), *reference, *options);
  if (!done) return raise_operation_error(done.error());
  return result_object(std::move(*done)).release();
}

// Needs no second molecule, since the conformers are aligned with each other. The new molecule
// comes first in the returned tuple and the report second, as in with_alignment_to.
template <bool Required>
PyObject* with_aligned_conformers_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto params = bind_params_call(
      Required ? "Molecule.with_aligned_conformers_with_params" : "Molecule.with_aligned_conformers", Required, args,
      nargs, kwnames);
  if (!params) return nullptr;
  auto record = params_record<ConformerAlignmentParametersBinding>(*params);
  if (!record) return nullptr;
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto done = ops::with_aligned_conformers_op(molecule_value(self), copy_conformer_alignment_params(*record));
  if (!done) return raise_operation_error(done.error());
  Ref molecule = molecule_object(std::move(done->first));
  if (!molecule) return nullptr;
  Ref report = create_object(conformer_alignment_report_cell(), std::move(done->second));
  if (!report) return nullptr;
  return PyTuple_Pack(2, molecule.get(), report.get());
}

// In-place form of with_aligned_conformers_entry: it takes the exclusive borrow at once, as there
// is no other molecule to copy first, and returns the report alone because the caller already
// holds the changed molecule.
template <bool Required>
PyObject* align_conformers_entry(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto params = bind_params_call(Required ? "Molecule.align_conformers_with_params_" : "Molecule.align_conformers_",
                                 Required, args, nargs, kwnames);
  if (!params) return nullptr;
  auto record = params_record<ConformerAlignmentParametersBinding>(*params);
  if (!record) return nullptr;
  ExclusiveBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto done = ops::align_conformers_in_place_op(molecule_value(self), copy_conformer_alignment_params(*record));
  if (!done) return raise_operation_error(done.error());
  return create_object(conformer_alignment_report_cell(), std::move(*done)).release();
}

// Begins with a space because it is joined directly to the full stop of the sentence before it.
#define TARVEX_CONFIG_TEXT " Uses the supplied configuration object."
#define TARVEX_TRANSFORM_TEXT \
  "Return an alignment result containing RMSD and the transform for the supplied atom correspondence; do not move either molecule."
#define TARVEX_BEST_ALIGNMENT_TEXT \
  "Return the best fitted alignment RMSD and transform across the allowed atom correspondences; leave the molecules unchanged."
#define TARVEX_BEST_RMSD_TEXT \
  "Return the smallest fitted RMSD to the reference over the allowed atom mappings, in angstroms; leave both molecules unchanged."
#define TARVEX_COORDINATE_RMSD_TEXT "Return coordinate RMSD to the reference without fitting or modifying either molecule."
#define TARVEX_ALL_CONFORMER_TEXT \
  "Return best RMSDs for the stored conformer pairs using the configured mapping/symmetry policy."
#define TARVEX_WITH_ALIGNMENT_TEXT \
  "Apply to a new molecule and return the result: align the selected conformer to the reference molecule. The source molecule is unchanged."
#define TARVEX_ALIGN_TO_TEXT \
  "In place, align the selected conformer to the reference molecule. Copy-on-write isolates other molecule values; errors do not commit partial changes."
#define TARVEX_WITH_ALIGNED_TEXT \
  "Apply to a new molecule and return the result: align the selected stored conformers to a reference conformer. The source molecule is unchanged."
#define TARVEX_ALIGN_CONFORMERS_TEXT \
  "In place, align the selected stored conformers to a reference conformer. Copy-on-write isolates other molecule values; errors do not commit partial changes."

// Each operation has two rows, one per value of Required, and a trailing underscore in the name
// marks the forms that change the molecule in place. The names are repeated in the entry functions
// for argument errors and must agree with them. Unlike the other method tables this one has no
// null row at the end: it is handed out as a span that carries its length, and a null row would
// count as a method.
const PyMethodDef kAlignmentMoleculeMethods[] = {
    {"alignment_transform_to", TARVEX_FASTCALL(alignment_transform_to_entry<false>),
     "alignment_transform_to($self, reference, params=None)\n--\n\n" TARVEX_TRANSFORM_TEXT
     "\nUse with_alignment_to or align_to_ to apply the transform to the probe's coordinates."},
    {"alignment_transform_to_with_params", TARVEX_FASTCALL(alignment_transform_to_entry<true>),
     "alignment_transform_to_with_params($self, reference, params)\n--\n\n" TARVEX_TRANSFORM_TEXT TARVEX_CONFIG_TEXT},
    {"best_alignment_to", TARVEX_FASTCALL(best_alignment_entry<false, false>),
     "best_alignment_to($self, reference, params=None)\n--\n\n" TARVEX_BEST_ALIGNMENT_TEXT},
    {"best_alignment_to_with_params", TARVEX_FASTCALL(best_alignment_entry<true, false>),
     "best_alignment_to_with_params($self, reference, params)\n--\n\n" TARVEX_BEST_ALIGNMENT_TEXT TARVEX_CONFIG_TEXT},
    {"best_rmsd_to", TARVEX_FASTCALL(best_alignment_entry<false, true>),
     "best_rmsd_to($self, reference, params=None)\n--\n\n" TARVEX_BEST_RMSD_TEXT
     "\nReturn the best aligned RMSD without changing either molecule's coordinates."},
    {"best_rmsd_to_with_params", TARVEX_FASTCALL(best_alignment_entry<true, true>),
     "best_rmsd_to_with_params($self, reference, params)\n--\n\n" TARVEX_BEST_RMSD_TEXT TARVEX_CONFIG_TEXT},
    {"coordinate_rmsd_to", TARVEX_FASTCALL(coordinate_rmsd_entry<false>),
     "coordinate_rmsd_to($self, reference, params=None)\n--\n\n" TARVEX_COORDINATE_RMSD_TEXT
     "\nMeasure RMSD in the existing coordinate frame without alignment or mutation."},
    {"coordinate_rmsd_to_with_params", TARVEX_FASTCALL(coordinate_rmsd_entry<true>),
     "coordinate_rmsd_to_with_params($self, reference, params)\n--\n\n" TARVEX_COORDINATE_RMSD_TEXT TARVEX_CONFIG_TEXT},
    {"all_conformer_best_rmsds", TARVEX_FASTCALL(all_conformer_entry<false>),
     "all_conformer_best_rmsds($self, params=None)\n--\n\n" TARVEX_ALL_CONFORMER_TEXT
     "\nReturn best RMSD values for every ordered triangular conformer pair without mutation."},
    {"all_conformer_best_rmsds_with_params", TARVEX_FASTCALL(all_conformer_entry<true>),
     "all_conformer_best_rmsds_with_params($self, params)\n--\n\n" TARVEX_ALL_CONFORMER_TEXT TARVEX_CONFIG_TEXT},
    {"with_alignment_to", TARVEX_FASTCALL(with_alignment_to_entry<false>),
     "with_alignment_to($self, reference, params=None)\n--\n\n" TARVEX_WITH_ALIGNMENT_TEXT},
    {"with_alignment_to_with_params", TARVEX_FASTCALL(with_alignment_to_entry<true>),
     "with_alignment_to_with_params($self, reference, params)\n--\n\n" TARVEX_WITH_ALIGNMENT_TEXT},
    {"align_to_", TARVEX_FASTCALL(align_to_entry<false>),
     "align_to_($self, reference, params=None)\n--\n\n" TARVEX_ALIGN_TO_TEXT},
    {"align_to_with_params_", TARVEX_FASTCALL(align_to_entry<true>),
     "align_to_with_params_($self, reference, params)\n--\n\n" TARVEX_ALIGN_TO_TEXT},
    {"with_aligned_conformers", TARVEX_FASTCALL(with_aligned_conformers_entry<false>),
     "with_aligned_conformers($self, params=None)\n--\n\n" TARVEX_WITH_ALIGNED_TEXT},
    {"with_aligned_conformers_with_params", TARVEX_FASTCALL(with_aligned_conformers_entry<true>),
     "with_aligned_conformers_with_params($self, params)\n--\n\n" TARVEX_WITH_ALIGNED_TEXT},
    {"align_conformers_", TARVEX_FASTCALL(align_conformers_entry<false>),
     "align_conformers_($self, params=None)\n--\n\n" TARVEX_ALIGN_CONFORMERS_TEXT},
    {"align_conformers_with_params_", TARVEX_FASTCALL(align_conformers_entry<true>),
     "align_conformers_with_params_($self, params)\n--\n\n" TARVEX_ALIGN_CONFORMERS_TEXT},
};

}  // namespace

// The cell is a function static, so it is built on the first call and every caller shares the same
// one. That gives AlignmentAtomMap a single type, on which the downcast in to_atom_pairs depends.
ClassTypeCell& alignment_atom_map_cell() {
  static ClassTypeCell cell(kAtomMapClass);
  return cell;
}
// The parameter classes keep their cells in their bindings, so these functions only forward to
// them; the result classes below hold theirs in the same way as AlignmentAtomMap.
ClassTypeCell& alignment_parameters_cell() { return AlignmentParametersBinding::cell(); }
ClassTypeCell& best_alignment_parameters_cell() { return BestAlignmentParametersBinding::cell(); }
ClassTypeCell& coordinate_rmsd_parameters_cell() { return CoordinateRmsdParametersBinding::cell(); }
ClassTypeCell& all_conformer_rmsd_parameters_cell() { return AllConformerRmsdParametersBinding::cell(); }
ClassTypeCell& conformer_alignment_parameters_cell() { return ConformerAlignmentParametersBinding::cell(); }
ClassTypeCell& alignment_transform_cell() {
  static ClassTypeCell cell(kTransformClass);
  return cell;
}
ClassTypeCell& alignment_result_cell() {
  static ClassTypeCell cell(kResultClass);
  return cell;
}
ClassTypeCell& conformer_rmsd_cell() {
  static ClassTypeCell cell(kConformerRmsdClass);
  return cell;
}
ClassTypeCell& conformer_alignment_report_cell() {
  static ClassTypeCell cell(kReportClass);
  return cell;
}

// The span points at the static table above, so it stays valid and nothing is copied. Its length
// comes from the array, so a new row is included without further change.
std::span<const PyMethodDef> molecule_alignment_methods() { return kAlignmentMoleculeMethods; }

}  // namespace tarvex::py

#undef TARVEX_ALIGN_CLOSING
#undef TARVEX_ALIGNMENT_SIGNATURE
#undef TARVEX_BEST_ALIGNMENT_SIGNATURE
#undef TARVEX_COORDINATE_RMSD_SIGNATURE
#undef TARVEX_ALL_CONFORMER_SIGNATURE
#undef TARVEX_CONFORMER_ALIGNMENT_SIGNATURE
#undef TARVEX_RMSD_DOC
#undef TARVEX_CONFIG_TEXT
#undef TARVEX_TRANSFORM_TEXT
#undef TARVEX_BEST_ALIGNMENT_TEXT
#undef TARVEX_BEST_RMSD_TEXT
#undef TARVEX_COORDINATE_RMSD_TEXT
#undef TARVEX_ALL_CONFORMER_TEXT
#undef TARVEX_WITH_ALIGNMENT_TEXT
#undef TARVEX_ALIGN_TO_TEXT
#undef TARVEX_WITH_ALIGNED_TEXT
#undef TARVEX_ALIGN_CONFORMERS_TEXT
