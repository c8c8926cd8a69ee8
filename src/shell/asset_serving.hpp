#pragma once
// How the application origin is served: its URLs, the asset path of a request, the content type by file
// extension and the security policy sent with each response.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorivane {

inline constexpr std::string_view kAppScheme = "sorivane";
inline constexpr std::string_view kAppOrigin = "sorivane://localhost";

// "index.html?quick=1" -> "sorivane://localhost/index.html?quick=1".
std::string app_page_url(std::string_view page);

// True only for URLs of the application origin itself.
bool is_app_url(std::string_view url);

// The asset path of an application URL, query and fragment stripped: "/index.html"; nothing for a URL
// of another origin.
std::optional<std::string> asset_path_of(std::string_view url);

// "text/html; charset=utf-8" and so on; unknown extensions are served as opaque bytes.
std::string_view mime_type_for(std::string_view path);

// The policy with the page's script hashes added as the script sources.
std::string policy_with_script_hashes(std::string_view policy, const std::vector<std::string>& script_hashes);

}  // namespace sorivane
