#include "shell/gtk/x11_shortcut_service.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/message.hpp"
#include "platform/linux/x11_keysyms.hpp"

// After the project's headers: Xlib defines Status as a macro.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#undef Status

namespace sorivane {
namespace {

// CapsLock and NumLock must not hide a shortcut: every combination of the two is grabbed too.
constexpr std::array<unsigned, 4> kLockVariants{0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kShortcutModifiers = ControlMask | Mod1Mask | ShiftMask | Mod4Mask;
// Only when no wake-up descriptor could be made.
constexpr int kFallbackPollMilliseconds = 100;

// Why a combination was refused, with the combination; the settings window shows it.
constexpr const char* kNoKeyText = "目前的鍵盤配置沒有 {} 所需的按鍵";
constexpr const char* kHeldElsewhereText = "另一個 X 用戶端已佔用 {}";

unsigned x11_modifiers(ModifierSet modifiers) {
  unsigned mask = 0;
  if (modifiers.contains(Modifier::ctrl)) mask |= ControlMask;
  if (modifiers.contains(Modifier::alt)) mask |= Mod1Mask;
  if (modifiers.contains(Modifier::shift)) mask |= ShiftMask;
  if (modifiers.contains(Modifier::win)) mask |= Mod4Mask;
  return mask;
}

std::string combination_text(const Shortcut& shortcut) {
  std::string text;
  if (shortcut.modifiers.contains(Modifier::ctrl)) text += "Ctrl+";
  if (shortcut.modifiers.contains(Modifier::alt)) text += "Alt+";
  if (shortcut.modifiers.contains(Modifier::shift)) text += "Shift+";
  if (shortcut.modifiers.contains(Modifier::win)) text += "Super+";
  return text + std::string(shortcut.key.code());
}

// The error handler is process-wide: while a registration checks its grabs it takes BadAccess on the
// service's own display and hands every other error to the handler that was there before.
struct GrabErrorTrap {
  std::mutex mutex;
  Display* display = nullptr;
  bool refused = false;
  XErrorHandler previous = nullptr;
};

GrabErrorTrap& grab_error_trap() {
  static auto* trap = new GrabErrorTrap();  // never destroyed: the handler may run until the process ends
  return *trap;
}

int trap_grab_errors(Display* display, XErrorEvent* error) {
  GrabErrorTrap& trap = grab_error_trap();
  if (display == trap.display && error->request_code == X_GrabKey && error->error_code == BadAccess) {
    trap.refused = true;
    return 0;
  }
  return trap.previous ? trap.previous(display, error) : 0;
}

struct Grab {
  Shortcut shortcut;
  ::KeyCode keycode = 0;
  unsigned modifiers = 0;
};

class X11ShortcutService final : public ShortcutService {
 public:
  X11ShortcutService(Display* display, ShortcutHandler handler)
      : display_(display),
        root_(DefaultRootWindow(display)),
        handler_(std::move(handler)),
        wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    Bool supported = False;
    // A held key then repeats as presses alone, which the down-set drops: one press, one release.
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    thread_ = std::thread([this] { deliver_events(); });
  }

  ~X11ShortcutService() override {
    stopping_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) close(wake_);
    XCloseDisplay(display_);
  }

  Status register_shortcut(const Shortcut& shortcut) override {
    const auto keysym = x11_keysym(shortcut.key.code());
    std::lock_guard lock(mutex_);
    const ::KeyCode keycode = keysym ? XKeysymToKeycode(display_, *keysym) : 0;
    if (keycode == 0) return fail(format_message(kNoKeyText, combination_text(shortcut)));
    const Grab grab{shortcut, keycode, x11_modifiers(shortcut.modifiers)};
    if (!grab_all_variants(grab)) {
      ungrab(grab);
      XSync(display_, False);
      wake();
      return fail(format_message(kHeldElsewhereText, combination_text(shortcut)));
    }
    grabs_.push_back(grab);
    wake();
    return {};
  }

  Status unregister_all() override {
    std::lock_guard lock(mutex_);
    for (const Grab& grab : grabs_) ungrab(grab);
    XSync(display_, False);
    grabs_.clear();
    down_.clear();
    wake();
    return {};
  }

 private:
  // True when the server granted every variant; call with mutex_ held.
  bool grab_all_variants(const Grab& grab) {
    GrabErrorTrap& trap = grab_error_trap();
    std::lock_guard trap_lock(trap.mutex);
    XSync(display_, False);  // earlier errors must not be taken for this grab's
    trap.display = display_;
    trap.refused = false;
    trap.previous = XSetErrorHandler(trap_grab_errors);
    for (unsigned variant : kLockVariants)
      XGrabKey(display_, grab.keycode, grab.modifiers | variant, root_, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    XSetErrorHandler(trap.previous);
    trap.display = nullptr;
    return !trap.refused;
  }

  void ungrab(const Grab& grab) {
    for (unsigned variant : kLockVariants) XUngrabKey(display_, grab.keycode, grab.modifiers | variant, root_);
  }

  // An XSync on another thread may read events off the connection into Xlib's queue, where a wait on the
  // connection alone would not see them: whoever talked to the server wakes the event thread.
  void wake() {
    const std::uint64_t one = 1;
    if (wake_ >= 0) (void)!write(wake_, &one, sizeof one);
  }

  // Waits on the connection and the wake-up without the lock, so registrations never wait for the event
  // thread, and sleeps until one of them has something: no timer wakes an idle program.
  void deliver_events() {
    std::array<pollfd, 2> waits{{{ConnectionNumber(display_), POLLIN, 0}, {wake_, POLLIN, 0}}};
    while (!stopping_) {
      (void)poll(waits.data(), wake_ >= 0 ? 2 : 1, wake_ >= 0 ? -1 : kFallbackPollMilliseconds);
      std::uint64_t count = 0;
      if (wake_ >= 0) (void)!read(wake_, &count, sizeof count);
      for (const auto& [shortcut, state] : take_events()) handler_(shortcut, state);
    }
  }

  std::vector<std::pair<Shortcut, ShortcutState>> take_events() {
    std::vector<std::pair<Shortcut, ShortcutState>> events;
    std::lock_guard lock(mutex_);
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == KeyPress) {
        const auto grab = std::ranges::find_if(grabs_, [&](const Grab& candidate) {
          return candidate.keycode == event.xkey.keycode &&
                 (event.xkey.state & kShortcutModifiers) == candidate.modifiers;
        });
        // A key already down repeats: only its first press counts.
        if (grab != grabs_.end() && down_.try_emplace(event.xkey.keycode, grab->shortcut).second)
          events.emplace_back(grab->shortcut, ShortcutState::pressed);
      } else if (event.type == KeyRelease) {
        // Matched by the key alone: the modifiers may already be up.
        if (const auto down = down_.find(event.xkey.keycode); down != down_.end()) {
          events.emplace_back(down->second, ShortcutState::released);
          down_.erase(down);
        }
      }
    }
    return events;
  }

  Display* display_;
  ::Window root_;
  ShortcutHandler handler_;
  std::mutex mutex_;
  std::vector<Grab> grabs_;
  std::map<unsigned, Shortcut> down_;  // keycode of a pressed shortcut's main key
  std::atomic<bool> stopping_{false};
  int wake_;  // an eventfd, or -1
  std::thread thread_;
};

}  // namespace

Result<std::shared_ptr<ShortcutService>> open_x11_shortcut_service(ShortcutHandler handler) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return fail("cannot open the X display for global shortcuts");
  return std::make_shared<X11ShortcutService>(display, std::move(handler));
}

}  // namespace sorivane
