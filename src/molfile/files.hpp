// Molecule files on disk: paths with a leading "~", whole-file reads and
// writes that put nothing on disk until the text is complete. Every reader
// opens its file through `open_input_path`, every writer through
// `write_text_file`: without waiting (see base/input_files.hpp and
// base/output_files.hpp).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/input_files.hpp"
#include "molfile/molecular_io_errors.hpp"

namespace tarvex::molfile {

// "~" alone, or "~/" and a rest, with "~" replaced by $HOME; every other
// path unchanged. An unset HOME is `Parameter` "path": "cannot expand '~':
// HOME is not set".
std::expected<std::filesystem::path, errors::MolecularIoError> expand_home_path(
    std::string_view path);

// The whole file as UTF-8 text; a file that cannot be read, or is not UTF-8,
// is `Io` with the path. A wait for the writer of a FIFO ends at a keyboard
// interrupt that the calling thread takes, as `Io` (EINTR).
std::expected<std::string, errors::MolecularIoError> read_path_to_string(
    const std::filesystem::path& path);

// The file open for reading, or `Io` with the path and the reason it cannot
// be read: the system's ("Is a directory" for a folder), or "not a regular
// file" for a socket or device, and for a FIFO read at offsets.
std::expected<InputFile, errors::MolecularIoError> open_input_path(
    const std::filesystem::path& path, InputReading reading = InputReading::sequential);

// What `open_input_path` refuses the path with, or nothing when it opens:
// for a reader that opens the path again, which a FIFO cannot serve.
std::optional<errors::MolecularIoError> open_for_reading_failure(
    const std::filesystem::path& path, InputReading reading);

// `Io` with the path and a refusal's reason.
errors::MolecularIoError input_refusal_error(const std::filesystem::path& path,
                                             const InputFileRefusal& refusal);

// Creates or truncates the file and writes `text` whole; every failure
// (opening, a write, closing) is `Io` with the path and the system's
// reason: "No such device or address" for a FIFO that nobody reads.
std::expected<void, errors::MolecularIoError> write_text_file(const std::filesystem::path& path,
                                                              std::string_view text);

}  // namespace tarvex::molfile
