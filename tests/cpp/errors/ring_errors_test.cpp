/*
 * Pins the variant names, message texts and source links of the error types for ring information,
 * hybridization, radicals, hydrogen adjustment and the property cache. Each table row builds an
 * error from one variant payload and states the name and text it must report, and expect_cases
 * runs the rows. Direct checks after some tables cover source(), because a message alone does not
 * show whether the wrapped error is also exposed as the cause.
 */
#include "errors/ring_errors.hpp"

#include <gtest/gtest.h>

#include "error_cases.hpp"

namespace tarvex::errors {
namespace {

using testing::atom;
using testing::Case;
using testing::expect_cases;

TEST(RingErrors, RingInfoMessages) {
  // Out-of-range variants take the offending index first and the size second, so
  // RingAtomOutOfRange{7, 5} means index 7 with 5 atoms, where valid indices end at 4. Where the
  // expected text calls message() on the inner error, the row pins just the prefix, or its
  // absence, and keeps passing if the inner wording changes.
  expect_cases<RingInfoError>(
      "RingInfoError",
      {
          {RingInfoError::SourceRingFindType{9}, "SourceRingFindType",
           "source FIND_RING_TYPE value 9 is outside the modeled enum"},
          {RingInfoError::MoleculeProperty{model::PropertyStoreError::EmptyKey{}},
           "MoleculeProperty",
           "molecule property lifecycle failed: " +
               model::PropertyStoreError(model::PropertyStoreError::EmptyKey{}).message()},
          {RingInfoError::Value{"ring rows are inconsistent"}, "Value",
           "ring rows are inconsistent"},
          {RingInfoError::ExpectedBondNotFound{atom(1), atom(4)}, "ExpectedBondNotFound",
           "expected bond not found between atom 1 and atom 4"},
          {RingInfoError::RingAtomOutOfRange{7, 5}, "RingAtomOutOfRange",
           "ring atom index 7 is out of range for 5 atoms"},
          {RingInfoError::RingBondOutOfRange{8, 6}, "RingBondOutOfRange",
           "ring bond index 8 is out of range for 6 bonds"},
          {RingInfoError::RingFamilyEdgeMappingMissing{3}, "RingFamilyEdgeMappingMissing",
           "ring-decomposition edge 3 has no original bond mapping"},
          {RingInfoError::RelevantCycleCountOutOfRange{}, "RelevantCycleCountOutOfRange",
           "relevant-cycle count is outside the source unsigned-integer range"},
          {RingInfoError::UnsupportedBranch{"query rings"}, "UnsupportedBranch",
           "unsupported ring info branch: query rings"},
          {RingInfoError::Adjacency{model::BondListError::DuplicateBondId{testing::bond(2), 0, 3}},
           "Adjacency", "bond id 2 is repeated at positions 0 and 3"},
          {RingInfoError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           std::string(testing::self_loop_text)},
          {RingInfoError::RingDecomposer{ringdecomposer::RingDecomposerError::SelfLoop{4}},
           "RingDecomposer",
           ringdecomposer::RingDecomposerError(ringdecomposer::RingDecomposerError::SelfLoop{4})
               .message()},
      });
  // The topology variant prints no prefix and forwards its source.
  const RingInfoError grouped =
      RingInfoError::InvalidTopology{model::TopologyError::StereoGroup{testing::duplicate_atom()}};
  // The same payload without the RingInfoError layer serves as the reference for the comparison
  // below.
  const model::TopologyError topology =
      model::TopologyError::StereoGroup{testing::duplicate_atom()};
  // source_chain leaves out the error it is given and lists what lies below it. If InvalidTopology
  // exposed its TopologyError as a source, the first chain would gain an entry and the two would
  // differ.
  EXPECT_EQ(testing::source_chain(grouped), testing::source_chain(topology));
  // RingDecomposer prints the inner text in the table above, yet it must report no cause.
  EXPECT_EQ(RingInfoError(
                RingInfoError::RingDecomposer{ringdecomposer::RingDecomposerError::EmptyGraph{}})
                .source(),
            nullptr);
}

TEST(RingErrors, HybridizationRadicalAdjustmentAndCacheMessages) {
  using testing::valence;
  // InvalidTopology adds the prefix "invalid topology: " here, while the RingInfoError variant of
  // the same name prints the bare self-loop text. Length variants take the actual count before the
  // expected one, so {3, 4} reads "has 3 rows; expected 4".
  expect_cases<HybridizationError>(
      "HybridizationError",
      {
          {HybridizationError::ConjugatedBondAssignmentLength{3, 4},
           "ConjugatedBondAssignmentLength", "conjugated bond assignment has 3 rows; expected 4"},
          {HybridizationError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           "invalid topology: bond 2 is a self-loop on atom 1"},
          {HybridizationError::ValenceAssignmentLength{"explicit_valence", 2, 3},
           "ValenceAssignmentLength",
           "valence assignment field explicit_valence has 2 rows; expected 3"},
          {HybridizationError::InvalidValenceRow{atom(1), "implicit_hydrogens", -1},
           "InvalidValenceRow", "invalid valence row for atom 1: implicit_hydrogens=-1"},
          {HybridizationError::IntegerOverflow{atom(2), "degree"}, "IntegerOverflow",
           "integer overflow for atom 2 while computing degree"},
          {HybridizationError::Valence{testing::valence_out_of_range()}, "Valence", valence},
      });
  // The count in RadicalCountOutOfRange is signed, so -1 must print as a negative number and not
  // wrap.
  expect_cases<RadicalError>(
      "RadicalError",
      {
          {RadicalError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           "invalid topology: bond 2 is a self-loop on atom 1"},
          {RadicalError::PeriodicTableLookup{"outer_electrons", 200}, "PeriodicTableLookup",
           "periodic-table field outer_electrons is unavailable for atomic number 200"},
          {RadicalError::Valence{testing::valence_out_of_range()}, "Valence", valence},
          {RadicalError::RadicalCountOutOfRange{atom(3), -1}, "RadicalCountOutOfRange",
           "radical electron count out of range at atom 3: -1"},
      });
  // The noun stays plural for a count of one, as in "has 1 rows". ExplicitHydrogenOverflow takes
  // the atom, then the explicit, original implicit and recalculated implicit counts, in the order
  // in which the text prints them.
  expect_cases<HydrogenAdjustmentError>(
      "HydrogenAdjustmentError",
      {
          {HydrogenAdjustmentError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           "invalid topology: bond 2 is a self-loop on atom 1"},
          {HydrogenAdjustmentError::ValenceAssignmentLength{"explicit_valence", 1, 2},
           "ValenceAssignmentLength",
           "valence assignment field explicit_valence has 1 rows; expected 2"},
          {HydrogenAdjustmentError::InvalidValenceRow{atom(0), "explicit_valence", -3},
           "InvalidValenceRow", "invalid valence row for atom 0: explicit_valence=-3"},
          {HydrogenAdjustmentError::ExplicitHydrogenOverflow{atom(4), 255, 1, 2},
           "ExplicitHydrogenOverflow",
           "explicit hydrogen adjustment overflows at atom 4: explicit=255, original implicit=1, "
           "recalculated "
           "implicit=2"},
          {HydrogenAdjustmentError::Valence{testing::valence_out_of_range()}, "Valence", valence},
      });
  // Unlike the Valence variants in the tables above, which forward the valence text bare, this one
  // puts its own prefix in front.
  expect_cases<PropertyCacheError>(
      "PropertyCacheError", {{PropertyCacheError::Valence{testing::valence_out_of_range()},
                              "Valence", "property-cache valence assignment failed: " + valence}});
  // Adding a prefix does not hide the cause: both errors checked here prefix the inner text and
  // still expose a source.
  EXPECT_NE(RadicalError(RadicalError::InvalidTopology{testing::self_loop()}).source(), nullptr);
  EXPECT_NE(
      PropertyCacheError(PropertyCacheError::Valence{testing::valence_out_of_range()}).source(),
      nullptr);
}

}  // namespace
}  // namespace tarvex::errors
