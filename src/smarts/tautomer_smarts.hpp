// The SMARTS of tautomer transforms and tautomer score terms.
//
// A transform is a name, a SMARTS, a bond text ("-", "=", "#", ":" per
// changed bond; other characters skipped) and a charge text ("+", "-", "0"
// per changed atom). Score terms carry a SMARTS whose matches are counted
// and an optional skeleton SMARTS; a term whose SMARTS does not parse simply
// never scores. Both are read with the default SMARTS parameters.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "errors/error_type.hpp"
#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"

namespace tarvex::smarts {

// Reading a catalogue of tautomer transforms.
class TautomerCatalogError final : public Error {
 public:
  TARVEX_ERROR_VARIANT(ChargeSymbol, "Charge symbol not recognised.");
  TARVEX_ERROR_VARIANT_SOURCE(Smarts, source, "cannot parse tautomer SMARTS: {smarts}",
                              (Box<SmartsParseError>, source), (std::string, smarts));
  using Variant = std::variant<ChargeSymbol, Smarts>;
  TARVEX_ERROR_TYPE(TautomerCatalogError);
};

struct TautomerTransformText {
  std::string name;
  std::string smarts;
  std::string bonds;
  std::string charges;
};

// The parsed transform; its query's "_Name" is the transform's name.
struct CompiledTautomerTransform {
  model::QueryGraph query;
  std::vector<model::BondOrder> bonds;
  std::vector<std::int32_t> charges;
};

// One per record, in order; the first failing record fails the list.
std::expected<std::vector<CompiledTautomerTransform>, TautomerCatalogError>
parse_tautomer_transform_smarts(std::span<const TautomerTransformText> records);

struct TautomerScoreTerm {
  std::optional<model::QueryGraph> query;
  std::optional<model::QueryGraph> skeleton_query;
  std::string name;
  std::string smarts;
  std::vector<std::uint8_t> atomic_numbers;
  std::string skeleton_smarts;
  std::int32_t score = 0;
};

TautomerScoreTerm parse_score_term_smarts(std::string name, std::string smarts, std::int32_t score,
                                          std::vector<std::uint8_t> atomic_numbers,
                                          std::string skeleton_smarts);

}  // namespace tarvex::smarts
