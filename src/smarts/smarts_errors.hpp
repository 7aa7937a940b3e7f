// The errors of SMARTS reading and writing.
//
// `SmartsParseError` covers every step from SMARTS text to a finished query
// graph; `CxLoweringError`, which it wraps, the application of CX extension
// records to a parsed graph. `SmartsWriteError` covers every SMARTS and
// CX-SMARTS writer. Variant names and field names are the `kind` and the
// attributes of the Python exceptions of the same names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/property_errors.hpp"
#include "errors/ring_errors.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::smarts {

using errors::AnyError;
using errors::Box;

// Applying the records of a CX block to a query graph.
class CxLoweringError final : public Error {
 public:
  // Takes no message text here, unlike the wrapping kinds below, which put a prefix before {0}.
  TARVEX_ERROR_TRANSPARENT(StereoGroup, Box<model::StereoGroupMemberError>);
  // A merge failure keeps its cause in a box, and {0} marks where that cause goes in the message.
  TARVEX_ERROR_WRAP(StereoGroupMerge, "CX stereo group merge failed: {0}",
                    Box<errors::StereoGroupTrackerError>);
  // Names one concrete cause, a failed unsigned 32-bit property read, while the bond, atom and
  // molecule property kinds below hold an AnyError.
  TARVEX_ERROR_WRAP(Numeric, "CX unsigned property read failed: {0}",
                    Box<errors::PropertyU32ReadError>);
  // An AnyError fixes no single cause type, so a handler that needs the cause must not assume a
  // particular class here.
  TARVEX_ERROR_WRAP(BondProperty, "CX bond property operation failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(AtomProperty, "CX atom property operation failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(Property, "CX property string conversion failed: {0}",
                    Box<errors::UnsupportedKind>);
  TARVEX_ERROR_WRAP(MoleculeProperty, "CX molecule property assignment failed: {0}", AnyError);
  // The index is held in 64 bits, so a number too large for 32 bits can still be reported in full.
  // Index 7 gives "CX atom index 7 is outside the query graph".
  TARVEX_ERROR_VARIANT(AtomIndex, "CX atom index {index} is outside the query graph",
                       (std::uint64_t, index));
  TARVEX_ERROR_VARIANT(BondIndex, "CX bond index {index} is outside the query graph",
                       (std::uint64_t, index));
  // Both counts have the same type, so swapped arguments would compile unnoticed: actual comes
  // first. With 3 and 5 the text says that count 3 does not match query atom count 5.
  TARVEX_ERROR_VARIANT(CoordinateCount,
                       "CX coordinate count {actual} does not match query atom count {expected}",
                       (std::uint64_t, actual), (std::uint64_t, expected));
  // Atom comes before bond here and in WedgeAtomMismatch. SmartsWriteError::BondAtomNotEndpoint
  // has the opposite order with the same types, so the compiler can't catch a mix-up.
  TARVEX_ERROR_VARIANT(BondAtomMismatch,
                       "CX coordinate bond atom {atom} is not an endpoint of bond {bond}",
                       (std::uint64_t, atom), (std::uint64_t, bond));
  TARVEX_ERROR_VARIANT(WedgeAtomMismatch, "CX wedge atom {atom} is not an endpoint of bond {bond}",
                       (std::uint64_t, atom), (std::uint64_t, bond));
  // Holds a view, not a copy, so the record text must outlive the error.
  TARVEX_ERROR_VARIANT(UnsupportedRecord, "CX record has no QueryGraph representation: {record}",
                       (std::string_view, record));
  // Owns its text, so a message built on the spot can be stored.
  TARVEX_ERROR_WRAP(InvalidGraph, "query graph is invalid after CX lowering: {0}", std::string);
  using Variant = std::variant<StereoGroup, StereoGroupMerge, Numeric, BondProperty, AtomProperty,
                               Property, MoleculeProperty, AtomIndex, BondIndex, CoordinateCount,
                               BondAtomMismatch, WedgeAtomMismatch, UnsupportedRecord,
                               InvalidGraph>;
  // Has its counterpart in a TARVEX_DEFINE_ERROR_TYPE line of smarts_errors.cpp. The Variant alias
  // just above lists the kinds of the class, so a new kind has to be added there too.
  TARVEX_ERROR_TYPE(CxLoweringError);
};

// Every failure of reading SMARTS and CX-SMARTS. Positions are byte offsets
// into the pattern as the grammar sees it (after text replacements and the
// labels of recursive patterns), counted from its first non-blank byte; inside
// a bracket atom they count from the bracket's first byte after "[".
class SmartsParseError final : public Error {
 public:
  // Shares its payload type with the StereoGroup kinds of CxLoweringError and SmartsWriteError,
  // but the three are distinct types: a handler for one does not match the others.
  TARVEX_ERROR_TRANSPARENT(StereoGroup, Box<model::StereoGroupMemberError>);
  // Has no fields, so the error can't tell which recursive pattern lacked its graph.
  TARVEX_ERROR_VARIANT(MissingRecursiveQueryGraph,
                       "recursive structure query has no owned query graph");
  // Keeps the whole lowering error as the cause, so the message gets a second prefix: "CX query
  // lowering failed: CX atom index 7 is outside the query graph".
  TARVEX_ERROR_WRAP(CxLowering, "CX query lowering failed: {0}", Box<CxLoweringError>);
  TARVEX_ERROR_WRAP(QueryGraph, "query graph carrier validation failed: {0}",
                    Box<model::QueryGraphError>);
  TARVEX_ERROR_WRAP(ParserCarrier, "parser carrier cleanup failed: {0}",
                    Box<errors::ParsedPropertyError>);
  TARVEX_ERROR_WRAP(AtomProperty, "atom property operation failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(BondProperty, "bond property operation failed: {0}", AnyError);
  TARVEX_ERROR_WRAP(MoleculeProperty, "molecule property operation failed: {0}", AnyError);
  TARVEX_ERROR_VARIANT(UnclosedBracket, "unclosed bracket at position {position}",
                       (std::uint64_t, position));
  // The byte is written as two lower-case hexadecimal digits.
  struct UnexpectedCharacter {
    static constexpr std::string_view variant_name = "UnexpectedCharacter";
    // Empty because the text comes from write_message instead of a template with placeholders.
    static constexpr std::string_view message_template = "";
    // No field of this struct is an underlying error.
    static constexpr SourceRule source_rule = SourceRule::None;
    static constexpr std::string_view source_field = "source";
    // The names must keep the order of refs(), which returns the values without their names.
    static constexpr std::array<std::string_view, 3> field_names{"position", "character",
                                                                 "context"};
    std::uint64_t position = 0;
    // Unsigned, so a byte above 127 keeps its value: 0xe9 stays 233 and splits into the digits e
    // and 9. A signed type would give a negative index into the digit table.
    std::uint8_t character = 0;
    std::string context;
    template <class = void>
    [[nodiscard]] auto refs() const {
      // Returns references into this object, so the tuple must not outlive it.
      return std::tie(position, character, context);
    }
    void write_message(std::string& out) const;
  };
  // Carries no position. unexpected_token_error picks this kind when the current token is the end
  // of the stream: the missing ")" in "C(O" gives "unexpected end of SMARTS: expected close
  // parenthesis".
  TARVEX_ERROR_WRAP(UnexpectedEnd, "unexpected end of SMARTS: {0}", std::string);
  // The detail can be a full message, so positions can nest: "invalid atom primitive at position
  // 4: unclosed bracket at position 2", where 4 belongs to the outer error and 2 to the inner one.
  TARVEX_ERROR_VARIANT(InvalidAtomPrimitive, "invalid atom primitive at position {position}: {detail}",
                       (std::uint64_t, position), (std::string, detail));
  TARVEX_ERROR_VARIANT(UnclosedParenthesis, "unclosed parenthesis at position {position}",
                       (std::uint64_t, position));
  TARVEX_ERROR_VARIANT(UnbalancedRingClosure, "unbalanced ring closure number: {ring}",
                       (std::uint32_t, ring));
  // Raised when the two uses of a ring number sit on one atom: "C11" opens and closes ring 1 on
  // atom 0. The atom is a zero-based row of the carrier.
  TARVEX_ERROR_VARIANT(SelfRingClosure,
                       "SMARTS parse error: duplicated ring closure {ring} bonds atom {atom} to "
                       "itself",
                       (std::uint32_t, ring), (std::uint64_t, atom));
  // Raised when the two ring atoms already share a bond, from the chain or from a ring closure
  // resolved earlier. In "C1C1" the chain bonds atoms 0 and 1 before ring 1 is resolved.
  // begin_atom is the atom that opened the ring.
  TARVEX_ERROR_VARIANT(DuplicateRingBond,
                       "SMARTS parse error: ring closure {ring} duplicates bond between atom "
                       "{begin_atom} and atom {end_atom}",
                       (std::uint32_t, ring), (std::uint64_t, begin_atom),
                       (std::uint64_t, end_atom));
  TARVEX_ERROR_WRAP(CxSmiles, "CXSMARTS parse error: {0}", std::string);
  // Takes free text. The grammar uses it for a ring number left open, for a bond expression past
  // the nesting limit and for failed internal checks on ring bonds, none of which carry a
  // position.
  TARVEX_ERROR_WRAP(Parse, "SMARTS parse error: {0}", std::string);
  // Holds a view, so pass a string literal or other text that outlives the error.
  TARVEX_ERROR_VARIANT(UnsupportedFeature, "unsupported SMARTS feature: {feature}",
                       (std::string_view, feature));
  // Has a field of its own beside the cause, so the text names {source} where the wrapping kinds
  // use {0}.
  TARVEX_ERROR_VARIANT(TemplateAttachmentRemap,
                       "template attachment remap failed for carrier atom {carrier}: {source}",
                       (std::uint64_t, carrier), (Box<model::TemplateAttachmentOrderError>, source));
  using Variant =
      std::variant<StereoGroup, MissingRecursiveQueryGraph, CxLowering, QueryGraph, ParserCarrier,
                   AtomProperty, BondProperty, MoleculeProperty, UnclosedBracket,
                   UnexpectedCharacter, UnexpectedEnd, InvalidAtomPrimitive, UnclosedParenthesis,
                   UnbalancedRingClosure, SelfRingClosure, DuplicateRingBond, CxSmiles, Parse,
                   UnsupportedFeature, TemplateAttachmentRemap>;
  TARVEX_ERROR_TYPE(SmartsParseError);
};

// An InvalidAtomPrimitive at `position` whose detail is the message of
// `inner`: how a failure inside a recursive pattern is reported at its "$".
SmartsParseError invalid_primitive_from_error(std::uint64_t position, const SmartsParseError& inner);

// The preparation of a graph for a SMARTS traversal.
class SmartsTraversalError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Valence, "SMARTS traversal valence preparation: {0}",
                    Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(Stereo, "SMARTS traversal stereo preparation: {0}", AnyError);
  TARVEX_ERROR_TRANSPARENT(Traversal, Box<smiles::SmilesCodecError>);
  using Variant = std::variant<Valence, Stereo, Traversal>;
  TARVEX_ERROR_TYPE(SmartsTraversalError);
};

// Every failure of the SMARTS and CX-SMARTS writers.
class SmartsWriteError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(StereoGroup, Box<model::StereoGroupMemberError>);
  // A preparation error gets two prefixes: a valence failure reads "source SMARTS traversal
  // preparation failed: SMARTS traversal valence preparation: " followed by its cause.
  TARVEX_ERROR_WRAP(Traversal, "source SMARTS traversal preparation failed: {0}",
                    Box<SmartsTraversalError>);
  TARVEX_ERROR_WRAP(CxCoordinates, "source CX coordinate selection failed: {0}",
                    Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(CxRingInfo, "CX source RingInfo: {0}", Box<errors::RingInfoError>);
  TARVEX_ERROR_VARIANT(CxRingAtomOrderIndex, "CX ring atomOrder index {index} is outside {count} items",
                       (std::uint64_t, index), (std::uint64_t, count));
  TARVEX_ERROR_VARIANT(CxRingStereoReferenceMissing,
                       "CX ring bond {bond} has no source stereo atoms for side {side}",
                       (std::uint64_t, bond), (std::uint64_t, side));
  TARVEX_ERROR_WRAP(CxWedge, "CX bond wedge: {0}", AnyError);
  TARVEX_ERROR_VARIANT(CxBondConfigAtropMissingCarriers,
                       "Internal error - should not occur (atrop bond {bond})",
                       (std::uint64_t, bond));
  TARVEX_ERROR_WRAP(CxAtomPropertyOutput, "query CX atom-property output: {0}",
                    Box<smiles::SmilesCodecError>);
  TARVEX_ERROR_VARIANT(CxMissingConformer, "No conformations available on the molecule");
  TARVEX_ERROR_WRAP(CxCoordinateSource, "query CX source conformer order: {0}",
                    Box<model::CoordinateBlockError>);
  TARVEX_ERROR_WRAP(CxCoordinateOutput, "query CX coordinate output: {0}",
                    Box<smiles::SmilesCodecError>);
  TARVEX_ERROR_VARIANT(CxSourceBondOutOfRange, "CX source bond {bond} is outside order of length {bond_count}",
                       (std::uint64_t, bond), (std::uint64_t, bond_count));
  TARVEX_ERROR_VARIANT(CxMoleculePropertyUInt, "CX molecule property {property}: {source}",
                       (std::string_view, property), (Box<errors::PropertyU32ReadError>, source));
  // actual is a typed kind, while expected is only text naming the wanted type, held as a view
  // that must stay valid.
  TARVEX_ERROR_VARIANT(CxSgroupVectorCast,
                       "SGroup {group:?} property {property}: bad_any_cast from {actual} to "
                       "{expected}",
                       (model::SubstanceGroupId, group), (std::string_view, property),
                       (model::PropertyValueKind, actual), (std::string_view, expected));
  TARVEX_ERROR_VARIANT(CxSgroupPropertyWrite, "SGroup {group:?} property {property} write: {source}",
                       (model::SubstanceGroupId, group), (std::string_view, property),
                       (Box<model::PropertyStoreError>, source));
  TARVEX_ERROR_WRAP(CxStereoGroup, "CX source stereo-group collection: {0}", AnyError);
  TARVEX_ERROR_VARIANT(CxSourceAtomOutOfRange,
                       "CX source atom {atom} is outside reverse order of length {atom_count}",
                       (std::uint64_t, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_WRAP(MoleculePropertyWrite, "SMARTS source molecule property write: {0}",
                    Box<model::PropertyStoreError>);
  // count needs 64 bits because the value it reports is too big for a 32-bit unsigned int:
  // 4294967296 is the first such count.
  TARVEX_ERROR_VARIANT(SourceAtomCount, "SMARTS source atom count {count} exceeds unsigned int",
                       (std::uint64_t, count));
  TARVEX_ERROR_VARIANT(AtomPropertyWrite, "atom {atom} source property write: {source}",
                       (std::uint64_t, atom), (Box<model::PropertyStoreError>, source));
  TARVEX_ERROR_WRAP(CanonicalTraversal, "SMARTS canonical traversal: {0}",
                    Box<smiles::SmilesCodecError>);
  // Has the same message text as UnsupportedBondQuery further down, so only the kind tells them
  // apart. This one holds a view, and that one owns its text.
  TARVEX_ERROR_VARIANT(UnwritableBondQuery, "Can't write smarts for this query bond type: {description}",
                       (std::string_view, description));
  // The limit is the signed range, 2147483647 for a 32-bit int, about half that of
  // SourceBondBeginIndex, which allows up to 4294967295.
  TARVEX_ERROR_VARIANT(SourceAtomToLeftIndex, "atomToLeftIdx {index} exceeds source signed int",
                       (std::uint64_t, index));
  TARVEX_ERROR_VARIANT(SourceBondBeginIndex, "bond begin index {index} exceeds source unsigned int",
                       (std::uint64_t, index));
  // The failed read is a signed one, so the cause type differs from that of unsigned reads such as
  // CxAtomPropertyUInt.
  TARVEX_ERROR_VARIANT(AtomMapInt, "atom {atom} property molAtomMapNumber: {source}",
                       (std::uint64_t, atom), (Box<errors::PropertyI32ReadError>, source));
  // Signed, so a negative number can be reported as it is.
  TARVEX_ERROR_VARIANT(AtomTypeAtomicNumber, "Atomic number not found: {atomic_number}",
                       (std::int32_t, atomic_number));
  // The magnitude of -2147483648 is 2147483648, one more than a 32-bit int can hold, so taking abs
  // of it has no defined result.
  TARVEX_ERROR_VARIANT(ChargeMagnitudeOverflow,
                       "source abs(INT_MIN) is undefined for formal-charge query {value}",
                       (std::int32_t, value));
  TARVEX_ERROR_WRAP(PropertyValue, "CX property value has the wrong source type: {0}",
                    Box<model::PropertyValueError>);
  TARVEX_ERROR_VARIANT(CxRequiredProperty, "CX required property read failed at atom {atom:?}: {source}",
                       (model::AtomId, atom), (Box<errors::PropertyLookupError>, source));
  TARVEX_ERROR_VARIANT(CxPropertyList, "property listing failed on atom {atom}: {source}",
                       (std::uint64_t, atom), (Box<model::PropertyValueError>, source));
  // The fields run expected, then actual, but the text names actual first: {5, 3} reads "received
  // 3 coordinate selectors for 5 CX templates".
  TARVEX_ERROR_VARIANT(CxCoordinateSelectionArity,
                       "received {actual} coordinate selectors for {expected} CX templates",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  // The field is spelled template_ because template is a C++ keyword, while the placeholder in the
  // text stays {template}. The kinds below that name a template do the same.
  TARVEX_ERROR_VARIANT(CxMissingOutputOrder,
                       "template {template} does not have the source SMARTS output-order "
                       "properties",
                       (std::uint64_t, template_));
  TARVEX_ERROR_VARIANT(CxOutputOrderPropertyType,
                       "template {template} property {property}: bad_any_cast reading string as "
                       "source unsigned output-order vector",
                       (std::uint64_t, template_), (std::string_view, property));
  TARVEX_ERROR_VARIANT(CxAtomPropertyKind,
                       "template {template}, atom {atom}, property {property}: invalid kind {kind}",
                       (std::uint64_t, template_), (std::uint64_t, atom),
                       (std::string_view, property), (model::PropertyValueKind, kind));
  // Differs from CxAtomPropertyInt below in two ways: it names the template, and the failed read
  // is unsigned.
  TARVEX_ERROR_VARIANT(CxAtomPropertyUInt,
                       "template {template}, atom {atom}, property {property}: {source}",
                       (std::uint64_t, template_), (std::uint64_t, atom),
                       (std::string_view, property), (Box<errors::PropertyU32ReadError>, source));
  TARVEX_ERROR_VARIANT(CxAtomPropertyWrite,
                       "template {template}, atom {atom}, property {property} write: {source}",
                       (std::uint64_t, template_), (std::uint64_t, atom),
                       (std::string_view, property), (Box<model::PropertyStoreError>, source));
  TARVEX_ERROR_VARIANT(CxCoordinateStorage, "template {template} source conformer update: {source}",
                       (std::uint64_t, template_), (Box<model::CoordinateBlockError>, source));
  TARVEX_ERROR_VARIANT(CxCoordinateSelection, "template {template} coordinate selection: {source}",
                       (std::uint64_t, template_), (Box<smiles::SmilesCodecError>, source));
  TARVEX_ERROR_WRAP(CxComposition, "query CX composition: {0}", Box<model::QueryGraphError>);
  TARVEX_ERROR_VARIANT(CxOutputOrder, "template {template} {kind} output-order row {row} exceeds {count} rows",
                       (std::uint64_t, template_), (std::string_view, kind), (std::uint64_t, row),
                       (std::uint64_t, count));
  TARVEX_ERROR_VARIANT(CxRowCount, "CX {kind} row count {count} exceeds source unsigned int",
                       (std::string_view, kind), (std::uint64_t, count));
  TARVEX_ERROR_VARIANT(CxBondPropertyUInt, "bond {bond} property {property}: {source}",
                       (std::uint64_t, bond), (std::string_view, property),
                       (Box<errors::PropertyU32ReadError>, source));
  // Covers bonds only, although the name is general; atoms in a template have CxAtomPropertyKind.
  TARVEX_ERROR_VARIANT(InvalidPropertyKind, "bond {bond} property {property} has invalid kind {kind}",
                       (std::uint64_t, bond), (std::string_view, property),
                       (model::PropertyValueKind, kind));
  TARVEX_ERROR_VARIANT(CxAtomPropertyInt, "atom {atom} property {property}: {source}",
                       (std::uint64_t, atom), (std::string_view, property),
                       (Box<errors::PropertyI32ReadError>, source));
  TARVEX_ERROR_VARIANT(CxSgroupPropertyUInt, "SGroup {group:?} property {property}: {source}",
                       (model::SubstanceGroupId, group), (std::string_view, property),
                       (Box<errors::PropertyU32ReadError>, source));
  TARVEX_ERROR_WRAP(Property, "SMARTS property string conversion failed: {0}",
                    Box<errors::UnsupportedKind>);
  TARVEX_ERROR_WRAP(Valence, "SMARTS writer periodic-table lookup failed: {0}",
                    Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(InvalidGraph, "query graph is invalid: {0}", std::string);
  TARVEX_ERROR_VARIANT(QueryGraphTraversalUnsupported,
                       "SMARTS writer query-graph traversal is not available for this graph: "
                       "{detail}",
                       (std::string, detail));
  // In SMARTS "&" binds tighter than "," and ";" binds looser, and there are no parentheses for
  // grouping. An AND inside an OR needs "&", and an AND over an OR needs ";". The tree ((a OR b)
  // AND c) OR d needs both for the same AND, so it can't be written in that shape.
  TARVEX_ERROR_VARIANT(OrAboveAndBelowAnd,
                       "This is a non-smartable query - OR above and below AND in the binary tree");
  TARVEX_ERROR_VARIANT(UnknownCombination, "Don't know how to combine using {description}",
                       (std::string, description));
  TARVEX_ERROR_VARIANT(MissingRecursiveQueryMolecule, "recursive SMARTS query has no query molecule");
  TARVEX_ERROR_VARIANT(SourceBondDirection, "Can't write smarts for this bond dir type: {direction}",
                       (model::BondDirection, direction));
  // `predicate` holds the leaf's record form.
  TARVEX_ERROR_VARIANT(UnsupportedBondQuery, "Can't write smarts for this query bond type: {predicate}",
                       (std::string, predicate));
  TARVEX_ERROR_VARIANT(UnsupportedAtomQuery, "Can't write smarts for this query atom type: {predicate}",
                       (std::string, predicate));
  // A composite with fewer than two children has nothing for its operator to join.
  TARVEX_ERROR_VARIANT(CompositeChildCount,
                       "SMARTS {kind} composite query requires at least two children",
                       (std::string_view, kind));
  // SMARTS has no exclusive-or operator, so such a composite has no direct spelling.
  TARVEX_ERROR_VARIANT(XorComposite, "SMARTS writer does not support XOR query composites");
  TARVEX_ERROR_VARIANT(QueryGraphCxExtensionsUnsupported,
                       "CXSMARTS extensions for QueryGraph are not yet supported: {detail}",
                       (std::string, detail));
  TARVEX_ERROR_VARIANT(RootedAtomOutOfRange, "rooted atom index {atom} is out of range",
                       (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT(EmptyAtomSelection, "SMARTS fragment requires at least one atom");
  // The text speaks of an explicit selection, so passing an empty set of bonds is a different case
  // from passing no selection.
  TARVEX_ERROR_VARIANT(EmptyBondSelection,
                       "an explicit SMARTS fragment bond selection cannot be empty");
  TARVEX_ERROR_VARIANT(FragmentAtomOutOfRange, "SMARTS fragment atom index {atom} is out of range",
                       (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT(FragmentBondOutOfRange, "SMARTS fragment bond index {bond} is out of range",
                       (std::uint64_t, bond));
  // Bond comes first in the fields although the text names the atom first: {2, 7} reads "atom 7 is
  // not an endpoint of bond 2".
  TARVEX_ERROR_VARIANT(BondAtomNotEndpoint, "atom {atom} is not an endpoint of bond {bond}",
                       (std::uint64_t, bond), (std::uint64_t, atom));
  using Variant = std::variant<
      StereoGroup, Traversal, CxCoordinates, CxRingInfo, CxRingAtomOrderIndex,
      CxRingStereoReferenceMissing, CxWedge, CxBondConfigAtropMissingCarriers,
      CxAtomPropertyOutput, CxMissingConformer, CxCoordinateSource, CxCoordinateOutput,
      CxSourceBondOutOfRange, CxMoleculePropertyUInt, CxSgroupVectorCast, CxSgroupPropertyWrite,
      CxStereoGroup, CxSourceAtomOutOfRange, MoleculePropertyWrite, SourceAtomCount,
      AtomPropertyWrite, CanonicalTraversal, UnwritableBondQuery, SourceAtomToLeftIndex,
      SourceBondBeginIndex, AtomMapInt, AtomTypeAtomicNumber, ChargeMagnitudeOverflow,
      PropertyValue, CxRequiredProperty, CxPropertyList, CxCoordinateSelectionArity,
      CxMissingOutputOrder, CxOutputOrderPropertyType, CxAtomPropertyKind, CxAtomPropertyUInt,
      CxAtomPropertyWrite, CxCoordinateStorage, CxCoordinateSelection, CxComposition,
      CxOutputOrder, CxRowCount, CxBondPropertyUInt, InvalidPropertyKind, CxAtomPropertyInt,
      CxSgroupPropertyUInt, Property, Valence, InvalidGraph, QueryGraphTraversalUnsupported,
      OrAboveAndBelowAnd, UnknownCombination, MissingRecursiveQueryMolecule, SourceBondDirection,
      UnsupportedBondQuery, UnsupportedAtomQuery, CompositeChildCount, XorComposite,
      QueryGraphCxExtensionsUnsupported, RootedAtomOutOfRange, EmptyAtomSelection,
      EmptyBondSelection, FragmentAtomOutOfRange, FragmentBondOutOfRange, BondAtomNotEndpoint>;
  // Variant lists the kinds in the order of their declarations; a new kind belongs in both places.
  TARVEX_ERROR_TYPE(SmartsWriteError);
};

}  // namespace tarvex::smarts
