"""Global shortcuts in the whole Linux program: keys sent through XTest from a connection of the test's own,
against two monitors that both take every write; once also under openbox, whose default bindings hold two of
the default combinations."""

import ctypes
import os
import shutil
import tempfile
import time
import unittest

from program_under_test import ModuleXServer, Program, TrayDesktop, slow_copy_of
from x11_desktop import Desktop

BINARY = os.environ["SORIVANE_E2E_BINARY"]
RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shortcut_rig.json")
# Raw scales of 0-10 and 0-3, both at the top.
COARSE_RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "coarse_rig.json")
FIRST, SECOND = r"\\.\DISPLAY1:0", r"\\.\DISPLAY2:0"

CONTROL_L, ALT_L, UP, RIGHT, DOWN, KEY_S = 0xFFE3, 0xFFE9, 0xFF52, 0xFF53, 0xFF54, 0x73
CONTROL_MASK, MOD1_MASK = 1 << 2, 1 << 3
# Still levels for this long have seen several repeat steps' time go by (120 ms after each step).
STILL_SECONDS = 0.6

# Opens the shortcuts panel, focuses the increase recorder and, once it is armed, presses Ctrl+Alt+ArrowRight
# in it as the page sees a key press.
RECORD_INCREASE = """
const panel = [...document.querySelectorAll('#features details')]
  .find((details) => details.querySelector(':scope > summary').textContent === '自訂快捷鍵與亮度浮層');
panel.open = true;
panel.querySelector('input.key-recorder[aria-label="增加亮度"]').focus();
"""
PRESS_IN_RECORDER = """
const field = document.querySelector('input.key-recorder[aria-label="增加亮度"]');
if (field.placeholder !== '按下組合鍵') return null;
field.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', code: 'ArrowRight', ctrlKey: true, altKey: true,
                                                   bubbles: true, cancelable: true }));
return field.value;
"""
SAVE_SHORTCUTS = """
[...document.querySelectorAll('button')].find((button) => button.textContent === '儲存快捷鍵').click();
"""

x_server = ModuleXServer()
setUpModule = x_server.start
tearDownModule = x_server.stop


class XClient:
    """Another client of the X server: it types through XTest and can hold a combination itself."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XGrabServer.argtypes = [ctypes.c_void_p]
        self.x11.XUngrabServer.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise AssertionError("cannot open the X display")

    def key(self, keysym, down):
        self.xtst.XTestFakeKeyEvent(self.display, self.x11.XKeysymToKeycode(self.display, keysym), int(down), 0)
        self.x11.XSync(self.display, 0)

    def combination(self, keysyms, down):
        for keysym in (keysyms if down else reversed(keysyms)):
            self.key(keysym, down)

    def tap(self, keysyms):
        """The combination pressed and released at once: under a server grab no other client's request (the
        program's key-state poll) comes between, so a press never lasts long enough to repeat, however late
        anything runs."""
        events = [(keysym, True) for keysym in keysyms] + [(keysym, False) for keysym in reversed(keysyms)]
        self.x11.XGrabServer(self.display)
        for keysym, down in events:
            self.xtst.XTestFakeKeyEvent(self.display, self.x11.XKeysymToKeycode(self.display, keysym), int(down), 0)
        self.x11.XUngrabServer(self.display)
        self.x11.XSync(self.display, 0)

    def hold_elsewhere(self, keysym, modifiers):
        self.x11.XGrabKey(self.display, self.x11.XKeysymToKeycode(self.display, keysym), modifiers,
                          self.x11.XDefaultRootWindow(self.display), 0, 1, 1)
        self.x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)


class ShortcutTest(unittest.TestCase):
    def setUp(self):
        self.config_home = tempfile.mkdtemp(prefix="sorivane-e2e-")
        self.cleanups = []

    def tearDown(self):
        for cleanup in reversed(self.cleanups):
            cleanup()
        shutil.rmtree(self.config_home, ignore_errors=True)

    def start(self, rig=RIG):
        program = Program(BINARY, x_server.display, self.config_home, rig)
        self.cleanups.append(program.stop)
        program.wait_for("return document.querySelectorAll('article.monitor').length === 2;", what="the cards")
        return program

    def client(self):
        client = XClient(x_server.display)
        self.cleanups.append(client.close)
        return client

    def levels(self, program):
        status, state = program.invoke("get_control_state")
        self.assertEqual(status, "ok", state)
        return state["brightness"].get(FIRST), state["brightness"].get(SECOND)

    def wait_for_levels(self, program, wanted, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            seen = self.levels(program)
            if wanted(seen):
                return seen
            time.sleep(0.02)
        self.fail(f"the levels never got there (last seen: {seen}){program.report()}")

    def settled_levels(self, program, seconds=10):
        """The levels once they have held still for STILL_SECONDS."""
        deadline = time.monotonic() + seconds
        seen, since = self.levels(program), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.02)
            asked = time.monotonic()
            current = self.levels(program)
            if current != seen:
                seen, since = current, time.monotonic()
            elif asked - since >= STILL_SECONDS:
                return seen
        self.fail(f"the levels never came to rest (last seen: {seen}){program.report()}")

    def test_a_press_raises_the_monitors_by_the_step_and_a_hold_repeats_until_the_release(self):
        program = self.start()
        keys = self.client()
        self.wait_for_levels(program, lambda seen: seen == (10, 20))

        keys.tap([CONTROL_L, ALT_L, UP])
        self.wait_for_levels(program, lambda seen: seen == (15, 25))

        # Taken before the press: the program's repeat timer starts after it.
        pressed = time.monotonic()
        keys.combination([CONTROL_L, ALT_L, UP], True)
        self.wait_for_levels(program, lambda seen: seen[0] >= 20)
        first_step = time.monotonic()
        self.wait_for_levels(program, lambda seen: seen[0] >= 25)
        first_repeat = time.monotonic()
        self.wait_for_levels(program, lambda seen: seen[0] >= 35)
        keys.combination([CONTROL_L, ALT_L, UP], False)
        self.assertLess(first_step - pressed, first_repeat - pressed)
        self.assertGreaterEqual(first_repeat - pressed, 0.35, "the first repeat comes 350 ms after the press")

        released = self.levels(program)
        after = self.settled_levels(program)
        # A step already past its held-key test at the release may still land; no later one may start. A repeat
        # that went on would have taken the levels to the top before they rested.
        self.assertLessEqual(after[0] - released[0], 5, f"steps followed the release of {released}")
        self.assertEqual(after[1] - after[0], 10, "both monitors moved together")

    def test_each_press_moves_coarse_monitors_by_one_raw_step(self):
        program = self.start(COARSE_RIG)
        keys = self.client()
        self.wait_for_levels(program, lambda seen: seen == (100, 100))
        # The 5 % step asks for levels that round back to the raw level each monitor is at (95 % of 0-10 is 10
        # again), and each press still moves both by one raw step, down to the bottom of the 0-3 scale and back.
        for key, wanted in [(DOWN, (90, 67)), (DOWN, (80, 33)), (DOWN, (70, 0)),
                            (UP, (80, 33)), (UP, (90, 67)), (UP, (100, 100))]:
            keys.tap([CONTROL_L, ALT_L, key])
            self.wait_for_levels(program, lambda seen, wanted=wanted: seen == wanted)

    def test_presses_that_come_while_a_slow_coarse_monitor_is_written_each_move_it_one_raw_step(self):
        # Every write takes 250 ms, so the second and third press come while the first one is being written.
        program = self.start(slow_copy_of(COARSE_RIG, self, write_ms=250))
        keys = self.client()
        self.wait_for_levels(program, lambda seen: seen == (100, 100))
        for _ in range(3):
            keys.tap([CONTROL_L, ALT_L, DOWN])
        self.wait_for_levels(program, lambda seen: seen == (70, 0))

    def shortcut_error(self, program):
        return program.wait_for(
            "const line = document.getElementById('control-error');"
            "return line && line.textContent.includes('快捷鍵無法註冊') ? line.textContent : null;",
            what="the shortcut error")

    def test_a_combination_another_client_holds_shows_the_registration_failure(self):
        self.client().hold_elsewhere(KEY_S, CONTROL_MASK | MOD1_MASK)
        program = self.start()
        self.assertEqual(self.shortcut_error(program),
                         "快捷鍵無法註冊，可能已被其他程式使用：另一個 X 用戶端已佔用 Ctrl+Alt+KeyS")

    def test_under_openbox_its_default_bindings_keep_the_shortcuts_from_registering(self):
        desktop = TrayDesktop(x_server.display, Desktop(x_server.display))
        self.cleanups.append(desktop.stop)
        program = self.start()
        # Openbox binds Ctrl+Alt with every arrow key; the increase shortcut is the first one registered.
        self.assertEqual(self.shortcut_error(program),
                         "快捷鍵無法註冊，可能已被其他程式使用：另一個 X 用戶端已佔用 Ctrl+Alt+ArrowUp")

    def test_a_shortcut_recorded_in_the_panel_and_saved_replaces_the_old_one(self):
        program = self.start()
        keys = self.client()
        self.wait_for_levels(program, lambda seen: seen == (10, 20))
        program.run(RECORD_INCREASE)
        self.assertEqual(program.wait_for(PRESS_IN_RECORDER, what="the armed recorder"), "Ctrl+Alt+ArrowRight")
        program.run(SAVE_SHORTCUTS)
        program.wait_for("return document.querySelector('input.key-recorder[aria-label=\"增加亮度\"]')"
                         "?.value === 'Ctrl+Alt+ArrowRight' && !document.querySelector('form:has(input.key-recorder)"
                         " button[type=submit]').disabled;", what="the saved shortcut")
        status, state = program.invoke("get_control_state")
        self.assertEqual(state["settings"]["bindings"]["increase"], "Ctrl+Alt+ArrowRight")
        self.assertIsNone(state["shortcuts_error"])

        keys.tap([CONTROL_L, ALT_L, UP])
        keys.tap([CONTROL_L, ALT_L, RIGHT])
        # One step from the new combination, none from the old one. The presses are handled in order, so once
        # a decrease that follows them is in, so is every step they made: a step of the old one too would
        # leave the levels a step above where they began.
        self.wait_for_levels(program, lambda seen: seen == (15, 25))
        keys.tap([CONTROL_L, ALT_L, DOWN])
        self.wait_for_levels(program, lambda seen: seen == (10, 20))


if __name__ == "__main__":
    unittest.main()
