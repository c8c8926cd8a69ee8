/*
 * Finds a front-end file by path and decompresses its Brotli stream into a new string on each
 * call. A missing path and a stream that fails to decode give the caller the same empty result.
 * The store keeps only a view of the entry table, which must outlive it, but owns its script
 * hashes.
 */
#include "app/asset_store.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace sorivane {
namespace {

constexpr std::size_t kWindowSize = 4096;

// Lets unique_ptr release the decoder on every return path of brotli_decode.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::string> brotli_decode(std::span<const unsigned char> stream) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string plain;
  plain.reserve(stream.size());
  std::array<std::uint8_t, kWindowSize> window{};
  std::size_t consumed = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
    // A stream that still wants input when the input is used up is truncated, not finished.
    if (consumed == stream.size()) return std::nullopt;
    // A 10,000-byte stream is fed as chunks of 4,096, 4,096 and 1,808 bytes.
    const std::size_t chunk = std::min(kWindowSize, stream.size() - consumed);
    const std::uint8_t* next_in = stream.data() + consumed;
    std::size_t available_in = chunk;
    // One chunk can expand to many windows: the output window is reused each round, while next_in
    // and available_in carry on where the decoder stopped.
    do {
      std::uint8_t* next_out = window.data();
      std::size_t available_out = window.size();
      result =
          BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
      plain.append(reinterpret_cast<const char*>(window.data()), window.size() - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // If the stream ends inside the chunk, available_in holds the unread bytes, so consumed stays
    // below the input size and the final check rejects the input.
    consumed += chunk - available_in;
  }
  // Bytes after the end of the stream mean it is not the stream that was stored.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || consumed != stream.size()) return std::nullopt;
  return plain;
}

AssetStore::AssetStore(std::span<const StoredAsset> entries, std::vector<std::string> global_script_hashes,
                       std::vector<PageScriptHashes> page_script_hashes)
    : entries_(entries),
      global_script_hashes_(std::move(global_script_hashes)),
      page_script_hashes_(std::move(page_script_hashes)) {}

std::optional<std::string> AssetStore::get(std::string_view path) const {
  // A linear search, so the first entry wins if a path occurs twice.
  const auto entry = std::ranges::find(entries_, path, &StoredAsset::path);
  if (entry == entries_.end()) return std::nullopt;
  return brotli_decode(entry->stored);
}

// A page without an entry of its own still gets the global hashes.
std::vector<std::string> AssetStore::script_hashes(std::string_view page) const {
  std::vector<std::string> hashes = global_script_hashes_;
  const auto own = std::ranges::find(page_script_hashes_, page, &PageScriptHashes::page);
  if (own != page_script_hashes_.end()) hashes.insert(hashes.end(), own->hashes.begin(), own->hashes.end());
  return hashes;
}

}  // namespace sorivane
