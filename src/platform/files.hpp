#pragma once
// File services with the OS error of a failure kept, so callers can word it as the user should see it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "platform/os_error.hpp"

namespace sorivane {

template <class T>
using FileResult = std::expected<T, OsError>;

std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// The whole file, or nothing when it (or a folder on its way) does not exist. A path component that is a
// regular file is a failure, not "missing".
FileResult<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path);

// Where a bounded read failed: opening the file, or reading it once open.
struct FileReadFailure {
  enum class Stage { open, read };
  Stage stage;
  OsError error;
};

// As read_file_if_exists, but stops after `max_bytes`, so an oversized file is never read whole.
std::expected<std::optional<std::string>, FileReadFailure> read_file_prefix_if_exists(const std::filesystem::path& path,
                                                                                      std::size_t max_bytes);

// Creates the folder and its missing parents; an existing folder is fine.
FileResult<void> create_folders(const std::filesystem::path& path);

// Moves `from` over `to` in one step.
FileResult<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Opens an existing file (it must exist), flushes it to the device and closes it.
FileResult<void> flush_existing_file(const std::filesystem::path& path);

// Makes a rename inside the folder durable (Linux); nothing to do on Windows.
FileResult<void> flush_folder(const std::filesystem::path& path);

enum class LockedFileMode {
  // Created or emptied; the handle still lets the file be renamed while it is open.
  rewrite,
  // As rewrite, but on Windows other programs (an indexer, a scanner) may keep reading, writing or deleting
  // it meanwhile; for files that another lock already keeps a second copy of the program away from.
  rewrite_shared,
  // Created when missing, content kept; opened without sharing.
  lock_only,
};

// A file held exclusively for as long as the object lives; a second holder fails at once instead of waiting.
class LockedFile {
 public:
  static FileResult<LockedFile> open(const std::filesystem::path& path, LockedFileMode mode);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&& other) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  // The whole content of the file becomes `bytes`.
  FileResult<void> write_all(std::string_view bytes);
  // Flushes written data to the device.
  FileResult<void> flush();
  // Closes and reports a failed close; the destructor closes silently.
  FileResult<void> close();

 private:
  explicit LockedFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// True when opening a LockedFile failed only because another holder has it right now.
bool is_held_elsewhere(const OsError& error);

// As LockedFile::open, but a file another holder has is tried again until `patience` has passed, so two
// copies saving at once rarely refuse each other while a stuck holder still ends in a clear failure.
FileResult<LockedFile> open_locked_file_patiently(const std::filesystem::path& path, LockedFileMode mode, Clock& clock,
                                                  Clock::Duration patience);

// Tests only: the next LockedFile::close on this thread closes the file, then reports `error`.
void fail_next_locked_file_close(OsError error);

}  // namespace sorivane
