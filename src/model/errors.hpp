// The molecule model's error types.
//
// Each type is a std::variant of small structs, one per error kind, wrapped in
// a class implementing tarvex::Error (declared with the machinery of
// "base/error_type.hpp"): the message is the kind's text, the debug form
// prints the kind's name with its fields, and wrapping kinds return the
// wrapped error as their source. Errors are plain values that hold no
// reference to the rows they describe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "base/error_type.hpp"
#include "model/enums.hpp"
#include "model/ids.hpp"
#include "model/property_text.hpp"

namespace tarvex::model {

// A property value read as the wrong kind. A plain record.
class PropertyValueError final : public Error {
 public:
  // The class itself carries the two fields, with no variant of kinds around them. Other errors in
  // this header hold it as their `source`.
  TARVEX_ERROR_PLAIN_RECORD(PropertyValueError,
                            "property value has kind {actual}, expected {expected}",
                            (PropertyValueKind, expected), (PropertyValueKind, actual));

  // Both parameters have the same type, so swapped arguments still compile and turn the meaning
  // round. The wanted kind comes first and the found kind second, although the message prints them
  // the other way.
  PropertyValueError(PropertyValueKind expected_kind, PropertyValueKind actual_kind)
      : expected(expected_kind), actual(actual_kind) {}
};

// Edits of a property store.
class PropertyStoreError final : public Error {
 public:
  // There are no fields, since the key at fault is the empty one. Atom and bond property edits
  // have kinds of their own for this case, with texts that name the atom or bond.
  TARVEX_ERROR_VARIANT(EmptyKey, "property key must not be empty");
  // The "__computedProps" entry exists but is not a StringVector.
  TARVEX_ERROR_WRAP_MEMBER(ComputedListKind, "computed property list has the wrong value kind: {0}",
                           PropertyValueError, source);
  using Variant = std::variant<EmptyKey, ComputedListKind>;
  // A new kind must be added to `Variant` as well as declared above, because a std::variant holds
  // only the alternatives it lists.
  TARVEX_ERROR_TYPE(PropertyStoreError);
};

// A stereo group lists a member twice.
class StereoGroupMemberError final : public Error {
 public:
  // Carries neither the group nor the repeated atom, so a caller that wants to point at the
  // duplicate has to search the group's members itself.
  TARVEX_ERROR_VARIANT(DuplicateAtom, "Duplicate atom in StereoGroup");
  TARVEX_ERROR_VARIANT(DuplicateBond, "Duplicate bond in StereoGroup");
  using Variant = std::variant<DuplicateAtom, DuplicateBond>;
  TARVEX_ERROR_TYPE(StereoGroupMemberError);
};

// An atom's template attachment order is invalid.
class TemplateAttachmentOrderError final : public Error {
 public:
  // An order must hold at least one entry, so an order with zero entries is an error in itself.
  TARVEX_ERROR_VARIANT(Empty, "template attachment order must contain at least one entry");
  // `first_position` is the earlier entry and `duplicate_position` the later one. If entries 0 and
  // 2 both name atom 5, the message reads "template attachment entry 2 repeats target 5 from entry
  // 0".
  TARVEX_ERROR_VARIANT(DuplicateTarget,
                       "template attachment entry {duplicate_position} repeats target {target} "
                       "from entry {first_position}",
                       (std::uint64_t, first_position), (std::uint64_t, duplicate_position),
                       (AtomId, target));
  // Labels must be unique apart from targets: two entries with different targets still clash when
  // they share a label. The label is held as an owned string, so the error can outlive the row it
  // came from.
  TARVEX_ERROR_VARIANT(DuplicateLabel,
                       "template attachment entry {duplicate_position} repeats label {label} "
                       "from entry {first_position}",
                       (std::uint64_t, first_position), (std::uint64_t, duplicate_position),
                       (std::string, label));
  // Valid targets run from 0 to `atom_count` - 1; with 6 atoms, target 6 is the first one
  // rejected.
  TARVEX_ERROR_VARIANT(TargetOutOfRange,
                       "template attachment entry {position} references atom {target}, out of "
                       "range for {atom_count} atoms",
                       (std::uint64_t, position), (AtomId, target), (std::uint64_t, atom_count));
  // The bound here is the length of the row mapping, not the atom count. A target has to be a
  // valid index into the mapping before its new row can be looked up.
  TARVEX_ERROR_VARIANT(MappingTargetOutOfRange,
                       "template attachment entry {position} references atom {target}, outside "
                       "a mapping of length {mapping_len}",
                       (std::uint64_t, position), (AtomId, target), (std::uint64_t, mapping_len));
  // Differs from the out-of-range kinds: the target was a real atom, but the change drops it,
  // which leaves the entry with nothing to point to.
  TARVEX_ERROR_VARIANT(TargetRemoved,
                       "template attachment entry {position} loses referenced atom {target}",
                       (std::uint64_t, position), (AtomId, target));
  using Variant = std::variant<Empty, DuplicateTarget, DuplicateLabel, TargetOutOfRange,
                               MappingTargetOutOfRange, TargetRemoved>;
  TARVEX_ERROR_TYPE(TemplateAttachmentOrderError);
};

// A topology's rows are inconsistent.
class TopologyError final : public Error {
 public:
  // The template "{0}" passes the member error's text on with nothing added, so the message alone
  // does not tell that a topology check found it; the error's class and kind do.
  TARVEX_ERROR_WRAP_MEMBER(StereoGroup, "{0}", StereoGroupMemberError, source);
  // An atom's id must equal its row position, which is why `position` also fills the "expected"
  // place. Id 5 in row 3 reads "atom at position 3 has id 5, expected 3".
  TARVEX_ERROR_VARIANT(AtomIdMismatch,
                       "atom at position {position} has id {id}, expected {position}",
                       (std::uint64_t, position), (AtomId, id));
  // Adds the atom that carries the order, which the wrapped error does not know: its own fields
  // name entries and targets only.
  TARVEX_ERROR_VARIANT(TemplateAttachmentOrder,
                       "atom {atom} has invalid template attachment order: {source}",
                       (AtomId, atom), (TemplateAttachmentOrderError, source));
  // Bond ids double as row numbers too. Removing bond 2 out of five means that bonds 3 and 4 must
  // become 2 and 3, or the rows no longer meet this rule.
  TARVEX_ERROR_VARIANT(BondIdMismatch,
                       "bond at position {position} has id {id}, expected {position}",
                       (std::uint64_t, position), (BondId, id));
  // `endpoint` is a view that does not own its text, so it needs a string literal or other text
  // that outlives the error.
  TARVEX_ERROR_VARIANT(BondEndpointOutOfRange,
                       "invalid bond endpoint in bond {bond}: {endpoint} atom {atom} is out of "
                       "range for {atom_count} atoms",
                       (BondId, bond), (std::string_view, endpoint),  // "begin" or "end"
                       (AtomId, atom), (std::uint64_t, atom_count));
  // One atom id is enough, as both ends of the bond are the same atom.
  TARVEX_ERROR_VARIANT(SelfLoopBond, "bond {bond} is a self-loop on atom {atom}", (BondId, bond),
                       (AtomId, atom));
  // `begin` and `end` are the two stereo atoms, not the bond's own endpoints. They are reported as
  // a pair, without saying which one is at fault: with 4 atoms, the pair 1-4 fails because of 4.
  TARVEX_ERROR_VARIANT(StereoAtomOutOfRange,
                       "bond {bond} stereo atoms {begin}-{end} are out of range for {atom_count} "
                       "atoms",
                       (BondId, bond), (AtomId, begin), (AtomId, end), (std::uint64_t, atom_count));
  // Names the single reference atom at fault, where the kind above reports a pair.
  TARVEX_ERROR_VARIANT(StereoReferenceOutOfRange,
                       "bond {bond} stereo reference {atom} is out of range for {atom_count} atoms",
                       (BondId, bond), (AtomId, atom), (std::uint64_t, atom_count));
  // Belongs to the values for which `needs_stereo_atoms` is true, Cis and Trans. The value prints
  // by its member name, as in "bond 4 stereo Cis requires stereo atom references".
  TARVEX_ERROR_VARIANT(StereoAtomsRequired,
                       "bond {bond} stereo {stereo} requires stereo atom references",
                       (BondId, bond), (BondStereo, stereo));
  // The ":?" asks for the debug form, so the id is wrapped while the position stays a bare number:
  // "substance group at position 1 has id SubstanceGroupId(2), expected 1".
  TARVEX_ERROR_VARIANT(SubstanceGroupIdMismatch,
                       "substance group at position {position} has id {id:?}, expected {position}",
                       (std::uint64_t, position), (SubstanceGroupId, id));
  TARVEX_ERROR_VARIANT(SubstanceGroupAtomOutOfRange,
                       "substance group {sgroup:?} references atom {atom}, out of range for "
                       "{atom_count} atoms",
                       (SubstanceGroupId, sgroup), (AtomId, atom), (std::uint64_t, atom_count));
  // Bonds are bounded by their own count. In a chain of 6 atoms and 5 bonds, a group may name atom
  // 5 but not bond 5.
  TARVEX_ERROR_VARIANT(SubstanceGroupBondOutOfRange,
                       "substance group {sgroup:?} references bond {bond}, out of range for "
                       "{bond_count} bonds",
                       (SubstanceGroupId, sgroup), (BondId, bond), (std::uint64_t, bond_count));
  // Carries no group count, so the message can name the child and its parent but not the limit
  // that the parent exceeded.
  TARVEX_ERROR_VARIANT(SubstanceGroupParentOutOfRange,
                       "substance group {sgroup:?} has parent {parent:?} out of range",
                       (SubstanceGroupId, sgroup), (SubstanceGroupId, parent));
  // None of the fields identifies the stereo group, so a caller can learn the bad atom from this
  // error but not which group listed it.
  TARVEX_ERROR_VARIANT(StereoGroupAtomOutOfRange,
                       "stereo group references atom {atom}, out of range for {atom_count} atoms",
                       (AtomId, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(StereoGroupBondOutOfRange,
                       "stereo group references bond {bond}, out of range for {bond_count} bonds",
                       (BondId, bond), (std::uint64_t, bond_count));
  // The stored adjacency must agree with the atom and bond rows, so an edit to the rows has to
  // update it as well. This kind only says that the two differ; AtomValenceError has kinds that
  // name the atom, neighbor and bond involved.
  TARVEX_ERROR_VARIANT(AdjacencyMismatch, "adjacency does not match topology");
  using Variant =
      std::variant<StereoGroup, AtomIdMismatch, TemplateAttachmentOrder, BondIdMismatch,
                   BondEndpointOutOfRange, SelfLoopBond, StereoAtomOutOfRange,
                   StereoReferenceOutOfRange, StereoAtomsRequired, SubstanceGroupIdMismatch,
                   SubstanceGroupAtomOutOfRange, SubstanceGroupBondOutOfRange,
                   SubstanceGroupParentOutOfRange, StereoGroupAtomOutOfRange,
                   StereoGroupBondOutOfRange, AdjacencyMismatch>;
  TARVEX_ERROR_TYPE(TopologyError);
};

// A coordinate block is inconsistent. `dimension` is "2D" or "3D".
class CoordinateBlockError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(AtomIndexOverflow, "atom index overflow: {atom}", (AtomId, atom));
  // `id` is the conformer's own id, which need not be its position in the list.
  TARVEX_ERROR_VARIANT(Missing3DConformer, "3D conformer id {id} does not exist",
                       (std::uint64_t, id));
  // Raised when a new id is needed but none can follow `max_id`; reusing a lower number could
  // repeat an id that is already taken.
  TARVEX_ERROR_VARIANT(ConformerIdOverflow, "3D conformer id overflow after {max_id}",
                       (std::uint64_t, max_id));
  // A conformer needs one coordinate row for each atom. Five rows for six atoms read "2D conformer
  // 0 has 5 coordinate rows, expected 6".
  TARVEX_ERROR_VARIANT(RowCount,
                       "{dimension} conformer {conformer} has {rows} coordinate rows, expected "
                       "{atom_count}",
                       (std::string_view, dimension), (std::uint64_t, conformer),
                       (std::uint64_t, rows), (std::uint64_t, atom_count));
  // With both 2D and 3D conformers present, the two collections alone cannot tell how they were
  // interleaved in the source, so that order has to be stored beside them.
  TARVEX_ERROR_VARIANT(MissingSourceConformerOrder,
                       "mixed coordinate collections lack their source conformer order");
  // Each dimension has its own count, as equal totals can hide a mismatch: an order with one 2D
  // and two 3D entries does not fit two 2D conformers and one 3D conformer, although both add up
  // to three.
  TARVEX_ERROR_VARIANT(SourceConformerOrder,
                       "source conformer order contains {two_d} 2D and {three_d} 3D entries; "
                       "expected {expected_two_d} and {expected_three_d}",
                       (std::uint64_t, two_d), (std::uint64_t, three_d),
                       (std::uint64_t, expected_two_d), (std::uint64_t, expected_three_d));
  // The dimension is part of the report because the id alone would not tell which collection holds
  // the repeat.
  TARVEX_ERROR_VARIANT(DuplicateConformerId, "duplicate {dimension} conformer id {id}",
                       (std::string_view, dimension), (std::uint64_t, id));
  // `atom` is the coordinate row; `axis` is "x", "y" or "z".
  TARVEX_ERROR_VARIANT(NonFiniteCoordinate,
                       "{dimension} conformer {conformer} atom row {atom} has a non-finite {axis} "
                       "coordinate",
                       (std::string_view, dimension), (std::uint64_t, conformer),
                       (std::uint64_t, atom), (std::string_view, axis));
  using Variant = std::variant<AtomIndexOverflow, Missing3DConformer, ConformerIdOverflow, RowCount,
                               MissingSourceConformerOrder, SourceConformerOrder,
                               DuplicateConformerId, NonFiniteCoordinate>;
  TARVEX_ERROR_TYPE(CoordinateBlockError);
};

// The row checks of a topology applied to a query graph.
class QueryGraphError final : public Error {
 public:
  // The kinds here share many names with those of TopologyError but are separate types nested in
  // this class, so a handler written for one error's kinds does not accept the other's.
  TARVEX_ERROR_WRAP_MEMBER(StereoGroup, "{0}", StereoGroupMemberError, source);
  TARVEX_ERROR_VARIANT(AtomIdMismatch,
                       "query atom at position {position} has id {id}, expected {position}",
                       (std::uint64_t, position), (AtomId, id));
  // The wrapped text is placed after the atom, for example "query atom 2 has invalid template
  // attachment order: template attachment order must contain at least one entry".
  TARVEX_ERROR_VARIANT(TemplateAttachmentOrder,
                       "query atom {atom} has invalid template attachment order: {source}",
                       (AtomId, atom), (TemplateAttachmentOrderError, source));
  TARVEX_ERROR_VARIANT(BondIdMismatch,
                       "query bond at position {position} has id {id}, expected {position}",
                       (std::uint64_t, position), (BondId, id));
  // Less detailed than TopologyError::BondEndpointOutOfRange: it gives the bond's row, but neither
  // the end nor the atom at fault.
  TARVEX_ERROR_VARIANT(InvalidBondEndpoint, "query bond {position} has an invalid atom endpoint",
                       (std::uint64_t, position));
  // With 3 atoms, the pair 0-3 is rejected, since 2 is the last valid row.
  TARVEX_ERROR_VARIANT(StereoAtomOutOfRange,
                       "query bond {bond} has stereo atom references {begin}-{end} outside "
                       "{atom_count} atoms",
                       (BondId, bond), (AtomId, begin), (AtomId, end), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(StereoGroupAtomOutOfRange,
                       "query stereo group references atom {atom} outside {atom_count} atoms",
                       (AtomId, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(StereoGroupBondOutOfRange,
                       "query stereo group references bond {bond} outside {bond_count} bonds",
                       (BondId, bond), (std::uint64_t, bond_count));
  // `position` is used twice, as the place of the group and as the id that was expected there.
  TARVEX_ERROR_VARIANT(SubstanceGroupIdMismatch,
                       "query substance group at position {position} has id {id:?}, expected "
                       "{position}",
                       (std::uint64_t, position), (SubstanceGroupId, id));
  TARVEX_ERROR_VARIANT(SubstanceGroupAtomOutOfRange,
                       "query substance group {sgroup:?} references atom {atom}, out of range "
                       "for {atom_count} atoms",
                       (SubstanceGroupId, sgroup), (AtomId, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(SubstanceGroupBondOutOfRange,
                       "query substance group {sgroup:?} references bond {bond}, out of range "
                       "for {bond_count} bonds",
                       (SubstanceGroupId, sgroup), (BondId, bond), (std::uint64_t, bond_count));
  // Both ids print in debug form, for example "query substance group SubstanceGroupId(0) has
  // parent SubstanceGroupId(4) out of range".
  TARVEX_ERROR_VARIANT(SubstanceGroupParentOutOfRange,
                       "query substance group {sgroup:?} has parent {parent:?} out of range",
                       (SubstanceGroupId, sgroup), (SubstanceGroupId, parent));
  // TopologyError has no counterpart to this kind: the checks of a query graph also cover its
  // coordinates. The block error stays reachable as the source, with the conformer and row it
  // names.
  TARVEX_ERROR_WRAP_MEMBER(CoordinateValidation, "query graph coordinate validation failed: {0}",
                           CoordinateBlockError, source);
  TARVEX_ERROR_VARIANT(AdjacencyMismatch,
                       "query graph adjacency does not match its atom and bond rows");
  using Variant =
      std::variant<StereoGroup, AtomIdMismatch, TemplateAttachmentOrder, BondIdMismatch,
                   InvalidBondEndpoint, StereoAtomOutOfRange, StereoGroupAtomOutOfRange,
                   StereoGroupBondOutOfRange, SubstanceGroupIdMismatch,
                   SubstanceGroupAtomOutOfRange, SubstanceGroupBondOutOfRange,
                   SubstanceGroupParentOutOfRange, CoordinateValidation, AdjacencyMismatch>;
  TARVEX_ERROR_TYPE(QueryGraphError);
};

// A query atom whose atomic number is not a modelled element cannot become a
// concrete atom. A plain record.
class NonElementAtomicNumber final : public Error {
 public:
  // The number is kept raw because an Element cannot hold it: `Element::from_atomic_number` gives
  // nothing above 118, which leaves 119 to 255. Zero does not belong here, since it is the dummy
  // atom and counts as an Element.
  TARVEX_ERROR_PLAIN_RECORD(NonElementAtomicNumber,
                            "query atom {atom} has non-Element atomic number {atomic_number}",
                            (AtomId, atom), (std::uint8_t, atomic_number));

  NonElementAtomicNumber(AtomId atom_id, std::uint8_t number)
      : atom(atom_id), atomic_number(number) {}
};

// An old-to-new row mapping does not fit the rows it maps. `entity` is "atom"
// or "bond"; `direction` names the mapping direction.
class IndexMappingError final : public Error {
 public:
  // The length is an error of its own even when each entry is valid: a mapping of 5 rows for 6
  // atoms has no answer for the last atom.
  TARVEX_ERROR_VARIANT(Length,
                       "{entity} {direction} mapping has {actual} rows, expected {expected}",
                       (std::string_view, entity), (std::string_view, direction),
                       (std::uint64_t, actual), (std::uint64_t, expected));
  // `row` is the position in the mapping and `mapped` the value found there. The limit is the size
  // of the side mapped to, not the mapping's length: if row 5 refers to 4 and the target has 4
  // rows, the entry is out of range.
  TARVEX_ERROR_VARIANT(OutOfRange,
                       "{entity} {direction} mapping row {row} refers to {mapped}, outside "
                       "{target_count} rows",
                       (std::string_view, entity), (std::string_view, direction),
                       (std::uint64_t, row), (std::uint64_t, mapped),
                       (std::uint64_t, target_count));
  // The two mappings must undo each other. If old row 2 goes to new row 1, then new row 1 has to
  // lead back to old row 2; any other answer is reported with row 2 and mapped row 1.
  TARVEX_ERROR_VARIANT(InverseMismatch,
                       "{entity} mappings disagree for {direction} row {row} and mapped row "
                       "{mapped}",
                       (std::string_view, entity), (std::string_view, direction),
                       (std::uint64_t, row), (std::uint64_t, mapped));
  using Variant = std::variant<Length, OutOfRange, InverseMismatch>;
  TARVEX_ERROR_TYPE(IndexMappingError);
};

// A query state does not line up with the concrete topology it belongs to.
class QueryStateError final : public Error {
 public:
  using Endpoints = std::pair<model::AtomId, model::AtomId>;

  // This class declares kinds called `AtomId` and `BondId`, which hide the id types of the same
  // names. The id types must therefore be written `model::AtomId` and `model::BondId` here;
  // without the qualifier the name would mean the kind.
  TARVEX_ERROR_VARIANT(NonElementAtomIdentity,
                       "query atom row {position} (id {atom}) has non-Element atomic number "
                       "{atomic_number}, which cannot align with concrete topology",
                       (std::uint64_t, position), (model::AtomId, atom),
                       (std::uint8_t, atomic_number));
  // Query rows and topology rows are paired by position, so a differing count means that some row
  // has no partner.
  TARVEX_ERROR_VARIANT(AtomCount, "query atom state has {actual} rows, expected {expected}",
                       (std::uint64_t, actual), (std::uint64_t, expected));
  TARVEX_ERROR_VARIANT(BondCount, "query bond state has {actual} rows, expected {expected}",
                       (std::uint64_t, actual), (std::uint64_t, expected));
  // Both ids print in debug form: "query atom row 2 has id AtomId(3), expected AtomId(2)".
  TARVEX_ERROR_VARIANT(AtomId, "query atom row {position} has id {actual:?}, expected {expected:?}",
                       (std::uint64_t, position), (model::AtomId, actual),
                       (model::AtomId, expected));
  TARVEX_ERROR_VARIANT(BondId, "query bond row {position} has id {actual:?}, expected {expected:?}",
                       (std::uint64_t, position), (model::BondId, actual),
                       (model::BondId, expected));
  // For an endpoint pair, error_format.hpp declares a debug form but no display form, hence the
  // ":?". A pair prints with its order kept, as "(AtomId(1), AtomId(2))".
  TARVEX_ERROR_VARIANT(BondEndpoints,
                       "query bond row {position} has endpoints {actual:?}, expected topology "
                       "endpoints {expected:?}",
                       (std::uint64_t, position), (Endpoints, actual), (Endpoints, expected));
  // The text after the colon comes from IndexMappingError, so the entity, direction and row at
  // fault are named there and not repeated as fields here.
  TARVEX_ERROR_WRAP_MEMBER(Mapping, "query-state mapping is invalid: {0}", IndexMappingError,
                           source);
  // `entity` is "atom" or "bond".
  TARVEX_ERROR_VARIANT(AppendedRow,
                       "query-state mapping appends {entity} row {position}, which has no "
                       "source query row",
                       (std::string_view, entity), (std::uint64_t, position));
  // Applies when rows for the appended atoms or bonds are supplied but in the wrong number, while
  // the kind above is about an appended row with no query row behind it. One row for two new atoms
  // reads "query-state mapping supplied 1 appended atom rows, expected 2".
  TARVEX_ERROR_VARIANT(AppendedRowCount,
                       "query-state mapping supplied {actual} appended {entity} rows, expected "
                       "{expected}",
                       (std::string_view, entity), (std::uint64_t, actual),
                       (std::uint64_t, expected));
  using Variant = std::variant<NonElementAtomIdentity, AtomCount, BondCount, AtomId, BondId,
                               BondEndpoints, Mapping, AppendedRow, AppendedRowCount>;
  TARVEX_ERROR_TYPE(QueryStateError);
};

// A list of bond rows repeats a bond id or an edge, or names an atom outside
// the atom list.
class BondListError final : public Error {
 public:
  // `endpoint` is "begin" or "end".
  TARVEX_ERROR_VARIANT(BondAtomOutOfRange,
                       "bond {bond} {endpoint} atom index {atom} is out of range for "
                       "{atom_count} atoms",
                       (BondId, bond), (std::string_view, endpoint), (AtomId, atom),
                       (std::uint64_t, atom_count));
  // The id is shared by both rows, so only the positions tell them apart: "bond id 4 is repeated
  // at positions 1 and 3".
  TARVEX_ERROR_VARIANT(DuplicateBondId,
                       "bond id {bond} is repeated at positions {first_position} and "
                       "{second_position}",
                       (BondId, bond), (std::uint64_t, first_position),
                       (std::uint64_t, second_position));
  // Two rows with different bond ids can still join the same two atoms, which a check of ids alone
  // would not find. An example is "bonds 0 and 3 repeat edge 1-2".
  TARVEX_ERROR_VARIANT(DuplicateEdge,
                       "bonds {first_bond} and {second_bond} repeat edge {begin}-{end}",
                       (BondId, first_bond), (BondId, second_bond), (AtomId, begin), (AtomId, end));
  using Variant = std::variant<BondAtomOutOfRange, DuplicateBondId, DuplicateEdge>;
  TARVEX_ERROR_TYPE(BondListError);
};

// The step of valence assignment that failed.
enum class ValencePhase : std::uint8_t { EffectiveAtomicNumber = 0, Explicit = 1, Implicit = 2 };

// "EffectiveAtomicNumber", "Explicit", "Implicit".
std::string_view name(ValencePhase phase);

// Valence bookkeeping of the model.
class AtomValenceError final : public Error {
 public:
  // The text is fixed and does not mention the atom, so `atom` has to be read from the debug form
  // or the field list.
  TARVEX_ERROR_VARIANT(
      PiElectronExplicitValenceCacheNotInitialized,
      "getValence(ValenceType::EXPLICIT) called without call to calcExplicitValence()",
      (AtomId, atom));
  // The message has no placeholders. The two numbers that conflict, the valence and the count of
  // bonds, are carried as fields only.
  TARVEX_ERROR_VARIANT(PiElectronInvariant, "explicit valence exceeds atom degree", (AtomId, atom),
                       (std::int32_t, explicit_valence), (std::uint64_t, physical_bonds));
  // The caller composes the whole message; the other fields carry the same failure in a form that
  // code can read. `calculated` is empty when there is no computed valence to report, which keeps
  // that case apart from a valence of 0. `reason` does not own its text, so it must point to text
  // that outlives the error.
  TARVEX_ERROR_VARIANT(InvalidValence, "{message}", (std::string, message),
                       (std::optional<std::int32_t>, calculated), (std::string_view, reason),
                       (AtomId, atom), (ValencePhase, phase), (std::uint8_t, atomic_number),
                       (std::int8_t, formal_charge));
  // Puts a topology failure into valence terms, as in "invalid topology: bond 2 is a self-loop on
  // atom 1".
  TARVEX_ERROR_VARIANT(InvalidTopology, "invalid topology: {source}", (TopologyError, source));
  TARVEX_ERROR_VARIANT(AtomOutOfRange, "atom {atom} is out of range for {atom_count} atoms",
                       (AtomId, atom), (std::uint64_t, atom_count));
  // `atom` owns the adjacency list and `neighbor_atom` is the entry at fault inside it, so the id
  // to compare with `atom_count` is the second one.
  TARVEX_ERROR_VARIANT(AdjacencyAtomOutOfRange,
                       "adjacency for atom {atom} references neighbor atom row {neighbor_atom}, "
                       "out of range for {atom_count} atoms",
                       (AtomId, atom), (AtomId, neighbor_atom), (std::uint64_t, atom_count));
  // The entry's bond has to be a valid row before its endpoints can be compared with the two
  // atoms.
  TARVEX_ERROR_VARIANT(AdjacencyBondOutOfRange,
                       "adjacency for atom {atom} references bond {bond}, out of range for "
                       "{bond_count} bonds",
                       (AtomId, atom), (BondId, bond), (std::uint64_t, bond_count));
  // Here the ids may all be in range and still disagree. If atom 0 lists neighbor 2 through bond
  // 1, but bond 1 joins 0 and 1, the adjacency entry contradicts the bond row.
  TARVEX_ERROR_VARIANT(AdjacencyEndpointMismatch,
                       "adjacency for atom {atom} references neighbor row {neighbor_atom} through "
                       "bond {bond}, but that bond has endpoints {begin}-{end}",
                       (AtomId, atom), (AtomId, neighbor_atom), (BondId, bond), (AtomId, begin),
                       (AtomId, end));
  // Zero is accepted and -1 is not. The field is signed so that the rejected value can be shown as
  // it was given.
  TARVEX_ERROR_VARIANT(InvalidExplicitValenceInput,
                       "explicit valence input for atom {atom} must be nonnegative, got {value}",
                       (AtomId, atom), (std::int32_t, value));
  // `field` is the periodic-table column.
  TARVEX_ERROR_VARIANT(PeriodicTableLookup,
                       "periodic-table field {field} is unavailable for atomic number "
                       "{atomic_number}",
                       (std::uint8_t, atomic_number), (std::string_view, field));
  // A valence of 0 is a valid result, so a value that has not been computed needs an error instead
  // of a default of 0.
  TARVEX_ERROR_VARIANT(ExplicitValenceCacheNotInitialized,
                       "explicit valence is not available for atom {atom}", (AtomId, atom));
  TARVEX_ERROR_VARIANT(ImplicitValenceCacheNotInitialized,
                       "implicit valence is not available for atom {atom}", (AtomId, atom));
  // Written out by hand: its counts are reported as the fields "explicit" and
  // "implicit", names a member cannot have.
  struct HydrogenCountOverflow {
    static constexpr std::string_view variant_name = "HydrogenCountOverflow";
    // The placeholders are matched to the entries of `field_names`, not to the member names:
    // {explicit} stands for `explicit_count` and {implicit} for `implicit_count`.
    static constexpr std::string_view message_template =
        "hydrogen count overflow at atom {atom}: explicit={explicit}, implicit={implicit}, "
        "neighbor_hydrogens={neighbor_hydrogens}";
    // This kind wraps no other error. The name in `source_field` accordingly matches none of the
    // reported fields.
    static constexpr SourceRule source_rule = SourceRule::None;
    static constexpr std::string_view source_field = "source";
    // The order must match `refs()` entry by entry: "explicit" is second here and `explicit_count`
    // is second there. The three counts share one type, so swapping two names would still compile
    // and would label the numbers wrongly. A new field needs changes to the array size, the names,
    // the members and `refs()`.
    static constexpr std::array<std::string_view, 4> field_names{"atom", "explicit", "implicit",
                                                                 "neighbor_hydrogens"};
    AtomId atom;
    std::int32_t explicit_count;
    std::int32_t implicit_count;
    std::int32_t neighbor_hydrogens;
    // The unused template parameter makes this a member template, so its body and deduced return
    // type are worked out only where it is called.
    template <class = void>
    [[nodiscard]] auto refs() const {
      // std::tie returns references to the members, not copies, so the result must not outlive the
      // struct.
      return std::tie(atom, explicit_count, implicit_count, neighbor_hydrogens);
    }
  };
  // `bond` is empty when the order is not tied to a particular bond row. The text is fixed, so the
  // bond and its order can be seen only in the debug form and the field list.
  TARVEX_ERROR_VARIANT(BadBondType, "Bad bond type", (std::optional<BondId>, bond),
                       (BondOrder, order));
  using Variant =
      std::variant<PiElectronExplicitValenceCacheNotInitialized, PiElectronInvariant,
                   InvalidValence, InvalidTopology, AtomOutOfRange, AdjacencyAtomOutOfRange,
                   AdjacencyBondOutOfRange, AdjacencyEndpointMismatch, InvalidExplicitValenceInput,
                   PeriodicTableLookup, ExplicitValenceCacheNotInitialized,
                   ImplicitValenceCacheNotInitialized, HydrogenCountOverflow, BadBondType>;
  TARVEX_ERROR_TYPE(AtomValenceError);
};

// An atom property edit failed.
class AtomPropertyError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(EmptyKey, "atom property key cannot be empty");
  // Uses the same text as the kind of this name in PropertyStoreError, so the message does not
  // show that the list belonged to an atom; the error's class does.
  TARVEX_ERROR_WRAP_MEMBER(ComputedListKind, "computed property list has the wrong value kind: {0}",
                           PropertyValueError, source);
  using Variant = std::variant<EmptyKey, ComputedListKind>;
  TARVEX_ERROR_TYPE(AtomPropertyError);
};

// A bond property or bond stereo edit failed.
class BondPropertyError final : public Error {
 public:
  // The other property errors call this case `EmptyKey`; code that matches on kinds has to use the
  // longer name for bonds.
  TARVEX_ERROR_VARIANT(EmptyPropertyKey, "bond property key cannot be empty");
  // Cis or Trans set on a bond without two stereo atoms.
  TARVEX_ERROR_VARIANT(StereoAtomsRequired, "CIS/TRANS bond stereo requires two reference atoms");
  TARVEX_ERROR_WRAP_MEMBER(ComputedListKind, "computed property list has the wrong value kind: {0}",
                           PropertyValueError, source);
  using Variant = std::variant<EmptyPropertyKey, StereoAtomsRequired, ComputedListKind>;
  TARVEX_ERROR_TYPE(BondPropertyError);
};

// An ENDPTS token of a bond cannot be read as an atom number.
class DecimalPrefixError final : public Error {
 public:
  // Only the start of the token has to be a number, so this is for a token such as "x12", which
  // does not begin with one.
  TARVEX_ERROR_VARIANT(InvalidArgument, "no decimal prefix was found");
  // The number is first held as a binary64 value, whose largest finite value is about 1.8e308; a
  // token such as "1e400" goes past it.
  TARVEX_ERROR_VARIANT(OutOfRange, "decimal value is outside the binary64 range");
  // The fraction is cut off before the range is checked: 4294967295.7 becomes 4294967295, the
  // largest u32, and fits, while 4294967296 does not.
  TARVEX_ERROR_VARIANT(UnrepresentableEndpoint, "truncated decimal value is outside the u32 range");
  using Variant = std::variant<InvalidArgument, OutOfRange, UnrepresentableEndpoint>;
  TARVEX_ERROR_TYPE(DecimalPrefixError);
};

// A stored CIP property cannot be read back.
class CipPropertyError final : public Error {
 public:
  // The stored value has the wrong kind, so its content could not be examined at all. The two
  // kinds below are about text that was read but does not make sense.
  TARVEX_ERROR_WRAP_MEMBER(Property, "{0}", PropertyValueError, source);
  // `value` is the stored text and `detail` the explanation. Control bytes and bytes outside UTF-8
  // in the value show as "\xNN", so odd stored data does not break the message.
  TARVEX_ERROR_VARIANT(InvalidNeighborOrder,
                       "invalid stored CIP neighbor order {value}: {detail}",
                       (PropertyText, value), (std::string, detail));
  TARVEX_ERROR_VARIANT(InvalidStoredDescriptor, "invalid stored modern CIP descriptor {value}",
                       (PropertyText, value));
  using Variant = std::variant<Property, InvalidNeighborOrder, InvalidStoredDescriptor>;
  TARVEX_ERROR_TYPE(CipPropertyError);
};

// An edit of a topology failed.
class TopologyEditError final : public Error {
 public:
  TARVEX_ERROR_WRAP_MEMBER(StereoGroup, "{0}", StereoGroupMemberError, source);
  // Coordinates have to follow the atom rows, so an atom edit can fail on its coordinate side;
  // this keeps the block error as the source.
  TARVEX_ERROR_WRAP_MEMBER(Coordinate, "source coordinate edit failed: {0}", CoordinateBlockError,
                           source);
  TARVEX_ERROR_WRAP_MEMBER(MoleculeProperty, "molecule property operation failed: {0}",
                           PropertyStoreError, source);
  // Sources can nest: this kind wraps an AtomPropertyError, which may in turn wrap the
  // PropertyValueError that names the two value kinds. Code looking for the root cause has to
  // follow the chain to its end.
  TARVEX_ERROR_WRAP_MEMBER(AtomProperty, "atom property operation failed: {0}", AtomPropertyError,
                           source);
  // A walk up the parents must come to an end. If group 1 has parent 2 and group 2 has parent 1,
  // it never reaches a group without a parent.
  TARVEX_ERROR_VARIANT(SourceGroupParentCycle,
                       "source SubstanceGroup {group:?} has a cyclic raw PARENT hierarchy",
                       (SubstanceGroupId, group));
  // The topology was inconsistent before the edit. `InvalidResult` wraps the same error type for
  // the edited topology, so the kind tells whether the input or the outcome is at fault.
  TARVEX_ERROR_WRAP_MEMBER(InvalidSource, "invalid source topology: {0}", TopologyError, source);
  TARVEX_ERROR_VARIANT(AtomOutOfRange, "atom {atom} is out of range for {atom_count} atoms",
                       (AtomId, atom), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(BondOutOfRange, "bond {bond} is out of range for {bond_count} bonds",
                       (BondId, bond), (std::uint64_t, bond_count));
  // The wrapped error sits in a field called `kind`, so the macro is given that name as the
  // source. A failure on the token "x" reads "ENDPTS token 1 x on bond 4 failed: no decimal prefix
  // was found".
  TARVEX_ERROR_VARIANT_SOURCE(BondEndPointsParse, kind,
                              "ENDPTS token {token_index} {token} on bond {bond} failed: {kind}",
                              (BondId, bond), (std::uint64_t, token_index), (PropertyText, token),
                              (DecimalPrefixError, kind));
  // The two masks work as a pair: one active without the other is an error, whichever is lacking.
  TARVEX_ERROR_VARIANT(IncompleteSourceBatchMasks,
                       "source batch atom and bond masks must both be active");
  // A null atom has no id to report, so this kind carries no fields.
  TARVEX_ERROR_VARIANT(NullBondAtom, "NULL atom passed in");
  // Gives the two atoms of the edge that exists already, not the id of the bond that joins them; a
  // caller that wants that bond has to look it up by its atoms.
  TARVEX_ERROR_VARIANT(DuplicateBond, "bond {begin}-{end} already exists", (AtomId, begin),
                       (AtomId, end));
  TARVEX_ERROR_WRAP_MEMBER(InvalidBond, "invalid bond: {0}", BondPropertyError, source);
  // A permutation needs one entry for each atom, so 5 entries for 6 atoms read "atom permutation
  // has length 5, expected 6".
  TARVEX_ERROR_VARIANT(PermutationLength,
                       "atom permutation has length {actual}, expected {expected}",
                       (std::uint64_t, actual), (std::uint64_t, expected));
  // `position` is the place in the permutation and `atom` the value there. For 3 atoms, only the
  // values 0, 1 and 2 are allowed.
  TARVEX_ERROR_VARIANT(PermutationAtomOutOfRange,
                       "atom permutation position {position} references atom {atom}, out of "
                       "range for {atom_count} atoms",
                       (std::uint64_t, position), (AtomId, atom), (std::uint64_t, atom_count));
  // The right length, values in range and no repeats together ensure that each atom occurs exactly
  // once. In [0, 2, 2] the repeat at position 2 also means that atom 1 is missing.
  TARVEX_ERROR_VARIANT(PermutationDuplicateAtom,
                       "atom permutation position {position} repeats atom {atom}",
                       (std::uint64_t, position), (AtomId, atom));
  TARVEX_ERROR_WRAP_MEMBER(InvalidMapping, "invalid topology mapping: {0}", IndexMappingError,
                           source);
  // `carrier` is the atom that holds the order; the entry and its target are named by the wrapped
  // error, for example when the edit removes an atom that the order refers to.
  TARVEX_ERROR_VARIANT(TemplateAttachmentRemap,
                       "atom {carrier} template attachment remap failed: {source}",
                       (AtomId, carrier), (TemplateAttachmentOrderError, source));
  TARVEX_ERROR_WRAP_MEMBER(InvalidResult, "invalid edited topology: {0}", TopologyError, source);
  using Variant =
      std::variant<StereoGroup, Coordinate, MoleculeProperty, AtomProperty, SourceGroupParentCycle,
                   InvalidSource, AtomOutOfRange, BondOutOfRange, BondEndPointsParse,
                   IncompleteSourceBatchMasks, NullBondAtom, DuplicateBond, InvalidBond,
                   PermutationLength, PermutationAtomOutOfRange, PermutationDuplicateAtom,
                   InvalidMapping, TemplateAttachmentRemap, InvalidResult>;
  TARVEX_ERROR_TYPE(TopologyEditError);
};

}  // namespace tarvex::model
