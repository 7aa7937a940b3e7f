// Errors of reactions: SMIRKS and reaction-SMARTS parsing, template
// validation and initialization, running and applying reactions, building
// products and writing reactions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "errors/core_errors.hpp"
#include "errors/error_type.hpp"
#include "errors/platform_errors.hpp"
#include "errors/property_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/stereo_errors.hpp"
#include "model/errors.hpp"
#include "model/ids.hpp"
#include "model/property_text.hpp"
#include "search/search_errors.hpp"
#include "smarts/smarts_errors.hpp"
#include "smiles/cx_read.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::errors {

// The role of a reaction template.
enum class ReactionRole : std::uint8_t { Reactant = 0, Product = 1, Agent = 2 };
// The view points at a string literal, so it stays valid for the whole program. A value outside
// the three enumerators gives "<invalid>" instead of failing.
std::string_view name(ReactionRole role);

// Reading and checking the properties of reaction templates.
class ReactionValidationError final : public Error {
 public:
  // The field is `template_` because `template` is a C++ keyword, while the message writes
  // {template}. `property` is a view, so the key must outlive the error, as the constant
  // kAtomMapKey does. template_atom_map_number returns this when the stored map property cannot be
  // read as a signed 32-bit integer.
  TARVEX_ERROR_VARIANT(Property,
                       "{role} template {template} atom {atom} property {property}: {source}",
                       (ReactionRole, role), (std::uint64_t, template_), (model::AtomId, atom),
                       (std::string_view, property), (Box<PropertyI32ReadError>, source));
  // template_atom_map_number returns this for the unsigned `atom_map` field, from 2147483648
  // upwards. `value` stays unsigned, so the message shows the number as it was stored.
  TARVEX_ERROR_VARIANT(
      MapOverflow,
      "{role} template {template} atom {atom} property {property} unsigned map {value} exceeds "
      "signed source range",
      (ReactionRole, role), (std::uint64_t, template_), (model::AtomId, atom),
      (std::string_view, property), (std::uint32_t, value));
  // `atom_count` is a size and not the last valid index, so atom 3 of 3 atoms is already outside.
  TARVEX_ERROR_VARIANT(AtomBounds,
                       "{role} template {template} atom {atom} is outside {atom_count} atoms",
                       (ReactionRole, role), (std::uint64_t, template_), (model::AtomId, atom),
                       (std::uint64_t, atom_count));
  // Has no role field because the text fixes it to a product. `map` is signed, like the result of
  // template_atom_map_number.
  TARVEX_ERROR_VARIANT(
      MissingReactingAtom,
      "source invariant missing atom for product {template}, atom {atom}, map {map}",
      (std::uint64_t, template_), (model::AtomId, atom), (std::int32_t, map));
  TARVEX_ERROR_VARIANT(QueryArithmetic,
                       "product {template} atom {atom} signed query arithmetic overflow",
                       (std::uint64_t, template_), (model::AtomId, atom));
  // One product atom can hold several annotations, so the key is stored next to the source that
  // tells what went wrong with it.
  TARVEX_ERROR_VARIANT(Annotation, "product {template} atom {atom} annotation {property}: {source}",
                       (std::uint64_t, template_), (model::AtomId, atom),
                       (std::string_view, property), (Box<model::AtomPropertyError>, source));
  using Variant = std::variant<Property, MapOverflow, AtomBounds, MissingReactingAtom,
                               QueryArithmetic, Annotation>;
  // Relies on the Variant alias above, so a new variant must be declared and also added to that
  // list. The class has its matching TARVEX_DEFINE_ERROR_TYPE line in reaction_errors.cpp.
  TARVEX_ERROR_TYPE(ReactionValidationError);
};

// Parsing SMIRKS and reaction SMARTS. Template texts print as the text, the
// inversion flag as "Some(2)" or "None".
class ReactionParseError final : public Error {
 public:
  // Wraps the same source type as `Smarts`; the separate variant is what tells a failed cleanup
  // from a template that could not be constructed.
  TARVEX_ERROR_VARIANT(ParserCleanup, "parser cleanup at {role} template {template}: {source}",
                       (ReactionRole, role), (std::uint64_t, template_),
                       (Box<smarts::SmartsParseError>, source));
  // Has the same text as ReactionValidationError::AtomBounds, so the type and not the message
  // tells whether parsing or validation raised it.
  TARVEX_ERROR_VARIANT(TemplateAtomBounds,
                       "{role} template {template} atom {atom} is outside {atom_count} atoms",
                       (ReactionRole, role), (std::uint64_t, template_), (model::AtomId, atom),
                       (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(
      StereoDegreeArithmetic,
      "source signed degree difference is undefined for reactant {reactant}, product {product}",
      (std::uint32_t, reactant), (std::uint32_t, product));
  // The fields run product, atom, flag although the text begins with the flag, so a positional
  // initializer must follow the fields. An empty flag is kept apart from a flag of 0.
  TARVEX_ERROR_VARIANT(StereoInversionFlag,
                       "inconsistent molInversionFlag {flag} at product {product} atom {atom}",
                       (std::uint64_t, product), (model::AtomId, atom),
                       (std::optional<std::int32_t>, flag));
  // Needs no location of its own: each variant of the wrapped validation error already names the
  // template and the atom.
  TARVEX_ERROR_VARIANT(TemplateProperty, "reaction template property read failed: {source}",
                       (Box<ReactionValidationError>, source));
  // The form is reactants>agents>products. "CC>O" is reported with count 1, while "CC>>O" has its
  // two separators even though the agent part is empty.
  TARVEX_ERROR_VARIANT(Separators, "a reaction requires at least two > characters (found {count})",
                       (std::uint64_t, count));
  // Counts > characters and not steps: "A>>B>>C" has two steps and a count of 4.
  TARVEX_ERROR_VARIANT(MultiStep, "multi-step reactions not supported (found {count} separators)",
                       (std::uint64_t, count));
  // The offsets count bytes and not characters; the two differ as soon as the text holds a
  // non-ASCII character.
  TARVEX_ERROR_VARIANT(ComponentBounds, "reaction component byte slice {start}..{end} is invalid",
                       (std::uint64_t, start), (std::uint64_t, end));
  // Atom and bond offsets share this variant, and no field tells which of them overflowed.
  TARVEX_ERROR_VARIANT(OffsetOverflow,
                       "reaction atom or bond offset exceeds source unsigned range");
  TARVEX_ERROR_VARIANT(
      Smarts, "problems constructing {role} template {template} from SMARTS {text}: {source}",
      (ReactionRole, role), (std::uint64_t, template_), (model::PropertyText, text),
      (Box<smarts::SmartsParseError>, source));
  // Counterpart of `Smarts` for a template read as SMILES; the two need separate variants because
  // their sources have different types.
  TARVEX_ERROR_VARIANT(
      Smiles, "problems constructing {role} template {template} from SMILES {text}: {source}",
      (ReactionRole, role), (std::uint64_t, template_), (model::PropertyText, text),
      (Box<smiles::SmilesError>, source));
  // Kept apart from `Smiles` because the component fails before the SMILES reader gets it: bytes
  // that are not valid UTF-8, such as 0xFF, cannot be passed on.
  TARVEX_ERROR_VARIANT(
      ComponentEncoding,
      "SMILES component bytes cannot pass the UTF8 parser boundary at {role} template {template}: "
      "{text}: {source}",
      (ReactionRole, role), (std::uint64_t, template_), (model::PropertyText, text),
      (Box<Utf8Error>, source));
  // The source is the query graph's own error and not a parser's, so no template text is stored.
  TARVEX_ERROR_VARIANT(Model, "invalid {role} template {template}: {source}", (ReactionRole, role),
                       (std::uint64_t, template_), (Box<model::QueryGraphError>, source));
  // Stores no template index: agent templates are numbered per connected fragment, and the split
  // into fragments is the step that failed.
  TARVEX_ERROR_VARIANT(AgentFragments, "failed fragmenting agent template: {source}",
                       (Box<smarts::SmartsParseError>, source));
  // The source is held by value and not in a Box. CxParseError is a plain record, and its text
  // comes from the write_error_display and write_error_debug overloads in reaction_errors.cpp.
  TARVEX_ERROR_VARIANT(
      CxParse,
      "CX parsing for {role} template {template} at atom {start_atom}, bond {start_bond}: {source}",
      (ReactionRole, role), (std::uint64_t, template_), (std::uint64_t, start_atom),
      (std::uint64_t, start_bond), (smiles::CxParseError, source));
  // One CX block covers all templates, so the start offsets tell where this template begins in it:
  // after a template of 3 atoms the next one starts at atom 3.
  TARVEX_ERROR_VARIANT(CxLowering,
                       "CX lowering for {role} template {template} at atom {start_atom}, bond "
                       "{start_bond}: {source}",
                       (ReactionRole, role), (std::uint64_t, template_),
                       (std::uint64_t, start_atom), (std::uint64_t, start_bond),
                       (Box<smarts::CxLoweringError>, source));
  TARVEX_ERROR_VARIANT(StereoOrder, "stereo order at product {product}, atom {atom}: {source}",
                       (std::uint64_t, product), (model::AtomId, atom),
                       (Box<StereoOrderError>, source));
  using Variant = std::variant<ParserCleanup, TemplateAtomBounds, StereoDegreeArithmetic,
                               StereoInversionFlag, TemplateProperty, Separators, MultiStep,
                               ComponentBounds, OffsetOverflow, Smarts, Smiles, ComponentEncoding,
                               Model, AgentFragments, CxParse, CxLowering, StereoOrder>;
  TARVEX_ERROR_TYPE(ReactionParseError);
};

// Initializing the templates of a reaction. `Invalid` carries the error count
// of the validation report.
class ReactionInitializationError final : public Error {
 public:
  // The single payload has no field name, so the text refers to it as {0}. This variant means that
  // validation could not finish, whereas `Invalid` means that it finished and found errors.
  TARVEX_ERROR_WRAP(Validation, "reaction validation execution failed: {0}",
                    Box<ReactionValidationError>);
  // Holds only the number of errors; what they are has to be read from the validation report.
  TARVEX_ERROR_VARIANT(Invalid, "initialization failed with {error_count} validation errors",
                       (std::uint64_t, error_count));
  using Variant = std::variant<Validation, Invalid>;
  TARVEX_ERROR_TYPE(ReactionInitializationError);
};

// The template model of a reaction.
class ReactionModelError final : public Error {
 public:
  // Shares text and source type with ReactionParseError::Model, so only the error type tells the
  // two apart.
  TARVEX_ERROR_VARIANT(Template, "invalid {role} template {template}: {source}",
                       (ReactionRole, role), (std::uint64_t, template_),
                       (Box<model::QueryGraphError>, source));
  // `index` must be below `count`, so index 2 of 2 templates is outside, and for a role without
  // templates even index 0 is.
  TARVEX_ERROR_VARIANT(TemplateIndex, "{role} template index {index} is outside {count} templates",
                       (ReactionRole, role), (std::uint64_t, index), (std::uint64_t, count));
  using Variant = std::variant<Template, TemplateIndex>;
  TARVEX_ERROR_TYPE(ReactionModelError);
};

// Writing reactions.
class ReactionWriteError final : public Error {
 public:
  // Names no role or template because a CX block spans the whole reaction; `Template` wraps the
  // same source type for the text of one template.
  TARVEX_ERROR_WRAP(Cx, "reaction CX write: {0}", Box<smarts::SmartsWriteError>);
  TARVEX_ERROR_VARIANT(Template, "{role} template {template} SMARTS write: {source}",
                       (ReactionRole, role), (std::uint64_t, template_),
                       (Box<smarts::SmartsWriteError>, source));
  TARVEX_ERROR_VARIANT(Connectivity, "{role} template {template} connected components: {source}",
                       (ReactionRole, role), (std::uint64_t, template_),
                       (Box<CoreOperationError>, source));
  // `expected` is the first field although the text starts with `actual`: {3, 2} reads "received 2
  // coordinate selectors for 3 reaction templates".
  TARVEX_ERROR_VARIANT(CoordinateSelectionArity,
                       "received {actual} coordinate selectors for {expected} reaction templates",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  using Variant = std::variant<Cx, Template, Connectivity, CoordinateSelectionArity>;
  TARVEX_ERROR_TYPE(ReactionWriteError);
};

// Building one product. The optional rows of Invariant print as "Some(3)",
// "Some(BondId(1))" or "None".
class ReactionProductError final : public Error {
 public:
  TARVEX_ERROR_WRAP(StereoGroup, "{0}", Box<model::StereoGroupMemberError>);
  // Transparent variants are declared without a message, so they add no location. A caller that
  // needs one has to get it from an outer error such as ReactionRunError::Product, which names the
  // product set and template.
  TARVEX_ERROR_TRANSPARENT(Coordinate, Box<model::CoordinateBlockError>);
  TARVEX_ERROR_TRANSPARENT(TopologyEdit, Box<model::TopologyEditError>);
  TARVEX_ERROR_TRANSPARENT(Adjacency, Box<model::BondListError>);
  TARVEX_ERROR_TRANSPARENT(RingFinding, Box<RingInfoError>);
  // Carries neither atom nor key, unlike `PropertyUInt`, which wraps the same source type and
  // names both.
  TARVEX_ERROR_TRANSPARENT(SourceUInt, Box<PropertyU32ReadError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(Radicals, Box<RadicalError>);
  TARVEX_ERROR_TRANSPARENT(StereoOrder, Box<StereoOrderError>);
  TARVEX_ERROR_TRANSPARENT(DoubleBondStereo, Box<DoubleBondStereoError>);
  TARVEX_ERROR_VARIANT(StereoGetter, "atom {atom} stereo getter: {source}", (model::AtomId, atom),
                       (Box<search::SubstructError>, source));
  TARVEX_ERROR_TRANSPARENT(CoordinateSelection, Box<smiles::SmilesError>);
  TARVEX_ERROR_WRAP(CarrierIdentity, "{0}", Box<model::NonElementAtomicNumber>);
  // Restricted application uses this for an unreadable "_QueryFormalCharge" or "molInversionFlag".
  // `atom` is then the id of the product template atom and not a molecule row.
  TARVEX_ERROR_VARIANT(PropertyInt, "atom {atom}, property {key}: {source}", (model::AtomId, atom),
                       (std::string_view, key), (Box<PropertyI32ReadError>, source));
  // The unsigned counterpart of `PropertyInt`; restricted application uses it for annotations such
  // as "_QueryHCount" and "_QueryIsotope".
  TARVEX_ERROR_VARIANT(PropertyUInt, "atom {atom}, property {key}: {source}", (model::AtomId, atom),
                       (std::string_view, key), (Box<PropertyU32ReadError>, source));
  // Means that the key is absent, while the two variants above need a value that was found but
  // could not be read.
  TARVEX_ERROR_VARIANT(MissingProperty, "atom {atom} lacks source-required property {key}",
                       (model::AtomId, atom), (std::string_view, key));
  TARVEX_ERROR_TRANSPARENT(MoleculeProperty, Box<model::PropertyStoreError>);
  TARVEX_ERROR_TRANSPARENT(AtomProperty, Box<model::AtomPropertyError>);
  TARVEX_ERROR_TRANSPARENT(BondValue, Box<model::BondPropertyError>);
  // Restricted application wraps an unreadable template map number in this, which keeps the role,
  // template index and atom of the validation error.
  TARVEX_ERROR_TRANSPARENT(TemplateProperty, Box<ReactionValidationError>);
  // `stage` and `detail` are views and must outlive the error, as string literals do. The rows are
  // optional because a check can fail before all of them are known.
  TARVEX_ERROR_VARIANT(
      Invariant,
      "{stage}: {detail} (reactant atom={reactant_atom}, product atom={product_atom}, bond={bond})",
      (std::string_view, stage), (std::string_view, detail),
      (std::optional<std::uint64_t>, reactant_atom), (std::optional<std::uint64_t>, product_atom),
      (std::optional<model::BondId>, bond));
  // Row ids have 32 bits while `index` has 64, so 4294967295 still fits and 4294967296 is the
  // first value to fail; narrowing would turn it into 0.
  TARVEX_ERROR_VARIANT(RowOverflow, "{kind} row {index} does not fit source unsigned int",
                       (std::string_view, kind), (std::uint64_t, index));
  TARVEX_ERROR_VARIANT(QueryReactantBond,
                       "query-bearing reagent bond {bond} requires the independently excluded "
                       "query-reactant capability",
                       (model::BondId, bond));
  using Variant = std::variant<StereoGroup, Coordinate, TopologyEdit, Adjacency, RingFinding,
                               SourceUInt, Valence, Radicals, StereoOrder, DoubleBondStereo,
                               StereoGetter, CoordinateSelection, CarrierIdentity, PropertyInt,
                               PropertyUInt, MissingProperty, MoleculeProperty, AtomProperty,
                               BondValue, TemplateProperty, Invariant, RowOverflow,
                               QueryReactantBond>;
  TARVEX_ERROR_TYPE(ReactionProductError);
};

// Matching reactants and running a reaction.
class ReactionRunError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(Product, "product set {set}, product template {template}: {source}",
                       (std::uint64_t, set), (std::uint64_t, template_),
                       (Box<ReactionProductError>, source));
  // As in ReactionWriteError, `expected` comes first in the fields and second in the text.
  TARVEX_ERROR_VARIANT(CoordinateSelectionArity,
                       "received {actual} coordinate selectors for {expected} reactants",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  // apply_reaction_restricted looks for this variant and hands its inner error on as
  // ReactionApplyError::Initialization, so that a failed initialization is not reported as a
  // matching failure.
  TARVEX_ERROR_TRANSPARENT(Initialization, Box<ReactionInitializationError>);
  TARVEX_ERROR_VARIANT(NeedsInitialization, "reaction match requires initialized templates");
  // Here fields and text share one order, expected first: {2, 1} means two templates and one
  // reactant.
  TARVEX_ERROR_VARIANT(ReactantArity,
                       "reaction has {expected} reactant templates but received {actual} reactants",
                       (std::uint64_t, expected), (std::uint64_t, actual));
  TARVEX_ERROR_VARIANT(ReactantTemplateIndex,
                       "reactant template {index} is outside {count} templates",
                       (std::uint64_t, index), (std::uint64_t, count));
  TARVEX_ERROR_VARIANT(Matching, "reactant {reactant}, template {template} matching: {source}",
                       (std::uint64_t, reactant), (std::uint64_t, template_),
                       (Box<search::SubstructError>, source));
  // A match lists molecule atoms, so `atom_count` is that of the reactant molecule and not that of
  // the template.
  TARVEX_ERROR_VARIANT(MatchAtomIndex,
                       "reactant {reactant}, template {template} match refers to atom {atom} "
                       "outside {atom_count} atoms",
                       (std::uint64_t, reactant), (std::uint64_t, template_), (std::uint64_t, atom),
                       (std::uint64_t, atom_count));
  TARVEX_ERROR_VARIANT(CombinationLevel,
                       "reactant combination level {level} is outside {count} levels",
                       (std::uint32_t, level), (std::uint32_t, count));
  // {2, 3} reads "has 3 slots; expected 2", since the text turns the field order around.
  TARVEX_ERROR_VARIANT(CombinationSize,
                       "reactant combination has {actual} slots; expected {expected}",
                       (std::uint32_t, expected), (std::uint64_t, actual));
  // With no levels at all there is no level number to report, so this case cannot use
  // `CombinationLevel`.
  TARVEX_ERROR_VARIANT(EmptyCombinationLevels, "reactant combination recursion has no levels");
  using Variant =
      std::variant<Product, CoordinateSelectionArity, Initialization, NeedsInitialization,
                   ReactantArity, ReactantTemplateIndex, Matching, MatchAtomIndex, CombinationLevel,
                   CombinationSize, EmptyCombinationLevels>;
  TARVEX_ERROR_TYPE(ReactionRunError);
};

// Applying a single-reactant, single-product reaction in place.
class ReactionApplyError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(SourceText, Box<UnsupportedKind>);
  TARVEX_ERROR_TRANSPARENT(Initialization, Box<ReactionInitializationError>);
  // Reported before the reaction is initialized or matched. Both counts are stored because either
  // can be the cause: one reactant with two products fails, and so does a reaction with none of
  // either.
  TARVEX_ERROR_VARIANT(
      ApplicabilityArity,
      "only single reactant - single product reactions can be applied; found {reactants} reactants "
      "and {products} products",
      (std::uint64_t, reactants), (std::uint64_t, products));
  // `atom` is the product template atom's id. It is refused when it has no positive map number or
  // when the reactant template lacks that number, because then no molecule row exists for it to
  // edit.
  TARVEX_ERROR_VARIANT(AddsProductAtom,
                       "restricted application cannot add unmapped or new product atom {atom}",
                       (model::AtomId, atom));
  // Also takes errors of the initialization step other than ReactionRunError::Initialization, not
  // only those of the match search.
  TARVEX_ERROR_TRANSPARENT(Matching, Box<ReactionRunError>);
  TARVEX_ERROR_TRANSPARENT(Product, Box<ReactionProductError>);
  // Carries failures of the topology edit, and also a matched atom that lies outside the edited
  // molecule.
  TARVEX_ERROR_TRANSPARENT(Edit, Box<model::TopologyEditError>);
  using Variant = std::variant<SourceText, Initialization, ApplicabilityArity, AddsProductAtom,
                               Matching, Product, Edit>;
  TARVEX_ERROR_TYPE(ReactionApplyError);
};

}  // namespace tarvex::errors
