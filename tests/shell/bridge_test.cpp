/*
 * Drives page calls, event listening and window closing through FakeShell and checks the answers
 * that come back. Commands that start with "shell:" are checked against grants() and answered by
 * the shell itself, while the others go to the fixture's invoke handler. A listen call gives back
 * an id that a later unlisten names, and delivered events pile up in page_events(). Every test
 * starts its own shell, so ids and events do not carry over.
 */
#include "shell/bridge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/fake/fake_shell.hpp"

namespace sorivane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Grants shaped like the application's: the version for "main" only, events for the known windows.
bool grants(ShellOperation operation, std::string_view label) {
  if (operation == ShellOperation::app_version) return label == "main";
  return label == "main" || label == "quick-panel" || label.starts_with("identify-");
}

WindowSpec page(std::string label) {
  WindowSpec config;
  config.label = std::move(label);
  return config;
}

class BridgeTest : public ::testing::Test {
 protected:
  // start() runs in the constructor body, when routed_ already exists; the invoke handler captures
  // this and writes to it.
  BridgeTest() : shell_(options(), handlers()) { EXPECT_TRUE(shell_.start()); }

  static FakeShellOptions options() {
    FakeShellOptions options;
    options.configured_windows = {page("main"), page("quick-panel"), page("identify-12")};
    options.allows = grants;
    return options;
  }

  ShellHandlers handlers() {
    ShellHandlers handlers;
    handlers.invoke = [this](Shell&, CommandCall& call) {
      // Recorded before the outcome is known, so commands that throw or are not claimed show up in
      // routed_ too.
      routed_.push_back(call.command);
      if (call.command == "broken") throw std::runtime_error("router broke");
      if (call.command != "get_appearance") return false;
      call.reply->resolve("\"dark\"");
      return true;
    };
    return handlers;
  }

  Result<std::string> call(std::string label, std::string command, std::string args = "{}") {
    return shell_.call(std::move(label), std::move(command), std::move(args)).get();
  }

  // The event name is pasted in unescaped, so it must need no JSON escaping. On success the result
  // is the listener's id as text, ready for an unlisten call.
  Result<std::string> listen(std::string label, std::string event, int handler) {
    return call(std::move(label), "shell:event_listen",
                R"({"event":")" + event + R"(","target":{"kind":"Any"},"handler":)" + std::to_string(handler) + "}");
  }

  FakeShell shell_;
  std::vector<std::string> routed_;
};

TEST_F(BridgeTest, ShellOperationsFollowTheGrantsOfTheCallingWindow) {
  struct Case {
    std::string label;
    std::string command;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"main", "shell:app_version", true},         {"quick-panel", "shell:app_version", false},
      {"identify-12", "shell:event_listen", true}, {"quick-panel", "shell:event_unlisten", true},
      {"main", "shell:window_close", false},  // no such operation is ever granted
  };
  for (const auto& c : cases) {
    // One argument object holds the fields of both listen and unlisten. quick-panel has never
    // listened, yet its unlisten of id 1 is expected to succeed.
    const auto answer = call(c.label, c.command, R"({"event":"x","eventId":1,"target":{"kind":"Any"},"handler":1})");
    if (c.allowed) {
      EXPECT_TRUE(answer.has_value()) << c.label << " " << c.command << ": " << answer.error();
    } else {
      ASSERT_FALSE(answer.has_value()) << c.label << " " << c.command;
      EXPECT_THAT(answer.error(), HasSubstr(c.command));
      EXPECT_THAT(answer.error(), HasSubstr(c.label));
    }
  }
  EXPECT_TRUE(routed_.empty()) << "shell operations must never reach the router";
}

TEST_F(BridgeTest, VersionQueryAnswersTheVersionText) { EXPECT_EQ(call("main", "shell:app_version"), "\"0.1.0\""); }

TEST_F(BridgeTest, OtherCommandsGoToTheRouterAndUnknownOnesAreNotFound) {
  EXPECT_EQ(call("quick-panel", "get_appearance"), "\"dark\"");
  EXPECT_EQ(call("main", "Get_appearance"), Result<std::string>(fail("command Get_appearance not found")));
  // Get_appearance differs only in case, yet it reached the router and was turned down there:
  // names are matched exactly.
  EXPECT_THAT(routed_, ElementsAre("get_appearance", "Get_appearance"));
}

TEST_F(BridgeTest, ARouterThatThrowsStillAnswersTheCall) {
  EXPECT_EQ(call("main", "broken"), Result<std::string>(fail("command broken failed: router broke")));
}

TEST_F(BridgeTest, AnEventReachesEveryListenerOfItsNameUntilUnlistened) {
  const auto main_listener = listen("main", "control-updated", 3);
  const auto panel_listener = listen("quick-panel", "control-updated", 9);
  // This listener waits for another event name and must stay silent, which keeps the count below
  // at 2 rather than 3.
  ASSERT_TRUE(listen("main", "osd-updated", 4));
  ASSERT_TRUE(main_listener && panel_listener);
  EXPECT_NE(*main_listener, *panel_listener);

  ASSERT_TRUE(shell_.emit_all("control-updated", R"({"a":1})"));
  auto events = shell_.page_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].window_label, "main");
  EXPECT_EQ(events[0].handler, 3u);
  EXPECT_EQ(std::to_string(events[0].listener_id), *main_listener);
  EXPECT_EQ(events[0].payload, R"({"a":1})");
  EXPECT_EQ(events[1].window_label, "quick-panel");

  EXPECT_EQ(call("main", "shell:event_unlisten", R"({"event":"control-updated","eventId":)" + *main_listener + "}"),
            "null");
  ASSERT_TRUE(shell_.emit_all("control-updated", "null"));
  events = shell_.page_events();
  // page_events() accumulates: two deliveries from the first emit plus one from the second, which
  // only quick-panel still receives.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].window_label, "quick-panel");
}

TEST_F(BridgeTest, AClosedWindowTakesItsListenersAlong) {
  ASSERT_TRUE(listen("identify-12", "appearance-changed", 1));
  // False means that the close was not prevented; this fixture sets no window event handler that
  // could do so.
  EXPECT_FALSE(shell_.deliver_close("identify-12"));
  ASSERT_TRUE(shell_.emit_all("appearance-changed", "\"light\""));
  EXPECT_TRUE(shell_.page_events().empty());
}

TEST_F(BridgeTest, MalformedListenArgumentsAreRefused) {
  // In order: a target kind that is not accepted, a missing handler, a negative one, a kind that
  // is not a string, an empty name, a name with a space, an array, and text that is no JSON.
  const std::vector<std::string> bad = {
      R"({"event":"x","target":{"kind":"Window","label":"main"},"handler":1})",
      R"({"event":"x","target":{"kind":"Any"}})",
      R"({"event":"x","target":{"kind":"Any"},"handler":-1})",
      R"({"event":"x","target":{"kind":1},"handler":1})",
      R"({"event":"","target":{"kind":"Any"},"handler":1})",
      R"({"event":"a b","target":{"kind":"Any"},"handler":1})",
      R"([1])",
      R"(not json)",
  };
  for (const auto& args : bad) EXPECT_FALSE(call("main", "shell:event_listen", args).has_value()) << args;
  EXPECT_FALSE(shell_.call("main", "shell:event_listen", "{}", CallPayload::Kind::bytes).get().has_value());
}

}  // namespace
}  // namespace sorivane
