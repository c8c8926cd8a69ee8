/*
 * Chooses the configuration folder from the environment, XDG_CONFIG_HOME before .config under
 * HOME, and only builds the path, without creating it or checking that it exists.
 */
#include <cstdlib>

#include "platform/app_data.hpp"
#include "platform/files.hpp"

namespace sorivane {
namespace {

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable comes back as null, which string_view's constructor must not be given.
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

Result<std::filesystem::path> user_app_data_folder(std::string_view identifier) {
  // Relative values are ignored, as the XDG base directory rules ask.
  const std::filesystem::path config = path_from_utf8(environment("XDG_CONFIG_HOME"));
  if (config.is_absolute()) return config / path_from_utf8(identifier);
  const std::filesystem::path home = path_from_utf8(environment("HOME"));
  if (home.is_absolute()) return home / ".config" / path_from_utf8(identifier);
  return fail("無法取得使用者設定資料夾：XDG_CONFIG_HOME 與 HOME 皆未設定");
}

}  // namespace sorivane
