// CIF text as a document: data blocks of tag-value pairs, loops and save
// frames in file order, every value kept as its raw token text (quotes and
// text-field delimiters included) with its line and column. `parse_cif`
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

// The raw text views the document's own copy of its source text.
struct CifValue {
  std::string_view text;  // raw: "." and "?" unquoted are the null markers
  std::uint64_t line = 0;
  std::uint64_t column = 0;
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
  [[nodiscard]] std::size_t row_count() const { return tags.empty() ? 0 : values.size() / tags.size(); }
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
};

struct CifDocument {
  std::string source_name;
  std::vector<CifBlock> blocks;
  // The texts the values view; kept at one address while the document lives.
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

}  // namespace tarvex::bio
