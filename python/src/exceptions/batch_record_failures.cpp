// BatchError, the Python form of one failed batch record, and the two ways
// a failure is raised: as the cause chain of a record and as
// BatchValidationError over every failure of a run.
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "python/src/exceptions/batch_record_failures.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/exceptions/exceptions_convert.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

// The reference points into the record stored inside the Python object, so nothing is copied and
// it stays good only while `self` is alive. The caller must pass a BatchError.
const errors::BatchRecordError::Record& batch_error_fields(PyObject* self) {
  return batch_error_value(self).error.record();
}

// A failed conversion gives an empty Ref, whose release() is the null that tells Python an error
// is set; the two text getters below rely on the same thing.
PyObject* batch_error_index(PyObject* self, PyObject*) {
  return to_python(batch_error_fields(self).index).release();
}

PyObject* batch_error_operation(PyObject* self, PyObject*) {
  return to_python(batch_error_fields(self).operation).release();
}

// The message is a std::string in the record, so it is viewed first to reach the same text
// conversion that the operation uses.
PyObject* batch_error_message(PyObject* self, PyObject*) {
  return to_python(std::string_view(batch_error_fields(self).message)).release();
}

// The dict is built anew on each call, so a caller may change it without touching the record. The
// || chain stops at the first entry that fails, and the Ref then drops the half-filled dict.
PyObject* batch_error_as_dict(PyObject* self, PyObject*) {
  const auto& fields = batch_error_fields(self);
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  if (set_item_value(dict.get(), "index", fields.index) < 0 ||
      set_item_value(dict.get(), "operation", fields.operation) < 0 ||
      set_item_value(dict.get(), "message", std::string_view(fields.message)) < 0) {
    return nullptr;
  }
  return dict.release();
}

// The texts go in as they are: no quoting of quotes or control characters.
PyObject* batch_error_repr(PyObject* self) {
  const auto& fields = batch_error_fields(self);
  // Index 3, operation "parse" and message "bad" give BatchError(index=3, operation='parse',
  // message='bad').
  const std::string text = "BatchError(index=" + std::to_string(fields.index) + ", operation='" +
                           std::string(fields.operation) + "', message='" + fields.message + "')";
  return to_python(std::string_view(text)).release();
}

// A record holds its operation's name as a view of text that lives for the
// process: the names of records rebuilt from a pickle are kept here, once
// each.
std::string_view lasting_operation_name(std::string_view name) {
  // Guards the set while it is searched and extended. The view returned is used after the guard is
  // gone, which works because entries are never removed.
  static std::mutex lock;
  // Allocated and never deleted, so no destructor at process exit can pull the text from under
  // records that still view it. std::less<> lets find() take a string_view without building a
  // string.
  static auto* names = new std::set<std::string, std::less<>>();
  const std::lock_guard guard(lock);
  auto found = names->find(name);
  if (found == names->end()) found = names->emplace(name).first;
  // A std::set does not move its elements when others are inserted, so views handed out earlier
  // stay valid.
  return *found;
}

// The record rebuilt from the fields its pickle form carries; the library
// error behind the original stays with it.
PyObject* batch_error_from_fields(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
  static constexpr const char* kNames[] = {"index", "operation", "message"};
  PyObject* given[3] = {};
  if (!bind_arguments({"BatchError._from_fields", kNames, 3, 3}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  const auto index = to_u64(given[0]);
  if (!index) {
    note_argument("index");
    return nullptr;
  }
  const auto operation = str_argument(given[1], "operation");
  if (!operation) return nullptr;
  const auto message = str_argument(given[2], "message");
  if (!message) return nullptr;
  // The operation must pass through lasting_operation_name because the record keeps only a view,
  // and the argument's text belongs to a Python string that may die first. The message is copied
  // into the record. No source is given, so record_failure_exception sets no cause for a rebuilt
  // record.
  return batch_error_object(
             record_failure(lasting_operation_name(*operation), *index, std::string(*message)))
      .release();
}

// The pickle form is a pair: the callable `_from_fields` and its three arguments in positional
// order. That order has to match kNames in batch_error_from_fields.
PyObject* batch_error_reduce(PyObject* self, PyObject*) {
  const auto& fields = batch_error_fields(self);
  // Found by name on the type, so the entry in kBatchErrorMethods must keep this spelling; as a
  // static method it needs no instance to be called on.
  Ref rebuild = get_attribute(reinterpret_cast<PyObject*>(Py_TYPE(self)), "_from_fields");
  Ref index = to_python(fields.index);
  Ref operation = to_python(fields.operation);
  Ref message = to_python(std::string_view(fields.message));
  if (!rebuild || !index || !operation || !message) return nullptr;
  // "O" takes its own references, so the Refs here can let go of theirs on return.
  return Py_BuildValue("(O(OOO))", rebuild.get(), index.get(), operation.get(), message.get());
}

PyMethodDef kBatchErrorMethods[] = {
    {"index", TARVEX_NOARGS(batch_error_index),
     "index($self)\n--\n\nOriginal zero-based input record index; failed records retain their "
     "index."},
    {"operation", TARVEX_NOARGS(batch_error_operation),
     "operation($self)\n--\n\nName of the operation that produced this error."},
    {"message", TARVEX_NOARGS(batch_error_message),
     "message($self)\n--\n\nHuman-readable failure description."},
    {"as_dict", TARVEX_NOARGS(batch_error_as_dict),
     "as_dict($self)\n--\n\nReturn a fresh dictionary with an integer input index and string "
     "details."},
    {"__reduce__", TARVEX_NOARGS(batch_error_reduce),
     "__reduce__($self)\n--\n\nReturn the pickle form: the index, operation and message."},
    {"_from_fields", TARVEX_FASTCALL(batch_error_from_fields) | METH_STATIC,
     "_from_fields(index, operation, message)\n--\n\nRebuild a pickled BatchError from its "
     "index, operation and message."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kBatchErrorSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(batch_error_repr)},
    {0, nullptr},
};

const ClassDescription kBatchError = [] {
  ClassItems declared;
  declared.methods = kBatchErrorMethods;
  declared.slots = kBatchErrorSlots;
  return ClassDescription{
      "BatchError",
      "tarvex",
      "Failure for one batch input, identified by its original index and operation name.",
      instance_layout<RecordFailure, InstanceKind::immutable>(),
      false,
      declared,
      ClassItems{}};
}();

}  // namespace

// `message` is moved into the record, but `operation` is stored as a view: passing a temporary
// string would leave the record pointing at freed text.
RecordFailure record_failure(std::string_view operation, std::uint64_t index, std::string message,
                             std::optional<AnyError> source) {
  return RecordFailure{errors::BatchRecordError(
                           errors::BatchRecordError::Record{operation, index, std::move(message)}),
                       std::move(source)};
}

ClassTypeCell& batch_error_cell() {
  static ClassTypeCell cell(kBatchError);
  return cell;
}

const RecordFailure& batch_error_value(PyObject* object) {
  return instance_value<RecordFailure>(object);
}

Ref batch_error_object(const RecordFailure& failure) {
  return create_object(batch_error_cell(), failure);
}

Ref batch_error_list(const std::vector<RecordFailure>& failures) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(failures.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < failures.size(); ++i) {
    Ref item = batch_error_object(failures[i]);
    if (!item) return {};
    // PyList_SET_ITEM takes over the reference, hence release(). If an item fails midway, the list
    // is dropped with its remaining slots still null, which list destruction allows.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

Ref record_failure_exception(const RecordFailure& failure) {
  using convert::Pending;
  const auto& fields = failure.error.record();
  Pending pending = Pending::of_type(PyExc_ValueError, failure.error.message());
  pending.domain_and_kind("batch", "Record");
  // The source is converted first so that it can be chained; if that yields nothing, the whole
  // exception is given up rather than returned without its cause.
  if (failure.source) {
    Ref cause = source_error_to_exception(failure.source->get());
    if (!cause) return {};
    pending.set_cause(std::move(cause));
  }
  pending.set_u64("index", fields.index)
      .set_str("operation", fields.operation)
      .set_str("message", fields.message);
  return pending.finish();
}

// Two failures, the first with operation "parse" and message "bad", read "batch validation failed
// with 2 errors; first error at parse: bad". Each early return leaves the exception unset, so
// whatever Python error the failing step set is what the caller sees.
void raise_batch_failures(const std::vector<RecordFailure>& failures) {
  // front() on an empty vector is undefined, so callers must have at least one failure.
  const auto& first = failures.front().error.record();
  const std::string message = "batch validation failed with " + std::to_string(failures.size()) +
                              " errors; first error at " + std::string(first.operation) + ": " +
                              first.message;
  // This class has no entry in the kClasses table of exceptions.cpp, so exception_class() would
  // reject the name; it is fetched from the module instead.
  Ref cls = convert::module_attribute("BatchValidationError");
  if (!cls) return;
  Ref text = to_python(std::string_view(message));
  Ref count = to_python(static_cast<std::uint64_t>(failures.size()));
  Ref listed = batch_error_list(failures);
  if (!text || !count || !listed) return;
  Ref exception = Ref::steal(PyObject_CallFunctionObjArgs(cls.get(), text.get(), count.get(),
                                                          Py_None, listed.get(), nullptr));
  if (!exception) return;
  // Only the first failure becomes the cause; the others are reached through the list passed to
  // the constructor.
  Ref cause = record_failure_exception(failures.front());
  if (!cause) return;
  // PyException_SetCause steals the reference, so the Ref must give it up.
  PyException_SetCause(exception.get(), cause.release());
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
}

// The name takes the operation's place at index 0. It is kept as a view by the BatchError in the
// exception's list, which outlives this call, so it needs static storage.
void raise_batch_argument(std::string_view name, std::string message) {
  raise_batch_failures({record_failure(name, 0, std::move(message))});
}

}  // namespace tarvex::py
