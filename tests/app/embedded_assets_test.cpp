// The table compiled into the program against the front end's build output it was packed from.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/asset_store.hpp"

namespace sorivane {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  // Binary mode keeps line endings as they are on disk. A file that cannot be opened reads as an
  // empty string, which then fails the comparison.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha256_token(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  // The 32 digest bytes become 44 base64 characters, and EVP_EncodeBlock adds a terminating NUL,
  // so 45 of the 64 bytes are used. The returned length leaves the NUL out.
  unsigned char base64[64];
  const int length = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), length) + "'";
}

// The first match in table order wins; the result is empty when no entry has the extension.
std::string path_with_extension(const AssetStore& store, std::string_view extension) {
  for (const auto& entry : store.entries())
    if (entry.path.ends_with(extension)) return std::string(entry.path);
  return {};
}

TEST(EmbeddedAssets, HoldsTheFourBuiltFilesInOrder) {
  const auto store = AssetStore::embedded();
  ASSERT_EQ(store.entries().size(), 4u);
  // The script and the style sheet share a prefix, so only the extension tells the third entry
  // from the fourth.
  const std::string_view patterns[] = {"/assets/sorivane-mark-", "/index.html", "/assets/index-", "/assets/index-"};
  const std::string_view extensions[] = {".svg", ".html", ".js", ".css"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(store.entries()[i].path.starts_with(patterns[i])) << store.entries()[i].path;
    EXPECT_TRUE(store.entries()[i].path.ends_with(extensions[i])) << store.entries()[i].path;
  }
}

TEST(EmbeddedAssets, GivesExactlyTheBytesOfTheBuildOutput) {
  const auto store = AssetStore::embedded();
  std::set<std::string> dist_paths;
  for (const auto& item : fs::recursive_directory_iterator(SORIVANE_FRONTEND_DIST))
    if (item.is_regular_file())
      dist_paths.insert("/" + fs::relative(item.path(), SORIVANE_FRONTEND_DIST).generic_string());
  std::set<std::string> stored_paths;
  for (const auto& entry : store.entries()) {
    stored_paths.insert(std::string(entry.path));
    const auto plain = store.get(entry.path);
    ASSERT_TRUE(plain) << entry.path;
    // Holds for each entry, so a file that compression does not shrink would fail here.
    EXPECT_LT(entry.stored.size(), plain->size()) << entry.path;
    // The leading slash must go: joining a folder with a rooted path would drop the folder.
    EXPECT_EQ(plain, read_file(fs::path(SORIVANE_FRONTEND_DIST) / entry.path.substr(1))) << entry.path;
  }
  // Comparing whole sets catches both a built file that was not packed and a packed one that is no
  // longer built.
  EXPECT_EQ(stored_paths, dist_paths);
}

TEST(EmbeddedAssets, ScriptHashIsTheModulesDigest) {
  const auto store = AssetStore::embedded();
  const auto module = store.get(path_with_extension(store, ".js"));
  ASSERT_TRUE(module);
  const auto hashes = store.script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0], sha256_token(*module));
  // Eight characters for the opening quote and "sha256-", 44 of base64 and the closing quote make
  // 53.
  EXPECT_EQ(hashes[0].size(), 53u);
  // An unknown page gets the same list, so the module's hash is in the global list and not tied to
  // the index page.
  EXPECT_EQ(store.script_hashes("/nowhere"), hashes);
}

TEST(EmbeddedAssets, PageAndModuleReferToTheStoredPaths) {
  const auto store = AssetStore::embedded();
  // A missing asset becomes an empty text, so the searches below fail as ordinary expectations.
  const auto page = store.get("/index.html").value_or("");
  const auto module = store.get(path_with_extension(store, ".js")).value_or("");
  EXPECT_NE(page.find("src=\"" + path_with_extension(store, ".js") + "\""), std::string::npos);
  EXPECT_NE(page.find("href=\"" + path_with_extension(store, ".css") + "\""), std::string::npos);
  const auto mark = path_with_extension(store, ".svg");
  // Only the file name is searched for, so the test does not depend on how the module writes the
  // folder in front of it.
  EXPECT_NE(module.find(mark.substr(mark.rfind('/') + 1)), std::string::npos);
  EXPECT_EQ(store.get("index.html"), std::nullopt);
  EXPECT_EQ(store.get("/INDEX.HTML"), std::nullopt);
}

}  // namespace
}  // namespace sorivane
