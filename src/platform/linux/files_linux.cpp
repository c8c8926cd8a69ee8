#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/files.hpp"
#include "platform/locked_file_faults.hpp"

namespace sorivane {
namespace {

constexpr std::intptr_t kClosed = -1;

std::unexpected<OsError> last_error() { return std::unexpected(OsError{errno}); }

}  // namespace

std::expected<std::optional<std::string>, FileReadFailure> read_file_prefix_if_exists(const std::filesystem::path& path,
                                                                                      std::size_t max_bytes) {
  using Stage = FileReadFailure::Stage;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(FileReadFailure{Stage::open, OsError{errno}});
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::string content;
  char buffer[65536];
  while (content.size() < max_bytes) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, max_bytes - content.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileReadFailure{Stage::read, OsError{errno}});
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(content));
}

// Each component is made with mkdir, so a failure carries the system's own answer for the call that failed:
// a component that is a file makes the next mkdir fail with ENOTDIR, the folder itself being a file EEXIST.
FileResult<void> create_folders(const std::filesystem::path& path) {
  std::filesystem::path prefix;
  bool existed = false;
  for (const std::filesystem::path& component : path) {
    prefix /= component;
    existed = ::mkdir(prefix.c_str(), 0777) != 0;
    if (existed && errno != EEXIST) return last_error();
  }
  struct stat folder {};
  if (existed && (::stat(path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))) {
    return std::unexpected(OsError{EEXIST});
  }
  return {};
}

FileResult<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return {};
}

namespace {

// Opens the path with the flags, flushes it to the device and closes it, reporting the first failure.
FileResult<void> open_and_sync(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return last_error();
  if (::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    return std::unexpected(OsError{code});
  }
  if (::close(fd) != 0) return last_error();
  return {};
}

// True when the open file is still the one the path names: a holder may have renamed it away between our
// open and our lock.
bool still_at_path(int fd, const std::filesystem::path& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

FileResult<void> flush_existing_file(const std::filesystem::path& path) { return open_and_sync(path, O_RDWR); }

FileResult<void> flush_folder(const std::filesystem::path& path) { return open_and_sync(path, O_RDONLY | O_DIRECTORY); }

// Sharing is a Windows notion: here every mode takes the same advisory lock.
FileResult<LockedFile> LockedFile::open(const std::filesystem::path& path, LockedFileMode) {
  for (;;) {
    // Truncate only once the lock is ours, so a second writer never empties the first one's file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return last_error();
    LockedFile file(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return last_error();
    if (still_at_path(fd, path)) return file;
  }
}

LockedFile::LockedFile(LockedFile&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kClosed) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

LockedFile::~LockedFile() {
  if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

FileResult<void> LockedFile::write_all(std::string_view bytes) {
  const int fd = static_cast<int>(handle_);
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return last_error();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

FileResult<void> LockedFile::flush() {
  if (::fsync(static_cast<int>(handle_)) != 0) return last_error();
  return {};
}

FileResult<void> LockedFile::close() {
  const int fd = static_cast<int>(std::exchange(handle_, kClosed));
  if (fd == kClosed) return {};
  if (::close(fd) != 0) return last_error();
  if (auto injected = take_injected_close_failure()) return std::unexpected(*injected);
  return {};
}

bool is_held_elsewhere(const OsError& error) { return error.code == EWOULDBLOCK; }

}  // namespace sorivane
