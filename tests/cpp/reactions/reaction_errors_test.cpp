/*
 * Pins the display text of the reaction module's error types through tables of cases, each pairing
 * an error value with the name of its alternative and its full message. The tables run from the
 * inside out: validation errors come first, then the parse, initialization, model, write, product,
 * run and apply errors that wrap them or one another. Nested failures come from shared sample
 * errors, so one inner text recurs under several outer types and changing it touches many rows.
 * Nothing here parses or runs a reaction; the errors are built directly from their fields.
 */
#include "reactions/reaction_errors.hpp"

#include <gtest/gtest.h>

#include "../errors/wrapped_error_cases.hpp"

namespace tarvex::errors {
namespace {

using testing::atom;
using testing::bond;
using testing::Case;
using testing::expect_cases;

using testing::valence;
using testing::smarts_failure;
using testing::match_failure;
using testing::smiles_failure;
// Shared by several tables as the inner error of a wrapper. The map number 3000000000 fits a
// 32-bit unsigned integer (maximum 4294967295) but not a signed one (maximum 2147483647), which is
// the case the message describes. Its text is spelled out once, in the MapOverflow row; the
// wrapper rows build their expectation from message(), so a change of wording needs an edit in
// that one row.
const ReactionValidationError map_overflow = ReactionValidationError::MapOverflow{
    ReactionRole::Reactant, 0, atom(2), "molAtomMapNumber", 3000000000u};

// Validation comes before parsing because the parse table wraps a validation error: its
// TemplateProperty row relies on the text that the first table spells out.
TEST(ReactionErrors, ValidationAndParseMessages) {
  // Each row holds the error, the name of its alternative and the message. Where an alternative
  // carries a nested error, as Property and Annotation do, the location is printed first and the
  // inner text follows a colon. Numbers print as given, counted from zero: atom(9) with a count of
  // 4 reads "atom 9 is outside 4 atoms", the valid indices being 0 to 3.
  expect_cases<ReactionValidationError>(
      "ReactionValidationError",
      {
          {ReactionValidationError::Property{
               ReactionRole::Product, 1, atom(3), "molInversionFlag",
               PropertyI32ReadError::InvalidKind{model::PropertyValueKind::Bool}},
           "Property",
           "Product template 1 atom 3 property molInversionFlag: bad_any_cast reading Bool as "
           "signed int"},
          {map_overflow, "MapOverflow",
           "Reactant template 0 atom 2 property molAtomMapNumber unsigned map 3000000000 exceeds "
           "signed source range"},
          {ReactionValidationError::AtomBounds{ReactionRole::Agent, 0, atom(9), 4}, "AtomBounds",
           "Agent template 0 atom 9 is outside 4 atoms"},
          {ReactionValidationError::MissingReactingAtom{1, atom(2), 7}, "MissingReactingAtom",
           "source invariant missing atom for product 1, atom 2, map 7"},
          {ReactionValidationError::QueryArithmetic{1, atom(2)}, "QueryArithmetic",
           "product 1 atom 2 signed query arithmetic overflow"},
          {ReactionValidationError::Annotation{1, atom(2), "NullBond", testing::empty_atom_key()},
           "Annotation", "product 1 atom 2 annotation NullBond: atom property key cannot be empty"},
      });
  // Sample values need not agree with each other. The Smarts row pairs the two-character text C(
  // with a shared failure at position 4, since the message just joins the parts.
  // StereoInversionFlag appears twice to cover both states of its optional flag, printed as
  // Some(2) and None. In ComponentEncoding the input is the single byte 0xff, while the expected
  // text has a doubled backslash because the message shows that byte as the four characters \xff.
  // In ComponentBounds the slice 4..2 is invalid because its start lies after its end.
  expect_cases<ReactionParseError>(
      "ReactionParseError",
      {
          {ReactionParseError::ParserCleanup{ReactionRole::Agent, 0, smarts_failure},
           "ParserCleanup", "parser cleanup at Agent template 0: unclosed parenthesis at position 4"},
          {ReactionParseError::TemplateAtomBounds{ReactionRole::Reactant, 1, atom(6), 5},
           "TemplateAtomBounds", "Reactant template 1 atom 6 is outside 5 atoms"},
          {ReactionParseError::StereoDegreeArithmetic{4000000000u, 1}, "StereoDegreeArithmetic",
           "source signed degree difference is undefined for reactant 4000000000, product 1"},
          {ReactionParseError::StereoInversionFlag{0, atom(1), 2}, "StereoInversionFlag",
           "inconsistent molInversionFlag Some(2) at product 0 atom 1"},
          {ReactionParseError::StereoInversionFlag{0, atom(1), std::nullopt}, "StereoInversionFlag",
           "inconsistent molInversionFlag None at product 0 atom 1"},
          {ReactionParseError::TemplateProperty{map_overflow}, "TemplateProperty",
           "reaction template property read failed: " + map_overflow.message()},
          {ReactionParseError::Separators{1}, "Separators",
           "a reaction requires at least two > characters (found 1)"},
          {ReactionParseError::MultiStep{3}, "MultiStep",
           "multi-step reactions not supported (found 3 separators)"},
          {ReactionParseError::ComponentBounds{4, 2}, "ComponentBounds",
           "reaction component byte slice 4..2 is invalid"},
          {ReactionParseError::OffsetOverflow{}, "OffsetOverflow",
           "reaction atom or bond offset exceeds source unsigned range"},
          {ReactionParseError::Smarts{ReactionRole::Reactant, 0, "C(", smarts_failure}, "Smarts",
           "problems constructing Reactant template 0 from SMARTS C(: unclosed parenthesis at "
           "position 4"},
          {ReactionParseError::Smiles{ReactionRole::Product, 0, "C1", smiles_failure}, "Smiles",
           "problems constructing Product template 0 from SMILES C1: unclosed ring index 1"},
          {ReactionParseError::ComponentEncoding{ReactionRole::Reactant, 0, "\xff",
                                                 Utf8Error::InvalidSequence{0, 1}},
           "ComponentEncoding",
           "SMILES component bytes cannot pass the UTF8 parser boundary at Reactant template 0: "
           "\\xff: invalid utf-8 sequence of 1 bytes from index 0"},
          {ReactionParseError::Model{ReactionRole::Product, 2,
                                     model::QueryGraphError::AdjacencyMismatch{}},
           "Model",
           "invalid Product template 2: query graph adjacency does not match its atom and bond "
           "rows"},
          {ReactionParseError::AgentFragments{smarts_failure}, "AgentFragments",
           "failed fragmenting agent template: unclosed parenthesis at position 4"},
          {ReactionParseError::CxParse{ReactionRole::Reactant, 0, 3, 2,
                                       smiles::CxParseError{"bad coordinates", 12}},
           "CxParse",
           "CX parsing for Reactant template 0 at atom 3, bond 2: bad coordinates at byte 12"},
          {ReactionParseError::CxLowering{
               ReactionRole::Product, 1, 0, 0,
               smarts::CxLoweringError::AtomIndex{7}},
           "CxLowering",
           "CX lowering for Product template 1 at atom 0, bond 0: CX atom index 7 is outside the query graph"},
          {ReactionParseError::StereoOrder{1, atom(4), StereoOrderError::TooManyLigands{5, 4}},
           "StereoOrder",
           "stereo order at product 1, atom 4: tetrahedral order has 5 ligands; maximum is 4"},
      });
}

// Covers the errors of preparing a reaction, of its template model and of writing it back as text.
// They share a test but not a table, since expect_cases takes one error type at a time.
TEST(ReactionErrors, InitializationModelAndWriteMessages) {
  // Validation means the check itself could not be carried out and keeps the cause, whereas
  // Invalid means the check finished and found faults, of which it carries just the number.
  expect_cases<ReactionInitializationError>(
      "ReactionInitializationError",
      {
          {ReactionInitializationError::Validation{map_overflow}, "Validation",
           "reaction validation execution failed: " + map_overflow.message()},
          {ReactionInitializationError::Invalid{3}, "Invalid",
           "initialization failed with 3 validation errors"},
      });
  // TemplateIndex takes the role, the requested index and then the number of templates. With
  // {Product, 3, 2} the valid indices are 0 and 1. Swapping the last two arguments would still
  // compile but print "index 2 is outside 3 templates", which contradicts itself.
  expect_cases<ReactionModelError>(
      "ReactionModelError",
      {
          {ReactionModelError::Template{ReactionRole::Agent, 0,
                                        model::QueryGraphError::AdjacencyMismatch{}},
           "Template",
           "invalid Agent template 0: query graph adjacency does not match its atom and bond rows"},
          {ReactionModelError::TemplateIndex{ReactionRole::Product, 3, 2}, "TemplateIndex",
           "Product template index 3 is outside 2 templates"},
      });
  // One writer failure serves both the Cx and the Template rows, so their expected texts differ
  // just in the prefix that tells whether the CX part or a numbered template failed.
  const smarts::SmartsWriteError& smarts_write = testing::smarts_write_failure;
  // The arity row is built as {3, 2}, templates first and selectors second, but the message names
  // them the other way round: "received 2 coordinate selectors for 3 reaction templates". The
  // Connectivity row nests a range error whose 3..=1 includes both ends and is invalid because the
  // minimum exceeds the maximum.
  expect_cases<ReactionWriteError>(
      "ReactionWriteError",
      {
          {ReactionWriteError::Cx{smarts_write}, "Cx",
           "reaction CX write: No conformations available on the molecule"},
          {ReactionWriteError::Template{ReactionRole::Reactant, 1, smarts_write}, "Template",
           "Reactant template 1 SMARTS write: No conformations available on the molecule"},
          {ReactionWriteError::Connectivity{ReactionRole::Product, 0,
                                            CoreOperationError::InvalidLengthRange{3, 1}},
           "Connectivity",
           "Product template 0 connected components: path length range 3..=1 is invalid"},
          {ReactionWriteError::CoordinateSelectionArity{3, 2}, "CoordinateSelectionArity",
           "received 2 coordinate selectors for 3 reaction templates"},
      });
}

// The product error is tested first because the run and apply errors both carry one; the later
// tables then check what each outer type adds to it.
TEST(ReactionErrors, ProductRunAndApplyMessages) {
  // Many alternatives pass the inner message through unchanged, so the alternative's name is what
  // tells them apart; StereoGetter, PropertyInt and PropertyUInt put the atom, and for the last
  // two the property, in front. TemplateProperty adds no prefix here, unlike its namesake in
  // ReactionParseError. Invariant has two rows, with its three optional positions empty and
  // filled: atoms print as plain numbers, as in Some(3), but the bond as Some(BondId(1)).
  // RowOverflow uses 5000000000, which is above the 32-bit unsigned maximum of 4294967295.
  expect_cases<ReactionProductError>(
      "ReactionProductError",
      {
          {ReactionProductError::StereoGroup{testing::duplicate_atom()}, "StereoGroup",
           "Duplicate atom in StereoGroup"},
          {ReactionProductError::Coordinate{testing::missing_conformer()}, "Coordinate",
           model::CoordinateBlockError(testing::missing_conformer()).message()},
          {ReactionProductError::TopologyEdit{model::TopologyEditError::NullBondAtom{}},
           "TopologyEdit", "NULL atom passed in"},
          {ReactionProductError::Adjacency{model::BondListError::DuplicateBondId{bond(2), 0, 3}},
           "Adjacency", "bond id 2 is repeated at positions 0 and 3"},
          {ReactionProductError::RingFinding{RingInfoError::Value{"x"}}, "RingFinding", "x"},
          {ReactionProductError::SourceUInt{PropertyU32ReadError::Negative{-1}}, "SourceUInt",
           "signed value -1 causes negative_overflow converting to unsigned int"},
          {ReactionProductError::Valence{testing::valence_out_of_range()}, "Valence", valence},
          {ReactionProductError::Radicals{RadicalError::PeriodicTableLookup{"valences", 200}},
           "Radicals", "periodic-table field valences is unavailable for atomic number 200"},
          {ReactionProductError::StereoOrder{StereoOrderError::TooManyLigands{5, 4}}, "StereoOrder",
           "tetrahedral order has 5 ligands; maximum is 4"},
          {ReactionProductError::DoubleBondStereo{DoubleBondStereoError::RingInfoNotInitialized{}},
           "DoubleBondStereo", "ring information is not initialized"},
          {ReactionProductError::StereoGetter{atom(3), match_failure}, "StereoGetter",
           "atom 3 stereo getter: query atom iteration requires initialized recursive queries"},
          {ReactionProductError::CoordinateSelection{smiles_failure}, "CoordinateSelection",
           "unclosed ring index 1"},
          {ReactionProductError::CarrierIdentity{model::NonElementAtomicNumber(atom(2), 201)},
           "CarrierIdentity", "query atom 2 has non-Element atomic number 201"},
          {ReactionProductError::PropertyInt{atom(1), "molInversionFlag",
                                             PropertyI32ReadError::UnsignedOverflow{5}},
           "PropertyInt",
           "atom 1, property molInversionFlag: unsigned value 5 causes positive_overflow "
           "converting to signed int"},
          {ReactionProductError::PropertyUInt{atom(1), "molAtomMapNumber",
                                              PropertyU32ReadError::Negative{-2}},
           "PropertyUInt",
           "atom 1, property molAtomMapNumber: signed value -2 causes negative_overflow converting "
           "to unsigned int"},
          {ReactionProductError::MissingProperty{atom(1), "old_mapno"}, "MissingProperty",
           "atom 1 lacks source-required property old_mapno"},
          {ReactionProductError::MoleculeProperty{model::PropertyStoreError::EmptyKey{}},
           "MoleculeProperty",
           model::PropertyStoreError(model::PropertyStoreError::EmptyKey{}).message()},
          {ReactionProductError::AtomProperty{testing::empty_atom_key()}, "AtomProperty",
           "atom property key cannot be empty"},
          {ReactionProductError::BondValue{model::BondPropertyError::EmptyPropertyKey{}},
           "BondValue", "bond property key cannot be empty"},
          {ReactionProductError::TemplateProperty{map_overflow}, "TemplateProperty",
           map_overflow.message()},
          {ReactionProductError::Invariant{"bond copy", "missing endpoint", std::nullopt,
                                           std::nullopt, std::nullopt},
           "Invariant",
           "bond copy: missing endpoint (reactant atom=None, product atom=None, bond=None)"},
          {ReactionProductError::Invariant{"bond copy", "missing endpoint", 3, 4, bond(1)},
           "Invariant",
           "bond copy: missing endpoint (reactant atom=Some(3), product atom=Some(4), "
           "bond=Some(BondId(1)))"},
          {ReactionProductError::RowOverflow{"atom", 5000000000}, "RowOverflow",
           "atom row 5000000000 does not fit source unsigned int"},
          {ReactionProductError::QueryReactantBond{bond(2)}, "QueryReactantBond",
           "query-bearing reagent bond 2 requires the independently excluded query-reactant "
           "capability"},
      });
  // Kept in a variable because both outer types wrap it: ReactionRunError puts the product set and
  // template in front of its text, while ReactionApplyError shows the text alone.
  const ReactionProductError missing = ReactionProductError::MissingProperty{atom(1), "old_mapno"};
  // Argument order and word order differ between rows, so check both when editing.
  // CoordinateSelectionArity{2, 1} and CombinationSize{2, 3} take the expected count first but
  // print the actual count first, while ReactantArity{2, 1} prints in argument order.
  // ReactantTemplateIndex{2, 2} is the boundary case: with two templates, index 2 is the first one
  // out of range.
  expect_cases<ReactionRunError>(
      "ReactionRunError",
      {
          {ReactionRunError::Product{0, 1, missing}, "Product",
           "product set 0, product template 1: atom 1 lacks source-required property old_mapno"},
          {ReactionRunError::CoordinateSelectionArity{2, 1}, "CoordinateSelectionArity",
           "received 1 coordinate selectors for 2 reactants"},
          {ReactionRunError::Initialization{ReactionInitializationError::Invalid{3}},
           "Initialization", "initialization failed with 3 validation errors"},
          {ReactionRunError::NeedsInitialization{}, "NeedsInitialization",
           "reaction match requires initialized templates"},
          {ReactionRunError::ReactantArity{2, 1}, "ReactantArity",
           "reaction has 2 reactant templates but received 1 reactants"},
          {ReactionRunError::ReactantTemplateIndex{2, 2}, "ReactantTemplateIndex",
           "reactant template 2 is outside 2 templates"},
          {ReactionRunError::Matching{0, 1, match_failure}, "Matching",
           "reactant 0, template 1 matching: query atom iteration requires initialized recursive queries"},
          {ReactionRunError::MatchAtomIndex{0, 1, 9, 4}, "MatchAtomIndex",
           "reactant 0, template 1 match refers to atom 9 outside 4 atoms"},
          {ReactionRunError::CombinationLevel{3, 2}, "CombinationLevel",
           "reactant combination level 3 is outside 2 levels"},
          {ReactionRunError::CombinationSize{2, 3}, "CombinationSize",
           "reactant combination has 3 slots; expected 2"},
          {ReactionRunError::EmptyCombinationLevels{}, "EmptyCombinationLevels",
           "reactant combination recursion has no levels"},
      });
  // Matching holds a whole ReactionRunError, and Initialization the same error type that
  // ReactionRunError can hold, so a failure in either earlier stage reaches the caller of an apply
  // with its wording unchanged. ApplicabilityArity{2, 1} gives reactants first, then products.
  expect_cases<ReactionApplyError>(
      "ReactionApplyError",
      {
          {ReactionApplyError::SourceText{UnsupportedKind{{model::PropertyValueKind::Bool}}},
           "SourceText", "property value kind Bool has no verified source string projection"},
          {ReactionApplyError::Initialization{ReactionInitializationError::Invalid{3}},
           "Initialization", "initialization failed with 3 validation errors"},
          {ReactionApplyError::ApplicabilityArity{2, 1}, "ApplicabilityArity",
           "only single reactant - single product reactions can be applied; found 2 reactants and "
           "1 products"},
          {ReactionApplyError::AddsProductAtom{atom(5)}, "AddsProductAtom",
           "restricted application cannot add unmapped or new product atom 5"},
          {ReactionApplyError::Matching{ReactionRunError::NeedsInitialization{}}, "Matching",
           "reaction match requires initialized templates"},
          {ReactionApplyError::Product{missing}, "Product", missing.message()},
          {ReactionApplyError::Edit{model::TopologyEditError::NullBondAtom{}}, "Edit",
           "NULL atom passed in"},
      });
}

// Looks at the structured side of the errors instead of their text: the field names reported by
// fields() and the cause reported by source().
TEST(ReactionErrors, KeywordNamedMembersKeepTheirFieldNames) {
  // The error is a temporary that ends with this statement, so the result of fields() is held by
  // value and not by reference.
  const auto reaction =
      ReactionModelError(ReactionModelError::TemplateIndex{ReactionRole::Agent, 2, 1}).fields();
  // Fields are looked up by position. Index 0 is the role, the first value given to TemplateIndex,
  // so reordering the reported fields would fail here even if the message stayed the same.
  EXPECT_EQ(reaction[0].name, "role");
  // A CX parse failure of the reader has no error type of its own: it shows
  // as the reader prints it and is no source.
  const ReactionParseError cx = ReactionParseError::CxParse{
      ReactionRole::Reactant, 0, 3, 2, smiles::CxParseError{"bad coordinates", 12}};
  // Code that follows source() to find the root cause stops at this error. The reader's "bad
  // coordinates at byte 12" can be had from the outer message, as the CxParse row of the parse
  // table shows.
  EXPECT_EQ(cx.source(), nullptr);
}

}  // namespace
}  // namespace tarvex::errors
