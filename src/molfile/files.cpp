#include "molfile/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "errors/platform_errors.hpp"
#include "molfile/sdf.hpp"

namespace tarvex::molfile {

using errors::MolecularIoError;

std::expected<std::filesystem::path, MolecularIoError> expand_home_path(std::string_view path) {
  if (path != "~" && !path.starts_with("~/")) return std::filesystem::path(path);
  const char* home = std::getenv("HOME");
  if (home == nullptr) {
    return std::unexpected(
        MolecularIoError(MolecularIoError::Parameter{"path", "cannot expand '~': HOME is not set"}));
  }
  std::string expanded(home);
  expanded.append(path.substr(1));
  return std::filesystem::path(expanded);
}

namespace {

std::unexpected<MolecularIoError> os_failure(const std::filesystem::path& path, int code) {
  return std::unexpected(errors::molecular_io_error(path.string(), code));
}

}  // namespace

std::expected<std::string, MolecularIoError> read_path_to_string(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_failure(path, errno);
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return os_failure(path, code);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) {
    return std::unexpected(
        errors::molecular_io_error(path.string(), "stream did not contain valid UTF-8"));
  }
  return text;
}

std::optional<int> open_for_reading_failure(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info {};
  const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  ::close(fd);
  if (folder) return EISDIR;
  return std::nullopt;
}

std::expected<void, MolecularIoError> write_text_file(const std::filesystem::path& path,
                                                      std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return os_failure(path, errno);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t done = ::write(fd, text.data() + written, text.size() - written);
    if (done < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return os_failure(path, code);
    }
    written += static_cast<std::size_t>(done);
  }
  if (::close(fd) != 0) return os_failure(path, errno);
  return {};
}

}  // namespace tarvex::molfile
