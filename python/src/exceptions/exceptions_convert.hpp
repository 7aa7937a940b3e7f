// The machinery shared by the library-error converters: a partly built
// exception, attribute value forms, and the table that tells each error type's
// class, domain, attributes and cause.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "python/src/exceptions/exceptions.hpp"

namespace tarvex::py::convert {

// An exception under construction. Each step runs only while no earlier step
// failed; the first failure replaces the exception and is what finish()
// returns, so a converter never raises and never returns null.
class Pending {
 public:
  // Calls the named module exception class with the message.
  static Pending of_class(std::string_view class_name, std::string_view message);
  // Calls a class object (a built-in exception class) with the message.
  static Pending of_type(PyObject* type, std::string_view message);
  // Calls a class object with an argument tuple.
  static Pending of_call(PyObject* type, Ref args);
  // Continues with an exception made elsewhere (null: the current error).
  static Pending of(Ref exception);

  [[nodiscard]] bool ok() const { return !failed_; }
  [[nodiscard]] PyObject* get() const { return object_.get(); }

  Pending& set(const char* name, Ref value);  // null value: the current error
  Pending& set_str(const char* name, std::string_view text);
  Pending& set_u64(const char* name, std::uint64_t value);
  Pending& set_i64(const char* name, std::int64_t value);
  Pending& set_optional_u64(const char* name, std::optional<std::uint64_t> value);
  Pending& set_none(const char* name);
  Pending& remove(const char* name);
  // Stores the cause (None when cause is null) and suppresses the context.
  Pending& set_cause(Ref cause);
  // `domain`, then `kind`, then the error's source converted as a cause.
  Pending& domain_kind_and_cause(const char* domain, std::string_view kind,
                                 const tarvex::Error& error);
  // `domain`, then `kind` only.
  Pending& domain_and_kind(const char* domain, std::string_view kind);
  // Sets attributes from a rule text such as "atom order:BondOrder" (below).
  Pending& set_fields(const tarvex::Error& error, std::string_view rule);

  Ref finish() { return std::move(object_); }

 private:
  void fail();
  Ref object_;
  bool failed_ = false;
};

// Python values made from library field values.
Ref str_value(std::string_view text);
Ref field_value(const ErrorFieldValue& value);

// The named field of an error, or null when the error has none of that name.
const ErrorFieldValue* find_field(const std::vector<ErrorField>& fields, std::string_view name);

// The attribute value of a field under a form: "" plain, "BondOrder",
// "BondOrderCode", "SanitizeStage", "ReactionRole", "PropertyValueKind",
// "char", "Path", "bytes".
Ref form_value(const ErrorFieldValue& value, std::string_view form);

// Members of the module's own enum classes.
Ref module_attribute(const char* name);
Ref class_member(const char* class_name, const char* member);
Ref call_module_attribute_with_int(const char* class_name, std::int64_t value);
Ref call_module_attribute_with_str(const char* class_name, std::string_view value);

// How a converter orders its steps.
enum class Arrangement : std::uint8_t {
  kSharedFirst,      // domain, kind and cause first, then the attributes
  kCauseLast,        // domain, kind, the attributes, then the cause
  kAttributesFirst,  // the attributes, then domain and kind; no cause
  kMessageAndCause,  // no domain, kind or attributes; the cause only
};

enum class CauseRule : std::uint8_t {
  kSource,  // the source, converted as a cause
  kDirect,  // the source, converted by its own type's converter
  kNone,    // no cause
};

// Per-variant rule: attribute text (see Pending::set_fields) and cause rule.
struct VariantRule {
  std::string_view variant;
  std::string_view attributes;
  CauseRule cause = CauseRule::kSource;
};

using Converter = Ref (*)(const tarvex::Error&);

struct ConverterSpec {
  // The library type names the entry serves, separated by blanks.
  std::string_view type_names;
  // The module exception class; "ValueError" means the built-in class.
  const char* class_name;
  const char* domain;
  Arrangement arrangement;
  // Recognised when met as the cause of another error.
  bool cause_row;
  std::span<const VariantRule> variants;
  // A converter with its own road; the fields above still place the entry.
  Converter custom = nullptr;
};

// A variant table with no rules, for entries whose attributes come from elsewhere.
inline constexpr std::span<const VariantRule> kNoRules{};

// All converter entries: each binding folder carries the rows of its own
// error types, and the module gathers the folders' tables
// (module/exception_tables.cpp).
std::span<const std::span<const ConverterSpec>> converter_tables();

// The entry for a library type name, or null.
const ConverterSpec* find_converter(std::string_view type_name);

// Runs an entry's converter (its own or the generic road).
Ref convert_with(const ConverterSpec& spec, const tarvex::Error& error);

// The error a wrapping kind holds: what its own converter turns into the
// cause where a kind replaces the cause of its source.
const tarvex::Error* wrapped_error(const tarvex::Error& error);

// Converts the error's source as a cause, or returns null for none.
Ref source_cause(const tarvex::Error& error);

// The fall-back for a type without a class: ValueError with the message and
// the source chained by the given rule.
Ref fallback_value_error(const tarvex::Error& error, Ref (*cause_rule)(const tarvex::Error&));

// Converters with a road of their own, by domain.
Ref make_operation_error(const tarvex::Error& error);
Ref make_property_value_error(const tarvex::Error& error);
Ref make_coordinate_input_error(const tarvex::Error& error);
Ref make_property_string_error(const tarvex::Error& error);
Ref make_descriptor_error(const tarvex::Error& error);
Ref make_generator_read_error(const tarvex::Error& error);
Ref make_fingerprint_call_error(const tarvex::Error& error);
// MatchError of a compiled search: kind "Substruct" whatever the variant.
Ref make_match_error(const tarvex::Error& error);
Ref make_topological_fingerprint_error(const tarvex::Error& error);
Ref make_maccs_fingerprint_error(const tarvex::Error& error);
Ref make_avalon_error(const tarvex::Error& error);
Ref make_molecular_io_error(const tarvex::Error& error);
Ref make_inchi_error(const tarvex::Error& error);
Ref make_drawing_write_error(const tarvex::Error& error);
Ref make_batch_record_error(const tarvex::Error& error);
Ref make_batch_validation_error(const tarvex::Error& error);
Ref make_uff_optimization_error(const tarvex::Error& error);
Ref make_mmff_optimization_error(const tarvex::Error& error);
Ref make_mmff_mol_properties_error(const tarvex::Error& error);
Ref make_force_field_error(const tarvex::Error& error);
Ref make_mmff_force_field_error(const tarvex::Error& error);
Ref make_uff_force_field_error(const tarvex::Error& error);
Ref make_bio_read_error(const tarvex::Error& error);
Ref make_bio_pdb_read_error(const tarvex::Error& error);
Ref make_bio_mmcif_read_error(const tarvex::Error& error);
Ref make_bio_write_error(const tarvex::Error& error);
Ref make_bio_molecule_error(const tarvex::Error& error);
Ref make_bio_selection_parse_error(const tarvex::Error& error);
Ref make_bio_selection_match_error(const tarvex::Error& error);

// The optional operating-system error code an input or output failure
// carries (field `os_error_code`), and its path (field `path`).
Ref os_error_code_value(const tarvex::Error& error);

}  // namespace tarvex::py::convert
