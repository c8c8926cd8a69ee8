#pragma once
// The content security policy of every page. It names no script sources: the shell adds
// "script-src 'self'" with the page's script hashes when it sends a page.
#include <string>
#include <string_view>

namespace sorivane {

// An endpoint of the shell as the policy names it: by its custom scheme and by its http origin form.
struct ShellEndpoint {
  std::string_view scheme;       // "sorivane-ipc"
  std::string_view http_origin;  // "http://sorivane-ipc.localhost"
};

inline constexpr ShellEndpoint kIpcEndpoint{"sorivane-ipc", "http://sorivane-ipc.localhost"};
inline constexpr ShellEndpoint kAssetEndpoint{"sorivane-asset", "http://sorivane-asset.localhost"};

// "default-src 'self'; style-src 'self' 'unsafe-inline'; connect-src …; img-src 'self' …"
std::string content_security_policy();

}  // namespace sorivane
