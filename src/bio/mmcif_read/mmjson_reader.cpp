/*
 * Turns mmJSON text into a CIF document in two steps that share one private buffer: the scanner
 * fills an arena of index ranges over it, then MmjsonMapper walks those ranges from the root
 * object down through blocks, categories and columns to the cells. Cell texts are appended to one
 * growing string, and a value keeps its offset and length there. The document takes over that
 * string, and its blocks and loops get their views of it, after the last cell is placed. Failures
 * travel up as std::expected, and the first one ends the walk.
 */
#include "bio/mmcif_read/mmjson_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "bio/cif_values.hpp"

namespace tarvex::bio {
namespace {

using errors::MmjsonError;
using errors::MmjsonReadError;
using errors::MmjsonTextError;
using errors::MmjsonValueKind;

// The length of the longest prefix of `bytes` that is strict UTF-8 (no
// overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t mmjson_utf8_prefix(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    // The range allowed for the second byte alone; later bytes take 80 to BF. E0 and F0 raise the
    // lower end to shut out overlong forms, ED lowers the upper end to shut out surrogates, and F4
    // lowers it to stay within U+10FFFF. So ED A0 80 stops the scan at its first byte.
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      if (b0 == 0xE0) low = 0xA0;
      if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) low = 0x90;
      if (b0 == 0xF4) high = 0x8F;
    } else {
      // Reached for a stray continuation byte, for C0 and C1, which could start only overlong
      // forms, and for F5 and above.
      return i;
    }
    // A sequence cut off by the end of the text does not count: for the two bytes 61 C3 the result
    // is 1.
    if (i + length > bytes.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return i;
    }
    i += length;
  }
  return i;
}

// The checked text of a span of the working buffer.
std::expected<std::string_view, MmjsonTextError> mmjson_span_text(std::string_view buffer, std::size_t start,
                                                                  std::size_t end) {
  // Both tests must come before the subtraction below, which would wrap for start > end.
  if (start > end || end > buffer.size()) return std::unexpected(MmjsonTextError(MmjsonTextError::InvalidSpan{start, end}));
  const std::string_view text = buffer.substr(start, end - start);
  const std::size_t valid = mmjson_utf8_prefix(text);
  // The reported offset counts from the start of the buffer, not of the span: a span starting at
  // 10 whose third byte is bad gives 12.
  if (valid != text.size()) return std::unexpected(MmjsonTextError(MmjsonTextError::InvalidUtf8{start + valid}));
  return text;
}

// Numbers and strings have no case here and would come out as Null; the caller, mmjson_cell_text,
// has ruled both out before it asks.
MmjsonValueKind mmjson_kind_of(const JsonValue& value) {
  switch (value.kind) {
    case JsonValueKind::Boolean:
      return value.flag ? MmjsonValueKind::True : MmjsonValueKind::False;
    case JsonValueKind::Array:
      return MmjsonValueKind::Array;
    case JsonValueKind::Object:
      return MmjsonValueKind::Object;
    default:
      return MmjsonValueKind::Null;
  }
}

// The result views a string literal, so it stays valid after the arena is gone.
std::string_view mmjson_type_text(const JsonValue& value) {
  switch (value.kind) {
    case JsonValueKind::Null:
      return "<null>";
    case JsonValueKind::Boolean:
      return value.flag ? "<true>" : "<false>";
    case JsonValueKind::Number:
      return "<double>";
    case JsonValueKind::String:
      return "<string>";
    case JsonValueKind::Array:
      return "<array>";
    case JsonValueKind::Object:
      return "<object>";
  }
  return "<null>";
}

// The length of a text written `count` times with blanks between, or
// SIZE_MAX when that does not fit.
std::size_t mmjson_repeated_length(std::size_t length, std::size_t count) {
  std::size_t total = 0;
  // Each copy is counted with one blank, and the last blank is taken off again: length 3 and count
  // 4 give 4 * 4 - 1 = 15. The count must be at least 1, which both callers ensure.
  if (__builtin_mul_overflow(length + 1, count, &total)) return SIZE_MAX;
  return total - 1;
}

// Builds the document's texts in one string; values record where.
class MmjsonMapper {
 public:
  // Keeps a reference to the arena and a view of the buffer, so both must outlive the mapper. The
  // limit must fit in 32 bits, because cell() narrows offsets and lengths to that size.
  MmjsonMapper(const JsonArena& arena, std::string_view buffer, std::size_t text_limit)
      : arena_(arena), buffer_(buffer), text_limit_(text_limit) {}

  std::expected<CifDocument, MmjsonError> run() {
    if (arena_.values.empty() || arena_.values.back().kind != JsonValueKind::Object) {
      return std::unexpected(MmjsonError(MmjsonError::RootNotObject{}));
    }
    const JsonValue& root = arena_.values.back();
    CifDocument document;
    // An object's first and second are a half-open range of arena members. Subtracting root.first
    // turns the arena index into the block's number from 0, which the errors carry.
    for (std::size_t b = root.first; b < root.second; ++b) {
      auto block = read_block(b - root.first, b);
      if (!block) return std::unexpected(std::move(block.error()));
      document.blocks.push_back(std::move(*block));
    }
    // The string goes to the heap so that its address, and with it the views taken next, survives
    // moves of the document; a string held directly may keep short text inside itself. This waits
    // until the last cell is placed, as appending may reallocate. It also takes the mapper's
    // storage away, so run() is meant for one call.
    document.text_storage = std::make_unique<std::string>(std::move(storage_));
    const std::string_view kept = *document.text_storage;
    for (CifBlock& block : document.blocks) {
      block.source = kept;
      for (CifItem& item : block.items) {
        if (auto* loop = std::get_if<CifLoop>(&item.value)) loop->source = kept;
      }
    }
    return document;
  }

 private:
  // Turns an arena index out of range into an error, as value() does, so that callers may
  // dereference the pointer they get.
  std::expected<const JsonMember*, MmjsonError> member(std::size_t index) const {
    if (index >= arena_.members.size()) return std::unexpected(MmjsonError(MmjsonError::MissingArenaValue{}));
    return &arena_.members[index];
  }
  std::expected<const JsonValue*, MmjsonError> value(std::size_t index) const {
    if (index >= arena_.values.size()) return std::unexpected(MmjsonError(MmjsonError::MissingArenaValue{}));
    return &arena_.values[index];
  }
  std::expected<std::string_view, MmjsonError> key(const JsonMember& m) const {
    auto text = mmjson_span_text(buffer_, m.key_start, m.key_end);
    if (!text) return std::unexpected(MmjsonError(MmjsonError::Text{std::move(text.error())}));
    return *text;
  }
  // A cell's text appended to the storage.
  std::expected<CifValue, MmjsonError> cell(std::size_t value_index) {
    auto v = value(value_index);
    if (!v) return std::unexpected(std::move(v.error()));
    const JsonValue& array = **v;
    // Estimates an array cell's length from its first element before mmjson_cell_text builds the
    // text, so an oversized repetition is refused without being allocated. A 10-byte element
    // repeated 1,000 times counts as 11 * 1,000 - 1 = 10,999 bytes. If an index does not resolve,
    // the estimate is skipped and mmjson_cell_text reports the error.
    if (array.kind == JsonValueKind::Array && array.second > array.first && array.first < arena_.elements.size() &&
        arena_.elements[array.first] < arena_.values.size()) {
      const JsonValue& first = arena_.values[arena_.elements[array.first]];
      const std::size_t span = first.second >= first.first ? first.second - first.first : 0;
      if (mmjson_repeated_length(span, array.second - array.first) > text_limit_ - storage_.size()) {
        return std::unexpected(MmjsonError(MmjsonError::RowCountOverflow{}));
      }
    }
    auto text = mmjson_cell_text(arena_, buffer_, **v);
    if (!text) return std::unexpected(MmjsonError(MmjsonError::Text{std::move(text.error())}));
    // Checked again on the finished text, which quoting may have lengthened. The storage never
    // exceeds the limit, so the subtraction cannot wrap.
    if (text->size() > text_limit_ - storage_.size()) return std::unexpected(MmjsonError(MmjsonError::RowCountOverflow{}));
    // The offset is the storage size before the append, so it has to be taken first.
    CifValue placed{static_cast<std::uint32_t>(storage_.size()), static_cast<std::uint32_t>(text->size()), 0, 0};
    storage_ += *text;
    return placed;
  }

  std::expected<CifBlock, MmjsonError> read_block(std::size_t block_number, std::size_t member_index) {
    auto m = member(member_index);
    if (!m) return std::unexpected(std::move(m.error()));
    auto name = key(**m);
    if (!name) return std::unexpected(std::move(name.error()));
    if (!name->starts_with("data_")) return std::unexpected(MmjsonError(MmjsonError::BlockKeyPrefix{block_number}));
    auto body = value((*m)->value);
    if (!body) return std::unexpected(std::move(body.error()));
    if ((*body)->kind != JsonValueKind::Object) {
      return std::unexpected(MmjsonError(MmjsonError::BlockNotObject{block_number}));
    }
    CifBlock block;
    // Drops the five characters of the prefix just checked: data_1ABC becomes 1ABC, and a bare
    // data_ gives an empty name.
    block.name = std::string(name->substr(5));
    for (std::size_t c = (*body)->first; c < (*body)->second; ++c) {
      auto read = read_category(block, block_number, c - (*body)->first, c);
      if (!read) return std::unexpected(std::move(read.error()));
    }
    return block;
  }

  std::expected<void, MmjsonError> read_category(CifBlock& block, std::size_t block_number, std::size_t category_number,
                                                 std::size_t member_index) {
    auto m = member(member_index);
    if (!m) return std::unexpected(std::move(m.error()));
    auto category_key = key(**m);
    if (!category_key) return std::unexpected(std::move(category_key.error()));
    auto category = value((*m)->value);
    if (!category) return std::unexpected(std::move(category.error()));
    const JsonValue& columns = **category;
    const auto invalid = [&] {
      return std::unexpected(MmjsonError(MmjsonError::InvalidCategory{block_number, category_number}));
    };
    // A category needs at least one column, since the first one sets the row count for the rest.
    // Columns that are empty arrays pass, and then add no item.
    if (columns.kind != JsonValueKind::Object || columns.first >= columns.second) return invalid();
    auto first_member = member(columns.first);
    if (!first_member) return std::unexpected(std::move(first_member.error()));
    auto first_column = value((*first_member)->value);
    if (!first_column) return std::unexpected(std::move(first_column.error()));
    if ((*first_column)->kind != JsonValueKind::Array) return invalid();
    const std::size_t rows = (*first_column)->second - (*first_column)->first;
    const std::size_t width = columns.second - columns.first;
    const std::string prefix = "_" + std::string(*category_key) + ".";
    CifLoop loop;
    if (rows >= 2) {
      std::size_t slots = 0;
      // Bounds the allocation by what the arena holds: 1,000 columns whose first has 1,000 rows
      // would ask for a million slots, which is refused if the arena has fewer elements.
      if (__builtin_mul_overflow(width, rows, &slots) || slots > arena_.elements.size()) {
        return std::unexpected(MmjsonError(MmjsonError::RowCountOverflow{}));
      }
      loop.values.resize(slots);
      loop.tags.reserve(width);
    }
    for (std::size_t j = 0; j < width; ++j) {
      auto column_member = member(columns.first + j);
      if (!column_member) return std::unexpected(std::move(column_member.error()));
      auto column_key = key(**column_member);
      if (!column_key) return std::unexpected(std::move(column_key.error()));
      auto column = value((*column_member)->value);
      if (!column) return std::unexpected(std::move(column.error()));
      const JsonValue& array = **column;
      // The first column was checked above and fails as InvalidCategory, so this error concerns a
      // later column.
      if (array.kind != JsonValueKind::Array) {
        return std::unexpected(MmjsonError(MmjsonError::ExpectedArray{j, mmjson_type_text(array)}));
      }
      const std::size_t length = array.second - array.first;
      if (length != rows) return std::unexpected(MmjsonError(MmjsonError::ArrayLength{j, rows, length}));
      // Keeps the element reads below in range; cell() then checks the value index found there.
      if (array.second > arena_.elements.size()) return std::unexpected(MmjsonError(MmjsonError::MissingArenaValue{}));
      std::string tag = prefix + std::string(*column_key);
      if (rows == 1) {
        auto placed = cell(arena_.elements[array.first]);
        if (!placed) return std::unexpected(std::move(placed.error()));
        block.items.push_back(CifItem{CifPair{std::move(tag), *placed, 0}});
      } else if (rows >= 2) {
        for (std::size_t r = 0; r < rows; ++r) {
          auto placed = cell(arena_.elements[array.first + r]);
          if (!placed) return std::unexpected(std::move(placed.error()));
          // Columns are read one at a time but the loop is stored row by row: with 3 columns, row
          // 1 of column 2 goes to slot 1 * 3 + 2 = 5. The texts themselves lie in the storage
          // column by column.
          loop.values[r * width + j] = *placed;
        }
        loop.tags.push_back(std::move(tag));
      }
    }
    if (rows >= 2) block.items.push_back(CifItem{std::move(loop)});
    return {};
  }

  const JsonArena& arena_;
  std::string_view buffer_;
  std::size_t text_limit_;
  // Grows while cells are read, so values refer to it by offset and not by pointer.
  std::string storage_;
};

}  // namespace

// Scalars and objects return from inside the switch; an array breaks out to the code below it. The
// meaning of first and second depends on the kind: a byte span of the buffer for numbers and
// strings, a range of arena elements for arrays.
std::expected<std::string, MmjsonTextError> mmjson_cell_text(const JsonArena& arena, std::string_view buffer,
                                                             const JsonValue& value) {
  switch (value.kind) {
    case JsonValueKind::Null:
      return std::string("?");
    case JsonValueKind::Boolean:
      return std::string(value.flag ? "YES" : "NO");
    case JsonValueKind::Number: {
      auto text = mmjson_span_text(buffer, value.first, value.second);
      if (!text) return std::unexpected(std::move(text.error()));
      return std::string(*text);
    }
    case JsonValueKind::String: {
      auto text = mmjson_span_text(buffer, value.first, value.second);
      if (!text) return std::unexpected(std::move(text.error()));
      return write_cif_value(std::string(*text));
    }
    case JsonValueKind::Object:
      return std::unexpected(MmjsonTextError(MmjsonTextError::UnexpectedType{MmjsonValueKind::Object}));
    case JsonValueKind::Array:
      break;
  }
  const std::size_t count = value.second > value.first ? value.second - value.first : 0;
  if (count == 0) return write_cif_value(std::string());
  // An element holds the index of a value, so both steps of the lookup need their own bound.
  if (value.first >= arena.elements.size() || arena.elements[value.first] >= arena.values.size()) {
    return std::unexpected(MmjsonTextError(MmjsonTextError::MissingArrayFirstElement{}));
  }
  const JsonValue& first = arena.values[arena.elements[value.first]];
  // The first element alone decides, here and below: [1.5, null] is joined as 1.5 1.5, while
  // [null, 1.5] is refused.
  if (first.kind != JsonValueKind::Number && first.kind != JsonValueKind::String) {
    return std::unexpected(MmjsonTextError(MmjsonTextError::InvalidArrayElement{mmjson_kind_of(first)}));
  }
  auto text = mmjson_span_text(buffer, first.first, first.second);
  if (!text) return std::unexpected(std::move(text.error()));
  // Tested before the reserve, and needed here as well as in cell(), because a direct caller does
  // not pass through the mapper's limit.
  if (mmjson_repeated_length(text->size(), count) > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(MmjsonTextError(MmjsonTextError::InvalidSpan{value.first, value.second}));
  }
  std::string joined;
  joined.reserve(count * (text->size() + 1));
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) joined += ' ';
    joined += *text;
  }
  // Quoting is applied to the joined text as a whole, so the blanks between the copies stay inside
  // one CIF value.
  return write_cif_value(std::move(joined));
}

std::expected<CifDocument, MmjsonReadError> read_mmjson_document(std::string_view text, std::string_view source_name) {
  // The scanner writes decoded strings back into its input, so it works on a copy, and the arena's
  // spans index this copy and not the caller's text.
  std::string buffer(text);
  auto arena = scan_json_arena(std::span<char>(buffer.data(), buffer.size()));
  if (!arena) return std::unexpected(MmjsonReadError(MmjsonReadError::Parse{std::string(source_name), arena.error()}));
  // The texts are addressed by 32-bit offsets; array cells, which repeat
  // their first element, must not turn a small input into a huge document.
  const std::size_t limit = std::min<std::size_t>(std::numeric_limits<std::uint32_t>::max(),
                                                  16 * buffer.size() + (std::size_t{1} << 20));
  auto document = MmjsonMapper(*arena, buffer, limit).run();
  if (!document) {
    return std::unexpected(MmjsonReadError(MmjsonReadError::Structure{std::string(source_name), std::move(document.error())}));
  }
  document->source_name = std::string(source_name);
  return std::move(*document);
}

}  // namespace tarvex::bio
