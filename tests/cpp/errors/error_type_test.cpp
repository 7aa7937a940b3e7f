// The shared machinery: debug forms, field lists, source rules, equality and
// copies, seen through a few representative error types.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "error_cases.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_errors.hpp"

namespace tarvex::errors {
namespace {

using testing::atom;
using testing::bond;
using testing::source_chain;

// Whole strings are compared, so spacing, quotes and brackets count. A kind with named fields
// prints as `Kind { name: value }`, while a kind that just holds an inner error prints it in
// parentheses.
TEST(ErrorType, DebugFormsShowKindAndFields) {
  // Ids keep their type name in the debug form, as AtomId(12), whereas message() prints the bare
  // number, as in "atom 1".
  const KekulizeError named = KekulizeError::CandidateAtomOutOfRange{atom(12), 10};
  EXPECT_EQ(named.debug(), "CandidateAtomOutOfRange { atom: AtomId(12), atom_count: 10 }");
  const KekulizeError list = KekulizeError::NotKekulizable{{atom(1), atom(4)}};
  EXPECT_EQ(list.debug(), "NotKekulizable { problem_atoms: [AtomId(1), AtomId(4)] }");
  // The inner error shows up by its own debug form: the kind HanoiScratchTooSmall is printed, but
  // the type name CanonicalRankError is not.
  const KekulizeError inner =
      KekulizeError::CanonicalRank{CanonicalRankError::HanoiScratchTooSmall{}};
  EXPECT_EQ(inner.debug(), "CanonicalRank(HanoiScratchTooSmall)");
  // An absent id prints None and a present one Some(BondId(5)), so a reader can tell the two
  // apart. Text values are quoted.
  const DoubleBondStereoError optional = DoubleBondStereoError::InvalidPropertyKind{
      std::nullopt, bond(5), "_CIPCode", model::PropertyValueKind::Int};
  EXPECT_EQ(optional.debug(),
            "InvalidPropertyKind { atom: None, bond: Some(BondId(5)), property: \"_CIPCode\", "
            "kind: Int }");
  // A record shows its type name.
  EXPECT_EQ(UnsupportedKind({model::PropertyValueKind::Bool}).debug(),
            "UnsupportedKind { kind: Bool }");
}

TEST(ErrorType, FieldsListNamedValuesInDeclarationOrder) {
  // Both fields get the same number, so the names found at index 0 and 1 are what show the order.
  const SanitizeError error = SanitizeError::InvalidOperations{0x1000, 0x1000};
  const auto fields = error.fields();
  // ASSERT rather than EXPECT, because the lines below index into the list and must not run if it
  // is shorter.
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].name, "bits");
  // std::get throws std::bad_variant_access when another alternative is held, so this also checks
  // that the bits are stored as a 64-bit unsigned number.
  EXPECT_EQ(std::get<std::uint64_t>(fields[0].value), 0x1000u);
  EXPECT_EQ(fields[1].name, "unknown_bits");

  // Ids travel as numbers, enums by member name, optionals as monostate,
  // lists of ids as numbers; inner errors travel as the source instead.
  const auto stereo = DoubleBondStereoError(DoubleBondStereoError::NumericPropertyRead{
                                                atom(3), std::nullopt, "_UnknownStereo",
                                                PropertyI32ReadError::UnsignedOverflow{7}})
                          .fields();
  // Four values go in and three come out, since the PropertyI32ReadError is left to source(). The
  // absent bond still takes its place at index 1, which keeps the property name at index 2.
  ASSERT_EQ(stereo.size(), 3u);
  EXPECT_EQ(std::get<std::uint64_t>(stereo[0].value), 3u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(stereo[1].value));
  EXPECT_EQ(std::get<std::string>(stereo[2].value), "_UnknownStereo");

  const auto kinds =
      AromaticityError(AromaticityError::UnsupportedModel{AromaticityModel::Custom, "x"}).fields();
  EXPECT_EQ(std::get<std::string>(kinds[0].value), "Custom");
  const auto atoms = KekulizeError(KekulizeError::NotKekulizable{{atom(2), atom(3)}}).fields();
  EXPECT_EQ(std::get<std::vector<std::uint64_t>>(atoms[0].value),
            (std::vector<std::uint64_t>{2, 3}));
  const auto sanitize =
      SanitizeError(SanitizeError::Kekulize{SanitizeStage::Kekulize,
                                            KekulizeError::AromaticAtomOutsideRing{atom(0)}})
          .fields();
  // The stage is the one field left; the KekulizeError beside it is reported as the source and not
  // listed.
  ASSERT_EQ(sanitize.size(), 1u);
  EXPECT_EQ(std::get<std::string>(sanitize[0].value), "Kekulize");
}

// Whether an error names a source is decided kind by kind and can't be read off its message: two
// kinds here print the same text, "invalid topology: ...", but only one of them has a source.
TEST(ErrorType, SourceRulesOwnForwardAndNone) {
  // Prefixed: the inner error itself.
  const KekulizeError prefixed = KekulizeError::InvalidTopology{testing::self_loop()};
  ASSERT_NE(prefixed.source(), nullptr);
  EXPECT_EQ(prefixed.source()->type_name(), "TopologyError");

  // Transparent: message unchanged and the inner error's own source.
  const KekulizeError ranked =
      KekulizeError::CanonicalRank{CanonicalRankError::StereoGroup{testing::duplicate_atom()}};
  // The same inner error built on its own serves as the reference: wrapping it must add no text
  // and no link to the chain.
  const CanonicalRankError inner = CanonicalRankError::StereoGroup{testing::duplicate_atom()};
  EXPECT_EQ(ranked.message(), inner.message());
  EXPECT_EQ(source_chain(ranked), source_chain(inner));
  // The literal list matters because two empty chains would also compare equal.
  EXPECT_EQ(source_chain(ranked), (std::vector<std::string>{"StereoGroupMemberError"}));

  // With context: the field named `source`.
  const SanitizeError staged = SanitizeError::Kekulize{SanitizeStage::Kekulize, prefixed};
  // The chain starts below `staged`, so SanitizeError itself is absent. It passes through the copy
  // of `prefixed` and ends at TopologyError, as the self-loop error has no source.
  EXPECT_EQ(source_chain(staged), (std::vector<std::string>{"KekulizeError", "TopologyError"}));

  // Declared without a source although it prints the inner message.
  const StereoOrderError hidden = StereoOrderError::InvalidTopology{testing::self_loop()};
  EXPECT_EQ(hidden.message(), "invalid topology: bond 2 is a self-loop on atom 1");
  EXPECT_EQ(hidden.source(), nullptr);

  // A value that is not an error has no source.
  EXPECT_EQ(ParsedPropertyError(ParsedPropertyError::Model{"x"}).source(), nullptr);
}

// inner() and source() answer different questions: inner() gives the error whose message is shown
// unchanged, source() the next link in the chain. The cases cover the two differing, source()
// being null, both agreeing, and inner() being null.
TEST(ErrorType, InnerReachesOnlyWhatTransparentWrappersHold) {
  // Transparent: the wrapped error itself, although the source skips it.
  const KekulizeError ranked =
      KekulizeError::CanonicalRank{CanonicalRankError::StereoGroup{testing::duplicate_atom()}};
  ASSERT_NE(ranked.inner(), nullptr);
  EXPECT_EQ(ranked.inner()->type_name(), "CanonicalRankError");
  EXPECT_EQ(ranked.inner()->message(), ranked.message());
  // Addresses are compared here: inner() points to the CanonicalRankError, while source() has
  // already moved on to the StereoGroupMemberError inside it.
  EXPECT_NE(ranked.inner(), ranked.source());

  // Transparent without a source: still reachable.
  const CoordinateInputError coordinates =
      CoordinateInputError::InvalidCoordinates{model::CoordinateBlockError::Missing3DConformer{7}};
  EXPECT_EQ(coordinates.source(), nullptr);
  ASSERT_NE(coordinates.inner(), nullptr);
  EXPECT_EQ(coordinates.inner()->variant_name(), "Missing3DConformer");

  // A model kind that shows its wrapped error unchanged is transparent too;
  // its source is the same error.
  const model::TopologyError grouped = model::TopologyError::StereoGroup{testing::duplicate_atom()};
  ASSERT_NE(grouped.inner(), nullptr);
  // Pointer equality, so both calls must return the one stored object and not two equal copies.
  EXPECT_EQ(grouped.inner(), grouped.source());

  // A prefixed message, named fields or no inner error at all: none.
  EXPECT_EQ(KekulizeError(KekulizeError::InvalidTopology{testing::self_loop()}).inner(), nullptr);
  EXPECT_EQ(KekulizeError(KekulizeError::CandidateAtomOutOfRange{atom(1), 1}).inner(), nullptr);
  EXPECT_EQ(
      SanitizeError(SanitizeError::Kekulize{SanitizeStage::Kekulize,
                                            KekulizeError::InvalidTopology{testing::self_loop()}})
          .inner(),
      nullptr);
  EXPECT_EQ(model::PropertyValueError(model::PropertyValueKind::Int, model::PropertyValueKind::Bool)
                .inner(),
            nullptr);
}

TEST(ErrorType, ChainsThroughSeveralLayers) {
  // Three wrappers surround the attachment error. The outer two are transparent;
  // TemplateAttachmentRemap adds the text about carrier atom 4. The message therefore has one
  // prefix, and the chain has one name, although variant_name() still reports the outermost kind.
  const AromaticityError aromaticity = AromaticityError::Kekulize{
      KekulizeError::CanonicalRank{CanonicalRankError::TemplateAttachmentRemap{
          atom(4), model::TemplateAttachmentOrderError::Empty{}}}};
  EXPECT_EQ(aromaticity.variant_name(), "Kekulize");
  EXPECT_EQ(aromaticity.message(),
            "template attachment remap failed for carrier atom 4: template attachment order must "
            "contain at least "
            "one entry");
  EXPECT_EQ(source_chain(aromaticity), (std::vector<std::string>{"TemplateAttachmentOrderError"}));

  // One more transparent layer must change neither the message nor the chain.
  const ConjugationError conjugation = ConjugationError::Aromaticity{aromaticity};
  EXPECT_EQ(conjugation.message(), aromaticity.message());
  EXPECT_EQ(source_chain(conjugation), source_chain(aromaticity));
}

TEST(ErrorType, CopiesAreDeepAndCompareEqual) {
  KekulizeError original = KekulizeError::InvalidTopology{testing::self_loop()};
  const KekulizeError copy = original;
  EXPECT_EQ(copy, original);
  // The original gets a new kind while the copy is still in use. A copy that pointed into the
  // original would lose its topology text and its source here.
  original = KekulizeError::DuplicateDoneAtom{atom(1)};
  EXPECT_EQ(copy.message(), "invalid topology: bond 2 is a self-loop on atom 1");
  EXPECT_NE(copy, original);
  ASSERT_NE(copy.source(), nullptr);
  EXPECT_EQ(copy.source()->message(), testing::self_loop_text);

  const UnsupportedKind record{{model::PropertyValueKind::Bool}};
  EXPECT_EQ(record, UnsupportedKind({model::PropertyValueKind::Bool}));
  EXPECT_NE(record, UnsupportedKind({model::PropertyValueKind::Int}));

  // A moved-from error still answers (its inner texts may be empty).
  KekulizeError source = KekulizeError::InvalidTopology{testing::self_loop()};
  const KekulizeError moved = std::move(source);
  EXPECT_EQ(moved.message(), "invalid topology: bond 2 is a self-loop on atom 1");
  // After the move the kind and a non-null source must remain; the message is not compared.
  EXPECT_EQ(source.variant_name(), "InvalidTopology");  // NOLINT(bugprone-use-after-move)
  EXPECT_NE(source.source(), nullptr);                  // NOLINT(bugprone-use-after-move)
}

TEST(ErrorType, FormatsOfNumbers) {
  // Operation bits print as 0x and eight hexadecimal digits. Smaller values are padded with zeros,
  // so 0x1000 would print as 0x00001000.
  EXPECT_EQ(SanitizeError(SanitizeError::InvalidOperations{0xffffffffu, 0xfffff000u}).message(),
            "invalid sanitize operation bits 0xffffffff; unknown bits 0xfffff000");
  EXPECT_EQ(CoordinateInputError(CoordinateInputError::NonZeroZ{2, 0.5}).message(),
            "2D coordinates require zero z values but row 2 has z=0.5");
  // A whole number prints without a decimal point: 3.0 becomes "3".
  EXPECT_EQ(GeometryTransformError(GeometryTransformError::InvalidWeightSum{3.0}).message(),
            "selected weights have invalid sum 3");
  // 0.1 has no exact binary form; the text must be the short decimal, not a long expansion of the
  // stored value.
  EXPECT_EQ(GeometryTransformError(GeometryTransformError::InvalidWeightSum{0.1}).message(),
            "selected weights have invalid sum 0.1");
  // Not-a-number has its own spelling, "NaN" with capitals, while infinity below is lower case and
  // keeps its minus sign.
  EXPECT_EQ(GeometryTransformError(GeometryTransformError::NonFiniteWeight{
                                       atom(1), std::numeric_limits<double>::quiet_NaN()})
                .message(),
            "atom 1 has non-finite weight NaN");
  EXPECT_EQ(GeometryTransformError(GeometryTransformError::NonFiniteWeight{
                                       atom(1), -std::numeric_limits<double>::infinity()})
                .message(),
            "atom 1 has non-finite weight -inf");
  EXPECT_EQ(RadicalError(RadicalError::RadicalCountOutOfRange{atom(3), -2}).message(),
            "radical electron count out of range at atom 3: -2");
}

}  // namespace
}  // namespace tarvex::errors
