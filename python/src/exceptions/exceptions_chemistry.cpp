// Converters of molecule-operation, property and descriptor errors that do
// more than the table road: chained wrappers, built messages, kind objects.
#include <string>

#include "python/src/exceptions/exceptions_convert.hpp"

namespace tarvex::py::convert {
namespace {

const ErrorFieldValue* field_of(const tarvex::Error& error, std::vector<ErrorField>& storage,
                                std::string_view name) {
  storage = error.fields();
  return find_field(storage, name);
}

std::string text_field(const tarvex::Error& error, std::string_view name) {
  std::vector<ErrorField> fields;
  const ErrorFieldValue* value = field_of(error, fields, name);
  if (!value) return {};
  if (const auto* text = std::get_if<std::string>(value)) return *text;
  return {};
}

bool is_one_of(std::string_view kind, std::initializer_list<std::string_view> kinds) {
  for (std::string_view candidate : kinds) {
    if (candidate == kind) return true;
  }
  return false;
}

// The stereoisomer enumeration failure behind an operation: an
// EnumerationRunError whose own cause is the enumeration error's exception.
Ref enumeration_run_error(const tarvex::Error& enumeration) {
  return Pending::of_class("EnumerationRunError", enumeration.message())
      .domain_and_kind("stereoisomers", "Enumeration")
      .set_cause(source_error_to_exception(enumeration))
      .finish();
}

}  // namespace

Ref make_operation_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  Pending pending = Pending::of_class("OperationError", error.message());
  pending.domain_and_kind("operation", kind);
  if (kind == "AtomPropertyIndex") {
    pending.set_fields(error, "atom_index=atom_index|atom atom_count");
  } else if (kind == "ReservedAtomPropertyKey") {
    pending.set_fields(error, "key");
  }
  if (!pending.ok()) return pending.finish();

  const tarvex::Error* source = error.source();
  Ref cause;
  if (!source) {
    cause = {};
  } else if (kind == "Enumeration") {
    cause = enumeration_run_error(*source);
  } else if (is_one_of(kind, {"ReactionRun", "ReactionApply", "Alignment", "Tautomer",
                              "PotentialStereo", "UffOptimization", "MmffOptimization"})) {
    // These domain errors are raised as their own classes even where a
    // cause of their type would otherwise fall back to ValueError.
    cause = exception_from_error(*source);
  } else {
    cause = source_error_to_exception(*source);
  }
  return pending.set_cause(std::move(cause)).finish();
}

namespace {

// The attributes an invalid coordinate block adds, by the block error's kind.
struct CoordinateBlockRule {
  std::string_view kind;
  std::string_view cause_kind;  // set as `cause_kind` first when not empty
  std::string_view attributes;
};

constexpr CoordinateBlockRule kCoordinateBlockRules[] = {
    {"AtomIndexOverflow", "AtomIndexOverflow", "atom"},
    {"Missing3DConformer", "", "conformer_id=id"},
    {"ConformerIdOverflow", "", "max_id"},
    {"RowCount", "", "dimension conformer actual=rows expected=atom_count"},
    {"MissingSourceConformerOrder", "MissingSourceConformerOrder", ""},
    {"SourceConformerOrder", "SourceConformerOrder",
     "two_d three_d expected_two_d expected_three_d"},
    {"DuplicateConformerId", "", "dimension conformer=id"},
    {"NonFiniteCoordinate", "", "dimension conformer row=atom axis"},
};

}  // namespace

Ref make_coordinate_input_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  const ConverterSpec* spec = find_converter(error.type_name());
  const tarvex::Error* block = kind == "InvalidCoordinates" ? wrapped_error(error) : nullptr;
  if (!block || block == &error) {
    // Every other kind follows the table; no kind has a cause.
    ConverterSpec plain = *spec;
    plain.custom = nullptr;
    return convert_with(plain, error);
  }
  Pending pending = Pending::of_class("CoordinateInputError", error.message());
  pending.domain_and_kind("coordinate_input", kind).set_cause({});
  for (const CoordinateBlockRule& rule : kCoordinateBlockRules) {
    if (rule.kind != block->variant_name()) continue;
    if (!rule.cause_kind.empty()) pending.set_str("cause_kind", rule.cause_kind);
    pending.set_fields(*block, rule.attributes);
  }
  return pending.finish();
}

Ref make_property_value_error(const tarvex::Error& error) {
  const std::string expected = text_field(error, "expected");
  const std::string actual = text_field(error, "actual");
  const std::string message = expected.empty() || actual.empty()
                                  ? error.message()
                                  : "property value has kind " + actual + ", expected " + expected;
  Pending pending = Pending::of_class("PropertyValueError", message);
  pending.domain_kind_and_cause("property", "KindMismatch", error);
  // Read back through the class's expected() and actual() methods.
  return pending
      .set_fields(error, "_expected=expected:PropertyValueKind _actual=actual:PropertyValueKind")
      .finish();
}

Ref make_property_string_error(const tarvex::Error& error) {
  // The kind without a text form: a named field, or else the name inside the
  // message, which is the only place an unnamed value shows.
  constexpr std::string_view kPrefix = "property value kind ";
  constexpr std::string_view kSuffix = " has no verified source string projection";
  std::string kind_name = text_field(error, "kind");
  if (kind_name.empty()) kind_name = text_field(error, "value_kind");
  const std::string display = error.message();
  if (kind_name.empty() && display.starts_with(kPrefix) && display.ends_with(kSuffix)) {
    kind_name = display.substr(kPrefix.size(), display.size() - kPrefix.size() - kSuffix.size());
  }
  const std::string message = std::string(kPrefix) + kind_name + std::string(kSuffix);
  Pending pending = Pending::of_class("PropertyStringError", message);
  pending.domain_kind_and_cause("properties", "UnsupportedKind", error)
      .set_str("error_kind", "UnsupportedKind")
      .set("value_kind", form_value(ErrorFieldValue(kind_name), "PropertyValueKind"))
      // The class's kind() method reads value_kind; the instance attribute
      // set by the shared step would hide it.
      .remove("kind");
  return pending.finish();
}

namespace {

struct DescriptorRule {
  std::string_view kind;
  std::string_view attributes;
};

constexpr DescriptorRule kDescriptorRules[] = {
    {"TopologyEdit", "function"},
    {"MissingFinalHydrogenState", "field"},
    {"InvalidConnectivityPath", "function expected_rows actual_rows"},
    {"InvalidTopology", "function"},
    {"Path", "function"},
    {"InvalidHallKierContributionRows", "actual minimum"},
    {"MissingComputedScalar", "function include_sulfur_phosphorus"},
    {"MissingLabuteHydrogens", "function"},
    {"MissingLabuteAsa", "function"},
    {"MismatchedBinArrays", "contribs_len bin_prop_len bins_len"},
    {"CrippenParamNumeric", "field cell"},
    {"MissingCrippenMrContributions", "function"},
    {"MissingCrippenMr", "function"},
    {"InvalidCrippenOptionalRows", "field actual expected"},
    {"MissingCrippenDefaultPattern", "row"},
    {"Hydrogens", "function"},
    {"CountOverflow", "function field"},
    {"Valence", "function"},
    {"InvalidValenceRows", "function field actual expected"},
    {"Unsupported", "function detail"},
    {"Ring", "function"},
    {"Search", "function"},
    {"Stereo", "function"},
};

std::string_view descriptor_read_message(std::string_view kind) {
  if (kind == "MissingPreparedValence") {
    return "descriptor query requires a prepared valence assignment; the molecule has no valid "
           "cached assignment";
  }
  if (kind == "CachePoisoned") return "descriptor query cache poisoned";
  if (kind == "MissingInitializedRings") {
    return "ring query requires initialized ring state; the molecule has no valid cached ring "
           "assignment";
  }
  return "descriptor query failed";
}

// The inner exception sets `kind` after its attributes.
Ref descriptor_algorithm_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  std::string_view attributes;
  for (const DescriptorRule& rule : kDescriptorRules) {
    if (rule.kind == kind) attributes = rule.attributes;
  }
  return Pending::of_class("DescriptorError", error.message())
      .set_str("domain", "descriptors")
      .set_fields(error, attributes)
      .set_str("kind", kind)
      .set_cause(source_cause(error))
      .finish();
}

}  // namespace

Ref make_descriptor_error(const tarvex::Error& error) {
  const std::string_view kind = error.variant_name();
  Pending pending = Pending::of_class("DescriptorReadError", descriptor_read_message(kind));
  pending.domain_and_kind("descriptors", kind);
  if (!pending.ok() || kind != "Algorithm") return pending.finish();
  // A failure while the inner exception is built becomes the cause in its
  // place; the outer exception is still the one raised.
  const tarvex::Error* algorithm = error.source();
  return pending.set_cause(algorithm ? descriptor_algorithm_error(*algorithm) : Ref{}).finish();
}

}  // namespace tarvex::py::convert
