#include "responder/state_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sorivane::emulation {
namespace {

using Value = std::optional<std::uint16_t>;

// The value read, none also when the read fails (which the test reports).
Value stored(StateFile file, std::uint8_t code) {
  const auto value = file.current(code);
  EXPECT_TRUE(value.has_value()) << value.error();
  return value.value_or(std::nullopt);
}

class StateFileTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("state-file-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string path() const { return (folder_ / "state.json").string(); }
  void write_text(const std::string& text) const { std::ofstream(path()) << text; }
  std::string text() const {
    std::ostringstream content;
    content << std::ifstream(path()).rdbuf();
    return content.str();
  }

  std::filesystem::path folder_;
};

TEST_F(StateFileTest, KeepsEachBussValuesUnderItsCodesInHex) {
  StateFile bus5(path(), 5);
  StateFile bus6(path(), 6);
  EXPECT_EQ(stored(bus5, 0x10), Value());  // no file yet
  ASSERT_TRUE(bus5.store(0x10, 40).has_value());
  ASSERT_TRUE(bus6.store(0xD6, 4).has_value());
  ASSERT_TRUE(bus5.store(0x10, 45).has_value());
  EXPECT_EQ(stored(bus5, 0x10), Value(45));
  EXPECT_EQ(stored(bus6, 0x10), Value());
  EXPECT_EQ(stored(StateFile(path(), 6), 0xD6), Value(4));
  EXPECT_NE(text().find("\"D6\": 4"), std::string::npos) << text();
}

TEST_F(StateFileTest, ReadsWhatAnotherProcessWroteThere) {
  write_text(R"({"5": {"10": 75, "14": 5}})");
  EXPECT_EQ(stored(StateFile(path(), 5), 0x14), Value(5));
  EXPECT_EQ(stored(StateFile(path(), 5), 0x10), Value(75));
}

TEST_F(StateFileTest, ABrokenFileIsAnError) {
  for (const char* broken : {"{\"5\": ", "[]", R"({"5": 3})", R"({"5": {"10": -1}})", R"({"5": {"10": 70000}})"}) {
    write_text(broken);
    EXPECT_FALSE(StateFile(path(), 5).current(0x10).has_value()) << broken;
  }
  for (const char* broken : {"{\"5\": ", "[]", R"({"5": 3})"}) {
    write_text(broken);
    EXPECT_FALSE(StateFile(path(), 5).store(0x10, 1).has_value()) << broken;
    EXPECT_EQ(text(), broken);
  }
}

}  // namespace
}  // namespace sorivane::emulation
