/*
 * Opens, reads and writes files by path and turns failures into `MolecularIoError` values that
 * name the path. Reading goes through `open_input_path`, whose refusals `input_refusal_error`
 * converts, while an error in the middle of a read goes through `os_failure`. No function here
 * calls `expand_home_path`, so a caller with a "~" path expands it first.
 */
#include "molfile/files.hpp"

#include <cstdlib>
#include <span>
#include <utility>

#include "base/output_files.hpp"
#include "errors/platform_errors.hpp"
#include "molfile/sdf.hpp"

namespace tarvex::molfile {

using errors::MolecularIoError;

std::expected<std::filesystem::path, MolecularIoError> expand_home_path(std::string_view path) {
  // "~name/x" passes through unchanged, since the "~" must stand alone or be followed by a slash.
  if (path != "~" && !path.starts_with("~/")) return std::filesystem::path(path);
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    return std::unexpected(
        MolecularIoError(MolecularIoError::Parameter{"path", "cannot expand '~': HOME is not set"}));
  }
  std::string expanded(home);
  // Dropping just the "~" keeps the slash: with HOME "/home/u", "~/a.mol" becomes "/home/u/a.mol".
  expanded.append(path.substr(1));
  return std::filesystem::path(expanded);
}

namespace {

std::unexpected<MolecularIoError> os_failure(const std::filesystem::path& path, int code) {
  return std::unexpected(errors::molecular_io_error(path.string(), code));
}

}  // namespace

MolecularIoError input_refusal_error(const std::filesystem::path& path,
                                     const InputFileRefusal& refusal) {
  return MolecularIoError::Io{path.string(), errors::io_error_from_refusal(refusal)};
}

std::expected<InputFile, MolecularIoError> open_input_path(const std::filesystem::path& path,
                                                           InputReading reading) {
  auto file = InputFile::open(path, reading);
  if (!file) return std::unexpected(input_refusal_error(path, file.error()));
  return std::move(*file);
}

std::optional<MolecularIoError> open_for_reading_failure(const std::filesystem::path& path,
                                                         InputReading reading) {
  auto file = open_input_path(path, reading);
  // The opened file serves as a probe and is destroyed on return.
  if (!file) return std::move(file.error());
  return std::nullopt;
}

std::expected<std::string, MolecularIoError> read_path_to_string(const std::filesystem::path& path) {
  auto file = open_input_path(path);
  if (!file) return std::unexpected(std::move(file.error()));
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    auto got = file->read(std::span<char>(buffer, sizeof buffer), InputWait::until_interrupt);
    if (!got) return os_failure(path, got.error());
    text.append(buffer, *got);
    // A short read counts as the end of the file, so the loop relies on `read` filling the buffer
    // until then. A text of exactly 65536 bytes takes a second read, which returns 0.
    if (*got < sizeof buffer) break;
  }
  // Checked on the joined text, because a multi-byte character may straddle two buffers.
  if (!is_valid_utf8(text)) {
    return std::unexpected(
        errors::molecular_io_error(path.string(), "stream did not contain valid UTF-8"));
  }
  return text;
}

std::expected<void, MolecularIoError> write_text_file(const std::filesystem::path& path,
                                                      std::string_view text) {
  if (auto written = write_whole_file(path, text); !written) {
    return std::unexpected(
        MolecularIoError::Io{path.string(), errors::io_error_from_write(written.error())});
  }
  return {};
}

}  // namespace tarvex::molfile
