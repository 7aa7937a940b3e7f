/*
 * Turns tautomer transform rows into compiled, shared, read-only catalogues. Rows come either from
 * built-in tables, split by table_rows, or from outside text, which CatalogueLines gathers byte by
 * byte and compiles line by line. Both routes end in compile_row, the one place where a row meets
 * the SMARTS parser and where parser errors become catalogue errors. Text is passed to feed in one
 * or more pieces and then finish is called once to collect the result.
 */
#include "tautomers/catalogue.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <span>

#include "base/input_files.hpp"
#include "errors/platform_errors.hpp"
#include "errors/utf8_check.hpp"
#include "model/invariant.hpp"
#include "search/tautomer_smarts.hpp"

namespace tarvex::embedded {
extern const std::string_view tautomer_transforms_tsv;
extern const std::string_view tautomer_transforms_v1_tsv;
}  // namespace tarvex::embedded

namespace tarvex::tautomers {
namespace {

constexpr std::size_t kMaxLineBytes = 511;
// The read size does not affect how lines are cut: an unfinished line waits in CatalogueLines
// between reads.
constexpr std::size_t kReadBufferBytes = 8192;

TautomerCatalogError transform_error(TautomerTransformError error) {
  return TautomerCatalogError::Transform{std::move(error)};
}

// Passes the row to the parser as a list of one, so on success front() is its only result. A
// parser error other than a SMARTS error is reported as a bad charge symbol.
std::expected<TautomerTransform, TautomerCatalogError> compile_row(const TransformRow& row) {
  const search::TautomerTransformText text{row.name, row.smarts, row.bonds, row.charges};
  auto compiled = search::parse_tautomer_transform_smarts(std::span(&text, 1));
  if (!compiled) {
    if (const auto* smarts = compiled.error().get_if<search::TautomerCatalogError::Smarts>()) {
      return std::unexpected(transform_error(TautomerTransformError::Smarts{*smarts->source}));
    }
    return std::unexpected(transform_error(TautomerTransformError::ChargeSymbol{}));
  }
  search::CompiledTautomerTransform& only = compiled->front();
  return TautomerTransform{std::move(only.query), std::move(only.bonds), std::move(only.charges)};
}

// Gathers catalogue text into lines and compiles each row as its line ends,
// so that the first bad line decides the error.
class CatalogueLines {
 public:
  // False once the line limit has ended reading.
  std::expected<bool, TautomerCatalogError> feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == '\n') {
        if (auto done = take_line(); !done) return std::unexpected(std::move(done.error()));
        continue;
      }
      // The line end is tested first and never stored, so it does not count towards the limit. 510
      // bytes and a "\n" make an ordinary line; a 511th byte ends the reading even if a "\n" comes
      // next.
      line_.push_back(c);
      if (line_.size() == kMaxLineBytes) {
        stopped_ = true;
        if (auto done = take_line(); !done) return std::unexpected(std::move(done.error()));
        return false;
      }
    }
    return true;
  }

  std::expected<TautomerCatalog, TautomerCatalogError> finish() {
    // Text need not end with a line end: what is left in `line_` is the last line. The transforms
    // are then moved out, so finish is for one call only.
    if (!stopped_ && !line_.empty()) {
      if (auto done = take_line(); !done) return std::unexpected(std::move(done.error()));
    }
    return std::make_shared<const std::vector<TautomerTransform>>(std::move(transforms_));
  }

 private:
  std::expected<void, TautomerCatalogError> take_line() {
    std::string line;
    // Emptying `line_` first leaves it ready for the next line whichever way this method returns.
    line.swap(line_);
    // The cut comes before the UTF-8 check, so bytes after a NUL are not checked. Comment lines
    // are checked, since they are skipped only afterwards.
    if (const auto nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
    if (auto bad = errors::first_utf8_problem(line)) {
      return std::unexpected(TautomerCatalogError::InvalidUtf8{std::move(*bad)});
    }
    if (line.empty() || line.starts_with("//")) return {};
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The last field sets `start` to one past the size, which ends the loop. For "a", two tabs and
    // "b" (size 4), `start` goes 0, 2, 3, 5 and the fields are "a" and "b".
    while (start <= line.size()) {
      std::size_t end = line.find('\t', start);
      if (end == std::string::npos) end = line.size();
      if (end > start) fields.push_back(line.substr(start, end - start));
      start = end + 1;
    }
    if (fields.size() < 2) return {};
    TransformRow row;
    // Missing texts are filled up with empty ones. A line with more than four fields is not
    // skipped: its empty row still goes to compile_row.
    if (fields.size() <= 4) {
      fields.resize(4);
      row = {std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
             std::move(fields[3])};
    }
    for (std::string* text : {&row.name, &row.smarts, &row.bonds, &row.charges}) {
      std::erase(*text, ' ');
    }
    auto transform = compile_row(row);
    if (!transform) return std::unexpected(std::move(transform.error()));
    transforms_.push_back(std::move(*transform));
    return {};
  }

  // Holds the unfinished line from one feed call to the next.
  std::string line_;
  std::vector<TautomerTransform> transforms_;
  bool stopped_ = false;
};

// A built-in table: "//" comments, then rows of exactly four tab-separated
// texts, empty ones and trailing blanks kept.
std::vector<TransformRow> table_rows(std::string_view table) {
  std::vector<TransformRow> rows;
  while (!table.empty()) {
    // find gives the largest size_t when there is no further line end, and min turns that into the
    // end of the table. The same step below handles a missing tab.
    const std::size_t end = std::min(table.find('\n'), table.size());
    std::string_view line = table.substr(0, end);
    table.remove_prefix(std::min(end + 1, table.size()));
    if (line.empty() || line.starts_with("//")) continue;
    std::array<std::string, 4> texts;
    // Fields keep their positions here, unlike in CatalogueLines: an empty bond text stays empty
    // and the charges after it stay charges. Once the line is used up, the remaining texts come
    // out empty.
    for (std::size_t field = 0; field < texts.size(); ++field) {
      const std::size_t tab = std::min(line.find('\t'), line.size());
      texts[field] = std::string(line.substr(0, tab));
      line.remove_prefix(std::min(tab + 1, line.size()));
    }
    rows.push_back({std::move(texts[0]), std::move(texts[1]), std::move(texts[2]),
                    std::move(texts[3])});
  }
  return rows;
}

}  // namespace

std::expected<TautomerCatalog, TautomerCatalogError> compile_transform_rows(
    std::span<const TransformRow> rows) {
  std::vector<TautomerTransform> transforms;
  transforms.reserve(rows.size());
  for (const TransformRow& row : rows) {
    auto transform = compile_row(row);
    if (!transform) return std::unexpected(std::move(transform.error()));
    transforms.push_back(std::move(*transform));
  }
  return std::make_shared<const std::vector<TautomerTransform>>(std::move(transforms));
}

std::expected<TautomerCatalog, TautomerCatalogError> read_transform_text(std::string_view text) {
  CatalogueLines lines;
  // The flag inside `fed` is not needed: false only means that the rest of the text is ignored,
  // and finish still returns the transforms gathered so far.
  if (auto fed = lines.feed(text); !fed) return std::unexpected(std::move(fed.error()));
  return lines.finish();
}

std::expected<TautomerCatalog, TautomerCatalogError> read_transform_file(const std::string& path) {
  if (path.empty()) return compile_transform_rows(default_transform_rows());
  auto file = InputFile::open(path);
  if (!file) {
    // A folder opens and then cannot be read: the system's reason comes
    // with the read, as it would from the stream.
    if (file.error().os_code == EISDIR) {
      return std::unexpected(
          TautomerCatalogError::BadStreamContents{errors::io_error_from_errno(EISDIR)});
    }
    return std::unexpected(
        TautomerCatalogError::BadInputFile{path, errors::io_error_from_refusal(file.error())});
  }
  CatalogueLines lines;
  std::array<char, kReadBufferBytes> buffer;
  for (;;) {
    // A wait for the writer of a FIFO ends at a keyboard interrupt that the
    // calling thread takes.
    auto got = file->read(std::span<char>(buffer), InputWait::until_interrupt);
    if (!got) {
      return std::unexpected(
          TautomerCatalogError::BadStreamContents{errors::io_error_from_errno(got.error())});
    }
    if (*got == 0) break;
    auto fed = lines.feed(std::string_view(buffer.data(), *got));
    if (!fed) return std::unexpected(std::move(fed.error()));
    // Reaching the line limit is no error, so the loop ends as it does at the end of the file and
    // the catalogue is kept.
    if (!*fed) break;
  }
  return lines.finish();
}

std::vector<TransformRow> default_transform_rows() {
  return table_rows(embedded::tautomer_transforms_tsv);
}

std::vector<TransformRow> v1_transform_rows() {
  return table_rows(embedded::tautomer_transforms_v1_tsv);
}

const TautomerCatalog& default_tautomer_catalog() {
  // A local static is initialised once, even when several threads make the first call together.
  // Callers get a reference to the same shared pointer for the rest of the process.
  static const TautomerCatalog catalog = [] {
    auto compiled = compile_transform_rows(default_transform_rows());
    // The table ships with the library and is compiled by its tests.
    if (!compiled) model::broken_invariant("verified source builtin catalog");
    return std::move(*compiled);
  }();
  return catalog;
}

std::expected<TautomerCatalog, TautomerCatalogError> v1_tautomer_catalog() {
  return compile_transform_rows(v1_transform_rows());
}

}  // namespace tarvex::tautomers
