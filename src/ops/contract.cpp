/*
 * Parses two embedded tab-separated texts into operation and feature records, joins them into the
 * support, invariant and parity matrices, and answers lookups over the result. The first call that
 * needs a table runs the whole build through `tables()`; later calls read the same object.
 * Features are parsed first because an operation row names its feature, and the matrix rows then
 * point at the finished records. Names and texts are held as views, so the bytes behind the parsed
 * cells have to outlive the tables. A bad status or an unknown feature name is reported through
 * `table_text::fault` with its table and row line.
 */
#include "ops/contract.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ops/table_text.hpp"

namespace tarvex::embedded {
extern const std::string_view operation_contracts_tsv;
extern const std::string_view operation_features_tsv;
}  // namespace tarvex::embedded

namespace tarvex::ops {
namespace {

// In these arrays a name's index is its enumerator's value: "Assign" stands at index 2 and
// `CipStateTransition::Assign` is 2. Parsing and `variant_name` share them, so a reordering here
// has to be matched in the enum.
constexpr std::array<std::string_view, 3> kOutputNames{"Single", "Multiple", "LazyMultiple"};
constexpr std::array<std::string_view, 2> kDomainNames{"Topology", "Coordinate"};
constexpr std::array<std::string_view, 2> kKindNames{"Weak", "Strong"};
constexpr std::array<std::string_view, 8> kCipNames{
    "Preserve",
    "ClearComputed",
    "Assign",
    "TautomerSourceTransition",
    "StereoisomerSourceTransition",
    "ReactionSourceTransition",
    "ScaffoldSourceTransition",
    "FragmentSourceTransition",
};
constexpr std::array<std::string_view, 4> kMappingNames{"None", "Identity", "Required",
                                                        "Reconstruction"};
constexpr std::array<std::string_view, 3> kParityNames{"NotApplicable", "RequiredWhenSupported",
                                                       "RequiredNow"};
constexpr std::array<std::string_view, 4> kStatusNames{"Parity", "ParityWithDifferences", "Native",
                                                       "Experimental"};

constexpr std::string_view kContractTable = "operation_contracts";
constexpr std::string_view kFeatureTable = "operation_features";

// Columns of the operation table.
enum Column : std::size_t {
  // The enumerators index `row.cells`, so their order has to be the column order of the text,
  // starting at 0.
  kMethod,
  kImplFn,
  kResultType,
  kOutput,
  kDomain,
  kKind,
  kRead,
  kWrite,
  kMayMutate,
  kAutoRemap,
  kRecompute,
  kPreserve,
  kInvalidate,
  kOperationDefined,
  kCipState,
  kSemanticPreconditions,
  kRequiresMapping,
  kStatus,
  kParity,
  kIoRoundtrip,
  kFeature,
  kInvariantProfile,
  kParityProfile,
  kOrvaneVersion,
  // Counts the enumerators before it, 24 at present, and is the column count handed to
  // `parse_rows`. A new column goes ahead of it.
  kColumnCount,
};

using table_text::enum_name;

template <class Enum, std::size_t N>
Enum contract_enum_cell(const table_text::Row& row, std::size_t column,
               const std::array<std::string_view, N>& names) {
  // The result is dereferenced without a test, so this relies on `enum_cell`, called with `false`,
  // yielding a value whenever it returns.
  return *table_text::enum_cell<Enum>(kContractTable, row, column, names, false);
}

// 0xff covers the eight bits of `BlockSet`, so a value within it survives the cast whole. The
// semantic preconditions are read through here too, as their set has the same width.
BlockSet block_cell(const table_text::Row& row, std::size_t column) {
  return static_cast<BlockSet>(table_text::hex_cell(kContractTable, row, column, 0xff));
}

DerivedState derived_cell(const table_text::Row& row, std::size_t column) {
  return static_cast<DerivedState>(table_text::hex_cell(kContractTable, row, column, 0xffff));
}

// "Kind", or "Kind|reference" / "Kind|reference|explanation" for the
// variants that carry texts.
FunctionStatus status_cell(const table_text::Row& row) {
  const auto parts = table_text::split_cell(row.cells[kStatus], '|');
  FunctionStatus status;
  bool known = false;
  // The `empty` test comes first so that `parts[0]` is not read from an empty split.
  for (std::size_t i = 0; !parts.empty() && i < kStatusNames.size(); ++i) {
    if (parts[0] == kStatusNames[i]) {
      status.kind = static_cast<FunctionStatus::Kind>(i);
      known = true;
    }
  }
  // Counts the texts the kind must carry. "Parity|x" splits into two parts and passes as 1 + 1,
  // while "Native|x" also has two but needs exactly one and is a fault. An unrecognised kind
  // leaves the default `Experimental` with no texts, so only `known` tells it apart from a real
  // "Experimental".
  std::size_t texts = 0;
  if (status.kind == FunctionStatus::Kind::Parity) texts = 1;
  if (status.kind == FunctionStatus::Kind::ParityWithDifferences) texts = 2;
  if (!known || parts.size() != texts + 1) {
    table_text::fault(kContractTable, row.line,
                      "bad status \"" + std::string(row.cells[kStatus]) + "\"");
  }
  // Indexing `parts` is in range only because the count was checked above and `fault` does not
  // return.
  if (texts >= 1) status.reference = parts[1];
  if (texts >= 2) status.explanation = parts[2];
  return status;
}

// Fills the record from its own columns. The feature, the two profiles and the version belong to
// the matrices and are read in `build_tables`.
MoleculeOpSpec spec_from_row(const table_text::Row& row) {
  MoleculeOpSpec spec;
  spec.method = row.cells[kMethod];
  spec.impl_fn = row.cells[kImplFn];
  spec.output = contract_enum_cell<OperationOutput>(row, kOutput, kOutputNames);
  spec.result_type = row.cells[kResultType];
  spec.domain = contract_enum_cell<OperationDomain>(row, kDomain, kDomainNames);
  spec.kind = contract_enum_cell<OperationKind>(row, kKind, kKindNames);
  spec.access = {block_cell(row, kRead), block_cell(row, kWrite)};
  spec.may_mutate = block_cell(row, kMayMutate);
  spec.auto_remap = block_cell(row, kAutoRemap);
  // The braces follow the member order of `DerivedEffects`. All four masks have one type, so
  // swapped cells would still compile.
  spec.derived_effects = {derived_cell(row, kRecompute), derived_cell(row, kPreserve),
                          derived_cell(row, kInvalidate), derived_cell(row, kOperationDefined)};
  spec.cip_state = contract_enum_cell<CipStateTransition>(row, kCipState, kCipNames);
  spec.semantic_preconditions = block_cell(row, kSemanticPreconditions);
  spec.requires_mapping = contract_enum_cell<MappingRequirement>(row, kRequiresMapping, kMappingNames);
  spec.status = status_cell(row);
  spec.parity = contract_enum_cell<ParityPolicy>(row, kParity, kParityNames);
  spec.io_roundtrip = table_text::bool_cell(kContractTable, row, kIoRoundtrip);
  return spec;
}

// The last three vectors point into the first two, so a copy of this struct would still refer to
// the original's records.
struct Tables {
  std::vector<MoleculeOpSpec> operations;
  std::vector<FeatureSpec> features;
  std::vector<SupportMatrixEntry> support;
  std::vector<OperationInvariantEntry> invariants;
  std::vector<ParityMatrixEntry> parity;
};

// Takes the half-built tables as an argument because it runs during the build, when calling
// `tables()` would re-enter its static initialisation.
const FeatureSpec& feature_named(const Tables& tables, const table_text::Row& row) {
  for (const FeatureSpec& feature : tables.features) {
    if (feature.name == row.cells[kFeature]) return feature;
  }
  table_text::fault(kContractTable, row.line,
                    "unknown feature \"" + std::string(row.cells[kFeature]) + "\"");
}

const Tables* build_tables() {
  auto* tables = new Tables;
  const auto feature_rows =
      table_text::parse_rows(kFeatureTable, embedded::operation_features_tsv, 3);
  for (const auto& row : feature_rows) {
    tables->features.push_back({row.cells[0], row.cells[1], row.cells[2]});
  }
  const auto rows =
      table_text::parse_rows(kContractTable, embedded::operation_contracts_tsv, kColumnCount);
  // Reserve first: the matrices point at the records.
  tables->operations.reserve(rows.size());
  for (const auto& row : rows) tables->operations.push_back(spec_from_row(row));
  // Both record vectors are complete before this loop takes the first pointer. Appending to either
  // from here on could reallocate it and leave the matrix rows dangling.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const table_text::Row& row = rows[i];
    const MoleculeOpSpec* operation = &tables->operations[i];
    const FeatureSpec* feature = &feature_named(*tables, row);
    tables->support.push_back({feature, operation});
    tables->invariants.push_back({operation, row.cells[kInvariantProfile]});
    // Only rows with a parity profile get a parity entry, so that matrix can be shorter than the
    // other two.
    if (const auto profile = table_text::optional_cell(row, kParityProfile)) {
      tables->parity.push_back(
          {operation, feature, *profile, table_text::optional_cell(row, kOrvaneVersion)});
    }
  }
  return tables;
}

// Built once and kept for the life of the process: records handed to Python
// and to operation contexts must never dangle, not even during exit.
const Tables& tables() {
  // Initialisation of a local static runs once even when several threads arrive together. The
  // static is a plain pointer, so no destructor runs for the tables at exit.
  static const Tables* const instance = build_tables();
  return *instance;
}

// `Row` is deduced from the span, so callers pass a `std::span<const Row>` and not a vector. The
// returned pointer refers into the table itself.
template <class Row, class Key>
const Row* first_match(std::span<const Row> rows, std::string_view wanted, Key key) {
  for (const Row& row : rows) {
    if (key(row) == wanted) return &row;
  }
  return nullptr;
}

}  // namespace

std::string_view variant_name(OperationOutput value) { return enum_name(kOutputNames, value); }
std::string_view variant_name(OperationDomain value) { return enum_name(kDomainNames, value); }
std::string_view variant_name(OperationKind value) { return enum_name(kKindNames, value); }
std::string_view variant_name(CipStateTransition value) { return enum_name(kCipNames, value); }
std::string_view variant_name(MappingRequirement value) { return enum_name(kMappingNames, value); }
std::string_view variant_name(ParityPolicy value) { return enum_name(kParityNames, value); }
std::string_view variant_name(FunctionStatus::Kind value) { return enum_name(kStatusNames, value); }

std::span<const MoleculeOpSpec> operation_specs() { return tables().operations; }
std::span<const SupportMatrixEntry> support_matrix() { return tables().support; }
std::span<const OperationInvariantEntry> operation_invariant_matrix() {
  return tables().invariants;
}
std::span<const ParityMatrixEntry> parity_matrix() { return tables().parity; }

const MoleculeOpSpec* operation_spec(std::string_view method) {
  return first_match(operation_specs(), method,
                     [](const MoleculeOpSpec& spec) { return spec.method; });
}

const OperationInvariantEntry* operation_invariant(std::string_view method) {
  return first_match(operation_invariant_matrix(), method,
                     [](const OperationInvariantEntry& row) { return row.operation->method; });
}

// Null also for a known operation whose row has no parity profile.
const ParityMatrixEntry* operation_parity(std::string_view method) {
  return first_match(parity_matrix(), method,
                     [](const ParityMatrixEntry& row) { return row.operation->method; });
}

std::size_t next_distinct_feature_row(std::size_t position) {
  const auto rows = support_matrix();
  for (std::size_t i = position; i < rows.size(); ++i) {
    bool seen = false;
    // Searches from row 0, not from `position`, so a feature first met before `position` is not
    // reported again. With features A, A, B, position 0 gives 0, position 1 gives 2 and position 3
    // gives 3, the row count.
    for (std::size_t j = 0; j < i && !seen; ++j) seen = rows[j].feature == rows[i].feature;
    if (!seen) return i;
  }
  return rows.size();
}

// Walks the support matrix and not the feature table, so a feature that no operation row names is
// not found.
const FeatureSpec* feature_spec(std::string_view name) {
  const auto rows = support_matrix();
  for (std::size_t i = next_distinct_feature_row(0); i < rows.size();
       i = next_distinct_feature_row(i + 1)) {
    if (rows[i].feature->name == name) return rows[i].feature;
  }
  return nullptr;
}

const MoleculeOpSpec& require_operation_spec(std::string_view method) {
  if (const MoleculeOpSpec* spec = operation_spec(method)) return *spec;
  // A `string_view` need not end in a null byte, so the length is passed as the precision, which
  // `printf` takes as an `int`.
  std::fprintf(stderr, "no contract record for operation \"%.*s\"\n",
               static_cast<int>(method.size()), method.data());
  std::abort();
}

}  // namespace tarvex::ops
