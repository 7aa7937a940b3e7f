// The road every library-error conversion follows: create the exception with
// the message, set `domain` and `kind`, the variant's attributes and the cause
// chain built from the error's sources.
#include "python/src/exceptions/exceptions_convert.hpp"

#include <algorithm>
#include <array>

#include "model/errors.hpp"

namespace tarvex::py {
namespace convert {

// ---------------------------------------------------------------------------
// Pending

Pending Pending::of(Ref exception) {
  // A null exception means that the call meant to make it failed, so the pending Python error
  // becomes the object. The chain is then marked failed and later setters leave that object alone.
  Pending pending;
  pending.object_ = std::move(exception);
  if (!pending.object_) pending.fail();
  return pending;
}

// PyObject_Call needs a real tuple. Null arguments mean that building the tuple failed, and that
// error becomes the result.
Pending Pending::of_call(PyObject* type, Ref args) {
  if (!args) return of({});
  return of(Ref::steal(PyObject_Call(type, args.get(), nullptr)));
}

// A message that is not valid UTF-8 makes str_value return null, so the result is the
// UnicodeDecodeError instead of an instance of the type.
Pending Pending::of_type(PyObject* type, std::string_view message) {
  Ref text = str_value(message);
  if (!text) return of({});
  return of(Ref::steal(PyObject_CallOneArg(type, text.get())));
}

Pending Pending::of_class(std::string_view class_name, std::string_view message) {
  Ref cls = exception_class(class_name);
  if (!cls) return of({});
  return of_type(cls.get(), message);
}

// PyErr_GetRaisedException hands over the pending error and clears the indicator. The error is
// then held as a plain object, replacing the half-built exception, and finish() returns it without
// anything being left raised.
void Pending::fail() {
  failed_ = true;
  object_ = Ref::steal(PyErr_GetRaisedException());
  if (!object_) {
    // A step reported failure without an exception: keep the promise of
    // always returning one.
    PyErr_SetString(PyExc_SystemError, "exception conversion failed without an error");
    object_ = Ref::steal(PyErr_GetRaisedException());
  }
}

// The null check comes first, so a value that could not be made goes straight to fail() with its
// own error still pending. PyObject_SetAttrString takes its own reference, and the Ref gives up
// this one on return.
Pending& Pending::set(const char* name, Ref value) {
  if (failed_) return *this;
  if (!value || PyObject_SetAttrString(object_.get(), name, value.get()) < 0) fail();
  return *this;
}

// The test for failure is repeated ahead of set() so that a failed chain does not build a Python
// value it would only throw away. The integer setters do the same.
Pending& Pending::set_str(const char* name, std::string_view text) {
  if (failed_) return *this;
  return set(name, str_value(text));
}

Pending& Pending::set_u64(const char* name, std::uint64_t value) {
  if (failed_) return *this;
  return set(name, Ref::steal(PyLong_FromUnsignedLongLong(value)));
}

Pending& Pending::set_i64(const char* name, std::int64_t value) {
  if (failed_) return *this;
  return set(name, Ref::steal(PyLong_FromLongLong(value)));
}

// The attribute is written in both cases. An absent number reads as None in Python, not as a
// missing attribute.
Pending& Pending::set_optional_u64(const char* name, std::optional<std::uint64_t> value) {
  if (value) return set_u64(name, *value);
  return set_none(name);
}

Pending& Pending::set_none(const char* name) { return set(name, Ref::borrow(Py_None)); }

// Deleting an attribute the object does not have raises AttributeError, which fail() would then
// make the result. Call this only for a name that is known to be set.
Pending& Pending::remove(const char* name) {
  if (failed_) return *this;
  if (PyObject_DelAttrString(object_.get(), name) < 0) fail();
  return *this;
}

// On a failed chain the given cause is dropped, so the error that ended the chain keeps the cause
// it already had.
Pending& Pending::set_cause(Ref cause) {
  if (failed_) return *this;
  // Steals the reference; null stores None. Either way the context is
  // suppressed, as for `raise ... from ...`.
  PyException_SetCause(object_.get(), cause.release());
  return *this;
}

Pending& Pending::domain_and_kind(const char* domain, std::string_view kind) {
  set_str("domain", domain);
  return set_str("kind", kind);
}

// The check before source_cause matters for cost as well as order: converting the source can walk
// and build the whole chain below it, which is pointless once this exception has failed.
Pending& Pending::domain_kind_and_cause(const char* domain, std::string_view kind,
                                        const tarvex::Error& error) {
  domain_and_kind(domain, kind);
  if (failed_) return *this;
  return set_cause(source_cause(error));
}

// ---------------------------------------------------------------------------
// Values

Ref str_value(std::string_view text) {
  return Ref::steal(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
}

// Each alternative of the variant has its own overload, so a bool becomes True or False and not 1
// or 0. An empty value becomes None, which differs from a field that is not there at all.
Ref field_value(const ErrorFieldValue& value) {
  struct Visitor {
    Ref operator()(std::monostate) const { return Ref::borrow(Py_None); }
    Ref operator()(bool flag) const { return Ref::borrow(flag ? Py_True : Py_False); }
    Ref operator()(std::int64_t number) const { return Ref::steal(PyLong_FromLongLong(number)); }
    Ref operator()(std::uint64_t number) const {
      return Ref::steal(PyLong_FromUnsignedLongLong(number));
    }
    Ref operator()(double number) const { return Ref::steal(PyFloat_FromDouble(number)); }
    Ref operator()(const std::string& text) const { return str_value(text); }
    Ref operator()(const std::vector<std::uint64_t>& items) const {
      Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
      if (!list) return {};
      for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject* item = PyLong_FromUnsignedLongLong(items[i]);
        // Leaving early here drops a list whose later slots are still null, which list
        // deallocation accepts.
        if (!item) return {};
        // PyList_SET_ITEM takes over the reference to the item, so the item must not be released
        // here as well.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
      }
      return list;
    }
  };
  return std::visit(Visitor{}, value);
}

// The comparison is exact and the first match wins. The pointer refers into the caller's vector
// and is valid only while that vector lives unchanged.
const ErrorFieldValue* find_field(const std::vector<ErrorField>& fields, std::string_view name) {
  for (const ErrorField& field : fields) {
    if (field.name == name) return &field.value;
  }
  return nullptr;
}

// Importing a module that is already loaded returns the loaded one, so this is normally a cheap
// lookup. Null means the import or the attribute lookup failed, with the Python error left set for
// the caller.
Ref module_attribute(const char* name) {
  Ref module = Ref::steal(PyImport_ImportModule("tarvex"));
  if (!module) return {};
  return Ref::steal(PyObject_GetAttrString(module.get(), name));
}

Ref class_member(const char* class_name, const char* member) {
  Ref cls = module_attribute(class_name);
  if (!cls) return {};
  return Ref::steal(PyObject_GetAttrString(cls.get(), member));
}

// Each null is returned at once, because the next Python call must not run with an error pending
// or a null argument.
Ref call_module_attribute_with_int(const char* class_name, std::int64_t value) {
  Ref cls = module_attribute(class_name);
  if (!cls) return {};
  Ref number = Ref::steal(PyLong_FromLongLong(value));
  if (!number) return {};
  return Ref::steal(PyObject_CallOneArg(cls.get(), number.get()));
}

Ref call_module_attribute_with_str(const char* class_name, std::string_view value) {
  Ref cls = module_attribute(class_name);
  if (!cls) return {};
  Ref text = str_value(value);
  if (!text) return {};
  return Ref::steal(PyObject_CallOneArg(cls.get(), text.get()));
}

namespace {

// Library member names of the enums that travel as names, in code order.
// Bond orders take theirs from the model, the one list of BondOrder members.
const std::array<std::string_view, model::code(model::BondOrder::Zero) + 1> kBondOrderNames = [] {
  std::array<std::string_view, model::code(model::BondOrder::Zero) + 1> names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    names[i] = model::name(static_cast<model::BondOrder>(i));
  }
  return names;
}();

// Position 0 stands for no stage and position n for operation bit 1 << (n - 1), as
// sanitize_stage_position works it out. Inserting or reordering a name shifts the meaning of every
// bit after it.
constexpr std::array<std::string_view, 13> kSanitizeStageNames = {"None",
                                                                  "Cleanup",
                                                                  "Properties",
                                                                  "SymmRings",
                                                                  "Kekulize",
                                                                  "FindRadicals",
                                                                  "SetAromaticity",
                                                                  "SetConjugation",
                                                                  "SetHybridization",
                                                                  "CleanupChirality",
                                                                  "AdjustHs",
                                                                  "CleanupOrganometallics",
                                                                  "CleanupAtropisomers"};

// The class attribute of SanitizeStage at a position of the list above:
// the member's name, but "None_" for "None", a keyword in Python.
const char* sanitize_stage_member(std::size_t position) {
  // data() can serve as a C string because each entry views a complete string literal. An entry
  // cut out of a longer text would have no terminator.
  return position == 0 ? "None_" : kSanitizeStageNames[position].data();
}

// The index is the numeric code an error may carry, and the text is also the attribute name looked
// up on the Python class. Both uses depend on this order and spelling.
constexpr std::array<const char*, 3> kReactionRoles = {"Reactant", "Product", "Agent"};

constexpr std::array<const char*, 7> kPropertyValueKinds = {
    "String", "Int", "UInt", "IntVector", "StringVector", "Double", "Bool"};

template <std::size_t N, typename T>
std::optional<std::size_t> index_of(const std::array<T, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (std::string_view(names[i]) == name) return i;
  }
  return std::nullopt;
}

// A number may sit in the signed or the unsigned alternative of the variant, so both are read.
// Negative numbers, bools, doubles and text give no value.
std::optional<std::uint64_t> as_unsigned(const ErrorFieldValue& value) {
  if (const auto* u = std::get_if<std::uint64_t>(&value)) return *u;
  if (const auto* s = std::get_if<std::int64_t>(&value); s && *s >= 0) {
    return static_cast<std::uint64_t>(*s);
  }
  return std::nullopt;
}

// An enum field arrives as its member name or its code; either selects the
// position in the name list.
template <std::size_t N, typename T>
std::optional<std::size_t> enum_position(const ErrorFieldValue& value,
                                         const std::array<T, N>& names) {
  if (const auto* text = std::get_if<std::string>(&value)) return index_of(names, *text);
  if (auto code = as_unsigned(value); code && *code < N) return static_cast<std::size_t>(*code);
  return std::nullopt;
}

// Sanitize stages travel as a stage name or as the stage's operation bit.
std::optional<std::size_t> sanitize_stage_position(const ErrorFieldValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    return index_of(kSanitizeStageNames, *text);
  }
  auto bits = as_unsigned(value);
  if (!bits) return std::nullopt;
  // Zero has to be handled before the power-of-two test, which it would pass. The loop below would
  // then run until the bit is shifted out, ending at position 65, far past the name list.
  if (*bits == 0) return 0;
  // Only a single bit up to 0x800, the twelfth, names a stage. For 6, 6 & 5 is 4, so two bits are
  // set and no stage is chosen.
  if (*bits > 0x800 || (*bits & (*bits - 1)) != 0) return std::nullopt;
  std::size_t position = 1;
  // Counts the shifts from 1 up to the given bit. For 8 the position goes 1, 2, 3, 4, which is
  // "Kekulize"; 0x800 ends at 12, the last name.
  for (std::uint64_t bit = 1; bit != *bits; bit <<= 1) ++position;
  return position;
}

// Sets the error and returns null, so the result can be returned directly. When the call came from
// set_fields, Pending::set then makes this SystemError the result of the conversion.
Ref unknown_enum_value(std::string_view form) {
  PyErr_Format(PyExc_SystemError, "library error field is not a valid %.*s value",
               static_cast<int>(form.size()), form.data());
  return {};
}

}  // namespace

// Returns a new Python value, or null with an error set. A form that matches no branch is an error
// too, so a misspelt form in a rule text shows up as a SystemError at the first error that uses
// it.
Ref form_value(const ErrorFieldValue& value, std::string_view form) {
  if (form.empty()) return field_value(value);
  if (form == "BondOrder") {
    auto code = enum_position(value, kBondOrderNames);
    if (!code) return unknown_enum_value(form);
    return call_module_attribute_with_int("BondOrder", static_cast<std::int64_t>(*code));
  }
  if (form == "BondOrderCode") {
    // A bond order shown as its plain integer code.
    if (std::holds_alternative<std::int64_t>(value)) return field_value(value);
    auto code = enum_position(value, kBondOrderNames);
    if (!code) return unknown_enum_value(form);
    return Ref::steal(PyLong_FromSize_t(*code));
  }
  if (form == "SanitizeStage") {
    auto position = sanitize_stage_position(value);
    if (!position) return unknown_enum_value(form);
    return class_member("SanitizeStage", sanitize_stage_member(*position));
  }
  if (form == "ReactionRole") {
    auto position = enum_position(value, kReactionRoles);
    if (!position) return unknown_enum_value(form);
    return class_member("ReactionRole", kReactionRoles[*position]);
  }
  if (form == "PropertyValueKind") {
    auto position = enum_position(value, kPropertyValueKinds);
    if (!position) return unknown_enum_value(form);
    return class_member("PropertyValueKind", kPropertyValueKinds[*position]);
  }
  if (form == "char") {
    // The offending byte taken as the code point of the same value, so bytes
    // 0x80 to 0xFF give U+0080 to U+00FF. A character already held as text
    // is used as it is.
    Py_UCS4 code = 0;
    // Empty text has no first byte, so it falls past both branches and ends as an unknown value.
    if (const auto* text = std::get_if<std::string>(&value); text && !text->empty()) {
      Ref decoded = Ref::steal(
          PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), "strict"));
      // Text counts as one character only when it decodes to a single code point. The two bytes C3
      // A9 give U+00E9 here, while "ab" has length 2 and goes on to its first byte.
      if (decoded && PyUnicode_GetLength(decoded.get()) == 1) return decoded;
      // A lone byte E9 is not valid UTF-8 and leaves UnicodeDecodeError pending. It must be
      // cleared, or the function would return a value with an error still set.
      PyErr_Clear();
      // The cast to unsigned char keeps bytes from 0x80 up positive where char is signed. Without
      // it E9 would widen to a huge code point.
      code = static_cast<unsigned char>((*text)[0]);
    } else if (auto byte = as_unsigned(value); byte && *byte < 256) {
      code = static_cast<Py_UCS4>(*byte);
    } else {
      return unknown_enum_value(form);
    }
    return Ref::steal(PyUnicode_FromOrdinal(static_cast<int>(code)));
  }
  if (form == "bytes") {
    const auto* text = std::get_if<std::string>(&value);
    // A value that is not text has no bytes to wrap and is returned in its plain form.
    if (!text) return field_value(value);
    // The length is passed explicitly, so zero bytes inside the text are kept.
    return Ref::steal(
        PyBytes_FromStringAndSize(text->data(), static_cast<Py_ssize_t>(text->size())));
  }
  if (form == "Path") {
    const auto* text = std::get_if<std::string>(&value);
    if (!text) return field_value(value);
    Ref pathlib = Ref::steal(PyImport_ImportModule("pathlib"));
    if (!pathlib) return {};
    Ref path_class = Ref::steal(PyObject_GetAttrString(pathlib.get(), "Path"));
    if (!path_class) return {};
    // Paths are not always valid UTF-8; keep undecodable bytes as the
    // replacement character rather than failing the conversion.
    Ref path_text = Ref::steal(
        PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), "replace"));
    if (!path_text) return {};
    return Ref::steal(PyObject_CallOneArg(path_class.get(), path_text.get()));
  }
  PyErr_Format(PyExc_SystemError, "unknown attribute form %.*s", static_cast<int>(form.size()),
               form.data());
  return {};
}

// Attribute rule text: blank-separated entries "attr[=field[|field...]][:form]";
// the field defaults to the attribute's own name. A field the error does not
// carry sets no attribute.
Pending& Pending::set_fields(const tarvex::Error& error, std::string_view rule) {
  if (failed_ || rule.empty()) return *this;
  // The pointers from find_field refer into this vector, so it has to outlive the loop.
  const std::vector<ErrorField> fields = error.fields();
  while (!rule.empty() && !failed_) {
    const std::size_t blank = rule.find(' ');
    std::string_view entry = rule.substr(0, blank);
    // The rest of the rule is cut off before the entry is examined, so each `continue` below still
    // moves forward. Two blanks in a row give an empty entry, which is skipped.
    rule = blank == std::string_view::npos ? std::string_view{} : rule.substr(blank + 1);
    if (entry.empty()) continue;

    std::string_view form;
    // The form is split off before the "=" part. In "a=b|c:char" the form is "char", the attribute
    // "a", and the fields tried are "b" and then "c"; the form applies to whichever is found.
    if (const std::size_t colon = entry.find(':'); colon != std::string_view::npos) {
      form = entry.substr(colon + 1);
      entry = entry.substr(0, colon);
    }
    std::string_view field_name = entry;
    if (const std::size_t equals = entry.find('='); equals != std::string_view::npos) {
      field_name = entry.substr(equals + 1);
      entry = entry.substr(0, equals);
    }
    // "a|b" names alternative fields; the first the error carries is used.
    const ErrorFieldValue* value = nullptr;
    while (!value && !field_name.empty()) {
      const std::size_t bar = field_name.find('|');
      // A field that is present but empty still counts as found: it ends the search and sets the
      // attribute to None.
      value = find_field(fields, field_name.substr(0, bar));
      field_name = bar == std::string_view::npos ? std::string_view{} : field_name.substr(bar + 1);
    }
    if (!value) continue;
    // The entry is a slice of the rule text without a terminator, so it is copied to get a C
    // string for the attribute name.
    const std::string attribute(entry);
    set(attribute.c_str(), form_value(*value, form));
  }
  return *this;
}

// ---------------------------------------------------------------------------
// The generic road

const ConverterSpec* find_converter(std::string_view type_name) {
  for (std::span<const ConverterSpec> table : converter_tables()) {
    for (const ConverterSpec& spec : table) {
      std::string_view names = spec.type_names;
      while (!names.empty()) {
        const std::size_t blank = names.find(' ');
        if (names.substr(0, blank) == type_name) return &spec;
        names = blank == std::string_view::npos ? std::string_view{} : names.substr(blank + 1);
      }
    }
  }
  return nullptr;
}

const tarvex::Error* wrapped_error(const tarvex::Error& error) {
  // A transparent wrapper shows its wrapped error's message unchanged and may
  // skip that error in the source chain (forwarding its source, or having
  // none); `inner()` reaches the wrapped error these kinds need for their
  // attributes or cause.
  if (const tarvex::Error* inner = error.inner()) return inner;
  return error.source();
}

// Converting the source usually comes back here for the next level down, so the Python cause chain
// grows until an error without a source returns null, which is stored as None.
Ref source_cause(const tarvex::Error& error) {
  const tarvex::Error* source = error.source();
  if (!source) return {};
  return source_error_to_exception(*source);
}

namespace {

const VariantRule* find_rule(const ConverterSpec& spec, std::string_view variant) {
  for (const VariantRule& rule : spec.variants) {
    if (rule.variant == variant) return &rule;
  }
  return nullptr;
}

// kDirect and kSource differ in more than the error they start from. kDirect uses the full
// converter of the wrapped error's type, while kSource gives that type's class only if its row is
// marked as a cause row.
Ref rule_cause(CauseRule rule, const tarvex::Error& error) {
  switch (rule) {
    case CauseRule::kNone:
      return {};
    case CauseRule::kDirect:
      if (const tarvex::Error* inner = wrapped_error(error)) return exception_from_error(*inner);
      return {};
    case CauseRule::kSource:
      break;
  }
  return source_cause(error);
}

// ValueError comes straight from the interpreter; other class names are looked up among the
// module's exception classes.
Pending create(const ConverterSpec& spec, std::string_view message) {
  if (std::string_view(spec.class_name) == "ValueError") {
    return Pending::of_type(PyExc_ValueError, message);
  }
  return Pending::of_class(spec.class_name, message);
}

}  // namespace

Ref convert_with(const ConverterSpec& spec, const tarvex::Error& error) {
  // A custom converter takes over completely. The row's class, domain, arrangement and variant
  // rules are not applied to it here.
  if (spec.custom) return spec.custom(error);
  const std::string message = error.message();
  const std::string_view kind = error.variant_name();
  // A variant without a rule is normal: it gets no extra attributes and its source as the cause.
  const VariantRule* rule = find_rule(spec, kind);
  const std::string_view attributes = rule ? rule->attributes : std::string_view{};
  const CauseRule cause = rule ? rule->cause : CauseRule::kSource;

  Pending pending = create(spec, message);
  // The order decides which failure is reported, since the first one becomes the result, and which
  // write wins. An attribute called `kind` in a rule replaces the shared one in the first two
  // arrangements but is overwritten in kAttributesFirst.
  switch (spec.arrangement) {
    case Arrangement::kSharedFirst:
      pending.domain_kind_and_cause(spec.domain, kind, error).set_fields(error, attributes);
      // A direct conversion of the wrapped error replaces the cause the
      // shared step stored.
      if (cause != CauseRule::kSource) pending.set_cause(rule_cause(cause, error));
      break;
    case Arrangement::kCauseLast:
      pending.domain_and_kind(spec.domain, kind)
          .set_fields(error, attributes)
          .set_cause(rule_cause(cause, error));
      break;
    case Arrangement::kAttributesFirst:
      // The variant's cause rule is not consulted here. Passing a null cause still has an effect,
      // as it suppresses the context.
      pending.set_fields(error, attributes).domain_and_kind(spec.domain, kind).set_cause({});
      break;
    case Arrangement::kMessageAndCause:
      pending.set_cause(rule_cause(cause, error));
      break;
  }
  return pending.finish();
}

// The cause rule is applied to the source, not to this error. Passing a rule that itself ends in
// this fall-back carries the same policy down the whole chain.
Ref fallback_value_error(const tarvex::Error& error, Ref (*cause_rule)(const tarvex::Error&)) {
  Pending pending = Pending::of_type(PyExc_ValueError, error.message());
  // Stops before the source is converted, as its result could not be attached.
  if (!pending.ok()) return pending.finish();
  const tarvex::Error* source = error.source();
  return pending.set_cause(source ? cause_rule(*source) : Ref{}).finish();
}

}  // namespace convert

// ---------------------------------------------------------------------------
// Entry points

Ref source_error_to_exception(const tarvex::Error& error) {
  const convert::ConverterSpec* spec = convert::find_converter(error.type_name());
  // A type that has a converter but is not a cause row still becomes a plain ValueError when it is
  // met as a cause.
  if (spec && spec->cause_row) return convert::convert_with(*spec, error);
  return convert::fallback_value_error(error, &source_error_to_exception);
}

// Used for the error being reported itself, so cause_row is not consulted. Below an unlisted type
// the narrower rule for causes applies again.
Ref exception_from_error(const tarvex::Error& error) {
  if (const convert::ConverterSpec* spec = convert::find_converter(error.type_name())) {
    return convert::convert_with(*spec, error);
  }
  return convert::fallback_value_error(error, &source_error_to_exception);
}

void raise_library_error(const tarvex::Error& error) {
  Ref exception = exception_from_error(error);
  // PyErr_SetRaisedException takes over the reference, hence release(), and replaces any error
  // already pending. The caller still has to return its own failure value to Python.
  PyErr_SetRaisedException(exception.release());
}

}  // namespace tarvex::py
