// Errors of ring information and of the perception steps of sanitization:
// hybridization, radicals, the explicit-hydrogen adjustment and the property
// cache.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/shared_kinds.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"
#include "ringdecomposer/error.hpp"

namespace tarvex::errors {

// Building or validating ring information.
class RingInfoError final : public Error {
 public:
  // Carries the raw number rather than an enumerator, because a value outside the enum has no
  // enumerator to stand for it.
  TARVEX_ERROR_VARIANT(SourceRingFindType,
                       "source FIND_RING_TYPE value {tag} is outside the modeled enum",
                       (std::uint32_t, tag));
  // Declared here and not taken from kinds::MoleculeProperty, whose text says "operation failed"
  // where this one says "lifecycle failed".
  TARVEX_ERROR_WRAP(MoleculeProperty, "molecule property lifecycle failed: {0}",
                    Box<model::PropertyStoreError>);
  // The whole text comes from the caller. A string_view owns no characters, so the text behind it
  // has to outlive each use of the view.
  TARVEX_ERROR_VARIANT(Value, "{message}", (std::string_view, message));
  // Both atoms are named because no bond id exists to report when the lookup between them finds
  // nothing.
  TARVEX_ERROR_VARIANT(ExpectedBondNotFound,
                       "expected bond not found between atom {begin} and atom {end}",
                       (model::AtomId, begin), (model::AtomId, end));
  // Index and count are both 64-bit, so an index too wide for an atom id can still be shown as it
  // was. Index 12 with 10 atoms reads "ring atom index 12 is out of range for 10 atoms".
  TARVEX_ERROR_VARIANT(RingAtomOutOfRange,
                       "ring atom index {atom} is out of range for {atom_count} atoms",
                       (std::uint64_t, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(RingBondOutOfRange,
                       "ring bond index {bond} is out of range for {bond_count} bonds",
                       (std::uint64_t, bond), (std::uint64_t, bond_count));
  // The edge number belongs to the ring decomposition's own numbering, not to the molecule's
  // bonds, so it must not be read as a bond id.
  TARVEX_ERROR_VARIANT(RingFamilyEdgeMappingMissing,
                       "ring-decomposition edge {edge} has no original bond mapping",
                       (std::uint64_t, edge));
  // Has no fields: the text says only that the count did not fit, so the count itself cannot be
  // recovered from the error.
  TARVEX_ERROR_VARIANT(RelevantCycleCountOutOfRange,
                       "relevant-cycle count is outside the source unsigned-integer range");
  TARVEX_ERROR_VARIANT(UnsupportedBranch, "unsupported ring info branch: {reason}",
                       (std::string_view, reason));
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(Adjacency, Box<model::BondListError>);
  TARVEX_ERROR_TRANSPARENT(InvalidTopology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(RingDecomposer, Box<ringdecomposer::RingDecomposerError>);
  using Variant = std::variant<SourceRingFindType, MoleculeProperty, Value, ExpectedBondNotFound,
                               RingAtomOutOfRange, RingBondOutOfRange, RingFamilyEdgeMappingMissing,
                               RelevantCycleCountOutOfRange, UnsupportedBranch, Adjacency,
                               InvalidTopology, RingDecomposer>;
  // A new kind has to be added to the Variant list above as well as declared, since a std::variant
  // holds only the types it lists.
  TARVEX_ERROR_TYPE(RingInfoError);
};

// Hybridization assignment.
class HybridizationError final : public Error {
 public:
  // Both fields have the same type, so the compiler cannot notice if the row count found and the
  // row count wanted are swapped.
  TARVEX_ERROR_VARIANT(ConjugatedBondAssignmentLength,
                       "conjugated bond assignment has {actual} rows; expected {expected}",
                       (std::uint64_t, actual), (std::uint64_t, expected));
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  using ValenceAssignmentLength = kinds::ValenceAssignmentLength;
  using InvalidValenceRow = kinds::InvalidValenceRow;
  // The atom alone would not tell which computation overflowed, so field names the quantity being
  // computed.
  TARVEX_ERROR_VARIANT(IntegerOverflow, "integer overflow for atom {atom} while computing {field}",
                       (model::AtomId, atom), (std::string_view, field));
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  using Variant =
      std::variant<ConjugatedBondAssignmentLength, InvalidTopology, ValenceAssignmentLength,
                   InvalidValenceRow, IntegerOverflow, Valence>;
  // ValenceAssignmentLength and InvalidValenceRow are aliases, hence the very same C++ types as in
  // HydrogenAdjustmentError. Code that overloads on a kind's type cannot tell the two error
  // classes apart by them.
  TARVEX_ERROR_TYPE(HybridizationError);
};

// Radical perception.
class RadicalError final : public Error {
 public:
  // Prints the same words as HybridizationError::InvalidTopology but is a separate type with a
  // named source field, so a handler for one does not match the other.
  TARVEX_ERROR_VARIANT(InvalidTopology, "invalid topology: {source}",
                       (Box<model::TopologyError>, source));
  // An atomic number here can be 0 to 255, the range of its 8-bit type, which reaches past the
  // known elements.
  TARVEX_ERROR_VARIANT(
      PeriodicTableLookup,
      "periodic-table field {field} is unavailable for atomic number {atomic_number}",
      (std::string_view, field), (std::uint8_t, atomic_number));
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  // The count is signed, so a negative result can be reported unchanged: -1 at atom 3 ends in "at
  // atom 3: -1".
  TARVEX_ERROR_VARIANT(RadicalCountOutOfRange,
                       "radical electron count out of range at atom {atom}: {count}",
                       (model::AtomId, atom), (std::int32_t, count));
  using Variant =
      std::variant<InvalidTopology, PeriodicTableLookup, Valence, RadicalCountOutOfRange>;
  TARVEX_ERROR_TYPE(RadicalError);
};

// The adjustment of explicit hydrogen counts during sanitization.
class HydrogenAdjustmentError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(InvalidTopology, "invalid topology: {source}",
                       (Box<model::TopologyError>, source));
  using ValenceAssignmentLength = kinds::ValenceAssignmentLength;
  using InvalidValenceRow = kinds::InvalidValenceRow;
  // The explicit count has an 8-bit type that ends at 255, while both implicit valences are
  // 32-bit. Raising 250 by 8, for instance, would need 258, which the type cannot hold. All three
  // inputs are kept so that the failing adjustment can be worked out from the message.
  TARVEX_ERROR_VARIANT(ExplicitHydrogenOverflow,
                       "explicit hydrogen adjustment overflows at atom {atom}: "
                       "explicit={original_explicit_hydrogens}, "
                       "original implicit={original_implicit_valence}, recalculated "
                       "implicit={recalculated_implicit_valence}",
                       (model::AtomId, atom), (std::uint8_t, original_explicit_hydrogens),
                       (std::int32_t, original_implicit_valence),
                       (std::int32_t, recalculated_implicit_valence));
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  using Variant = std::variant<InvalidTopology, ValenceAssignmentLength, InvalidValenceRow,
                               ExplicitHydrogenOverflow, Valence>;
  TARVEX_ERROR_TYPE(HydrogenAdjustmentError);
};

// Filling the property cache (valences and hydrogen counts) of a topology.
class PropertyCacheError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Valence, "property-cache valence assignment failed: {0}",
                    Box<model::AtomValenceError>);
  using Variant = std::variant<Valence>;
  // Variant has a single alternative here, so code that visits it needs one case until another
  // kind is listed.
  TARVEX_ERROR_TYPE(PropertyCacheError);
};

}  // namespace tarvex::errors
