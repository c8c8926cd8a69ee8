// Stands in for the Windows shell: the URI goes to the default handler GIO knows for its scheme, which a
// desktop without one does not have.
#include <gio/gio.h>

#include <string>

#include "platform/uri_launcher.hpp"

namespace sorivane {
namespace {

class GioUriLauncher final : public UriLauncher {
 public:
  bool open(std::string_view uri) override {
    const std::string text(uri);
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return launched == TRUE;
  }
};

}  // namespace

UriLauncher& system_uri_launcher() {
  static GioUriLauncher launcher;
  return launcher;
}

}  // namespace sorivane
