// The errors of the SMILES library: reading and writing SMILES and
// CX-SMILES (`SmilesCodecError`), fragment SMILES writing
// (`FragmentSmilesError`, which wraps a codec error whole) and the stereo
// completion that runs on a detached copy of a freshly read molecule
// (`DetachedPreparationError`).
//
// Indices, counts and byte offsets are printed as decimal numbers; no message
// ends in a line feed.
#pragma once

#include <cstdint>
#include <string>

#include "errors/error_type.hpp"
#include "errors/hydrogen_errors.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"
#include "model/property_text.hpp"

namespace tarvex::smiles {

using errors::AnyError;
using errors::Box;

// The stereo completion of a freshly read molecule (run on the reader's
// detached copy).
class DetachedPreparationError final : public Error {
 public:
  // "property key must not be empty" or the wrong kind of the computed list.
  TARVEX_ERROR_TRANSPARENT(Properties, Box<model::PropertyStoreError>);
  // Carries the conformer's ID, not its position in a list, so `id` may be larger than the number
  // of conformers.
  TARVEX_ERROR_VARIANT(SelectedConformerMissing,
                       "source-selected conformer ID {id} was lost during detached transformation",
                       (std::uint64_t, id));
  // `field` is "explicit_valence" or "implicit_hydrogens".
  TARVEX_ERROR_VARIANT(ValenceRows,
                       "prepared valence field {field} has {actual} rows; expected {expected}",
                       (std::string, field), (std::uint64_t, actual), (std::uint64_t, expected));
  // `dimension` is "atom" or "bond".
  TARVEX_ERROR_VARIANT(
      RingRows, "prepared ring {dimension} membership has {actual} rows; expected {expected}",
      (std::string, dimension), (std::uint64_t, actual), (std::uint64_t, expected));
  // Transparent variants have no text of their own, unlike the row-count variants above, so a
  // reader of the message sees only what the boxed error says and must test the variant to learn
  // which step failed.
  TARVEX_ERROR_TRANSPARENT(Coordinates, Box<model::CoordinateBlockError>);
  // The bond-stereo input check of double-bond directions.
  TARVEX_ERROR_TRANSPARENT(Directions, AnyError);
  // `Assignment`, `Rings` and `Valence` each box a different concrete type, so a handler can still
  // inspect the lower-layer error, which the type-erased `Directions` does not offer directly.
  TARVEX_ERROR_TRANSPARENT(Assignment, Box<errors::StereoError>);
  TARVEX_ERROR_TRANSPARENT(Rings, Box<errors::RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  using Variant = std::variant<Properties, SelectedConformerMissing, ValenceRows, RingRows,
                               Coordinates, Directions, Assignment, Rings, Valence>;
  // The alias above must name each variant struct, since a std::variant holds only its listed
  // alternatives; a struct declared but left out of the list could not be stored in this error.
  TARVEX_ERROR_TYPE(DetachedPreparationError);
};

// Every failure of reading and writing SMILES and CX-SMILES. Variants whose
// field is a message or a text carry text composed by the raising step; the
// others carry the lower-layer error itself. Lower-layer errors whose own
// type belongs to a layer still being built travel as AnyError.
class SmilesCodecError final : public Error {
 public:
  // "Duplicate atom in StereoGroup" / "Duplicate bond in StereoGroup".
  TARVEX_ERROR_TRANSPARENT(StereoGroup, Box<model::StereoGroupMemberError>);
  // Wrapped variants put a stage prefix before `{0}`, the payload, so the same lower-layer error
  // reads differently according to the stage that met it.
  TARVEX_ERROR_WRAP(TopologyEdit, "detached writer topology edit failed: {0}",
                    Box<model::TopologyEditError>);
  TARVEX_ERROR_VARIANT(CxLinkAtomOutOfRange,
                       "CX link-node atom {atom} is outside {atom_count} source atoms",
                       (std::uint64_t, atom), (std::uint64_t, atom_count));
  // `index` is a position in the link-node order list, not an atom index; the atom check has its
  // own variant above. With 3 entries, index 3 is already outside, as the last entry is 2.
  TARVEX_ERROR_VARIANT(CxLinkOrderOutOfRange,
                       "CX link-node order index {index} is outside {count} entries",
                       (std::uint64_t, index), (std::uint64_t, count));
  // `bond` is an index in the source molecule, not a position in the written bond order.
  TARVEX_ERROR_VARIANT(CxZeroBondOutOfRange,
                       "CX zero-bond source bond {bond} is outside {bond_count} bonds",
                       (std::uint64_t, bond), (std::uint64_t, bond_count));
  // Has the same fields as `CxZeroBondOutOfRange`; only the variant and its text tell which CX
  // section was being written.
  TARVEX_ERROR_VARIANT(CxTypedBondOutOfRange,
                       "CX typed-bond source bond {bond} is outside {bond_count} bonds",
                       (std::uint64_t, bond), (std::uint64_t, bond_count));
  TARVEX_ERROR_VARIANT(CxAtomPropertyAtomOutOfRange,
                       "CX atom-property source atom {atom} is outside {atom_count} atoms",
                       (std::uint64_t, atom), (std::uint64_t, atom_count));
  // The bound is the number of coordinate rows rather than the atom count, so an atom that exists
  // in the molecule can still be reported here when the conformer has too few rows: atom 4 with 4
  // rows, for instance.
  TARVEX_ERROR_VARIANT(CxCoordinateAtomOutOfRange,
                       "CX conformer atom {atom} is outside {row_count} coordinate rows",
                       (std::uint64_t, atom), (std::uint64_t, row_count));
  // Holds plain text, so a handler can show the broken invariant but cannot branch on its kind.
  TARVEX_ERROR_WRAP(WriterCanonicalInvariant, "source canonicalization invariant failed: {0}",
                    std::string);
  // Signed 32-bit, unsigned 64-bit and unsigned 32-bit reads fail with different payload types,
  // hence `WriterInt`, `WriterULong` and `WriterNumeric` instead of one shared variant.
  TARVEX_ERROR_WRAP(WriterInt, "source signed property read failed: {0}",
                    Box<errors::PropertyI32ReadError>);
  TARVEX_ERROR_WRAP(WriterULong, "source size_t property read failed: {0}",
                    Box<errors::PropertyU64ReadError>);
  TARVEX_ERROR_WRAP(WriterRings, "source ring preparation failed: {0}", Box<errors::RingInfoError>);
  TARVEX_ERROR_WRAP(WriterLegacyStereo, "source stereo perception failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(WriterPotentialStereo, "source potential stereo getter failed: {0}",
                    Box<errors::PotentialStereoError>);
  // Type-erased, unlike `WriterStereoOrder` below, which boxes a concrete `StereoOrderError`; the
  // two cannot be handled by one typed branch.
  TARVEX_ERROR_WRAP(WriterParserStereoOrder, "source non-tetrahedral permutation failed: {0}",
                    AnyError);
  TARVEX_ERROR_VARIANT(TraversalTooManyOpenRings,
                       "Too many rings open at once. SMILES cannot be generated.");
  // One variant serves several traversal lists, so `list` names the one that was indexed. A
  // `length` of 0 means that no index would have been valid.
  TARVEX_ERROR_VARIANT(TraversalStateIndex,
                       "source traversal {list} index {index} is outside {length} entries",
                       (std::string, list), (std::uint64_t, index), (std::uint64_t, length));
  TARVEX_ERROR_WRAP(WriterStereoOrder, "source stereo order failed: {0}",
                    Box<errors::StereoOrderError>);
  // The payload is the kind of value that was found, not an error, so nothing lies beneath this
  // variant to unwrap; `PropertyKind` further down boxes a real `PropertyValueError`.
  TARVEX_ERROR_WRAP(WriterPropertyKind, "CX property value has the wrong source type: {0}",
                    model::PropertyValueKind);
  TARVEX_ERROR_WRAP(Coordinates, "invalid CX coordinate state: {0}",
                    Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(WriterNumeric, "source unsigned property read failed: {0}",
                    Box<errors::PropertyU32ReadError>);
  // A wrapped variant has a single payload, `{0}`; this one also needs the atom, so the
  // lower-layer error becomes the named field `source`.
  TARVEX_ERROR_VARIANT(WriterRequiredProperty,
                       "CX required property read failed at atom {atom}: {source}",
                       (std::uint64_t, atom), (AnyError, source));
  TARVEX_ERROR_VARIANT(WriterPropertyList, "property listing failed on atom {atom}: {source}",
                       (std::uint64_t, atom), (AnyError, source));
  TARVEX_ERROR_WRAP(AtomProperty, "atom property operation failed: {0}", AnyError);
  // `AtomProperty` and `BondProperty` both hold an AnyError. Being separate struct types, they
  // remain distinct alternatives that can be told apart by type, which two bare AnyError
  // alternatives could not be.
  TARVEX_ERROR_WRAP(BondProperty, "bond property operation failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(MoleculeProperty, "molecule property operation failed: {0}",
                    Box<model::PropertyStoreError>);
  TARVEX_ERROR_WRAP(PropertyKind, "property value kind mismatch: {0}",
                    Box<model::PropertyValueError>);
  TARVEX_ERROR_WRAP(ParserCarrier, "parser carrier finalization failed: {0}", AnyError);
  // `token` is a whole code point while `offset` counts bytes, so after any non-ASCII input the
  // offset is larger than the number of characters before the token.
  TARVEX_ERROR_VARIANT(Unsupported, "unsupported SMILES token '{token}' at byte {offset}",
                       (char32_t, token), (std::uint64_t, offset));
  // `message` ends the printed text, so the raising step must pass it without a trailing line feed
  // to keep the rule stated at the top.
  TARVEX_ERROR_VARIANT(Syntax, "invalid SMILES syntax at byte {offset}: {message}",
                       (std::uint64_t, offset), (std::string, message));
  TARVEX_ERROR_VARIANT(Atom, "invalid atom at byte {offset}: {text}", (std::uint64_t, offset),
                       (std::string, text));
  // Has no byte offset, unlike `Unsupported`, `Syntax` and `Atom`, so a caller cannot point at a
  // place in the input from this error alone.
  TARVEX_ERROR_VARIANT(UnclosedRing, "unclosed ring index {index}", (std::uint32_t, index));
  // `Cx` stands for a malformed extension and `UnsupportedCx` for a record that is not handled;
  // keep them apart so that callers can tell bad input from a limit of the reader.
  TARVEX_ERROR_WRAP(Cx, "invalid CX extension: {0}", std::string);
  TARVEX_ERROR_WRAP(UnsupportedCx, "unsupported CX record: {0}", std::string);
  // Also the refusal of the key functions: `check_key_stereo` raises it for stereo the writer
  // cannot state, before `write_smiles` is called.
  TARVEX_ERROR_WRAP(UnsupportedWriter, "unsupported SMILES writer branch: {0}", std::string);
  // Text only, whereas `FragmentSmilesError::Rank` boxes the `CanonicalRankError` itself; the kind
  // of ranking failure can be examined there but not here.
  TARVEX_ERROR_WRAP(CanonicalRank, "canonical SMILES ranking failed: {0}", std::string);
  TARVEX_ERROR_WRAP(WriterValence, "SMILES writer valence preparation failed: {0}", std::string);
  TARVEX_ERROR_WRAP(WriterKekulize, "SMILES writer kekulization failed: {0}",
                    Box<errors::KekulizeError>);
  TARVEX_ERROR_WRAP(WriterProperty, "SMILES writer property conversion failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(WriterStereo, "SMILES writer stereochemistry preparation failed: {0}",
                    std::string);
  TARVEX_ERROR_WRAP(ParserSanitize, "SMILES sanitize stage failed: {0}",
                    Box<errors::SanitizeError>);
  TARVEX_ERROR_WRAP(ParserRemoveHydrogens, "SMILES hydrogen removal stage failed: {0}", AnyError);
  // Nests one error of this header in another, so `DetachedPreparationError` has to be declared
  // first. A lost conformer 2 reads "SMILES final stereo stage failed: source-selected conformer
  // ID 2 was lost during detached transformation".
  TARVEX_ERROR_WRAP(ParserStereo, "SMILES final stereo stage failed: {0}",
                    Box<DetachedPreparationError>);
  TARVEX_ERROR_WRAP(ParserAtropisomer, "SMILES source atropisomer stage failed: {0}",
                    Box<errors::AtropisomerError>);
  TARVEX_ERROR_WRAP(WriterStereoBond, "SMILES writer stereo-group inversion failed: {0}",
                    Box<model::BondPropertyError>);
  // Both counts are carried so that the caller can see what there was to choose from: two 2D sets
  // and one 3D set print as "(2 2D and 1 3D sets)".
  TARVEX_ERROR_VARIANT(
      AmbiguousCoordinateSelection,
      "CX coordinate selection is ambiguous ({two_d_count} 2D and {three_d_count} 3D sets)",
      (std::uint64_t, two_d_count), (std::uint64_t, three_d_count));
  TARVEX_ERROR_VARIANT(MissingCoordinateSelection,
                       "requested CX coordinate set {selection} is unavailable",
                       (std::string, selection));
  // Valid roots run from 0 to `atom_count` - 1, so for 6 atoms a root of 6 is the first one
  // refused, and for 0 atoms no root is valid.
  TARVEX_ERROR_VARIANT(WriterRootAtomOutOfRange,
                       "root atom index {atom} is out of range for {atom_count} atoms",
                       (std::uint64_t, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_WRAP(Model, "invalid detached model: {0}", std::string);
  // An empty string is found at every position of a text, so an empty key could never be used up
  // by replacing it.
  TARVEX_ERROR_VARIANT(EmptyReplacementKey, "SMILES replacement key must not be empty");
  // Replacement can run on without end when a key's text brings the key back, directly or through
  // another: A giving B and B giving A. `key` names one that is still active.
  TARVEX_ERROR_VARIANT(ReplacementCycle,
                       "SMILES replacements do not converge; cyclic key '{key}' remains active",
                       (std::string, key));
  // Reports the SGroup and the bond but no bound, unlike the range errors above.
  TARVEX_ERROR_VARIANT(CxSgroupCrossingBond,
                       "SGroup {group} crossing bond {bond} cannot index the CX bond order",
                       (std::uint64_t, group), (std::uint64_t, bond));
  // A keyboard interrupt stopped the writer before it had written every
  // component: there is no text, rather than part of one.
  TARVEX_ERROR_VARIANT(Interrupted, "SMILES writing was interrupted");
  using Variant = std::variant<
      StereoGroup, TopologyEdit, CxLinkAtomOutOfRange, CxLinkOrderOutOfRange, CxZeroBondOutOfRange,
      CxTypedBondOutOfRange, CxAtomPropertyAtomOutOfRange, CxCoordinateAtomOutOfRange,
      WriterCanonicalInvariant, WriterInt, WriterULong, WriterRings, WriterLegacyStereo,
      WriterPotentialStereo, WriterParserStereoOrder, TraversalTooManyOpenRings,
      TraversalStateIndex, WriterStereoOrder, WriterPropertyKind, Coordinates, WriterNumeric,
      WriterRequiredProperty, WriterPropertyList, AtomProperty, BondProperty, MoleculeProperty,
      PropertyKind, ParserCarrier, Unsupported, Syntax, Atom, UnclosedRing, Cx, UnsupportedCx,
      UnsupportedWriter, CanonicalRank, WriterValence, WriterKekulize, WriterProperty, WriterStereo,
      ParserSanitize, ParserRemoveHydrogens, ParserStereo, ParserAtropisomer, WriterStereoBond,
      AmbiguousCoordinateSelection, MissingCoordinateSelection, WriterRootAtomOutOfRange, Model,
      EmptyReplacementKey, ReplacementCycle, CxSgroupCrossingBond, Interrupted>;
  // The alternatives above stand in declaration order; inserting one in the middle shifts the
  // variant index of those after it, so code should test by type and not by number.
  TARVEX_ERROR_TYPE(SmilesCodecError);
};

// The name the reader and writers use for their error.
using SmilesError = SmilesCodecError;

// Fragment SMILES writing; `Writer` carries a codec error whole.
class FragmentSmilesError final : public Error {
 public:
  // The codec error has a variant with this same payload, so a duplicate group member can arrive
  // either here or nested inside `Writer`; a handler interested in it has to look in both.
  TARVEX_ERROR_TRANSPARENT(StereoGroup, Box<model::StereoGroupMemberError>);
  // An empty selection is an error here, while the key writer answers a molecule without atoms
  // with an empty string.
  TARVEX_ERROR_VARIANT(NoAtomsProvided, "no atoms provided");
  TARVEX_ERROR_VARIANT(
      RootAtomOutOfRange,
      "root atom index {atom_index} must be less than the molecule atom count {atom_count}",
      (std::uint64_t, atom_index), (std::uint64_t, atom_count));
  // Distinct from `RootAtomOutOfRange`: with 10 atoms and atoms 1, 2 and 3 selected, root 7 exists
  // but is reported here, while root 10 does not exist at all.
  TARVEX_ERROR_VARIANT(RootAtomNotSelected,
                       "root atom index {atom_index} was not found in the selected atoms",
                       (std::uint64_t, atom_index));
  // Symbols are counted against the whole molecule, not the selection: 3 symbols for 3 selected
  // atoms of a 5-atom molecule are too few. The text speaks only of a vector that is too short,
  // not of one that is too long.
  TARVEX_ERROR_VARIANT(
      AtomSymbolsTooShort,
      "atom symbol vector length {len} is less than the molecule atom count {expected}",
      (std::uint64_t, len), (std::uint64_t, expected));
  TARVEX_ERROR_VARIANT(
      BondSymbolsTooShort,
      "bond symbol vector length {len} is less than the molecule bond count {expected}",
      (std::uint64_t, len), (std::uint64_t, expected));
  TARVEX_ERROR_VARIANT(AtomOutOfRange,
                       "selected atom index {atom_index} is out of range for {atom_count} atoms",
                       (std::uint64_t, atom_index), (std::uint64_t, atom_count));
  // A molecule without bonds has `bond_count` 0, so any selected bond index is then out of range.
  TARVEX_ERROR_VARIANT(BondOutOfRange,
                       "selected bond index {bond_index} is out of range for {bond_count} bonds",
                       (std::uint64_t, bond_index), (std::uint64_t, bond_count));
  // `atom_index` may be perfectly valid here; what is refused is combining a root with several
  // fragments, for example root 0 with a `fragment_count` of 2.
  TARVEX_ERROR_VARIANT(RootAtomRequiresSingleFragment,
                       "root atom index {atom_index} requires a single-fragment molecule, found "
                       "{fragment_count} fragments",
                       (std::uint64_t, atom_index), (std::uint64_t, fragment_count));
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid fragment topology: {0}", Box<model::TopologyError>);
  // The fields are declared with `atom_count` first, but the text prints it last; follow the
  // declaration when filling them. Both row lengths are given, as either one may be the one that
  // differs.
  TARVEX_ERROR_VARIANT(ValenceAssignmentLengthMismatch,
                       "existing valence rows have lengths explicit={explicit_len}, "
                       "implicit={implicit_len}; expected {atom_count} atoms",
                       (std::uint64_t, atom_count), (std::uint64_t, explicit_len),
                       (std::uint64_t, implicit_len));
  TARVEX_ERROR_WRAP(Valence, "fragment valence preparation failed: {0}",
                    Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(Ring, "fragment ring preparation failed: {0}", Box<errors::RingInfoError>);
  TARVEX_ERROR_WRAP(Stereo, "fragment legacy stereochemistry failed: {0}",
                    Box<errors::StereoError>);
  TARVEX_ERROR_WRAP(Rank, "fragment canonical ranking failed: {0}",
                    Box<errors::CanonicalRankError>);
  // Keeps the codec error whole, so its variant can still be tested after unwrapping. An
  // interrupted writer reads "fragment SMILES emission failed: SMILES writing was interrupted".
  TARVEX_ERROR_WRAP(Writer, "fragment SMILES emission failed: {0}", Box<SmilesCodecError>);
  TARVEX_ERROR_WRAP(CipProperty, "fragment CIP property conversion failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(AtomProperty, "fragment CIP property assignment failed: {0}",
                    Box<model::PropertyStoreError>);
  // Boxes a `PropertyStoreError`, where the codec's `WriterStereoBond` boxes a `BondPropertyError`
  // for its own inversion step, so the two need separate handling.
  TARVEX_ERROR_WRAP(StereoBond, "fragment enhanced-stereo bond inversion failed: {0}",
                    Box<model::PropertyStoreError>);
  using Variant =
      std::variant<StereoGroup, NoAtomsProvided, RootAtomOutOfRange, RootAtomNotSelected,
                   AtomSymbolsTooShort, BondSymbolsTooShort, AtomOutOfRange, BondOutOfRange,
                   RootAtomRequiresSingleFragment, InvalidTopology, ValenceAssignmentLengthMismatch,
                   Valence, Ring, Stereo, Rank, Writer, CipProperty, AtomProperty, StereoBond>;
  // Here too a new variant needs both its struct and an entry in the alias above.
  TARVEX_ERROR_TYPE(FragmentSmilesError);
};

}  // namespace tarvex::smiles
