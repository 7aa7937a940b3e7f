#include "molfile/sdf.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/interrupt.hpp"
#include "base/worker_pool.hpp"
#include "core/values/property_numeric.hpp"
#include "molfile/fields.hpp"

namespace tarvex::molfile {

namespace {

using errors::MolfileReadError;

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// A line of the data phase: one line feed and then one carriage return
// removed.
std::string_view line_of_piece(std::string_view piece) {
  if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
  if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
  return piece;
}


// The header's chiral flag is a number the molblock writers read back as
// one: a data field of that name holding anything else would leave a
// molecule that cannot be written, so it stays a data field only.
bool replaces_header_value(std::string_view name, const model::PropertyValue& value) {
  if (name != "_MolFileChiralFlag") return true;
  if (core::property_value_as_u32(value)) return true;
  write_diagnostic("Data field _MolFileChiralFlag does not hold a chiral flag; the flag of the "
                   "counts line is kept.");
  return false;
}

ReadResult<void> store_data_field(ParsedSdfRecord& record, std::string name, std::string value,
                                  const SdfParseOptions& options) {
  // One text each for the name and the value, shared by the places that
  // keep them.
  const model::PropertyText key(name);
  const model::PropertyText text(value);
  const model::PropertyValue stored = model::PropertyValue::string(text);
  if (replaces_header_value(name, stored)) {
    if (auto* graph = std::get_if<model::QueryGraph>(&record.graph)) {
      if (auto set = graph->props.insert(key, stored); !set) {
        return std::unexpected(MolfileReadError::MoleculeProperty{std::move(set.error())});
      }
    }
    if (auto set = record.properties.props.insert(key, stored); !set) {
      return std::unexpected(MolfileReadError::MoleculeProperty{std::move(set.error())});
    }
  }
  if (record.data_fields.empty()) {
    // Room for a few fields at once instead of growing one field at a time.
    constexpr std::size_t kFewFields = 4;
    record.properties.sdf_data_fields.reserve(kFewFields);
    record.data_fields.reserve(kFewFields);
  }
  record.properties.sdf_data_fields.emplace_back(key, text);
  // The record keeps the texts themselves; the property lists read them
  // from there.
  record.data_fields.emplace_back(std::move(name), std::move(value));
  if (options.process_property_lists) {
    const auto& [kept_name, kept_value] = record.data_fields.back();
    return apply_sdf_property_list(record, kept_name, kept_value, options.strict_parsing);
  }
  return {};
}

// The data fields up to a terminator or the end of the lines. `next` gives
// the next line (its view valid until the following call) or none at the
// end; `next` may fail with the line source's error.
template <class NextLine>
ReadResult<void> read_data_fields(ParsedSdfRecord& record, NextLine&& next,
                                  const SdfParseOptions& options) {
  std::optional<std::string_view> pending;
  const auto take = [&]() -> ReadResult<std::optional<std::string_view>> {
    if (pending) {
      auto line = pending;
      pending.reset();
      return line;
    }
    return next();
  };
  while (true) {
    auto got = take();
    if (!got) return std::unexpected(std::move(got.error()));
    if (!*got) return {};
    const std::string_view line = **got;
    if (closes_sdf_record(line)) return {};
    const std::string_view trimmed = trim_line_blanks(line);
    if (trimmed.empty()) continue;
    if (trimmed.front() != '>') {
      if (options.strict_parsing) {
        return std::unexpected(errors::molfile_parse_error("Problems encountered parsing data fields"));
      }
      continue;
    }
    std::optional<std::string> name = parse_sdf_data_header(line);
    if (!name) {
      while (true) {
        auto skipped = take();
        if (!skipped) return std::unexpected(std::move(skipped.error()));
        if (!*skipped || closes_sdf_record(**skipped)) {
          return std::unexpected(errors::molfile_parse_error("End of data field name not found"));
        }
        if (trim_line_blanks(**skipped).empty()) break;
      }
      continue;
    }
    std::string value;
    bool first = true;
    while (true) {
      auto value_line = take();
      if (!value_line) return std::unexpected(std::move(value_line.error()));
      if (!*value_line || !continues_sdf_value(**value_line)) break;
      if (!first) value += '\n';
      value += **value_line;
      first = false;
    }
    if (auto stored = store_data_field(record, std::move(*name), std::move(value), options);
        !stored) {
      return stored;
    }
  }
}

// The pieces of a text: each ends at a line feed; the last may have none.
class PieceCursor {
 public:
  explicit PieceCursor(std::string_view text) : text_(text) {}

  std::optional<std::string_view> next() {
    if (position_ >= text_.size()) return std::nullopt;
    const std::size_t feed = find_line_feed(text_.data(), position_, text_.size());
    const std::size_t end = feed == text_.size() ? feed : feed + 1;
    const std::string_view piece = text_.substr(position_, end - position_);
    position_ = end;
    return piece;
  }

  void skip(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count && next(); ++i) {
    }
  }

  // Continues at byte `offset`, the start of a piece (or the end).
  void skip_to(std::size_t offset) { position_ = std::min(offset, text_.size()); }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether no byte has its high bit set: the bits of eight bytes at a time
// are gathered and tested once at the end (a last word overlapping the one
// before covers the tail), so an ASCII line costs a few operations a word.
bool all_ascii(std::string_view bytes) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  if (size < 8) {
    unsigned bits = 0;
    for (std::size_t i = 0; i < size; ++i) bits |= static_cast<unsigned char>(data[i]);
    return bits < 0x80;
  }
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + i, 8);
    bits |= word;
  }
  std::uint64_t last = 0;
  std::memcpy(&last, data + size - 8, 8);
  return ((bits | last) & kHighBits) == 0;
}

// The offset of the first byte at or after `i` with its high bit set, or
// one at most seven bytes before it (the caller goes on byte by byte from
// there); `bytes.size()` when none is left. Large blocks are tested at
// once: a whole SD file is checked in a few operations per 64 bytes.
std::size_t skip_ascii(std::string_view bytes, std::size_t i) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
#if defined(__SSE2__)
  while (i + 64 <= size) {
    const auto* at = reinterpret_cast<const __m128i*>(data + i);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                     _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
    if (_mm_movemask_epi8(any) != 0) break;
    i += 64;
  }
#endif
  while (i + 32 <= size) {
    std::uint64_t words[4];
    std::memcpy(words, data + i, sizeof words);
    if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) break;
    i += 32;
  }
  while (i + 8 <= size) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + i, 8);
    if ((word & kHighBits) != 0) return i;
    i += 8;
  }
  return i;
}

}  // namespace

std::size_t valid_utf8_length(std::string_view bytes) {
  std::size_t i = 0;
  while (true) {
    i = skip_ascii(bytes, i);
    if (i >= bytes.size()) return bytes.size();
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      code = c & 0x07;
    } else {
      return i;
    }
    if (i + length > bytes.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      code = (code << 6) | (next & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return i;
    }
    i += length;
  }
}

bool is_valid_utf8(std::string_view bytes) {
  // Molfile text is nearly all ASCII: that is settled first without a branch
  // per word.
  return all_ascii(bytes) || valid_utf8_length(bytes) == bytes.size();
}

std::string_view trim_line_blanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool continues_sdf_value(std::string_view line) {
  if (!trim_line_blanks(line).empty()) return true;
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

std::optional<std::string> parse_sdf_data_header(std::string_view line) {
  const std::string_view trimmed = trim_line_blanks(line);
  if (trimmed.empty() || trimmed.front() != '>') return std::nullopt;
  const std::string_view rest = trimmed.substr(1);
  const std::size_t open = rest.find('<');
  const std::size_t close = rest.rfind('>');
  if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
  if (close == open + 1) return std::nullopt;
  std::string_view name = close < open ? rest.substr(open + 1) : rest.substr(open + 1, close - open - 1);
  // A property store takes no empty key: such a header names nothing.
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

namespace {

// The record held in `text`: its molblock, finished, then its data fields up
// to a "$$$$" line or the end of the text. `starts`, when not empty, holds
// where each line of the text starts, as the forward reader found them.
// Every reader reads a record's text through here.
ReadResult<void> read_record_text(std::string_view text, std::span<const std::size_t> starts,
                                  const SdfParseOptions& options, ParsedSdfRecord& record) {
  LineCursor cursor;
  bool stereo_hint = false;
  auto parsed = starts.empty()
                    ? parse_mol_block(text, options.strict_parsing, stereo_hint, cursor)
                    : parse_mol_block_lines(text, starts, options.strict_parsing, stereo_hint, cursor);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (auto finished = finish_mol_block(std::move(*parsed), stereo_hint, options, record); !finished) {
    return finished;
  }
  PieceCursor pieces(text);
  if (cursor.consumed_bytes) {
    pieces.skip_to(*cursor.consumed_bytes);
  } else {
    pieces.skip(cursor.consumed);
  }
  return read_data_fields(
      record,
      [&]() -> ReadResult<std::optional<std::string_view>> {
        auto piece = pieces.next();
        if (!piece) return std::optional<std::string_view>();
        return std::optional<std::string_view>(line_of_piece(*piece));
      },
      options);
}

}  // namespace

bool holds_sdf_record(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") != std::string_view::npos;
}

std::vector<std::string> sdf_record_texts(std::string_view text) {
  std::vector<std::string> records;
  std::string current;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    current.append(line);
    current.push_back('\n');
    if (closes_sdf_record(line)) records.push_back(std::exchange(current, std::string()));
  }
  if (holds_sdf_record(current)) records.push_back(std::move(current));
  return records;
}

std::expected<ParsedSdfRecord, MolfileReadError> parse_sdf_record(std::string_view text,
                                                                  const SdfParseOptions& options) {
  // The record is made where it is returned from: every path returns
  // `record`, so it is not moved on the way out.
  std::expected<ParsedSdfRecord, MolfileReadError> record(std::in_place);
  if (auto read = read_record_text(text, {}, options, *record); !read) {
    record = std::unexpected(std::move(read.error()));
  }
  return record;
}

namespace {

// A record whose text is not UTF-8, failed at its place in the file as the
// forward reader fails it.
MolfileReadError not_text_failure(const SdfDataset& dataset, std::uint64_t index) {
  const SdfIndexEntry& entry = dataset.entries[index];
  return MolfileReadError::Record{index, entry.byte_offset, entry.line_number,
                                  errors::molfile_parse_error(std::string(kNotUtf8))};
}

MolfileReadError file_changed(const SdfDataset& dataset) {
  return MolfileReadError::FileChanged{dataset.path.string()};
}

// Whether `text`, the bytes of record `index` led by the byte before it in
// the file (none for a record at the file's start), lies as indexing cut
// it: it starts a line, has the entry's length and lines, no line but its
// last closes a record, and its last does unless it is the last record. So
// a change that the file's stamp misses (one within the stamp's tick)
// still cannot make a read give a slice that is not a record.
bool lies_as_indexed(const SdfDataset& dataset, std::uint64_t index, std::string_view text) {
  const SdfIndexEntry& entry = dataset.entries[index];
  if (entry.byte_offset > 0) {
    if (text.empty() || text.front() != '\n') return false;
    text.remove_prefix(1);
  }
  if (text.size() != entry.byte_length) return false;
  std::uint64_t lines = 0;
  bool closed = false;
  for (std::size_t start = 0; start < text.size();) {
    if (closed) return false;
    const std::size_t feed = find_line_feed(text.data(), start, text.size());
    const std::size_t end = feed == text.size() ? feed : feed + 1;
    closed = closes_sdf_record(text.substr(start, end - start));
    ++lines;
    start = end;
  }
  return lines == entry.line_count && (closed || index + 1 == dataset.entries.size());
}

// `size` bytes from `offset` on of the file the dataset holds open. The
// stamp is compared once they are read, so that a change made while they
// were read shows too: `FileChanged` when the file is no longer as it was
// indexed.
std::expected<std::string, MolfileReadError> read_held_bytes(const SdfDataset& dataset,
                                                             std::uint64_t offset,
                                                             std::size_t size) {
  const IndexedSdfFile& held = *dataset.file;
  std::string bytes;
  // The length is the one asked for: the count handed to the operation may
  // be the larger room made for it.
  bytes.resize_and_overwrite(size, [size](char*, std::size_t) { return size; });
  auto got = held.file.read_at(std::span<char>(bytes.data(), size), offset);
  if (!got) return std::unexpected(errors::molfile_parse_error(std::strerror(got.error())));
  auto now = held.file.stamp();
  if (!now) return std::unexpected(errors::molfile_parse_error(std::strerror(now.error())));
  if (*now != held.stamp || *got != size) return std::unexpected(file_changed(dataset));
  return bytes;
}

// How many bytes before a record a read of the held file takes with it:
// the line feed that must end the record before.
std::uint64_t lead_of(const SdfDataset& dataset, std::uint64_t offset) {
  return dataset.file && offset > 0 ? 1 : 0;
}

std::expected<std::string, MolfileReadError> held_record_text(const SdfDataset& dataset,
                                                              std::uint64_t index) {
  const SdfIndexEntry& entry = dataset.entries[index];
  const std::uint64_t lead = lead_of(dataset, entry.byte_offset);
  auto bytes = read_held_bytes(dataset, entry.byte_offset - lead,
                               static_cast<std::size_t>(entry.byte_length + lead));
  if (!bytes) return bytes;
  if (!lies_as_indexed(dataset, index, *bytes)) return std::unexpected(file_changed(dataset));
  bytes->erase(0, static_cast<std::size_t>(lead));
  return bytes;
}

// A dataset laid out by hand reads its path as the file is now.
std::expected<std::string, MolfileReadError> path_record_text(const SdfDataset& dataset,
                                                              std::uint64_t index) {
  const SdfIndexEntry& entry = dataset.entries[index];
  std::string text;
  auto file = InputFile::open(dataset.path, InputReading::positioned);
  if (!file) return std::unexpected(errors::molfile_parse_error(file.error().message()));
  // Read what is there, at most the record's length (a truncated file gives
  // a shorter text rather than a huge allocation).
  constexpr std::uint64_t kChunk = 1 << 20;
  std::uint64_t remaining = entry.byte_length;
  while (remaining > 0) {
    const std::uint64_t want = std::min(remaining, kChunk);
    const std::size_t before = text.size();
    text.resize(before + static_cast<std::size_t>(want));
    auto got = file->read_at(std::span<char>(text.data() + before, static_cast<std::size_t>(want)),
                             entry.byte_offset + (entry.byte_length - remaining));
    if (!got) return std::unexpected(errors::molfile_parse_error(std::strerror(got.error())));
    text.resize(before + *got);
    remaining -= *got;
    if (*got < want) break;
  }
  return text;
}

}  // namespace

std::expected<std::string, MolfileReadError> indexed_sdf_record_text(const SdfDataset& dataset,
                                                                    std::uint64_t index) {
  if (index >= dataset.entries.size()) {
    return std::unexpected(MolfileReadError::RecordIndexOutOfRange{index, dataset.entries.size()});
  }
  auto text = dataset.file ? held_record_text(dataset, index) : path_record_text(dataset, index);
  if (text && !is_valid_utf8(*text)) return std::unexpected(not_text_failure(dataset, index));
  return text;
}

namespace {

// Record `index` parsed from its text, a failure placed at the record.
std::expected<ParsedSdfRecord, MolfileReadError> parse_indexed_text(
    const SdfDataset& dataset, std::uint64_t index, std::string_view text,
    const SdfParseOptions& options) {
  const SdfIndexEntry& entry = dataset.entries[index];
  auto record = parse_sdf_record(text, options);
  if (!record) {
    return std::unexpected(MolfileReadError::Record{index, entry.byte_offset, entry.line_number,
                                                    std::move(record.error())});
  }
  return std::move(*record);
}

// The bytes of the file from `offset` on, at most `size` of them (fewer at
// its end), read with one open; none when it cannot be opened or read.
std::optional<std::string> read_file_span(const std::filesystem::path& path,
                                          std::uint64_t offset, std::size_t size) {
  auto file = InputFile::open(path, InputReading::positioned);
  if (!file) return std::nullopt;
  std::string bytes;
  bytes.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
  auto got = file->read_at(std::span<char>(bytes.data(), size), offset);
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

// The bytes of a run of records that starts at `offset`, led by the byte
// before it when the dataset holds its file; none when they cannot be read
// at once (each record is then read on its own road, which says why).
std::optional<std::string> read_run(const SdfDataset& dataset, std::uint64_t offset,
                                    std::uint64_t size) {
  const std::uint64_t lead = lead_of(dataset, offset);
  if (!dataset.file) return read_file_span(dataset.path, offset, static_cast<std::size_t>(size));
  auto bytes = read_held_bytes(dataset, offset - lead, static_cast<std::size_t>(size + lead));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

std::expected<ParsedSdfRecord, MolfileReadError> read_indexed_sdf_record(
    const SdfDataset& dataset, std::uint64_t index, const SdfParseOptions& options) {
  auto text = indexed_sdf_record_text(dataset, index);
  if (!text) return std::unexpected(std::move(text.error()));
  return parse_indexed_text(dataset, index, *text, options);
}

std::vector<std::expected<ParsedSdfRecord, MolfileReadError>> read_indexed_sdf_records(
    const SdfDataset& dataset, std::uint64_t first, std::uint64_t count,
    const SdfParseOptions& options) {
  // A run reads at most this many bytes at once; a longer record is read
  // alone, by the record's own road (which, for a dataset laid out by hand,
  // grows its text as the file gives it rather than trusting the index with
  // one large allocation).
  constexpr std::uint64_t kRunBytes = std::uint64_t{1} << 20;
  std::vector<std::expected<ParsedSdfRecord, MolfileReadError>> out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1 << 16)));
  const std::uint64_t size = dataset.entries.size();
  std::uint64_t index = first;
  const std::uint64_t end = first + count;
  while (index < end) {
    // The run: records that follow each other in the file, byte for byte.
    std::uint64_t run_end = index;
    std::uint64_t run_bytes = 0;
    while (run_end < end && run_end < size) {
      const SdfIndexEntry& entry = dataset.entries[run_end];
      if (run_end > index) {
        const SdfIndexEntry& before = dataset.entries[run_end - 1];
        if (entry.byte_offset != before.byte_offset + before.byte_length) break;
      }
      if (entry.byte_length > kRunBytes - run_bytes) break;
      run_bytes += entry.byte_length;
      ++run_end;
    }
    std::optional<std::string> bytes;
    if (run_end > index + 1) {
      bytes = read_run(dataset, dataset.entries[index].byte_offset, run_bytes);
    }
    if (!bytes) {
      // One record on its own (out of range, outsized, or the file could not
      // be read at once): its own road gives its text or its failure.
      out.push_back(read_indexed_sdf_record(dataset, index, options));
      ++index;
      continue;
    }
    const std::uint64_t base =
        dataset.entries[index].byte_offset - lead_of(dataset, dataset.entries[index].byte_offset);
    for (; index < run_end; ++index) {
      const SdfIndexEntry& entry = dataset.entries[index];
      // Past the end of a file grown shorter, a record's text is what is
      // left of it, as reading it alone gives (a held file is read whole).
      const std::size_t from = std::min<std::size_t>(entry.byte_offset - base, bytes->size());
      const std::size_t to =
          std::min<std::size_t>(entry.byte_offset - base + entry.byte_length, bytes->size());
      if (dataset.file) {
        const std::size_t lead = static_cast<std::size_t>(lead_of(dataset, entry.byte_offset));
        const std::string_view led = std::string_view(*bytes).substr(from - lead, to - from + lead);
        if (!lies_as_indexed(dataset, index, led)) {
          out.push_back(std::unexpected(file_changed(dataset)));
          continue;
        }
      }
      const std::string_view text = std::string_view(*bytes).substr(from, to - from);
      if (!is_valid_utf8(text)) {
        out.push_back(std::unexpected(not_text_failure(dataset, index)));
        continue;
      }
      out.push_back(parse_indexed_text(dataset, index, text, options));
    }
  }
  return out;
}

std::expected<SdfDataset, MolfileReadError> index_sdf_file(const std::filesystem::path& path) {
  auto file = InputFile::open(path, InputReading::positioned);
  if (!file) return std::unexpected(errors::molfile_parse_error(file.error().message()));
  const auto stamp_failure = [](int code) {
    return std::unexpected(errors::molfile_parse_error(std::strerror(code)));
  };
  const auto opened = file->stamp();
  if (!opened) return stamp_failure(opened.error());
  SdfDataset dataset;
  dataset.path = path;
  SdfIndexEntry current;
  bool first_line = true;
  bool has_content = false;
  std::uint64_t byte_offset = 0;
  std::uint64_t line_offset = 0;
  std::uint64_t scanned = 0;
  std::vector<char> buffer(1 << 16);
  std::string pending;
  // Lines are cut from large blocks rather than read one by one. Their
  // bytes are not checked here: a record that is not UTF-8 fails when it is
  // read, in its own place.
  const auto handle_line = [&](std::string_view raw) {
    std::string_view bare = raw;
    if (bare.ends_with('\n')) bare.remove_suffix(1);
    if (bare.ends_with('\r')) bare.remove_suffix(1);
    if (first_line) {
      current.byte_offset = byte_offset;
      current.line_number = line_offset;
      if (!bare.empty()) current.title = std::string(bare);
      first_line = false;
    }
    current.byte_length += raw.size();
    current.line_count += 1;
    if (!has_content && holds_sdf_record(bare)) has_content = true;
    if (closes_sdf_record(bare)) {
      byte_offset += current.byte_length;
      line_offset += current.line_count;
      dataset.entries.push_back(std::move(current));
      current = SdfIndexEntry{};
      first_line = true;
      has_content = false;
    }
  };
  for (;;) {
    auto read = file->read(std::span<char>(buffer));
    if (!read) return std::unexpected(errors::molfile_parse_error(std::strerror(read.error())));
    const std::size_t got = *read;
    if (got == 0) break;
    scanned += got;
    pending.append(buffer.data(), got);
    std::size_t start = 0;
    for (;;) {
      const std::size_t feed = pending.find('\n', start);
      if (feed == std::string::npos) break;
      handle_line(std::string_view(pending).substr(start, feed + 1 - start));
      start = feed + 1;
    }
    pending.erase(0, start);
  }
  if (!pending.empty()) handle_line(pending);
  if (!first_line && has_content) dataset.entries.push_back(std::move(current));
  // A file written while it was scanned has no one layout to index.
  const auto scanned_stamp = file->stamp();
  if (!scanned_stamp) return stamp_failure(scanned_stamp.error());
  if (*scanned_stamp != *opened || scanned != scanned_stamp->size) {
    return std::unexpected(file_changed(dataset));
  }
  dataset.file =
      std::make_shared<const IndexedSdfFile>(IndexedSdfFile{std::move(*file), *scanned_stamp});
  return dataset;
}

std::expected<bool, std::string> BlockLineSource::next_line(std::string& line) {
  bool partial = false;  // a last line without a line feed was taken
  while (true) {
    if (begin_ == end_) {
      if (exhausted_) return partial;
      if (chunk_.empty()) chunk_.resize(kChunk);
      auto read = read_block(std::span<char>(chunk_));
      if (!read) return std::unexpected(std::move(read.error()));
      const std::size_t got = *read;
      begin_ = 0;
      end_ = got;
      if (got < chunk_.size()) exhausted_ = true;
      if (got == 0) return partial;
    }
    const char* start = chunk_.data() + begin_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    if (feed != nullptr) {
      const auto length = static_cast<std::size_t>(feed - start) + 1;
      line.append(start, length);
      begin_ += length;
      return true;
    }
    line.append(start, end_ - begin_);
    begin_ = end_;
    partial = true;
  }
}

std::expected<std::size_t, std::string> BlockLineSource::read_bytes(std::span<char> out) {
  if (out.empty()) return 0;
  // What `next_line` left of its block comes first.
  if (begin_ < end_) {
    const std::size_t count = std::min(out.size(), end_ - begin_);
    std::memcpy(out.data(), chunk_.data() + begin_, count);
    begin_ += count;
    return count;
  }
  if (exhausted_) return 0;
  auto got = read_block(out);
  if (!got) return got;
  if (*got < out.size()) exhausted_ = true;
  return got;
}

StreamLineSource::StreamLineSource(std::unique_ptr<std::istream> stream)
    : stream_(std::move(stream)) {}

std::expected<std::size_t, std::string> StreamLineSource::read_block(std::span<char> out) {
  if (!stream_) return 0;
  stream_->read(out.data(), static_cast<std::streamsize>(out.size()));
  if (stream_->bad()) return std::unexpected(std::string(std::strerror(errno)));
  return static_cast<std::size_t>(stream_->gcount());
}

std::expected<std::size_t, std::string> FileLineSource::read_block(std::span<char> out) {
  auto got = file_.read(out, wait_);
  if (!got) return std::unexpected(std::string(std::strerror(got.error())));
  return *got;
}

std::expected<bool, std::string> TextLineSource::next_line(std::string& line) {
  if (position_ >= text_.size()) return false;
  const std::size_t feed = text_.find('\n', position_);
  const std::size_t end = feed == std::string_view::npos ? text_.size() : feed + 1;
  // Appended from the text in place: a substring would copy every line twice.
  line.append(text_, position_, end - position_);
  position_ = end;
  return true;
}

std::expected<std::size_t, std::string> TextLineSource::read_bytes(std::span<char> out) {
  const std::size_t count = std::min(out.size(), text_.size() - std::min(position_, text_.size()));
  std::memcpy(out.data(), text_.data() + position_, count);
  position_ += count;
  return count;
}

std::expected<SdfStreamReader, MolfileReadError> open_sdf_stream(const std::filesystem::path& path,
                                                                 const SdfParseOptions& options) {
  auto file = InputFile::open(path);
  if (!file) return std::unexpected(errors::molfile_parse_error(file.error().message()));
  return open_sdf_stream(std::move(*file), options);
}

SdfStreamReader open_sdf_stream(InputFile file, const SdfParseOptions& options) {
  SdfStreamReader reader;
  reader.source = std::make_unique<FileLineSource>(std::move(file));
  reader.options = options;
  return reader;
}

namespace {

// The lines of one record, cut from the reader's window where they lie, up
// to the line that closes the record: the bytes of every line taken
// ("pulled") are consumed. A line that is not UTF-8 is taken like any other
// and marks the record as not text, so that the record fails in its own
// place and the next one starts after its "$$$$" line.
class RecordLines {
 public:
  explicit RecordLines(SdfStreamReader& reader)
      : reader_(reader), starts_(reader.record_starts), begin_(reader.window_start) {
    starts_.clear();
  }
  RecordLines(const RecordLines&) = delete;
  RecordLines& operator=(const RecordLines&) = delete;
  ~RecordLines() {
    if (rewind_) {
      // What was checked of the record is checked again with it.
      reader_.window_start = begin_;
      reader_.valid_end = std::min(reader_.valid_end, begin_);
      return;
    }
    reader_.window_start = begin_ + end_;
    // A record of megabytes does not keep its bytes for the rest of the stream
    // (unless there is no memory for the copy of the rest: then it does).
    constexpr std::size_t kKeep = 1 << 20;
    if (reader_.window.size() > kKeep) {
      try {
        std::string kept(reader_.window, reader_.window_start,
                         reader_.window_end - reader_.window_start);
        reader_.window = std::move(kept);
      } catch (const std::bad_alloc&) {
        return;
      }
      reader_.window_end = reader_.window.size();
      reader_.valid_end -= std::min(reader_.valid_end, reader_.window_start);
      reader_.window_start = 0;
    }
  }

  [[nodiscard]] std::size_t line_count() const { return starts_.size(); }
  [[nodiscard]] std::span<const std::size_t> starts() const { return starts_; }
  // The pulled lines; valid until the next pull.
  [[nodiscard]] std::string_view text() const {
    return std::string_view(reader_.window).substr(begin_, text_end_);
  }
  [[nodiscard]] std::string_view line(std::size_t i) const {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_end_;
    return std::string_view(reader_.window).substr(begin_ + starts_[i], end - starts_[i]);
  }
  // The source has no more lines.
  [[nodiscard]] bool at_end() const { return at_end_; }
  // A pulled line is not UTF-8.
  [[nodiscard]] bool not_text() const { return not_text_; }

  // Takes the lines of one record: up to one that closes it, wherever it
  // stands, or to the end of the source.
  std::expected<void, MolfileReadError> pull_record() {
    while (true) {
      // Nearly every line lies whole and checked in the window: those are
      // taken in this loop, and `pull` sees to the rest.
      const char* data = reader_.window.data();
      const std::size_t limit = std::min(reader_.window_end, reader_.valid_end);
      std::size_t from = begin_ + end_;
      while (true) {
        const std::size_t feed = find_line_feed(data, from, limit);
        if (feed >= limit) break;
        starts_.push_back(from - begin_);
        const char* line = data + from;
        from = feed + 1;
        if (line[0] == '$' && closes_sdf_record(std::string_view(line, data + from - line))) {
          end_ = text_end_ = from - begin_;
          return {};
        }
      }
      end_ = text_end_ = from - begin_;
      auto pulled = pull();
      if (!pulled) return std::unexpected(std::move(pulled.error()));
      if (!*pulled || closes_sdf_record(line(line_count() - 1))) return {};
    }
  }

  // Takes the next line: true when one came.
  std::expected<bool, MolfileReadError> pull() {
    if (at_end_) return false;
    std::string& window = reader_.window;
    std::size_t from = begin_ + end_;
    // Where the search for the line feed goes on: a long line is searched
    // once, not again from its start after every block.
    std::size_t searched = from;
    std::size_t line_end = 0;
    while (true) {
      const std::size_t filled = reader_.window_end;
      if (const std::size_t feed = find_line_feed(window.data(), searched, filled); feed < filled) {
        line_end = feed + 1;
        break;
      }
      if (!reader_.source_done) {
        const std::size_t dropped = begin_;
        if (auto filled_more = refill(); !filled_more) return std::unexpected(std::move(filled_more.error()));
        from = begin_ + end_;
        searched = filled - dropped;
        continue;
      }
      if (from < filled) {
        line_end = filled;  // a last line without a line feed
        break;
      }
      at_end_ = true;
      return false;
    }
    if (line_end > reader_.valid_end && !check_utf8(from, line_end)) {
      // The line is taken; the next one is checked afresh.
      not_text_ = true;
      reader_.valid_end = line_end;
    }
    starts_.push_back(end_);
    end_ = line_end - begin_;
    text_end_ = end_;
    return true;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;

  // Reads the next block of the source behind the window, first moving the
  // bytes of this record to its front over those earlier records consumed.
  std::expected<void, MolfileReadError> refill() {
    std::string& window = reader_.window;
    if (begin_ > 0) {
      std::memmove(window.data(), window.data() + begin_, reader_.window_end - begin_);
      reader_.window_end -= begin_;
      reader_.valid_end -= std::min(reader_.valid_end, begin_);
      begin_ = 0;
    }
    const std::size_t kept = reader_.window_end;
    // A source that fails to give its bytes ends the reading: the failure is
    // reported once, and a file that keeps failing is not asked without end.
    if (reader_.source_failure) {
      std::string failure = std::move(*reader_.source_failure);
      reader_.source_failure.reset();
      reader_.finished = true;
      return std::unexpected(errors::molfile_parse_error(std::move(failure)));
    }
    // The window only grows: its bytes past the end are written, not cleared.
    if (window.size() < kept + kBlock) window.resize(kept + kBlock);
    auto got = reader_.source->read_bytes(std::span<char>(window.data() + kept, kBlock));
    if (!got) {
      if (reader_.source->stops_waits_on_interrupt() && interrupt_requested()) {
        // The record is read again from its start by the next read.
        rewind_ = true;
        reader_.wait_interrupted = true;
      } else {
        reader_.finished = true;
      }
      return std::unexpected(errors::molfile_parse_error(std::move(got.error())));
    }
    reader_.window_end = kept + *got;
    if (*got == 0) reader_.source_done = true;
    return {};
  }

  // Checks the window from `from` (a line start) to its end at once, and
  // whether the line ending at `line_end` is UTF-8. A character cut at the
  // end of the window ends the valid text there: its line is checked again
  // once it is whole.
  bool check_utf8(std::size_t from, std::size_t line_end) {
    const std::string_view unread =
        std::string_view(reader_.window).substr(from, reader_.window_end - from);
    reader_.valid_end = from + valid_utf8_length(unread);
    return line_end <= reader_.valid_end;
  }

  SdfStreamReader& reader_;
  std::vector<std::size_t>& starts_;
  // The record starts at window[begin_]; the pulled lines end at
  // begin_ + end_, as does the record's own text at begin_ + text_end_.
  std::size_t begin_;
  std::size_t end_ = 0;
  std::size_t text_end_ = 0;
  bool at_end_ = false;
  bool not_text_ = false;
  // An interrupt ended a wait for the source: the reader stays at the
  // record's start.
  bool rewind_ = false;
};

}  // namespace

std::expected<std::optional<StreamedSdfRecord>, MolfileReadError> read_next_sdf_record(
    SdfStreamReader& reader) {
  if (reader.finished) return std::optional<StreamedSdfRecord>();
  RecordLines lines(reader);
  if (auto read = lines.pull_record(); !read) return std::unexpected(std::move(read.error()));
  // Text after the last "$$$$" line that holds only white space is no
  // record; the counters do not count it.
  if (lines.at_end() && !holds_sdf_record(lines.text())) {
    reader.finished = true;
    return std::optional<StreamedSdfRecord>();
  }
  const std::uint64_t index = reader.records_consumed;
  const std::uint64_t byte_offset = reader.bytes_consumed;
  const std::uint64_t line_offset = reader.lines_consumed;
  reader.records_consumed += 1;
  reader.bytes_consumed += lines.text().size();
  reader.lines_consumed += lines.line_count();
  if (lines.at_end()) reader.finished = true;
  // The record is made where it is returned from: a read record is large
  // and each move of it costs.
  std::expected<std::optional<StreamedSdfRecord>, MolfileReadError> result;
  if (lines.not_text()) {
    result = std::unexpected(MolfileReadError::Record{
        index, byte_offset, line_offset, errors::molfile_parse_error(std::string(kNotUtf8))});
    return result;
  }
  StreamedSdfRecord& streamed = result->emplace();
  streamed.index = index;
  if (auto read = read_record_text(lines.text(), lines.starts(), reader.options, streamed.record);
      !read) {
    result = std::unexpected(
        MolfileReadError::Record{index, byte_offset, line_offset, std::move(read.error())});
  }
  return result;
}

namespace {

// A piece of the text ahead: its end (from the window's start) and its lines.
struct SdfPiece {
  std::size_t end = 0;
  std::uint64_t lines = 0;
};

// The line feeds in data[from, end).
std::uint64_t count_line_feeds(const char* data, std::size_t from, std::size_t end) {
  std::uint64_t feeds = 0;
#if defined(__SSE2__)
  // Each byte lane counts its line feeds (a match is -1, subtracted) for at
  // most 255 blocks before the lanes are summed.
  const __m128i feed = _mm_set1_epi8('\n');
  while (from + 16 <= end) {
    const std::size_t blocks = std::min<std::size_t>((end - from) / 16, 255);
    __m128i lanes = _mm_setzero_si128();
    for (std::size_t block = 0; block < blocks; ++block, from += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, feed));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    feeds += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; from < end; ++from) feeds += data[from] == '\n' ? 1 : 0;
  return feeds;
}

// Moves the unread bytes to the window's front and reads on until the
// window holds `count` pieces that end with a line starting "$$$$", or the
// source ends; the text after the last such line stays for the reader. A
// read failure ends the cutting and is kept for the reader to meet.
//
// This runs on one thread (for a first batch while the pool waits for the
// pieces, after that beside the parsing of the batch before), so it looks
// only at the rare '$' bytes (a vector search over the block) and counts a
// piece's lines with one vector pass, rather than walking the text line by
// line.
//
// With `stop_on_interrupt`, the cut stops before the next block of the
// source once the interrupt flag is set: the pieces are then a prefix of
// the batch.
std::vector<SdfPiece> cut_sdf_pieces(SdfStreamReader& reader, std::size_t count, bool stop_on_interrupt) {
  constexpr std::size_t kBlock = 1 << 18;
  std::string& window = reader.window;
  if (reader.window_start > 0) {
    std::memmove(window.data(), window.data() + reader.window_start,
                 reader.window_end - reader.window_start);
    reader.window_end -= reader.window_start;
    reader.valid_end -= std::min(reader.valid_end, reader.window_start);
    reader.window_start = 0;
  }
  std::vector<SdfPiece> pieces;
  pieces.reserve(std::min<std::size_t>(count, 1 << 16));
  std::size_t piece_start = 0;  // where the next piece starts
  std::size_t from = 0;         // where the search for '$' goes on
  // Takes the next block of the source behind the window: false when there
  // is none.
  const auto read_more = [&]() {
    if (reader.source_done || reader.source_failure) return false;
    if (stop_on_interrupt && interrupt_requested()) return false;
    const std::size_t kept = reader.window_end;
    if (window.size() < kept + kBlock) {
      // The window grows to hold the pieces still wanted at the size of
      // those cut so far, rather than by doubling: a first batch then moves
      // its text and faults in fresh pages once, not five times over. The
      // new room is not cleared, as the source writes it.
      std::size_t wanted = std::max(kept + kBlock, 2 * window.size());
      if (!pieces.empty()) {
        constexpr std::size_t kMostAhead = std::size_t{1} << 26;
        const std::size_t per_piece = piece_start / pieces.size() + 1;
        const std::size_t left = std::min<std::size_t>(count - pieces.size(), 1 << 16);
        const std::size_t ahead = std::min(kMostAhead, left * per_piece + left * per_piece / 8);
        wanted = std::max(wanted, kept + ahead + kBlock);
      }
      window.resize_and_overwrite(wanted, [](char*, std::size_t size) { return size; });
    }
    auto got = reader.source->read_bytes(std::span<char>(window.data() + kept, kBlock));
    if (!got) {
      // A wait that an interrupt ended stops the cut as the interrupt does.
      if (!(stop_on_interrupt && interrupt_requested())) reader.source_failure = std::move(got.error());
      return false;
    }
    reader.window_end = kept + *got;
    if (*got == 0) reader.source_done = true;
    return true;
  };
  while (pieces.size() < count) {
    const char* data = window.data();
    const std::size_t end = reader.window_end;
    const void* found = from < end ? std::memchr(data + from, '$', end - from) : nullptr;
    if (found == nullptr) {
      from = end;
      if (!read_more()) break;
      continue;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    if (at > 0 && data[at - 1] != '\n') {
      from = at + 1;
      continue;
    }
    // A "$$$$" line counts once its line feed is in the window.
    if (at + 4 > end) {
      from = at;
      if (!read_more()) break;
      continue;
    }
    if (std::memcmp(data + at, "$$$$", 4) != 0) {
      from = at + 1;
      continue;
    }
    const std::size_t feed = find_line_feed(data, at + 4, end);
    if (feed >= end) {
      from = at;
      if (!read_more()) break;
      continue;
    }
    pieces.push_back({feed + 1, count_line_feeds(data, piece_start, feed + 1)});
    piece_start = from = feed + 1;
  }
  return pieces;
}

// This thread's reader of the pieces of a batch, kept from piece to piece
// so that its window and line starts keep their room instead of being
// allocated afresh for every record. Its source is never read: a piece is
// the whole of its window.
SdfStreamReader& piece_reader() {
  thread_local SdfStreamReader piece = [] {
    SdfStreamReader made;
    made.source = std::make_unique<TextLineSource>(std::string());
    return made;
  }();
  return piece;
}

// A piece reader lets go of the room an outsized record gave it, so that a
// thread does not hold it after the batch.
void release_large_room(SdfStreamReader& piece) {
  constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
  constexpr std::size_t kKeptLines = std::size_t{1} << 16;
  if (piece.window.capacity() > kKeptBytes) std::string().swap(piece.window);
  if (piece.record_starts.capacity() > kKeptLines) std::vector<std::size_t>().swap(piece.record_starts);
}

// The cut of the next batch made while the current one is parsed: a reader
// of its own over the text after the current batch's pieces, holding the
// stream's source for the time of the cut.
struct AheadCut {
  std::unique_ptr<SdfStreamReader> reader;
  std::vector<SdfPiece> pieces;
  bool cut = false;
  // The bytes of the reader's window it was given, from its front.
  std::size_t given = 0;
};

// The pieces cut ahead for a batch of `count` records, when the reader is
// still where they were cut; else none (and they are dropped).
std::vector<SdfPiece> take_cut_ahead(SdfStreamReader& reader, std::size_t count) {
  std::vector<SdfPiece> pieces;
  const std::array<std::uint64_t, 4> at{reader.records_consumed, reader.bytes_consumed,
                                        reader.lines_consumed, reader.window_end};
  if (!reader.cut_ahead.empty() && reader.cut_ahead_size == count && reader.cut_ahead_at == at &&
      reader.window_start == 0) {
    pieces.reserve(reader.cut_ahead.size());
    for (const auto& [end, lines] : reader.cut_ahead) pieces.push_back({end, lines});
  }
  reader.cut_ahead.clear();
  return pieces;
}

// A reader over the text of `reader` after `batch_end` (copied into the
// spare window), holding the source; none when the text ahead cannot be
// copied, and the next batch is then cut after this one as before.
AheadCut start_cut_ahead(SdfStreamReader& reader, std::size_t batch_end) {
  AheadCut ahead;
  if (reader.source_done && reader.window_end - batch_end == 0) return ahead;
  try {
    auto cutter = std::make_unique<SdfStreamReader>();
    std::string& window = cutter->window;
    window = std::move(reader.spare_window);
    const std::size_t tail = reader.window_end - batch_end;
    if (window.size() < tail) window.resize_and_overwrite(tail, [](char*, std::size_t size) { return size; });
    std::memcpy(window.data(), reader.window.data() + batch_end, tail);
    cutter->window_end = tail;
    ahead.given = tail;
    cutter->valid_end = reader.valid_end > batch_end ? reader.valid_end - batch_end : 0;
    cutter->source = std::move(reader.source);
    cutter->source_done = reader.source_done;
    cutter->source_failure = std::move(reader.source_failure);
    reader.source_failure.reset();
    ahead.reader = std::move(cutter);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return ahead;
}

// Gives the source back to the reader with what the cut ahead read. When
// every piece of the batch counted, the reader is where the cut began: the
// cut's window becomes the reader's, its pieces stand for the next batch.
// Otherwise the reader reads on from the first piece that did not count,
// and the text the cut read follows its window's.
void finish_cut_ahead(SdfStreamReader& reader, AheadCut& ahead, bool whole, std::size_t count) {
  if (!ahead.reader) return;
  SdfStreamReader& cutter = *ahead.reader;
  reader.source = std::move(cutter.source);
  reader.source_done = cutter.source_done;
  reader.source_failure = std::move(cutter.source_failure);
  if (whole && ahead.cut) {
    // cutter.window_start is 0: the cut starts at its window's front.
    reader.spare_window = std::exchange(reader.window, std::move(cutter.window));
    reader.window_start = 0;
    reader.window_end = cutter.window_end;
    reader.valid_end = cutter.valid_end;
    reader.cut_ahead.clear();
    for (const SdfPiece& piece : ahead.pieces) reader.cut_ahead.emplace_back(piece.end, piece.lines);
    reader.cut_ahead_size = count;
    reader.cut_ahead_at = {reader.records_consumed, reader.bytes_consumed, reader.lines_consumed,
                           reader.window_end};
    return;
  }
  // What the cut read past the text it was given.
  const std::size_t given = ahead.given;
  const std::size_t extra = cutter.window_end - given;
  if (extra > 0) {
    if (reader.window.size() < reader.window_end + extra) {
      reader.window.resize_and_overwrite(reader.window_end + extra, [](char*, std::size_t size) { return size; });
    }
    std::memcpy(reader.window.data() + reader.window_end,
                cutter.window.data() + given, extra);
    reader.window_end += extra;
  }
  reader.spare_window = std::move(cutter.window);
}
}  // namespace

std::vector<SdfStreamStep> read_next_sdf_records(SdfStreamReader& reader, std::size_t count,
                                                 std::int32_t n_jobs) {
  return read_next_sdf_records(reader, count, n_jobs, SdfStepSink{});
}

std::vector<SdfStreamStep> read_next_sdf_records(SdfStreamReader& reader, std::size_t count,
                                                 std::int32_t n_jobs, const SdfStepSink& sink,
                                                 bool stop_on_interrupt) {
  const auto stopping = [&] { return stop_on_interrupt && interrupt_requested(); };
  const InterruptibleWaits waits(reader, stop_on_interrupt);
  const bool sunk = sink.reserve != nullptr && sink.take != nullptr;
  std::size_t reserved = 0;  // what the sink was last told to hold
  const auto reserve = [&](std::size_t positions) {
    if (positions <= reserved) return;
    reserved = positions;
    sink.reserve(sink.context, positions);
  };
  std::vector<SdfStreamStep> steps = std::exchange(reader.spare_steps, {});
  steps.clear();
  steps.reserve(std::min<std::size_t>(count, 1 << 16));
  auto ends_reading = [&](const SdfStreamStep& step) {
    return step.read ? !step.read->has_value() : reader.finished;
  };
  if (n_jobs > 1 && !reader.finished && count > 1) {
    std::vector<SdfPiece> pieces = take_cut_ahead(reader, count);
    if (pieces.empty()) pieces = cut_sdf_pieces(reader, count, stop_on_interrupt);
    // Each task writes its step in place: a read record is large, and
    // moving a batch of them into the result would be a serial step.
    steps.resize(pieces.size());
    std::vector<std::uint8_t> counts(pieces.size(), 0);
    std::vector<std::uint64_t> first_lines(pieces.size(), 0);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      first_lines[i] = first_lines[i - 1] + pieces[i - 1].lines;
    }
    const std::string_view window(reader.window);
    // While the pieces are parsed, one task reads and cuts the text of the
    // next batch behind them in a window of its own, with the reader's
    // source, so that no thread waits on that serial step between batches.
    AheadCut ahead = pieces.empty() ? AheadCut{} : start_cut_ahead(reader, pieces.back().end);
    const std::size_t first_piece = ahead.reader ? 1 : 0;
    if (sunk) reserve(pieces.size());
    for_each_position(pieces.size() + first_piece, PoolOptions{n_jobs, false}, [&](std::size_t position) {
      if (position < first_piece) {
        try {
          ahead.pieces = cut_sdf_pieces(*ahead.reader, count, stop_on_interrupt);
          // A cut that an interrupt may have left short is no cut of the
          // next batch.
          ahead.cut = !stopping();
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
        return true;
      }
      const std::size_t i = position - first_piece;
      // After an interrupt the pieces left do not count: the batch ends
      // before the first of them, the reader just past the last read.
      if (stopping()) return true;
      const std::size_t start = i == 0 ? 0 : pieces[i - 1].end;
      // The piece is the whole window of its reader, whose source is done.
      SdfStreamReader& piece = piece_reader();
      piece.window.assign(window.substr(start, pieces[i].end - start));
      piece.window_start = 0;
      piece.window_end = piece.window.size();
      piece.valid_end = 0;
      piece.finished = false;
      piece.source_done = true;
      piece.source_failure.reset();
      piece.options = reader.options;
      piece.records_consumed = reader.records_consumed + i;
      piece.bytes_consumed = reader.bytes_consumed + start;
      piece.lines_consumed = reader.lines_consumed + first_lines[i];
      SdfStreamStep& step = steps[i];
      step.index = reader.records_consumed + i;
      step.read = read_next_sdf_record(piece);
      // The piece counts only when its reader took it whole as one record.
      counts[i] = piece.records_consumed == reader.records_consumed + i + 1 &&
                  piece.bytes_consumed == reader.bytes_consumed + pieces[i].end &&
                  piece.lines_consumed == reader.lines_consumed + first_lines[i] + pieces[i].lines &&
                  !piece.finished;
      release_large_room(piece);
      if (sunk) sink.take(sink.context, i, step);
      return true;
    });
    std::size_t taken = 0;
    while (taken < pieces.size() && counts[taken] != 0) ++taken;
    steps.resize(taken);
    if (taken > 0) {
      reader.window_start = pieces[taken - 1].end;
      reader.valid_end = std::max(reader.valid_end, reader.window_start);
      reader.records_consumed += taken;
      reader.bytes_consumed += pieces[taken - 1].end;
      reader.lines_consumed += first_lines[taken - 1] + pieces[taken - 1].lines;
    }
    finish_cut_ahead(reader, ahead, taken == pieces.size(), count);
  }
  while (steps.size() < count && !(!steps.empty() && ends_reading(steps.back()))) {
    if (reader.finished || stopping()) break;
    const std::uint64_t index = reader.records_consumed;
    steps.push_back(SdfStreamStep{index, read_next_sdf_record(reader)});
    if (std::exchange(reader.wait_interrupted, false)) {
      steps.pop_back();
      break;
    }
    if (sunk) {
      reserve(steps.size());
      sink.take(sink.context, steps.size() - 1, steps.back());
    }
  }
  return steps;
}

}  // namespace tarvex::molfile
