/*
 * Converts between UTF-8 strings and filesystem paths, and reads whole files through the prefix
 * reader.
 */
#include "platform/files.hpp"

namespace sorivane {

std::filesystem::path path_from_utf8(std::string_view text) {
  // The char8_t type makes the path decode the bytes as UTF-8; plain char would mean the Windows
  // code page.
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

FileResult<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& path) {
  auto content = read_file_prefix_if_exists(path, std::string().max_size());
  // Keeps the OS error but drops the stage at which reading failed.
  if (!content) return std::unexpected(content.error().error);
  return std::move(*content);
}

}  // namespace sorivane
