/*
 * Joins four fixed directives into one policy string, naming the IPC and asset endpoints by both
 * scheme and origin.
 */
#include "app/security_policy.hpp"

#include <array>

#include "base/message.hpp"

namespace sorivane {
namespace {

std::string endpoint_sources(const ShellEndpoint& endpoint) {
  // The colon belongs to the scheme source; the space after it separates two independent sources.
  return format_message("{}: {}", endpoint.scheme, endpoint.http_origin);
}

}  // namespace

std::string content_security_policy() {
  const std::array<std::string, 4> directives{
      "default-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      "connect-src " + endpoint_sources(kIpcEndpoint),
      "img-src 'self' " + endpoint_sources(kAssetEndpoint),
  };
  std::string policy;
  for (const auto& directive : directives) {
    // Placed before each directive but the first, so the policy has no trailing separator.
    if (!policy.empty()) policy += "; ";
    policy += directive;
  }
  return policy;
}

}  // namespace sorivane
