/*
 * Checks how app URLs turn into asset paths and back, how a path's extension picks the content
 * type, and how script hashes enter the content security policy.
 */
#include "shell/asset_serving.hpp"

#include <gtest/gtest.h>

namespace sorivane {
namespace {

TEST(AssetServing, AssetPathDropsQueryAndFragmentAndRefusesOtherOrigins) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"sorivane://localhost/index.html", "/index.html"},
      {"sorivane://localhost/index.html?quick=1", "/index.html"},
      {"sorivane://localhost/assets/a.js#top", "/assets/a.js"},
      {"sorivane://localhost/?identify=2", "/"},
      {"sorivane://localhost.evil/index.html", std::nullopt},
      {"sorivane://localhost", std::nullopt},
      {"http://localhost/index.html", std::nullopt},
      {"SORIVANE://localhost/index.html", std::nullopt},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(asset_path_of(url), path) << url;
}

TEST(AssetServing, PageUrlsAreOnTheAppOrigin) {
  EXPECT_EQ(app_page_url("index.html?osd=1"), "sorivane://localhost/index.html?osd=1");
  // The leading slash is optional, and the result has just one either way.
  EXPECT_EQ(app_page_url("/index.html"), "sorivane://localhost/index.html");
  EXPECT_TRUE(is_app_url(app_page_url("index.html")));
}

TEST(AssetServing, ContentTypeFollowsTheExtension) {
  // The extension is matched without regard to case and only in the last path segment: the dot in
  // /assets.d/readme belongs to a folder.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-BTlBuwyu.js", "text/javascript; charset=utf-8"},
      {"/assets/index-0hebpWKj.css", "text/css; charset=utf-8"},
      {"/assets/sorivane-mark-DdUOHGy4.svg", "image/svg+xml"},
      {"/assets/ICON.PNG", "image/png"},
      {"/assets.d/readme", "application/octet-stream"},
      {"/", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(AssetServing, ScriptHashesBecomeTheScriptSources) {
  EXPECT_EQ(policy_with_script_hashes("default-src 'self'", {"'sha256-abc='"}),
            "default-src 'self'; script-src 'self' 'sha256-abc='");
  // Without hashes the script-src directive is still added, with 'self' alone.
  EXPECT_EQ(policy_with_script_hashes("default-src 'self'", {}), "default-src 'self'; script-src 'self'");
}

}  // namespace
}  // namespace sorivane
