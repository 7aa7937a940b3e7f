// Errors of the InChI adapter.
//
// Every failure of the three InChI roads (molecule to InChI, molecule to
// InChIKey, InChI to molecule) and of the direct InChI-to-InChIKey function
// reaches the caller as one `InchiError`: a category (`InchiErrorKind`), the
// name of the step that failed and a detail text. Inside the adapter the
// steps raise smaller records (a toolkit exception, a library-layer failure
// code, the write core's error, graph, clean-up and index-range records);
// the functions below turn each into an `InchiError` by fixed rules, and
// render the structured records on one line for use as detail texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "model/enums.hpp"

namespace tarvex::inchi {

// Failure categories; the value is the number Python's InchiErrorKind shows.
enum class InchiErrorKind : std::uint8_t {
  AllocationFailed = 0,
  UnsupportedState = 1,
  InvalidInput = 2,
  InvalidSourceOutput = 3,
  SanitizeFailed = 4,
  Toolkit = 5,
  SourcePort = 6,
};

std::string_view name(InchiErrorKind kind);

// The adapter's error: "{operation} failed ({kind}): {detail}". `operation`
// is one of the adapter's static step names ("mol_to_inchi", ...).
// `diagnostic` carries what the InChI library itself said when it refused
// (its return code in words and its message); it is empty when the library
// was not the one to refuse, and it is not part of the message.
class InchiError final : public Error {
 public:
  InchiError(InchiErrorKind kind, std::string_view operation, std::string detail,
             std::string diagnostic = {});

  [[nodiscard]] InchiErrorKind kind() const { return kind_; }
  [[nodiscard]] std::string_view operation() const { return operation_; }
  [[nodiscard]] const std::string& detail() const { return detail_; }
  [[nodiscard]] const std::string& diagnostic() const { return diagnostic_; }

  [[nodiscard]] std::string_view type_name() const override { return "InchiError"; }
  [[nodiscard]] std::string_view variant_name() const override { return name(kind_); }
  [[nodiscard]] std::string message() const override;
  [[nodiscard]] std::string debug() const override;
  [[nodiscard]] const Error* source() const override { return nullptr; }
  [[nodiscard]] std::vector<ErrorField> fields() const override;

  friend bool operator==(const InchiError& a, const InchiError& b);

 private:
  InchiErrorKind kind_;
  std::string_view operation_;
  std::string detail_;
  std::string diagnostic_;
};

// A failed toolkit callback. `type_name` is "ToolkitError", or
// "MolSanitizeException" for the sanitization callback.
struct ToolkitException {
  std::string message;
  std::string_view type_name = "ToolkitError";
  friend bool operator==(const ToolkitException&, const ToolkitException&) = default;
};

inline constexpr std::string_view toolkit_error_type = "ToolkitError";
inline constexpr std::string_view sanitize_exception_type = "MolSanitizeException";

ToolkitException toolkit_error(std::string message);

// A failure of the layer that calls the InChI library (as opposed to a
// return code the library reports).
enum class SourcePortError : std::uint8_t {
  AllocationIdExhausted,
  AllocationSizeOverflow,
  AllocationElementCountOutOfRange,
  AllocationFailed,
  SourceIntegerOverflow,
  MissingNulTerminator,
  InvalidSourceTextEncoding,
  PointerAllocationMismatch,
  PointerDifferenceOverflow,
  NullPointer,
  MissingAllocation,
  AllocationTypeMismatch,
  PointerOffsetOverflow,
  PointerOutOfBounds,
  FreeOfInteriorPointer,
  UnsupportedSourceBehavior,
};

std::string_view name(SourcePortError code);

// The error of the molecule-to-InChI conversion core.
struct InvalidOptionBytes {
  friend bool operator==(InvalidOptionBytes, InvalidOptionBytes) = default;
};
struct ConformerRowCountMismatch {
  friend bool operator==(ConformerRowCountMismatch, ConformerRowCountMismatch) = default;
};
struct ElementSymbolDoesNotFit {
  friend bool operator==(ElementSymbolDoesNotFit, ElementSymbolDoesNotFit) = default;
};
using InchiWriteError = std::variant<SourcePortError, ToolkitException, InvalidOptionBytes,
                                     ConformerRowCountMismatch, ElementSymbolDoesNotFit>;

// The conversions into InchiError; the operation is the caller's step name.
InchiError to_inchi_error(const InchiWriteError& error, std::string_view operation);
InchiError source_port_error(SourcePortError code, std::string_view operation);
InchiError toolkit_exception_error(const ToolkitException& exception, std::string_view operation);

// A bond row naming an atom that does not exist.
struct AdapterGraphError {
  std::uint64_t bond_index = 0;
  std::uint32_t atom_index = 0;
  std::uint64_t atom_count = 0;
  friend bool operator==(const AdapterGraphError&, const AdapterGraphError&) = default;
};

// A valence evaluation met a bond type without a valence value.
struct AdapterValenceError {
  std::string_view kind = "ValueErrorException";
  std::string_view message = "Bad bond type";
  std::uint32_t bond_index = 0;
  model::BondOrder bond_type = model::BondOrder::Unspecified;
  friend bool operator==(const AdapterValenceError&, const AdapterValenceError&) = default;
};

// A checked condition of the clean-up that did not hold.
struct AdapterPrecondition {
  std::string_view kind;
  std::string_view expression;
  std::string_view message;
  friend bool operator==(const AdapterPrecondition&, const AdapterPrecondition&) = default;
};

using AdapterCleanupError = std::variant<AdapterPrecondition, AdapterValenceError>;

// A bond index not below its upper bound.
struct BondIndexRangeError {
  std::string_view kind = "Range Error";
  std::string_view expression = "idx";
  std::uint32_t index = 0;
  std::uint32_t upper_bound = 0;
  friend bool operator==(const BondIndexRangeError&, const BondIndexRangeError&) = default;
};

// One-line renderings: "AdapterGraphError { bond_index: 2, atom_index: 7,
// atom_count: 5 }", "Valence(AdapterValenceError { ... })", ...
std::string render(const AdapterGraphError& error);
std::string render(const AdapterValenceError& error);
std::string render(const AdapterPrecondition& error);
std::string render(const AdapterCleanupError& error);
std::string render(const BondIndexRangeError& error);

// A text field as the renderings quote it.
std::string quoted_field(std::string_view text);

// The bond-type vocabulary of the renderings ("OneAndAHalf", "DativeL", ...).
std::string_view bond_type_name(model::BondOrder order);

}  // namespace tarvex::inchi
