// BatchParams, BatchQueryParams, BatchImageParams and BatchExportParams:
// plain records on the parameter-class machinery. The constructor converts
// and checks every field; an assignment rebuilds the object through it.
#include <string>
#include <utility>

#include "python/src/batch/batch_params.hpp"
#include "python/src/exceptions/exceptions_convert.hpp"
#include "python/src/machinery/module_support.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

// Turns Python values into four C++ settings records and back. Each field is served by a pair of
// functions: the store half converts a value into the record, or returns false with a Python error
// set, and the load half builds the Python value from the record. A spec per class gathers these
// pairs in a static declaration, from which ParameterClassBinding makes the class. The functions
// at the end of the file give other code the class cells and copies of the records. In the shared
// fields None is kept as an empty optional, so an unset setting stays distinct from an explicit
// one.
constexpr const char* kWritableClosing =
    "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
    "documented constructor defaults; invalid assignments leave the previous value unchanged.";

constexpr const char* kJobsDoc = "Worker count for batch execution; one selects sequential execution.";
constexpr const char* kProgressDoc = "Whether batch execution reports progress.";

// ---- shared field conversions ------------------------------------------------------------

template <class R>
bool store_jobs(PyObject* value, R& record) {
  if (value == Py_None) {
    record.n_jobs.reset();
    return true;
  }
  // Zero passes the conversion and is stored; jobs_not_zero, which the specs with this field
  // declare as their check, is what refuses it.
  auto count = to_u64(value);
  if (!count) return false;
  record.n_jobs = *count;
  return true;
}

template <class R>
Ref load_jobs(const R& record) {
  return record.n_jobs ? to_python(*record.n_jobs) : Ref::borrow(Py_None);
}

template <class R>
bool store_progress(PyObject* value, R& record) {
  if (value == Py_None) {
    record.progress_bar.reset();
    return true;
  }
  auto flag = to_flag(value);
  if (!flag) return false;
  record.progress_bar = *flag;
  return true;
}

// Three states survive the round trip: False means progress is explicitly off, None that the
// batch's own flag decides.
template <class R>
Ref load_progress(const R& record) {
  if (!record.progress_bar) return Ref::borrow(Py_None);
  return Ref::borrow(*record.progress_bar ? Py_True : Py_False);
}

template <class R>
bool store_errors(PyObject* value, R& record) {
  if (value == Py_None) {
    record.errors.reset();
    return true;
  }
  // The record is written only after the parse succeeds, so a refused mode leaves the old one in
  // place.
  auto mode = parse_batch_errors_mode(value);
  if (!mode) return false;
  record.errors = *mode;
  return true;
}

// The result can be null with an error set, since the enum member is looked up in Python rather
// than held here.
template <class R>
Ref load_errors(const R& record) {
  return record.errors ? batch_error_mode_member(*record.errors) : Ref::borrow(Py_None);
}

// Runs on a whole record rather than one value. An unset count passes, because the batch supplies
// it later; n_jobs=0 raises ValueError, and 1 is the smallest count let through.
template <class R>
bool jobs_not_zero(const R& record) {
  if (record.n_jobs && *record.n_jobs == 0) {
    PyErr_SetString(PyExc_ValueError, "n_jobs must be >= 1");
    return false;
  }
  return true;
}

// Instantiated per record type, so that one pair of converters serves every record with an n_jobs
// member and the name and help text stay the same across the classes.
template <class R>
constexpr ParameterField<R> jobs_field() {
  return {"n_jobs", kJobsDoc, &store_jobs<R>, &load_jobs<R>};
}

template <class R>
constexpr ParameterField<R> progress_field() {
  return {"progress_bar", kProgressDoc, &store_progress<R>, &load_progress<R>};
}

// The doc text is a parameter because the retained failures end up in different places: failed
// slots for BatchParams, the export report for BatchExportParams.
template <class R>
constexpr ParameterField<R> errors_field(const char* doc) {
  return {"errors", doc, &store_errors<R>, &load_errors<R>, false};
}

// Copies a str out as UTF-8; nothing means a Python error is set. No other type is converted, so
// bytes or a pathlib.Path is refused.
std::optional<std::string> text_of(PyObject* value) {
  if (!PyUnicode_Check(value)) {
    raise_type_mismatch(value, "str");
    return std::nullopt;
  }
  Py_ssize_t size = 0;
  // The buffer belongs to the str object, hence the copy below. Passing the size keeps embedded
  // NUL characters, and a lone surrogate fails here because it has no UTF-8 form.
  const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
  if (utf8 == nullptr) return std::nullopt;
  return std::string(utf8, static_cast<std::size_t>(size));
}

// The repr is the configuration layer's `_configuration_repr`, installed on
// the class at module start.
PyObject* configuration_repr(PyObject* self) {
  Ref shown = Ref::steal(PyObject_CallMethod(self, "_configuration_repr", nullptr));
  if (!shown) return nullptr;
  // A repr slot must return a str, and the method called is ordinary Python code that could return
  // anything.
  if (!PyUnicode_Check(shown.get())) {
    raise_type_mismatch(shown.get(), "str");
    return nullptr;
  }
  return shown.release();
}

PyType_Slot kReprSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(configuration_repr)},
    {0, nullptr},
};

// ---- BatchParams -------------------------------------------------------------------------

// Equal when the three settings are, unset matching only unset; anything
// else is left to the other operand.
PyObject* batch_params_compare(PyObject* self, PyObject* other, int op);

// The only one of the four specs with value equality, through batch_params_compare.
// BatchImageRecord also embeds this spec's record as its execution settings.
struct BatchParamsSpec {
  using Record = BatchParamsRecord;
  static const ParameterClass<Record>& declaration() {
    // Converted in this order: the worker count, the flag, then the mode.
    static const ParameterField<Record> fields[] = {
        jobs_field<Record>(),
        progress_field<Record>(),
        errors_field<Record>("BatchErrorMode controlling whether a failed input raises "
                             "immediately or remains as a failed slot."),
    };
    // Equality compares fields that can be reassigned, so a hash made from them could change while
    // the object sits in a dict or set. Instances are therefore unhashable.
    static PyType_Slot slots[] = {
        {Py_tp_richcompare, TARVEX_SLOT(batch_params_compare)},
        {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
        {Py_tp_repr, TARVEX_SLOT(configuration_repr)},
        {0, nullptr},
    };
    // The declaration keeps only the pointer from doc.c_str(), so the string has to be static and
    // initialised before it.
    static const std::string doc =
        std::string("BatchParams(*, errors=None, n_jobs=None, progress_bar=None)\n--\n\n"
                    "Writable configuration for batch execution and error retention.") +
        kWritableClosing;
    static const ParameterClass<Record> declaration = [] {
      ParameterClass<Record> d{"BatchParams", doc.c_str(), fields, 0};
      d.check = &jobs_not_zero<Record>;
      d.slots = slots;
      return d;
    }();
    return declaration;
  }
};
using BatchParamsBinding = ParameterClassBinding<BatchParamsSpec>;

PyObject* batch_params_compare(PyObject* self, PyObject* other, int op) {
  PyTypeObject* type = BatchParamsBinding::cell().get_or_create();
  if (type == nullptr) return nullptr;
  // Ordering operators and foreign types get NotImplemented, which lets Python try the other
  // operand and then fall back to its default.
  if ((op != Py_EQ && op != Py_NE) || !PyObject_TypeCheck(other, type)) {
    Py_RETURN_NOTIMPLEMENTED;
  }
  const ClassDescription& description = BatchParamsBinding::cell().description();
  // Both records stay borrowed until the comparison is done, so neither can be changed during it.
  SharedBorrow mine(self, description);
  if (!mine.ok()) return nullptr;
  SharedBorrow theirs(other, description);
  if (!theirs.ok()) {
    // NotImplemented must not be returned with an exception pending, so the failed borrow's error
    // is cleared first.
    PyErr_Clear();
    Py_RETURN_NOTIMPLEMENTED;
  }
  const bool equal =
      parameter_record<BatchParamsRecord>(self) == parameter_record<BatchParamsRecord>(other);
  // One expression serves both operators. For n_jobs=2 against n_jobs=4, equal is false: == gives
  // (false == true), so False, and != gives (false == false), so True.
  return Ref::borrow((equal == (op == Py_EQ)) ? Py_True : Py_False).release();
}

// ---- BatchQueryParams --------------------------------------------------------------------

bool store_callback(PyObject* value, BatchQueryRecord& record) {
  if (value == Py_None) {
    record.progress_callback = Ref{};
    return true;
  }
  if (PyCallable_Check(value) == 0) {
    PyErr_SetString(PyExc_TypeError, "progress_callback must be callable");
    return false;
  }
  // The record takes its own reference, so the callable lives at least as long as the setting.
  record.progress_callback = Ref::borrow(value);
  return true;
}

Ref load_callback(const BatchQueryRecord& record) {
  return record.progress_callback ? record.progress_callback : Ref::borrow(Py_None);
}

// Shows the callback to the garbage collector. A closure that refers back to its own
// BatchQueryParams forms a cycle, which could not be found without this visit. Py_VISIT skips a
// null reference and returns early when the visitor reports non-zero.
int visit_callback(const BatchQueryRecord& record, visitproc visit, void* arg) {
  Py_VISIT(record.progress_callback.get());
  return 0;
}

// Breaks such a cycle by giving up the reference; afterwards the field reads as None.
void drop_callback(BatchQueryRecord& record) { record.progress_callback = Ref{}; }

struct BatchQuerySpec {
  using Record = BatchQueryRecord;
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        jobs_field<Record>(),
        progress_field<Record>(),
        {"progress_callback",
         "One notification after every completed input row, including invalid rows.",
         &store_callback, &load_callback, false},
    };
    static const ParameterClass<Record> declaration = [] {
      ParameterClass<Record> d{
          "BatchQueryParams",
          "BatchQueryParams(*, n_jobs=None, progress_bar=None, progress_callback=None)\n--\n\n"
          "Runtime overrides for ordered read results; newly failed queries always raise.",
          fields, 0};
      d.check = &jobs_not_zero<Record>;
      // The visit and drop hooks belong together: the first lets the collector find a cycle
      // through the callback, the second lets it undo one.
      d.visit_objects = &visit_callback;
      d.slots = kReprSlots;
      d.drop_objects = &drop_callback;
      return d;
    }();
    return declaration;
  }
};
using BatchQueryBinding = ParameterClassBinding<BatchQuerySpec>;

// ---- BatchImageParams --------------------------------------------------------------------

bool store_image_format(PyObject* value, BatchImageRecord& record) {
  // Any str is stored as given; the name of the format is not checked at this point.
  auto text = text_of(value);
  if (!text) return false;
  record.format = std::move(*text);
  return true;
}

Ref load_image_format(const BatchImageRecord& record) {
  return to_python(std::string_view(record.format));
}

// The settings are copied out of the BatchParams object, so later changes to that object do not
// reach this record. None stores a record with all three settings unset.
bool store_execution(PyObject* value, BatchImageRecord& record) {
  if (value == Py_None) {
    record.execution = BatchParamsRecord{};
    return true;
  }
  auto read = batch_params_argument(value, "execution");
  if (!read) {
    // The argument's own note is added by the caller.
    return false;
  }
  record.execution = *read;
  return true;
}

// Each read builds a new BatchParams, never None. Setting a field on the returned object changes
// that object only; to change this record, assign the object back to execution.
Ref load_execution(const BatchImageRecord& record) {
  return BatchParamsBinding::create(record.execution);
}

bool store_filenames(PyObject* value, BatchImageRecord& record) {
  if (value == Py_None) {
    record.filenames.reset();
    return true;
  }
  // A str is itself a sequence, so without this test "ab" would be taken as the two filenames "a"
  // and "b".
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return false;
  }
  // A list or tuple comes back as itself and another iterable is gathered into a new list. The
  // items read below are borrowed from it, so it must outlive the loop.
  Ref items = Ref::steal(PySequence_Fast(value, "filenames must be a sequence"));
  if (!items) return false;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.get());
  // Names are gathered apart from the record, so a bad item halfway leaves the earlier filenames
  // whole.
  std::vector<std::optional<std::string>> names;
  names.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);  // borrowed
    if (item == Py_None) {
      // A None item keeps its place, so that later names still line up with their records:
      // ["a.png", None, "c.png"] stores three entries, the middle one empty.
      names.emplace_back();
      continue;
    }
    auto text = text_of(item);
    if (!text) return false;
    names.emplace_back(std::move(*text));
  }
  record.filenames = std::move(names);
  return true;
}

// Builds a new list at each read, so appending to it does not alter the record. An empty list was
// stored as an empty vector and reads back as [], not None.
Ref load_filenames(const BatchImageRecord& record) {
  if (!record.filenames) return Ref::borrow(Py_None);
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(record.filenames->size())));
  if (!list) return {};
  for (std::size_t i = 0; i < record.filenames->size(); ++i) {
    const auto& name = (*record.filenames)[i];
    Ref item = name ? to_python(std::string_view(*name)) : Ref::borrow(Py_None);
    if (!item) return {};
    // PyList_SET_ITEM steals the reference, hence the release. If an item fails earlier, the list
    // is dropped with its remaining slots still null, which list deallocation allows.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

bool store_report_path(PyObject* value, BatchImageRecord& record) {
  if (value == Py_None) {
    record.report_path.reset();
    return true;
  }
  auto text = text_of(value);
  if (!text) return false;
  record.report_path = std::move(*text);
  return true;
}

Ref load_report_path(const BatchImageRecord& record) {
  return record.report_path ? to_python(std::string_view(*record.report_path))
                            : Ref::borrow(Py_None);
}

// Declares no check of its own: the worker count sits inside execution, and the BatchParams it is
// read from already refuses zero.
struct BatchImageSpec {
  using Record = BatchImageRecord;
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        {"format", "Input/output format selector accepted by the corresponding operation.",
         &store_image_format, &load_image_format},
        u32_field<Record, &Record::width>("width", "Output image width in pixels."),
        u32_field<Record, &Record::height>("height", "Output image height in pixels."),
        {"execution", "Batch execution configuration, separate from the chemical/output options.",
         &store_execution, &load_execution, false},
        {"filenames", "Per-record output filenames in input order, when explicitly supplied.",
         &store_filenames, &load_filenames},
        {"report_path", "Optional filesystem path for the export report.", &store_report_path,
         &load_report_path},
    };
    static const std::string doc =
        std::string(
            "BatchImageParams(*, format=\"png\", width=300, height=300, execution=None, "
            "filenames=None, report_path=None)\n--\n\n"
            "Writable configuration for batch image file export.") +
        kWritableClosing;
    static const ParameterClass<Record> declaration = [] {
      ParameterClass<Record> d{"BatchImageParams", doc.c_str(), fields, 0};
      d.slots = kReprSlots;
      return d;
    }();
    return declaration;
  }
};
using BatchImageBinding = ParameterClassBinding<BatchImageSpec>;

// ---- BatchExportParams -------------------------------------------------------------------

// A str, read as an SD format version; the version's refusal speaks for
// itself, a value of another type is noted with the field's name.
bool store_export_format(PyObject* value, BatchExportRecord& record) {
  // None selects the default instead of an unset state, so format=None reads back as "v2000".
  if (value == Py_None) {
    record.format = SdfFormatVersion::v2000;
    return true;
  }
  auto text = text_of(value);
  if (!text) {
    // The note adds to the error text_of has just raised, so it has to come after that call.
    note_argument("format");
    return false;
  }
  auto version = parse_sdf_format_version(*text);
  if (!version) return false;
  record.format = *version;
  return true;
}

Ref load_export_format(const BatchExportRecord& record) {
  return to_python(record.format == SdfFormatVersion::v3000 ? "v3000" : "v2000");
}

// Holds its three execution settings directly instead of nesting a BatchParams, so it needs the
// zero check itself.
struct BatchExportSpec {
  using Record = BatchExportRecord;
  static const ParameterClass<Record>& declaration() {
    static const ParameterField<Record> fields[] = {
        {"format", "Input/output format selector accepted by the corresponding operation.",
         &store_export_format, &load_export_format, false},
        jobs_field<Record>(),
        progress_field<Record>(),
        errors_field<Record>("BatchErrorMode controlling whether export failures raise or are "
                             "retained in the export report."),
    };
    static const std::string doc =
        std::string(
            "BatchExportParams(*, format=None, errors=None, n_jobs=None, progress_bar=None)\n--\n\n"
            "Writable configuration for batch molecular file export.") +
        kWritableClosing;
    static const ParameterClass<Record> declaration = [] {
      ParameterClass<Record> d{"BatchExportParams", doc.c_str(), fields, 0};
      d.check = &jobs_not_zero<Record>;
      d.slots = kReprSlots;
      return d;
    }();
    return declaration;
  }
};
using BatchExportBinding = ParameterClassBinding<BatchExportSpec>;

}  // namespace

Ref batch_error_mode_member(BatchErrorPolicy mode) {
  // Any mode other than keep maps to RAISE. The result is a reference to the Python enum member,
  // or null with an error set if the lookup fails.
  return convert::class_member("BatchErrorMode",
                               mode == BatchErrorPolicy::keep ? "KEEP" : "RAISE");
}

ClassTypeCell& batch_params_cell() { return BatchParamsBinding::cell(); }
ClassTypeCell& batch_query_params_cell() { return BatchQueryBinding::cell(); }
ClassTypeCell& batch_image_params_cell() { return BatchImageBinding::cell(); }
ClassTypeCell& batch_export_params_cell() { return BatchExportBinding::cell(); }

std::optional<BatchParamsRecord> batch_params_argument(PyObject* object, const char* argument) {
  return BatchParamsBinding::read_argument(object, argument);
}
// The copied record holds its own reference to the callback, so the callable outlives a change to
// the caller's object. Destroying the copy drops a Python reference, which needs the interpreter
// lock.
std::optional<BatchQueryRecord> batch_query_params_argument(PyObject* object,
                                                            const char* argument) {
  return BatchQueryBinding::read_argument(object, argument);
}
// The copy includes the filenames and the nested execution settings, so it does not depend on the
// Python object afterwards.
std::optional<BatchImageRecord> batch_image_params_argument(PyObject* object,
                                                            const char* argument) {
  return BatchImageBinding::read_argument(object, argument);
}
std::optional<BatchExportRecord> batch_export_params_argument(PyObject* object,
                                                              const char* argument) {
  return BatchExportBinding::read_argument(object, argument);
}

}  // namespace tarvex::py
