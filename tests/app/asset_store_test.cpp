/*
 * Compresses generated texts in memory, builds a store over the streams and checks that a lookup
 * gives back the original bytes. The fixture owns the texts and the compressed buffers, and the
 * store's entries only view those buffers, so the members must stay alive and in their declared
 * order. The decoder tests call the decoding function without a store and feed it streams that are
 * cut, overwritten or extended.
 */
#include "app/asset_store.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace sorivane {
namespace {

std::vector<unsigned char> brotli(const std::string& plain) {
  std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  // Goes in as the buffer's capacity and comes back as the number of bytes written, which the
  // resize below then applies.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// Text that compresses poorly, so both the stored and the plain bytes span several 4,096-byte windows.
std::string noisy_text(std::size_t size) {
  // The fixed seed gives the same text on every run, so the stream lengths and the places where it
  // is cut are repeatable.
  std::mt19937 random(7);
  std::string text(size, '\0');
  for (auto& c : text) c = static_cast<char>('a' + random() % 26);
  return text;
}

class AssetStoreTest : public testing::Test {
 protected:
  const std::string page = "<!doctype html><main id=app></main>";
  const std::string big = noisy_text(20'000);
  const std::vector<unsigned char> page_stream = brotli(page);
  const std::vector<unsigned char> big_stream = brotli(big);
  // Members are initialised in declaration order: the streams must exist before the entries view
  // them, and the entries before the store.
  const std::vector<StoredAsset> entries{{"/index.html", page_stream}, {"/assets/big-x.js", big_stream}};
  const AssetStore store{entries, {"'sha256-global'"}, {{"/index.html", {}}, {"/other.html", {"'sha256-own'"}}}};
};

TEST_F(AssetStoreTest, LooksUpExactPathsOnly) {
  EXPECT_EQ(store.get("/index.html"), page);
  EXPECT_EQ(store.get("/assets/big-x.js"), big);
  // No path is normalised: a missing slash, other case, a query or a trailing slash misses, and
  // "/" does not stand for the index page.
  for (const auto path : {"index.html", "/INDEX.HTML", "/index.html?quick=1", "/index.html/", "", "/"})
    EXPECT_EQ(store.get(path), std::nullopt) << path;
}

TEST_F(AssetStoreTest, EveryRequestDecodesAgain) {
  EXPECT_EQ(store.get("/assets/big-x.js"), store.get("/assets/big-x.js"));
}

TEST_F(AssetStoreTest, ListsEntriesInTableOrder) {
  ASSERT_EQ(store.entries().size(), 2u);
  EXPECT_EQ(store.entries()[0].path, "/index.html");
  // Comparing addresses shows that the entry views the caller's buffer and holds no copy.
  EXPECT_EQ(store.entries()[1].stored.data(), big_stream.data());
}

TEST_F(AssetStoreTest, ScriptHashesAreTheGlobalListThenThePagesOwn) {
  const std::vector<std::string> global{"'sha256-global'"};
  EXPECT_EQ(store.script_hashes("/index.html"), global);
  // A page without a list of its own, or not listed at all, still gets the global hashes.
  EXPECT_EQ(store.script_hashes("/not-in-table"), global);
  EXPECT_EQ(store.script_hashes("/other.html"), (std::vector<std::string>{"'sha256-global'", "'sha256-own'"}));
}

TEST(BrotliDecode, GivesNothingUnlessTheWholeStreamDecodes) {
  const std::string plain = noisy_text(10'000);
  const auto stream = brotli(plain);
  // Keeps the cut at 4,096 bytes a real cut. Random letters carry about 4.7 bits each, so 10,000
  // of them need nearly 5,900 bytes.
  ASSERT_GT(stream.size(), 4096u);
  ASSERT_EQ(brotli_decode(stream), plain);

  auto truncated = stream;
  truncated.resize(stream.size() - 1);
  auto cut_at_window = stream;
  cut_at_window.resize(4096);
  // Brotli has no checksum: only damage that breaks the stream's structure can be caught. Wiping the second
  // half fails after the first windows have already produced output, which must be thrown away.
  auto damaged = stream;
  std::fill(damaged.begin() + static_cast<long>(stream.size() / 2), damaged.end(), 0xff);
  auto trailing = stream;
  // One byte after a complete stream is enough to refuse it.
  trailing.push_back(0);
  const std::vector<unsigned char> garbage(100, 0xff);
  for (const auto& broken : {truncated, cut_at_window, damaged, trailing, garbage, std::vector<unsigned char>{}})
    EXPECT_EQ(brotli_decode(broken), std::nullopt) << broken.size() << " bytes";
}

// An empty text still compresses to a stream of at least one byte and decodes to an empty string.
// An input of no bytes, in the test above, gives nullopt instead.
TEST(BrotliDecode, HandlesAnEmptyFile) { EXPECT_EQ(brotli_decode(brotli("")), ""); }

}  // namespace
}  // namespace sorivane
