/*
 * Pins the text and the source links of errors from reading properties, parsing decimal numbers,
 * looking up conformers and tracking stereo groups. Unions with several variants go through
 * expect_cases tables of error, variant name and message, while single-record errors are checked
 * by direct calls. Separate checks on source() fix which wrappers expose the error they hold and
 * which pass its message through without exposing it.
 */
#include "errors/property_errors.hpp"

#include <gtest/gtest.h>

#include "error_cases.hpp"

namespace tarvex::errors {
namespace {

using model::PropertyValueKind;
using testing::Case;
using testing::expect_cases;

TEST(PropertyErrors, DecimalMagnitudeMessages) {
  // Character takes the byte offset first and the byte value second, and prints the value as a
  // number, so 97 appears rather than the letter a.
  expect_cases<DecimalMagnitudeError>(
      "DecimalMagnitudeError",
      {
          {DecimalMagnitudeError::Empty{}, "Empty", "empty unsigned decimal magnitude"},
          {DecimalMagnitudeError::Character{2, 97}, "Character",
           "invalid decimal character 97 at byte 2"},
          {DecimalMagnitudeError::Overflow{}, "Overflow", "unsigned decimal magnitude exceeds u32"},
      });
}

TEST(PropertyErrors, I32ReadMessages) {
  // SignedTextOverflow keeps the sign apart from the magnitude: 3000000000 fits in unsigned 32
  // bits, yet with negative=true it goes past the signed minimum of -2147483648. Lexical appends
  // the inner message after a colon, and its offset counts from zero, so the a in "ab" is at byte
  // 0.
  expect_cases<PropertyI32ReadError>(
      "PropertyI32ReadError",
      {
          {PropertyI32ReadError::UnsignedOverflow{3000000000u}, "UnsignedOverflow",
           "unsigned value 3000000000 causes positive_overflow converting to signed int"},
          {PropertyI32ReadError::InvalidKind{PropertyValueKind::Double}, "InvalidKind",
           "bad_any_cast reading Double as signed int"},
          {PropertyI32ReadError::SignedTextOverflow{"-3000000000", 3000000000u, true},
           "SignedTextOverflow",
           "bad_any_cast reading string -3000000000: decimal magnitude 3000000000 with "
           "negative=true exceeds signed int range"},
          {PropertyI32ReadError::Lexical{"ab", DecimalMagnitudeError::Character{0, 97}}, "Lexical",
           "bad_any_cast reading string ab as signed int: invalid decimal character 97 at byte 0"},
      });
}

TEST(PropertyErrors, U32AndU64ReadMessages) {
  // For "12a" the offending byte is the third one, reported as byte 2.
  expect_cases<PropertyU32ReadError>(
      "PropertyU32ReadError",
      {
          {PropertyU32ReadError::Negative{-5}, "Negative",
           "signed value -5 causes negative_overflow converting to unsigned int"},
          {PropertyU32ReadError::InvalidKind{PropertyValueKind::IntVector}, "InvalidKind",
           "bad_any_cast reading IntVector as unsigned int"},
          {PropertyU32ReadError::Lexical{"12a", DecimalMagnitudeError::Character{2, 97}}, "Lexical",
           "bad_any_cast reading string 12a as unsigned int: invalid decimal character 97 at "
           "byte 2"},
      });
  // The errors are built directly and not by a parse, so LexicalOverflow{"9"} only fixes how the
  // given text is placed in the message; 9 itself would fit in 64 bits.
  expect_cases<PropertyU64ReadError>(
      "PropertyU64ReadError",
      {
          {PropertyU64ReadError::Negative{-1}, "Negative",
           "signed value -1 causes negative_overflow converting to uint64_t"},
          {PropertyU64ReadError::InvalidKind{PropertyValueKind::Bool}, "InvalidKind",
           "bad_any_cast reading Bool as uint64_t"},
          {PropertyU64ReadError::LexicalOverflow{"9"}, "LexicalOverflow",
           "bad_any_cast reading string 9 as uint64_t: unsigned decimal magnitude exceeds u64"},
          {PropertyU64ReadError::Lexical{"", DecimalMagnitudeError::Empty{}}, "Lexical",
           "bad_any_cast reading string  as uint64_t: empty unsigned decimal magnitude"},
      });
}

TEST(PropertyErrors, LexicalHasItsMagnitudeErrorAsSource) {
  // Held in a named object so that whatever source() points to inside it stays alive for the
  // checks below.
  const PropertyU32ReadError error =
      PropertyU32ReadError::Lexical{"12a", DecimalMagnitudeError::Character{2, 97}};
  // ASSERT ends the test on failure, which keeps the next lines from dereferencing a null pointer.
  ASSERT_NE(error.source(), nullptr);
  EXPECT_EQ(error.source()->variant_name(), "Character");
  // The chain stops after one step, because the Character error wraps nothing further.
  EXPECT_EQ(error.source()->source(), nullptr);
  EXPECT_EQ(PropertyU32ReadError(PropertyU32ReadError::Negative{-1}).source(), nullptr);
}

TEST(PropertyErrors, RecordMessages) {
  // The outer braces build the error type and the inner ones its record. Only the kind and the 4
  // reach the message; the last two fields are carried without being printed.
  const DoubleLexicalReadError lexical{
      {DoubleLexicalErrorKind::TrailingByte, 4, 7, 0x4000000000000000u}};
  EXPECT_EQ(lexical.variant_name(), "DoubleLexicalReadError");
  EXPECT_EQ(lexical.message(),
            "bad lexical cast: source type value could not be interpreted as target (TrailingByte, "
            "byte 4)");

  const UnsupportedKind unsupported{{PropertyValueKind::StringVector}};
  EXPECT_EQ(unsupported.message(),
            "property value kind StringVector has no verified source string projection");

  // The key is held as bytes and printed as a decimal list, so a key that is not valid text can
  // still be reported.
  const MissingPropertyError missing{{{95, 78, 97, 109, 101}}};
  EXPECT_EQ(missing.message(), "missing property key bytes [95, 78, 97, 109, 101]");

  // The result of from_atomic_number is dereferenced unchecked, so these calls need atomic numbers
  // it accepts. Number 0 is one of them and prints as * in the message below.
  const UnknownIsotope carbon{{*model::Element::from_atomic_number(6), 99}};
  EXPECT_EQ(carbon.message(), "unknown isotope 99 for element C");
  const UnknownIsotope dummy{{*model::Element::from_atomic_number(0), 1}};
  EXPECT_EQ(dummy.message(), "unknown isotope 1 for element *");

  const ConformerNotFound not_found{{7, 2}};
  EXPECT_EQ(not_found.message(), "no 3D conformer present with ID 7 (2 stored)");
  // A single-record error has no variants to tell apart, so both names must agree.
  EXPECT_EQ(not_found.type_name(), not_found.variant_name());
}

TEST(PropertyErrors, LookupIsTransparentAndParsedIsPrefixed) {
  // Missing forwards the inner message without a prefix, and so must report no source, whereas
  // ParsedPropertyError below adds a prefix and does expose the wrapped error.
  const PropertyLookupError lookup = PropertyLookupError::Missing{MissingPropertyError{{{97}}}};
  EXPECT_EQ(lookup.variant_name(), "Missing");
  EXPECT_EQ(lookup.message(), "missing property key bytes [97]");
  EXPECT_EQ(lookup.source(), nullptr);

  expect_cases<ParsedPropertyError>(
      "ParsedPropertyError",
      {
          {ParsedPropertyError::PropertyString{UnsupportedKind{{PropertyValueKind::Bool}}},
           "PropertyString",
           "parser property string conversion failed: property value kind Bool has no verified "
           "source string "
           "projection"},
          {ParsedPropertyError::AtomProperty{model::AtomPropertyError::EmptyKey{}}, "AtomProperty",
           "atom property operation failed: atom property key cannot be empty"},
          {ParsedPropertyError::Model{"bad rows"}, "Model", "invalid detached model: bad rows"},
      });
  const ParsedPropertyError parsed =
      ParsedPropertyError::PropertyString{UnsupportedKind{{PropertyValueKind::Bool}}};
  // Guards the dereference on the next line, which identifies the wrapped error by its type name.
  ASSERT_NE(parsed.source(), nullptr);
  EXPECT_EQ(parsed.source()->type_name(), "UnsupportedKind");
}

TEST(PropertyErrors, SelectionProbeTrackerAndStreamMessages) {
  // KernelCoordinateRowCount{1, 5, 4} is conformer, expected rows, actual rows. In
  // KernelCoordinateRowWidth{0, 5, 2} the 5 is a row index and the 2 its width; the expected 3 is
  // not passed in but belongs to the message.
  expect_cases<ConformerSelectionError>(
      "ConformerSelectionError",
      {
          {ConformerSelectionError::SelectedConformerMissing{3}, "SelectedConformerMissing",
           "selected 3D conformer 3 is absent"},
          {ConformerSelectionError::SelectedConformerDuplicated{3}, "SelectedConformerDuplicated",
           "selected 3D conformer 3 occurs more than once"},
          {ConformerSelectionError::KernelCoordinateRowCount{1, 5, 4}, "KernelCoordinateRowCount",
           "selected 3D conformer 1 has 4 kernel coordinate rows, expected 5"},
          {ConformerSelectionError::KernelCoordinateRowWidth{0, 5, 2}, "KernelCoordinateRowWidth",
           "selected 3D conformer 0 row 5 has 2 values, expected 3"},
      });
  // ProbeLengthMismatch{3, 2} takes the incident-bond length first, though the message names the
  // probe length first.
  expect_cases<ProbeOrderError>(
      "ProbeOrderError", {
                             {ProbeOrderError::BondIndexOutOfRange{9, 4}, "BondIndexOutOfRange",
                              "bond index 9 is out of bounds for bond count 4"},
                             {ProbeOrderError::ProbeLengthMismatch{3, 2}, "ProbeLengthMismatch",
                              "probe vector length 2 does not match incident-bond length 3"},
                             {ProbeOrderError::ProbeMemberMissing{1}, "ProbeMemberMissing",
                              "probe entry at position 1 is missing from the incident-bond order"},
                         });
  // StereoGroup shows the member error's text alone, while TrackerCount prints its two counts in
  // the order given, as 2 != 3.
  expect_cases<StereoGroupTrackerError>(
      "StereoGroupTrackerError",
      {
          {StereoGroupTrackerError::StereoGroup{model::StereoGroupMemberError::DuplicateAtom{}},
           "StereoGroup", "Duplicate atom in StereoGroup"},
          {StereoGroupTrackerError::TrackerPropertyType{PropertyValueKind::String},
           "TrackerPropertyType",
           "_sgTracker requires the source unsigned-vector type, found String"},
          {StereoGroupTrackerError::TrackerCount{2, 3}, "TrackerCount",
           "source stereo group/tracker count invariant failed: 2 != 3"},
      });
  // Allocation appears twice to cover two different inner causes under one prefix. The inner text
  // already begins with its own "memory allocation failed", so both phrases are expected in the
  // result.
  expect_cases<UnsignedStreamArrayError>(
      "UnsignedStreamArrayError",
      {
          {UnsignedStreamArrayError::Allocation{AllocationError::CapacityOverflow{}}, "Allocation",
           "unsigned stream array allocation failed: memory allocation failed because the computed "
           "capacity "
           "exceeded the collection's maximum"},
          {UnsignedStreamArrayError::Allocation{AllocationError::AllocatorFailure{}}, "Allocation",
           "unsigned stream array allocation failed: memory allocation failed because the memory "
           "allocator "
           "returned an error"},
          {UnsignedStreamArrayError::MissingFirstValue{}, "MissingFirstValue",
           "unsigned stream array first value is unavailable"},
      });
}

}  // namespace
}  // namespace tarvex::errors
