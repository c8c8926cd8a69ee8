#pragma once
// The front end's files, compiled into the program as Brotli streams and decompressed on every request.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorivane {

// One file of the front end: its exact path ("/index.html") and its Brotli stream.
struct StoredAsset {
  std::string_view path;
  std::span<const unsigned char> stored;
};

// The script hashes of one page, as policy source expressions ("'sha256-…'").
struct PageScriptHashes {
  std::string_view page;
  std::vector<std::string> hashes;
};

class AssetStore {
 public:
  AssetStore(std::span<const StoredAsset> entries, std::vector<std::string> global_script_hashes,
             std::vector<PageScriptHashes> page_script_hashes);

  // The store of the front end built into this program.
  static AssetStore embedded();

  // The plain bytes of the entry whose path equals `path` exactly, decompressed now; nothing when no entry
  // has that path or its stream does not decode completely.
  std::optional<std::string> get(std::string_view path) const;

  // Every entry in table order.
  std::span<const StoredAsset> entries() const { return entries_; }

  // The global script hashes followed by the page's own.
  std::vector<std::string> script_hashes(std::string_view page) const;

 private:
  std::span<const StoredAsset> entries_;
  std::vector<std::string> global_script_hashes_;
  std::vector<PageScriptHashes> page_script_hashes_;
};

// Decodes a whole Brotli stream through 4,096-byte windows; nothing unless the stream ends exactly at the
// end of the input.
std::optional<std::string> brotli_decode(std::span<const unsigned char> stream);

}  // namespace sorivane
