/*
 * Builds default settings around a given transform catalogue. Each factory passes the outcome of
 * its compile or read to one helper, which either forwards the catalogue error or moves the
 * catalogue into fresh settings.
 */
#include "tautomers/params.hpp"

namespace tarvex::tautomers {
namespace {

std::expected<TautomerParams, TautomerCatalogError> around(
    std::expected<TautomerCatalog, TautomerCatalogError> catalog) {
  if (!catalog) return std::unexpected(std::move(catalog.error()));
  // Fresh settings already carry the default catalogue; it is replaced below.
  TautomerParams params;
  params.transforms = std::move(*catalog);
  return params;
}

}  // namespace

std::expected<TautomerParams, TautomerCatalogError> TautomerParams::from_transform_data(
    std::span<const TransformRow> rows) {
  return around(compile_transform_rows(rows));
}

std::expected<TautomerParams, TautomerCatalogError> TautomerParams::from_transform_file(
    const std::string& path) {
  return around(read_transform_file(path));
}

std::expected<TautomerParams, TautomerCatalogError> TautomerParams::v1() {
  return around(v1_tautomer_catalog());
}

}  // namespace tarvex::tautomers
