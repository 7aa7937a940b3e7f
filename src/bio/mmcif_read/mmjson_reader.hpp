// Reading mmJSON, the JSON rendering of mmCIF, into the same CIF document
// the CIF parser builds, so that the structure reader and the lookups read
// it without knowing where it came from. The root object's keys are the
// blocks ("data_" and the block name), each block an object of categories,
// each category an object of columns, each column an array of one value
// per row: a one-row category becomes tag-value pairs, a longer one a loop,
// an empty one nothing. Each cell becomes the raw text of a CIF value: null
// the null marker "?", true and false "YES" and "NO", a number its text as
// written, a string its CIF-quoted text (so "?" stays a literal text); an
// array cell repeats its first element's text once per element.
//
// Two passes over one private copy of the text: the JSON scanner checks it
// and decodes strings in place, then the mapping builds the document, which
// owns copies of its texts. A syntax fault, a document that is no mmJSON,
// or a key or cell with no CIF text (bytes that are not UTF-8 among them)
// ends the read with an `MmjsonReadError`; no partial document is returned.
// A document whose texts would pass 4 GiB, or grow beyond sixteen times the
// input (array cells repeat their first element), is refused with
// `RowCountOverflow`.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "bio/cif_document.hpp"
#include "bio/json_scanner.hpp"
#include "bio/mmcif_read/reader_errors.hpp"

namespace tarvex::bio {

std::expected<CifDocument, errors::MmjsonReadError> read_mmjson_document(std::string_view text,
                                                                         std::string_view source_name);

// The raw CIF text of one cell value of `arena` (strings at their spans in
// `buffer`). An array cell whose repeated text would pass 4 GiB gives
// `InvalidSpan` with the array's element range.
std::expected<std::string, errors::MmjsonTextError> mmjson_cell_text(const JsonArena& arena, std::string_view buffer,
                                                                     const JsonValue& value);

}  // namespace tarvex::bio
