/*
 * Turns tautomer catalogue text into parsed queries. Transform records are read strictly: an
 * unknown charge symbol or a SMARTS that does not parse ends the whole list with an error. Score
 * terms are read leniently and come back with a query unset when its text fails. Both paths go
 * through parse_smarts_query.
 */
#include "smarts/tautomer_smarts.hpp"

#include "errors/error_type_impl.hpp"
#include "smarts/smarts_cleanup.hpp"
#include "smarts/smarts_parse.hpp"

namespace tarvex::smarts {

TARVEX_DEFINE_ERROR_TYPE(TautomerCatalogError);

std::expected<std::vector<CompiledTautomerTransform>, TautomerCatalogError>
parse_tautomer_transform_smarts(std::span<const TautomerTransformText> records) {
  std::vector<CompiledTautomerTransform> out;
  out.reserve(records.size());
  for (const TautomerTransformText& record : records) {
    CompiledTautomerTransform transform;
    for (const char c : record.bonds) {
      switch (c) {
        case '-': transform.bonds.push_back(model::BondOrder::Single); break;
        case '=': transform.bonds.push_back(model::BondOrder::Double); break;
        case '#': transform.bonds.push_back(model::BondOrder::Triple); break;
        case ':': transform.bonds.push_back(model::BondOrder::Aromatic); break;
        // A skipped character adds no entry, so "-x=" gives two bond orders, not three.
        default: break;
      }
    }
    for (const char c : record.charges) {
      switch (c) {
        case '+': transform.charges.push_back(1); break;
        case '-': transform.charges.push_back(-1); break;
        case '0': transform.charges.push_back(0); break;
        default: return std::unexpected(TautomerCatalogError::ChargeSymbol{});
      }
    }
    // Charges are decoded first, so a record with both a bad charge symbol and a bad SMARTS
    // reports ChargeSymbol.
    auto graph = parse_smarts_query(record.smarts);
    if (!graph) {
      return std::unexpected(TautomerCatalogError::Smarts{std::move(graph.error()), record.smarts});
    }
    transform.query = set_query_graph_name(std::move(*graph), record.name);
    out.push_back(std::move(transform));
  }
  return out;
}

TautomerScoreTerm parse_score_term_smarts(std::string name, std::string smarts, std::int32_t score,
                                          std::vector<std::uint8_t> atomic_numbers,
                                          std::string skeleton_smarts) {
  TautomerScoreTerm term;
  // Both parses run before the strings are moved into the term below. A failed parse drops its
  // error and leaves the query empty, while the text is still stored.
  if (auto graph = parse_smarts_query(smarts)) term.query = std::move(*graph);
  if (!skeleton_smarts.empty()) {
    if (auto graph = parse_smarts_query(skeleton_smarts)) term.skeleton_query = std::move(*graph);
  }
  term.name = std::move(name);
  term.smarts = std::move(smarts);
  term.atomic_numbers = std::move(atomic_numbers);
  term.skeleton_smarts = std::move(skeleton_smarts);
  term.score = score;
  return term;
}

}  // namespace tarvex::smarts
