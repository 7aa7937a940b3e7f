/*
 * Builds a one-block CIF document in memory, category by category, and turns a finished document
 * into text. The text of the values goes into one growing arena string, and each value holds only
 * an offset and a length into it, so the views of the arena are bound anew after text is added.
 * Loops are opened by `init_loop` and filled by row or by whole token list through the item index
 * it returns. Misuse of loops comes back as an error, while a fault met in storing text is kept in
 * `fault_`, the first one winning. The serializer then walks blocks, items and values in order and
 * picks a layout by value and style.
 */
#include "bio/mmcif_write/cif_builder.hpp"

#include <charconv>
#include <cstring>
#include <limits>

#include "bio/cif/cif_values.hpp"
#include "bio/number_format.hpp"

namespace tarvex::bio {
namespace {

using errors::CifErrorKind;
using errors::CifReadError;

CifReadError builder_error(std::string message, std::uint64_t line = 0, std::uint64_t column = 0) {
  return CifReadError(CifErrorKind::InvalidLoop, "cif", line, column, std::move(message));
}

// The closing dot keeps a category from matching a longer name that starts the same: "_atom_site"
// becomes "_atom_site.", which "_atom_site_anisotrop.id" does not begin with. A category given
// with its dot is left as it is.
std::string category_prefix(std::string_view category) {
  std::string prefix(category);
  if (prefix.empty() || prefix.back() != '.') prefix.push_back('.');
  return prefix;
}

bool tag_in_category(std::string_view tag, std::string_view prefix) {
  return tag.size() >= prefix.size() && cif_tags_equal(tag.substr(0, prefix.size()), prefix);
}

// A loop is judged by its first tag alone, so a caller that needs the whole loop to belong must
// check the other tags, as `init_loop` does. A save frame belongs to no category.
bool item_in_category(const CifItem& item, std::string_view prefix) {
  if (const auto* pair = std::get_if<CifPair>(&item.value)) return tag_in_category(pair->tag, prefix);
  if (const auto* loop = std::get_if<CifLoop>(&item.value)) {
    return !loop->tags.empty() && tag_in_category(loop->tags.front(), prefix);
  }
  return false;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace

CifBuilder::CifBuilder() {
  // The arena string is held through a pointer, so it keeps its address when the document is
  // moved. Views into it stay good even for a short text kept inside the string object itself.
  document_.text_storage = std::make_unique<std::string>();
  document_.blocks.emplace_back();
  rebind();
}

namespace {

// A text field one of whose lines starts with ';': CIF has no way to write
// it, since that line would end the field.
bool unwritable_text_field(std::string_view token) {
  // The opening ';' and the closing line break and ';' are cut off before the search, as they are
  // part of a proper field. For ";ab\n;" only "ab" is searched, while ";a\n;b\n;" leaves "a\n;b"
  // and is caught.
  if (token.size() < 3 || token.front() != ';') return false;
  const std::string_view inside = token.substr(1, token.size() - 3);
  return inside.find("\n;") != std::string_view::npos || inside.find("\r;") != std::string_view::npos;
}

CifReadError unwritable_error() {
  return CifReadError(CifErrorKind::InvalidValue, "cif", 0, 0,
                      "a multi-line text with a line starting with ';' cannot be written as a CIF value");
}

}  // namespace

// Appends the finished token to the arena and gives its offset and length. An unwritable text is
// still stored, with the fault noted. The arena may move in memory here, so each caller must call
// `rebind` before a value is read through a view.
CifValue CifBuilder::store(std::string_view text) {
  if (!fault_ && unwritable_text_field(text)) fault_ = unwritable_error();
  std::string& arena = *document_.text_storage;
  // Offsets and lengths are 32-bit, so the arena may not grow past what they can address. The
  // check comes before the casts below, which would otherwise wrap, and the empty value returned
  // keeps the row's count of cells right.
  if (arena.size() + text.size() > std::numeric_limits<std::uint32_t>::max()) {
    if (!fault_) fault_ = builder_error("CIF document text exceeds 4 GiB");
    return CifValue{};
  }
  CifValue value{static_cast<std::uint32_t>(arena.size()), static_cast<std::uint32_t>(text.size()), 0, 0};
  arena += text;
  return value;
}

// Points the block and each of its loops at the arena's present memory and length. Values need no
// change, since they are offsets and not pointers.
void CifBuilder::rebind() {
  const std::string_view source = *document_.text_storage;
  CifBlock& block = document_.blocks.front();
  block.source = source;
  for (CifItem& item : block.items) {
    if (auto* loop = std::get_if<CifLoop>(&item.value)) loop->source = source;
  }
}

// Gives the index of an empty loop with these tags, reusing the category's place in the block
// where it has one. The index is a plain position among the items: inserting or removing an item
// ahead of the loop shifts it, so fill the loop before changing other items.
std::expected<std::size_t, CifReadError> CifBuilder::init_loop(std::string_view category,
                                                               const std::vector<std::string_view>& tags) {
  // Categories are fixed texts of the writer; a malformed one is refused
  // rather than stopping the process.
  if (category.empty() || category.front() != '_') return std::unexpected(builder_error("CIF category must start with '_'"));
  const std::string prefix = category_prefix(category);
  std::vector<std::string> full_tags;
  full_tags.reserve(tags.size());
  for (const std::string_view tag : tags) full_tags.push_back(prefix + std::string(tag));

  std::vector<CifItem>& items = document_.blocks.front().items;
  std::optional<std::size_t> first_pair;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const auto* pair = std::get_if<CifPair>(&items[i].value)) {
      if (!first_pair && tag_in_category(pair->tag, prefix)) first_pair = i;
      continue;
    }
    auto* loop = std::get_if<CifLoop>(&items[i].value);
    if (loop == nullptr || !item_in_category(items[i], prefix)) continue;
    // All the tags are checked before the loop is touched, so a refused loop keeps its tags and
    // values.
    for (const std::string& tag : loop->tags) {
      if (!tag_in_category(tag, prefix)) {
        return std::unexpected(builder_error("Tag " + tag + " in loop with " + ascii_lower(prefix), loop->line, 1));
      }
    }
    // The old values are dropped from the loop, but their text stays in the arena.
    loop->tags = std::move(full_tags);
    loop->values.clear();
    return i;
  }
  CifLoop loop;
  loop.tags = std::move(full_tags);
  loop.source = *document_.text_storage;
  if (!first_pair) {
    items.push_back(CifItem{std::move(loop)});
    return items.size() - 1;
  }
  // The category's pairs give way to the loop. No pair of the category stands before `first_pair`,
  // so erasing them leaves that index valid: with pairs at 3, 4 and 6 the loop goes in at 3.
  std::erase_if(items, [&](const CifItem& item) {
    const auto* pair = std::get_if<CifPair>(&item.value);
    return pair != nullptr && tag_in_category(pair->tag, prefix);
  });
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(*first_pair), CifItem{std::move(loop)});
  return *first_pair;
}

// `loop_index` must be one that `init_loop` gave, as `std::get` throws on an item that is no loop.
// The length is checked before anything is stored, so the values stay whole rows.
std::expected<void, CifReadError> CifBuilder::add_row(std::size_t loop_index, const std::vector<std::string>& row) {
  auto& loop = std::get<CifLoop>(document_.blocks.front().items[loop_index].value);
  if (row.size() != loop.tags.size()) return std::unexpected(builder_error("add_row(): wrong row length."));
  for (const std::string& text : row) loop.values.push_back(store(text));
  rebind();
  return {};
}

std::expected<void, CifReadError> CifBuilder::write_loop(std::string_view category,
                                                         const std::vector<std::string_view>& tags,
                                                         const std::vector<std::vector<std::string>>& rows) {
  // This empties a loop that already exists, so writing replaces rows and does not add to them.
  // With no rows the loop stays in the block without values, and the serializer leaves it out. If
  // a row is refused, the rows before it remain.
  auto loop = init_loop(category, tags);
  if (!loop) return std::unexpected(loop.error());
  for (const auto& row : rows) {
    if (auto added = add_row(*loop, row); !added) return added;
  }
  return {};
}

std::expected<void, CifReadError> CifBuilder::set_string_values(std::size_t loop_index, const CifTokens& values) {
  auto& loop = std::get<CifLoop>(document_.blocks.front().items[loop_index].value);
  // A loop without tags is refused first, because the next check divides by the tag count.
  if (loop.tags.empty()) return std::unexpected(builder_error("set_string_values(): loop without tags."));
  if (values.size() % loop.tags.size() != 0) {
    return std::unexpected(builder_error("set_string_values(): value count not a multiple of the tag count."));
  }
  std::vector<CifValue> stored;
  stored.reserve(values.size());
  std::string& arena = *document_.text_storage;
  // Too much text is noted in `fault_` and not returned: the call gives success and the loop keeps
  // the values it had.
  if (arena.size() + values.byte_size() > std::numeric_limits<std::uint32_t>::max()) {
    if (!fault_) fault_ = builder_error("CIF document text exceeds 4 GiB");
    return {};
  }
  // One copy of the whole token text; the values are its slices.
  const auto base = static_cast<std::uint32_t>(arena.size());
  arena += values.text();
  std::uint32_t begin = 0;
  // Each end is an offset into the joined token text and also the start of the next token. With
  // ends 2, 2 and 5 the tokens are bytes 0 to 1, an empty one, and bytes 2 to 4. The test for ';'
  // on the first byte spares most tokens the full check, and `end > begin` keeps an empty token
  // from being judged by its neighbour's byte.
  for (const std::size_t end : values.ends()) {
    if (!fault_ && end > begin && values.text()[begin] == ';' && unwritable_text_field(values.text().substr(begin, end - begin))) {
      fault_ = unwritable_error();
    }
    stored.push_back(CifValue{base + begin, static_cast<std::uint32_t>(end) - begin, 0, 0});
    begin = static_cast<std::uint32_t>(end);
  }
  loop.values = std::move(stored);
  rebind();
  return {};
}

// Sets one tag's value, replacing the item that holds the tag or inserting a new pair. There is no
// result to return, so a malformed tag or category is noted in `fault_` and the block is left
// unchanged.
void CifBuilder::set_pair(std::optional<std::string_view> category, std::string_view tag, std::string_view value) {
  if (tag.empty() || tag.front() != '_' || (category && (category->empty() || category->front() != '_'))) {
    if (!fault_) fault_ = builder_error("CIF tag must start with '_'");
    return;
  }
  std::vector<CifItem>& items = document_.blocks.front().items;
  std::size_t begin = 0, end = items.size();
  if (category) {
    const std::string prefix = category_prefix(*category);
    // The range runs from the category's first item to just past its last, and a new pair goes in
    // at its end. With items of the category at 2 and 4 the range is 2 to 5 and the pair lands at
    // 5. With none the range is empty and the pair is appended. Without a category the whole block
    // is searched.
    begin = end = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!item_in_category(items[i], prefix)) continue;
      if (begin == items.size()) begin = i;
      end = i + 1;
    }
  }
  const CifValue stored = store(value);
  CifPair pair{std::string(tag), stored, 0};
  for (std::size_t i = begin; i < end; ++i) {
    if (auto* existing = std::get_if<CifPair>(&items[i].value)) {
      if (cif_tags_equal(existing->tag, tag)) {
        *existing = std::move(pair);
        rebind();
        return;
      }
    } else if (const auto* loop = std::get_if<CifLoop>(&items[i].value)) {
      for (const std::string& loop_tag : loop->tags) {
        if (cif_tags_equal(loop_tag, tag)) {
          // The pair takes the place of the whole loop, other columns included. The assignment
          // destroys the loop whose tags are being walked, so the function must return without
          // another step of this iteration.
          items[i].value = std::move(pair);
          rebind();
          return;
        }
      }
    }
  }
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(end), CifItem{std::move(pair)});
  rebind();
}

// Removes the category's first loop, or all its pairs when it has no loop. Later items move down,
// so loop indices taken earlier may no longer fit.
void CifBuilder::remove_category(std::string_view category) {
  const std::string prefix = category_prefix(category);
  std::vector<CifItem>& items = document_.blocks.front().items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (std::holds_alternative<CifLoop>(items[i].value) && item_in_category(items[i], prefix)) {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  std::erase_if(items, [&](const CifItem& item) {
    return std::holds_alternative<CifPair>(item.value) && item_in_category(item, prefix);
  });
}

// ---- the serializer ----

namespace {

// Recognizes a finished text field by its opening ';' and the line break before its last byte. The
// size test comes first so that the look at the second-last byte stays in range.
bool is_text_field(std::string_view value) {
  return value.size() >= 3 && value.front() == ';' && (value[value.size() - 2] == '\n' || value[value.size() - 2] == '\r');
}

// A text field's bytes with every CR LF written as LF.
void append_text_field(std::string& out, std::string_view value) {
  std::size_t from = 0;
  for (std::size_t i = 0; i + 1 < value.size(); ++i) {
    if (value[i] == '\r' && value[i + 1] == '\n') {
      out.append(value.substr(from, i - from));
      // The next copy starts at the LF, so only the CR is skipped; a CR without an LF after it is
      // kept.
      from = i + 1;
    }
  }
  out.append(value.substr(from));
}

void append_pair_line(std::string& out, std::string_view tag, std::string_view value, std::uint16_t pad) {
  out += tag;
  // A CIF text field is only recognized when its ';' is the first character of a line, so the
  // field starts on a line of its own.
  if (is_text_field(value)) {
    out.push_back('\n');
    append_text_field(out, value);
    out.push_back('\n');
    return;
  }
  // Tag and value share a line up to 120 bytes together, not counting the space and the padding;
  // at 121 the value moves to the next line. With `pad` 30, a 20-byte tag gets one space and ten
  // more, so values after shorter tags line up.
  if (tag.size() + value.size() <= 120) {
    out.push_back(' ');
    if (pad > tag.size()) out.append(pad - tag.size(), ' ');
  } else {
    out.push_back('\n');
  }
  out += value;
  out.push_back('\n');
}

void append_loop(std::string& out, const CifLoop& loop, const CifWriteStyle& style) {
  const std::size_t width = loop.tags.size();
  // A loop without values is not valid CIF, so nothing is written for it.
  if (loop.values.empty() || width == 0) return;
  if (style.prefer_pairs && loop.values.size() == width) {
    for (std::size_t c = 0; c < width; ++c) append_pair_line(out, loop.tags[c], loop.text(c), style.align_pairs);
    return;
  }
  std::vector<std::size_t> widths(width, 0);
  if (style.align_loops > 0) {
    for (std::size_t i = 0; i < loop.values.size(); ++i) {
      const std::string_view value = loop.text(i);
      // Text fields span lines and would say nothing about a column's width, so they are not
      // measured. The cap below keeps one long value from widening every row; a value longer than
      // the cap is written in full without padding.
      if (!is_text_field(value)) widths[i % width] = std::max(widths[i % width], value.size());
    }
    for (std::size_t& w : widths) w = std::min<std::size_t>(w, style.align_loops);
  }
  out += "loop_";
  for (const std::string& tag : loop.tags) {
    out.push_back('\n');
    out += tag;
  }
  // The values are written through a pointer into room reserved for the
  // longest layout (every value, its separator and its padding); text
  // fields only shrink when their CR LF pairs become LF.
  std::size_t bound = 1;
  for (const CifValue& value : loop.values) bound += value.size + 1;
  if (style.align_loops > 0) {
    std::size_t row_padding = 0;
    for (const std::size_t w : widths) row_padding += w;
    bound += row_padding * loop.row_count();
  }
  const std::size_t start = out.size();
  out.resize(start + bound);
  // The pointer is taken after the resize, which may move the buffer. Nothing may append to `out`
  // until the final resize cuts off the unused room.
  char* cursor = out.data() + start;
  bool previous_field = false;
  std::size_t column = 0;
  for (const CifValue& stored : loop.values) {
    const std::string_view value = stored.text(loop.source);
    const bool field = is_text_field(value);
    *cursor++ = column == 0 || field || previous_field ? '\n' : ' ';
    if (field) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
        *cursor++ = value[i];
      }
    } else {
      std::memcpy(cursor, value.data(), value.size());
      cursor += value.size();
    }
    // The last column gets no padding, so rows do not end in blanks.
    if (column + 1 < width && value.size() < widths[column]) {
      std::memset(cursor, ' ', widths[column] - value.size());
      cursor += widths[column] - value.size();
    }
    previous_field = field;
    if (++column == width) column = 0;
  }
  *cursor++ = '\n';
  out.resize(static_cast<std::size_t>(cursor - out.data()));
}

// The category part of a tag, for telling whether two pairs run on.
bool pairs_run_on(std::string_view previous, std::string_view current) {
  const std::size_t dot = previous.find('.');
  if (dot == std::string_view::npos) return true;
  return current.find('.') == dot && previous.substr(0, dot) == current.substr(0, dot);
}

// Declared ahead because a save frame holds items of its own, so `append_item` and `append_items`
// call each other.
void append_items(std::string& out, const std::vector<CifItem>& items, std::string_view source,
                  const CifWriteStyle& style, bool separators);

void append_item(std::string& out, const CifItem& item, std::string_view source, const CifWriteStyle& style) {
  if (const auto* pair = std::get_if<CifPair>(&item.value)) {
    const std::string_view value = pair->value ? pair->value->text(source) : std::string_view{};
    append_pair_line(out, pair->tag, value, style.align_pairs);
  } else if (const auto* loop = std::get_if<CifLoop>(&item.value)) {
    append_loop(out, *loop, style);
  } else {
    const auto& frame = std::get<CifFrame>(item.value);
    out += "save_";
    out += frame.name;
    out.push_back('\n');
    append_items(out, frame.items, source, style, false);
    out += "save_\n";
  }
}

void append_items(std::string& out, const std::vector<CifItem>& items, std::string_view source,
                  const CifWriteStyle& style, bool separators) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (separators && i > 0) {
      const auto* previous = std::get_if<CifPair>(&items[i - 1].value);
      const auto* current = std::get_if<CifPair>(&items[i].value);
      if (!(previous && current && pairs_run_on(previous->tag, current->tag))) {
        out += style.misuse_hash ? "#\n" : "\n";
      }
    }
    append_item(out, items[i], source, style);
  }
}

}  // namespace

std::string write_cif_document(const CifDocument& document, const CifWriteStyle& style) {
  std::string out;
  std::size_t values = 0;
  for (const CifBlock& block : document.blocks) {
    for (const CifItem& item : block.items) {
      if (const auto* loop = std::get_if<CifLoop>(&item.value)) values += loop->values.size();
    }
  }
  // One byte per loop value covers its separator, and the fixed extra is room for tags and names.
  // This is only an estimate to spare reallocations; the string still grows when padding or tags
  // need more.
  if (document.text_storage) out.reserve(document.text_storage->size() + values + 4096);
  for (std::size_t b = 0; b < document.blocks.size(); ++b) {
    const CifBlock& block = document.blocks[b];
    if (b > 0) out.push_back('\n');
    out += "data_";
    out += block.name;
    out.push_back('\n');
    if (style.misuse_hash) out += "#\n";
    append_items(out, block.items, block.source, style, !style.compact);
    if (style.misuse_hash) out += "#\n";
  }
  return out;
}

// ---- value functions ----

std::string cif_text_value(std::string_view text) { return write_cif_value(std::string(text)); }

// An empty text must still give a token, or a loop row would lose a cell. CIF's "." marks a value
// that does not apply, and the "?" of the next function one that is unknown.
std::string cif_text_or_dot(std::string_view text) {
  return text.empty() ? std::string(".") : write_cif_value(std::string(text));
}

std::string cif_text_or_unknown(std::string_view text) {
  return text.empty() ? std::string("?") : write_cif_value(std::string(text));
}

std::string insertion_code_text(std::optional<std::uint8_t> code) {
  if (!code) return "?";
  // Letters and digits stand bare; a blank, a quote or a null marker is
  // quoted so that the row keeps its width and reads back the same.
  if (*code < 0x80) return write_cif_value(std::string(1, static_cast<char>(*code)));
  // A code of 0x80 or above is taken as the Unicode character of that number and written as its
  // two UTF-8 bytes, so the document stays UTF-8: 0xE9 becomes 0xC3 0xA9.
  return write_cif_value({static_cast<char>(0xC0 | (*code >> 6)), static_cast<char>(0x80 | (*code & 0x3F))});
}

std::string cif_decimal(std::int64_t value) {
  // The longest 64-bit decimal has 20 characters with its sign, so the conversion cannot run out
  // of room. `to_chars` writes no terminating null, hence the string is built from the two
  // pointers.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string cif_number(double value, std::string_view missing) {
  // Only NaN differs from itself, so this is the test for a missing number.
  if (value != value) return std::string(missing);
  return format_cif_general_number(value, 9);
}

}  // namespace tarvex::bio
