/*
 * Runs tables of cases through the permission check, which decides from the operation and the
 * window's label, and through the wildcard matching of labels. A failing case prints its inputs,
 * so it can be found in the table.
 */
#include "app/permissions.hpp"

#include <gtest/gtest.h>

namespace sorivane {
namespace {

using enum ShellOperationKind;

// The main window may also read the version; the other known windows may only start and stop
// listening. Near misses get nothing: "identify" lacks the hyphen, "main-2" has a tail and "Main"
// differs in case.
TEST(Permissions, GrantsFollowTheWindowLabel) {
  const struct {
    ShellOperationKind operation;
    std::string_view label;
    bool granted;
  } cases[] = {
      {app_version, "main", true},
      {event_listen, "main", true},
      {event_unlisten, "main", true},
      {app_version, "quick-panel", false},
      {event_listen, "quick-panel", true},
      {event_unlisten, "quick-panel", true},
      {event_listen, "brightness-osd", true},
      {app_version, "brightness-osd", false},
      {event_listen, "identify-12", true},
      {event_unlisten, "identify-1", true},
      {app_version, "identify-12", false},
      {event_listen, "identify", false},
      {event_listen, "main-2", false},
      {event_listen, "Main", false},
      {event_listen, "", false},
      {event_emit, "main", false},
      {window, "main", false},
      {webview, "main", false},
      {tray, "quick-panel", false},
      {global_shortcut, "main", false},
      {path, "identify-3", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell_operation_granted(c.operation, c.label), c.granted)
        << static_cast<int>(c.operation) << " " << c.label;
}

// A star stands for any run of characters, even an empty one, so "identify-*" takes "identify-"
// and two stars act as one. "a*b*c" refuses "aXbY" because nothing is left for the final c.
TEST(Permissions, LabelPatternsMatchTheWholeLabel) {
  const struct {
    std::string_view pattern;
    std::string_view label;
    bool matches;
  } cases[] = {
      {"identify-*", "identify-", true},
      {"identify-*", "identify-123", true},
      {"identify-*", "xidentify-1", false},
      {"main", "main", true},
      {"main", "mai", false},
      {"*", "", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"*-osd", "brightness-osd", true},
      {"a**", "abc", true},
  };
  for (const auto& c : cases) EXPECT_EQ(label_matches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
}

}  // namespace
}  // namespace sorivane
