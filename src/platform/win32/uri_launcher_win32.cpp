#include <windows.h>
// windows.h first: shellapi needs its types.
#include <shellapi.h>

#include <cstdint>
#include <string>

#include "base/text.hpp"
#include "platform/uri_launcher.hpp"

namespace sorivane {
namespace {

// ShellExecuteW reports success with a value above 32.
constexpr std::intptr_t kShellExecuteFailedMax = 32;

class ShellUriLauncher final : public UriLauncher {
 public:
  bool open(std::string_view uri) override {
    const std::u16string wide = utf8_to_utf16(uri);
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                                           nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<std::intptr_t>(result) > kShellExecuteFailedMax;
  }
};

}  // namespace

UriLauncher& system_uri_launcher() {
  static ShellUriLauncher launcher;
  return launcher;
}

}  // namespace sorivane
