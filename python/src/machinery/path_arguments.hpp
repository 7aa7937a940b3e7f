// File paths from Python, expanded for a leading home-directory marker
// before the library opens them.
#pragma once

#include "python/src/machinery/ref.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace tarvex::py {

// The image writers' own expansion: exactly "~", or "~/" followed by a
// remainder, becomes $HOME (joined with the remainder); every other path is
// used unchanged. Nothing with ValueError "cannot expand '~': HOME is not
// set" when a marker form meets an unset HOME.
std::optional<std::filesystem::path> expand_home(std::string_view path);

// Python's own os.path.expanduser applied to the path (the structure readers
// and writers). Nothing with Python's exception set.
std::optional<std::filesystem::path> expand_user_path(const std::filesystem::path& path);

}  // namespace tarvex::py
