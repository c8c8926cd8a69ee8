#pragma once
// Hands a URI, such as a system settings page, to the desktop's default handler for its scheme.
#include <string_view>

namespace sorivane {

class UriLauncher {
 public:
  virtual ~UriLauncher() = default;
  // False when no handler took the URI. Returns once the handler was asked; does not wait for it.
  virtual bool open(std::string_view uri) = 0;
};

// The operating system's launcher; lives for the whole process.
UriLauncher& system_uri_launcher();

}  // namespace sorivane
