/*
 * Keeps the saved colour originals on disk beside the settings file, and opens the lock file that
 * guards work on them. Loading reads a bounded prefix, parses it and checks the limits before
 * handing out a map. Saving checks the same limits first, then writes a temporary file and renames
 * it over the real one. Nothing here takes the lock by itself: the caller obtains the handle and
 * holds it around its loads and writes.
 */
#include "controller/color_originals_file.hpp"

#include "base/json_text.hpp"
#include "base/message.hpp"
#include "settings/json_reader.hpp"
#include "settings/settings_file.hpp"
#include "settings/settings_json.hpp"
#include "settings/validation.hpp"

namespace sorivane {
namespace {

namespace fs = std::filesystem;

// The braces in these texts are filled by format_message with the underlying error.
constexpr const char* kLockFailedText = "無法鎖定原始色溫備份；另一個 Sorivane 可能正在處理色溫，請稍後重試：{}";
constexpr const char* kOpenFailedText = "無法讀取原始色溫備份：{}";
constexpr const char* kReadFailedText = "無法讀取色溫備份：{}";
constexpr const char* kTooLargeText = "原始色溫備份過大，請先備份並修復 color-originals.json";
constexpr const char* kBadFormatText = "原始色溫備份格式無效，請先備份並修復 color-originals.json";
constexpr const char* kBadContentText = "原始色溫備份內容無效，請先備份並修復 color-originals.json";
constexpr const char* kNoPathText = "無法取得原始色溫備份路徑";
constexpr const char* kSaveFailedText = "無法保存原始色溫，未完成操作：{}";
constexpr const char* kRefusedContentText = "原始色溫備份內容無效，未寫入";
constexpr const char* kNoFolderText = "色溫備份路徑無效";
constexpr const char* kNoLockFolderText = "備份路徑無效";

std::unexpected<std::string> os_failure(const OsError& error) { return fail(error.text()); }

// Checks only that the bytes are JSON of the right shape; the limits on the content are left to
// load_color_originals, which reports them with a different text.
Result<BaselineMap> parse_originals(std::string_view bytes) {
  auto document = parse_json_document(bytes);
  if (!document) return fail(kBadFormatText);
  auto originals = deserialize_baseline_map(*document);
  if (!originals) return fail(kBadFormatText);
  return originals;
}

Status write_and_flush(const fs::path& path, std::string_view bytes) {
  // The lock file keeps other copies of the program out; other programs may look at the file meanwhile.
  auto file = LockedFile::open(path, LockedFileMode::rewrite_shared);
  if (!file) return os_failure(file.error());
  // The flush runs only after a complete write, but the close runs either way. A write or flush
  // error is reported ahead of a close error, and a failed close alone still fails the save, so
  // the rename does not happen.
  auto written = file->write_all(bytes);
  if (written) written = file->flush();
  auto closed = file->close();
  if (!written) return os_failure(written.error());
  if (!closed) return os_failure(closed.error());
  return {};
}

// After the rename: flush the file as it now stands, and the folder entry that points to it.
Status flush_renamed(const fs::path& path) {
  // The contents go first, then the folder. A failure here is reported although the new file is
  // already in place.
  if (auto flushed = flush_existing_file(path); !flushed) return os_failure(flushed.error());
  if (auto folder = flush_folder(path.parent_path()); !folder) return os_failure(folder.error());
  return {};
}

// Up to the replace step the existing originals file is untouched, so a failure before it leaves
// the previous map readable.
Status write_originals_file(const fs::path& settings_path, const BaselineMap& originals) {
  // Refusing before any disk work keeps out a map that the next load would reject.
  if (!validate_color_baselines(originals)) return fail(kRefusedContentText);
  const fs::path path = color_originals_path(settings_path);
  const fs::path folder = path.parent_path();
  // A settings path that is a bare file name has an empty parent and is refused here.
  if (folder.empty()) return fail(kNoFolderText);
  if (auto made = create_folders(folder); !made) return os_failure(made.error());
  const fs::path temporary = settings_temp_path(path);
  if (auto written = write_and_flush(temporary, dump_pretty(baseline_map_to_json(originals))); !written) {
    return written;
  }
  if (auto replaced = replace_file(temporary, path); !replaced) return os_failure(replaced.error());
  return flush_renamed(path);
}

}  // namespace

// Changes a copy of the path: "data/profiles.json" gives "data/color-originals.json".
fs::path color_originals_path(const fs::path& settings_path) {
  return fs::path(settings_path).replace_filename("color-originals.json");
}

fs::path color_originals_lock_path(const fs::path& settings_path) {
  return fs::path(settings_path).replace_filename("color-originals.lock");
}

Result<std::optional<LockedFile>> lock_color_originals_file(const std::optional<fs::path>& settings_path) {
  if (!settings_path) return std::optional<LockedFile>();
  const fs::path path = color_originals_lock_path(*settings_path);
  const fs::path folder = path.parent_path();
  if (folder.empty()) return fail(kNoLockFolderText);
  // The lock may be wanted before anything was ever saved, so its folder is created first.
  if (auto made = create_folders(folder); !made) return os_failure(made.error());
  auto lock = LockedFile::open(path, LockedFileMode::lock_only);
  if (!lock) return fail(format_message(kLockFailedText, lock.error().text()));
  // Ownership of the open file moves to the caller; the lock lasts as long as that handle.
  return std::optional<LockedFile>(std::move(*lock));
}

Result<std::optional<BaselineMap>> load_color_originals(const fs::path& settings_path) {
  // One byte past the limit is enough to tell an oversized file without reading it whole.
  auto bytes = read_file_prefix_if_exists(color_originals_path(settings_path), kMaxColorOriginalsBytes + 1);
  if (!bytes) {
    const bool opening = bytes.error().stage == FileReadFailure::Stage::open;
    return fail(format_message(opening ? kOpenFailedText : kReadFailedText, bytes.error().error.text()));
  }
  // A missing file is a success without a map, which callers can tell from a file holding an empty
  // map.
  if (!*bytes) return std::optional<BaselineMap>();
  // Exactly 1,048,576 bytes is accepted; the one extra byte requested above shows up as 1,048,577
  // and is refused.
  if ((*bytes)->size() > kMaxColorOriginalsBytes) return fail(kTooLargeText);
  auto originals = parse_originals(**bytes);
  if (!originals) return fail(std::move(originals.error()));
  if (!validate_color_baselines(*originals)) return fail(kBadContentText);
  return std::optional<BaselineMap>(std::move(*originals));
}

// A missing settings path is an error here, whereas lock_color_originals_file accepts it. Failures
// from the steps below are wrapped in one text saying that the save did not complete.
Status write_color_originals(const std::optional<fs::path>& settings_path, const BaselineMap& originals) {
  if (!settings_path) return fail(kNoPathText);
  if (auto written = write_originals_file(*settings_path, originals); !written) {
    return fail(format_message(kSaveFailedText, written.error()));
  }
  return {};
}

}  // namespace sorivane
