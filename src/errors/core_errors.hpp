// Errors of the core graph utilities: paths, subsets, invariants, isotopes and
// template remaps; distance and adjacency matrices; Murcko scaffolds; polymer
// substance groups.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/property_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/shared_kinds.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/enums.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"

namespace tarvex::errors {

// Distance and adjacency matrices.
class MatrixError final : public Error {
 public:
  // Takes a boxed model error and no message text, unlike the variants below that spell out a
  // template.
  TARVEX_ERROR_TRANSPARENT(InvalidTopology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(InvalidCoordinates, Box<model::CoordinateBlockError>);
  // Has no fields, since the fault lies in the combination of the two selections and not in one
  // entry.
  TARVEX_ERROR_VARIANT(ActiveBondsWithoutAtoms, "active bonds require an active atom selection");
  // `position` is the place in the selection and `atom` the id found there. Ids count from 0, so
  // with 5 atoms the id 5 is already outside. The names in braces are those of the fields listed
  // after the text, so a rename touches both.
  TARVEX_ERROR_VARIANT(ActiveAtomOutOfRange,
                       "active atom at position {position} is {atom}, outside {atom_count} atoms",
                       (std::uint64_t, position), (model::AtomId, atom),
                       (std::uint64_t, atom_count));
  // Both positions are kept, so a selection such as 4, 7, 4 can be traced to its two clashing
  // entries and not just to the repeated id.
  TARVEX_ERROR_VARIANT(
      DuplicateActiveAtom,
      "active atom {atom} is repeated at positions {first_position} and {second_position}",
      (model::AtomId, atom), (std::uint64_t, first_position), (std::uint64_t, second_position));
  TARVEX_ERROR_VARIANT(ActiveBondOutOfRange,
                       "active bond at position {position} is {bond}, outside {bond_count} bonds",
                       (std::uint64_t, position), (model::BondId, bond),
                       (std::uint64_t, bond_count));
  TARVEX_ERROR_VARIANT(
      DuplicateActiveBond,
      "active bond {bond} is repeated at positions {first_position} and {second_position}",
      (model::BondId, bond), (std::uint64_t, first_position), (std::uint64_t, second_position));
  // The bond itself may be in range; what is missing is its atom in the active selection.
  // `endpoint` is a view that owns no text, so the characters it points to must outlive the error.
  TARVEX_ERROR_VARIANT(
      ActiveBondEndpointMissing,
      "active bond {bond} {endpoint} endpoint atom {atom} is absent from active atoms",
      (model::BondId, bond), (std::string_view, endpoint), (model::AtomId, atom));
  // The order is carried as the model's enum value, so a handler can test it without reading the
  // message.
  TARVEX_ERROR_VARIANT(UnsupportedBondOrder,
                       "bond {bond} has source-unsupported matrix bond order {order}",
                       (model::BondId, bond), (model::BondOrder, order));
  TARVEX_ERROR_VARIANT(No3dConformer, "no 3D conformer is available");
  // Concerns one requested id, whereas `No3dConformer` carries no id because there is nothing to
  // choose from.
  TARVEX_ERROR_VARIANT(ConformerNotFound, "3D conformer id {conformer_id} was not found",
                       (std::uint64_t, conformer_id));
  // Row-major storage of an n by n matrix needs n * n entries. For n = 4294967296 that is 2^64,
  // one more than the largest 64-bit count.
  TARVEX_ERROR_VARIANT(MatrixDimensionOverflow,
                       "matrix dimension {dimension} overflows row-major storage",
                       (std::uint64_t, dimension));
  using Variant = std::variant<InvalidTopology, InvalidCoordinates, ActiveBondsWithoutAtoms,
                               ActiveAtomOutOfRange, DuplicateActiveAtom, ActiveBondOutOfRange,
                               DuplicateActiveBond, ActiveBondEndpointMissing, UnsupportedBondOrder,
                               No3dConformer, ConformerNotFound, MatrixDimensionOverflow>;
  // A new variant must also be named in `Variant` above, since a std::variant holds only its
  // listed types. The class name given here has its matching definition in core_errors.cpp.
  TARVEX_ERROR_TYPE(MatrixError);
};

// The broad error of paths, subsets, invariants, isotopes and template remaps.
class CoreOperationError final : public Error {
 public:
  // The template is only the placeholder, so this wrapper adds no context of its own.
  TARVEX_ERROR_WRAP(StereoGroup, "{0}", Box<model::StereoGroupMemberError>);
  using MoleculeProperty = kinds::MoleculeProperty;
  using BondProperty = kinds::BondProperty;
  using AtomProperty = kinds::AtomProperty;
  // The three aliases above bring in shared kinds, which is how they can stand in `Variant`
  // without being declared in this class.
  TARVEX_ERROR_TRANSPARENT(InvalidTopology, Box<model::TopologyError>);
  TARVEX_ERROR_VARIANT(AtomOutOfRange, "{role} atom {atom} is out of range for {atom_count} atoms",
                       (std::string_view, role), (model::AtomId, atom),
                       (std::uint64_t, atom_count));
  // One atom field is enough, because the error arises only when both endpoints are the same.
  TARVEX_ERROR_VARIANT(EqualShortestPathEndpoints,
                       "shortest-path endpoints must be distinct (both were atom {atom})",
                       (model::AtomId, atom));
  // The range is written with both ends included, so lengths 2 to 4 read as 2..=4.
  TARVEX_ERROR_VARIANT(InvalidLengthRange, "path length range {lower}..={upper} is invalid",
                       (std::uint64_t, lower), (std::uint64_t, upper));
  // Held in 64 bits so that a length too large for the narrower range can still be shown whole.
  TARVEX_ERROR_VARIANT(LengthOverflow,
                       "path length {length} cannot be represented by the source unsigned range",
                       (std::uint64_t, length));
  TARVEX_ERROR_VARIANT(AtomPathOutOfRange,
                       "atom path row {position} refers to atom {atom}, outside {atom_count} atoms",
                       (std::uint64_t, position), (model::AtomId, atom),
                       (std::uint64_t, atom_count));
  // Both counts have the same type, so giving them in the wrong order would compile and yield a
  // misleading message. The same goes for the variant below.
  TARVEX_ERROR_VARIANT(IgnoredAtomMaskLength,
                       "bad ignoreAtoms size: {actual} rows, expected {expected}",
                       (std::uint64_t, actual), (std::uint64_t, expected));
  TARVEX_ERROR_VARIANT(ExtraInvariantLength,
                       "extra atom invariants have {actual} rows, expected {expected}",
                       (std::uint64_t, actual), (std::uint64_t, expected));
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(PeriodicTable, Box<UnknownIsotope>);
  // Boxes the same type as `InvalidTopology`, but as a separate variant, so a fault in a detached
  // subset can be told from one in the topology itself.
  TARVEX_ERROR_WRAP_NO_SOURCE(InvalidSubsetTopology, "detached subset topology is invalid: {0}",
                              Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(QueryGraph, Box<model::QueryGraphError>);
  TARVEX_ERROR_TRANSPARENT(Mapping, Box<model::IndexMappingError>);
  // Spelled out as a full variant because it needs the carrier atom next to the boxed error; the
  // wrapping forms here take a single payload.
  TARVEX_ERROR_VARIANT(TemplateAttachmentRemap,
                       "atom {carrier} template attachment remap failed: {source}",
                       (model::AtomId, carrier),
                       (Box<model::TemplateAttachmentOrderError>, source));
  // Relies on `MatrixError` being declared earlier in this header.
  TARVEX_ERROR_TRANSPARENT(Matrix, Box<MatrixError>);
  using Variant =
      std::variant<StereoGroup, MoleculeProperty, BondProperty, AtomProperty, InvalidTopology,
                   AtomOutOfRange, EqualShortestPathEndpoints, InvalidLengthRange, LengthOverflow,
                   AtomPathOutOfRange, IgnoredAtomMaskLength, ExtraInvariantLength, PeriodicTable,
                   InvalidSubsetTopology, QueryGraph, Mapping, TemplateAttachmentRemap, Matrix>;
  TARVEX_ERROR_TYPE(CoreOperationError);
};

// Murcko scaffolds and related graph steps.
class ScaffoldError final : public Error {
 public:
  // No two of the twelve boxed variants from here to `Matrix` carry the same type, so the payload
  // type alone tells which kind of step failed.
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(Edit, Box<model::TopologyEditError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(Rings, Box<RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Radicals, Box<RadicalError>);
  TARVEX_ERROR_TRANSPARENT(Stereo, Box<StereoError>);
  TARVEX_ERROR_TRANSPARENT(Property, Box<model::PropertyStoreError>);
  // Unlike the variant of the same name in `CoreOperationError`, which is a shared kind, this one
  // boxes a model error; the two are different types.
  TARVEX_ERROR_TRANSPARENT(AtomProperty, Box<model::AtomPropertyError>);
  TARVEX_ERROR_TRANSPARENT(BondProperty, Box<model::BondPropertyError>);
  TARVEX_ERROR_TRANSPARENT(UIntProperty, Box<PropertyU32ReadError>);
  TARVEX_ERROR_TRANSPARENT(TextProperty, Box<UnsupportedKind>);
  TARVEX_ERROR_TRANSPARENT(Matrix, Box<MatrixError>);
  // A count of 0 is a calculated value and is not what this reports.
  TARVEX_ERROR_VARIANT(MissingImplicitHydrogens,
                       "atom {atom} has no calculated implicit hydrogen count",
                       (model::AtomId, atom));
  TARVEX_ERROR_VARIANT(ValenceRowCount,
                       "source valence {field} has {actual} rows, expected {expected}",
                       (std::string_view, field), (std::uint64_t, actual),
                       (std::uint64_t, expected));
  TARVEX_ERROR_VARIANT(MissingRingInfo, "MurckoDecompose requires initialized ring information");
  // An oversized matrix can also arrive as `MatrixDimensionOverflow` inside `Matrix`, so a handler
  // for that case has to look at both.
  TARVEX_ERROR_VARIANT(MatrixSize, "distance matrix dimension {atoms} overflows storage",
                       (std::uint64_t, atoms));
  using Variant =
      std::variant<Topology, Edit, Valence, Rings, Radicals, Stereo, Property, AtomProperty,
                   BondProperty, UIntProperty, TextProperty, Matrix, MissingImplicitHydrogens,
                   ValenceRowCount, MissingRingInfo, MatrixSize>;
  TARVEX_ERROR_TYPE(ScaffoldError);
};

// Checking the atoms and bonds of a polymer substance group. Callers see only
// its message.
class PolymerGroupError final : public Error {
 public:
  // `ScaffoldError` boxes the same property error without text; here it gets a prefix that names
  // the polymer group.
  TARVEX_ERROR_WRAP_NO_SOURCE(PropertyFailure, "polymer SGroup property operation failed: {0}",
                              Box<model::PropertyStoreError>);
  TARVEX_ERROR_VARIANT(NoAtoms, "no atoms in polymer sgroup");
  // `atom_count` is the size of the whole topology, not of the group.
  TARVEX_ERROR_VARIANT(AtomOutOfRange,
                       "polymer SGroup atom {atom} is outside the topology with {atom_count} atoms",
                       (model::AtomId, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(BondOutOfRange,
                       "polymer SGroup bond {bond} is outside the topology with {bond_count} bonds",
                       (model::BondId, bond), (std::uint64_t, bond_count));
  using Variant = std::variant<PropertyFailure, NoAtoms, AtomOutOfRange, BondOutOfRange>;
  TARVEX_ERROR_TYPE(PolymerGroupError);
};

}  // namespace tarvex::errors
