// The operation registry: a read-only description of the public binding
// surface, one record per public type and per public callable (method,
// static function, property accessor, module-level function).
//
// It says how each item is known to the library (`rust_path`), to Python and
// to other language bindings (a camelCase name), which capability it belongs
// to, what role a type plays and, for a callable, its parameters with their
// declared defaults, its result type and how it takes its object. The binding
// manifest, the force-field exception registration and the persistent
// force-field parameter classes read it.
//
// Built once from text compiled into the library and never changed or freed:
// every reference and text handed out lives as long as the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

namespace tarvex::ops {

enum class RegistryItem : std::uint8_t { Type, Callable };
enum class RegistryOwner : std::uint8_t { Molecule, Module, Type };
enum class TypeRole : std::uint8_t { Value, Parameter, ParameterSelector, Result, Error };
enum class PythonProperty : std::uint8_t { Getter, Setter };
enum class Receiver : std::uint8_t { Shared, Mutable, Owned };

// The texts the manifest writes for these values ("type", "molecule",
// "parameter_selector", "getter", "Shared", ...).
std::string_view manifest_name(RegistryItem value);
std::string_view manifest_name(RegistryOwner value);
std::string_view manifest_name(TypeRole value);
std::string_view manifest_name(PythonProperty value);
std::string_view manifest_name(Receiver value);

// One parameter of a callable, in declared order. `type` is declaration text
// (tokens separated by blanks); `default_value` the default as the
// declaration writes it ("none", "integer(4)", "\"true\"", ...).
struct ParameterRow {
  std::string_view name;
  std::string_view type;
  std::optional<std::string_view> default_value;
};

// One Python-visible field of a parameter class, in declared order.
// `default_value` is a Python expression ("None", "'png'", "300", "True").
struct FieldRow {
  std::string_view name;
  std::string_view rust_field;
  std::string_view type;
  std::span<const std::string_view> aliases;
  std::optional<std::string_view> default_value;
  std::optional<std::string_view> callback;
};

// Present on callables only; a type record has none (never an empty one).
struct CallSignature {
  std::span<const ParameterRow> parameters;
  std::string_view output;
  std::optional<Receiver> receiver;  // none for static and module-level functions
};

struct RegistryRecord {
  std::string_view semantic_id;
  std::string_view rust_path;
  std::string_view python_name;
  std::optional<std::string_view> python_native_name;
  // Present exactly on the records whose role is Parameter.
  std::optional<std::span<const FieldRow>> python_fields;
  std::string_view javascript_name;
  std::optional<PythonProperty> python_property;
  std::string_view feature;
  std::span<const std::string_view> required_capabilities;
  RegistryItem item = RegistryItem::Type;
  RegistryOwner owner = RegistryOwner::Type;
  std::optional<TypeRole> role;  // set on every type record, on no callable
  std::optional<CallSignature> signature;
};

// A typed property of a registry type (a parameter class's settings, the
// fields of a result or error type). `path` is "crate :: <class> :: <name>".
struct PropertyRow {
  std::string_view owner;  // the owning type record's semantic id
  std::string_view name;
  std::string_view path;
  std::string_view type;
};

// Every record, in registry order.
std::span<const RegistryRecord> registry_records();

// The first record whose `semantic_id` is byte-equal to `semantic_id`, or null.
const RegistryRecord* find_registry_record(std::string_view semantic_id);

// The first type record whose `python_name` is byte-equal to `python_name`,
// or null (a callable of that name is never returned).
const RegistryRecord* find_type_record(std::string_view python_name);

// The property rows whose owner is byte-equal to `owner_semantic_id`, in
// table order; empty when there are none.
std::span<const PropertyRow> property_rows_of(std::string_view owner_semantic_id);

// Why a constructor default could not be read. The lookups serve fixed
// identifiers of the module itself, so each is an inconsistency of the
// module, never of user input.
struct RegistryLookupError {
  enum class Kind : std::uint8_t {
    MissingConstructor,  // "registered persistent parameter constructor"
    NotCallable,         // "constructor is callable"
    MissingParameter,    // "registered parameter"
    MissingDefault,      // "persistent parameter must declare its default"
  };
  Kind kind;
  [[nodiscard]] std::string_view message() const;
};

// The stored default text of parameter `parameter` of the constructor record
// `constructor_id` (first record and first parameter that match byte-equal).
std::expected<std::string_view, RegistryLookupError> constructor_parameter_default(
    std::string_view constructor_id, std::string_view parameter);

}  // namespace tarvex::ops
