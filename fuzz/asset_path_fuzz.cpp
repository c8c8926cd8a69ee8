// The URL of a request to the application scheme, as the web view hands it over: its asset path, the
// embedded file, its content type and its page's script hashes.
#include <string_view>

#include "app/asset_store.hpp"
#include "shell/asset_serving.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorivane;
  static const AssetStore store = AssetStore::embedded();
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const auto path = asset_path_of(url);
  if (!path) return 0;
  (void)store.get(*path);
  (void)mime_type_for(*path);
  (void)store.script_hashes(*path);
  return 0;
}
