// SdfRecord: one parsed SD record with its graph, its ordered data fields,
// its properties, its index in the source and the dimension the source
// declared.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "molfile/file_errors.hpp"
#include "molfile/molfile.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/model/property_values.hpp"
#include "python/src/model/substance_groups.hpp"
#include "python/src/molfile/molfile_binding.hpp"
#include "python/src/molfile/sdf_binding.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/molfile_op.hpp"
#include "python/src/registry/enum_like.hpp"
#include "python/src/machinery/method_table.hpp"

namespace tarvex::py {

using errors::SdfError;

// Chooses the SdfError case by comparing the variant's name as a string, so renaming that variant
// would silently turn query errors into plain Read errors. Every read error other than QueryRecord
// is wrapped whole in Read, which keeps its details.
SdfError sdf_error_of(const errors::MolfileReadError& error) {
  if (error.variant_name() == "QueryRecord") return SdfError::QueryRecord{};
  return SdfError::Read{error};
}

// Turns a parsed record into the value a Python SdfRecord holds, consuming the record. On success
// exactly one of molecule and query is set, and the accessors below choose their path by testing
// molecule alone. Only the molecule branch can fail; a query graph is moved across as it stands.
std::expected<SdfRecordValue, SdfError> record_value(molfile::ParsedSdfRecord&& record,
                                                      std::uint64_t index) {
  SdfRecordValue value;
  value.index = index;
  value.data_fields = std::move(record.data_fields);
  // Copied, not moved, because the record is handed on whole further down and the molecule is
  // built from it.
  value.properties = record.properties;
  if (auto* molecule = std::get_if<molfile::MolGraph>(&record.graph)) {
    // The dimension has to be read before the record is moved on the next line, since molecule
    // points into record.graph.
    value.dimension = molecule->coordinates.source_coordinate_dim;
    auto made = ops::molecule_from_sdf_record(std::move(record));
    if (!made) return std::unexpected(sdf_error_of(made.error()));
    value.molecule = std::make_shared<const ops::Molecule>(std::move(*made));
  } else {
    // std::get throws if the variant holds something else, so adding a third kind of graph would
    // need its own branch here.
    auto& query = std::get<model::QueryGraph>(record.graph);
    value.dimension = query.conformers.source_coordinate_dim;
    value.query = std::make_shared<const model::QueryGraph>(std::move(query));
  }
  return value;
}

namespace {

ClassTypeCell& record_cell();

// The reference points into the Python object, so it is valid only while self is alive. The cast
// relies on self being an SdfRecord instance, which holds for calls made through the method table.
const SdfRecordValue& value_of(PyObject* self) { return instance_value<SdfRecordValue>(self); }

// Sets the Python exception and returns null, so a method can raise and leave in a single return
// statement.
PyObject* raise_record_error(const tarvex::Error& error) {
  raise_library_error(error);
  return nullptr;
}


// Raw bytes decoded strictly: UnicodeDecodeError for bytes that are not UTF-8.
Ref decoded(std::string_view bytes) {
  // On failure the Ref is empty with the Python exception already set, so callers only need to
  // pass the null on. Zero bytes decode to an empty str, not to None.
  return Ref::steal(
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "strict"));
}

// Shared end of both constructors. Each stage can fail in its own way: a bad argument leaves the
// exception already set, while parse and conversion errors come back as values and are raised
// here.
PyObject* from_text(PyObject* given, const SdfReadRecord& params) {
  auto text = str_argument(given, "input");
  if (!text) return nullptr;
  auto parsed = molfile::parse_sdf_record(*text, parse_options(params));
  if (!parsed) return raise_record_error(sdf_error_of(parsed.error()));
  // A record parsed from a lone string has no position in a larger source, so its index is always
  // 0.
  auto value = record_value(std::move(*parsed), 0);
  if (!value) return raise_record_error(value.error());
  return sdf_record_object(std::move(*value)).release();
}

PyObject* from_sdf(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"input"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SdfRecord.from_sdf", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  return from_text(given, SdfReadRecord{});
}

PyObject* from_sdf_with_params(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
  static const char* const kNames[] = {"input", "params"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"SdfRecord.from_sdf_with_params", kNames, 2, 2}, args, nargs, kwnames,
                      given)) {
    return nullptr;
  }
  // An input that is not a str goes to from_text before params is looked at, so when both
  // arguments are wrong the complaint is about input. The default options passed here only fill
  // the parameter.
  if (!PyUnicode_Check(given[0])) return from_text(given[0], SdfReadRecord{});
  auto params = sdf_read_params_argument(given[1], "params");
  if (!params) return nullptr;
  return from_text(given[0], *params);
}

PyObject* record_index(PyObject* self, PyObject*) {
  return to_python(value_of(self).index).release();
}

// An absent name gives None, while a name that is present but empty gives an empty str. Decoding
// happens on access, so a title with invalid UTF-8 does not stop the record from being created,
// but raises here.
PyObject* record_title(PyObject* self, PyObject*) {
  const auto& name = value_of(self).properties.name;
  if (!name) Py_RETURN_NONE;
  return decoded(name->view()).release();
}

PyObject* record_molecule(PyObject* self, PyObject*) {
  const SdfRecordValue& value = value_of(self);
  if (!value.molecule) {
    // The two names are the kind that was asked for and the kind the record holds.
    return raise_record_error(SdfError(SdfError::WrongGraphKind{"molecule", "query_graph"}));
  }
  auto shared = value.molecule->share(false);
  // When share yields nothing, the Python object is made from the stored molecule directly, so the
  // call still returns a molecule.
  if (!shared) return molecule_object(*value.molecule).release();
  return molecule_object(std::move(*shared)).release();
}

PyObject* record_data_fields(PyObject* self, PyObject*) {
  const auto& fields = value_of(self).data_fields;
  // The list starts with null slots, which CPython tolerates on deallocation. An early return in
  // the loop therefore drops a half-filled list cleanly, and one undecodable name or value fails
  // the whole call.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(fields.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Ref name = decoded(fields[i].first);
    if (!name) return nullptr;
    Ref text = decoded(fields[i].second);
    if (!text) return nullptr;
    // The tuple takes its own references to both strings, so name and text can release theirs at
    // the end of each pass.
    PyObject* pair = PyTuple_Pack(2, name.get(), text.get());
    if (pair == nullptr) return nullptr;
    // PyList_SET_ITEM steals the reference to pair, so pair must not be released afterwards.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair);
  }
  return list.release();
}

PyObject* record_data_field(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  static const char* const kNames[] = {"name"};
  PyObject* given = nullptr;
  if (!bind_arguments({"SdfRecord.data_field", kNames, 1, 1}, args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  auto name = str_argument(given, "name");
  if (!name) return nullptr;
  // The first match wins: with fields (ID, 1) and (ID, 2), asking for ID returns "1". Names are
  // compared undecoded and only the matching value is decoded, so bad bytes in another field raise
  // in data_fields() but not here.
  for (const auto& [field, text] : value_of(self).data_fields) {
    if (field == *name) return decoded(text).release();
  }
  Py_RETURN_NONE;
}

PyObject* record_properties(PyObject* self, PyObject*) {
  return molecule_properties_object(value_of(self).properties).release();
}

// With no molecule, query is dereferenced without a test, which relies on record_value having set
// one of the two.
PyObject* record_substance_groups(PyObject* self, PyObject*) {
  const SdfRecordValue& value = value_of(self);
  return substance_group_list(value.molecule ? value.molecule->topology().substance_groups
                                             : value.query->substance_groups)
      .release();
}

PyObject* record_dimension(PyObject* self, PyObject*) {
  const auto& dimension = value_of(self).dimension;
  if (!dimension) Py_RETURN_NONE;
  // The enumerator's numeric value selects the Python member, so the C++ enum and the Python-side
  // members must keep matching numbering.
  return enum_member_object(EnumLike::CoordinateDimension, static_cast<std::size_t>(*dimension))
      .release();
}

// The record as writer text: a molecule as the molecule writes itself, a
// query graph through its concrete rows.
PyObject* write_record(PyObject* self, bool sdf, const molfile::MolBlockWriteParams& params) {
  const SdfRecordValue& value = value_of(self);
  // Starts as an empty success and is overwritten on every path below, so failures from conversion
  // and from writing meet in the single check at the end.
  std::expected<std::string, errors::MolWriteError> written;
  if (value.molecule) {
    written = sdf ? ops::molecule_to_sdf_record(*value.molecule, params)
                  : ops::molecule_to_mol_block(*value.molecule, params);
  } else {
    // A query graph has no molecule to write itself, so it is first converted to topology and
    // coordinates. The declared dimension is passed along because the graph is converted apart
    // from the record.
    auto input = molfile::query_record_to_write_input(*value.query, value.dimension);
    if (!input) {
      written = std::unexpected(std::move(input.error()));
    } else {
      // MolWriteSource holds bare pointers into input and value, so the write has to happen inside
      // this block, while input still exists.
      molfile::MolWriteSource source;
      source.topology = &input->topology;
      source.coordinates = &input->coordinates;
      source.properties = &value.properties;
      source.query = value.query.get();
      written = molfile::write_mol_block(source, params);
      // Fields are appended only after a successful write, because the block is moved out of
      // written. They come from properties.sdf_data_fields, not from the list that data_fields()
      // returns.
      if (written && sdf) {
        written = molfile::append_sd_data_fields(std::move(*written),
                                                 value.properties.sdf_data_fields);
      }
    }
  }
  auto checked = ops::checked_output(std::move(written), sdf ? "SDF" : "MOL");
  if (!checked) return raise_record_error(checked.error());
  return to_python(std::string_view(*checked)).release();
}

// Sdf is a template parameter because a method table entry is a plain function pointer with a
// fixed signature, leaving no room to pass the format at run time.
template <bool Sdf>
PyObject* record_to_plain(PyObject* self, PyObject*) {
  return write_record(self, Sdf, molfile::MolBlockWriteParams{});
}

// The error label is picked by the same flag as the format, so argument errors name the method the
// caller used.
template <bool Sdf>
PyObject* record_to_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
  static const char* const kNames[] = {"params"};
  PyObject* given = nullptr;
  if (!bind_arguments({Sdf ? "SdfRecord.to_sdf_with_params" : "SdfRecord.to_mol_with_params",
                       kNames, 1, 1},
                      args, nargs, kwnames, {&given, 1})) {
    return nullptr;
  }
  auto params = mol_block_write_params_argument(given, "params");
  if (!params) return nullptr;
  return write_record(self, Sdf, *params);
}

// The text before "--" in each docstring is what CPython exposes as the signature, so it must
// match the names in kNames. METH_STATIC entries receive no instance, which is why their first
// parameter is unnamed.
PyMethodDef kRecordMethods[] = {
    {"from_sdf", TARVEX_FASTCALL(from_sdf) | METH_STATIC,
     "from_sdf(input)\n--\n\nParse one SDF record, retaining a concrete or query graph plus "
     "ordered data fields; strict property-list count mismatches raise an error."},
    {"from_sdf_with_params", TARVEX_FASTCALL(from_sdf_with_params) | METH_STATIC,
     "from_sdf_with_params(input, params)\n--\n\nParse one SDF record, retaining a concrete or "
     "query graph plus ordered data fields; strict property-list count mismatches raise an "
     "error. Uses the supplied configuration object."},
    {"index", TARVEX_NOARGS(record_index),
     "index($self)\n--\n\nOriginal zero-based input record index; failed records retain their "
     "index."},
    {"title", TARVEX_NOARGS(record_title),
     "title($self)\n--\n\nTitle recorded in the source header."},
    {"molecule", TARVEX_NOARGS(record_molecule),
     "molecule($self)\n--\n\nReturn the concrete molecule when the record contains one; query "
     "records are not silently converted to concrete molecules."},
    {"data_fields", TARVEX_NOARGS(record_data_fields),
     "data_fields($self)\n--\n\nReturn ordered (name, value) string pairs from the SDF data "
     "section, preserving duplicate names."},
    {"data_field", TARVEX_FASTCALL(record_data_field),
     "data_field($self, name)\n--\n\nReturn the requested SDF field value if present; ordered "
     "duplicate fields remain available through data_fields()."},
    {"properties", TARVEX_NOARGS(record_properties),
     "properties($self)\n--\n\nReturn a detached snapshot of the stored properties."},
    {"substance_groups", TARVEX_NOARGS(record_substance_groups),
     "substance_groups($self)\n--\n\nSubstance-group annotations referencing graph atoms and "
     "bonds."},
    {"source_coordinate_dim", TARVEX_NOARGS(record_dimension),
     "source_coordinate_dim($self)\n--\n\nCoordinate dimensionality recorded by the source "
     "format, when present."},
    {"to_mol", TARVEX_NOARGS(record_to_plain<false>),
     "to_mol($self)\n--\n\nReturn a MOL text block using the selected writer options; does not "
     "write a file or install generated drawing coordinates on this object."},
    {"to_mol_with_params", TARVEX_FASTCALL(record_to_with_params<false>),
     "to_mol_with_params($self, params)\n--\n\nReturn a MOL text block using the selected writer "
     "options; does not write a file or install generated drawing coordinates on this object. "
     "Uses the supplied configuration object."},
    {"to_sdf", TARVEX_NOARGS(record_to_plain<true>),
     "to_sdf($self)\n--\n\nReturn an SDF text record using the selected writer options; does "
     "not write a file."},
    {"to_sdf_with_params", TARVEX_FASTCALL(record_to_with_params<true>),
     "to_sdf_with_params($self, params)\n--\n\nReturn an SDF text record using the selected "
     "writer options; does not write a file. Uses the supplied configuration object."},
    {nullptr, nullptr, 0, nullptr},
};

// Runs during static initialisation, so sdf_record_query_methods() must be usable that early. The
// last row of kRecordMethods is its null terminator and is left out of the copy: 15 rows give 14
// methods, then the query methods follow, then a fresh terminator.
const ClassDescription kRecord = [] {
  // The table is assembled once and lives as long as the type.
  auto* methods =
      new std::vector<PyMethodDef>(std::begin(kRecordMethods), std::end(kRecordMethods) - 1);
  for (const PyMethodDef& m : sdf_record_query_methods()) methods->push_back(m);
  methods->push_back({nullptr, nullptr, 0, nullptr});
  ClassItems declared;
  // The pointer is taken only after the last push_back, since growing the vector could move its
  // storage. CPython keeps pointing at these rows, so the vector is deliberately never freed.
  declared.methods = methods->data();
  return ClassDescription{"SdfRecord",
                          "tarvex",
                          "One SDF record with a concrete Molecule or QueryGraph and ordered data "
                          "fields.\n\nQuery predicates are retained. Data-field names may repeat; "
                          "their order and\nraw values are distinct from interpreted atom/bond "
                          "property lists.",
                          instance_layout<SdfRecordValue, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// The cell is built on the first call and reads kRecord, so that call must come after this file's
// own static initialisation.
ClassTypeCell& record_cell() {
  static ClassTypeCell cell(kRecord);
  return cell;
}

}  // namespace

ClassTypeCell& sdf_record_cell() { return record_cell(); }

// Takes the value by value and moves it into the new Python object, which then owns it. Callers
// should fill in every field first, as the instance is declared immutable.
Ref sdf_record_object(SdfRecordValue value) {
  return create_object(record_cell(), std::move(value));
}

}  // namespace tarvex::py
