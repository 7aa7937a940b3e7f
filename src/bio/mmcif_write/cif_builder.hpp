// Building a CIF document in memory and laying it out as text.
//
// The mmCIF writer never prints directly: its category writers fill one
// data block through the builder (`init_loop`, `add_row`, `write_loop`,
// `set_string_values`, `set_pair`), every value already a finished CIF
// token (texts through `write_cif_value`, numbers through
// `format_cif_general_number` or decimal), and `write_cif_document` lays the
// document out in one pass under five style options. A category is created
// once; later operations on it reuse or replace it in place, so categories
// come out in the order each was first created. A builder failure is a
// `CifReadError` of kind `InvalidLoop` (source "cif") and leaves the block
// as it was.
//
// The builder's document keeps its values in one text it owns; the blocks
// and loops view that text, which the builder re-points after every
// operation, so the document reads like a parsed one (`find_cif_table`
// and the other lookups work on it).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bio/cif/cif_document.hpp"
#include "bio/structure_file_errors.hpp"

namespace tarvex::bio {

// Finished tokens back to back in one text: the flat value list of a large
// loop without one allocation per value.
class CifTokens {
 public:
  void reserve(std::size_t tokens, std::size_t bytes) {
    ends_.reserve(tokens);
    text_.reserve(bytes);
  }
  void push(std::string_view token) {
    text_ += token;
    ends_.push_back(text_.size());
  }
  // Appends to the token being built; `close` ends it.
  std::string& open() { return text_; }
  void close() { ends_.push_back(text_.size()); }
  [[nodiscard]] std::size_t size() const { return ends_.size(); }
  [[nodiscard]] std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  [[nodiscard]] std::size_t byte_size() const { return text_.size(); }
  [[nodiscard]] std::string_view text() const { return text_; }
  // Where each token ends in `text()`.
  [[nodiscard]] const std::vector<std::size_t>& ends() const { return ends_; }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

// How `write_cif_document` lays out text.
struct CifWriteStyle {
  std::uint16_t align_pairs = 0;  // pad a pair's value to start after this column
  std::uint16_t align_loops = 0;  // pad loop columns to their width, at most this
  bool prefer_pairs = false;      // one-row loops as tag-value pairs
  bool compact = false;           // no separator lines between categories
  bool misuse_hash = false;       // '#' separator lines, and after the header and the end
};

// The writer's document: one data block, its values in the document's text.
class CifBuilder {
 public:
  CifBuilder();

  [[nodiscard]] const CifDocument& document() const { return document_; }
  [[nodiscard]] const CifBlock& block() const { return document_.blocks.front(); }
  void set_block_name(std::string name) { document_.blocks.front().name = std::move(name); }

  // The loop of `category` (with or without its trailing '.') holding
  // exactly `tags` (given without the prefix) and no values: the category's
  // loop reused in place, else a loop where the category's first pair stood
  // (its pairs removed), else a new loop at the end. The result is the
  // loop's item index, valid until the next operation.
  std::expected<std::size_t, errors::CifReadError> init_loop(std::string_view category,
                                                             const std::vector<std::string_view>& tags);
  // Appends one row; its length must be the loop's tag count.
  std::expected<void, errors::CifReadError> add_row(std::size_t loop, const std::vector<std::string>& row);
  // `init_loop`, then `add_row` for each row: the first failure ends it.
  std::expected<void, errors::CifReadError> write_loop(std::string_view category,
                                                       const std::vector<std::string_view>& tags,
                                                       const std::vector<std::vector<std::string>>& rows);
  // Replaces every value of the loop by `values`, a whole number of rows.
  std::expected<void, errors::CifReadError> set_string_values(std::size_t loop, const CifTokens& values);
  // Sets the pair `tag` (a full tag): replaces the pair or the loop that holds
  // the tag within the category's stretch of items (the whole block without a
  // category), else inserts the pair after the stretch.
  void set_pair(std::optional<std::string_view> category, std::string_view tag, std::string_view value);
  // Removes the category's first loop, or without one every pair of it.
  void remove_category(std::string_view category);

  // The first fault of an operation that cannot report one (a document
  // text beyond 4 GiB, a tag or category without its leading '_', a
  // multi-line value with a line starting with ';', which no CIF text can
  // hold), which the writer reports; nothing while every operation
  // succeeded.
  [[nodiscard]] const std::optional<errors::CifReadError>& fault() const { return fault_; }

 private:
  CifValue store(std::string_view text);
  void rebind();

  CifDocument document_;
  std::optional<errors::CifReadError> fault_;
};

// The text of `document` under `style`.
std::string write_cif_document(const CifDocument& document, const CifWriteStyle& style);

// Value functions: finished CIF tokens.
std::string cif_text_value(std::string_view text);        // '' for the empty text
std::string cif_text_or_dot(std::string_view text);       // "." for the empty text
std::string cif_text_or_unknown(std::string_view text);   // "?" for the empty text
// A one-byte code as UTF-8 (two bytes from 128), "?" when absent.
std::string insertion_code_text(std::optional<std::uint8_t> code);
std::string cif_decimal(std::int64_t value);
// `format_cif_general_number` with 9 significant digits, or `missing` for NaN.
std::string cif_number(double value, std::string_view missing = "?");

}  // namespace tarvex::bio
