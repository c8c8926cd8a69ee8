/*
 * Keeps the registered and refused combinations, the history and the handler behind one mutex.
 * Registering a combination puts it in the set that deliver() checks, so press() and release()
 * reach the handler only between a successful registration and the next successful
 * unregister_all().
 */
#include "shell/fake/fake_shortcut_service.hpp"

#include <algorithm>

namespace sorivane {

Status FakeShortcutService::register_shortcut(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  history_.push_back("register " + std::to_string(shortcut.id));
  // The history entry is already written, so a refused attempt still shows in history().
  if (std::ranges::find(held_elsewhere_, shortcut) != held_elsewhere_.end())
    return fail("HotKey already registered: " + std::string(shortcut.key.code()));
  registered_.push_back(shortcut);
  return {};
}

Status FakeShortcutService::unregister_all() {
  std::lock_guard lock(mutex_);
  history_.push_back("unregister_all");
  // An injected failure returns before the clear, so the combinations stay registered and presses
  // still arrive.
  if (unregister_failure_) return fail(*unregister_failure_);
  registered_.clear();
  return {};
}

void FakeShortcutService::set_handler(ShortcutHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void FakeShortcutService::hold_elsewhere(const Shortcut& shortcut) {
  std::lock_guard lock(mutex_);
  held_elsewhere_.push_back(shortcut);
}

void FakeShortcutService::fail_unregister(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  unregister_failure_ = std::move(text);
}

void FakeShortcutService::press(const Shortcut& shortcut) { deliver(shortcut, ShortcutState::pressed); }

void FakeShortcutService::release(const Shortcut& shortcut) { deliver(shortcut, ShortcutState::released); }

void FakeShortcutService::deliver(const Shortcut& shortcut, ShortcutState state) {
  ShortcutHandler handler;
  {
    std::lock_guard lock(mutex_);
    // Like a real service: only registered combinations reach the program.
    if (std::ranges::find(registered_, shortcut) == registered_.end()) return;
    // The handler is copied here and run after the lock is released: it may call
    // register_shortcut() or unregister_all(), which take this non-recursive mutex and would
    // otherwise deadlock.
    handler = handler_;
  }
  if (handler) handler(shortcut, state);
}

std::vector<Shortcut> FakeShortcutService::registered() const {
  std::lock_guard lock(mutex_);
  return registered_;
}

std::vector<std::string> FakeShortcutService::history() const {
  std::lock_guard lock(mutex_);
  return history_;
}

}  // namespace sorivane
