// Tautomer transform catalogues.
//
// A transform names one hydrogen shift: the first atom its SMARTS matches
// gives up a hydrogen and the last one receives it, optionally with new bond
// types (one per bond symbol "-", "=", "#", ":" of its bond text; other
// characters are skipped) and formal-charge changes (one per character of its
// charge text: "+" +1, "-" -1, "0" none; any other character is an error).
// A catalogue is an immutable, shared list of compiled transforms in the order
// enumeration tries them.
//
// Catalogues come from rows (used exactly as given), from catalogue text or a
// catalogue file, or from the two built-in tables: the default catalogue
// (37 transforms, compiled once per process) and the first-generation "v1"
// catalogue (36 transforms, compiled on every call).
//
// Catalogue text, line by line:
//   - lines end at "\n"; a carriage return stays in the line's last field;
//   - a line holds at most 511 bytes: when 511 bytes have gathered without a
//     line end, they are read as the last line and the rest is ignored;
//   - a line is cut at its first NUL byte and must be UTF-8;
//   - empty lines and lines beginning with "//" are skipped;
//   - fields are separated by tabs, empty fields dropped; a line of fewer than
//     two fields is skipped; two, three or four fields are name, SMARTS, bonds
//     and charges; more than four give a row of four empty texts;
//   - every blank (" ") is removed from the fields, the name included.
// The first row that fails to compile ends the reading; no partial catalogue
// is returned.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/enums.hpp"
#include "search/compiled_query.hpp"
#include "tautomers/tautomer_errors.hpp"

namespace tarvex::tautomers {

// An uncompiled catalogue row; bonds and charges may be empty.
struct TransformRow {
  std::string name;
  std::string smarts;
  std::string bonds;
  std::string charges;
};

// A compiled row; the query graph carries the row's name as "_Name".
struct TautomerTransform {
  search::CompiledQuery query;
  std::vector<model::BondOrder> bonds;
  std::vector<std::int32_t> charges;
};

using TautomerCatalog = std::shared_ptr<const std::vector<TautomerTransform>>;

// Rows compiled in order; the first failing row fails the whole list.
std::expected<TautomerCatalog, TautomerCatalogError> compile_transform_rows(
    std::span<const TransformRow> rows);

// Catalogue text read by the line rules above.
std::expected<TautomerCatalog, TautomerCatalogError> read_transform_text(std::string_view text);

// The catalogue file at `path`; an empty path gives the default rows compiled
// afresh.
std::expected<TautomerCatalog, TautomerCatalogError> read_transform_file(const std::string& path);

// The default catalogue, shared by every caller.
const TautomerCatalog& default_tautomer_catalog();

// The built-in rows of both catalogues, as stored.
std::vector<TransformRow> default_transform_rows();
std::vector<TransformRow> v1_transform_rows();

// The v1 catalogue, compiled on every call.
std::expected<TautomerCatalog, TautomerCatalogError> v1_tautomer_catalog();

}  // namespace tarvex::tautomers
