/*
 * Builds InchiError values from the failures of the lower layers and turns errors into text. Each
 * failure type is mapped to a kind, a detail and the operation the caller names; enum values
 * become words through name tables, and structured errors become one-line debug text through the
 * `render` overloads. Strings inside that debug text go through quoted_field, so control
 * characters cannot break the line.
 */
#include "inchi/inchi_error.hpp"

#include <array>
#include <cstdio>

namespace tarvex::inchi {
namespace {

// Indexed by the enum's numeric value, so the order must follow the enum's declaration; the two
// tables below work the same way. A value added to an enum needs its name at the same position.
constexpr std::array<std::string_view, 7> kKindNames = {
    "AllocationFailed", "UnsupportedState", "InvalidInput", "InvalidSourceOutput",
    "SanitizeFailed",   "Toolkit",          "SourcePort",
};

constexpr std::array<std::string_view, 16> kSourcePortNames = {
    "AllocationIdExhausted",
    "AllocationSizeOverflow",
    "AllocationElementCountOutOfRange",
    "AllocationFailed",
    "SourceIntegerOverflow",
    "MissingNulTerminator",
    "InvalidSourceTextEncoding",
    "PointerAllocationMismatch",
    "PointerDifferenceOverflow",
    "NullPointer",
    "MissingAllocation",
    "AllocationTypeMismatch",
    "PointerOffsetOverflow",
    "PointerOutOfBounds",
    "FreeOfInteriorPointer",
    "UnsupportedSourceBehavior",
};

// The position is the bond order's numeric value: 1 is "Single", 12 is "Aromatic", 21 is "Zero".
constexpr std::array<std::string_view, 22> kBondTypeNames = {
    "Unspecified",  "Single",        "Double",       "Triple",        "Quadruple", "Quintuple",
    "Hextuple",     "OneAndAHalf",   "TwoAndAHalf",  "ThreeAndAHalf", "FourAndAHalf",
    "FiveAndAHalf", "Aromatic",      "Ionic",        "Hydrogen",      "ThreeCenter",
    "DativeOne",    "Dative",        "DativeL",      "DativeR",       "Other",
    "Zero",
};

// Two codes have a kind of their own; the others share SourcePort, and the exact code survives as
// the detail set by source_port_error.
InchiErrorKind kind_of_source_port(SourcePortError code) {
  switch (code) {
    case SourcePortError::AllocationFailed:
      return InchiErrorKind::AllocationFailed;
    case SourcePortError::UnsupportedSourceBehavior:
      return InchiErrorKind::UnsupportedState;
    default:
      return InchiErrorKind::SourcePort;
  }
}

}  // namespace

std::string_view name(InchiErrorKind kind) {
  // A value outside the enum gives "<invalid>" instead of a read past the table. A negative one is
  // covered too, as the cast makes it very large.
  const auto index = static_cast<std::size_t>(kind);
  return index < kKindNames.size() ? kKindNames[index] : std::string_view("<invalid>");
}

std::string_view name(SourcePortError code) {
  const auto index = static_cast<std::size_t>(code);
  return index < kSourcePortNames.size() ? kSourcePortNames[index] : std::string_view("<invalid>");
}

std::string_view bond_type_name(model::BondOrder order) {
  const auto index = static_cast<std::size_t>(order);
  return index < kBondTypeNames.size() ? kBondTypeNames[index] : std::string_view("<invalid>");
}

InchiError::InchiError(InchiErrorKind kind, std::string_view operation, std::string detail,
                       std::string diagnostic)
    : kind_(kind),
      operation_(operation),
      detail_(std::move(detail)),
      diagnostic_(std::move(diagnostic)) {}

// Gives text such as "from_inchi failed (InvalidInput): ..." and leaves the diagnostic out;
// debug() and fields() include it.
std::string InchiError::message() const {
  std::string text(operation_);
  text += " failed (";
  text += name(kind_);
  text += "): ";
  text += detail_;
  return text;
}

// The kind is printed bare, as an enum name, while the three strings are quoted and escaped.
std::string InchiError::debug() const {
  return "InchiError { detail: " + quoted_field(detail_) + ", operation: " +
         quoted_field(operation_) + ", kind: " + std::string(name(kind_)) +
         ", diagnostic: " + quoted_field(diagnostic_) + " }";
}

// The same four values in the same order as debug(), but unescaped.
std::vector<ErrorField> InchiError::fields() const {
  return {{"detail", detail_},
          {"operation", std::string(operation_)},
          {"kind", std::string(name(kind_))},
          {"diagnostic", diagnostic_}};
}

// The diagnostic counts too, so two errors with the same message() can still differ.
bool operator==(const InchiError& a, const InchiError& b) {
  return a.kind_ == b.kind_ && a.operation_ == b.operation_ && a.detail_ == b.detail_ &&
         a.diagnostic_ == b.diagnostic_;
}

// Carries the ordinary toolkit type, for failures found by this code rather than thrown.
ToolkitException toolkit_error(std::string message) {
  return ToolkitException{std::move(message), toolkit_error_type};
}

InchiError source_port_error(SourcePortError code, std::string_view operation) {
  return InchiError(kind_of_source_port(code), operation, std::string(name(code)));
}

// The kind depends on the exception's type name alone: the sanitize type gives SanitizeFailed, any
// other gives Toolkit. The type name also starts the detail, as "type: message", and the
// diagnostic is not set.
InchiError toolkit_exception_error(const ToolkitException& exception, std::string_view operation) {
  const InchiErrorKind kind = exception.type_name == sanitize_exception_type
                                  ? InchiErrorKind::SanitizeFailed
                                  : InchiErrorKind::Toolkit;
  std::string detail(exception.type_name);
  detail += ": ";
  detail += exception.message;
  return InchiError(kind, operation, std::move(detail));
}

InchiError to_inchi_error(const InchiWriteError& error, std::string_view operation) {
  // One overload for each alternative of the variant. An alternative added without a matching
  // overload stops std::visit from compiling, so it cannot go unmapped.
  struct Visitor {
    std::string_view operation;
    InchiError operator()(SourcePortError code) const { return source_port_error(code, operation); }
    InchiError operator()(const ToolkitException& e) const {
      return toolkit_exception_error(e, operation);
    }
    InchiError operator()(InvalidOptionBytes) const {
      return InchiError(InchiErrorKind::InvalidInput, operation, "invalid InChI option bytes");
    }
    InchiError operator()(ConformerRowCountMismatch) const {
      return InchiError(InchiErrorKind::InvalidInput, operation,
                        "the first conformer row count does not match the atom count");
    }
    InchiError operator()(ElementSymbolDoesNotFit) const {
      return InchiError(InchiErrorKind::InvalidInput, operation,
                        "the toolkit element symbol does not fit the official InChI field");
    }
  };
  return std::visit(Visitor{operation}, error);
}

std::string quoted_field(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Compared as unsigned because plain char may be signed: a UTF-8 byte such as 0xC3 would then
    // be negative, fall below 0x20 and be escaped instead of copied.
    const auto byte = static_cast<unsigned char>(c);
    // Asked first, so a short escape wins over the numeric form used for the remaining control
    // bytes.
    if (const std::string_view escape = debug_escape(c); !escape.empty()) {
      out += escape;
    } else if (c == '\0') {
      out += "\\0";
    } else if (byte < 0x20 || byte == 0x7f) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(byte));
      out += buffer;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string render(const AdapterGraphError& error) {
  return "AdapterGraphError { bond_index: " + std::to_string(error.bond_index) +
         ", atom_index: " + std::to_string(error.atom_index) +
         ", atom_count: " + std::to_string(error.atom_count) + " }";
}

std::string render(const AdapterValenceError& error) {
  return "AdapterValenceError { kind: " + quoted_field(error.kind) +
         ", message: " + quoted_field(error.message) +
         ", bond_index: " + std::to_string(error.bond_index) +
         ", bond_type: " + std::string(bond_type_name(error.bond_type)) + " }";
}

std::string render(const AdapterPrecondition& error) {
  return "Precondition { kind: " + quoted_field(error.kind) +
         ", expression: " + quoted_field(error.expression) +
         ", message: " + quoted_field(error.message) + " }";
}

// A valence error is wrapped as "Valence(...)", while a precondition is rendered bare under its
// own name. std::get throws if the variant holds anything else, so a new alternative needs its own
// branch here. molecule_from_inchi uses the result as the error's detail.
std::string render(const AdapterCleanupError& error) {
  if (const auto* valence = std::get_if<AdapterValenceError>(&error)) {
    return "Valence(" + render(*valence) + ")";
  }
  return render(std::get<AdapterPrecondition>(error));
}

std::string render(const BondIndexRangeError& error) {
  return "BondIndexRangeError { kind: " + quoted_field(error.kind) +
         ", expression: " + quoted_field(error.expression) +
         ", index: " + std::to_string(error.index) +
         ", upper_bound: " + std::to_string(error.upper_bound) + " }";
}

}  // namespace tarvex::inchi
