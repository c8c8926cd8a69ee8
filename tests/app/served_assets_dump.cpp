// Writes what the shell serves for the application origin into a folder: every asset as the store gives
// it, and policy.txt with the policy sent with "/index.html". The page tests serve from it.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/asset_store.hpp"
#include "app/security_policy.hpp"
#include "shell/asset_serving.hpp"

namespace fs = std::filesystem;

namespace {

bool write_file(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: served_assets_dump <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  const auto store = sorivane::AssetStore::embedded();
  for (const auto& entry : store.entries()) {
    const auto bytes = store.get(entry.path);
    if (!bytes || !write_file(folder / entry.path.substr(1), *bytes)) {
      std::cerr << "served_assets_dump: cannot write " << entry.path << "\n";
      return 1;
    }
  }
  const auto policy =
      sorivane::policy_with_script_hashes(sorivane::content_security_policy(), store.script_hashes("/index.html"));
  return write_file(folder / "policy.txt", policy) ? 0 : 1;
}
