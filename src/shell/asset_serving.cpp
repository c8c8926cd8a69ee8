/*
 * Handles URLs of the application origin as plain text, by prefix and search, without a URL
 * parser. A request URL goes through asset_path_of, and the resulting path can go to mime_type_for
 * to find its content type.
 */
#include "shell/asset_serving.hpp"

#include <array>
#include <utility>

#include "base/text.hpp"

namespace sorivane {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kMimeTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain; charset=utf-8"},
}};

constexpr std::string_view kOpaqueBytes = "application/octet-stream";

std::string app_prefix() { return std::string(kAppOrigin) + "/"; }

}  // namespace

std::string app_page_url(std::string_view page) {
  while (page.starts_with('/')) page.remove_prefix(1);
  return app_prefix() + std::string(page);
}

bool is_app_url(std::string_view url) { return url.starts_with(app_prefix()); }

std::optional<std::string> asset_path_of(std::string_view url) {
  if (!is_app_url(url)) return std::nullopt;
  // Cuts before the slash, so the path keeps it.
  std::string_view path = url.substr(kAppOrigin.size());
  path = path.substr(0, path.find_first_of("?#"));
  return std::string(path);
}

std::string_view mime_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searched in the last segment only: "/v1.2/readme" has no extension.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return kOpaqueBytes;
  const std::string extension = ascii_lower(name.substr(dot));
  for (const auto& [known, type] : kMimeTypes)
    if (known == extension) return type;
  return kOpaqueBytes;
}

std::string policy_with_script_hashes(std::string_view policy, const std::vector<std::string>& script_hashes) {
  std::string result(policy);
  // The policy must not hold a script-src yet, since browsers ignore a repeated directive. Hashes
  // go in as given, so each brings its own quotes.
  result += "; script-src 'self'";
  for (const auto& hash : script_hashes) result += " " + hash;
  return result;
}

}  // namespace sorivane
