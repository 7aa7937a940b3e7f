// Converters of fingerprint, file-format, InChI, drawing and batch errors
// whose messages or attributes are built here rather than copied.
#include <string>

#include "batch/batch_errors.hpp"
#include "python/src/exceptions/batch_record_failures.hpp"
#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py::convert {
namespace {

// Tries the '|'-separated names from left to right and returns the first field found, so a value
// may be carried under one of several names. For "field|output" the bar is at 5: "field" is tried
// first, then "output". An empty list or no match gives nullptr. The result points into `fields`,
// so callers keep that vector in a local while they read it.
const ErrorFieldValue* lookup(const std::vector<ErrorField>& fields, std::string_view names) {
  while (!names.empty()) {
    const std::size_t bar = names.find('|');
    if (const ErrorFieldValue* value = find_field(fields, names.substr(0, bar))) return value;
    // Without a bar, substr(0, npos) above has already taken the whole remainder, so the list is
    // emptied to end the loop. Adding 1 to npos would wrap to 0 and try the same name for ever.
    names = bar == std::string_view::npos ? std::string_view{} : names.substr(bar + 1);
  }
  return nullptr;
}

// Renders a field for use in a message: text as it stands and either integer type in decimal, so a
// count of 42 gives "42". A missing field and a value of another type both give an empty string,
// which make_inchi_error and the QueryCompile case of make_maccs_fingerprint_error test to choose
// a fallback.
std::string text_of(const tarvex::Error& error, std::string_view names) {
  const std::vector<ErrorField> fields = error.fields();
  const ErrorFieldValue* value = lookup(fields, names);
  if (!value) return {};
  if (const auto* text = std::get_if<std::string>(value)) return *text;
  if (const auto* number = std::get_if<std::uint64_t>(value)) return std::to_string(*number);
  if (const auto* number = std::get_if<std::int64_t>(value)) return std::to_string(*number);
  return {};
}

// The display text of the wrapped error, or the error's own where it wraps
// none (a wrapping kind always shows the wrapped text).
std::string wrapped_message(const tarvex::Error& error) {
  const tarvex::Error* source = error.source();
  return source ? source->message() : error.message();
}

// Takes the class from the converter table, where MorganFingerprintError is listed with
// MorganReadError. A type that has no entry falls back to the built-in ValueError.
const char* class_of(const tarvex::Error& error) {
  const ConverterSpec* spec = find_converter(error.type_name());
  return spec ? spec->class_name : "ValueError";
}

}  // namespace

Ref os_error_code_value(const tarvex::Error& error) {
  // The code is carried by the variant or by the wrapped I/O failure.
  for (const tarvex::Error* level = &error; level; level = level->source()) {
    // Held in a local because the value found below points into it; it must live until field_value
    // has converted that value.
    const std::vector<ErrorField> fields = level->fields();
    if (const ErrorFieldValue* value = lookup(fields, "os_error_code|os_code|raw_os_error|errno")) {
      return field_value(*value);
    }
    // Stops after the directly wrapped error, so at most two levels are searched and a code deeper
    // in the chain is not reported. The result is then None, not an empty reference, and can be
    // set as an attribute as it is.
    if (level != &error) break;
  }
  return Ref::borrow(Py_None);
}

// ----- fingerprint generators -------------------------------------------------

Ref make_generator_read_error(const tarvex::Error& error) {
  const std::string_view type = error.type_name();
  // Serves three entries of the converter table, told apart by the prefix of the library type
  // name. Morgan is the default, so a type with neither prefix below is worded as a Morgan
  // failure.
  std::string_view generator = "Morgan";
  if (type.starts_with("AtomPair")) generator = "AtomPair";
  if (type.starts_with("TopologicalTorsion")) generator = "Topological Torsion";
  const std::string_view kind = error.variant_name();
  // AtomPairFingerprintError with kind Preparation gives "AtomPair preparation failed: " and the
  // wrapped text. Any other kind is worded as a generation failure.
  const std::string message =
      std::string(generator) +
      (kind == "Preparation" ? " preparation failed: " : " generation failed: ") +
      wrapped_message(error);
  return Pending::of_class(class_of(error), message)
      .domain_kind_and_cause("fingerprints", kind, error)
      .finish();
}

// A one-call entry point names its generator and stage in the kind
// ("MorganPreparation", "AtomPairGeneration", ...); its message already
// carries the generator's prefix.
Ref make_fingerprint_call_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  // The class depends on the kind here, not on the library type, so class_of cannot be used. The
  // prefix for the third class is "Torsion", shorter than the "TopologicalTorsion" tested on type
  // names above.
  const char* class_name = "MorganReadError";
  if (kind.starts_with("AtomPair")) class_name = "AtomPairReadError";
  if (kind.starts_with("Torsion")) class_name = "TopologicalTorsionReadError";
  // The Python `kind` is reduced to the stage, since the class already names the generator:
  // "AtomPairGeneration" becomes AtomPairReadError with kind "Generator". A kind without the
  // Preparation suffix counts as Generator.
  const std::string_view stage = kind.ends_with("Preparation") ? "Preparation" : "Generator";
  return Pending::of_class(class_name, error.message())
      .domain_kind_and_cause("fingerprints", stage, error)
      .finish();
}

// Picks the message and the attribute rule together by variant, then builds the exception once for
// all cases. Variants other than the two named here show the wrapped text and leave the rule
// empty, so they add no attribute beyond domain, kind and cause.
Ref make_topological_fingerprint_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  std::string message;
  std::string_view attributes;
  if (kind == "InvalidArguments") {
    message = text_of(error, "reason");
    attributes = "reason";
  } else if (kind == "OutputNotRequested") {
    message = "topological " + text_of(error, "field|output") +
              " output was not requested for this fingerprint result";
    // The attribute is named `field` whichever of the two library fields supplied it, in step with
    // the message above.
    attributes = "field=field|output";
  } else {
    message = wrapped_message(error);
  }
  return Pending::of_class("TopologicalFingerprintError", message)
      .domain_and_kind("Fingerprint", kind)
      .set_fields(error, attributes)
      .set_cause(source_cause(error))
      .finish();
}

// The kind is fixed at "Substruct" whatever the variant is; the variant's own name does not reach
// the exception through this call.
Ref make_match_error(const tarvex::Error& error) {
  return Pending::of_class("MatchError", error.message())
      .domain_kind_and_cause("search", "Substruct", error)
      .finish();
}

// Works like make_topological_fingerprint_error: the variant selects message and attributes, and
// the shared tail builds the exception. The attribute rule must name the fields the message
// quotes, so that callers need not parse the text.
Ref make_maccs_fingerprint_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  std::string message;
  std::string_view attributes;
  if (kind == "UnsupportedOption") {
    message = "unsupported fingerprint option " + text_of(error, "option") + ": " +
              text_of(error, "reason");
    attributes = "option reason";
  } else if (kind == "MissingPattern") {
    message = "missing static MACCS pattern " + text_of(error, "bit");
    attributes = "bit";
  } else if (kind == "QueryCompile") {
    // text_of gives an empty string when the field is missing, and the error's own message is then
    // used, so the text never ends in a bare "query graph is invalid: ".
    const std::string detail = text_of(error, "message");
    message = detail.empty() ? error.message() : "query graph is invalid: " + detail;
  } else {
    message = wrapped_message(error);
  }
  return Pending::of_class("MaccsFingerprintError", message)
      .domain_and_kind("Fingerprint", kind)
      .set_fields(error, attributes)
      .set_cause(source_cause(error))
      .finish();
}

// Input failures chain the converted wrapped error. Everything else becomes a pair of exceptions
// with the same message and reason: an AvalonFingerprintError whose cause is an AvalonEngineError
// built here.
Ref make_avalon_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  const tarvex::Error* source = error.source();
  if (kind == "Input") {
    Pending pending = Pending::of_class("AvalonFingerprintError", wrapped_message(error));
    // An Input error that wraps nothing passes an empty Ref as its cause.
    Ref cause = source ? exception_from_error(*source) : Ref{};
    return pending.domain_and_kind("Fingerprint", "Input").set_cause(std::move(cause)).finish();
  }
  // The engine failure: held as the wrapped error, or as this error's own
  // variant where the engine kinds are not wrapped.
  const tarvex::Error& engine = (kind == "Engine" && source) ? *source : error;
  // From here on the kind and reason come from the engine error, so the outer exception reports,
  // for example, "InvalidArguments" and not "Engine" when the failure was wrapped.
  const std::string_view engine_kind = engine.variant_name();
  const std::string reason = text_of(engine, "reason");
  const std::string message = (engine_kind == "InvalidArguments" ? "invalid Avalon parameters: "
                                                                 : "Avalon conversion failed: ") +
                              reason;
  Pending pending = Pending::of_class("AvalonFingerprintError", message);
  // Both halves are checked before they are joined: if either could not be built, its own failure
  // is returned in place of a half-filled pair.
  if (!pending.ok()) return pending.finish();
  Pending inner = Pending::of_class("AvalonEngineError", message);
  inner.domain_and_kind("Avalon", engine_kind).set_str("reason", reason);
  if (!inner.ok()) return inner.finish();
  return pending.set_str("reason", reason)
      .domain_and_kind("Fingerprint", engine_kind)
      .set_cause(inner.finish())
      .finish();
}

// ----- molecule files ------------------------------------------------------------

namespace {

// Adds the attributes particular to one kind to an exception that already has its domain, kind and
// cause. The first four kinds read the error's own fields and return; the rest read the wrapped
// error. A kind or inner variant not named here adds nothing.
void molecular_io_attributes(Pending& pending, const tarvex::Error& error, std::string_view kind) {
  const tarvex::Error* source = error.source();
  if (kind == "Io") {
    // One library field feeds two attributes: `path` and `filename` are both made from `path` in
    // its Path form.
    pending.set_fields(error, "path=path:Path filename=path:Path");
    Ref code = os_error_code_value(error);
    // The same object is stored under both names, so they cannot disagree; both are None when no
    // code was found.
    pending.set("os_error_code", code).set("errno", code);
    return;
  }
  if (kind == "NoRecord") {
    pending.set_fields(error, "format");
    return;
  }
  if (kind == "OutputUtf8") {
    pending.set_fields(error, "format bytes=bytes|output:bytes valid_up_to error_len");
    return;
  }
  if (kind == "Parameter") {
    pending.set_fields(error, "parameter detail");
    return;
  }
  // The read and write kinds below describe the wrapped failure, so there is nothing to add
  // without one.
  if (!source) return;
  const std::string_view inner = source->variant_name();
  if (kind == "XyzRead") {
    if (inner == "AtomCount") pending.set_fields(*source, "value");
    if (inner == "MissingCoordinates") pending.set_fields(*source, "line");
    if (inner == "Coordinate") pending.set_fields(*source, "value line");
    if (inner == "AtomSymbol") {
      // The atom symbol failure shows as this kind's message.
      pending.set_str("message", source->message());
    }
  } else if (kind == "XyzWrite") {
    if (inner == "ConformerNotFound") pending.set_fields(*source, "conformer_id");
  } else if (kind == "MolWrite") {
    if (inner == "AmbiguousCoordinates") {
      pending.set_str("coordinate_kind", inner).set_fields(*source, "two_d three_d");
    } else if (inner == "MissingCoordinate") {
      std::string dimension = text_of(*source, "dimension");
      // Only a capital D is changed, so "2D" becomes "2d" and other characters stay as they are. A
      // missing dimension leaves an empty string.
      for (char& c : dimension) c = static_cast<char>(c == 'D' ? 'd' : c);
      pending.set_str("coordinate_kind", inner)
          .set_str("dimension", dimension)
          .set_fields(*source, "coordinate_id");
    } else if (inner == "CoordinateDimensionMismatch") {
      pending.set_str("coordinate_kind", inner);
    }
  }
}

}  // namespace

Ref make_molecular_io_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  const tarvex::Error* source = error.source();
  // An SD-file failure is raised as SdfError, never as MolecularIoError.
  if (kind == "Sdf" && source) return exception_from_error(*source);
  // An Sdf error that wraps nothing also arrives here and stays a MolecularIoError.
  Pending pending = Pending::of_class("MolecularIoError", error.message());
  pending.domain_kind_and_cause("io", kind, error);
  molecular_io_attributes(pending, error, kind);
  return pending.finish();
}

// The `kind` field takes precedence over the variant name. With an operation the message is
// composed, as in "parse failed (Kind): detail"; without one the error's own message is kept. No
// cause is chained.
Ref make_inchi_error(const tarvex::Error& error) {
  // An owned string, because class_member below takes a C string and a string_view need not end in
  // a null character.
  std::string kind = text_of(error, "kind");
  if (kind.empty()) kind = std::string(error.variant_name());
  const std::string operation = text_of(error, "operation");
  const std::string detail = text_of(error, "detail");
  const std::string message =
      operation.empty() ? error.message() : operation + " failed (" + kind + "): " + detail;
  // `kind` is an InchiErrorKind object here, not a text.
  return Pending::of_class("InchiError", message)
      .set_str("domain", "inchi")
      .set("kind", class_member("InchiErrorKind", kind.c_str()))
      .set_str("operation", operation)
      .set_str("detail", detail)
      // What the InChI library said when it refused (its return code in
      // words and its message); empty when the refusal was not its own.
      .set_str("diagnostic", text_of(error, "diagnostic"))
      .finish();
}

// ----- drawing -----------------------------------------------------------------------

Ref make_drawing_write_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  const tarvex::Error* source = error.source();
  if (kind != "Io") {
    // A failed drawing is raised as DrawingError, not as a write failure.
    return source ? exception_from_error(*source)
                  : Pending::of_class("DrawingError", error.message()).finish();
  }
  const std::vector<ErrorField> fields = error.fields();
  const ErrorFieldValue* path = lookup(fields, "path");
  // A path that is missing or not text becomes an empty file name, so the constructor still gets
  // its third argument.
  const std::string path_text =
      path && std::holds_alternative<std::string>(*path) ? std::get<std::string>(*path) : "";
  const std::string message = source ? source->message() : error.message();
  Ref cls = exception_class("DrawingWriteError");
  if (!cls) return Pending::of({}).finish();
  // Built like an OSError with a file name, so errno, strerror and filename
  // come from these three; an undecodable path keeps replacement characters.
  Ref code = os_error_code_value(error);
  Ref text = str_value(message);
  Ref filename = Ref::steal(
      PyUnicode_DecodeUTF8(path_text.data(), static_cast<Py_ssize_t>(path_text.size()), "replace"));
  // One check covers all three objects, and must come before PyTuple_Pack, which cannot take a
  // null item.
  if (!code || !text || !filename) return Pending::of({}).finish();
  // The order is that of OSError's arguments: code, text, file name. PyTuple_Pack takes its own
  // references, so the three Refs still release theirs.
  Ref args = Ref::steal(PyTuple_Pack(3, code.get(), text.get(), filename.get()));
  return Pending::of_call(cls.get(), std::move(args)).domain_and_kind("drawing", "Io").finish();
}

// ----- batches -----------------------------------------------------------------------

Ref make_batch_record_error(const tarvex::Error& error) {
  // Raised as the built-in ValueError, with the record's details as attributes. The kind is fixed
  // at "Record".
  return Pending::of_type(PyExc_ValueError, error.message())
      .domain_kind_and_cause("batch", "Record", error)
      .set_fields(error, "index operation message")
      .finish();
}

Ref make_batch_validation_error(const tarvex::Error& error) {
  // The class is looked up in the module at every call, so a rebinding of
  // the module attribute is honoured.
  Ref cls = module_attribute("BatchValidationError");
  if (!cls) return Pending::of({}).finish();
  const std::vector<ErrorField> fields = error.fields();
  const ErrorFieldValue* count_field = lookup(fields, "errors|error_count");
  // The count must be an unsigned 64-bit value; without such a field the exception carries 0.
  const std::uint64_t count = count_field && std::holds_alternative<std::uint64_t>(*count_field)
                                  ? std::get<std::uint64_t>(*count_field)
                                  : 0;
  std::string message = error.message();
  if (count_field) {
    // With a count of 3 and no suffix this gives "batch validation failed with 3 errors". The
    // suffix is appended without a separator, so it has to bring its own.
    message = "batch validation failed with " + std::to_string(count) + " errors" +
              text_of(error, "message_suffix|summary");
  }
  Ref text = str_value(message);
  Ref number = Ref::steal(PyLong_FromUnsignedLongLong(count));
  // The failures travel with the exception: errors() lists every one.
  std::vector<RecordFailure> failures;
  // The pointer form of dynamic_cast gives null for any other error type, and the list of failures
  // is then empty.
  if (const auto* batch = dynamic_cast<const errors::BatchValidationError*>(&error)) {
    for (const errors::BatchRecordError& record : batch->record().record_errors) {
      failures.push_back(RecordFailure{record, std::nullopt});
    }
  }
  Ref records = batch_error_list(failures);
  if (!text || !number || !records) return Pending::of({}).finish();
  // The arguments are positional: message, count, None and the list of failures. They must stay in
  // step with the constructor of the class fetched above.
  Ref args = Ref::steal(PyTuple_Pack(4, text.get(), number.get(), Py_None, records.get()));
  Pending pending = Pending::of_call(cls.get(), std::move(args));

  // The earliest failed record explains the batch failure.
  const tarvex::Error* first_record = error.source();
  // The wrapped error is the fallback; the first entry of record_errors replaces it when there is
  // one.
  if (const auto* batch = dynamic_cast<const errors::BatchValidationError*>(&error)) {
    const auto& records = batch->record().record_errors;
    if (!records.empty()) first_record = &records.front();
  }
  return pending.set_cause(first_record ? source_error_to_exception(*first_record) : Ref{})
      .finish();
}

}  // namespace tarvex::py::convert

namespace tarvex::py {

using convert::Pending;

// Builds a RuntimeError with `captured` as its cause, then adds `context` and `reason` as
// attributes. Ownership of `captured` passes to this function.
Ref stereoisomer_lock_poisoned_error(std::string_view context, std::string_view reason,
                                     Ref captured) {
  const std::string message = "stereoisomer binding lock poisoned during " + std::string(context) +
                              ": " + std::string(reason);
  Pending pending = Pending::of_type(PyExc_RuntimeError, message);
  pending.domain_and_kind("stereoisomers", "BindingLockPoisoned").set_cause(std::move(captured));
  if (!pending.ok()) return pending.finish();
  // An extra reference is taken before the attributes are set, so the lock error is still at hand
  // if an assignment fails and its failure is what `pending` returns.
  Ref runtime_error = Ref::borrow(pending.get());
  pending.set_str("context", context).set_str("reason", reason);
  if (!pending.ok()) {
    // The failed assignment is raised, with the lock error as its cause.
    Ref failure = pending.finish();
    // PyException_SetCause steals the reference it is given, hence release() and not get(), which
    // would leave the object released twice.
    PyException_SetCause(failure.get(), runtime_error.release());
    return failure;
  }
  return pending.finish();
}

}  // namespace tarvex::py
