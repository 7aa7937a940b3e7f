// Errors of kekulization, canonical ranking, aromaticity and conjugation.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "errors/aromaticity_model.hpp"
#include "errors/error_type.hpp"
#include "errors/ring_errors.hpp"
#include "errors/shared_kinds.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"
#include "model/property_text.hpp"

namespace tarvex::errors {

// Preparing and running canonical atom ranking.
class CanonicalRankError final : public Error {
 public:
  // A case without fields: the message is fixed and does not tell the size that was needed.
  TARVEX_ERROR_VARIANT(HanoiScratchTooSmall, "hanoi scratch is too small");
  TARVEX_ERROR_WRAP(StereoGroup, "{0}", Box<model::StereoGroupMemberError>);
  // A signed 32-bit int ends at 2147483647, so an unsigned value of 2147483648 or more has no
  // signed counterpart. The property name is a view and must outlive the error.
  TARVEX_ERROR_VARIANT(
      UnsignedRankOverflow,
      "atom {atom_index} property {property} unsigned value {value} causes positive_overflow "
      "converting UInt to signed int",
      (std::uint64_t, atom_index), (std::string_view, property), (std::uint32_t, value));
  // Keeps the kind that was found, not the value, so the message shows what type was stored under
  // the property but not its content.
  TARVEX_ERROR_VARIANT(InvalidPropertyKind,
                       "atom {atom_index} property {property} has invalid kind {kind}",
                       (std::uint64_t, atom_index), (std::string_view, property),
                       (model::PropertyValueKind, kind));
  // Holds a plain integer rather than an AtomId, as do the other index fields of this class; only
  // the template carrier is typed.
  TARVEX_ERROR_VARIANT(
      ComponentAtomOutOfRange,
      "component atom index {atom_index} is outside topology atom count {atom_count}",
      (std::uint64_t, atom_index), (std::uint64_t, atom_count));
  // A component is treated as a set of atoms, so a repeated index is an error of its own even when
  // it lies in range.
  TARVEX_ERROR_VARIANT(DuplicateComponentAtom,
                       "component atom index {atom_index} occurs more than once",
                       (std::uint64_t, atom_index));
  // The fields are declared expected first although the message prints actual first.
  // AtomMaskLength{10, 8} therefore reads "atom mask length 8 does not match topology atom count
  // 10". Both are plain integers, so swapping them compiles without complaint. The bond mask and
  // the two symbol lengths below follow the same order.
  TARVEX_ERROR_VARIANT(AtomMaskLength,
                       "atom mask length {actual} does not match topology atom count {expected}",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  TARVEX_ERROR_VARIANT(BondMaskLength,
                       "bond mask length {actual} does not match topology bond count {expected}",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  TARVEX_ERROR_VARIANT(AtomSymbolLength,
                       "atom symbol length {actual} does not match topology atom count {expected}",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  TARVEX_ERROR_VARIANT(BondSymbolLength,
                       "bond symbol length {actual} does not match topology bond count {expected}",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  // One case covers both valence arrays, because either may be the one that is off: with 6 atoms,
  // explicit=6 and implicit=5 shows that only the implicit array is short.
  TARVEX_ERROR_VARIANT(
      PreparedValenceLength,
      "prepared valence dimensions explicit={explicit_len}, implicit={implicit_len} do not match "
      "{atom_count} atoms",
      (std::uint64_t, atom_count), (std::uint64_t, explicit_len), (std::uint64_t, implicit_len));
  // Concerns a single row's content, whereas the length case above concerns the arrays as a whole.
  TARVEX_ERROR_VARIANT(PreparedValenceInvalid, "prepared valence is invalid for atom {atom_index}",
                       (std::uint64_t, atom_index));
  // Expected and actual alternate here, atoms first and then bonds: {6, 6, 6, 5} means that the
  // atoms agree and the rings cover 5 bonds where the topology has 6.
  TARVEX_ERROR_VARIANT(
      PreparedRingLength,
      "prepared ring dimensions atoms={actual_atoms}, bonds={actual_bonds} do not match topology "
      "atoms={expected_atoms}, bonds={expected_bonds}",
      (std::uint64_t, expected_atoms), (std::uint64_t, actual_atoms),
      (std::uint64_t, expected_bonds), (std::uint64_t, actual_bonds));
  // Both texts are views, so a reason put together in a temporary string would dangle once the
  // error is passed on.
  TARVEX_ERROR_VARIANT(ProtocolDebt,
                       "canonical ranking does not cover the branch {branch}: {reason}",
                       (std::string_view, branch), (std::string_view, reason));
  // A variant rather than a wrap, since the carrier atom has to travel with the inner error; the
  // inner message is printed after the colon.
  TARVEX_ERROR_VARIANT(TemplateAttachmentRemap,
                       "template attachment remap failed for carrier atom {carrier}: {source}",
                       (model::AtomId, carrier),
                       (Box<model::TemplateAttachmentOrderError>, source));
  TARVEX_ERROR_TRANSPARENT(RingFinding, Box<RingInfoError>);
  // Valence failures recur as a case in the other classes below, and those classes also wrap one
  // another. A handler that looks for them has to check the nested errors as well as the outer
  // case.
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  using Variant = std::variant<HanoiScratchTooSmall, StereoGroup, UnsignedRankOverflow,
                               InvalidPropertyKind, ComponentAtomOutOfRange, DuplicateComponentAtom,
                               AtomMaskLength, BondMaskLength, AtomSymbolLength, BondSymbolLength,
                               PreparedValenceLength, PreparedValenceInvalid, PreparedRingLength,
                               ProtocolDebt, TemplateAttachmentRemap, RingFinding, Valence>;
  TARVEX_ERROR_TYPE(CanonicalRankError);
};

// Kekulization.
class KekulizeError final : public Error {
 public:
  // The prefix marks the input topology as the culprit. The classes below that repeat this case
  // each declare a type of their own, so a handler written for one does not match another.
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  // Again expected before actual, the reverse of the printed order; the bond selection below does
  // the same.
  TARVEX_ERROR_VARIANT(
      AtomSelectionLength,
      "atom selection length {actual} does not match topology atom count {expected}",
      (std::uint64_t, expected), (std::uint64_t, actual));
  TARVEX_ERROR_VARIANT(
      BondSelectionLength,
      "bond selection length {actual} does not match topology bond count {expected}",
      (std::uint64_t, expected), (std::uint64_t, actual));
  // The count is kept beside the atom so that the message shows the limit that was broken, as in
  // candidate atom 9 outside 6 topology atoms.
  TARVEX_ERROR_VARIANT(CandidateAtomOutOfRange,
                       "candidate atom {atom} is outside {atom_count} topology atoms",
                       (model::AtomId, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(DuplicateCandidateAtom, "candidate atom {atom} occurs more than once",
                       (model::AtomId, atom));
  // Shared by several arrays of the matching state; the field text tells which one was wrong, and
  // is a view that must outlive the error.
  TARVEX_ERROR_VARIANT(MatchingStateLength,
                       "{field} length {actual} does not match expected length {expected}",
                       (std::string_view, field), (std::uint64_t, expected),
                       (std::uint64_t, actual));
  // The done list holds an atom at most once; a repeat means that the matching state itself is
  // inconsistent, not the molecule.
  TARVEX_ERROR_VARIANT(DuplicateDoneAtom, "matching state contains duplicate done atom {atom}",
                       (model::AtomId, atom));
  // Names the bond by its two end atoms, because a bond that does not exist has no BondId to
  // report.
  TARVEX_ERROR_VARIANT(MissingCandidateBond,
                       "matching state references missing bond between atoms {begin} and {end}",
                       (model::AtomId, begin), (model::AtomId, end));
  // Backtracking returns to an atom that was completed earlier, so an anchor absent from that list
  // leaves no point to return to.
  TARVEX_ERROR_VARIANT(MissingBacktrackAnchor,
                       "matching backtrack anchor {atom} is absent from the completed-atom list",
                       (model::AtomId, atom));
  // Each question is either in a subset or not, so n questions have 2^n subsets. Forty questions
  // would need 2^40 counter values, far more than a 32-bit counter can tell apart.
  TARVEX_ERROR_VARIANT(
      QuestionSubsetOverflow,
      "cannot enumerate {questions} dummy-atom questions with the source {bit_width}-bit subset "
      "counter",
      (std::uint64_t, questions), (std::uint32_t, bit_width));
  // Kept apart from NotKekulizable below: this names one offending atom, and the cause is ring
  // membership rather than a failed search for double bonds.
  TARVEX_ERROR_VARIANT(AromaticAtomOutsideRing, "aromatic atom {atom} is not in a ring",
                       (model::AtomId, atom));
  // The atoms are held in an owned vector, so the list stays valid after the working state of the
  // search is gone.
  TARVEX_ERROR_VARIANT(NotKekulizable,
                       "could not kekulize molecule; remaining atoms: {problem_atoms}",
                       (std::vector<model::AtomId>, problem_atoms));
  // Kekulization may move bond orders around but has to leave each atom's total valence as it was.
  // A change from 4 to 5 on an atom is reported here with both values.
  TARVEX_ERROR_VARIANT(
      PostconditionValenceMismatch,
      "kekulization changed total valence for atom {atom} from {before} to {after}",
      (model::AtomId, atom), (std::int32_t, before), (std::int32_t, after));
  // Typed with BondId, so an atom id cannot be stored by mistake; the detail is a view.
  TARVEX_ERROR_VARIANT(UnsupportedQueryState, "unsupported query state on bond {bond}: {detail}",
                       (model::BondId, bond), (std::string_view, detail));
  TARVEX_ERROR_TRANSPARENT(InvalidQueryState, Box<model::QueryStateError>);
  // The atom is declared first although the message prints the field first. The types differ, so
  // the two cannot be swapped silently.
  TARVEX_ERROR_VARIANT(IntegerOverflow, "integer overflow while computing {field} for atom {atom}",
                       (model::AtomId, atom), (std::string_view, field));
  TARVEX_ERROR_TRANSPARENT(RingFinding, Box<RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  // Ranking failures met during kekulization arrive boxed here, with their own cases intact
  // inside.
  TARVEX_ERROR_TRANSPARENT(CanonicalRank, Box<CanonicalRankError>);
  using Variant =
      std::variant<InvalidTopology, AtomSelectionLength, BondSelectionLength,
                   CandidateAtomOutOfRange, DuplicateCandidateAtom, MatchingStateLength,
                   DuplicateDoneAtom, MissingCandidateBond, MissingBacktrackAnchor,
                   QuestionSubsetOverflow, AromaticAtomOutsideRing, NotKekulizable,
                   PostconditionValenceMismatch, UnsupportedQueryState, InvalidQueryState,
                   IntegerOverflow, RingFinding, Valence, CanonicalRank>;
  TARVEX_ERROR_TYPE(KekulizeError);
};

// The steps that kekulize and then recompute valences.
class KekulizeValenceError final : public Error {
 public:
  // The outer case tells the step that failed. KekulizeError has a Valence case too, so a valence
  // failure within kekulization comes out as Kekulize, and one from the later recomputation as
  // Valence.
  TARVEX_ERROR_TRANSPARENT(Kekulize, Box<KekulizeError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  using Variant = std::variant<Kekulize, Valence>;
  TARVEX_ERROR_TYPE(KekulizeValenceError);
};

// Aromaticity perception.
class AromaticityError final : public Error {
 public:
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(InvalidQueryState, Box<model::QueryStateError>);
  // Differs from a size mismatch: the rings were not set up at all, so there are no counts to
  // show.
  TARVEX_ERROR_VARIANT(RingInfoNotInitialized, "ring information is not initialized");
  // Unlike PreparedRingLength above, both ring counts come first and both topology counts after
  // them: {6, 6, 7, 7} is a table made for 6 atoms and 6 bonds against a topology of 7 and 7.
  TARVEX_ERROR_VARIANT(
      RingInfoDimensionMismatch,
      "ring information dimensions ({ring_atom_count} atoms, {ring_bond_count} bonds) do not match "
      "topology ({topology_atom_count} atoms, {topology_bond_count} bonds)",
      (std::uint64_t, ring_atom_count), (std::uint64_t, ring_bond_count),
      (std::uint64_t, topology_atom_count), (std::uint64_t, topology_bond_count));
  // Each ring has one row in the atom table and one in the bond table, so the row counts must
  // agree before rings can be read in pairs.
  TARVEX_ERROR_VARIANT(
      RingTableLengthMismatch,
      "ring atom/bond table length mismatch: {atom_rows} atom rows and {bond_rows} bond rows",
      (std::uint64_t, atom_rows), (std::uint64_t, bond_rows));
  // A closed ring has as many bonds as atoms, 6 and 6 for benzene. A row with 6 atoms and 5 bonds
  // is rejected here even when the tables have equally many rows.
  TARVEX_ERROR_VARIANT(
      RingRowLengthMismatch,
      "ring {ring_index} atom/bond length mismatch: {atom_count} atoms and {bond_count} bonds",
      (std::uint64_t, ring_index), (std::uint64_t, atom_count), (std::uint64_t, bond_count));
  // Tells which ring holds the bad reference, which the plain AtomOutOfRange alias below is not
  // named for.
  TARVEX_ERROR_VARIANT(
      RingAtomOutOfRange,
      "ring {ring_index} references atom {atom}, outside {atom_count} topology atoms",
      (std::uint64_t, ring_index), (model::AtomId, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(
      RingBondOutOfRange,
      "ring {ring_index} references bond {bond}, outside {bond_count} topology bonds",
      (std::uint64_t, ring_index), (model::BondId, bond), (std::uint64_t, bond_count));
  using AtomOutOfRange = kinds::AtomOutOfRange;
  using BondOutOfRange = kinds::BondOutOfRange;
  using ValenceAssignmentLength = kinds::ValenceAssignmentLength;
  using InvalidValenceRow = kinds::InvalidValenceRow;
  // Two atoms that should be ring neighbours have no bond between them, so the pair stands in for
  // the bond id.
  TARVEX_ERROR_VARIANT(ExpectedRingBondNotFound,
                       "expected ring bond not found between atom {begin} and atom {end}",
                       (model::AtomId, begin), (model::AtomId, end));
  TARVEX_ERROR_VARIANT(UnsupportedModel, "unsupported aromaticity model {model}: {detail}",
                       (AromaticityModel, model), (std::string_view, detail));
  TARVEX_ERROR_VARIANT(UnsupportedState, "unsupported aromaticity state at {field}: {detail}",
                       (std::string_view, field), (std::string_view, detail));
  // Has no atom, unlike KekulizeError's case of the same name, so the field text is the only clue
  // to the place.
  TARVEX_ERROR_VARIANT(IntegerOverflow, "integer overflow while computing {field}",
                       (std::string_view, field));
  // Perception may change flags and bond orders but not the number of atoms or bonds; all four
  // counts are kept so that the message shows which changed.
  TARVEX_ERROR_VARIANT(
      UnexpectedTopologyShape,
      "aromaticity changed topology shape from {input_atoms} atoms/{input_bonds} bonds to "
      "{output_atoms} atoms/{output_bonds} bonds",
      (std::uint64_t, input_atoms), (std::uint64_t, input_bonds), (std::uint64_t, output_atoms),
      (std::uint64_t, output_bonds));
  // Equal counts do not prove that the rows kept their order. If row 2 held atom 2 and now holds
  // atom 5, the shape check passes and this case reports it.
  TARVEX_ERROR_VARIANT(AtomIdentityChanged,
                       "aromaticity changed atom identity at row {row} from {expected} to {actual}",
                       (std::uint64_t, row), (model::AtomId, expected), (model::AtomId, actual));
  TARVEX_ERROR_VARIANT(BondIdentityChanged,
                       "aromaticity changed bond identity at row {row} from {expected} to {actual}",
                       (std::uint64_t, row), (model::BondId, expected), (model::BondId, actual));
  // The returned count is stored in 64 bits, so a number above the maximum is reported exactly
  // instead of being cut down.
  TARVEX_ERROR_VARIANT(AromaticRingCountOutOfRange,
                       "aromaticity model {model} returned {actual} aromatic rings; maximum source "
                       "count is {maximum}",
                       (AromaticityModel, model), (std::uint64_t, actual),
                       (std::uint64_t, maximum));
  TARVEX_ERROR_TRANSPARENT(RingFinding, Box<RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  // Completes a chain: an aromaticity error can hold a kekulization error, which can hold a
  // ranking error.
  TARVEX_ERROR_TRANSPARENT(Kekulize, Box<KekulizeError>);
  using Variant =
      std::variant<InvalidTopology, InvalidQueryState, RingInfoNotInitialized,
                   RingInfoDimensionMismatch, RingTableLengthMismatch, RingRowLengthMismatch,
                   RingAtomOutOfRange, RingBondOutOfRange, AtomOutOfRange, BondOutOfRange,
                   ValenceAssignmentLength, InvalidValenceRow, ExpectedRingBondNotFound,
                   UnsupportedModel, UnsupportedState, IntegerOverflow, UnexpectedTopologyShape,
                   AtomIdentityChanged, BondIdentityChanged, AromaticRingCountOutOfRange,
                   RingFinding, Valence, Kekulize>;
  TARVEX_ERROR_TYPE(AromaticityError);
};

// Preparing canonical ranking inputs.
class ValenceRankError final : public Error {
 public:
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  // Stays separate from Valence, so that a caller can tell a failed ranking from a failed valence
  // computation.
  TARVEX_ERROR_TRANSPARENT(CanonicalRank, Box<CanonicalRankError>);
  using Variant = std::variant<InvalidTopology, Valence, CanonicalRank>;
  TARVEX_ERROR_TYPE(ValenceRankError);
};

// Conjugation perception; pi electrons are counted with the aromaticity rules.
class ConjugationError final : public Error {
 public:
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid topology: {0}", Box<model::TopologyError>);
  using ValenceAssignmentLength = kinds::ValenceAssignmentLength;
  using InvalidValenceRow = kinds::InvalidValenceRow;
  using AtomOutOfRange = kinds::AtomOutOfRange;
  using BondOutOfRange = kinds::BondOutOfRange;
  // The aliases above are the very types AromaticityError uses, so one handler serves both
  // classes. This case is declared anew, and despite its identical text it is a different type.
  TARVEX_ERROR_VARIANT(IntegerOverflow, "integer overflow while computing {field}",
                       (std::string_view, field));
  // The same kind of failure, an atom out of range for instance, can therefore appear directly in
  // this class or nested one level down.
  TARVEX_ERROR_TRANSPARENT(Aromaticity, Box<AromaticityError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  using Variant =
      std::variant<InvalidTopology, ValenceAssignmentLength, InvalidValenceRow, AtomOutOfRange,
                   BondOutOfRange, IntegerOverflow, Aromaticity, Valence>;
  TARVEX_ERROR_TYPE(ConjugationError);
};

}  // namespace tarvex::errors
