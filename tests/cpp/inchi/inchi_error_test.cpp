// The adapter's error record, the conversions into it and the one-line
// renderings of the structured records.
#include <gtest/gtest.h>

#include "inchi/inchi_error.hpp"

namespace tarvex::inchi {
namespace {

// Checks how write failures turn into an InchiError and how structured records become text. The
// conversion takes the failure and the name of the operation, and the resulting error exposes
// kind, detail and operation, which message() joins into one line. The expected strings are
// compared exactly, so a change of wording or field order fails here.
TEST(InchiError, MessageNamesOperationKindAndDetail) {
  const InchiError error =
      to_inchi_error(InchiWriteError{InvalidOptionBytes{}}, "mol_to_inchi");
  EXPECT_EQ(error.message(), "mol_to_inchi failed (InvalidInput): invalid InChI option bytes");
  EXPECT_EQ(error.type_name(), "InchiError");
  EXPECT_EQ(error.variant_name(), "InvalidInput");
}

TEST(InchiError, WriteErrorsConvertByFixedRules) {
  struct Case {
    InchiWriteError error;
    InchiErrorKind kind;
    const char* detail;
  };
  // The first two entries carry the same text and differ in exception type alone, which decides
  // both the kind and the prefix of the detail. Among the source port errors, unsupported
  // behaviour and failed allocation have kinds of their own, while NullPointer maps to the general
  // SourcePort kind.
  const Case cases[] = {
      {ToolkitException{"atom index out of range", toolkit_error_type}, InchiErrorKind::Toolkit,
       "ToolkitError: atom index out of range"},
      {ToolkitException{"atom index out of range", sanitize_exception_type},
       InchiErrorKind::SanitizeFailed, "MolSanitizeException: atom index out of range"},
      {SourcePortError::UnsupportedSourceBehavior, InchiErrorKind::UnsupportedState,
       "UnsupportedSourceBehavior"},
      {SourcePortError::AllocationFailed, InchiErrorKind::AllocationFailed, "AllocationFailed"},
      {SourcePortError::NullPointer, InchiErrorKind::SourcePort, "NullPointer"},
      {ConformerRowCountMismatch{}, InchiErrorKind::InvalidInput,
       "the first conformer row count does not match the atom count"},
      {ElementSymbolDoesNotFit{}, InchiErrorKind::InvalidInput,
       "the toolkit element symbol does not fit the official InChI field"},
  };
  for (const Case& c : cases) {
    const InchiError error = to_inchi_error(c.error, "mol_to_inchi_key");
    EXPECT_EQ(error.kind(), c.kind) << c.detail;
    EXPECT_EQ(error.detail(), c.detail);
    EXPECT_EQ(error.operation(), "mol_to_inchi_key");
  }
}

TEST(InchiError, StructuredRecordsRenderOnOneLine) {
  EXPECT_EQ(render(AdapterGraphError{2, 7, 5}),
            "AdapterGraphError { bond_index: 2, atom_index: 7, atom_count: 5 }");
  // A clean-up error puts the name of its alternative around the record, here Valence(...). The
  // precondition case further down prints its fields directly under Precondition, without an inner
  // record name.
  EXPECT_EQ(render(AdapterCleanupError{AdapterValenceError{"ValueErrorException", "Bad bond type", 4,
                                                           model::BondOrder::ThreeCenter}}),
            "Valence(AdapterValenceError { kind: \"ValueErrorException\", message: \"Bad bond "
            "type\", bond_index: 4, bond_type: ThreeCenter })");
  EXPECT_EQ(render(BondIndexRangeError{"Range Error", "idx", 9, 9}),
            "BondIndexRangeError { kind: \"Range Error\", expression: \"idx\", index: 9, "
            "upper_bound: 9 }");
  EXPECT_EQ(render(AdapterCleanupError{AdapterPrecondition{
                "Pre-condition Violation", "atomicNum == 8", "this cleanup looks for O"}}),
            "Precondition { kind: \"Pre-condition Violation\", expression: \"atomicNum == 8\", "
            "message: \"this cleanup looks for O\" }");
}

TEST(InchiError, TextFieldsAreEscaped) {
  EXPECT_EQ(quoted_field("a\"b\\c"), "\"a\\\"b\\\\c\"");
  // The length is given because the literal contains a zero byte; built from the pointer alone,
  // the view would end there and the \0 escape would go untested.
  EXPECT_EQ(quoted_field(std::string_view("\n\t\r\0", 4)), "\"\\n\\t\\r\\0\"");
  EXPECT_EQ(quoted_field("\x01"), "\"\\u{1}\"");
}

TEST(InchiError, BondTypeVocabulary) {
  // The printed names are not simply the enumerator names: OneAndHalf prints as OneAndAHalf and
  // DativeLeft as DativeL, while Zero stays the same. Deriving them from the enum would change the
  // rendered errors.
  EXPECT_EQ(bond_type_name(model::BondOrder::OneAndHalf), "OneAndAHalf");
  EXPECT_EQ(bond_type_name(model::BondOrder::DativeLeft), "DativeL");
  EXPECT_EQ(bond_type_name(model::BondOrder::Zero), "Zero");
}

}  // namespace
}  // namespace tarvex::inchi
