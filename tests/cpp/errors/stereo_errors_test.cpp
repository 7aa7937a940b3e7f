/*
 * Pins the variant names, texts and source links of the stereochemistry errors: stereo order,
 * double bonds, atropisomers, geometry, stereo state, potential stereo, CIP ranking and wedging,
 * plus the StereoError type that wraps several of them. The types refer to each other heavily, so
 * one inner error turns up in several tables, sometimes behind a prefix and sometimes bare.
 * Whether a wrapper exposes its inner error through source() is a separate choice that the text
 * does not reveal, and the checks after some tables fix it for chosen variants. A wording change
 * in a low-level error has to be followed through the tables of its wrappers.
 */
#include "errors/stereo_errors.hpp"

#include <gtest/gtest.h>

#include "error_cases.hpp"
#include "errors/stereo_assignment_errors.hpp"

namespace tarvex::errors {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;
using model::PropertyValueKind;
using testing::atom;
using testing::bond;
using testing::Case;
using testing::expect_cases;

using testing::valence;
// Expected text for the variants that put "invalid topology: " before the self-loop message.
// StereoError::InvalidTopology adds no such prefix and is compared with self_loop_text alone, so
// this constant must not be used for it.
const std::string topology = "invalid topology: " + std::string(testing::self_loop_text);

// Covers reading and writing chiral permutations, comparing a reference order with a probe order,
// and carrying tetrahedral ligand orders through a topology mapping.
TEST(StereoErrors, StereoOrderMessages) {
  // Taken from the inner error itself, so the InvalidMapping row checks the prefix without fixing
  // the wording of the mapping error.
  const std::string mapping_text =
      model::IndexMappingError(model::IndexMappingError::Length{"atom", "forward", 2, 3}).message();
  // The order of the numbers in a payload carries its meaning. PermutationLength{4, 3} is
  // reference length, then probe length; ConflictingChiralPermutation takes the typed value before
  // the raw one; ImplicitReplacementRetained{3, 1} is the old bond id, then the id under which it
  // survived. BondIndexSourceWidth uses 5000000000, which is above 4294967295, the largest
  // unsigned 32-bit value, so its field must be wider than 32 bits or the braced initializer would
  // not compile.
  expect_cases<StereoOrderError>(
      "StereoOrderError",
      {
          {StereoOrderError::ChiralPermutationRead{PropertyU32ReadError::Negative{-1}},
           "ChiralPermutationRead",
           "source chiral permutation read failed: signed value -1 causes negative_overflow "
           "converting to unsigned int"},
          {StereoOrderError::ChiralPermutationWrite{testing::empty_atom_key()},
           "ChiralPermutationWrite",
           "source chiral permutation property write failed: atom property key cannot be empty"},
          {StereoOrderError::ConflictingChiralPermutation{atom(3), 1, 2},
           "ConflictingChiralPermutation",
           "atom 3 has conflicting typed (1) and raw (2) chiral permutation projections"},
          {StereoOrderError::PermutationLength{4, 3}, "PermutationLength",
           "reference order has 4 entries but probe order has 3"},
          {StereoOrderError::MissingProbeValue{2}, "MissingProbeValue",
           "probe order does not contain the value required at reference position 2"},
          {StereoOrderError::BondIndexSourceWidth{5000000000}, "BondIndexSourceWidth",
           "bond index 5000000000 exceeds the source unsigned32 index range"},
          {StereoOrderError::InvalidTopology{testing::self_loop()}, "InvalidTopology", topology},
          {StereoOrderError::InvalidMapping{
               model::IndexMappingError::Length{"atom", "forward", 2, 3}},
           "InvalidMapping", "invalid topology mapping: " + mapping_text},
          {StereoOrderError::CenterOutOfRange{atom(8), 4}, "CenterOutOfRange",
           "stereo center 8 is out of range for 4 atoms"},
          {StereoOrderError::BondOutOfRange{bond(8), 4}, "BondOutOfRange",
           "bond 8 is out of range for 4 bonds"},
          {StereoOrderError::BondNotIncident{bond(1), atom(0)}, "BondNotIncident",
           "bond 1 is not incident to stereo center 0"},
          {StereoOrderError::TooManyLigands{5, 4}, "TooManyLigands",
           "tetrahedral order has 5 ligands; maximum is 4"},
          {StereoOrderError::DuplicateBondLigand{2, bond(7)}, "DuplicateBondLigand",
           "bond 7 is duplicated at tetrahedral ligand position 2"},
          {StereoOrderError::MultipleImplicitLigands{1, 3}, "MultipleImplicitLigands",
           "implicit ligand is duplicated at positions 1 and 3"},
          {StereoOrderError::UnsupportedTetrahedralTag{ChiralTag::SquarePlanar},
           "UnsupportedTetrahedralTag",
           "chiral tag SquarePlanar is not a supported explicit tetrahedral CW/CCW tag"},
          {StereoOrderError::RemovedCenter{atom(2)}, "RemovedCenter",
           "stereo center 2 was removed by the topology mapping"},
          {StereoOrderError::RemovedLigand{bond(2)}, "RemovedLigand",
           "tetrahedral ligand bond 2 was removed by the topology mapping"},
          {StereoOrderError::ImplicitReplacementOutOfRange{bond(9), 4},
           "ImplicitReplacementOutOfRange",
           "implicit replacement bond 9 is out of range for 4 source bonds"},
          {StereoOrderError::ImplicitReplacementRetained{bond(3), bond(1)},
           "ImplicitReplacementRetained", "implicit replacement bond 3 was retained as 1"},
          {StereoOrderError::ImplicitReplacementNotInSource{bond(3)},
           "ImplicitReplacementNotInSource",
           "implicit replacement bond 3 is not present in the source ligand order"},
      });
  // A failed permutation read keeps its cause reachable, so a caller can still find out why the
  // conversion failed.
  EXPECT_NE(
      StereoOrderError(StereoOrderError::ChiralPermutationRead{PropertyU32ReadError::Negative{-1}})
          .source(),
      nullptr);
  // InvalidMapping also prints its inner text but reports no cause, so the mapping details are
  // available through the message and the payload and not through the source link.
  EXPECT_EQ(StereoOrderError(StereoOrderError::InvalidMapping{
                                 model::IndexMappingError::Length{"atom", "forward", 2, 3}})
                .source(),
            nullptr);
}

// Covers property reads, bond and endpoint checks, ring and rank row counts, and the stereo
// reference atoms of double bonds.
TEST(StereoErrors, DoubleBondStereoMessages) {
  // The property variants hold an optional atom and an optional bond, of which each row sets one.
  // The set one prints as Some(AtomId(3)) and the missing one as None, and both places always
  // appear in the text. The value 3000000000 fits an unsigned 32-bit integer but exceeds
  // 2147483647, the largest signed one, so it hits exactly the positive-overflow case. Count
  // variants take actual before expected: RankCount{3, 4} prints "has 3 entries, expected 4".
  expect_cases<DoubleBondStereoError>(
      "DoubleBondStereoError",
      {
          {DoubleBondStereoError::Rings{RingInfoError::Value{"x"}}, "Rings",
           "source SymmSSSR preparation failed: x"},
          {DoubleBondStereoError::UnsignedPropertyOverflow{atom(3), std::nullopt, "_CIPRank",
                                                           3000000000u},
           "UnsignedPropertyOverflow",
           "property _CIPRank unsigned value 3000000000 causes positive_overflow converting UInt "
           "to signed int at atom "
           "Some(AtomId(3)) bond None"},
          {DoubleBondStereoError::InvalidPropertyKind{std::nullopt, bond(5), "_UnknownStereo",
                                                      PropertyValueKind::Double},
           "InvalidPropertyKind",
           "property _UnknownStereo has invalid kind Double at atom None bond Some(BondId(5))"},
          {DoubleBondStereoError::NumericPropertyRead{
               std::nullopt, bond(1), "_UnknownStereo",
               PropertyI32ReadError::UnsignedOverflow{3000000000u}},
           "NumericPropertyRead",
           "property _UnknownStereo numeric read failed at atom None bond Some(BondId(1)): "
           "unsigned value 3000000000 "
           "causes positive_overflow converting to signed int"},
          {DoubleBondStereoError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           topology},
          {DoubleBondStereoError::BondValue{model::BondPropertyError::StereoAtomsRequired{}},
           "BondValue", "invalid bond value: CIS/TRANS bond stereo requires two reference atoms"},
          {DoubleBondStereoError::BondOutOfRange{bond(4), 3}, "BondOutOfRange",
           "bond 4 is out of range for 3 bonds"},
          {DoubleBondStereoError::AtomOutOfRange{atom(4), 3}, "AtomOutOfRange",
           "atom 4 is out of range for 3 atoms"},
          {DoubleBondStereoError::NotDoubleBond{bond(3), BondOrder::Aromatic}, "NotDoubleBond",
           "bond 3 has order Aromatic, expected Double"},
          {DoubleBondStereoError::UndefinedStereo{bond(3), BondStereo::Any}, "UndefinedStereo",
           "bond 3 has undefined stereo Any"},
          {DoubleBondStereoError::UnsupportedStereo{bond(3), BondStereo::AtropCw},
           "UnsupportedStereo", "bond 3 has unsupported stereo AtropCw"},
          {DoubleBondStereoError::InvalidEndpointDegree{bond(1), "begin", 5},
           "InvalidEndpointDegree", "bond 1 begin endpoint has invalid degree 5"},
          {DoubleBondStereoError::InvalidDirection{BondDirection::BeginWedge}, "InvalidDirection",
           "bond direction BeginWedge is not slash/backslash stereo"},
          {DoubleBondStereoError::RankCount{3, 4}, "RankCount",
           "rank row has 3 entries, expected 4"},
          {DoubleBondStereoError::RingInfoNotInitialized{}, "RingInfoNotInitialized",
           "ring information is not initialized"},
          {DoubleBondStereoError::RingRowCount{"atom", 3, 4}, "RingRowCount",
           "ring atom rows have length 3, expected 4"},
          {DoubleBondStereoError::InvalidConformer{testing::missing_conformer()},
           "InvalidConformer",
           "invalid conformer: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {DoubleBondStereoError::StereoReferenceRequired{bond(2), BondStereo::Cis},
           "StereoReferenceRequired", "bond 2 stereo Cis requires two stereo references"},
          {DoubleBondStereoError::StereoReferenceNotNeighbor{bond(2), "end", atom(7)},
           "StereoReferenceNotNeighbor", "bond 2 end reference 7 is not an endpoint neighbor"},
          {DoubleBondStereoError::StereoReferenceIsOppositeEndpoint{bond(2), "begin", atom(3)},
           "StereoReferenceIsOppositeEndpoint",
           "bond 2 begin reference 3 is the opposite endpoint"},
          {DoubleBondStereoError::ControllingAtomMismatch{bond(2), "begin", atom(6)},
           "ControllingAtomMismatch", "bond 2 begin controlling atom 6 does not match either slot"},
          {DoubleBondStereoError::ControllingSlotOverflow{bond(2), "end", 4},
           "ControllingSlotOverflow", "bond 2 end endpoint degree 4 exceeds two controlling slots"},
      });
}

// Covers the checks on candidate traversal, ring membership and conformers, and the errors passed
// on from valence, conjugation, hybridization and geometry.
TEST(StereoErrors, AtropisomerMessages) {
  // Used both in the Normalization row and in the source check after the table.
  // StereoGeometryError can hold an AtropisomerError as well, so the two types wrap each other and
  // cannot both store the other as a plain member.
  const StereoGeometryError zero = StereoGeometryError::ZeroLengthVector{atom(1), atom(2)};
  // Most wrapped errors get a prefix that names the step that failed, so the same inner text "x"
  // reads differently here from the way it does under StereoError::RingFinding. StereoGroup is an
  // exception and prints bare. The four CandidateTraversal variants separate an index past the
  // source rows, a repeated bond, a bond that is no candidate and a candidate left out.
  // RingInfoNotSssr carries no payload, which makes it a handy inner error for the wrapper tables
  // further down.
  expect_cases<AtropisomerError>(
      "AtropisomerError",
      {
          {AtropisomerError::StereoGroup{testing::duplicate_atom()}, "StereoGroup",
           "Duplicate atom in StereoGroup"},
          {AtropisomerError::SourcePrecondition{"two ring systems"}, "SourcePrecondition",
           "source atropisomer precondition failed: two ring systems"},
          {AtropisomerError::CandidateTraversalOutOfRange{bond(9), 4},
           "CandidateTraversalOutOfRange",
           "candidate traversal bond 9 is outside 4 source bond rows"},
          {AtropisomerError::CandidateTraversalDuplicate{bond(1)}, "CandidateTraversalDuplicate",
           "candidate traversal repeats source bond 1"},
          {AtropisomerError::CandidateTraversalUnexpected{bond(1)}, "CandidateTraversalUnexpected",
           "candidate traversal contains non-candidate source bond 1"},
          {AtropisomerError::CandidateTraversalMissing{bond(1)}, "CandidateTraversalMissing",
           "candidate traversal omits source bond 1"},
          {AtropisomerError::Valence{testing::valence_out_of_range()}, "Valence",
           "source atropisomer cache/getter failed: " + valence},
          {AtropisomerError::Conjugation{ConjugationError::IntegerOverflow{"x"}}, "Conjugation",
           "source atropisomer conjugation failed: integer overflow while computing x"},
          {AtropisomerError::Hybridization{
               HybridizationError::ConjugatedBondAssignmentLength{1, 2}},
           "Hybridization",
           "source atropisomer hybridization failed: conjugated bond assignment has 1 rows; "
           "expected 2"},
          {AtropisomerError::Normalization{zero}, "Normalization",
           "source Point3D normalization failed: cannot normalize zero-length vector from atom 1 "
           "to atom 2"},
          {AtropisomerError::CarrierCount{atom(2), 3}, "CarrierCount",
           "source carrier count precondition failed at atom 2: 3"},
          {AtropisomerError::RingFinding{RingInfoError::Value{"x"}}, "RingFinding",
           "source atropisomer ring acquisition failed: x"},
          {AtropisomerError::InvalidTopology{testing::self_loop()}, "InvalidTopology", topology},
          {AtropisomerError::InvalidCoordinates{testing::missing_conformer()}, "InvalidCoordinates",
           "invalid coordinates: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {AtropisomerError::ConformerNotThreeDimensional{2}, "ConformerNotThreeDimensional",
           "3D conformer 2 is marked as non-3D"},
          {AtropisomerError::RingInfoNotSssr{}, "RingInfoNotSssr",
           "ring information must be SSSR or better"},
          {AtropisomerError::RingAtomOutOfRange{atom(6), 5}, "RingAtomOutOfRange",
           "ring atom 6 is out of range for 5 atoms"},
          {AtropisomerError::RingBondOutOfRange{bond(6), 5}, "RingBondOutOfRange",
           "ring bond 6 is out of range for 5 bonds"},
          {AtropisomerError::RingAtomRowCount{4, 5}, "RingAtomRowCount",
           "ring atom membership has 4 rows; expected 5"},
          {AtropisomerError::RingBondRowCount{4, 5}, "RingBondRowCount",
           "ring bond membership has 4 rows; expected 5"},
          {AtropisomerError::HybridizationAssignmentLength{4, 5}, "HybridizationAssignmentLength",
           "hybridization assignment has 4 rows; expected 5"},
          {AtropisomerError::BondUpdate{bond(3), model::BondPropertyError::EmptyPropertyKey{}},
           "BondUpdate",
           "failed to clear atropisomer stereo from bond 3: bond property key cannot be empty"},
          {AtropisomerError::StereoGroupAtomOutOfRange{atom(9), 5}, "StereoGroupAtomOutOfRange",
           "stereo group atom 9 is out of range for 5 atoms"},
          {AtropisomerError::StereoGroupBondOutOfRange{bond(9), 5}, "StereoGroupBondOutOfRange",
           "stereo group bond 9 is out of range for 5 bonds"},
          {AtropisomerError::AssignmentBondOutOfRange{bond(9), 5}, "AssignmentBondOutOfRange",
           "atropisomer assignment bond 9 is out of range for 5 bonds"},
          {AtropisomerError::AxialBondOutOfRange{bond(9), 5}, "AxialBondOutOfRange",
           "atropisomer axial bond 9 is out of range for 5 bonds"},
          {AtropisomerError::InvalidAtropisomerStereo{bond(1), BondStereo::E},
           "InvalidAtropisomerStereo", "bond 1 has invalid atropisomer stereo E"},
      });
  // Normalization prints its inner message but exposes no source.
  EXPECT_EQ(AtropisomerError(AtropisomerError::Normalization{zero}).source(), nullptr);
  // BondUpdate prints its inner message just as Normalization does, but it does expose the cause.
  // Comparing messages would not catch a change in either behaviour.
  EXPECT_NE(AtropisomerError(
                AtropisomerError::BondUpdate{bond(3), model::BondPropertyError::EmptyPropertyKey{}})
                .source(),
            nullptr);
}

// Covers two related types: one for coordinates, valence rows and conformers, and one for the
// state needed before stereo assignment.
TEST(StereoErrors, GeometryAndStateMessages) {
  // Conformer ids are signed, so ConformerNotFound{-1} must print -1. InvalidValenceValue takes
  // the field, the atom and then the value, while the text prints the value before the atom.
  // UnknownStereoProperty wraps a failed integer read and puts the bond and property name in
  // front, so the kind that was found, here Bool, stays visible at the end. Atropisomer and
  // StereoGroup forward bare, whereas StereoOrder, AtomProperty and HydrogenCount each add a
  // prefix.
  expect_cases<StereoGeometryError>(
      "StereoGeometryError",
      {
          {StereoGeometryError::Atropisomer{AtropisomerError::RingInfoNotSssr{}}, "Atropisomer",
           "ring information must be SSSR or better"},
          {StereoGeometryError::StereoGroup{testing::duplicate_atom()}, "StereoGroup",
           "Duplicate atom in StereoGroup"},
          {StereoGeometryError::InvalidTopology{testing::self_loop()}, "InvalidTopology", topology},
          {StereoGeometryError::DuplicateConformerId{3}, "DuplicateConformerId",
           "duplicate 3D conformer id 3"},
          {StereoGeometryError::ConformerNotFound{-1}, "ConformerNotFound",
           "cannot find conformer with id -1"},
          {StereoGeometryError::ConformerAtomCountMismatch{0, 3, 4}, "ConformerAtomCountMismatch",
           "3D conformer 0 has 3 coordinate rows, expected 4"},
          {StereoGeometryError::InvalidValence{"explicit_valence", 3, 4}, "InvalidValence",
           "valence field explicit_valence has 3 rows, expected 4"},
          {StereoGeometryError::InvalidValenceValue{"implicit_hydrogens", atom(2), -1},
           "InvalidValenceValue",
           "valence field implicit_hydrogens has invalid value -1 for atom 2"},
          {StereoGeometryError::ZeroLengthVector{atom(1), atom(2)}, "ZeroLengthVector",
           "cannot normalize zero-length vector from atom 1 to atom 2"},
          {StereoGeometryError::StereoOrder{StereoOrderError::TooManyLigands{5, 4}}, "StereoOrder",
           "stereo-order input is invalid: tetrahedral order has 5 ligands; maximum is 4"},
          {StereoGeometryError::AtomProperty{testing::empty_atom_key()}, "AtomProperty",
           "atom property update failed: atom property key cannot be empty"},
          {StereoGeometryError::HydrogenCount{testing::valence_out_of_range()}, "HydrogenCount",
           "source hydrogen getter failed: " + valence},
          {StereoGeometryError::UnknownStereoProperty{
               bond(2), PropertyI32ReadError::InvalidKind{PropertyValueKind::Bool}},
           "UnknownStereoProperty",
           "bond 2 property _UnknownStereo cannot be read as int: bad_any_cast reading Bool as "
           "signed int"},
      });
  // The hydrogen getter's valence error appears in the text but is not reported as a cause.
  EXPECT_EQ(StereoGeometryError(StereoGeometryError::HydrogenCount{testing::valence_out_of_range()})
                .source(),
            nullptr);
  // The InvalidState row takes both its payload and its expected text from one shared constant, so
  // it pins the prefix and follows any change to that sentence. Valence is forwarded bare here,
  // although HydrogenCount above puts a prefix before the same inner error.
  expect_cases<StereoStateError>(
      "StereoStateError",
      {
          {StereoStateError::Atropisomer{AtropisomerError::RingInfoNotSssr{}}, "Atropisomer",
           "ring information must be SSSR or better"},
          {StereoStateError::InvalidState{std::string(implicit_hydrogens_before_valences_text)},
           "InvalidState",
           "invalid stereochemistry state: " +
               std::string(implicit_hydrogens_before_valences_text)},
          {StereoStateError::Valence{testing::valence_out_of_range()}, "Valence", valence},
      });
}

// Covers the search for potential stereo, which depends on rings, ranking, valence, tetrahedral
// order and double-bond stereo and therefore wraps an error from each of them.
TEST(StereoErrors, PotentialStereoMessages) {
  // InvalidRingInfo{"ring atom", 3, 9, 6} takes what was checked, the row, the value and the
  // limit, and prints all four. The reference in InvalidRingStereoReference is signed, so -4
  // prints unchanged. RefinementDidNotConverge prints the iteration count from its payload and not
  // a fixed limit: the wedge test builds it with 3 and expects 3. Errors from other steps get a
  // prefix, as in StereoOrder, where the missing-probe text follows "tetrahedral order calculation
  // failed: ".
  expect_cases<PotentialStereoError>(
      "PotentialStereoError",
      {
          {PotentialStereoError::InvalidPropertyKind{atom(1), "_ringStereoAtoms",
                                                     PropertyValueKind::String},
           "InvalidPropertyKind", "atom 1 property _ringStereoAtoms has invalid kind String"},
          {PotentialStereoError::InvalidRingStereoReference{atom(1), -4},
           "InvalidRingStereoReference", "atom 1 has invalid ring stereo reference -4"},
          {PotentialStereoError::EmptyRingStereoReferences{atom(1)}, "EmptyRingStereoReferences",
           "atom 1 has no other ring atoms"},
          {PotentialStereoError::Ring{RingInfoError::Value{"x"}}, "Ring",
           "ring preparation failed: x"},
          {PotentialStereoError::Rank{CanonicalRankError::HanoiScratchTooSmall{}}, "Rank",
           "connectivity ranking failed: hanoi scratch is too small"},
          {PotentialStereoError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           topology},
          {PotentialStereoError::InvalidValence{"explicit_valence", 1, 2}, "InvalidValence",
           "valence field explicit_valence has 1 rows, expected 2"},
          {PotentialStereoError::InvalidValenceValue{"explicit_valence", atom(0), -1},
           "InvalidValenceValue", "valence field explicit_valence has invalid value -1 for atom 0"},
          {PotentialStereoError::AtomOutOfRange{atom(5), 2}, "AtomOutOfRange",
           "atom 5 is out of range for 2 atoms"},
          {PotentialStereoError::InvalidRingInfo{"ring atom", 3, 9, 6}, "InvalidRingInfo",
           "invalid ring information: ring atom at row 3 (value 9, limit 6)"},
          {PotentialStereoError::InvalidAtomDegree{atom(1), 7}, "InvalidAtomDegree",
           "atom 1 has invalid nonzero degree 7"},
          {PotentialStereoError::InvalidBondDegree{bond(1), "end", 7}, "InvalidBondDegree",
           "bond 1 end endpoint has invalid degree 7"},
          {PotentialStereoError::InvalidStereoReferences{bond(1), "same atom twice"},
           "InvalidStereoReferences", "bond 1 has invalid stereo references: same atom twice"},
          {PotentialStereoError::UnsupportedBondOrder{bond(1), BondOrder::Dative},
           "UnsupportedBondOrder", "bond 1 has unsupported order Dative"},
          {PotentialStereoError::InvalidChiralPermutation{atom(1), 31}, "InvalidChiralPermutation",
           "atom 1 has invalid chiral permutation 31"},
          {PotentialStereoError::AtropisomerDependencyUnavailable{bond(4)},
           "AtropisomerDependencyUnavailable", "atropisomer support is unavailable for bond 4"},
          {PotentialStereoError::RefinementDidNotConverge{1000}, "RefinementDidNotConverge",
           "potential-stereo refinement did not converge after 1000 iterations"},
          {PotentialStereoError::Valence{testing::valence_out_of_range()}, "Valence",
           "valence calculation failed: " + valence},
          {PotentialStereoError::StereoOrder{StereoOrderError::MissingProbeValue{1}}, "StereoOrder",
           "tetrahedral order calculation failed: probe order does not contain the value required "
           "at reference "
           "position 1"},
          {PotentialStereoError::DoubleStereo{DoubleBondStereoError::RankCount{1, 2}},
           "DoubleStereo",
           "double-bond stereo calculation failed: rank row has 1 entries, expected 2"},
          {PotentialStereoError::BondValue{model::BondPropertyError::EmptyPropertyKey{}},
           "BondValue", "invalid detached bond value: bond property key cannot be empty"},
      });
}

// StereoError adds no text of its own for the variants listed here, so any prefix in its messages
// comes from the wrapped error. The checks after the table show that, for PotentialStereo, the
// source link is forwarded as well.
TEST(StereoErrors, StereoUmbrellaForwardsItsWrappedErrors) {
  // RingInfoError::Value prints its string as it is and StereoError adds nothing, so the full
  // message is just this one letter.
  const std::string ring_text = "x";
  // The InvalidTopology row uses the bare self-loop text, because this variant holds the topology
  // error directly. Wrapping an inner error whose own InvalidTopology adds "invalid topology: "
  // would bring the prefix back. The same holds for StereoOrder: the missing-probe text is bare
  // here but carries a prefix when it arrives through PotentialStereoError.
  expect_cases<StereoError>(
      "StereoError",
      {
          {StereoError::StereoGroup{testing::duplicate_atom()}, "StereoGroup",
           "Duplicate atom in StereoGroup"},
          {StereoError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           std::string(testing::self_loop_text)},
          {StereoError::CipRank{CipRankError::InvariantCount{1, 2}}, "CipRank",
           "CIP invariant row has length 1, expected 2"},
          {StereoError::DoubleBond{DoubleBondStereoError::RingInfoNotInitialized{}}, "DoubleBond",
           "ring information is not initialized"},
          {StereoError::StereoOrder{StereoOrderError::MissingProbeValue{1}}, "StereoOrder",
           "probe order does not contain the value required at reference position 1"},
          {StereoError::Valence{testing::valence_out_of_range()}, "Valence", valence},
          {StereoError::AtomProperty{testing::empty_atom_key()}, "AtomProperty",
           "atom property key cannot be empty"},
          {StereoError::BondValue{model::BondPropertyError::EmptyPropertyKey{}}, "BondValue",
           "bond property key cannot be empty"},
          {StereoError::PotentialStereo{PotentialStereoError::RefinementDidNotConverge{1000}},
           "PotentialStereo", "potential-stereo refinement did not converge after 1000 iterations"},
          {StereoError::RingFinding{RingInfoError::Value{"x"}}, "RingFinding", ring_text},
          {StereoError::Atropisomer{AtropisomerError::RingInfoNotSssr{}}, "Atropisomer",
           "ring information must be SSSR or better"},
      });
  // Wrapping a prefixed potential-stereo variant forwards to its ring error.
  const StereoError ring =
      StereoError::PotentialStereo{PotentialStereoError::Ring{RingInfoError::Value{"x"}}};
  // The chain has one entry: StereoError is left out as the starting point, and
  // PotentialStereoError is missing because the wrapper passes on that error's source instead of
  // reporting the error itself. Exposing the wrapped error directly would put PotentialStereoError
  // in front of RingInfoError.
  EXPECT_EQ(testing::source_chain(ring), (std::vector<std::string>{"RingInfoError"}));
  // The opposite case: this potential-stereo variant holds a number and no inner error.
  const StereoError leaf =
      StereoError::PotentialStereo{PotentialStereoError::RefinementDidNotConverge{1000}};
  // Since the source link is forwarded, a wrapped error without a cause leaves the wrapper without
  // one too. A null source therefore does not mean that the StereoError wraps nothing.
  EXPECT_EQ(leaf.source(), nullptr);
  // The StereoGroup variant does report a cause, so code that walks the chain cannot treat all
  // wrapping variants alike.
  EXPECT_NE(StereoError(StereoError::StereoGroup{testing::duplicate_atom()}).source(), nullptr);
}

// Covers CIP ranking, with its checks on invariants, atom maps and neighbor counts, and then
// wedging, which uses stereo ranks, coordinates and most of the other stereo errors.
TEST(StereoErrors, CipRankAndWedgeMessages) {
  // Both signed limits are crossed here: the atom map 3000000000 lies above 2147483647, and the
  // invariant -5000000000 lies below -2147483648, so the invariant field must be a signed type
  // wider than 32 bits. TooManyNeighbors{atom(1), 9, 8} takes the count found and then the
  // maximum, so 8 neighbors are still accepted by its wording. InvalidQueryState forwards bare,
  // while the SanitizeError variant of that name adds "invalid query state: " after its stage.
  expect_cases<CipRankError>(
      "CipRankError",
      {
          {CipRankError::InvalidTopology{testing::self_loop()}, "InvalidTopology", topology},
          {CipRankError::InvalidQueryState{testing::query_rows()}, "InvalidQueryState",
           model::QueryStateError(testing::query_rows()).message()},
          {CipRankError::ValenceRowCount{"implicit_hydrogens", 2, 3}, "ValenceRowCount",
           "valence row implicit_hydrogens has length 2, expected 3"},
          {CipRankError::NegativeImplicitHydrogen{atom(1), -2}, "NegativeImplicitHydrogen",
           "implicit hydrogen value for atom 1 must be nonnegative, got -2"},
          {CipRankError::AtomMapOutOfRange{atom(2), 3000000000u}, "AtomMapOutOfRange",
           "atom map number 3000000000 on atom 2 exceeds the source signed-int range"},
          {CipRankError::InvariantCount{1, 2}, "InvariantCount",
           "CIP invariant row has length 1, expected 2"},
          {CipRankError::InvariantOutOfRange{atom(1), -5000000000}, "InvariantOutOfRange",
           "CIP invariant -5000000000 for atom 1 exceeds the source signed-int range"},
          {CipRankError::TooManyNeighbors{atom(1), 9, 8}, "TooManyNeighbors",
           "atom 1 has 9 neighbors, but the source CIP feature stride supports at most 8"},
          {CipRankError::UnsupportedBondOrder{bond(1), BondOrder::Quadruple},
           "UnsupportedBondOrder", "bond 1 has unsupported CIP-ranking order Quadruple"},
      });
  // InvalidTopology prints the inner text behind its prefix but reports no cause, in contrast to
  // the RadicalError variant of the same name, which does.
  EXPECT_EQ(CipRankError(CipRankError::InvalidTopology{testing::self_loop()}).source(), nullptr);
  // Topology and Coordinates add a prefix, while Geometry, StereoOrder, PotentialStereo,
  // RingFinding and Atropisomer forward their text unchanged. SourceIndexWidth is about 32-bit
  // transport, so 5000000000 fails against a limit of 4294967295; SourceStateIndex{"neighbor", 5,
  // 4} is an ordinary range error, with valid entries 0 to 3. A bad rank has three forms:
  // UnsignedRankOverflow for a number too large for a signed int, InvalidStereoRank for text that
  // is no integer, such as "ab", and InvalidStereoRankType for a value of the wrong kind, such as
  // Double.
  expect_cases<WedgeError>(
      "WedgeError",
      {
          {WedgeError::SourcePrecondition{"no 2D conformer"}, "SourcePrecondition",
           "source wedge precondition: no 2D conformer"},
          {WedgeError::SourceStateIndex{"neighbor", 5, 4}, "SourceStateIndex",
           "source wedge neighbor index 5 is outside 4 entries"},
          {WedgeError::SourceIndexWidth{"bond", 5000000000}, "SourceIndexWidth",
           "source wedge bond index 5000000000 exceeds unsigned32 transport"},
          {WedgeError::SourceSignedScoreOverflow{atom(1), "sum"}, "SourceSignedScoreOverflow",
           "source signed wedge score at atom 1 overflows during sum"},
          {WedgeError::UnsignedRankOverflow{atom(1), "_CIPRank", 3000000000u},
           "UnsignedRankOverflow",
           "atom 1 property _CIPRank unsigned value 3000000000 causes positive_overflow converting "
           "UInt to signed int"},
          {WedgeError::Topology{testing::self_loop()}, "Topology", topology},
          {WedgeError::Coordinates{testing::missing_conformer()}, "Coordinates",
           "invalid coordinates: " +
               model::CoordinateBlockError(testing::missing_conformer()).message()},
          {WedgeError::BondOutOfRange{bond(5), 4}, "BondOutOfRange",
           "bond 5 is out of range for 4 bonds"},
          {WedgeError::NonSingleBond{bond(2)}, "NonSingleBond",
           "bond 2 is not single and cannot be wedged"},
          {WedgeError::CenterNotIncident{bond(2), atom(5)}, "CenterNotIncident",
           "bond 2 is not incident to wedge center 5"},
          {WedgeError::UnsupportedCenterTag{atom(5), ChiralTag::Allene}, "UnsupportedCenterTag",
           "wedge center 5 has unsupported chiral tag Allene"},
          {WedgeError::Geometry{StereoGeometryError::DuplicateConformerId{1}}, "Geometry",
           "duplicate 3D conformer id 1"},
          {WedgeError::StereoOrder{StereoOrderError::MissingProbeValue{1}}, "StereoOrder",
           "probe order does not contain the value required at reference position 1"},
          {WedgeError::PotentialStereo{PotentialStereoError::RefinementDidNotConverge{3}},
           "PotentialStereo", "potential-stereo refinement did not converge after 3 iterations"},
          {WedgeError::RingFinding{RingInfoError::Value{"x"}}, "RingFinding", "x"},
          {WedgeError::Atropisomer{AtropisomerError::RingInfoNotSssr{}}, "Atropisomer",
           "ring information must be SSSR or better"},
          {WedgeError::InvalidStereoRank{atom(1), "_CIPRank", "ab"}, "InvalidStereoRank",
           "atom 1 property _CIPRank is not an integer stereo rank: ab"},
          {WedgeError::InvalidStereoRankType{atom(1), "_CIPRank", PropertyValueKind::Double},
           "InvalidStereoRankType",
           "atom 1 property _CIPRank has Double value, expected an integer stereo rank"},
      });
}

}  // namespace
}  // namespace tarvex::errors
