// Errors of tautomer catalogues.
//
// `TautomerCatalogError` is the error of building a transform catalogue: from
// rows, from catalogue text read from a file, or from the built-in tables. A
// row that fails to compile is reported through `TautomerTransformError`,
// whose SMARTS kind keeps the parser's error as its source.
#pragma once

#include <cstdint>
#include <string>

#include "errors/error_type.hpp"
#include "errors/platform_errors.hpp"
#include "smarts/smarts_errors.hpp"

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

}  // namespace tarvex::tautomers
