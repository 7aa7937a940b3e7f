// Errors of the sanitize pipeline, of copying a subset of a molecule and of
// splitting a molecule into fragments.
#pragma once

#include <cstdint>
#include <string_view>

#include "errors/core_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/shared_kinds.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"

namespace tarvex::errors {

// The sanitize step that failed: one bit of the sanitize operations, or none.
enum class SanitizeStage : std::uint32_t {
  // Zero sets no bit, so testing a mask against None with a bitwise and can never succeed; compare
  // for equality instead.
  None = 0,
  // From here on each value is a separate power of two, and together they cover 0xfff. The numbers
  // identify steps and do not by themselves state the order in which the steps run.
  Cleanup = 0x1,
  Properties = 0x2,
  SymmRings = 0x4,
  Kekulize = 0x8,
  FindRadicals = 0x10,
  SetAromaticity = 0x20,
  SetConjugation = 0x40,
  SetHybridization = 0x80,
  CleanupChirality = 0x100,
  AdjustHs = 0x200,
  CleanupOrganometallics = 0x400,
  // A stage added above this one, such as 0x1000, would print as "CleanupAtropisomers" until
  // name() gets a branch for it.
  CleanupAtropisomers = 0x800,
};

// The stage's name. Values that are not a single stage bit print by range:
// up to 0x1ff "CleanupChirality", above it "CleanupAtropisomers".
std::string_view name(SanitizeStage stage);

// The sanitize pipeline: the failing stage and that stage's own error.
class SanitizeError final : public Error {
 public:
  using MoleculeProperty = kinds::MoleculeProperty;
  using BondProperty = kinds::BondProperty;
  using AtomProperty = kinds::AtomProperty;
  // Has no stage, since the fault lies in the requested mask and not in a step. Both numbers are
  // padded to eight hex digits: bits 0x1003 with unknown bits 0x1000 read "0x00001003; unknown
  // bits 0x00001000".
  TARVEX_ERROR_VARIANT(
      InvalidOperations,
      "invalid sanitize operation bits 0x{bits:08x}; unknown bits 0x{unknown_bits:08x}",
      (std::uint32_t, bits), (std::uint32_t, unknown_bits));
  // The same topology error can be reported from different steps, so the stage field is what tells
  // where it was met.
  TARVEX_ERROR_VARIANT(InvalidTopology,
                       "sanitization failed at {stage}: invalid topology: {source}",
                       (SanitizeStage, stage), (Box<model::TopologyError>, source));
  TARVEX_ERROR_VARIANT(InvalidQueryState,
                       "sanitization failed at {stage}: invalid query state: {source}",
                       (SanitizeStage, stage), (Box<model::QueryStateError>, source));
  // Kind and stage are independent fields and the types do not tie them together, so whoever
  // builds the error must pass the stage that matches the wrapped error. Several kinds share one
  // text, which makes the printed stage the visible difference between them.
  TARVEX_ERROR_VARIANT(Cleanup, "sanitization failed at {stage}: {source}", (SanitizeStage, stage),
                       (Box<ValenceRankError>, source));
  TARVEX_ERROR_VARIANT(Properties, "sanitization failed at {stage}: {source}",
                       (SanitizeStage, stage), (Box<PropertyCacheError>, source));
  // Kind names do not always equal stage names: this one corresponds to SymmRings, and Radicals,
  // Aromaticity, Conjugation and Hybridization likewise drop the verb that their stages carry.
  TARVEX_ERROR_VARIANT(Rings, "sanitization failed at {stage}: {source}", (SanitizeStage, stage),
                       (Box<RingInfoError>, source));
  TARVEX_ERROR_VARIANT(Kekulize, "sanitization failed at {stage}: {source}", (SanitizeStage, stage),
                       (Box<KekulizeError>, source));
  TARVEX_ERROR_VARIANT(Radicals, "sanitization failed at {stage}: {source}", (SanitizeStage, stage),
                       (Box<RadicalError>, source));
  TARVEX_ERROR_VARIANT(Aromaticity, "sanitization failed at {stage}: {source}",
                       (SanitizeStage, stage), (Box<AromaticityError>, source));
  TARVEX_ERROR_VARIANT(Conjugation, "sanitization failed at {stage}: {source}",
                       (SanitizeStage, stage), (Box<ConjugationError>, source));
  TARVEX_ERROR_VARIANT(Hybridization, "sanitization failed at {stage}: {source}",
                       (SanitizeStage, stage), (Box<HybridizationError>, source));
  TARVEX_ERROR_VARIANT(Atropisomers, "sanitization failed at {stage}: {source}",
                       (SanitizeStage, stage), (Box<AtropisomerError>, source));
  // Wraps a geometry error, not an error type of its own, so the stage is needed to show that it
  // arose in chirality cleanup.
  TARVEX_ERROR_VARIANT(Chirality, "sanitization failed at {stage}: {source}",
                       (SanitizeStage, stage), (Box<StereoGeometryError>, source));
  TARVEX_ERROR_VARIANT(AdjustHs, "sanitization failed at {stage}: {source}", (SanitizeStage, stage),
                       (Box<HydrogenAdjustmentError>, source));
  using Variant =
      std::variant<MoleculeProperty, BondProperty, AtomProperty, InvalidOperations, InvalidTopology,
                   InvalidQueryState, Cleanup, Properties, Rings, Kekulize, Radicals, Aromaticity,
                   Conjugation, Hybridization, Atropisomers, Chirality, AdjustHs>;
  // The three kinds taken from shared_kinds.hpp hold no stage. A handler that wants the stage must
  // therefore allow for alternatives that have none, InvalidOperations included.
  TARVEX_ERROR_TYPE(SanitizeError);
};

// Which atom list of a substance group a subset copy was following.
enum class SubstanceGroupAtomList : std::uint8_t { Atoms = 0, ParentAtoms = 1 };
// Supplies the word for {list} in the SubsetGroupCopyError texts, so renaming an entry changes
// those messages.
std::string_view name(SubstanceGroupAtomList list);

// Substance groups whose members fall outside a copied subset. The ids print
// in their debug forms.
class SubsetGroupCopyError final : public Error {
 public:
  // The source atom has no entry in the mapping at all; an entry that points too far is
  // AtomOutOfRange. The list is kept because a group refers to atoms through two lists, and the
  // atom id alone would not show which one to look at.
  TARVEX_ERROR_VARIANT(MissingAtomMapping,
                       "subset SGroup {group:?} {list} atom {atom:?} has no atom mapping",
                       (model::SubstanceGroupId, group), (SubstanceGroupAtomList, list),
                       (model::AtomId, atom));
  // Keeps both ids because they belong to different numberings: source_atom to the molecule being
  // copied, mapped_atom to the subset. With source atom 9 mapped to 5 in a subset of 5 atoms, 5 is
  // the id to compare with atom_count.
  TARVEX_ERROR_VARIANT(
      AtomOutOfRange,
      "subset SGroup {group:?} {list} atom {source_atom:?} maps to {mapped_atom:?}, outside atom "
      "count {atom_count}",
      (model::SubstanceGroupId, group), (SubstanceGroupAtomList, list),
      (model::AtomId, source_atom), (model::AtomId, mapped_atom), (std::uint64_t, atom_count));
  // Needs no list field, unlike the atom kinds, since the text names the one bond list outright.
  TARVEX_ERROR_VARIANT(MissingBondMapping,
                       "subset SGroup {group:?} bonds bond {bond:?} has no bond mapping",
                       (model::SubstanceGroupId, group), (model::BondId, bond));
  TARVEX_ERROR_VARIANT(BondOutOfRange,
                       "subset SGroup {group:?} bonds bond {source_bond:?} maps to "
                       "{mapped_bond:?}, outside bond count "
                       "{bond_count}",
                       (model::SubstanceGroupId, group), (model::BondId, source_bond),
                       (model::BondId, mapped_bond), (std::uint64_t, bond_count));
  using Variant =
      std::variant<MissingAtomMapping, AtomOutOfRange, MissingBondMapping, BondOutOfRange>;
  TARVEX_ERROR_TYPE(SubsetGroupCopyError);
};

// Copying the bonds of a subset.
class SubsetBondCopyError final : public Error {
 public:
  TARVEX_ERROR_WRAP(Stereo, "{0}", Box<model::BondPropertyError>);
  // The text is fixed and prints neither field, so the bond and its unmapped atom can only be
  // learned by reading them from the error.
  TARVEX_ERROR_VARIANT(MissingEndpointMapping,
                       "copyMolSubset: subset bonds contain atoms not contained in subset atoms",
                       (model::BondId, bond), (model::AtomId, atom));
  using Variant = std::variant<Stereo, MissingEndpointMapping>;
  TARVEX_ERROR_TYPE(SubsetBondCopyError);
};

// Copying an atom and bond subset of a molecule into a new molecule.
class SubsetCopyError final : public Error {
 public:
  TARVEX_ERROR_WRAP(StereoGroup, "{0}", Box<model::StereoGroupMemberError>);
  // Holds the same wrapped type as FragmentEditError::TopologyEdit; here the kind's name, not the
  // type, marks the computed-property step.
  TARVEX_ERROR_TRANSPARENT(ComputedProperties, Box<model::TopologyEditError>);
  using MoleculeProperty = kinds::MoleculeProperty;
  using BondProperty = kinds::BondProperty;
  using AtomProperty = kinds::AtomProperty;
  TARVEX_ERROR_TRANSPARENT(BondCopy, Box<SubsetBondCopyError>);
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(SubstanceGroupCopy, Box<SubsetGroupCopyError>);
  TARVEX_ERROR_TRANSPARENT(TopologyValidation, Box<model::TopologyError>);
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(MappingValidation, Box<model::IndexMappingError>);
  // One of two ways a SanitizeError can end up inside a FragmentsError: through this kind and
  // FastSubset, or directly as FinalSanitize.
  TARVEX_ERROR_TRANSPARENT(Sanitize, Box<SanitizeError>);
  // A source conformer without one row per atom.
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(CoordinateValidation, Box<model::CoordinateBlockError>);
  using Variant =
      std::variant<StereoGroup, ComputedProperties, MoleculeProperty, BondProperty, AtomProperty,
                   BondCopy, SubstanceGroupCopy, TopologyValidation, MappingValidation, Sanitize,
                   CoordinateValidation>;
  // MoleculeProperty, BondProperty and AtomProperty are also alternatives of SanitizeError. Held
  // directly they belong to the copy itself; inside the Sanitize kind they belong to sanitization.
  TARVEX_ERROR_TYPE(SubsetCopyError);
};

// Deleting atoms to cut a fragment out of a full copy.
class FragmentEditError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(SourceUInt, Box<PropertyU32ReadError>);
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(SourceText, Box<UnsupportedKind>);
  TARVEX_ERROR_TRANSPARENT(TopologyEdit, Box<model::TopologyEditError>);
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(MappingValidation, Box<model::IndexMappingError>);
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(CoordinateValidation, Box<model::CoordinateBlockError>);
  // The fields are declared expected first although the text prints actual first. Both are 64-bit
  // integers, so values given in the wrong order would compile and print swapped.
  TARVEX_ERROR_VARIANT(AtomMaskSize, "fragment atom mask has {actual} bits, expected {expected}",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  // A deletion should leave only atoms that came from the source, so a row without a source
  // identity means the old-to-new mapping cannot be trusted to carry data over.
  TARVEX_ERROR_VARIANT(AddedAtomRow,
                       "batch deletion produced atom row {row} without a source identity",
                       (std::uint64_t, row));
  // Here too the field order differs from the text: conformer_id is declared first but printed
  // last, and both have the same type.
  TARVEX_ERROR_VARIANT(MissingCoordinateRow,
                       "source atom row {source_row} is absent from conformer {conformer_id}",
                       (std::uint64_t, conformer_id), (std::uint64_t, source_row));
  using Variant =
      std::variant<SourceUInt, SourceText, TopologyEdit, MappingValidation, CoordinateValidation,
                   AtomMaskSize, AddedAtomRow, MissingCoordinateRow>;
  TARVEX_ERROR_TYPE(FragmentEditError);
};

// Building one fragment (component) of a molecule.
class FragmentBuildError final : public Error {
 public:
  // The component index is stored beside the wrapped error because SubsetCopyError knows nothing
  // of fragments. A failure in component 2 starts "fast subset construction failed for component
  // 2: ".
  TARVEX_ERROR_VARIANT(FastSubset,
                       "fast subset construction failed for component {component_index}: {source}",
                       (std::uint64_t, component_index), (Box<SubsetCopyError>, source));
  // Carries no component index: the labels are what divide the atoms into components, so a
  // labelling failure belongs to no single one.
  TARVEX_ERROR_TRANSPARENT(ComponentLabels, Box<CoreOperationError>);
  // The counterpart of FastSubset for the route that copies the whole molecule and deletes the
  // rest, hence the wrapped FragmentEditError.
  TARVEX_ERROR_VARIANT(SlowFullCopy,
                       "full-copy deletion failed for component {component_index}: {source}",
                       (std::uint64_t, component_index), (Box<FragmentEditError>, source));
  using Variant = std::variant<FastSubset, ComponentLabels, SlowFullCopy>;
  TARVEX_ERROR_TYPE(FragmentBuildError);
};

// Splitting a molecule into fragment molecules.
class FragmentsError final : public Error {
 public:
  // Wraps the property store's error directly, whereas SubsetCopyError::ComputedProperties wraps a
  // topology edit error; the two need separate handling.
  TARVEX_ERROR_VARIANT(FinalComputedProperties,
                       "computed property clearing failed for fragment {component_index}: {source}",
                       (std::uint64_t, component_index), (Box<model::PropertyStoreError>, source));
  TARVEX_ERROR_TRANSPARENT(Build, Box<FragmentBuildError>);
  // Both texts join up: a Kekulize failure in fragment 2 begins "final sanitation failed for
  // fragment 2: sanitization failed at Kekulize: ".
  TARVEX_ERROR_VARIANT(FinalSanitize,
                       "final sanitation failed for fragment {component_index}: {source}",
                       (std::uint64_t, component_index), (Box<SanitizeError>, source));
  using Variant = std::variant<FinalComputedProperties, Build, FinalSanitize>;
  TARVEX_ERROR_TYPE(FragmentsError);
};

// The fragment split of a molecule operation: prints its failure.
class MoleculeFragmentsError final : public Error {
 public:
  // The payload field is called failure, not source as in the kinds above, and the placeholder in
  // the text has to use that same name.
  TARVEX_ERROR_VARIANT_SOURCE(Record, failure, "{failure}", (Box<FragmentsError>, failure));
  // With just one record there are no alternatives to list. The matching definition must use the
  // record macro as well, not the one for variant types.
  TARVEX_ERROR_RECORD_TYPE(MoleculeFragmentsError);
};

}  // namespace tarvex::errors
