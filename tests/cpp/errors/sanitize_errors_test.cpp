/*
 * Pins the texts and source links of the errors reported by sanitization, subset copying and
 * fragment extraction, together with the names of the sanitize stages. These types nest: a
 * fragment error can hold a sanitize or subset error, which in turn holds a lower-level one, and
 * each layer either adds a prefix or passes the inner text through unchanged. The tables record
 * which of the two applies to each variant, so a changed prefix at one level shows up in the rows
 * of the levels above it. Inner errors used more than once are built as named constants before the
 * table that needs them.
 */
#include "errors/sanitize_errors.hpp"

#include <gtest/gtest.h>

#include "error_cases.hpp"

namespace tarvex::errors {
namespace {

using testing::atom;
using testing::bond;
using testing::Case;
using testing::expect_cases;

// Stage values are bit flags, but the name lookup also has to answer for values that combine
// several bits. The table fixes both the single bits and a few such combinations.
TEST(SanitizeErrors, StageNamesFollowTheirRanges) {
  // From 0x100 to 0x1ff the name is CleanupChirality, sampled at both ends and at 0x180, so the
  // lower bits do not matter there. AdjustHs does not extend the same way: 0x200 has that name,
  // but 0x300 gives CleanupAtropisomers, the same name as 0x800. Turning the lookup into a plain
  // test of the highest set bit would break the 0x300 row, since its highest bit is 0x200.
  const std::vector<std::pair<std::uint32_t, std::string_view>> stages = {
      {0x0, "None"},
      {0x1, "Cleanup"},
      {0x2, "Properties"},
      {0x4, "SymmRings"},
      {0x8, "Kekulize"},
      {0x10, "FindRadicals"},
      {0x20, "SetAromaticity"},
      {0x40, "SetConjugation"},
      {0x80, "SetHybridization"},
      {0x100, "CleanupChirality"},
      {0x180, "CleanupChirality"},
      {0x1ff, "CleanupChirality"},
      {0x200, "AdjustHs"},
      {0x400, "CleanupOrganometallics"},
      {0x800, "CleanupAtropisomers"},
      {0x300, "CleanupAtropisomers"},
  };
  // The cast is needed because combined values such as 0x180 are written as plain integers in the
  // table.
  for (const auto& [bits, expected] : stages) {
    // The streamed value identifies the failing row. It prints in decimal, so a failure at 0x180
    // shows 384.
    EXPECT_EQ(name(static_cast<SanitizeStage>(bits)), expected) << bits;
  }
}

// Covers the variants that carry a stage next to the inner error, and the operation-mask variant
// that carries none. The stage is stored in the payload and not derived from the variant, so both
// have to be given when such an error is built.
TEST(SanitizeErrors, SanitizeMessages) {
  // Text of the inner Kekulize error on its own. The table row puts the stage prefix in front of
  // it, which keeps the two parts of the expected message apart.
  const std::string kekulize = "could not kekulize molecule; remaining atoms: [AtomId(2)]";
  // These rows come from a helper template shared with SubsetCopyError, so both types must offer
  // the same property-operation variants with the same names and texts.
  expect_cases<SanitizeError>("SanitizeError", testing::property_operation_cases<SanitizeError>());
  // Staged variants print "sanitization failed at", the stage name, a colon and the inner text.
  // InvalidOperations has no stage and prints its two masks as eight hex digits, so 0x1000 becomes
  // 0x00001000; that bit lies just above 0x800, the highest stage bit in the name test. The
  // Cleanup row nests two levels, and ValenceRankError adds nothing between the stage prefix and
  // the canonical-rank text.
  expect_cases<SanitizeError>(
      "SanitizeError",
      {
          {SanitizeError::InvalidOperations{0x1000, 0x1000}, "InvalidOperations",
           "invalid sanitize operation bits 0x00001000; unknown bits 0x00001000"},
          {SanitizeError::InvalidTopology{SanitizeStage::Cleanup, testing::self_loop()},
           "InvalidTopology",
           "sanitization failed at Cleanup: invalid topology: bond 2 is a self-loop on atom 1"},
          {SanitizeError::InvalidQueryState{SanitizeStage::Kekulize, testing::query_rows()},
           "InvalidQueryState",
           "sanitization failed at Kekulize: invalid query state: " +
               model::QueryStateError(testing::query_rows()).message()},
          {SanitizeError::Cleanup{
               SanitizeStage::Cleanup,
               ValenceRankError::CanonicalRank{CanonicalRankError::HanoiScratchTooSmall{}}},
           "Cleanup", "sanitization failed at Cleanup: hanoi scratch is too small"},
          {SanitizeError::Properties{SanitizeStage::Properties,
                                     PropertyCacheError::Valence{testing::valence_out_of_range()}},
           "Properties",
           "sanitization failed at Properties: property-cache valence assignment failed: " +
               std::string(testing::valence_text)},
          {SanitizeError::Rings{SanitizeStage::SymmRings, RingInfoError::Value{"x"}}, "Rings",
           "sanitization failed at SymmRings: x"},
          {SanitizeError::Kekulize{SanitizeStage::Kekulize,
                                   KekulizeError::NotKekulizable{{atom(2)}}},
           "Kekulize", "sanitization failed at Kekulize: " + kekulize},
          {SanitizeError::Radicals{SanitizeStage::FindRadicals,
                                   RadicalError::RadicalCountOutOfRange{atom(1), 9}},
           "Radicals",
           "sanitization failed at FindRadicals: radical electron count out of range at atom 1: 9"},
          {SanitizeError::Aromaticity{SanitizeStage::SetAromaticity,
                                      AromaticityError::RingInfoNotInitialized{}},
           "Aromaticity",
           "sanitization failed at SetAromaticity: ring information is not initialized"},
          {SanitizeError::Conjugation{SanitizeStage::SetConjugation,
                                      ConjugationError::IntegerOverflow{"x"}},
           "Conjugation",
           "sanitization failed at SetConjugation: integer overflow while computing x"},
          {SanitizeError::Hybridization{SanitizeStage::SetHybridization,
                                        HybridizationError::ConjugatedBondAssignmentLength{1, 2}},
           "Hybridization",
           "sanitization failed at SetHybridization: conjugated bond assignment has 1 rows; "
           "expected 2"},
          {SanitizeError::Atropisomers{SanitizeStage::CleanupAtropisomers,
                                       AtropisomerError::RingInfoNotSssr{}},
           "Atropisomers",
           "sanitization failed at CleanupAtropisomers: ring information must be SSSR or better"},
          {SanitizeError::Chirality{SanitizeStage::CleanupChirality,
                                    StereoGeometryError::DuplicateConformerId{1}},
           "Chirality", "sanitization failed at CleanupChirality: duplicate 3D conformer id 1"},
          {SanitizeError::AdjustHs{
               SanitizeStage::AdjustHs,
               HydrogenAdjustmentError::ExplicitHydrogenOverflow{atom(4), 255, 1, 2}},
           "AdjustHs",
           "sanitization failed at AdjustHs: explicit hydrogen adjustment overflows at atom 4: "
           "explicit=255, original "
           "implicit=1, recalculated implicit=2"},
      });
  // Built outside the table because the checks below look at its source and not at its text.
  const SanitizeError staged =
      SanitizeError::Kekulize{SanitizeStage::Kekulize, KekulizeError::NotKekulizable{{atom(2)}}};
  // A fatal assertion is used because the next line dereferences the pointer; with EXPECT_NE a
  // null source would crash the test run instead of failing this test.
  ASSERT_NE(staged.source(), nullptr);
  // The cause is the inner error itself, with no layer in between, even though its text is already
  // part of the staged message.
  EXPECT_EQ(staged.source()->type_name(), "KekulizeError");
  // With no wrapped error in the payload there is nothing to expose, so the source is null.
  EXPECT_EQ(SanitizeError(SanitizeError::InvalidOperations{1, 1}).source(), nullptr);
}

TEST(SanitizeErrors, SubsetCopyMessages) {
  // Identifiers appear here in the wrapped form, such as AtomId(4), and not as the bare numbers
  // used by most other messages. The out-of-range variants take the source id, the mapped id and
  // the count: bond 3 maps to 9, and with 4 bonds the valid ids end at 3. The atom variants also
  // name the list in which the atom was found, Atoms or ParentAtoms, while the bond variants
  // always say "bonds".
  expect_cases<SubsetGroupCopyError>(
      "SubsetGroupCopyError",
      {
          {SubsetGroupCopyError::MissingAtomMapping{model::SubstanceGroupId{1},
                                                    SubstanceGroupAtomList::ParentAtoms, atom(4)},
           "MissingAtomMapping",
           "subset SGroup SubstanceGroupId(1) ParentAtoms atom AtomId(4) has no atom mapping"},
          {SubsetGroupCopyError::AtomOutOfRange{model::SubstanceGroupId{0},
                                                SubstanceGroupAtomList::Atoms, atom(2), atom(7), 5},
           "AtomOutOfRange",
           "subset SGroup SubstanceGroupId(0) Atoms atom AtomId(2) maps to AtomId(7), outside atom "
           "count 5"},
          {SubsetGroupCopyError::MissingBondMapping{model::SubstanceGroupId{2}, bond(3)},
           "MissingBondMapping",
           "subset SGroup SubstanceGroupId(2) bonds bond BondId(3) has no bond mapping"},
          {SubsetGroupCopyError::BondOutOfRange{model::SubstanceGroupId{2}, bond(3), bond(9), 4},
           "BondOutOfRange",
           "subset SGroup SubstanceGroupId(2) bonds bond BondId(3) maps to BondId(9), outside bond "
           "count 4"},
      });
  // MissingEndpointMapping carries a bond and an atom, but its text names neither. Code that needs
  // to know which endpoint failed has to read the payload.
  expect_cases<SubsetBondCopyError>(
      "SubsetBondCopyError",
      {
          {SubsetBondCopyError::Stereo{model::BondPropertyError::StereoAtomsRequired{}}, "Stereo",
           "CIS/TRANS bond stereo requires two reference atoms"},
          {SubsetBondCopyError::MissingEndpointMapping{bond(1), atom(2)}, "MissingEndpointMapping",
           "copyMolSubset: subset bonds contain atoms not contained in subset atoms"},
      });
  // Kept as a constant so that the SubstanceGroupCopy row can compare against this error's own
  // message().
  const SubsetGroupCopyError group =
      SubsetGroupCopyError::MissingBondMapping{model::SubstanceGroupId{2}, bond(3)};
  // Runs the same shared rows as the SanitizeError test, now against the subset-copy type.
  expect_cases<SubsetCopyError>("SubsetCopyError",
                                testing::property_operation_cases<SubsetCopyError>());
  // These variants add no prefix, so each expected text is exactly what the inner error prints.
  // The BondCopy row therefore repeats the text of the SubsetBondCopyError table above, and
  // Sanitize shows the operation-mask message without mentioning the subset copy.
  expect_cases<SubsetCopyError>(
      "SubsetCopyError",
      {
          {SubsetCopyError::StereoGroup{testing::duplicate_atom()}, "StereoGroup",
           "Duplicate atom in StereoGroup"},
          {SubsetCopyError::ComputedProperties{model::TopologyEditError::NullBondAtom{}},
           "ComputedProperties", "NULL atom passed in"},
          {SubsetCopyError::BondCopy{SubsetBondCopyError::MissingEndpointMapping{bond(1), atom(2)}},
           "BondCopy", "copyMolSubset: subset bonds contain atoms not contained in subset atoms"},
          {SubsetCopyError::SubstanceGroupCopy{group}, "SubstanceGroupCopy", group.message()},
          {SubsetCopyError::TopologyValidation{testing::self_loop()}, "TopologyValidation",
           std::string(testing::self_loop_text)},
          {SubsetCopyError::MappingValidation{
               model::IndexMappingError::Length{"bond", "forward", 1, 2}},
           "MappingValidation",
           model::IndexMappingError(model::IndexMappingError::Length{"bond", "forward", 1, 2})
               .message()},
          {SubsetCopyError::Sanitize{SanitizeError::InvalidOperations{0x1000, 0x1000}}, "Sanitize",
           "invalid sanitize operation bits 0x00001000; unknown bits 0x00001000"},
      });
}

TEST(SanitizeErrors, FragmentMessages) {
  // AtomMaskSize takes the expected size first and the actual one second: {5, 4} prints "has 4
  // bits, expected 5". That is the reverse of the row-count variants elsewhere, such as
  // ConjugatedBondAssignmentLength, so swapped arguments are easy to miss when a row is copied.
  // MissingCoordinateRow also prints its values in reverse, since {2, 7} means atom row 7 in
  // conformer 2.
  expect_cases<FragmentEditError>(
      "FragmentEditError",
      {
          {FragmentEditError::SourceUInt{PropertyU32ReadError::Negative{-1}}, "SourceUInt",
           "signed value -1 causes negative_overflow converting to unsigned int"},
          {FragmentEditError::SourceText{UnsupportedKind{{model::PropertyValueKind::Bool}}},
           "SourceText", "property value kind Bool has no verified source string projection"},
          {FragmentEditError::TopologyEdit{model::TopologyEditError::NullBondAtom{}},
           "TopologyEdit", "NULL atom passed in"},
          {FragmentEditError::MappingValidation{
               model::IndexMappingError::Length{"atom", "forward", 1, 2}},
           "MappingValidation",
           model::IndexMappingError(model::IndexMappingError::Length{"atom", "forward", 1, 2})
               .message()},
          {FragmentEditError::CoordinateValidation{testing::missing_conformer()},
           "CoordinateValidation",
           model::CoordinateBlockError(testing::missing_conformer()).message()},
          {FragmentEditError::AtomMaskSize{5, 4}, "AtomMaskSize",
           "fragment atom mask has 4 bits, expected 5"},
          {FragmentEditError::AddedAtomRow{6}, "AddedAtomRow",
           "batch deletion produced atom row 6 without a source identity"},
          {FragmentEditError::MissingCoordinateRow{2, 7}, "MissingCoordinateRow",
           "source atom row 7 is absent from conformer 2"},
      });
  // The innermost of three layers: this subset error wraps a stereo-group error and is itself
  // wrapped by FastSubset below.
  const SubsetCopyError subset = SubsetCopyError::StereoGroup{testing::duplicate_atom()};
  // FastSubset and SlowFullCopy name the failing component before the inner text, so the message
  // tells both which component failed and by which route. ComponentLabels has no component number
  // and forwards its text bare.
  expect_cases<FragmentBuildError>(
      "FragmentBuildError",
      {
          {FragmentBuildError::FastSubset{1, subset}, "FastSubset",
           "fast subset construction failed for component 1: Duplicate atom in StereoGroup"},
          {FragmentBuildError::ComponentLabels{
               CoreOperationError::EqualShortestPathEndpoints{atom(3)}},
           "ComponentLabels", "shortest-path endpoints must be distinct (both were atom 3)"},
          {FragmentBuildError::SlowFullCopy{2, FragmentEditError::AddedAtomRow{6}}, "SlowFullCopy",
           "full-copy deletion failed for component 2: batch deletion produced atom row 6 without "
           "a source identity"},
      });
  // Shared by the FinalSanitize row and by the MoleculeFragmentsError checks at the end, so both
  // work on the same error.
  const FragmentsError sanitize =
      FragmentsError::FinalSanitize{0, SanitizeError::InvalidOperations{0x1000, 0x1000}};
  // Build forwards its text unchanged, so the component prefix seen here comes from
  // FragmentBuildError. The two Final variants add a prefix with the fragment number, which may be
  // 0.
  expect_cases<FragmentsError>(
      "FragmentsError",
      {
          {FragmentsError::FinalComputedProperties{3, model::PropertyStoreError::EmptyKey{}},
           "FinalComputedProperties",
           "computed property clearing failed for fragment 3: " +
               model::PropertyStoreError(model::PropertyStoreError::EmptyKey{}).message()},
          {FragmentsError::Build{
               FragmentBuildError::SlowFullCopy{2, FragmentEditError::AddedAtomRow{6}}},
           "Build",
           "full-copy deletion failed for component 2: batch deletion produced atom row 6 without "
           "a source identity"},
          {sanitize, "FinalSanitize",
           "final sanitation failed for fragment 0: invalid sanitize operation bits 0x00001000; "
           "unknown bits "
           "0x00001000"},
      });
  // This wrapper reports its own type name as the variant name and adds nothing to the text, so
  // the only visible trace of the extra layer is in the type and the source link.
  const MoleculeFragmentsError molecule{{sanitize}};
  EXPECT_EQ(molecule.variant_name(), "MoleculeFragmentsError");
  EXPECT_EQ(molecule.message(), sanitize.message());
  // Stops the test on null before the next line dereferences the pointer.
  ASSERT_NE(molecule.source(), nullptr);
  EXPECT_EQ(molecule.source()->type_name(), "FragmentsError");
}

}  // namespace
}  // namespace tarvex::errors
