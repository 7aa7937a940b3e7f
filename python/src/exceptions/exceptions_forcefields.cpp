// Converters of the force-field errors. Their causes follow narrower rules
// than other errors: only the force-field and operation errors keep their
// own classes, every other level of the chain is a plain ValueError.
#include <array>
#include <string>

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py::convert {
namespace {

// The position is the numeric kind code: kind_name and make_persistent_forcefield_input_error
// index this list, so 0 is "MissingConformer" and 13 is "Kernel". The names are also looked up as
// members of MolecularForceFieldErrorKind and must match them.
constexpr std::array<std::string_view, 14> kForceFieldKinds = {"MissingConformer",
                                                               "Parameterization",
                                                               "InvalidParameterization",
                                                               "InvalidAtomIndex",
                                                               "InvalidFixedAtom",
                                                               "CoordinateCount",
                                                               "CoordinateShape",
                                                               "NonFiniteCoordinate",
                                                               "InvalidTolerance",
                                                               "Preparation",
                                                               "Construction",
                                                               "Initialization",
                                                               "Rings",
                                                               "Kernel"};

bool type_is(const tarvex::Error& error, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (error.type_name() == name) return true;
  }
  return false;
}

bool is_operation_error(const tarvex::Error& e) {
  return type_is(e, {"OperationError", "MoleculeOperationError"});
}
bool is_mmff_properties_error(const tarvex::Error& e) {
  return type_is(e, {"MmffPropertiesError", "MmffMolPropertiesError"});
}
bool is_persistent_error(const tarvex::Error& e) {
  return type_is(e, {"PersistentForceFieldError", "ForceFieldError"});
}

// Passing itself to the fall-back applies the same rule at each deeper level. An unlisted error
// whose source is an OperationError becomes a ValueError caused by the operation error's own
// class.
Ref uff_cause(const tarvex::Error& error) {
  if (is_operation_error(error)) return make_operation_error(error);
  return fallback_value_error(error, &uff_cause);
}

// Only the two properties types keep a class of their own here. An operation error met in an MMFF
// chain becomes a ValueError, unlike under uff_cause.
Ref mmff_cause(const tarvex::Error& error) {
  if (is_mmff_properties_error(error)) return make_mmff_mol_properties_error(error);
  return fallback_value_error(error, &mmff_cause);
}

// Recognises the types of both rules above and the persistent errors as well. It recurses through
// the fall-back and through make_force_field_error, and ends because each round moves on to the
// next source.
Ref persistent_cause(const tarvex::Error& error) {
  if (is_persistent_error(error)) return make_force_field_error(error);
  if (is_operation_error(error)) return make_operation_error(error);
  if (is_mmff_properties_error(error)) return make_mmff_mol_properties_error(error);
  return fallback_value_error(error, &persistent_cause);
}

Ref rule_cause_of_source(const tarvex::Error& error, Ref (*rule)(const tarvex::Error&)) {
  const tarvex::Error* source = error.source();
  return source ? rule(*source) : Ref{};
}

// A missing field, a negative number and a value of another type all give nothing, so callers
// cannot tell these cases apart and show None for each.
std::optional<std::uint64_t> optional_u64(const std::vector<ErrorField>& fields,
                                          std::string_view name) {
  const ErrorFieldValue* value = find_field(fields, name);
  if (!value) return std::nullopt;
  if (const auto* u = std::get_if<std::uint64_t>(value)) return *u;
  if (const auto* s = std::get_if<std::int64_t>(value); s && *s >= 0) {
    return static_cast<std::uint64_t>(*s);
  }
  return std::nullopt;
}

// Text in the `kind` field is used as it stands, and an unsigned code is looked up in the list.
// Anything else, such as code 14, falls back to the variant name.
std::string kind_name(const std::vector<ErrorField>& fields, const tarvex::Error& error) {
  if (const ErrorFieldValue* value = find_field(fields, "kind")) {
    if (const auto* text = std::get_if<std::string>(value)) return *text;
    if (const auto* code = std::get_if<std::uint64_t>(value);
        code && *code < kForceFieldKinds.size()) {
      return std::string(kForceFieldKinds[*code]);
    }
  }
  return std::string(error.variant_name());
}

// The result goes into messages users see, for example "Some(7)" or "None", so changing it changes
// those texts.
std::string optional_text(std::optional<std::uint64_t> value) {
  return value ? "Some(" + std::to_string(*value) + ")" : "None";
}

// A kind that is not a member of the Python enum gives null with an error set. Passed to
// Pending::set, that error replaces the exception being built.
Ref force_field_kind_member(const std::string& kind) {
  return class_member("MolecularForceFieldErrorKind", kind.c_str());
}

// The member order is the order of the braced list in persistent_fields. The four numbers share
// one type, so swapping two of them would compile and mix up the attributes.
struct PersistentFields {
  std::string kind;
  std::optional<std::uint64_t> atom_index, component, actual, expected;
};

PersistentFields persistent_fields(const tarvex::Error& error) {
  const std::vector<ErrorField> fields = error.fields();
  return {kind_name(fields, error), optional_u64(fields, "atom_index"),
          optional_u64(fields, "component"), optional_u64(fields, "actual"),
          optional_u64(fields, "expected")};
}

// The attributes are written even when their numbers are absent, so each one exists on the
// exception. `_requested` starts as None here, and persistent_error may overwrite it afterwards.
Pending& set_persistent_attributes(Pending& pending, const std::string& kind,
                                   std::optional<std::uint64_t> atom_index,
                                   std::optional<std::uint64_t> component,
                                   std::optional<std::uint64_t> actual,
                                   std::optional<std::uint64_t> expected) {
  return pending.set_str("domain", "persistent_forcefield")
      .set_none("_requested")
      .set("_kind", force_field_kind_member(kind))
      .set_optional_u64("_atom_index", atom_index)
      .set_optional_u64("_component", component)
      .set_optional_u64("_actual", actual)
      .set_optional_u64("_expected", expected);
}

Ref persistent_error(const char* class_name, const tarvex::Error& error, Ref cause) {
  const PersistentFields f = persistent_fields(error);
  const tarvex::Error* source = error.source();
  // The source's message is preferred. Without a source the text is put together from the fields:
  // a CoordinateCount error with actual 6 and expected 9 reads "force field CoordinateCount:
  // atom=None, component=None, actual=Some(6), expected=Some(9)".
  const std::string message =
      source
          ? source->message()
          : "force field " + f.kind + ": atom=" + optional_text(f.atom_index) +
                ", component=" + optional_text(f.component) +
                ", actual=" + optional_text(f.actual) + ", expected=" + optional_text(f.expected);
  Pending pending = Pending::of_class(class_name, message);
  set_persistent_attributes(pending, f.kind, f.atom_index, f.component, f.actual, f.expected);
  // The conformer selector asked for travels in `actual` for a missing conformer.
  pending.set_optional_u64("_requested", f.kind == "MissingConformer" ? f.actual : std::nullopt);
  // The cause was already converted by the caller, before this exception was created. It is only
  // moved in here, and a null one is stored as None.
  return pending.set_cause(std::move(cause)).finish();
}

}  // namespace

Ref make_uff_optimization_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  const std::vector<ErrorField> fields = error.fields();
  std::optional<std::uint64_t> requested = optional_u64(fields, "requested");
  // The selector may arrive under either name; `requested` wins when both hold a usable number.
  if (!requested) requested = optional_u64(fields, "selector");
  // The first argument for UffOptimizationErrorKind, with 5 for a variant not named below. A
  // missing conformer takes 1 if a selector is known and 0 if not, so the code must be worked out
  // after `requested`.
  int code = 5;
  if (kind == "MissingConformer") code = requested ? 1 : 0;
  if (kind == "Rings") code = 2;
  if (kind == "Optimization") code = 3;
  if (kind == "ConformerOptimization") code = 4;

  Pending pending = Pending::of_class("UffOptimizationError", error.message());
  // Leaves before the kind object is built, since the lookups and the call below are not guarded
  // by the chain.
  if (!pending.ok()) return pending.finish();
  Ref kind_class = module_attribute("UffOptimizationErrorKind");
  Ref selector =
      requested ? Ref::steal(PyLong_FromUnsignedLongLong(*requested)) : Ref::borrow(Py_None);
  Ref kind_object =
      kind_class && selector
          ? Ref::steal(PyObject_CallFunction(kind_class.get(), "iO", code, selector.get()))
          : Ref{};
  // No `kind` text: the class's kind() method reads `_kind`.
  pending.set_str("domain", "uff_optimization")
      .set("_kind", std::move(kind_object))
      .set_optional_u64("requested", requested);
  const bool missing = kind == "MissingConformer";
  // A missing conformer gets no cause even if the error has a source. Other variants chain their
  // source under the UFF rule.
  return pending.set_cause(missing ? Ref{} : rule_cause_of_source(error, &uff_cause)).finish();
}

// The error itself, not its source, is passed to mmff_cause. A properties error therefore appears
// as the cause in its own class, and any other type as a ValueError with the same message. The
// kind text is fixed and does not follow the variant.
Ref make_mmff_optimization_error(const tarvex::Error& error) {
  return Pending::of_class("MmffOptimizationError", error.message())
      .domain_and_kind("mmff_optimization", "MmffOptimization")
      .set_cause(mmff_cause(error))
      .finish();
}

// Works in a loop with mmff_cause: each converts one level and hands the next source to the other,
// until there is no source left.
Ref make_mmff_mol_properties_error(const tarvex::Error& error) {
  return Pending::of_class("MmffMolPropertiesError", error.message())
      .domain_and_kind("mmff_properties", error.variant_name())
      .set_cause(rule_cause_of_source(error, &mmff_cause))
      .finish();
}

// The cause is built from the source, one level down. Passing the error itself would make
// persistent_cause call this function again with the same error, without end.
Ref make_force_field_error(const tarvex::Error& error) {
  return persistent_error("ForceFieldError", error, rule_cause_of_source(error, &persistent_cause));
}

Ref make_mmff_force_field_error(const tarvex::Error& error) {
  // Its cause is the same error raised as the general ForceFieldError.
  return persistent_error("MmffForceFieldError", error, persistent_cause(error));
}

Ref make_uff_force_field_error(const tarvex::Error& error) {
  const std::vector<ErrorField> fields = error.fields();
  const std::string kind = kind_name(fields, error);
  std::optional<std::uint64_t> requested = optional_u64(fields, "requested");
  if (!requested) requested = optional_u64(fields, "selector");
  const tarvex::Error* source = error.source();
  // Without a source the text names the selector, for example "no stored 3D conformer for selector
  // Some(4)", or "None" when no selector is known.
  const std::string message =
      source ? source->message()
             : "no stored 3D conformer for selector " + optional_text(requested);
  // Sets fewer attributes than set_persistent_attributes: the atom index, component, actual and
  // expected values are not written on this class.
  return Pending::of_class("UffForceFieldError", message)
      .set_str("domain", "persistent_forcefield")
      .set("_kind", force_field_kind_member(kind))
      .set_optional_u64("_requested", requested)
      .set_cause(rule_cause_of_source(error, &persistent_cause))
      .finish();
}

// Builds the exception for bad Python input, where there is no library error to convert. Kind 5
// gives the message "CoordinateCount: invalid persistent force field input", and `failure` becomes
// the cause, or None if it is null.
Ref make_persistent_forcefield_input_error(std::uint8_t kind, Ref failure,
                                           std::optional<std::uint64_t> actual,
                                           std::optional<std::uint64_t> expected) {
  // The range check keeps an unknown code from reading past the list; such a code is reported as
  // "Kernel".
  const std::string name(kind < kForceFieldKinds.size() ? kForceFieldKinds[kind] : "Kernel");
  Pending pending =
      Pending::of_class("ForceFieldError", name + ": invalid persistent force field input");
  set_persistent_attributes(pending, name, std::nullopt, std::nullopt, actual, expected);
  return pending.set_cause(std::move(failure)).finish();
}

}  // namespace tarvex::py::convert

namespace tarvex::py {

Ref mmff_force_field_exception(const tarvex::Error& error) {
  return convert::make_mmff_force_field_error(error);
}

Ref persistent_forcefield_input_error(std::uint8_t kind, Ref failure,
                                      std::optional<std::uint64_t> actual,
                                      std::optional<std::uint64_t> expected) {
  return convert::make_persistent_forcefield_input_error(kind, std::move(failure), actual,
                                                         expected);
}

// Returns the index and leaves `exception` untouched on success. On failure it returns nothing and
// stores the finished exception there, with no Python error pending, so the caller has to raise
// it. The index is not compared with any atom count.
std::optional<std::size_t> extract_persistent_atom_index(PyObject* object, std::uint8_t kind,
                                                         Ref& exception) {
  const std::size_t index = PyLong_AsSize_t(object);
  // PyLong_AsSize_t signals an error with the largest size_t, which is also a possible value. Only
  // together with a pending error does it mean failure.
  if (!(index == static_cast<std::size_t>(-1) && PyErr_Occurred())) return index;
  // Taking the error also clears the indicator, so the calls that build the new exception start
  // clean. For -1 the OverflowError becomes the cause and `_atom_index` is -1; for a str it is a
  // TypeError and the index stays None.
  Ref failure = Ref::steal(PyErr_GetRaisedException());
  convert::Pending pending = convert::Pending::of(
      persistent_forcefield_input_error(kind, std::move(failure), std::nullopt, std::nullopt));
  // An int keeps the value given (a negative index, say); anything else
  // leaves the atom index unknown.
  if (PyLong_Check(object)) pending.set("_atom_index", Ref::borrow(object));
  exception = pending.finish();
  return std::nullopt;
}

}  // namespace tarvex::py
