// The molecule model's error types.
//
// Each type is a std::variant of small structs, one per error kind, wrapped in
// a class implementing tarvex::Error: the message is the fixed text of the
// kind, the debug form prints the kind's name with its fields, and wrapping
// kinds return the wrapped error as their source. Errors are plain values
// that hold no reference to the rows they describe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "model/enums.hpp"
#include "model/ids.hpp"
#include "model/property_text.hpp"

namespace tarvex::model {

// The members of one error class that every type repeats. The definitions
// live in errors.cpp; only the small constructor is inline.
#define TARVEX_MODEL_ERROR_MEMBERS(Type)                                               \
 public:                                                                              \
  template <class Kind>                                                               \
    requires std::is_constructible_v<Variant, Kind&&> &&                              \
             (!std::is_same_v<std::remove_cvref_t<Kind>, Type>)                       \
  Type(Kind&& kind) : variant_(std::forward<Kind>(kind)) {}                           \
  [[nodiscard]] const Variant& variant() const { return variant_; }                   \
  template <class Kind>                                                               \
  [[nodiscard]] const Kind* get_if() const {                                          \
    return std::get_if<Kind>(&variant_);                                              \
  }                                                                                   \
  [[nodiscard]] std::string_view type_name() const override;                          \
  [[nodiscard]] std::string_view variant_name() const override;                       \
  [[nodiscard]] std::string message() const override;                                 \
  [[nodiscard]] std::string debug() const override;                                   \
  [[nodiscard]] const Error* source() const override;                                 \
  [[nodiscard]] std::vector<ErrorField> fields() const override;                      \
  friend bool operator==(const Type& a, const Type& b) { return a.variant_ == b.variant_; } \
                                                                                      \
 private:                                                                             \
  Variant variant_;

// A property value read as the wrong kind. A plain record.
class PropertyValueError final : public Error {
 public:
  PropertyValueKind expected;
  PropertyValueKind actual;

  PropertyValueError(PropertyValueKind expected_kind, PropertyValueKind actual_kind)
      : expected(expected_kind), actual(actual_kind) {}

  // "property value has kind {actual}, expected {expected}".
  [[nodiscard]] std::string_view type_name() const override;
  [[nodiscard]] std::string_view variant_name() const override;
  [[nodiscard]] std::string message() const override;
  [[nodiscard]] std::string debug() const override;
  [[nodiscard]] const Error* source() const override { return nullptr; }
  [[nodiscard]] std::vector<ErrorField> fields() const override;
  friend bool operator==(const PropertyValueError& a, const PropertyValueError& b) {
    return a.expected == b.expected && a.actual == b.actual;
  }
};

// Edits of a property store.
class PropertyStoreError final : public Error {
 public:
  struct EmptyKey {
    static constexpr std::string_view name = "EmptyKey";
    friend bool operator==(const EmptyKey&, const EmptyKey&) = default;
  };
  // The "__computedProps" entry exists but is not a StringVector.
  struct ComputedListKind {
    static constexpr std::string_view name = "ComputedListKind";
    PropertyValueError source;
    friend bool operator==(const ComputedListKind&, const ComputedListKind&) = default;
  };
  using Variant = std::variant<EmptyKey, ComputedListKind>;
  TARVEX_MODEL_ERROR_MEMBERS(PropertyStoreError)
};

// A stereo group lists a member twice.
class StereoGroupMemberError final : public Error {
 public:
  struct DuplicateAtom {
    static constexpr std::string_view name = "DuplicateAtom";
    friend bool operator==(const DuplicateAtom&, const DuplicateAtom&) = default;
  };
  struct DuplicateBond {
    static constexpr std::string_view name = "DuplicateBond";
    friend bool operator==(const DuplicateBond&, const DuplicateBond&) = default;
  };
  using Variant = std::variant<DuplicateAtom, DuplicateBond>;
  TARVEX_MODEL_ERROR_MEMBERS(StereoGroupMemberError)
};

// An atom's template attachment order is invalid.
class TemplateAttachmentOrderError final : public Error {
 public:
  struct Empty {
    static constexpr std::string_view name = "Empty";
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  struct DuplicateTarget {
    static constexpr std::string_view name = "DuplicateTarget";
    std::uint64_t first_position;
    std::uint64_t duplicate_position;
    AtomId target;
    friend bool operator==(const DuplicateTarget&, const DuplicateTarget&) = default;
  };
  struct DuplicateLabel {
    static constexpr std::string_view name = "DuplicateLabel";
    std::uint64_t first_position;
    std::uint64_t duplicate_position;
    std::string label;
    friend bool operator==(const DuplicateLabel&, const DuplicateLabel&) = default;
  };
  struct TargetOutOfRange {
    static constexpr std::string_view name = "TargetOutOfRange";
    std::uint64_t position;
    AtomId target;
    std::uint64_t atom_count;
    friend bool operator==(const TargetOutOfRange&, const TargetOutOfRange&) = default;
  };
  struct MappingTargetOutOfRange {
    static constexpr std::string_view name = "MappingTargetOutOfRange";
    std::uint64_t position;
    AtomId target;
    std::uint64_t mapping_len;
    friend bool operator==(const MappingTargetOutOfRange&,
                           const MappingTargetOutOfRange&) = default;
  };
  struct TargetRemoved {
    static constexpr std::string_view name = "TargetRemoved";
    std::uint64_t position;
    AtomId target;
    friend bool operator==(const TargetRemoved&, const TargetRemoved&) = default;
  };
  using Variant = std::variant<Empty, DuplicateTarget, DuplicateLabel, TargetOutOfRange,
                               MappingTargetOutOfRange, TargetRemoved>;
  TARVEX_MODEL_ERROR_MEMBERS(TemplateAttachmentOrderError)
};

// A topology's rows are inconsistent.
class TopologyError final : public Error {
 public:
  struct StereoGroup {
    static constexpr std::string_view name = "StereoGroup";
    StereoGroupMemberError source;
    friend bool operator==(const StereoGroup&, const StereoGroup&) = default;
  };
  struct AtomIdMismatch {
    static constexpr std::string_view name = "AtomIdMismatch";
    std::uint64_t position;
    AtomId id;
    friend bool operator==(const AtomIdMismatch&, const AtomIdMismatch&) = default;
  };
  struct TemplateAttachmentOrder {
    static constexpr std::string_view name = "TemplateAttachmentOrder";
    AtomId atom;
    TemplateAttachmentOrderError source;
    friend bool operator==(const TemplateAttachmentOrder&,
                           const TemplateAttachmentOrder&) = default;
  };
  struct BondIdMismatch {
    static constexpr std::string_view name = "BondIdMismatch";
    std::uint64_t position;
    BondId id;
    friend bool operator==(const BondIdMismatch&, const BondIdMismatch&) = default;
  };
  struct BondEndpointOutOfRange {
    static constexpr std::string_view name = "BondEndpointOutOfRange";
    BondId bond;
    std::string_view endpoint;  // "begin" or "end"
    AtomId atom;
    std::uint64_t atom_count;
    friend bool operator==(const BondEndpointOutOfRange&,
                           const BondEndpointOutOfRange&) = default;
  };
  struct SelfLoopBond {
    static constexpr std::string_view name = "SelfLoopBond";
    BondId bond;
    AtomId atom;
    friend bool operator==(const SelfLoopBond&, const SelfLoopBond&) = default;
  };
  struct StereoAtomOutOfRange {
    static constexpr std::string_view name = "StereoAtomOutOfRange";
    BondId bond;
    AtomId begin;
    AtomId end;
    std::uint64_t atom_count;
    friend bool operator==(const StereoAtomOutOfRange&, const StereoAtomOutOfRange&) = default;
  };
  struct StereoReferenceOutOfRange {
    static constexpr std::string_view name = "StereoReferenceOutOfRange";
    BondId bond;
    AtomId atom;
    std::uint64_t atom_count;
    friend bool operator==(const StereoReferenceOutOfRange&,
                           const StereoReferenceOutOfRange&) = default;
  };
  struct StereoAtomsRequired {
    static constexpr std::string_view name = "StereoAtomsRequired";
    BondId bond;
    BondStereo stereo;
    friend bool operator==(const StereoAtomsRequired&, const StereoAtomsRequired&) = default;
  };
  struct SubstanceGroupIdMismatch {
    static constexpr std::string_view name = "SubstanceGroupIdMismatch";
    std::uint64_t position;
    SubstanceGroupId id;
    friend bool operator==(const SubstanceGroupIdMismatch&,
                           const SubstanceGroupIdMismatch&) = default;
  };
  struct SubstanceGroupAtomOutOfRange {
    static constexpr std::string_view name = "SubstanceGroupAtomOutOfRange";
    SubstanceGroupId sgroup;
    AtomId atom;
    std::uint64_t atom_count;
    friend bool operator==(const SubstanceGroupAtomOutOfRange&,
                           const SubstanceGroupAtomOutOfRange&) = default;
  };
  struct SubstanceGroupBondOutOfRange {
    static constexpr std::string_view name = "SubstanceGroupBondOutOfRange";
    SubstanceGroupId sgroup;
    BondId bond;
    std::uint64_t bond_count;
    friend bool operator==(const SubstanceGroupBondOutOfRange&,
                           const SubstanceGroupBondOutOfRange&) = default;
  };
  struct SubstanceGroupParentOutOfRange {
    static constexpr std::string_view name = "SubstanceGroupParentOutOfRange";
    SubstanceGroupId sgroup;
    SubstanceGroupId parent;
    friend bool operator==(const SubstanceGroupParentOutOfRange&,
                           const SubstanceGroupParentOutOfRange&) = default;
  };
  struct StereoGroupAtomOutOfRange {
    static constexpr std::string_view name = "StereoGroupAtomOutOfRange";
    AtomId atom;
    std::uint64_t atom_count;
    friend bool operator==(const StereoGroupAtomOutOfRange&,
                           const StereoGroupAtomOutOfRange&) = default;
  };
  struct StereoGroupBondOutOfRange {
    static constexpr std::string_view name = "StereoGroupBondOutOfRange";
    BondId bond;
    std::uint64_t bond_count;
    friend bool operator==(const StereoGroupBondOutOfRange&,
                           const StereoGroupBondOutOfRange&) = default;
  };
  struct AdjacencyMismatch {
    static constexpr std::string_view name = "AdjacencyMismatch";
    friend bool operator==(const AdjacencyMismatch&, const AdjacencyMismatch&) = default;
  };
  using Variant =
      std::variant<StereoGroup, AtomIdMismatch, TemplateAttachmentOrder, BondIdMismatch,
                   BondEndpointOutOfRange, SelfLoopBond, StereoAtomOutOfRange,
                   StereoReferenceOutOfRange, StereoAtomsRequired, SubstanceGroupIdMismatch,
                   SubstanceGroupAtomOutOfRange, SubstanceGroupBondOutOfRange,
                   SubstanceGroupParentOutOfRange, StereoGroupAtomOutOfRange,
                   StereoGroupBondOutOfRange, AdjacencyMismatch>;
  TARVEX_MODEL_ERROR_MEMBERS(TopologyError)
};

// A coordinate block is inconsistent.
class CoordinateBlockError final : public Error {
 public:
  struct AtomIndexOverflow {
    static constexpr std::string_view name = "AtomIndexOverflow";
    AtomId atom;
    friend bool operator==(const AtomIndexOverflow&, const AtomIndexOverflow&) = default;
  };
  struct Missing3DConformer {
    static constexpr std::string_view name = "Missing3DConformer";
    std::uint64_t id;
    friend bool operator==(const Missing3DConformer&, const Missing3DConformer&) = default;
  };
  struct ConformerIdOverflow {
    static constexpr std::string_view name = "ConformerIdOverflow";
    std::uint64_t max_id;
    friend bool operator==(const ConformerIdOverflow&, const ConformerIdOverflow&) = default;
  };
  struct RowCount {
    static constexpr std::string_view name = "RowCount";
    std::string_view dimension;  // "2D" or "3D"
    std::uint64_t conformer;
    std::uint64_t rows;
    std::uint64_t atom_count;
    friend bool operator==(const RowCount&, const RowCount&) = default;
  };
  struct MissingSourceConformerOrder {
    static constexpr std::string_view name = "MissingSourceConformerOrder";
    friend bool operator==(const MissingSourceConformerOrder&,
                           const MissingSourceConformerOrder&) = default;
  };
  struct SourceConformerOrder {
    static constexpr std::string_view name = "SourceConformerOrder";
    std::uint64_t two_d;
    std::uint64_t three_d;
    std::uint64_t expected_two_d;
    std::uint64_t expected_three_d;
    friend bool operator==(const SourceConformerOrder&, const SourceConformerOrder&) = default;
  };
  struct DuplicateConformerId {
    static constexpr std::string_view name = "DuplicateConformerId";
    std::string_view dimension;
    std::uint64_t id;
    friend bool operator==(const DuplicateConformerId&, const DuplicateConformerId&) = default;
  };
  struct NonFiniteCoordinate {
    static constexpr std::string_view name = "NonFiniteCoordinate";
    std::string_view dimension;
    std::uint64_t conformer;
    std::uint64_t atom;  // the coordinate row
    std::string_view axis;  // "x", "y" or "z"
    friend bool operator==(const NonFiniteCoordinate&, const NonFiniteCoordinate&) = default;
  };
  using Variant = std::variant<AtomIndexOverflow, Missing3DConformer, ConformerIdOverflow,
                               RowCount, MissingSourceConformerOrder, SourceConformerOrder,
                               DuplicateConformerId, NonFiniteCoordinate>;
  TARVEX_MODEL_ERROR_MEMBERS(CoordinateBlockError)
};

// The row checks of a topology applied to a query graph.
class QueryGraphError final : public Error {
 public:
  struct StereoGroup {
    static constexpr std::string_view name = "StereoGroup";
    StereoGroupMemberError source;
    friend bool operator==(const StereoGroup&, const StereoGroup&) = default;
  };
  struct AtomIdMismatch {
    static constexpr std::string_view name = "AtomIdMismatch";
    std::uint64_t position;
    AtomId id;
    friend bool operator==(const AtomIdMismatch&, const AtomIdMismatch&) = default;
  };
  struct TemplateAttachmentOrder {
    static constexpr std::string_view name = "TemplateAttachmentOrder";
    AtomId atom;
    TemplateAttachmentOrderError source;
    friend bool operator==(const TemplateAttachmentOrder&,
                           const TemplateAttachmentOrder&) = default;
  };
  struct BondIdMismatch {
    static constexpr std::string_view name = "BondIdMismatch";
    std::uint64_t position;
    BondId id;
    friend bool operator==(const BondIdMismatch&, const BondIdMismatch&) = default;
  };
  struct InvalidBondEndpoint {
    static constexpr std::string_view name = "InvalidBondEndpoint";
    std::uint64_t position;
    friend bool operator==(const InvalidBondEndpoint&, const InvalidBondEndpoint&) = default;
  };
  struct StereoAtomOutOfRange {
    static constexpr std::string_view name = "StereoAtomOutOfRange";
    BondId bond;
    AtomId begin;
    AtomId end;
    std::uint64_t atom_count;
    friend bool operator==(const StereoAtomOutOfRange&, const StereoAtomOutOfRange&) = default;
  };
  struct StereoGroupAtomOutOfRange {
    static constexpr std::string_view name = "StereoGroupAtomOutOfRange";
    AtomId atom;
    std::uint64_t atom_count;
    friend bool operator==(const StereoGroupAtomOutOfRange&,
                           const StereoGroupAtomOutOfRange&) = default;
  };
  struct StereoGroupBondOutOfRange {
    static constexpr std::string_view name = "StereoGroupBondOutOfRange";
    BondId bond;
    std::uint64_t bond_count;
    friend bool operator==(const StereoGroupBondOutOfRange&,
                           const StereoGroupBondOutOfRange&) = default;
  };
  struct SubstanceGroupIdMismatch {
    static constexpr std::string_view name = "SubstanceGroupIdMismatch";
    std::uint64_t position;
    SubstanceGroupId id;
    friend bool operator==(const SubstanceGroupIdMismatch&,
                           const SubstanceGroupIdMismatch&) = default;
  };
  struct SubstanceGroupAtomOutOfRange {
    static constexpr std::string_view name = "SubstanceGroupAtomOutOfRange";
    SubstanceGroupId sgroup;
    AtomId atom;
    std::uint64_t atom_count;
    friend bool operator==(const SubstanceGroupAtomOutOfRange&,
                           const SubstanceGroupAtomOutOfRange&) = default;
  };
  struct SubstanceGroupBondOutOfRange {
    static constexpr std::string_view name = "SubstanceGroupBondOutOfRange";
    SubstanceGroupId sgroup;
    BondId bond;
    std::uint64_t bond_count;
    friend bool operator==(const SubstanceGroupBondOutOfRange&,
                           const SubstanceGroupBondOutOfRange&) = default;
  };
  struct SubstanceGroupParentOutOfRange {
    static constexpr std::string_view name = "SubstanceGroupParentOutOfRange";
    SubstanceGroupId sgroup;
    SubstanceGroupId parent;
    friend bool operator==(const SubstanceGroupParentOutOfRange&,
                           const SubstanceGroupParentOutOfRange&) = default;
  };
  struct CoordinateValidation {
    static constexpr std::string_view name = "CoordinateValidation";
    CoordinateBlockError source;
    friend bool operator==(const CoordinateValidation&, const CoordinateValidation&) = default;
  };
  struct AdjacencyMismatch {
    static constexpr std::string_view name = "AdjacencyMismatch";
    friend bool operator==(const AdjacencyMismatch&, const AdjacencyMismatch&) = default;
  };
  using Variant =
      std::variant<StereoGroup, AtomIdMismatch, TemplateAttachmentOrder, BondIdMismatch,
                   InvalidBondEndpoint, StereoAtomOutOfRange, StereoGroupAtomOutOfRange,
                   StereoGroupBondOutOfRange, SubstanceGroupIdMismatch,
                   SubstanceGroupAtomOutOfRange, SubstanceGroupBondOutOfRange,
                   SubstanceGroupParentOutOfRange, CoordinateValidation, AdjacencyMismatch>;
  TARVEX_MODEL_ERROR_MEMBERS(QueryGraphError)
};

// A query atom whose atomic number is not a modelled element cannot become a
// concrete atom. A plain record.
class NonElementAtomicNumber final : public Error {
 public:
  AtomId atom;
  std::uint8_t atomic_number;

  NonElementAtomicNumber(AtomId atom_id, std::uint8_t number)
      : atom(atom_id), atomic_number(number) {}

  [[nodiscard]] std::string_view type_name() const override;
  [[nodiscard]] std::string_view variant_name() const override;
  [[nodiscard]] std::string message() const override;
  [[nodiscard]] std::string debug() const override;
  [[nodiscard]] const Error* source() const override { return nullptr; }
  [[nodiscard]] std::vector<ErrorField> fields() const override;
  friend bool operator==(const NonElementAtomicNumber& a, const NonElementAtomicNumber& b) {
    return a.atom == b.atom && a.atomic_number == b.atomic_number;
  }
};

// An old-to-new row mapping does not fit the rows it maps. `entity` is "atom"
// or "bond"; `direction` names the mapping direction.
class IndexMappingError final : public Error {
 public:
  struct Length {
    static constexpr std::string_view name = "Length";
    std::string_view entity;
    std::string_view direction;
    std::uint64_t actual;
    std::uint64_t expected;
    friend bool operator==(const Length&, const Length&) = default;
  };
  struct OutOfRange {
    static constexpr std::string_view name = "OutOfRange";
    std::string_view entity;
    std::string_view direction;
    std::uint64_t row;
    std::uint64_t mapped;
    std::uint64_t target_count;
    friend bool operator==(const OutOfRange&, const OutOfRange&) = default;
  };
  struct InverseMismatch {
    static constexpr std::string_view name = "InverseMismatch";
    std::string_view entity;
    std::string_view direction;
    std::uint64_t row;
    std::uint64_t mapped;
    friend bool operator==(const InverseMismatch&, const InverseMismatch&) = default;
  };
  using Variant = std::variant<Length, OutOfRange, InverseMismatch>;
  TARVEX_MODEL_ERROR_MEMBERS(IndexMappingError)
};

// A query state does not line up with the concrete topology it belongs to.
class QueryStateError final : public Error {
 public:
  using Endpoints = std::pair<model::AtomId, model::AtomId>;

  struct NonElementAtomIdentity {
    static constexpr std::string_view name = "NonElementAtomIdentity";
    std::uint64_t position;
    model::AtomId atom;
    std::uint8_t atomic_number;
    friend bool operator==(const NonElementAtomIdentity&, const NonElementAtomIdentity&) = default;
  };
  struct AtomCount {
    static constexpr std::string_view name = "AtomCount";
    std::uint64_t actual;
    std::uint64_t expected;
    friend bool operator==(const AtomCount&, const AtomCount&) = default;
  };
  struct BondCount {
    static constexpr std::string_view name = "BondCount";
    std::uint64_t actual;
    std::uint64_t expected;
    friend bool operator==(const BondCount&, const BondCount&) = default;
  };
  struct AtomId {
    static constexpr std::string_view name = "AtomId";
    std::uint64_t position;
    model::AtomId actual;
    model::AtomId expected;
    friend bool operator==(const AtomId&, const AtomId&) = default;
  };
  struct BondId {
    static constexpr std::string_view name = "BondId";
    std::uint64_t position;
    model::BondId actual;
    model::BondId expected;
    friend bool operator==(const BondId&, const BondId&) = default;
  };
  struct BondEndpoints {
    static constexpr std::string_view name = "BondEndpoints";
    std::uint64_t position;
    Endpoints actual;
    Endpoints expected;
    friend bool operator==(const BondEndpoints&, const BondEndpoints&) = default;
  };
  struct Mapping {
    static constexpr std::string_view name = "Mapping";
    IndexMappingError source;
    friend bool operator==(const Mapping&, const Mapping&) = default;
  };
  struct AppendedRow {
    static constexpr std::string_view name = "AppendedRow";
    std::string_view entity;  // "atom" or "bond"
    std::uint64_t position;
    friend bool operator==(const AppendedRow&, const AppendedRow&) = default;
  };
  struct AppendedRowCount {
    static constexpr std::string_view name = "AppendedRowCount";
    std::string_view entity;
    std::uint64_t actual;
    std::uint64_t expected;
    friend bool operator==(const AppendedRowCount&, const AppendedRowCount&) = default;
  };
  using Variant = std::variant<NonElementAtomIdentity, AtomCount, BondCount, AtomId, BondId,
                               BondEndpoints, Mapping, AppendedRow, AppendedRowCount>;
  TARVEX_MODEL_ERROR_MEMBERS(QueryStateError)
};

// A list of bond rows repeats a bond id or an edge, or names an atom outside
// the atom list.
class BondListError final : public Error {
 public:
  struct BondAtomOutOfRange {
    static constexpr std::string_view name = "BondAtomOutOfRange";
    BondId bond;
    std::string_view endpoint;  // "begin" or "end"
    AtomId atom;
    std::uint64_t atom_count;
    friend bool operator==(const BondAtomOutOfRange&, const BondAtomOutOfRange&) = default;
  };
  struct DuplicateBondId {
    static constexpr std::string_view name = "DuplicateBondId";
    BondId bond;
    std::uint64_t first_position;
    std::uint64_t second_position;
    friend bool operator==(const DuplicateBondId&, const DuplicateBondId&) = default;
  };
  struct DuplicateEdge {
    static constexpr std::string_view name = "DuplicateEdge";
    BondId first_bond;
    BondId second_bond;
    AtomId begin;
    AtomId end;
    friend bool operator==(const DuplicateEdge&, const DuplicateEdge&) = default;
  };
  using Variant = std::variant<BondAtomOutOfRange, DuplicateBondId, DuplicateEdge>;
  TARVEX_MODEL_ERROR_MEMBERS(BondListError)
};

// The step of valence assignment that failed.
enum class ValencePhase : std::uint8_t { EffectiveAtomicNumber = 0, Explicit = 1, Implicit = 2 };

// "EffectiveAtomicNumber", "Explicit", "Implicit".
std::string_view name(ValencePhase phase);

// Valence bookkeeping of the model.
class AtomValenceError final : public Error {
 public:
  struct PiElectronExplicitValenceCacheNotInitialized {
    static constexpr std::string_view name = "PiElectronExplicitValenceCacheNotInitialized";
    AtomId atom;
    friend bool operator==(const PiElectronExplicitValenceCacheNotInitialized&,
                           const PiElectronExplicitValenceCacheNotInitialized&) = default;
  };
  struct PiElectronInvariant {
    static constexpr std::string_view name = "PiElectronInvariant";
    AtomId atom;
    std::int32_t explicit_valence;
    std::uint64_t physical_bonds;
    friend bool operator==(const PiElectronInvariant&, const PiElectronInvariant&) = default;
  };
  struct InvalidValence {
    static constexpr std::string_view name = "InvalidValence";
    std::string message;
    std::optional<std::int32_t> calculated;
    std::string_view reason;
    AtomId atom;
    ValencePhase phase;
    std::uint8_t atomic_number;
    std::int8_t formal_charge;
    friend bool operator==(const InvalidValence&, const InvalidValence&) = default;
  };
  struct InvalidTopology {
    static constexpr std::string_view name = "InvalidTopology";
    TopologyError source;
    friend bool operator==(const InvalidTopology&, const InvalidTopology&) = default;
  };
  struct AtomOutOfRange {
    static constexpr std::string_view name = "AtomOutOfRange";
    AtomId atom;
    std::uint64_t atom_count;
    friend bool operator==(const AtomOutOfRange&, const AtomOutOfRange&) = default;
  };
  struct AdjacencyAtomOutOfRange {
    static constexpr std::string_view name = "AdjacencyAtomOutOfRange";
    AtomId atom;
    AtomId neighbor_atom;
    std::uint64_t atom_count;
    friend bool operator==(const AdjacencyAtomOutOfRange&,
                           const AdjacencyAtomOutOfRange&) = default;
  };
  struct AdjacencyBondOutOfRange {
    static constexpr std::string_view name = "AdjacencyBondOutOfRange";
    AtomId atom;
    BondId bond;
    std::uint64_t bond_count;
    friend bool operator==(const AdjacencyBondOutOfRange&,
                           const AdjacencyBondOutOfRange&) = default;
  };
  struct AdjacencyEndpointMismatch {
    static constexpr std::string_view name = "AdjacencyEndpointMismatch";
    AtomId atom;
    AtomId neighbor_atom;
    BondId bond;
    AtomId begin;
    AtomId end;
    friend bool operator==(const AdjacencyEndpointMismatch&,
                           const AdjacencyEndpointMismatch&) = default;
  };
  struct InvalidExplicitValenceInput {
    static constexpr std::string_view name = "InvalidExplicitValenceInput";
    AtomId atom;
    std::int32_t value;
    friend bool operator==(const InvalidExplicitValenceInput&,
                           const InvalidExplicitValenceInput&) = default;
  };
  struct PeriodicTableLookup {
    static constexpr std::string_view name = "PeriodicTableLookup";
    std::uint8_t atomic_number;
    std::string_view field;  // the periodic-table column
    friend bool operator==(const PeriodicTableLookup&, const PeriodicTableLookup&) = default;
  };
  struct ExplicitValenceCacheNotInitialized {
    static constexpr std::string_view name = "ExplicitValenceCacheNotInitialized";
    AtomId atom;
    friend bool operator==(const ExplicitValenceCacheNotInitialized&,
                           const ExplicitValenceCacheNotInitialized&) = default;
  };
  struct ImplicitValenceCacheNotInitialized {
    static constexpr std::string_view name = "ImplicitValenceCacheNotInitialized";
    AtomId atom;
    friend bool operator==(const ImplicitValenceCacheNotInitialized&,
                           const ImplicitValenceCacheNotInitialized&) = default;
  };
  struct HydrogenCountOverflow {
    static constexpr std::string_view name = "HydrogenCountOverflow";
    AtomId atom;
    std::int32_t explicit_count;  // reported as the field "explicit"
    std::int32_t implicit_count;  // reported as the field "implicit"
    std::int32_t neighbor_hydrogens;
    friend bool operator==(const HydrogenCountOverflow&, const HydrogenCountOverflow&) = default;
  };
  struct BadBondType {
    static constexpr std::string_view name = "BadBondType";
    std::optional<BondId> bond;
    BondOrder order;
    friend bool operator==(const BadBondType&, const BadBondType&) = default;
  };
  using Variant =
      std::variant<PiElectronExplicitValenceCacheNotInitialized, PiElectronInvariant,
                   InvalidValence, InvalidTopology, AtomOutOfRange, AdjacencyAtomOutOfRange,
                   AdjacencyBondOutOfRange, AdjacencyEndpointMismatch, InvalidExplicitValenceInput,
                   PeriodicTableLookup, ExplicitValenceCacheNotInitialized,
                   ImplicitValenceCacheNotInitialized, HydrogenCountOverflow, BadBondType>;
  TARVEX_MODEL_ERROR_MEMBERS(AtomValenceError)
};

// An atom property edit failed.
class AtomPropertyError final : public Error {
 public:
  struct EmptyKey {
    static constexpr std::string_view name = "EmptyKey";
    friend bool operator==(const EmptyKey&, const EmptyKey&) = default;
  };
  struct ComputedListKind {
    static constexpr std::string_view name = "ComputedListKind";
    PropertyValueError source;
    friend bool operator==(const ComputedListKind&, const ComputedListKind&) = default;
  };
  using Variant = std::variant<EmptyKey, ComputedListKind>;
  TARVEX_MODEL_ERROR_MEMBERS(AtomPropertyError)
};

// A bond property or bond stereo edit failed.
class BondPropertyError final : public Error {
 public:
  struct EmptyPropertyKey {
    static constexpr std::string_view name = "EmptyPropertyKey";
    friend bool operator==(const EmptyPropertyKey&, const EmptyPropertyKey&) = default;
  };
  // Cis or Trans set on a bond without two stereo atoms.
  struct StereoAtomsRequired {
    static constexpr std::string_view name = "StereoAtomsRequired";
    friend bool operator==(const StereoAtomsRequired&, const StereoAtomsRequired&) = default;
  };
  struct ComputedListKind {
    static constexpr std::string_view name = "ComputedListKind";
    PropertyValueError source;
    friend bool operator==(const ComputedListKind&, const ComputedListKind&) = default;
  };
  using Variant = std::variant<EmptyPropertyKey, StereoAtomsRequired, ComputedListKind>;
  TARVEX_MODEL_ERROR_MEMBERS(BondPropertyError)
};

// An ENDPTS token of a bond cannot be read as an atom number.
class DecimalPrefixError final : public Error {
 public:
  struct InvalidArgument {
    static constexpr std::string_view name = "InvalidArgument";
    friend bool operator==(const InvalidArgument&, const InvalidArgument&) = default;
  };
  struct OutOfRange {
    static constexpr std::string_view name = "OutOfRange";
    friend bool operator==(const OutOfRange&, const OutOfRange&) = default;
  };
  struct UnrepresentableEndpoint {
    static constexpr std::string_view name = "UnrepresentableEndpoint";
    friend bool operator==(const UnrepresentableEndpoint&,
                           const UnrepresentableEndpoint&) = default;
  };
  using Variant = std::variant<InvalidArgument, OutOfRange, UnrepresentableEndpoint>;
  TARVEX_MODEL_ERROR_MEMBERS(DecimalPrefixError)
};

// A stored CIP property cannot be read back.
class CipPropertyError final : public Error {
 public:
  struct Property {
    static constexpr std::string_view name = "Property";
    PropertyValueError source;
    friend bool operator==(const Property&, const Property&) = default;
  };
  struct InvalidNeighborOrder {
    static constexpr std::string_view name = "InvalidNeighborOrder";
    PropertyText value;
    std::string detail;
    friend bool operator==(const InvalidNeighborOrder&, const InvalidNeighborOrder&) = default;
  };
  struct InvalidStoredDescriptor {
    static constexpr std::string_view name = "InvalidStoredDescriptor";
    PropertyText value;
    friend bool operator==(const InvalidStoredDescriptor&,
                           const InvalidStoredDescriptor&) = default;
  };
  using Variant = std::variant<Property, InvalidNeighborOrder, InvalidStoredDescriptor>;
  TARVEX_MODEL_ERROR_MEMBERS(CipPropertyError)
};

// An edit of a topology failed.
class TopologyEditError final : public Error {
 public:
  struct StereoGroup {
    static constexpr std::string_view name = "StereoGroup";
    StereoGroupMemberError source;
    friend bool operator==(const StereoGroup&, const StereoGroup&) = default;
  };
  struct Coordinate {
    static constexpr std::string_view name = "Coordinate";
    CoordinateBlockError source;
    friend bool operator==(const Coordinate&, const Coordinate&) = default;
  };
  struct MoleculeProperty {
    static constexpr std::string_view name = "MoleculeProperty";
    PropertyStoreError source;
    friend bool operator==(const MoleculeProperty&, const MoleculeProperty&) = default;
  };
  struct AtomProperty {
    static constexpr std::string_view name = "AtomProperty";
    AtomPropertyError source;
    friend bool operator==(const AtomProperty&, const AtomProperty&) = default;
  };
  struct SourceGroupParentCycle {
    static constexpr std::string_view name = "SourceGroupParentCycle";
    SubstanceGroupId group;
    friend bool operator==(const SourceGroupParentCycle&, const SourceGroupParentCycle&) = default;
  };
  struct InvalidSource {
    static constexpr std::string_view name = "InvalidSource";
    TopologyError source;
    friend bool operator==(const InvalidSource&, const InvalidSource&) = default;
  };
  struct AtomOutOfRange {
    static constexpr std::string_view name = "AtomOutOfRange";
    AtomId atom;
    std::uint64_t atom_count;
    friend bool operator==(const AtomOutOfRange&, const AtomOutOfRange&) = default;
  };
  struct BondOutOfRange {
    static constexpr std::string_view name = "BondOutOfRange";
    BondId bond;
    std::uint64_t bond_count;
    friend bool operator==(const BondOutOfRange&, const BondOutOfRange&) = default;
  };
  struct BondEndPointsParse {
    static constexpr std::string_view name = "BondEndPointsParse";
    BondId bond;
    std::uint64_t token_index;
    PropertyText token;
    DecimalPrefixError kind;
    friend bool operator==(const BondEndPointsParse&, const BondEndPointsParse&) = default;
  };
  struct IncompleteSourceBatchMasks {
    static constexpr std::string_view name = "IncompleteSourceBatchMasks";
    friend bool operator==(const IncompleteSourceBatchMasks&,
                           const IncompleteSourceBatchMasks&) = default;
  };
  struct NullBondAtom {
    static constexpr std::string_view name = "NullBondAtom";
    friend bool operator==(const NullBondAtom&, const NullBondAtom&) = default;
  };
  struct DuplicateBond {
    static constexpr std::string_view name = "DuplicateBond";
    AtomId begin;
    AtomId end;
    friend bool operator==(const DuplicateBond&, const DuplicateBond&) = default;
  };
  struct InvalidBond {
    static constexpr std::string_view name = "InvalidBond";
    BondPropertyError source;
    friend bool operator==(const InvalidBond&, const InvalidBond&) = default;
  };
  struct PermutationLength {
    static constexpr std::string_view name = "PermutationLength";
    std::uint64_t actual;
    std::uint64_t expected;
    friend bool operator==(const PermutationLength&, const PermutationLength&) = default;
  };
  struct PermutationAtomOutOfRange {
    static constexpr std::string_view name = "PermutationAtomOutOfRange";
    std::uint64_t position;
    AtomId atom;
    std::uint64_t atom_count;
    friend bool operator==(const PermutationAtomOutOfRange&,
                           const PermutationAtomOutOfRange&) = default;
  };
  struct PermutationDuplicateAtom {
    static constexpr std::string_view name = "PermutationDuplicateAtom";
    std::uint64_t position;
    AtomId atom;
    friend bool operator==(const PermutationDuplicateAtom&,
                           const PermutationDuplicateAtom&) = default;
  };
  struct InvalidMapping {
    static constexpr std::string_view name = "InvalidMapping";
    IndexMappingError source;
    friend bool operator==(const InvalidMapping&, const InvalidMapping&) = default;
  };
  struct TemplateAttachmentRemap {
    static constexpr std::string_view name = "TemplateAttachmentRemap";
    AtomId carrier;
    TemplateAttachmentOrderError source;
    friend bool operator==(const TemplateAttachmentRemap&,
                           const TemplateAttachmentRemap&) = default;
  };
  struct InvalidResult {
    static constexpr std::string_view name = "InvalidResult";
    TopologyError source;
    friend bool operator==(const InvalidResult&, const InvalidResult&) = default;
  };
  using Variant =
      std::variant<StereoGroup, Coordinate, MoleculeProperty, AtomProperty,
                   SourceGroupParentCycle, InvalidSource, AtomOutOfRange, BondOutOfRange,
                   BondEndPointsParse, IncompleteSourceBatchMasks, NullBondAtom, DuplicateBond,
                   InvalidBond, PermutationLength, PermutationAtomOutOfRange,
                   PermutationDuplicateAtom, InvalidMapping, TemplateAttachmentRemap,
                   InvalidResult>;
  TARVEX_MODEL_ERROR_MEMBERS(TopologyEditError)
};

#undef TARVEX_MODEL_ERROR_MEMBERS

}  // namespace tarvex::model
