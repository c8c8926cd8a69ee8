/*
 * Implements file reading, folder creation, replacement, flushing and the move-only LockedFile on
 * Win32 handles. Failures travel as OsError values holding the GetLastError code, while a missing
 * file counts as an empty optional when reading. LockedFile keeps its handle as an integer, with
 * kClosed marking an object that owns nothing. Its mode decides at opening what other handles may
 * do and whether old content survives.
 */
#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/files.hpp"
#include "platform/locked_file_faults.hpp"

namespace sorivane {
namespace {

const std::intptr_t kClosed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

// Must run directly after the failed call, since a later Win32 call may overwrite the thread's
// error code.
std::unexpected<OsError> last_error() { return std::unexpected(OsError{static_cast<std::int32_t>(GetLastError())}); }

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A missing parent folder counts as a missing file too.
bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

}  // namespace

// Returns at most max_bytes from the start of the file. An empty file gives an empty string,
// unlike a missing one, which gives an empty optional; with max_bytes 0 the file is still opened,
// so open errors are reported.
std::expected<std::optional<std::string>, FileReadFailure> read_file_prefix_if_exists(const std::filesystem::path& path,
                                                                                      std::size_t max_bytes) {
  using Stage = FileReadFailure::Stage;
  // Sharing everything lets others write, rename or delete the file while it is being read.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (is_missing(code)) return std::optional<std::string>();
    return std::unexpected(FileReadFailure{Stage::open, OsError{static_cast<std::int32_t>(code)}});
  }
  // Closes the handle on each way out below, including an exception from the growing string.
  struct Closer {
    HANDLE file;
    ~Closer() { CloseHandle(file); }
  } closer{file};
  std::string content;
  char buffer[65536];
  while (content.size() < max_bytes) {
    // Caps the last read at the limit: for max_bytes 100000 the requests are at most 65536 and
    // then, after a full read, 34464.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, max_bytes - content.size()));
    DWORD n = 0;
    if (!ReadFile(file, buffer, wanted, &n, nullptr)) {
      const DWORD code = GetLastError();
      return std::unexpected(FileReadFailure{Stage::read, OsError{static_cast<std::int32_t>(code)}});
    }
    // A successful read of zero bytes marks the end of the file.
    if (n == 0) break;
    content.append(buffer, n);
  }
  return std::optional<std::string>(std::move(content));
}

// Tries the deepest folder first and climbs only when its parent is missing. For a\b\c with only a
// present, c fails, the recursion creates a\b, and c is tried again.
FileResult<void> create_folders(const std::filesystem::path& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS) {
    // The name may belong to a plain file, which is a failure; only a directory counts as done.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return std::unexpected(OsError{static_cast<std::int32_t>(code)});
  }
  const std::filesystem::path parent = path.parent_path();
  // The last two tests end the recursion at a root or at the start of a relative path.
  if (code != ERROR_PATH_NOT_FOUND || parent.empty() || parent == path) {
    return std::unexpected(OsError{static_cast<std::int32_t>(code)});
  }
  if (auto made = create_folders(parent); !made) return made;
  if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return last_error();
  return {};
}

FileResult<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  // MOVEFILE_COPY_ALLOWED is not given, so a move to another volume fails instead of becoming a
  // copy.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return last_error();
  return {};
}

FileResult<void> flush_existing_file(const std::filesystem::path& path) {
  // FlushFileBuffers needs write access, although nothing is written here.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  if (!FlushFileBuffers(file)) {
    // Taken before CloseHandle, which could replace the error code.
    const auto error = last_error();
    CloseHandle(file);
    return error;
  }
  if (!CloseHandle(file)) return last_error();
  return {};
}

// Does nothing and reports success for any path, so the result says nothing about the folder.
FileResult<void> flush_folder(const std::filesystem::path&) { return {}; }

namespace {

struct OpenWay {
  DWORD share;
  DWORD disposition;
};

// A rewritten file still allows the rename that replaces its target; a lock file shares nothing.
OpenWay open_way(LockedFileMode mode) {
  switch (mode) {
    case LockedFileMode::rewrite:
      return {FILE_SHARE_DELETE, CREATE_ALWAYS};
    case LockedFileMode::rewrite_shared:
      return {FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, CREATE_ALWAYS};
    case LockedFileMode::lock_only:
      break;
  }
  // OPEN_ALWAYS keeps the content of an existing lock file, and share mode 0 makes a second open
  // fail while this handle lives.
  return {0, OPEN_ALWAYS};
}

}  // namespace

FileResult<LockedFile> LockedFile::open(const std::filesystem::path& path, LockedFileMode mode) {
  const auto [share, disposition] = open_way(mode);
  // DELETE access allows renaming or deleting through this handle; it also means other openers
  // must share deletion.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, share, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error();
  return LockedFile(reinterpret_cast<std::intptr_t>(file));
}

// The source is left at kClosed, so just one object closes the handle.
LockedFile::LockedFile(LockedFile&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kClosed) CloseHandle(as_handle(handle_));
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

LockedFile::~LockedFile() {
  if (handle_ != kClosed) CloseHandle(as_handle(handle_));
}

// Replaces the whole content: the file is cut to zero length before the first write, so a later
// failure leaves it empty or partly written.
FileResult<void> LockedFile::write_all(std::string_view bytes) {
  HANDLE file = as_handle(handle_);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return last_error();
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB; 2.5 GiB
    // takes at least three writes.
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return last_error();
    bytes.remove_prefix(written);
  }
  return {};
}

FileResult<void> LockedFile::flush() {
  if (!FlushFileBuffers(as_handle(handle_))) return last_error();
  return {};
}

FileResult<void> LockedFile::close() {
  // Cleared before closing, so neither a second close nor the destructor touches the handle again,
  // even when CloseHandle fails.
  const std::intptr_t handle = std::exchange(handle_, kClosed);
  if (handle == kClosed) return {};
  if (!CloseHandle(as_handle(handle))) return last_error();
  // Asked only after the real close succeeded, so an injected failure does not leak the handle.
  if (auto injected = take_injected_close_failure()) return std::unexpected(*injected);
  return {};
}

bool is_held_elsewhere(const OsError& error) {
  return error.code == ERROR_SHARING_VIOLATION || error.code == ERROR_LOCK_VIOLATION;
}

}  // namespace sorivane
