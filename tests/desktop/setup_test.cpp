/*
 * Checks what setup leaves behind after the shell starts: the controller and its storage error,
 * the window theme, the background starters, the quick panel and the tray. Most tests prepare the
 * settings file or options first, call start(), then read the fake shell's log and state. Tests
 * that make a shell operation fail call build_shell(), inject the failure and start that same
 * shell. The order of steps matters as much as their results: the quick panel is built before the
 * tray, and the tray comes last.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "desktop/windows/identify_window.hpp"
#include "desktop_fixture.hpp"

namespace sorivane::test {
namespace {

using ::testing::Contains;

class SetupTest : public DesktopTest {
 protected:
  fs::path settings_file() const { return folder_ / "com.sorivane.desktop" / "profiles.json"; }
  void write_settings(const std::string& text) {
    // The fixture creates only the outer folder, and an ofstream does not create missing folders.
    fs::create_directories(settings_file().parent_path());
    std::ofstream(settings_file()) << text;
  }
};

TEST_F(SetupTest, StartsWithDefaultsWhenNoSettingsFileExists) {
  ASSERT_TRUE(start());
  ASSERT_NE(controller(), nullptr);
  EXPECT_EQ(snapshot().storage_error, std::nullopt);
  EXPECT_EQ(snapshot().settings.appearance, Appearance::dark);
  EXPECT_EQ(controller()->settings_path(), settings_file());
  // Starting on defaults must not save them; the file stays absent.
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_EQ(shell_->exit_code(), std::nullopt);
}

TEST_F(SetupTest, StartsTheBackgroundTickerOnceWithTheRegisteredController) {
  ASSERT_TRUE(start());
  ASSERT_EQ(ticker_starts_.size(), 1u);
  EXPECT_EQ(ticker_starts_[0], controller());
}

TEST_F(SetupTest, ThemesTheSettingsWindowFromTheSavedAppearance) {
  const std::vector<std::pair<const char*, const char*>> cases{
      {"system", "main.set_theme none"}, {"light", "main.set_theme light"}, {"dark", "main.set_theme dark"}};
  for (const auto& [appearance, request] : cases) {
    write_settings(nlohmann::json{{"appearance", appearance}}.dump());
    // A new shell is built on each round, so the log searched below holds the requests for this
    // appearance alone.
    ASSERT_TRUE(start()) << appearance;
    EXPECT_THAT(shell_->log(), Contains(request)) << appearance;
  }
}

TEST_F(SetupTest, AnUnresolvableDataFolderBecomesTheStorageErrorAndNothingIsEverWritten) {
  options_.app_data_folder = fail("無法取得使用者設定資料夾");
  ASSERT_TRUE(start());
  EXPECT_EQ(snapshot().storage_error, "無法取得使用者設定資料夾");
  // The save is refused with the same text that setup recorded as the storage error.
  EXPECT_EQ(call("save_default", nlohmann::json{{"id", kFirstMonitor}}.dump()),
            Result<std::string>(fail("無法取得使用者設定資料夾")));
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(SetupTest, ADamagedSettingsFileIsRecordedAndTheStartGoesOn) {
  write_settings("{ not json");
  ASSERT_TRUE(start());
  EXPECT_EQ(snapshot().storage_error, "預設值設定檔格式無效，請先備份並修復 profiles.json");
  EXPECT_TRUE(shell_->tray().has_value());
}

TEST_F(SetupTest, ARefusedThemeOrAMissingSettingsWindowIsIgnored) {
  write_settings(R"({"appearance":"light"})");
  // The failure has to be injected between building and starting. Calling start() here would build
  // another shell and lose it.
  build_shell();
  shell_->inject_failure(FakeOp::set_theme, "no theme", "main");
  ASSERT_TRUE(shell_->start());
  EXPECT_TRUE(shell_->tray().has_value());

  // Configured windows are read when a shell is built, so this takes effect with the start()
  // below, which also drops the injected theme failure.
  options_.configured_windows.clear();
  ASSERT_TRUE(start());
  EXPECT_TRUE(shell_->tray().has_value());
}

TEST_F(SetupTest, BuildsTheTrayLastWithItsMenuAndTheLeftClickLeftToTheIcon) {
  ASSERT_TRUE(start());
  const auto tray = shell_->tray();
  ASSERT_TRUE(tray.has_value());
  EXPECT_EQ(tray->tooltip, "Sorivane");
  EXPECT_EQ(tray->width, 32u);
  EXPECT_EQ(tray->height, 32u);
  // Four bytes for each pixel: 32 * 32 * 4 = 4096.
  EXPECT_EQ(tray->rgba.size(), 4096u);
  EXPECT_FALSE(tray->menu_on_left_click);
  ASSERT_EQ(tray->menu.size(), 2u);
  EXPECT_EQ(tray->menu[0].id, "show");
  EXPECT_EQ(tray->menu[0].text, "開啟亮度控制");
  EXPECT_EQ(tray->menu[1].id, "quit");
  EXPECT_EQ(tray->menu[1].text, "結束 Sorivane");
  EXPECT_EQ(shell_->log().back(), "build_tray");
}

TEST_F(SetupTest, AFailedTrayEndsTheStartWithTheShellsErrorAndCode101) {
  build_shell();
  shell_->inject_failure(FakeOp::build_tray, "no tray host");
  EXPECT_EQ(shell_->start(), Status(fail("no tray host")));
  EXPECT_EQ(shell_->exit_code(), 101);
  EXPECT_EQ(shell_->setup_error(), "setup failed: no tray host");
  EXPECT_FALSE(shell_->tray().has_value());
  // What ran before the failure stays: the controller is registered and the window themed.
  EXPECT_NE(controller(), nullptr);
  // With no settings file the default appearance is dark, so this shows that theming had already
  // run.
  EXPECT_EQ(shell_->window_state("main")->theme, Theme::dark);
}

TEST_F(SetupTest, BuildsTheHiddenQuickPanelJustBeforeTheTray) {
  ASSERT_TRUE(start());
  const auto log = shell_->log();
  ASSERT_GE(log.size(), 2u);
  // The last entry is the tray, so the one before it is the panel.
  EXPECT_EQ(log[log.size() - 2], "build quick-panel");
  EXPECT_FALSE(shell_->window_state("quick-panel")->visible);
}

TEST_F(SetupTest, AQuickPanelThatCannotBeBuiltEndsTheStartBeforeTheTray) {
  build_shell();
  shell_->inject_failure(FakeOp::build_window, "no web view", "quick-panel");
  EXPECT_EQ(shell_->start(), Status(fail("no web view")));
  EXPECT_EQ(shell_->exit_code(), 101);
  EXPECT_FALSE(shell_->tray().has_value());
}

TEST_F(SetupTest, StartsTheOsdWorkerOnceWithTheRegisteredControllerBeforeTheTray) {
  std::vector<std::shared_ptr<Controller>> started;
  bool tray_built_before = false;
  // Setup picks up osd_starter_ when it runs, so it must be assigned before start(). The captured
  // locals are still alive then, because setup runs within that call.
  osd_starter_ = [&](Shell& shell, std::shared_ptr<Controller> controller) {
    started.push_back(std::move(controller));
    tray_built_before = shell_->tray().has_value();
    EXPECT_NE(shell.state().get<MonitorLocator>(), nullptr) << "identify can find the monitors";
  };
  ASSERT_TRUE(start());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], controller());
  EXPECT_FALSE(tray_built_before);
}

}  // namespace
}  // namespace sorivane::test
