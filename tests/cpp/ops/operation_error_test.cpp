/*
 * Pins what callers can observe of an OperationError: its message, variant name, numeric code,
 * source and field list. The first test runs a table of variants that wrap nothing and so have no
 * source. The second wraps one inner error in several variants and checks that its text and source
 * come through. The third reads the same kind of data as typed name and value pairs instead of
 * text.
 */
#include "ops/operation_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvex::ops {
namespace {

using E = OperationError;

TEST(OperationError, MessagesVariantNamesAndCodes) {
  struct Case {
    OperationError error;
    std::string_view variant;
    std::uint32_t code;
    std::string message;
  };
  // The codes are written as literals, so renumbering a listed variant fails here. Argument order
  // and message order can differ: OutputMismatch takes the expected output first, so Multiple
  // followed by Single reads as "has output Single, expected Multiple". Masks are printed in
  // hexadecimal, as in 0xd8, while counts and indexes are decimal.
  const Case cases[] = {
      {E::AtomPropertyIndex{3, 3}, "AtomPropertyIndex", 0, "atom 3 is out of range for 3 atoms"},
      {E::ReservedAtomPropertyKey{"_Name"}, "ReservedAtomPropertyKey", 1,
       "_Name is a reserved atom property, not user metadata"},
      {E::EmptyFragments{}, "EmptyFragments", 3, "largest_fragment requires at least one atom"},
      {E::OutputMismatch{"fragments", OperationOutput::Multiple, OperationOutput::Single},
       "OutputMismatch", 13, "operation `fragments` has output Single, expected Multiple"},
      {E::BlockCheckedOut{"with_atom_property", "topology"}, "BlockCheckedOut", 15,
       "operation `with_atom_property` has topology checked out"},
      {E::BlockNotCheckedOut{"x", "coordinates"}, "BlockNotCheckedOut", 16,
       "operation `x` cannot install coordinates without a checkout"},
      {E::IncompleteCommit{"x", "in_place_target"}, "IncompleteCommit", 17,
       "operation `x` did not commit in_place_target"},
      {E::MappingContract{"x", MappingRequirement::Required,
                          "auto-remap requires a recorded mapping"},
       "MappingContract", 18,
       "operation `x` violates mapping requirement Required: auto-remap requires a recorded "
       "mapping"},
      {E::OperationContract{"sanitize_with_params", "descriptor_query_cache",
                            "descriptor query cache is poisoned", 0x0, 0x1},
       "OperationContract", 21,
       "operation `sanitize_with_params` has invalid descriptor_query_cache contract (descriptor "
       "query cache is "
       "poisoned): expected mask 0x0, got 0x1"},
      {E::SemanticPreconditionContract{"x", 0x80, "missing"}, "SemanticPreconditionContract", 22,
       "operation `x` lacks semantic-precondition evidence for mask 0x80: missing"},
      {E::DerivedEffectContract{"x", "invalidate", 0xd8, "bad"}, "DerivedEffectContract", 24,
       "operation `x` has invalid derived-effect invalidate for mask 0xd8: bad"},
      {E::DerivedPreservationMismatch{"x", 0x3, "ring info", "kept", "dropped"},
       "DerivedPreservationMismatch", 25,
       "operation `x` has invalid derived-effect preserve for mask 0x3: ring info: expected kept, "
       "got dropped"},
      {E::CipStateContract{"x", CipStateTransition::ClearComputed, "bad"}, "CipStateContract", 26,
       "operation `x` has invalid CIP transition ClearComputed: bad"},
      {E::InvalidPropertyList{"atom", "charge", 2, 3}, "InvalidPropertyList", 34,
       "atom SDF property list `charge` has 2 rows, expected 3"},
      {E::InvalidDerivedCache{"fast-ring-info", "atom_members", 2, 5}, "InvalidDerivedCache", 35,
       "derived cache state `fast-ring-info` field `atom_members` has 2 entries, expected 5"},
      {E::InvalidAlgorithmResult{"reaction_products", "ungrouped products", 2, 0},
       "InvalidAlgorithmResult", 51,
       "operation `reaction_products` returned 2 ungrouped products rows, expected 0"},
      {E::InvalidReconstructionOrigin{"run", "atom", 4, 1, 7, 2, 6}, "InvalidReconstructionOrigin",
       52,
       "operation `run` has invalid atom destination 4 origin input 1 row 7; 2 inputs, row count "
       "6"},
      {E::Algorithm{"run", "stopped"}, "Algorithm", 53, "operation `run` failed: stopped"},
  };
  for (const Case& c : cases) {
    // The variant name labels each failure, since a differing message alone may not tell which row
    // of the table it came from.
    EXPECT_EQ(c.error.message(), c.message) << c.variant;
    EXPECT_EQ(c.error.variant_name(), c.variant);
    EXPECT_EQ(c.error.code(), c.code) << c.variant;
    EXPECT_EQ(c.error.type_name(), "OperationError");
    // These variants carry plain values and no inner error, so the source must be null rather than
    // point back at the error itself.
    EXPECT_EQ(c.error.source(), nullptr) << c.variant;
  }
}

TEST(OperationError, WrappedErrorsKeepTheirMessageAndAreTheSource) {
  // One inner error serves every wrapper below, so any difference between the messages comes from
  // the wrapper alone.
  const model::AtomPropertyError inner = model::AtomPropertyError::EmptyKey{};
  struct Case {
    OperationError error;
    std::string prefix;
  };
  // Fragments and AtomProperty pass the inner text through unchanged, while the other three put
  // their own prefix in front of it.
  const Case cases[] = {
      {E::Fragments{inner}, ""},
      {E::AtomProperty{inner}, ""},
      {E::Valence{inner}, "valence assignment failed: "},
      {E::Hydrogen{inner}, "hydrogen transformation failed: "},
      {E::Conformer{inner}, "conformer operation failed: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.prefix + "atom property key cannot be empty")
        << c.error.variant_name();
    // ASSERT ends the test on a null source, which the next line would otherwise dereference.
    ASSERT_NE(c.error.source(), nullptr);
    EXPECT_EQ(c.error.source()->message(), inner.message());
  }
  // The inner value 7 has to reach the outer message through the wrapper.
  const OperationError input =
      E::CoordinateInput{errors::CoordinateInputError::ConformerIdOverflow{7}};
  EXPECT_EQ(input.message(), "coordinate input error: 3D conformer identifier overflow after 7");
}

TEST(OperationError, FieldsCarryTheVariantsValues) {
  const OperationError error = E::OperationContract{"op", "field", "issue", 0x0, 0x1};
  const auto fields = error.fields();
  // Stops the test on a wrong count, because the fixed indexes 0 and 4 below would otherwise read
  // past the end.
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[0].name, "operation");
  // std::get throws if the field holds another type, so this checks the stored type as well as the
  // value.
  EXPECT_EQ(std::get<std::string>(fields[0].value), "op");
  EXPECT_EQ(fields[4].name, "actual");
  // The mask stays a number here, 1, although the message of this variant shows it as 0x1.
  EXPECT_EQ(std::get<std::uint64_t>(fields[4].value), 1u);
}

}  // namespace
}  // namespace tarvex::ops
