#pragma once
// A shortcut service for tests: the registered set, combinations "held by another program", injected
// failures, a history of calls, and presses and releases delivered from any test thread.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/shortcut_service.hpp"

namespace sorivane {

class FakeShortcutService final : public ShortcutService {
 public:
  Status register_shortcut(const Shortcut& shortcut) override;
  Status unregister_all() override;

  // Set before the events can arrive; called without the service's lock.
  void set_handler(ShortcutHandler handler);
  void hold_elsewhere(const Shortcut& shortcut);
  // The next unregister_all calls fail with the text (nothing when cleared).
  void fail_unregister(std::optional<std::string> text);

  void press(const Shortcut& shortcut);
  void release(const Shortcut& shortcut);

  std::vector<Shortcut> registered() const;
  // "register <id>" and "unregister_all", in call order.
  std::vector<std::string> history() const;

 private:
  void deliver(const Shortcut& shortcut, ShortcutState state);

  mutable std::mutex mutex_;
  ShortcutHandler handler_;
  std::vector<Shortcut> registered_;
  std::vector<Shortcut> held_elsewhere_;
  std::optional<std::string> unregister_failure_;
  std::vector<std::string> history_;
};

}  // namespace sorivane
