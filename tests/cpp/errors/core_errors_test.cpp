/*
 * Pins the exact wording of the errors for core operations, matrices, scaffolds and polymer
 * groups. A row builds one variant of an error and sets beside it the variant's name and its full
 * message, and expect_cases takes such a list together with the name of the error type. Errors
 * that wrap another error either pass its message on unchanged or put words of their own in front.
 * Separate checks cover source(), which returns null for the wrapped errors tried here. The rows
 * do not build on one another, so their order carries no meaning.
 */
#include "errors/core_errors.hpp"

#include <gtest/gtest.h>

#include "error_cases.hpp"

namespace tarvex::errors {
namespace {

using testing::atom;
using testing::bond;
using testing::Case;
using testing::expect_cases;

using testing::valence;

// Within a message the rows written out here use different numbers, so that swapped fields would
// show. Row 1, atom 8 and 4 atoms, for instance, must come out in that order as "atom path row 1
// refers to atom 8, outside 4 atoms".
TEST(CoreErrors, CoreOperationMessages) {
  // Atomic number 6 is carbon, hence "element C" in the expected text. The lookup result is
  // dereferenced at once, so the number has to belong to a real element.
  const UnknownIsotope isotope{{*model::Element::from_atomic_number(6), 99}};
  // The builder takes the error type as a template argument, so these rows are not tied to
  // CoreOperationError and a change to them can reach other error types.
  expect_cases<CoreOperationError>("CoreOperationError",
                                   testing::property_operation_cases<CoreOperationError>());
  // InvalidTopology and InvalidSubsetTopology wrap the same self-loop, but only the second adds a
  // prefix, which keeps the two apart in a log. The Mapping row asks the nested error for its
  // text, so it pins only that nothing is added; the rows with literal text must be edited when
  // the wording changes. The length 5000000000 is above 4294967295, so it prints in full only from
  // a field wider than 32 bits.
  expect_cases<CoreOperationError>(
      "CoreOperationError",
      {
          {CoreOperationError::StereoGroup{testing::duplicate_atom()}, "StereoGroup",
           "Duplicate atom in StereoGroup"},
          {CoreOperationError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           std::string(testing::self_loop_text)},
          {CoreOperationError::AtomOutOfRange{"start", atom(9), 5}, "AtomOutOfRange",
           "start atom 9 is out of range for 5 atoms"},
          {CoreOperationError::EqualShortestPathEndpoints{atom(3)}, "EqualShortestPathEndpoints",
           "shortest-path endpoints must be distinct (both were atom 3)"},
          {CoreOperationError::InvalidLengthRange{3, 1}, "InvalidLengthRange",
           "path length range 3..=1 is invalid"},
          {CoreOperationError::LengthOverflow{5000000000}, "LengthOverflow",
           "path length 5000000000 cannot be represented by the source unsigned range"},
          {CoreOperationError::AtomPathOutOfRange{1, atom(8), 4}, "AtomPathOutOfRange",
           "atom path row 1 refers to atom 8, outside 4 atoms"},
          {CoreOperationError::IgnoredAtomMaskLength{3, 4}, "IgnoredAtomMaskLength",
           "bad ignoreAtoms size: 3 rows, expected 4"},
          {CoreOperationError::ExtraInvariantLength{3, 4}, "ExtraInvariantLength",
           "extra atom invariants have 3 rows, expected 4"},
          {CoreOperationError::PeriodicTable{isotope}, "PeriodicTable",
           "unknown isotope 99 for element C"},
          {CoreOperationError::InvalidSubsetTopology{testing::self_loop()}, "InvalidSubsetTopology",
           "detached subset topology is invalid: bond 2 is a self-loop on atom 1"},
          {CoreOperationError::QueryGraph{model::QueryGraphError::AdjacencyMismatch{}},
           "QueryGraph", "query graph adjacency does not match its atom and bond rows"},
          {CoreOperationError::Mapping{model::IndexMappingError::Length{"atom", "forward", 1, 2}},
           "Mapping",
           model::IndexMappingError(model::IndexMappingError::Length{"atom", "forward", 1, 2})
               .message()},
          {CoreOperationError::TemplateAttachmentRemap{
               atom(2), model::TemplateAttachmentOrderError::Empty{}},
           "TemplateAttachmentRemap",
           "atom 2 template attachment remap failed: template attachment order must contain at "
           "least one entry"},
          {CoreOperationError::Matrix{MatrixError::No3dConformer{}}, "Matrix",
           "no 3D conformer is available"},
      });
  // A caller that follows source() stops here, so the isotope and the element have to be in the
  // message itself.
  EXPECT_EQ(CoreOperationError(CoreOperationError::PeriodicTable{isotope}).source(), nullptr);
  // The same holds for a variant that puts its own prefix before the wrapped text.
  EXPECT_EQ(
      CoreOperationError(CoreOperationError::InvalidSubsetTopology{testing::self_loop()}).source(),
      nullptr);
}

TEST(CoreErrors, MatrixMessages) {
  // The values are filled in by position, and neighbouring variants order them differently.
  // ActiveAtomOutOfRange starts with the position in the selection, then the atom, then the atom
  // count; DuplicateActiveAtom starts with the atom, then its earlier and later positions, so
  // {atom(2), 0, 3} reads "active atom 2 is repeated at positions 0 and 3". The bond order is
  // printed by its enumerator name, Zero, not as a number.
  expect_cases<MatrixError>(
      "MatrixError",
      {
          {MatrixError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           std::string(testing::self_loop_text)},
          {MatrixError::InvalidCoordinates{testing::missing_conformer()}, "InvalidCoordinates",
           model::CoordinateBlockError(testing::missing_conformer()).message()},
          {MatrixError::ActiveBondsWithoutAtoms{}, "ActiveBondsWithoutAtoms",
           "active bonds require an active atom selection"},
          {MatrixError::ActiveAtomOutOfRange{1, atom(9), 4}, "ActiveAtomOutOfRange",
           "active atom at position 1 is 9, outside 4 atoms"},
          {MatrixError::DuplicateActiveAtom{atom(2), 0, 3}, "DuplicateActiveAtom",
           "active atom 2 is repeated at positions 0 and 3"},
          {MatrixError::ActiveBondOutOfRange{1, bond(9), 4}, "ActiveBondOutOfRange",
           "active bond at position 1 is 9, outside 4 bonds"},
          {MatrixError::DuplicateActiveBond{bond(2), 0, 3}, "DuplicateActiveBond",
           "active bond 2 is repeated at positions 0 and 3"},
          {MatrixError::ActiveBondEndpointMissing{bond(2), "end", atom(5)},
           "ActiveBondEndpointMissing",
           "active bond 2 end endpoint atom 5 is absent from active atoms"},
          {MatrixError::UnsupportedBondOrder{bond(2), model::BondOrder::Zero},
           "UnsupportedBondOrder", "bond 2 has source-unsupported matrix bond order Zero"},
          {MatrixError::No3dConformer{}, "No3dConformer", "no 3D conformer is available"},
          {MatrixError::ConformerNotFound{7}, "ConformerNotFound",
           "3D conformer id 7 was not found"},
          {MatrixError::MatrixDimensionOverflow{5000000000}, "MatrixDimensionOverflow",
           "matrix dimension 5000000000 overflows row-major storage"},
      });
}

TEST(CoreErrors, ScaffoldAndPolymerMessages) {
  // Built ahead of the list because one row needs it twice, as the wrapped error and as the source
  // of the expected text. That row therefore checks that ScaffoldError adds nothing to the
  // message, whatever words StereoError uses for its ring failure.
  const StereoError stereo = StereoError::RingFinding{RingInfoError::Value{"x"}};
  // The variants that wrap another error pass its text on bare: Rings yields just "x", with no
  // hint that a scaffold step was running. The variants with data of their own spell out the
  // context, as in ValenceRowCount, where the field name, 2 and 3 become "source valence
  // explicit_valence has 2 rows, expected 3".
  expect_cases<ScaffoldError>(
      "ScaffoldError",
      {
          {ScaffoldError::Topology{testing::self_loop()}, "Topology",
           std::string(testing::self_loop_text)},
          {ScaffoldError::Edit{model::TopologyEditError::NullBondAtom{}}, "Edit",
           "NULL atom passed in"},
          {ScaffoldError::Valence{testing::valence_out_of_range()}, "Valence", valence},
          {ScaffoldError::Rings{RingInfoError::Value{"x"}}, "Rings", "x"},
          {ScaffoldError::Radicals{RadicalError::RadicalCountOutOfRange{atom(1), 9}}, "Radicals",
           "radical electron count out of range at atom 1: 9"},
          {ScaffoldError::Stereo{stereo}, "Stereo", stereo.message()},
          {ScaffoldError::Property{model::PropertyStoreError::EmptyKey{}}, "Property",
           model::PropertyStoreError(model::PropertyStoreError::EmptyKey{}).message()},
          {ScaffoldError::AtomProperty{testing::empty_atom_key()}, "AtomProperty",
           "atom property key cannot be empty"},
          {ScaffoldError::BondProperty{model::BondPropertyError::EmptyPropertyKey{}},
           "BondProperty", "bond property key cannot be empty"},
          {ScaffoldError::UIntProperty{PropertyU32ReadError::Negative{-1}}, "UIntProperty",
           "signed value -1 causes negative_overflow converting to unsigned int"},
          {ScaffoldError::TextProperty{UnsupportedKind{{model::PropertyValueKind::Bool}}},
           "TextProperty", "property value kind Bool has no verified source string projection"},
          {ScaffoldError::Matrix{MatrixError::No3dConformer{}}, "Matrix",
           "no 3D conformer is available"},
          {ScaffoldError::MissingImplicitHydrogens{atom(3)}, "MissingImplicitHydrogens",
           "atom 3 has no calculated implicit hydrogen count"},
          {ScaffoldError::ValenceRowCount{"explicit_valence", 2, 3}, "ValenceRowCount",
           "source valence explicit_valence has 2 rows, expected 3"},
          {ScaffoldError::MissingRingInfo{}, "MissingRingInfo",
           "MurckoDecompose requires initialized ring information"},
          {ScaffoldError::MatrixSize{5000000000}, "MatrixSize",
           "distance matrix dimension 5000000000 overflows storage"},
      });
  // PropertyFailure puts a prefix before the empty-key message, whereas ScaffoldError::Property
  // above hands on the same message without one. The expected string is joined from the literal
  // prefix and the nested text, so only the prefix is fixed here.
  expect_cases<PolymerGroupError>(
      "PolymerGroupError",
      {
          {PolymerGroupError::PropertyFailure{model::PropertyStoreError::EmptyKey{}},
           "PropertyFailure",
           "polymer SGroup property operation failed: " +
               model::PropertyStoreError(model::PropertyStoreError::EmptyKey{}).message()},
          {PolymerGroupError::NoAtoms{}, "NoAtoms", "no atoms in polymer sgroup"},
          {PolymerGroupError::AtomOutOfRange{atom(9), 4}, "AtomOutOfRange",
           "polymer SGroup atom 9 is outside the topology with 4 atoms"},
          {PolymerGroupError::BondOutOfRange{bond(9), 4}, "BondOutOfRange",
           "polymer SGroup bond 9 is outside the topology with 4 bonds"},
      });
  // The wrapped key error is not reachable through source() either, which is why its text has to
  // be part of the message checked above.
  EXPECT_EQ(
      PolymerGroupError(PolymerGroupError::PropertyFailure{model::PropertyStoreError::EmptyKey{}})
          .source(),
      nullptr);
}

}  // namespace
}  // namespace tarvex::errors
