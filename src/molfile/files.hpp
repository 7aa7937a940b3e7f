// Molecule files on disk: paths with a leading "~", whole-file reads and
// writes that put nothing on disk until the text is complete.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "molfile/molecular_io_errors.hpp"

namespace tarvex::molfile {

// "~" alone, or "~/" and a rest, with "~" replaced by $HOME; every other
// path unchanged. An unset HOME is `Parameter` "path": "cannot expand '~':
// HOME is not set".
std::expected<std::filesystem::path, errors::MolecularIoError> expand_home_path(
    std::string_view path);

// The whole file as UTF-8 text; a file that cannot be read, or is not UTF-8,
// is `Io` with the path.
std::expected<std::string, errors::MolecularIoError> read_path_to_string(
    const std::filesystem::path& path);

// The system's reason why the file cannot be opened for reading (a folder
// counts as EISDIR), or nothing when it can.
std::optional<int> open_for_reading_failure(const std::filesystem::path& path);

// Creates or truncates the file and writes `text` whole; every failure
// (opening, a short write, closing) is `Io` with the path and the system's
// reason.
std::expected<void, errors::MolecularIoError> write_text_file(const std::filesystem::path& path,
                                                              std::string_view text);

}  // namespace tarvex::molfile
