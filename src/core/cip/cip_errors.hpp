// The errors of CIP labelling (building the digraphs, applying the sequence
// rules, building the stereo configurations and writing the labels back) and
// of the stereo queries built on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/platform_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/enums.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"
#include "model/property_value.hpp"

namespace tarvex::errors {

// One alternative per way the labeller can fail, each with its message and the values that message
// prints. Placeholders such as {atom} match the field names in the parentheses, so renaming a
// field means changing its text too. Alternatives that box a lower error pass on what another
// module reported.
class CipLabelerError final : public Error {
 public:
  // Keeps the failed read as `source`; InvalidPropertyKind below has only the kind that was found.
  TARVEX_ERROR_VARIANT(UnsignedPropertyRead, "atom {atom} property {property} unsigned read failed: {source}",
                       (std::uint64_t, atom), (std::string, property),
                       (Box<PropertyU32ReadError>, source));
  TARVEX_ERROR_VARIANT(InvalidPropertyKind, "atom {atom} property {property} has invalid kind {kind}",
                       (std::uint64_t, atom), (std::string, property),
                       (model::PropertyValueKind, kind));
  // Carries the count beside the index, so the message shows the valid range: with 5 atoms the
  // last index is 4, and index 5 reads "atom index 5 is out of range for 5 atoms".
  TARVEX_ERROR_VARIANT(AtomIndexOutOfRange,
                       "CIPLabeler atom index {index} is out of range for {atom_count} atoms",
                       (std::uint64_t, index), (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(BondIndexOutOfRange,
                       "CIPLabeler bond index {index} is out of range for {bond_count} bonds",
                       (std::uint64_t, index), (std::uint64_t, bond_count));
  // `kind` is a view and owns no text, so it must refer to characters that outlive the error, such
  // as a string literal. Where unsigned int has 32 bits, 4294967296 is the first index too wide.
  TARVEX_ERROR_VARIANT(SourceIndexWidthExceeded,
                       "CIPLabeler {kind} index {index} exceeds the source unsigned-int width",
                       (std::string_view, kind), (std::uint64_t, index));
  TARVEX_ERROR_VARIANT(BondNotIncident, "CIPLabeler bond {bond} is not incident to atom {atom}",
                       (std::uint64_t, bond), (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT(NonIntegerBondOrder, "CIPLabeler non integer-order bond is not allowed: {order}",
                       (model::BondOrder, order));
  // The fields are declared edge first while the message names the node first. Both are
  // std::uint64_t, so swapped arguments would compile and merely print the wrong numbers.
  TARVEX_ERROR_VARIANT(EdgeEndpointMismatch, "CIPLabeler node {node} is not an endpoint of edge {edge}",
                       (std::uint64_t, edge), (std::uint64_t, node));
  // `limit` is the largest count still allowed, since the text says "more than": a limit of 100000
  // is passed at node 100001.
  TARVEX_ERROR_VARIANT(TooManyNodes, "Digraph generation failed: more than {limit} nodes found.",
                       (std::uint64_t, limit));
  // Concerns the comparison budget that CipLabelOptions::max_recursive_iterations sets for a run,
  // where 0 means no limit.
  TARVEX_ERROR_VARIANT(MaxIterationsExceeded, "Max Iterations Exceeded in CIP label calculation");
  // CipLabelResult also has an `interrupted` flag, which cip.hpp describes as set with the labels
  // found so far. A caller that looks only for this error would take such a partial result for a
  // complete one.
  TARVEX_ERROR_VARIANT(ControlCCaught, "The process was interrupted with Ctrl+c");
  // From here to Rule5NewInstanceNotInRuleSet the alternatives have no fields: they tell which
  // internal check failed, but not for which atom or bond.
  TARVEX_ERROR_VARIANT(UnexpectedUpEdgeOrdering, "CIPLabeler unexpected up-edge ordering");
  TARVEX_ERROR_VARIANT(NoSequenceRuleProvided, "No sequence rule provided");
  TARVEX_ERROR_VARIANT(EmptyPairListReference, "Cannot get a reference from an empty PairList");
  TARVEX_ERROR_VARIANT(DescriptorListLengthMismatch, "Descriptor lists should be the same length!");
  TARVEX_ERROR_VARIANT(InvalidStereoDescriptor, "Invalid stereo descriptor");
  TARVEX_ERROR_VARIANT(SubstituentsShouldBeTopologicallyEquivalent,
                       "Substituents should be topologically equivalent!");
  TARVEX_ERROR_VARIANT(SomethingUnexpected, "Something unexpected!");
  TARVEX_ERROR_VARIANT(Rule4bInstanceNotInRuleSet, "Rule4b instance not in rule set");
  TARVEX_ERROR_VARIANT(Rule5NewInstanceNotInRuleSet, "Rule5New instance not in rule set");
  // `detail` is an owning string, so the text may be put together at run time, unlike the view in
  // SourceIndexWidthExceeded.
  TARVEX_ERROR_VARIANT(InvalidInternalState, "invalid CIPLabeler internal state: {detail}",
                       (std::string, detail));
  // The alternatives from here to DescriptorNotSupportedForAtropisomerBonds are also without
  // fields; a size or count in the text is the one required, not the one found.
  TARVEX_ERROR_VARIANT(ParityVectorsMustHaveSize4, "Parity vectors must have size 4.");
  TARVEX_ERROR_VARIANT(EmptyConfigurationFoci,
                       "CIPLabeler Configuration requires at least one focus atom");
  TARVEX_ERROR_VARIANT(BadTetrahedralConfig, "CIPLabeler Tetrahedral received a bad config");
  TARVEX_ERROR_VARIANT(TetrahedralConfigurationMustHave4Carriers,
                       "CIPLabeler Tetrahedral configuration must have 4 carriers");
  // Atoms, double bonds and atropisomeric bonds each have such an alternative because their labels
  // differ: R and S, E and Z, M and P, with their lower-case forms. A descriptor that fits one
  // kind of element need not fit another.
  TARVEX_ERROR_VARIANT(DescriptorNotSupportedForAtoms,
                       "Received a Descriptor that is not supported for atoms");
  TARVEX_ERROR_VARIANT(InvalidAtomDescriptor, "Received an invalid Atom Descriptor");
  TARVEX_ERROR_VARIANT(CarrierMismatch, "Could not calculate parity! Carrier mismatch");
  TARVEX_ERROR_VARIANT(BadSp2BondFoci, "CIPLabeler Sp2Bond received bad foci");
  TARVEX_ERROR_VARIANT(BadSp2BondConfig, "CIPLabeler Sp2Bond received bad config");
  TARVEX_ERROR_VARIANT(IncorrectNumberOfStereoAtoms,
                       "CIPLabeler Sp2Bond has incorrect number of stereo atoms");
  TARVEX_ERROR_VARIANT(DescriptorNotSupportedForDoubleBonds,
                       "Received a Descriptor that is not supported for double bonds");
  TARVEX_ERROR_VARIANT(InvalidBondDescriptor, "Received an invalid Bond Descriptor");
  TARVEX_ERROR_VARIANT(BadAtropisomerBondFoci, "CIPLabeler AtropisomerBond received bad foci");
  TARVEX_ERROR_VARIANT(BadAtropisomerBondConfig, "CIPLabeler AtropisomerBond received bad config");
  TARVEX_ERROR_VARIANT(DescriptorNotSupportedForAtropisomerBonds,
                       "Received a Descriptor that is not supported for atropisomer bonds");
  // Names the atom and its chiral tag, so the failing centre can be found from the message alone.
  TARVEX_ERROR_VARIANT(UnsupportedConfiguration, "unsupported CIP configuration on atom {atom}: {tag}",
                       (std::uint64_t, atom), (model::ChiralTag, tag));
  TARVEX_ERROR_WRAP(InvalidTopology, "invalid detached topology: {0}", Box<model::TopologyError>);
  // AtomProperty, BondValue and MoleculeProperty box the same source type. The alternative is what
  // tells which store was being updated, and the first two add the index.
  TARVEX_ERROR_VARIANT(AtomProperty, "failed to update CIP atom {atom} property: {source}",
                       (std::uint64_t, atom), (Box<model::PropertyStoreError>, source));
  TARVEX_ERROR_VARIANT(BondValue, "failed to update CIP bond {bond}: {source}",
                       (std::uint64_t, bond), (Box<model::PropertyStoreError>, source));
  TARVEX_ERROR_WRAP(MoleculeProperty, "failed to update CIP molecule property: {0}",
                    Box<model::PropertyStoreError>);
  // The transparent alternatives take no message of their own here, unlike the wrapped ones, which
  // put a prefix before {0}.
  TARVEX_ERROR_TRANSPARENT(Atropisomer, Box<AtropisomerError>);
  TARVEX_ERROR_TRANSPARENT(DoubleStereo, Box<DoubleBondStereoError>);
  TARVEX_ERROR_TRANSPARENT(RingFinding, Box<RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(Kekulize, Box<KekulizeError>);
  TARVEX_ERROR_TRANSPARENT_NO_SOURCE(PeriodicTable, Box<UnknownIsotope>);
  using Variant = std::variant<
      UnsignedPropertyRead, InvalidPropertyKind, AtomIndexOutOfRange, BondIndexOutOfRange,
      SourceIndexWidthExceeded, BondNotIncident, NonIntegerBondOrder, EdgeEndpointMismatch,
      TooManyNodes, MaxIterationsExceeded, ControlCCaught, UnexpectedUpEdgeOrdering,
      NoSequenceRuleProvided, EmptyPairListReference, DescriptorListLengthMismatch,
      InvalidStereoDescriptor, SubstituentsShouldBeTopologicallyEquivalent, SomethingUnexpected,
      Rule4bInstanceNotInRuleSet, Rule5NewInstanceNotInRuleSet, InvalidInternalState,
      ParityVectorsMustHaveSize4, EmptyConfigurationFoci, BadTetrahedralConfig,
      TetrahedralConfigurationMustHave4Carriers, DescriptorNotSupportedForAtoms,
      InvalidAtomDescriptor, CarrierMismatch, BadSp2BondFoci, BadSp2BondConfig,
      IncorrectNumberOfStereoAtoms, DescriptorNotSupportedForDoubleBonds, InvalidBondDescriptor,
      BadAtropisomerBondFoci, BadAtropisomerBondConfig, DescriptorNotSupportedForAtropisomerBonds,
      UnsupportedConfiguration, InvalidTopology, AtomProperty, BondValue, MoleculeProperty,
      Atropisomer, DoubleStereo, RingFinding, Valence, Kekulize, PeriodicTable>;
  // Follows Variant, which lists the alternatives above one for one. A new alternative has to be
  // added in both places.
  TARVEX_ERROR_TYPE(CipLabelerError);
};

// The error of the stereo queries that prepare a molecule, run the labeller
// and read its labels back (the chiral centres of a molecule).
class StereoReadError final : public Error {
 public:
  // Transparent here, whereas CipLabelerError wraps the same source type behind "invalid detached
  // topology".
  TARVEX_ERROR_TRANSPARENT(InvalidTopology, Box<model::TopologyError>);
  // An AtomValenceError can arrive by two routes: directly from the preparation, with this prefix,
  // or inside a CipLabelerError held by CipLabeler below. Code that looks for valence failures has
  // to check both.
  TARVEX_ERROR_WRAP(Valence, "valence preparation failed: {0}", Box<model::AtomValenceError>);
  TARVEX_ERROR_WRAP(Rings, "ring preparation failed: {0}", Box<RingInfoError>);
  TARVEX_ERROR_WRAP(PotentialStereo, "potential stereo perception failed: {0}",
                    Box<PotentialStereoError>);
  TARVEX_ERROR_WRAP(CipLabeler, "CIP label assignment failed: {0}", Box<CipLabelerError>);
  TARVEX_ERROR_WRAP(PropertyString, "CIP label property conversion failed: {0}",
                    Box<UnsupportedKind>);
  // The atom is a model::AtomId printed with {atom:?}, not the plain number CipLabelerError uses
  // for its atoms.
  TARVEX_ERROR_VARIANT(CipLabelEncoding, "CIP label at {atom:?} is not UTF-8: {source}",
                       (model::AtomId, atom), (Box<Utf8Error>, source));
  using Variant = std::variant<InvalidTopology, Valence, Rings, PotentialStereo, CipLabeler,
                               PropertyString, CipLabelEncoding>;
  TARVEX_ERROR_TYPE(StereoReadError);
};

}  // namespace tarvex::errors
