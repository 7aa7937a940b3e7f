// CIF text as a document: data blocks of tag-value pairs, loops and save
// frames in file order, every value kept as its raw token text (quotes and
// text-field delimiters included) with its line and column. A value is the
// place of its text in the document's own copy of the source, or in the
// caller's text for `parse_cif_viewing` (16 bytes, the values of a loop in
// one array), so texts of 4 GiB and more are refused as a syntax error at
// line 1. `parse_cif`
// reads a whole text or fails with the first syntax, missing-value or
// duplicate-name error, located by line and column; no partial document is
// returned.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bio/structure_file_errors.hpp"

namespace tarvex::bio {

// Where a raw value lies in the document's copy of its source text; raw:
// "." and "?" unquoted are the null markers.
struct CifValue {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  // `source` is the text of the block or loop that holds the value.
  [[nodiscard]] std::string_view text(std::string_view source) const { return source.substr(offset, size); }
  friend bool operator==(const CifValue&, const CifValue&) = default;
};

struct CifPair {
  std::string tag;                // as written, leading underscore included
  std::optional<CifValue> value;  // absent when no value followed (refused)
  std::uint64_t line = 0;
};

struct CifLoop {
  std::vector<std::string> tags;
  std::vector<CifValue> values;  // row-major; a multiple of the tag count
  std::uint64_t line = 0;        // of the loop_ keyword
  std::string_view source;       // the document's text the values lie in
  [[nodiscard]] std::size_t row_count() const { return tags.empty() ? 0 : values.size() / tags.size(); }
  // The raw text of the value at flat index `index` (row-major).
  [[nodiscard]] std::string_view text(std::size_t index) const { return values[index].text(source); }
};

struct CifItem;

// A save frame: pairs and loops (frames do not nest).
struct CifFrame {
  std::string name;
  std::vector<CifItem> items;
  std::uint64_t line = 0;
};

struct CifItem {
  std::variant<CifPair, CifLoop, CifFrame> value;
};

struct CifBlock {
  std::string name;  // after "data_"; " " for a bare "data_", empty for global_
  std::vector<CifItem> items;
  std::uint64_t line = 0;
  std::string_view source;  // the document's text every value of the block lies in
};

struct CifDocument {
  std::string source_name;
  std::vector<CifBlock> blocks;
  // The texts the values view; kept at one address while the document
  // lives. Null for a document of `parse_cif_viewing`, whose caller keeps
  // the text.
  std::unique_ptr<std::string> text_storage;

  CifDocument() = default;
  CifDocument(CifDocument&&) = default;
  CifDocument& operator=(CifDocument&&) = default;
  CifDocument(const CifDocument&) = delete;
  CifDocument& operator=(const CifDocument&) = delete;
};

// `text` is UTF-8 (callers check); `source_name` names it in every error.
std::expected<CifDocument, errors::CifReadError> parse_cif(std::string_view text,
                                                           std::string_view source_name);
// The same document with its values in `text` itself, not in a copy:
// for a reader that is done with the document before `text` goes away.
std::expected<CifDocument, errors::CifReadError> parse_cif_viewing(std::string_view text,
                                                                   std::string_view source_name);

}  // namespace tarvex::bio
