/*
 * Pins the exact text of the errors raised around kekulization, including canonical ranking,
 * aromaticity, valence ranks and conjugation. Each test passes expect_cases a type name and a
 * table whose rows hold a constructed error, its variant name and its full message. Errors nest,
 * so many rows wrap one error in another and fix whether the outer one adds words or shows the
 * inner text alone. The shared query_text and valence strings give the expected text for wrapped
 * query-state and valence errors. The tests share no mutable state and can run in any order.
 */
#include "errors/kekulize_errors.hpp"

#include <gtest/gtest.h>

#include "error_cases.hpp"

namespace tarvex::errors {
namespace {

using testing::atom;
using testing::bond;
using testing::Case;
using testing::expect_cases;

using testing::valence;
// Taken from a real QueryStateError rather than a literal, so the InvalidQueryState rows check
// that the wrapper passes the inner message on, not how that message is worded. Both sides must be
// built from the same testing::query_rows() data. The string owns its characters, so the text
// outlives the temporary error that produced it. It is initialised before the tests run, so
// query_rows() must not rely on an object that another translation unit initialises dynamically,
// as that order is unspecified.
const std::string query_text = model::QueryStateError(testing::query_rows()).message();

// Braces fill the fields in declaration order, so two swapped integers would still compile; using
// different numbers within a row makes the swap show up in the text. In the length variants the
// expected size comes first and the actual one second: AtomSelectionLength{10, 12} reads as length
// 12 against a count of 10, and MatchingStateLength{"done", 6, 5} as length 5 against 6.
TEST(KekulizeErrors, KekulizeMessages) {
  // InvalidTopology puts a prefix before the inner text, while the query-state, ring, valence and
  // rank wrappers are expected to add none. NotKekulizable prints atoms in the AtomId(1) form,
  // unlike the bare numbers elsewhere, and its second row requires an empty list to print as []
  // with the rest of the sentence unchanged. QuestionSubsetOverflow{70, 64} stands for 2^70
  // subsets, more than a 64-bit counter can number.
  expect_cases<KekulizeError>(
      "KekulizeError",
      {
          {KekulizeError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           "invalid topology: bond 2 is a self-loop on atom 1"},
          {KekulizeError::AtomSelectionLength{10, 12}, "AtomSelectionLength",
           "atom selection length 12 does not match topology atom count 10"},
          {KekulizeError::BondSelectionLength{4, 3}, "BondSelectionLength",
           "bond selection length 3 does not match topology bond count 4"},
          {KekulizeError::CandidateAtomOutOfRange{atom(12), 10}, "CandidateAtomOutOfRange",
           "candidate atom 12 is outside 10 topology atoms"},
          {KekulizeError::DuplicateCandidateAtom{atom(3)}, "DuplicateCandidateAtom",
           "candidate atom 3 occurs more than once"},
          {KekulizeError::MatchingStateLength{"done", 6, 5}, "MatchingStateLength",
           "done length 5 does not match expected length 6"},
          {KekulizeError::DuplicateDoneAtom{atom(2)}, "DuplicateDoneAtom",
           "matching state contains duplicate done atom 2"},
          {KekulizeError::MissingCandidateBond{atom(1), atom(2)}, "MissingCandidateBond",
           "matching state references missing bond between atoms 1 and 2"},
          {KekulizeError::MissingBacktrackAnchor{atom(7)}, "MissingBacktrackAnchor",
           "matching backtrack anchor 7 is absent from the completed-atom list"},
          {KekulizeError::QuestionSubsetOverflow{70, 64}, "QuestionSubsetOverflow",
           "cannot enumerate 70 dummy-atom questions with the source 64-bit subset counter"},
          {KekulizeError::AromaticAtomOutsideRing{atom(5)}, "AromaticAtomOutsideRing",
           "aromatic atom 5 is not in a ring"},
          {KekulizeError::NotKekulizable{{atom(1), atom(4)}}, "NotKekulizable",
           "could not kekulize molecule; remaining atoms: [AtomId(1), AtomId(4)]"},
          {KekulizeError::NotKekulizable{{}}, "NotKekulizable",
           "could not kekulize molecule; remaining atoms: []"},
          {KekulizeError::PostconditionValenceMismatch{atom(0), 4, 5},
           "PostconditionValenceMismatch",
           "kekulization changed total valence for atom 0 from 4 to 5"},
          {KekulizeError::UnsupportedQueryState{bond(3), "order list"}, "UnsupportedQueryState",
           "unsupported query state on bond 3: order list"},
          {KekulizeError::InvalidQueryState{testing::query_rows()}, "InvalidQueryState",
           query_text},
          {KekulizeError::IntegerOverflow{atom(1), "valence"}, "IntegerOverflow",
           "integer overflow while computing valence for atom 1"},
          {KekulizeError::RingFinding{RingInfoError::RelevantCycleCountOutOfRange{}}, "RingFinding",
           "relevant-cycle count is outside the source unsigned-integer range"},
          {KekulizeError::Valence{testing::valence_out_of_range()}, "Valence", valence},
          {KekulizeError::CanonicalRank{CanonicalRankError::HanoiScratchTooSmall{}},
           "CanonicalRank", "hanoi scratch is too small"},
      });
  // A wrapper that shows the inner message unchanged must not also offer the inner error as its
  // source, or a caller printing the whole chain would repeat the same sentence. That is why null
  // is expected here even though the value does hold a CanonicalRankError.
  EXPECT_EQ(KekulizeError(KekulizeError::CanonicalRank{CanonicalRankError::HanoiScratchTooSmall{}})
                .source(),
            nullptr);
}

// Most rows take plain integers as indices; only the carrier atom of TemplateAttachmentRemap is
// built with atom(). That variant also differs from the other wrappers in this table by putting
// its own words, with the carrier's number, before the inner message.
TEST(KekulizeErrors, CanonicalRankMessages) {
  // UnsignedRankOverflow uses 3000000000 because it fits an unsigned 32-bit value (up to
  // 4294967295) but not a signed one (up to 2147483647). Field order needs care in the
  // prepared-size rows: PreparedRingLength{3, 2, 4, 1} alternates topology and prepared sizes,
  // giving atoms 3 against 2 and bonds 4 against 1, while PreparedValenceLength{3, 2, 1} is the
  // atom count followed by the explicit and implicit sizes. Long messages are split into adjacent
  // literals, which join with nothing between them, so each piece must keep its trailing space.
  expect_cases<CanonicalRankError>(
      "CanonicalRankError",
      {
          {CanonicalRankError::HanoiScratchTooSmall{}, "HanoiScratchTooSmall",
           "hanoi scratch is too small"},
          {CanonicalRankError::StereoGroup{testing::duplicate_atom()}, "StereoGroup",
           "Duplicate atom in StereoGroup"},
          {CanonicalRankError::UnsignedRankOverflow{2, "_CIPRank", 3000000000u},
           "UnsignedRankOverflow",
           "atom 2 property _CIPRank unsigned value 3000000000 causes positive_overflow converting "
           "UInt to signed int"},
          {CanonicalRankError::InvalidPropertyKind{1, "molAtomMapNumber",
                                                   model::PropertyValueKind::Double},
           "InvalidPropertyKind", "atom 1 property molAtomMapNumber has invalid kind Double"},
          {CanonicalRankError::ComponentAtomOutOfRange{9, 4}, "ComponentAtomOutOfRange",
           "component atom index 9 is outside topology atom count 4"},
          {CanonicalRankError::DuplicateComponentAtom{2}, "DuplicateComponentAtom",
           "component atom index 2 occurs more than once"},
          {CanonicalRankError::AtomMaskLength{5, 4}, "AtomMaskLength",
           "atom mask length 4 does not match topology atom count 5"},
          {CanonicalRankError::BondMaskLength{5, 4}, "BondMaskLength",
           "bond mask length 4 does not match topology bond count 5"},
          {CanonicalRankError::AtomSymbolLength{5, 4}, "AtomSymbolLength",
           "atom symbol length 4 does not match topology atom count 5"},
          {CanonicalRankError::BondSymbolLength{5, 4}, "BondSymbolLength",
           "bond symbol length 4 does not match topology bond count 5"},
          {CanonicalRankError::PreparedValenceLength{3, 2, 1}, "PreparedValenceLength",
           "prepared valence dimensions explicit=2, implicit=1 do not match 3 atoms"},
          {CanonicalRankError::PreparedValenceInvalid{1}, "PreparedValenceInvalid",
           "prepared valence is invalid for atom 1"},
          {CanonicalRankError::PreparedRingLength{3, 2, 4, 1}, "PreparedRingLength",
           "prepared ring dimensions atoms=2, bonds=1 do not match topology atoms=3, bonds=4"},
          {CanonicalRankError::ProtocolDebt{"chirality", "non-tetrahedral centres"}, "ProtocolDebt",
           "canonical ranking does not cover the branch chirality: non-tetrahedral centres"},
          {CanonicalRankError::TemplateAttachmentRemap{
               atom(4), model::TemplateAttachmentOrderError::Empty{}},
           "TemplateAttachmentRemap",
           "template attachment remap failed for carrier atom 4: template attachment order must "
           "contain at least one "
           "entry"},
          {CanonicalRankError::RingFinding{RingInfoError::Value{"x"}}, "RingFinding", "x"},
          {CanonicalRankError::Valence{testing::valence_out_of_range()}, "Valence", valence},
      });
}

// Size order is not uniform across the error types. Here the actual size leads:
// RingInfoDimensionMismatch{5, 4, 6, 6} means 5 atoms and 4 bonds in the ring information against
// 6 and 6 in the topology, and ValenceAssignmentLength{"implicit_hydrogens", 5, 6} means 5 rows
// where 6 were expected. Check the message before copying a row from another table.
TEST(KekulizeErrors, AromaticityMessages) {
  // The change-detecting variants list the state before, then after: UnexpectedTopologyShape{6, 6,
  // 7, 6} goes from 6 atoms and 6 bonds to 7 and 6, and AtomIdentityChanged{1, atom(1), atom(2)}
  // starts with the row. The ring count 5000000000 does not fit in 32 bits, so its field has to be
  // wider; brace initialisation would reject the constant otherwise. The limit beside it,
  // 2147483647, is the largest signed 32-bit value.
  expect_cases<AromaticityError>(
      "AromaticityError",
      {
          {AromaticityError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           "invalid topology: bond 2 is a self-loop on atom 1"},
          {AromaticityError::InvalidQueryState{testing::query_rows()}, "InvalidQueryState",
           query_text},
          {AromaticityError::RingInfoNotInitialized{}, "RingInfoNotInitialized",
           "ring information is not initialized"},
          {AromaticityError::RingInfoDimensionMismatch{5, 4, 6, 6}, "RingInfoDimensionMismatch",
           "ring information dimensions (5 atoms, 4 bonds) do not match topology (6 atoms, 6 "
           "bonds)"},
          {AromaticityError::RingTableLengthMismatch{2, 3}, "RingTableLengthMismatch",
           "ring atom/bond table length mismatch: 2 atom rows and 3 bond rows"},
          {AromaticityError::RingRowLengthMismatch{1, 6, 5}, "RingRowLengthMismatch",
           "ring 1 atom/bond length mismatch: 6 atoms and 5 bonds"},
          {AromaticityError::RingAtomOutOfRange{0, atom(9), 6}, "RingAtomOutOfRange",
           "ring 0 references atom 9, outside 6 topology atoms"},
          {AromaticityError::RingBondOutOfRange{0, bond(9), 6}, "RingBondOutOfRange",
           "ring 0 references bond 9, outside 6 topology bonds"},
          {AromaticityError::AtomOutOfRange{atom(7), 6}, "AtomOutOfRange",
           "atom 7 is outside 6 topology atoms"},
          {AromaticityError::BondOutOfRange{bond(7), 6}, "BondOutOfRange",
           "bond 7 is outside 6 topology bonds"},
          {AromaticityError::ValenceAssignmentLength{"implicit_hydrogens", 5, 6},
           "ValenceAssignmentLength",
           "valence assignment field implicit_hydrogens has 5 rows; expected 6"},
          {AromaticityError::InvalidValenceRow{atom(2), "explicit_valence", -1},
           "InvalidValenceRow", "invalid valence row for atom 2: explicit_valence=-1"},
          {AromaticityError::ExpectedRingBondNotFound{atom(0), atom(5)}, "ExpectedRingBondNotFound",
           "expected ring bond not found between atom 0 and atom 5"},
          {AromaticityError::UnsupportedModel{AromaticityModel::Custom, "no custom rules"},
           "UnsupportedModel", "unsupported aromaticity model Custom: no custom rules"},
          {AromaticityError::UnsupportedState{"query bonds", "order lists"}, "UnsupportedState",
           "unsupported aromaticity state at query bonds: order lists"},
          {AromaticityError::IntegerOverflow{"electron count"}, "IntegerOverflow",
           "integer overflow while computing electron count"},
          {AromaticityError::UnexpectedTopologyShape{6, 6, 7, 6}, "UnexpectedTopologyShape",
           "aromaticity changed topology shape from 6 atoms/6 bonds to 7 atoms/6 bonds"},
          {AromaticityError::AtomIdentityChanged{1, atom(1), atom(2)}, "AtomIdentityChanged",
           "aromaticity changed atom identity at row 1 from 1 to 2"},
          {AromaticityError::BondIdentityChanged{1, bond(1), bond(3)}, "BondIdentityChanged",
           "aromaticity changed bond identity at row 1 from 1 to 3"},
          {AromaticityError::AromaticRingCountOutOfRange{AromaticityModel::Mmff94, 5000000000,
                                                         2147483647},
           "AromaticRingCountOutOfRange",
           "aromaticity model Mmff94 returned 5000000000 aromatic rings; maximum source count is "
           "2147483647"},
          {AromaticityError::RingFinding{RingInfoError::Value{"x"}}, "RingFinding", "x"},
          {AromaticityError::Valence{testing::valence_out_of_range()}, "Valence", valence},
          {AromaticityError::Kekulize{KekulizeError::NotKekulizable{{atom(2)}}}, "Kekulize",
           "could not kekulize molecule; remaining atoms: [AtomId(2)]"},
      });
}

// These three types mostly combine errors from lower layers, so the rows chiefly fix how a nested
// message comes out at the top.
TEST(KekulizeErrors, ValenceRankConjugationAndKekulizeValenceMessages) {
  // Only InvalidTopology adds words of its own; the other two rows expect exactly the inner text,
  // the same strings that the tables above use.
  expect_cases<ValenceRankError>(
      "ValenceRankError",
      {
          {ValenceRankError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           "invalid topology: bond 2 is a self-loop on atom 1"},
          {ValenceRankError::Valence{testing::valence_out_of_range()}, "Valence", valence},
          {ValenceRankError::CanonicalRank{CanonicalRankError::HanoiScratchTooSmall{}},
           "CanonicalRank", "hanoi scratch is too small"},
      });
  // The row count is actual first, then expected, as in the aromaticity table, and the wording
  // stays plural even for a single row ("has 1 rows"). InvalidValenceRow carries a signed number,
  // so -2 must be printed with its sign. The Aromaticity row expects the wrapped error's text with
  // no prefix.
  expect_cases<ConjugationError>(
      "ConjugationError",
      {
          {ConjugationError::InvalidTopology{testing::self_loop()}, "InvalidTopology",
           "invalid topology: bond 2 is a self-loop on atom 1"},
          {ConjugationError::ValenceAssignmentLength{"explicit_valence", 1, 2},
           "ValenceAssignmentLength",
           "valence assignment field explicit_valence has 1 rows; expected 2"},
          {ConjugationError::InvalidValenceRow{atom(1), "explicit_valence", -2},
           "InvalidValenceRow", "invalid valence row for atom 1: explicit_valence=-2"},
          {ConjugationError::AtomOutOfRange{atom(3), 2}, "AtomOutOfRange",
           "atom 3 is outside 2 topology atoms"},
          {ConjugationError::BondOutOfRange{bond(3), 2}, "BondOutOfRange",
           "bond 3 is outside 2 topology bonds"},
          {ConjugationError::IntegerOverflow{"pi electrons"}, "IntegerOverflow",
           "integer overflow while computing pi electrons"},
          {ConjugationError::Aromaticity{AromaticityError::RingInfoNotInitialized{}}, "Aromaticity",
           "ring information is not initialized"},
          {ConjugationError::Valence{testing::valence_out_of_range()}, "Valence", valence},
      });
  // Both variants are plain pass-throughs: DuplicateDoneAtom{atom(1)} must read the same here as
  // it would when reported by KekulizeError directly.
  expect_cases<KekulizeValenceError>(
      "KekulizeValenceError",
      {
          {KekulizeValenceError::Kekulize{KekulizeError::DuplicateDoneAtom{atom(1)}}, "Kekulize",
           "matching state contains duplicate done atom 1"},
          {KekulizeValenceError::Valence{testing::valence_out_of_range()}, "Valence", valence},
      });
}

}  // namespace
}  // namespace tarvex::errors
