// MorganParams: the writable Morgan generator arguments, with their one-line
// description and their settings JSON text.
#include <string>
#include <string_view>

#include "python/src/exceptions/exceptions.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/fingerprints/morgan_classes.hpp"
#include "fingerprints/fingerprints.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

using fingerprints::MorganParams;

// None stands for the default bounds 1, 2, 4, 8.
bool store_count_bounds(PyObject* value, MorganParams& record) {
  if (value == Py_None) {
    // The default is read from a fresh record, so the numbers are kept in one place, the record's
    // own initialiser.
    record.count_bounds = MorganParams{}.count_bounds;
    return true;
  }
  // The whole value is converted before the record is touched. If a later item is bad, as in [1,
  // 2, "x"], the function returns false and the previous bounds stay, as the class documentation
  // promises for invalid assignments.
  auto bounds = to_u32_list(value);
  if (!bounds) return false;
  record.count_bounds = std::move(*bounds);
  return true;
}

// The Python object is built from the stored numbers and not kept, so new bounds reach the record
// only by assignment through store_count_bounds.
Ref load_count_bounds(const MorganParams& record) { return u32_list_object(record.count_bounds); }

ClassTypeCell& morgan_params_class();

// Shared frame of the two text methods. The record is writable, so it is borrowed for as long as
// read runs; read must return a Ref, and an empty one becomes the null return of a pending
// exception.
template <class Read>
PyObject* read_record(PyObject* self, Read read) {
  SharedBorrow borrow(self, morgan_params_class().description());
  if (!borrow.ok()) return nullptr;
  return read(parameter_record<MorganParams>(self)).release();
}

PyObject* morgan_params_info_string(PyObject* self, PyObject*) {
  return read_record(self, [](const MorganParams& p) {
    // A string returned by value lives until the end of this full expression, so the view is still
    // valid inside to_python. Keeping the view in a variable first would leave it dangling.
    return to_python(std::string_view(fingerprints::morgan_params_info(p)));
  });
}

PyObject* morgan_params_to_json(PyObject* self, PyObject*) {
  return read_record(self, [](const MorganParams& p) {
    return to_python(std::string_view(fingerprints::morgan_params_to_json(p)));
  });
}

// self is only read: the engine function returns an updated record, which goes into a new object,
// so a failure at any step leaves the original settings as they were.
PyObject* with_json(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"json"};
  PyObject* given[1] = {};
  if (!bind_arguments({"MorganParams.with_json", kNames, 1, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  SharedBorrow borrow(self, morgan_params_class().description());
  if (!borrow.ok()) return nullptr;
  // Two kinds of failure are kept apart. An argument that yields no text is reported against the
  // name json here, while text that the settings code rejects is raised below as a library error.
  auto text = settings_json_text(given[0]);
  if (!text) {
    note_argument("json");
    return nullptr;
  }
  auto updated = fingerprints::morgan_params_with_json(parameter_record<MorganParams>(self), *text);
  if (!updated) {
    raise_library_error(updated.error());
    return nullptr;
  }
  return create_object(morgan_params_class(), std::move(*updated)).release();
}

PyMethodDef kMorganParamsMethods[] = {
    {"info_string", TARVEX_NOARGS(morgan_params_info_string),
     "info_string($self)\n--\n\nReturn a readable description of the generator settings."},
    {"to_json", TARVEX_NOARGS(morgan_params_to_json),
     "to_json($self)\n--\n\nReturn a JSON string containing this configuration."},
    {"with_json", TARVEX_FASTCALL(with_json),
     "with_json($self, json)\n--\n\nReturn an independent configuration updated from the "
     "supplied JSON text; invalid JSON/options raise an error."},
    {nullptr, nullptr, 0, nullptr},
};

// This is what ParameterClassBinding needs to know about the class: the record type and one
// declaration listing its fields, documentation and methods.
struct MorganParamsSpec {
  using Record = MorganParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Static because the declaration below is built from this table and outlives the first call.
    // The helper-made rows name a record member directly; count_bounds gives its own store and
    // load functions because None has to be turned into the default list.
    static const ParameterField<Record> fields[] = {
        u32_field<R, &R::radius>("radius", "Morgan environment radius, measured in graph bonds."),
        flag_field<R, &R::include_chirality>(
            "include_chirality",
            "Whether stereochemical information contributes to fingerprint features."),
        flag_field<R, &R::use_bond_types>("use_bond_types",
                                          "Whether bond types contribute to fingerprint invariants."),
        flag_field<R, &R::include_ring_membership>(
            "include_ring_membership",
            "Whether ring membership contributes to Morgan connectivity invariants."),
        flag_field<R, &R::only_nonzero_invariants>(
            "only_nonzero_invariants",
            "Whether atoms with zero invariants are excluded as environment centers."),
        flag_field<R, &R::include_redundant_environments>(
            "include_redundant_environments", "Whether redundant Morgan environments are retained."),
        u32_field<R, &R::fp_size>("fp_size", "Number of bins/bits in the folded fingerprint."),
        flag_field<R, &R::count_simulation>(
            "count_simulation", "Whether occurrence counts are represented using threshold bits."),
        {"count_bounds", "Occurrence-count thresholds used by count simulation.",
         &store_count_bounds, &load_count_bounds},
        u32_field<R, &R::bits_per_feature>("bits_per_feature",
                                        "Number of hashed bit positions generated per feature."),
    };
    // The defaults in this signature are documentation text; the field rows carry no default
    // values. When a default in the record changes, this text must be changed with it.
    // count_bounds=None is accurate because store_count_bounds maps None to the default list.
    static const ParameterClass<Record> declaration{
        "MorganParams",
        "MorganParams(*, radius=3, include_chirality=False, use_bond_types=True, "
        "include_ring_membership=True, only_nonzero_invariants=False, "
        "include_redundant_environments=False, fp_size=2048, count_simulation=False, "
        "count_bounds=None, bits_per_feature=1)\n--\n\nWritable configuration for Morgan "
        "fingerprint generation.\n\nSet fields in the constructor or assign them afterward. "
        "Omitted values use the\ndocumented constructor defaults; invalid assignments leave the "
        "previous value unchanged.",
        fields,
        0,
        kMorganParamsMethods};
    return declaration;
  }
};

using MorganParamsBinding = ParameterClassBinding<MorganParamsSpec>;

// Defined only here because the binding needs the complete MorganParamsSpec, which lists methods
// that themselves use this cell; the forward declaration above breaks that circle.
ClassTypeCell& morgan_params_class() { return MorganParamsBinding::cell(); }

}  // namespace

ClassTypeCell& morgan_params_cell() { return morgan_params_class(); }

Ref morgan_params_object(fingerprints::MorganParams value) {
  return MorganParamsBinding::create(std::move(value));
}

// The record comes back by value, so later edits of the caller's MorganParams object do not change
// what was read.
std::optional<fingerprints::MorganParams> read_morgan_params_argument(PyObject* object,
                                                                      const char* argument) {
  return MorganParamsBinding::read_argument(object, argument);
}

}  // namespace tarvex::py
