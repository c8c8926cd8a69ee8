/*
 * Compares the version parser, the package data and the main window's settings with literal
 * values, so a change to one of these values has to be repeated here.
 */
#include "app/identity.hpp"

#include <gtest/gtest.h>

#include "app/window_config.hpp"

namespace sorivane {
namespace {

TEST(SemanticVersion, ReadsOnlyThreePlainNumbers) {
  // Exactly three parts of plain digits pass. A sign, a suffix, a leading zero as in "01" or a
  // fourth part gives nullopt, and so does 99999999999, which is above the 32-bit limit of
  // 4294967295 and must not wrap.
  const struct {
    std::string_view text;
    std::optional<SemanticVersion> expected;
  } cases[] = {
      {"0.1.0", SemanticVersion{0, 1, 0}},
      {"10.20.30", SemanticVersion{10, 20, 30}},
      {"", std::nullopt},
      {"0.1", std::nullopt},
      {"0.1.0.0", std::nullopt},
      {"0.1.", std::nullopt},
      {"01.1.0", std::nullopt},
      {"0.1.a", std::nullopt},
      {"0.-1.0", std::nullopt},
      {"+0.1.0", std::nullopt},
      {"0.1.0-beta", std::nullopt},
      {"99999999999.0.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_semantic_version(c.text), c.expected) << c.text;
}

TEST(Identity, PackageCarriesProductAndVersion) {
  const auto package = package_info();
  EXPECT_EQ(package.name, "Sorivane");
  EXPECT_EQ(package.version, (SemanticVersion{0, 1, 0}));
  EXPECT_EQ(package.authors, "");
  EXPECT_EQ(package.description, "");
  // The internal name is lower case, unlike the product name above, so the two cannot be swapped.
  EXPECT_EQ(package.internal_name, "sorivane");
  EXPECT_EQ(kIdentifier, "com.sorivane.desktop");
}

TEST(MainWindow, OpensAtItsSizeAndHasAMinimum) {
  EXPECT_EQ(kMainWindow.label, "main");
  EXPECT_EQ(kMainWindow.page, "index.html");
  EXPECT_EQ(kMainWindow.title, kProductName);
  EXPECT_EQ(kMainWindow.inner_size, (WindowSize{640, 680}));
  // Smaller than the opening size both ways, 420 against 640 and 400 against 680, so the window
  // can be shrunk from its first size.
  EXPECT_EQ(kMainWindow.min_inner_size, (WindowSize{420, 400}));
}

}  // namespace
}  // namespace sorivane
