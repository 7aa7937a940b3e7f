// SD files: records of a molblock, data fields and a "$$$$" line.
//
// Every reader cuts SD data into records by one rule: a line that begins
// with "$$$$" closes the record it ends, wherever it stands (a record may be
// that line alone, and then fails as a record without a molblock); the text
// after the last such line is a record only when it holds more than white
// space. The file index, the forward reader and the cutting of SD text held
// in memory all follow it, so that they find the same records.
//
// Three entry points read records with one grammar: `parse_sdf_record`
// reads the text of one record; `read_indexed_sdf_record` reads record i of
// an indexed file; `read_next_sdf_record` is one step of the forward-only
// reader, taking a record's lines from a source as they come. Each record's
// molblock is read and finished (`finalize_mol_block`) before its data
// fields: "> <NAME>" header lines followed by value lines up to a blank
// line. Data fields whose names start with "atom.prop.", "bond.iprop." and
// the like become per-atom and per-bond properties when the options ask for
// it.
//
// The forward reader reports a bad record with its index, byte offset and
// line number and goes on with the next record. A record holding bytes that
// are not UTF-8 (a Latin-1 "caf\xe9" in a value, say) is such a bad record,
// in its own place: every reader cuts the file by its "$$$$" lines whatever
// bytes lie between them, and fails the record when it is read.
//
// An indexed file is held open from its indexing for as long as its
// dataset lives, so that records are read from the file that was indexed
// even once its path names another file; a file changed where it lies is
// found out at the next read (`FileChanged`), and no read gives a slice of
// it that is not a record as the index cut it.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/input_files.hpp"
#include "molfile/molfile_errors.hpp"
#include "molfile/read_options.hpp"
#include "molfile/records.hpp"

namespace tarvex::molfile {

// ---- record boundaries ------------------------------------------------------------

// Whether a line (its line ending kept or not) closes an SD record.
inline bool closes_sdf_record(std::string_view line) { return line.starts_with("$$$$"); }

// Whether text that no "$$$$" line closes is a record: it holds a byte other
// than a blank, tab, carriage return, line feed, vertical tab or form feed.
bool holds_sdf_record(std::string_view text);

// The record texts of SD text held in memory, each line ending in a line
// feed (a carriage return before it dropped).
std::vector<std::string> sdf_record_texts(std::string_view text);

// ---- records ---------------------------------------------------------------------

// The text of one whole record (molblock, data fields, an optional "$$$$").
std::expected<ParsedSdfRecord, errors::MolfileReadError> parse_sdf_record(
    std::string_view text, const SdfParseOptions& options);

// The field name of a data header line ("> 25 <MW> (12)" gives "MW"), or
// none.
std::optional<std::string> parse_sdf_data_header(std::string_view line);

// Whether a line after a data header, its line feed and a carriage return
// before it dropped, belongs to the field's value: it holds more than white
// space, or begins with a blank or a tab. Any other line (an empty one, say)
// ends the value.
bool continues_sdf_value(std::string_view line);

// The text without blanks, tabs, carriage returns and line feeds at both
// ends.
std::string_view trim_line_blanks(std::string_view text);

// ---- indexed files -------------------------------------------------------------

struct SdfIndexEntry {
  std::uint64_t byte_offset = 0;
  std::uint64_t byte_length = 0;
  std::uint64_t line_number = 0;  // of the record's first line, as the indexer stored it
  std::uint64_t line_count = 0;   // the "$$$$" line included
  // The record's first line without its terminator, its bytes as they
  // stand (UTF-8 or not); none when it is empty.
  std::optional<std::string> title;
};

// The file an index was made from, open, and its stamp when it was
// indexed. Each dataset holds one descriptor for its life (opened
// close-on-exec; read at offsets only, so a forked child reads it as well).
struct IndexedSdfFile {
  InputFile file;
  FileStamp stamp;
};

// An SD file with the positions of its records, in record order.
struct SdfDataset {
  std::filesystem::path path;
  std::vector<SdfIndexEntry> entries;
  // The file indexed, shared by the copies of the dataset. None for a
  // dataset whose entries were laid out by hand: it reads the path as it is
  // at each read.
  std::shared_ptr<const IndexedSdfFile> file;
};

// Scans an SD file once: one entry per record, whatever bytes its lines
// hold (a title that is not UTF-8 is kept as it is). A file that cannot be
// opened or read fails with the system's text (or "not a regular file", a
// FIFO among them, as records are read again at their offsets); one that
// changes while it is scanned with `FileChanged`.
std::expected<SdfDataset, errors::MolfileReadError> index_sdf_file(
    const std::filesystem::path& path);

// Record `index`: a text that is not UTF-8 fails as the record's
// (`Record`, with "stream did not contain valid UTF-8"); a file that is no
// longer as it was indexed fails with `FileChanged`.
std::expected<ParsedSdfRecord, errors::MolfileReadError> read_indexed_sdf_record(
    const SdfDataset& dataset, std::uint64_t index, const SdfParseOptions& options);

// What `read_indexed_sdf_record` gives for each of the records first ..
// first + count - 1, in order, with the file read once for each run of
// records that lie end to end in it (as indexing lays them) rather than
// once per record.
std::vector<std::expected<ParsedSdfRecord, errors::MolfileReadError>> read_indexed_sdf_records(
    const SdfDataset& dataset, std::uint64_t first, std::uint64_t count,
    const SdfParseOptions& options);

// The text of record `index`, failing as `read_indexed_sdf_record` does
// when it is not UTF-8 or the file changed.
std::expected<std::string, errors::MolfileReadError> indexed_sdf_record_text(
    const SdfDataset& dataset, std::uint64_t index);

// ---- forward reading -------------------------------------------------------------

// Where the forward reader takes its text from.
class SdfLineSource {
 public:
  virtual ~SdfLineSource() = default;
  // Appends the next line, with its line ending, to `line`: false at the end
  // of the input, or the system's text of a read failure.
  virtual std::expected<bool, std::string> next_line(std::string& line) = 0;
  // Copies the next bytes, at most `out.size()`, into `out`: their count, 0
  // at the end of the input, or the system's text of a read failure. The
  // forward reader takes its text this way, in blocks, and cuts the lines
  // itself; lines taken before with `next_line` are not given again.
  virtual std::expected<std::size_t, std::string> read_bytes(std::span<char> out) = 0;
  // Whether a read waits for a writer (a FIFO), for as long as it writes
  // nothing.
  [[nodiscard]] virtual bool waits_for_writer() const { return false; }
  // Whether such a wait gives up at a keyboard interrupt that the calling
  // thread's computations take (base/interrupt.hpp): the read then fails,
  // and the next one gives what it would have. Off until set.
  virtual void stop_waits_on_interrupt(bool stop) { (void)stop; }
  [[nodiscard]] virtual bool stops_waits_on_interrupt() const { return false; }
};

// Lines of bytes read in blocks of 64 KiB.
class BlockLineSource : public SdfLineSource {
 public:
  std::expected<bool, std::string> next_line(std::string& line) final;
  std::expected<std::size_t, std::string> read_bytes(std::span<char> out) final;

 protected:
  // Fills `out` with the next bytes, fewer only at the end of the input:
  // their count, or the system's text of a read failure.
  virtual std::expected<std::size_t, std::string> read_block(std::span<char> out) = 0;

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  std::vector<char> chunk_;
  // The unread bytes of the block: [begin_, end_).
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // The input gave its last block.
  bool exhausted_ = false;
};

// Lines of a byte stream (a string stream, say).
class StreamLineSource final : public BlockLineSource {
 public:
  explicit StreamLineSource(std::unique_ptr<std::istream> stream);

 private:
  std::expected<std::size_t, std::string> read_block(std::span<char> out) override;
  std::unique_ptr<std::istream> stream_;
};

// Lines of a file opened for reading.
class FileLineSource final : public BlockLineSource {
 public:
  explicit FileLineSource(InputFile file) : file_(std::move(file)) {}
  [[nodiscard]] bool waits_for_writer() const override { return file_.waits_for_writer(); }
  void stop_waits_on_interrupt(bool stop) override {
    wait_ = stop ? InputWait::until_interrupt : InputWait::whole;
  }
  [[nodiscard]] bool stops_waits_on_interrupt() const override {
    return wait_ == InputWait::until_interrupt;
  }

 private:
  std::expected<std::size_t, std::string> read_block(std::span<char> out) override;
  InputFile file_;
  InputWait wait_ = InputWait::whole;
};

// Lines of a text held in memory.
class TextLineSource final : public SdfLineSource {
 public:
  explicit TextLineSource(std::string text) : text_(std::move(text)) {}
  std::expected<bool, std::string> next_line(std::string& line) override;
  std::expected<std::size_t, std::string> read_bytes(std::span<char> out) override;

 private:
  std::string text_;
  std::size_t position_ = 0;
};

struct StreamedSdfRecord {
  ParsedSdfRecord record;
  std::uint64_t index = 0;  // records consumed before this one
};

// One call of `read_next_sdf_record`: what it gave, and the records the
// reader had consumed before it.
struct SdfStreamStep {
  std::uint64_t index = 0;
  std::expected<std::optional<StreamedSdfRecord>, errors::MolfileReadError> read;
};

// The state of a forward reader. The counters only grow; failed records
// count like good ones.
struct SdfStreamReader {
  std::unique_ptr<SdfLineSource> source;
  SdfParseOptions options;
  std::uint64_t records_consumed = 0;
  std::uint64_t bytes_consumed = 0;  // line endings included
  std::uint64_t lines_consumed = 0;
  bool finished = false;
  // The bytes taken from the source and not yet read are
  // window[window_start, window_end): records are cut into lines and
  // parsed where they lie, without a copy per line or per record.
  std::string window;
  std::size_t window_start = 0;
  std::size_t window_end = 0;
  // window[window_start, valid_end) is known to be UTF-8: the text is
  // checked a block at a time rather than line by line.
  std::size_t valid_end = 0;
  // The source gave its last byte.
  bool source_done = false;
  // The last read gave up waiting for the source at a keyboard interrupt
  // (SdfLineSource::stop_waits_on_interrupt): it consumed nothing, and the
  // next read begins where it began. Cleared by the caller that sees it.
  bool wait_interrupted = false;
  // A read failure of the source met while reading ahead of the records
  // (`read_next_sdf_records`): given when reading reaches it, as a failure
  // of the next read would be.
  std::optional<std::string> source_failure;
  // Where the lines of the record being read start, kept from one record to
  // the next so that a long stream does not grow the row afresh each time.
  std::vector<std::size_t> record_starts;
  // The text ahead cut into pieces at "$$$$" lines while the last batch of
  // `read_next_sdf_records` was parsed: each piece's end in the window and
  // its line count. They stand for the next batch of `cut_ahead_size`
  // records only while the reader is where they were cut (its counters and
  // window as `cut_ahead_at` holds them).
  std::vector<std::pair<std::size_t, std::uint64_t>> cut_ahead;
  std::size_t cut_ahead_size = 0;
  std::array<std::uint64_t, 4> cut_ahead_at{};
  // Room for a second window: the next batch's text is read and cut there
  // while the pieces of the current one are parsed where they lie.
  std::string spare_window;
  // Room for the steps of the next `read_next_sdf_records`, handed back by
  // a caller done with those of an earlier batch: a batch's steps are
  // large, and written into memory fresh from the system they fault it in
  // page by page while the pool waits.
  std::vector<SdfStreamStep> spare_steps;
};

// A forward reader over a file (a FIFO too), or the system's text (or "not
// a regular file") when it cannot be opened.
std::expected<SdfStreamReader, errors::MolfileReadError> open_sdf_stream(
    const std::filesystem::path& path, const SdfParseOptions& options);
// A forward reader over a file already open.
SdfStreamReader open_sdf_stream(InputFile file, const SdfParseOptions& options);

// While it lives, the waits of the reader's source for the writer of a FIFO
// stop at a keyboard interrupt (SdfLineSource::stop_waits_on_interrupt),
// when `stop` says so. The source may pass to a cut ahead and back in the
// meantime: it stays one object.
class InterruptibleWaits {
 public:
  explicit InterruptibleWaits(SdfStreamReader& reader, bool stop = true)
      : source_(stop ? reader.source.get() : nullptr) {
    if (source_ != nullptr) source_->stop_waits_on_interrupt(true);
  }
  ~InterruptibleWaits() {
    if (source_ != nullptr) source_->stop_waits_on_interrupt(false);
  }
  InterruptibleWaits(const InterruptibleWaits&) = delete;
  InterruptibleWaits& operator=(const InterruptibleWaits&) = delete;

 private:
  SdfLineSource* source_;
};

// The next record; none at the end of the input. A bad record, one holding
// a line that is not UTF-8 among them, fails with `Record` (index, byte
// offset and line of its start) and the reader moves past it; a failure of
// the line source itself is returned as it is, finishing the reader,
// unless it gave up a wait at an interrupt: that failure sets
// `wait_interrupted` and leaves the reader where it was.
std::expected<std::optional<StreamedSdfRecord>, errors::MolfileReadError> read_next_sdf_record(
    SdfStreamReader& reader);

// What up to `count` calls of `read_next_sdf_record` give, in order, ending
// early after the end of the input (a none) or a failure that finishes the
// reader, with the records parsed on `n_jobs` threads of the worker pool.
// The text ahead is cut at "$$$$" lines and each piece is read on its own
// by a forward reader set to the stream's counters; a piece counts only when
// its reader took exactly one record and every byte of it without reaching
// the end of the piece, so the results and the reader's state afterwards are
// the same as reading one record at a time. From the first piece that does
// not count, the records are read one at a time. While the pieces are
// parsed, one task of the pool reads and cuts the text of the next `count`
// records; a next call of the same count finds them cut. The result is
// laid out in the reader's `spare_steps` when a caller handed room back.
// This form is not interruptible: the batch it reads is bounded by `count`.
std::vector<SdfStreamStep> read_next_sdf_records(SdfStreamReader& reader, std::size_t count,
                                                 std::int32_t n_jobs);

// Where `read_next_sdf_records` hands each step as soon as it is read, so
// that the caller's work on a record (making its molecule) runs in the same
// task on the thread that parsed it: the record's memory is then made and
// taken apart by one thread, and a batch costs one pool run instead of two.
// `reserve(context, n)` comes on the calling thread before positions below
// n are handed out (n only grows); `take(context, i, step)` comes once the
// step at position i of the result is read, on the pool or on the calling
// thread. A piece read on the pool that does not count is read again one
// record at a time, so a position may be taken twice: the later call is the
// one that stands. A position at or past the result's size was taken for a
// piece that did not count and is to be dropped.
struct SdfStepSink {
  void* context = nullptr;
  void (*reserve)(void* context, std::size_t count) = nullptr;
  void (*take)(void* context, std::size_t position, SdfStreamStep& step) = nullptr;
};

// With `stop_on_interrupt`, the reading stops between two records once the
// interrupt flag is set (base/interrupt.hpp; the caller holds the scope):
// the steps then end before `count` without the end of the input, the
// reader just past the last of them, as if they had been read one at a
// time, so that a later call reads on from there; a wait for the writer of
// a FIFO stops so too.
std::vector<SdfStreamStep> read_next_sdf_records(SdfStreamReader& reader, std::size_t count,
                                                 std::int32_t n_jobs, const SdfStepSink& sink,
                                                 bool stop_on_interrupt = false);

// ---- property lists ------------------------------------------------------------

// A data field "atom.prop.X", "atom.iprop.X", "atom.dprop.X", "atom.bprop.X"
// (and "bond." alike) with one value per atom (bond), optionally led by a
// "[marker]" token naming the missing-value text, set as the property X of
// every atom (bond) and recorded in the record's property lists.
std::expected<void, errors::MolfileReadError> apply_sdf_property_list(ParsedSdfRecord& record,
                                                                      std::string_view name,
                                                                      std::string_view value,
                                                                      bool strict);

// Whether a byte string is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The length of the longest start of `bytes` that is valid UTF-8 and ends
// between two characters: `bytes.size()` when the whole is valid, else the
// offset of the first byte of the first bad (or cut) character.
std::size_t valid_utf8_length(std::string_view bytes);

}  // namespace tarvex::molfile
