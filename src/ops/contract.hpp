// The static contract of every molecule operation.
//
// Each operation that runs through the operation context has one
// `MoleculeOpSpec` record: which blocks it reads and writes, what it does to
// derived state, to CIP labels and to atom mappings, how many values it
// yields and how far its behaviour is committed. Beside the records stand the
// feature table and three matrices relating operations to features
// (support), to invariant-validation profiles and to reference-comparison
// profiles (parity).
//
// The tables are built once, on first use, from text compiled into the
// library, and are never changed or freed: every pointer and text handed out
// here lives as long as the process. Rows refer to records by identity.
// A value-returning method and its in-place twin share one record, named by
// the configurable twin's method name (for example `with_assigned_rings`
// serves `assign_rings_` as well).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tarvex::ops {

// An 8-bit set of a molecule's four blocks.
using BlockSet = std::uint8_t;
namespace block {
inline constexpr BlockSet topology = 0x1;
inline constexpr BlockSet coordinates = 0x2;
inline constexpr BlockSet properties = 0x4;
inline constexpr BlockSet derived_cache = 0x8;
}  // namespace block

// A 16-bit set over the kinds of derived state, numbered as the derived
// cache's own presence mask.
using DerivedState = std::uint16_t;
namespace derived {
inline constexpr DerivedState ring_info = 0x01;
inline constexpr DerivedState ring_families = 0x02;
inline constexpr DerivedState valence = 0x04;
}  // namespace derived

// An 8-bit set of semantic preconditions.
using SemanticPreconditionSet = std::uint8_t;

enum class OperationOutput : std::uint8_t { Single = 0, Multiple = 1, LazyMultiple = 2 };
enum class OperationDomain : std::uint8_t { Topology = 0, Coordinate = 1 };
enum class OperationKind : std::uint8_t { Weak = 0, Strong = 1 };
enum class CipStateTransition : std::uint8_t {
  Preserve = 0,
  ClearComputed = 1,
  Assign = 2,
  TautomerSourceTransition = 3,
  StereoisomerSourceTransition = 4,
  ReactionSourceTransition = 5,
  ScaffoldSourceTransition = 6,
  FragmentSourceTransition = 7,
};
enum class MappingRequirement : std::uint8_t {
  None = 0,
  Identity = 1,
  Required = 2,
  Reconstruction = 3,
};
enum class ParityPolicy : std::uint8_t {
  NotApplicable = 0,
  RequiredWhenSupported = 1,
  RequiredNow = 2,
};

// The variant names, as the Python surface shows them.
std::string_view variant_name(OperationOutput value);
std::string_view variant_name(OperationDomain value);
std::string_view variant_name(OperationKind value);
std::string_view variant_name(CipStateTransition value);
std::string_view variant_name(MappingRequirement value);
std::string_view variant_name(ParityPolicy value);

// The declared behaviour commitment. `Parity` carries a reference,
// `ParityWithDifferences` a reference and an explanation, the other two
// nothing (their texts are empty).
struct FunctionStatus {
  enum class Kind : std::uint8_t {
    Parity = 0,
    ParityWithDifferences = 1,
    Native = 2,
    Experimental = 3,
  };
  Kind kind = Kind::Experimental;
  std::string_view reference;
  std::string_view explanation;
};
std::string_view variant_name(FunctionStatus::Kind value);

struct BlockAccess {
  BlockSet read = 0;
  BlockSet write = 0;
};

// Four disjoint masks, in declared order.
struct DerivedEffects {
  DerivedState recompute = 0;
  DerivedState preserve = 0;
  DerivedState invalidate = 0;
  DerivedState operation_defined = 0;
};

// Fields in declared order; this is also the order of the Python getters.
struct MoleculeOpSpec {
  std::string_view method;
  std::string_view impl_fn;
  OperationOutput output = OperationOutput::Single;
  std::string_view result_type;
  OperationDomain domain = OperationDomain::Topology;
  OperationKind kind = OperationKind::Weak;
  BlockAccess access;
  BlockSet may_mutate = 0;
  BlockSet auto_remap = 0;
  DerivedEffects derived_effects;
  CipStateTransition cip_state = CipStateTransition::Preserve;
  SemanticPreconditionSet semantic_preconditions = 0;
  MappingRequirement requires_mapping = MappingRequirement::None;
  FunctionStatus status;
  ParityPolicy parity = ParityPolicy::NotApplicable;
  bool io_roundtrip = false;
};

struct FeatureSpec {
  std::string_view name;
  std::string_view category;
  std::string_view docs;
};

struct SupportMatrixEntry {
  const FeatureSpec* feature = nullptr;
  const MoleculeOpSpec* operation = nullptr;  // null when the row has none
};

struct OperationInvariantEntry {
  const MoleculeOpSpec* operation = nullptr;
  std::string_view profile;
};

struct ParityMatrixEntry {
  const MoleculeOpSpec* operation = nullptr;
  const FeatureSpec* feature = nullptr;
  std::string_view profile;
  std::optional<std::string_view> orvane_version;
};

// The tables, in declaration order.
std::span<const MoleculeOpSpec> operation_specs();
std::span<const SupportMatrixEntry> support_matrix();
std::span<const OperationInvariantEntry> operation_invariant_matrix();
std::span<const ParityMatrixEntry> parity_matrix();

// Lookups compare bytes exactly (case-sensitive, no trimming) and return the
// first match in table order, or null.
const MoleculeOpSpec* operation_spec(std::string_view method);
const OperationInvariantEntry* operation_invariant(std::string_view method);
const ParityMatrixEntry* operation_parity(std::string_view method);
// Among the distinct features of the support matrix.
const FeatureSpec* feature_spec(std::string_view name);

// One step of the walk over the distinct features of the support matrix:
// the index of the first row at or after `position` whose feature record
// (by identity) occurs in no earlier row, or the row count when none is
// left. Allocates nothing; a full walk is quadratic in the 46 rows.
std::size_t next_distinct_feature_row(std::size_t position);

// The record an operation's wrapper hands to its context. A missing record is
// a fault of the module itself and stops the process.
const MoleculeOpSpec& require_operation_spec(std::string_view method);

}  // namespace tarvex::ops
