/*
 * Finds the roaming application data folder and appends the identifier to it, without creating
 * anything on disk.
 */
#include <windows.h>
// windows.h first: shlobj needs its types.
#include <knownfolders.h>
#include <shlobj.h>

#include "base/message.hpp"
#include "platform/app_data.hpp"
#include "platform/files.hpp"

namespace sorivane {

Result<std::filesystem::path> user_app_data_folder(std::string_view identifier) {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  if (FAILED(result)) {
    // The shell requires this release even after a failure; CoTaskMemFree accepts null.
    CoTaskMemFree(folder);
    return fail(format_message("無法取得使用者設定資料夾：{}", os_error_text(static_cast<std::int32_t>(result))));
  }
  // The path copies the text, so the shell's buffer can be freed next.
  std::filesystem::path path(folder);
  CoTaskMemFree(folder);
  return path / path_from_utf8(identifier);
}

}  // namespace sorivane
