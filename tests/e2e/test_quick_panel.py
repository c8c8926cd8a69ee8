"""The tray icon and the quick panel as a user meets them, with real pointer and key input, on a desktop with
a window manager (openbox) and a tray host (trayer) at the bottom edge."""

import contextlib
import os
import shutil
import tempfile
import unittest

from program_under_test import E2EFailure, ModuleXServer, Program, TrayDesktop, slow_copy_of, wait_until
from x11_desktop import LEFT, RIGHT, WHEEL_DOWN, WHEEL_UP, Desktop

BINARY = os.environ["SORIVANE_E2E_BINARY"]
RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rig.json")
# Monitors of 0–10 and of 0–3 raw levels, where 5 % or 1 % can round back to the level they are at.
COARSE_RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "coarse_rig.json")
PANEL_TITLE = "Sorivane 快速調光"
SETTINGS_TITLE = "Sorivane"
GAP = 8

x_server = ModuleXServer()
tray_desktop = None
desktop = None


def setUpModule():
    global desktop, tray_desktop
    x_server.start()
    desktop = Desktop(x_server.display)
    tray_desktop = TrayDesktop(x_server.display, desktop)


def tearDownModule():
    tray_desktop.stop()
    x_server.stop()


def shown(name):
    return desktop.shown(name)


def hidden(name):
    window = desktop.find(name)
    geometry = desktop.geometry(window) if window is not None else None
    return geometry is None or not geometry[1]


def place_shown(window):
    """Where the window is, while it is shown; else None."""
    geometry = desktop.geometry(window)
    return geometry[0] if geometry and geometry[1] else None


MENU_MIN_HEIGHT = 40  # two items; the icon's tooltip is a lower popup


def pick_from_tray_menu(index):
    """A right click on the icon, then a click on the menu's item (0 "開啟亮度控制", 1 "結束 Sorivane") once it
    lights up under the pointer, as a user sees that the menu takes the click; the menu then closes."""
    shown_before = set(desktop.popups())
    x, y = tray_icon_centre()
    desktop.click(x, y, RIGHT)
    menu = wait_until(lambda: new_tray_menu(shown_before), "the tray menu")
    desktop.click(*wait_until(pointer_on_lit_item(menu, index), f"item {index} of the tray menu to light up"))
    wait_until(lambda: place_shown(menu) is None, "the tray menu to close on the click")


def new_tray_menu(shown_before):
    """The tray menu, once it shows: a popup that came with the right click, as the window manager's name of a
    desktop just left may still show."""
    for popup in desktop.popups():
        place = place_shown(popup)
        if popup not in shown_before and place and place[3] >= MENU_MIN_HEIGHT:
            return popup
    return None


def pointer_on_lit_item(menu, index):
    """A probe that keeps the pointer on the middle of the menu's item, wherever the menu is, and gives that
    point once the item is lit there."""
    aimed_at = None

    def probe():
        nonlocal aimed_at
        place = place_shown(menu)
        if place is None:
            return None
        # Two items of one height fill the menu.
        left, top, width, height = place
        items = [(left, top + height * number // 2, width, height // 2) for number in (0, 1)]
        middle = (left + width // 2, top + height * (1 + 2 * index) // 4)
        if middle != aimed_at:
            desktop.move_to(*middle)
            aimed_at = middle
            return None
        lit = desktop.main_colour(*items[index]) != desktop.main_colour(*items[1 - index])
        return middle if lit else None
    return probe


# Room for the window manager's title bar and borders around a window's client area.
FRAME = 40


def empty_desktop_point(windows):
    """A point near a corner of the work area that none of the windows (left, top, width, height) covers."""
    left, top, width, height = desktop.work_area()
    corners = ((left + 5, top + 5), (left + width - 5, top + 5), (left + 5, top + height - 5),
               (left + width - 5, top + height - 5))

    def covered(x, y):
        return any(wl - FRAME <= x < wl + ww + FRAME and wt - FRAME <= y < wt + wh + FRAME
                   for wl, wt, ww, wh in windows)
    return next(corner for corner in corners if not covered(*corner))


def tray_icon_centre():
    """The middle of the program's icon, once the tray host holds it."""
    return wait_until(lambda: desktop.icon_centre(SETTINGS_TITLE), "the tray icon")


class QuickPanelTest(unittest.TestCase):
    def setUp(self):
        self.config_home = tempfile.mkdtemp(prefix="sorivane-e2e-quick-")
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.stop()
        shutil.rmtree(self.config_home, ignore_errors=True)
        wait_until(lambda: desktop.find(SETTINGS_TITLE) is None, "the program's windows and icon to go")

    def start(self, rig=RIG):
        self.program = Program(BINARY, x_server.display, self.config_home, rig)
        self.program.wait_for("return document.querySelectorAll('article.monitor').length === 2;",
                              what="the settings window")
        return self.program

    def switch_to_panel_page(self):
        program = self.program
        for handle in program.request("GET", "/window/handles"):
            program.switch_to(handle)
            if program.run("return window.location.search;") == "?quick=1":
                return handle
        raise E2EFailure("the quick panel has no page")

    def open_panel(self):
        x, y = tray_icon_centre()
        desktop.click(x, y, LEFT)
        return (x, y), wait_until(lambda: shown(PANEL_TITLE), "the quick panel")

    def open_panel_page(self):
        """The shown panel's place on the screen, once its page lists the monitors."""
        _, place = self.open_panel()
        self.switch_to_panel_page()
        self.program.wait_for("return /個螢幕/.test(document.getElementById('quick-status').textContent);",
                              what="the panel's monitors")
        return place

    def slider_centre(self, slider_id):
        return self.program.run("const r = document.getElementById(arguments[0]).getBoundingClientRect();"
                                "return [r.left + r.width / 2, r.top + r.height / 2];", slider_id)

    def turn_wheel(self, place, slider_id, button, shift=False):
        x, y = self.slider_centre(slider_id)
        with desktop.holding("Shift_L") if shift else contextlib.nullcontext():
            desktop.click(place[0] + x, place[1] + y, button)

    def assert_notches(self, place, slider_id, name, notches):
        """Each notch (wheel button, Shift held, the level after it) brings the slider and the monitor, in a fresh
        detection, to that level."""
        for button, shift, level in notches:
            self.turn_wheel(place, slider_id, button, shift)
            turn = f"a notch {'down' if button == WHEEL_DOWN else 'up'}{' with Shift' if shift else ''}"
            wait_until(lambda: self.shown_and_set(slider_id, name) == (f"{level}%", f"{level}%"),
                       f"{name} at {level}% after {turn}")

    def shown_and_set(self, slider_id, name):
        """The slider's output and the monitor's level in a fresh detection, both as "{n}%"."""
        output = self.program.run("return document.getElementById(arguments[0]).closest('article')"
                                  ".querySelector('output').textContent;", slider_id)
        state, monitors = self.program.invoke("list_monitors")
        self.assertEqual(state, "ok", monitors)
        return output, next(f"{m['brightness']}%" for m in monitors if m["name"] == name)

    def test_a_left_click_shows_the_panel_above_the_icon_with_the_monitors_and_a_click_elsewhere_hides_it(self):
        program = self.start()
        self.assertTrue(hidden(PANEL_TITLE))
        (x, y), (left, top, width, height) = self.open_panel()
        work_left, work_top, work_width, work_height = desktop.work_area()
        self.assertEqual((width, height), (360, 520))
        self.assertGreaterEqual(left, work_left)
        self.assertLessEqual(left + width, work_left + work_width)
        self.assertGreaterEqual(top, work_top)
        self.assertLessEqual(top + height, min(y - GAP, work_top + work_height))
        self.assertLessEqual(abs(left + width // 2 - x), max(0, x + width // 2 - (work_left + work_width)) + 1)

        self.switch_to_panel_page()
        status = program.wait_for(
            "const s = document.getElementById('quick-status').textContent; return /個螢幕/.test(s) && s;",
            what="the panel's monitors")
        self.assertEqual(status, "2 個螢幕 · 滑桿滾輪 ±5% · Shift ±1%")
        names = program.run("return [...document.querySelectorAll('.quick-monitor label > span:nth-child(2)')]"
                            ".map((s) => s.textContent);")
        self.assertEqual(names, ["E2E Left", "E2E Right"])

        # The page's outputs and the other window's fresh detection agree on what the wheel did.
        x, y = self.slider_centre("quick-display-1")
        desktop.click(left + x, top + y, WHEEL_DOWN)
        program.wait_for("return document.querySelector('.quick-monitor output').textContent === '55%';",
                         what="one wheel step")
        program.switch_to(program.main_handle)
        state, monitors = program.invoke("list_monitors")
        self.assertEqual(state, "ok", monitors)
        self.assertEqual([m["brightness"] for m in monitors], [55, 30])

        settings = wait_until(lambda: shown(SETTINGS_TITLE), "the settings window")
        desktop.click(settings[0] + 20, settings[1] + 20, LEFT)
        wait_until(lambda: hidden(PANEL_TITLE), "the panel to hide when another window is clicked")

        # A second left click shows it again; a third one hides it.
        self.open_panel()
        x, y = tray_icon_centre()
        desktop.click(x, y, LEFT)
        wait_until(lambda: hidden(PANEL_TITLE), "the panel to hide on the next click")

    def test_a_click_on_the_empty_desktop_hides_the_panel_and_a_click_on_the_settings_window_after_it_too(self):
        self.start()
        _, panel = self.open_panel()
        settings = wait_until(lambda: shown(SETTINGS_TITLE), "the settings window")
        x, y = empty_desktop_point((panel, settings))
        desktop.click(x, y, LEFT)
        wait_until(lambda: hidden(PANEL_TITLE), "the panel to hide on a click on the desktop")
        self.assertEqual(desktop.active_window(), 0, "the click left no window active")

        self.open_panel()
        desktop.click(settings[0] + 20, settings[1] + 20, LEFT)
        wait_until(lambda: hidden(PANEL_TITLE), "the panel to hide on a click on the settings window")

    def test_each_wheel_notch_moves_the_monitor_by_5_percent_and_with_shift_by_1_percent_both_ways(self):
        self.start()
        place = self.open_panel_page()
        self.assert_notches(place, "quick-display-1", "E2E Left",
                            [(WHEEL_DOWN, False, 55), (WHEEL_DOWN, False, 50), (WHEEL_UP, False, 55),
                             (WHEEL_DOWN, True, 54), (WHEEL_UP, True, 55), (WHEEL_UP, True, 56), (WHEEL_UP, False, 61)])

    def test_a_wheel_notch_moves_a_coarse_monitor_by_one_of_its_own_levels_both_ways(self):
        self.start(COARSE_RIG)
        place = self.open_panel_page()
        # From the top, each notch asks for a percentage that rounds back to the level the monitor is at.
        self.assert_notches(place, "quick-display-1", "E2E Ten Steps",
                            [(WHEEL_DOWN, True, 90), (WHEEL_DOWN, False, 80), (WHEEL_UP, True, 90)])
        self.assert_notches(place, "quick-display-2", "E2E Three Steps",
                            [(WHEEL_DOWN, False, 67), (WHEEL_DOWN, True, 33), (WHEEL_UP, False, 67)])

    def test_the_panel_has_the_keyboard_at_once_so_escape_hides_it_every_time(self):
        self.start()
        for attempt in range(6):
            _, place = self.open_panel()
            if attempt % 2:
                # A notch of the wheel over the panel first, as a user who scrolls and then leaves.
                desktop.click(place[0] + place[2] // 2, place[1] + place[3] // 2, WHEEL_DOWN)
            desktop.key("Escape")
            wait_until(lambda: hidden(PANEL_TITLE), f"Escape to hide the panel (opening {attempt + 1})")

    def test_the_settings_window_and_the_panel_come_to_the_desktop_the_user_is_on(self):
        self.start()
        settings = desktop.find(SETTINGS_TITLE)
        self.addCleanup(desktop.switch_desktop, 0)

        def on_desktop(number, title, window=None):
            window = window or desktop.find(title)
            return (window is not None and desktop.desktop_of(window) == number and shown(title) and
                    desktop.active_window() == window)

        # Left open on the first desktop while the user works on another, it comes along from the tray menu and
        # from the panel's way to the full settings.
        for number, bring in ((1, lambda: pick_from_tray_menu(0)), (2, self.open_full_settings_from_panel)):
            self.switch_desktop(number)
            self.assertTrue(hidden(SETTINGS_TITLE))
            bring()
            wait_until(lambda: on_desktop(number, SETTINGS_TITLE, settings),
                       f"the settings window to come to desktop {number + 1} with the focus")
            if number == 2:
                self.assertTrue(hidden(PANEL_TITLE), "the panel hides once it has opened the settings")

        # The panel opens on the desktop the user is on, wherever it was shown last.
        self.switch_desktop(3)
        self.open_panel()
        wait_until(lambda: on_desktop(3, PANEL_TITLE), "the panel on desktop 4 with the focus")

    @staticmethod
    def switch_desktop(number):
        """Shows another virtual desktop and waits until the window manager's popup naming it has gone, so no
        click meets that instead of the tray menu."""
        before = set(desktop.popups())
        desktop.switch_desktop(number)
        wait_until(lambda: desktop.current_desktop() == number and set(desktop.popups()) <= before,
                   f"desktop {number + 1}")

    def open_full_settings_from_panel(self):
        """A click on the panel's "完整設定 ↗", once its page is ready."""
        place = self.open_panel_page()
        x, y = self.program.run("const r = document.getElementById('quick-settings').getBoundingClientRect();"
                                "return [r.left + r.width / 2, r.top + r.height / 2];")
        self.program.switch_to(self.program.main_handle)
        desktop.click(place[0] + x, place[1] + y, LEFT)

    def test_showing_the_settings_window_loads_its_page_at_once_when_it_waits_to_load_again(self):
        program = self.start()
        desktop.close(desktop.find(SETTINGS_TITLE))
        wait_until(lambda: hidden(SETTINGS_TITLE), "the settings window to hide on close")
        # Ended soon after each load, the pages wait longer each time; kill them until they wait half a minute.
        long_wait = 'window "main" ended (it crashed); loading the page again in 32 s'

        def waiting_long():
            program.kill_page_processes()
            return long_wait in program.output()
        wait_until(waiting_long, "the pages to wait half a minute", seconds=90)
        pick_from_tray_menu(0)
        wait_until(lambda: shown(SETTINGS_TITLE), "the settings window to come back")
        # Well before the half minute is over.
        program.new_session(seconds=25)
        program.wait_for("return document.querySelectorAll('article.monitor').length === 2;",
                         what="the settings window's monitors")

    def test_quick_notches_on_a_slow_coarse_monitor_each_move_it_one_of_its_own_levels(self):
        # Every write takes 250 ms, so the second and third notch come while the first one is being written.
        self.start(slow_copy_of(COARSE_RIG, self, write_ms=250))
        place = self.open_panel_page()
        for slider_id, name, level in [("quick-display-1", "E2E Ten Steps", 70),
                                       ("quick-display-2", "E2E Three Steps", 0)]:
            x, y = self.slider_centre(slider_id)
            desktop.clicks(place[0] + x, place[1] + y, WHEEL_DOWN, 3)
            wait_until(lambda: self.shown_and_set(slider_id, name) == (f"{level}%", f"{level}%"),
                       f"{name} at {level}% after three quick notches down from the top")

    def test_the_menu_brings_the_settings_window_back(self):
        self.start()
        settings = desktop.find(SETTINGS_TITLE)
        desktop.close(settings)
        wait_until(lambda: hidden(SETTINGS_TITLE), "the settings window to hide on close")
        pick_from_tray_menu(0)
        self.assertTrue(hidden(PANEL_TITLE), "a right click leaves the panel alone")
        wait_until(lambda: shown(SETTINGS_TITLE), "the settings window to come back")
        # Still the same page: it was hidden, not closed.
        self.assertEqual(len(self.program.run("return document.querySelectorAll('article.monitor');")), 2)


class QuitTest(unittest.TestCase):
    def test_quit_in_the_menu_ends_the_program_with_code_zero(self):
        config_home = tempfile.mkdtemp(prefix="sorivane-e2e-quit-")
        self.addCleanup(shutil.rmtree, config_home, ignore_errors=True)
        program = Program(BINARY, x_server.display, config_home, RIG)
        self.addCleanup(program.stop)
        wait_until(lambda: shown(SETTINGS_TITLE), "the settings window")
        pick_from_tray_menu(1)
        wait_until(lambda: program.process.poll() is not None, "the program to end")
        self.assertEqual(program.process.returncode, 0, program.report())


if __name__ == "__main__":
    unittest.main()
