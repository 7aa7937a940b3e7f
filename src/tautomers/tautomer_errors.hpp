// Errors of tautomers.
//
// `TautomerCatalogError` is the error of building a transform catalogue: from
// rows, from catalogue text read from a file, or from the built-in tables. A
// row that fails to compile is reported through `TautomerTransformError`,
// whose SMARTS kind keeps the parser's error as its source.
//
// `TautomerRunError` is the error of every other tautomer operation:
// enumeration, applying transforms, scoring and the canonical choice. Its
// forwarding kinds show the lower layer's error unchanged and keep it as the
// source; `Coordinates` shows its coordinate error without keeping it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error_type.hpp"
#include "errors/kekulize_errors.hpp"
#include "errors/platform_errors.hpp"
#include "errors/ring_errors.hpp"
#include "errors/sanitize_errors.hpp"
#include "errors/stereo_assignment_errors.hpp"
#include "model/errors.hpp"
#include "search/search_errors.hpp"
#include "smarts/smarts_errors.hpp"
#include "smiles/smiles_error.hpp"

namespace tarvex::tautomers {

// One catalogue row that does not compile.
class TautomerTransformError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(ChargeSymbol, "Charge symbol not recognised.");
  TARVEX_ERROR_WRAP(Smarts, "cannot parse tautomer SMARTS: {0}", Box<smarts::SmartsParseError>);
  TARVEX_ERROR_VARIANT(QueryCompile, "query graph is invalid: {message}", (std::string, message));
  using Variant = std::variant<ChargeSymbol, Smarts, QueryCompile>;
  TARVEX_ERROR_TYPE(TautomerTransformError);
};

class TautomerCatalogError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(BadInputFile, "Bad input file {path}", (std::string, path),
                       (Box<errors::IoError>, source));
  TARVEX_ERROR_WRAP(BadStreamContents, "Bad stream contents.", Box<errors::IoError>);
  TARVEX_ERROR_WRAP(InvalidUtf8, "tautomer catalog input is not UTF-8", Box<errors::Utf8Error>);
  TARVEX_ERROR_TRANSPARENT(Transform, Box<TautomerTransformError>);
  TARVEX_ERROR_VARIANT(TransformIndexOutOfRange,
                       "tautomer transform index {index} is outside catalog size {size}",
                       (std::uint64_t, index), (std::uint64_t, size));
  TARVEX_ERROR_VARIANT(DeserializationUnderConstruction,
                       "tautomer catalog deserialization is under construction in the source "
                       "library");
  using Variant = std::variant<BadInputFile, BadStreamContents, InvalidUtf8, Transform,
                               TransformIndexOutOfRange, DeserializationUnderConstruction>;
  TARVEX_ERROR_TYPE(TautomerCatalogError);
};

class TautomerRunError final : public Error {
 public:
  TARVEX_ERROR_TRANSPARENT(Smiles, Box<smiles::SmilesError>);
  TARVEX_ERROR_TRANSPARENT(Valence, Box<model::AtomValenceError>);
  TARVEX_ERROR_TRANSPARENT(Rings, Box<errors::RingInfoError>);
  TARVEX_ERROR_TRANSPARENT(Kekulize, Box<errors::KekulizeError>);
  TARVEX_ERROR_TRANSPARENT(Sanitize, Box<errors::SanitizeError>);
  TARVEX_ERROR_TRANSPARENT(LegacyStereo, Box<errors::StereoError>);
  TARVEX_ERROR_VARIANT(QueryCompile, "query graph is invalid: {message}", (std::string, message));
  TARVEX_ERROR_TRANSPARENT(Match, Box<search::SubstructError>);
  TARVEX_ERROR_TRANSPARENT(MatchContext, Box<search::MatchTargetError>);
  TARVEX_ERROR_WRAP_NO_SOURCE(Coordinates, "{0}", Box<model::CoordinateBlockError>);
  TARVEX_ERROR_TRANSPARENT(Topology, Box<model::TopologyError>);
  // The texts of the property kinds: their own refusals ("atom property key
  // cannot be empty", "property key must not be empty", ...) or the text of
  // the property store's error.
  TARVEX_ERROR_VARIANT(AtomProperty, "{message}", (std::string, message));
  TARVEX_ERROR_VARIANT(MoleculeProperty, "{message}", (std::string, message));
  TARVEX_ERROR_VARIANT(BondValue, "{message}", (std::string, message));
  TARVEX_ERROR_VARIANT(PropertyString,
                       "property value kind {kind} has no verified source string projection",
                       (model::PropertyValueKind, kind));
  TARVEX_ERROR_VARIANT(AtomMappingCount,
                       "tautomer match has {count} atom rows, expected {expected}",
                       (std::uint64_t, count), (std::uint64_t, expected));
  TARVEX_ERROR_VARIANT(BondMappingCount,
                       "tautomer match has {count} bond rows, expected {expected}",
                       (std::uint64_t, count), (std::uint64_t, expected));
  TARVEX_ERROR_VARIANT(AtomCountMismatch,
                       "tautomer atom table has {count} rows, expected {expected}",
                       (std::uint64_t, count), (std::uint64_t, expected));
  TARVEX_ERROR_VARIANT(BondCountMismatch,
                       "tautomer bond table has {count} rows, expected {expected}",
                       (std::uint64_t, count), (std::uint64_t, expected));
  TARVEX_ERROR_VARIANT(AtomOutOfRange, "tautomer match atom {atom} is outside {count} atoms",
                       (std::uint64_t, atom), (std::uint64_t, count));
  TARVEX_ERROR_VARIANT(BondOutOfRange, "tautomer match bond {bond} is outside {count} bonds",
                       (std::uint64_t, bond), (std::uint64_t, count));
  TARVEX_ERROR_VARIANT(EmptyTransformMatch,
                       "source transform has no donor/acceptor match endpoints");
  // `kind` is "bond" or "charge".
  TARVEX_ERROR_VARIANT(EditCount, "source transform has {edits} {kind} edits but accesses {used}",
                       (std::uint64_t, edits), (std::string_view, kind), (std::uint64_t, used));
  TARVEX_ERROR_VARIANT(HydrogenCountOutOfRange,
                       "hydrogen count {count} on atom {atom} exceeds modeled storage",
                       (std::int64_t, count), (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT(FormalChargeOutOfRange,
                       "charge {charge} on atom {atom} exceeds modeled storage",
                       (std::int64_t, charge), (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT(MissingMappedBond, "query bond {bond} has no matched target bond",
                       (std::uint64_t, bond));
  TARVEX_ERROR_VARIANT(MissingValence, "tautomer source has no hydrogen cache for atom {atom}",
                       (std::uint64_t, atom));
  TARVEX_ERROR_VARIANT(NoCanonicalTautomer, "no tautomer candidate can be selected canonically");
  // A keyboard interrupt stopped the enumeration or the scoring of a
  // canonical choice, which has no answer then.
  TARVEX_ERROR_VARIANT(Interrupted, "the canonical tautomer choice was interrupted");
  TARVEX_ERROR_VARIANT(SourceCacheCommit,
                       "source ring-cache commit failed; owning host retains the typed cause");
  TARVEX_ERROR_VARIANT(ScoreCacheTargetMismatch,
                       "tautomer score snapshot does not match its cache-loan target");
  TARVEX_ERROR_VARIANT(Control, "tautomer control invariant: {detail}", (std::string, detail));
  TARVEX_ERROR_VARIANT(Callback, "tautomer callback/scorer failed: {detail}",
                       (std::string, detail));
  using Variant =
      std::variant<Smiles, Valence, Rings, Kekulize, Sanitize, LegacyStereo, QueryCompile, Match,
                   MatchContext, Coordinates, Topology, AtomProperty, MoleculeProperty, BondValue,
                   PropertyString, AtomMappingCount, BondMappingCount, AtomCountMismatch,
                   BondCountMismatch, AtomOutOfRange, BondOutOfRange, EmptyTransformMatch,
                   EditCount, HydrogenCountOutOfRange, FormalChargeOutOfRange, MissingMappedBond,
                   MissingValence, NoCanonicalTautomer, Interrupted, SourceCacheCommit,
                   ScoreCacheTargetMismatch, Control, Callback>;
  TARVEX_ERROR_TYPE(TautomerRunError);
};

}  // namespace tarvex::tautomers
