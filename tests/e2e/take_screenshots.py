"""Writes a screenshot of every page mode of the real program, in both themes, for a reviewer to look at:
the settings window at its default and its minimum size (scrolled through, with every panel open), the quick
panel, the OSD with a brightness notice and with a message, and an identify overlay.

Usage: take_screenshots.py BINARY OUTPUT_FOLDER (the program's test build, which allows automation)."""

import base64
import os
import shutil
import sys
import tempfile

from program_under_test import E2EFailure, Program, TrayDesktop, XServer, wait_until
from x11_desktop import LEFT, Desktop

RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screenshot_rig.json")
PRIMARY = "\\\\.\\DISPLAY1:0"
MINIMUM_SIZE = (420, 400)
PANEL_TITLE = "Sorivane 快速調光"
OSD_TITLE = "Sorivane 亮度"
IDENTIFY_TITLE = "Sorivane 識別螢幕"
SETTINGS_TITLE = "Sorivane"

# A scene, a schedule and a sync group, so their panels show rows; then every panel opened.
FILL_PANELS = [
    {"kind": "save_scene", "id": None, "name": "夜間閱讀 — 一個相當長的情境名稱，用來檢查換行是否正確"},
    {"kind": "set_sync", "sync": {"enabled": True, "mode": "absolute", "members": []}},
]
OPEN_PANELS = "for (const d of document.querySelectorAll('details')) d.open = true; return true;"


class Shooter:
    def __init__(self, binary, folder):
        self.binary = binary
        self.folder = folder
        self.x_server = XServer(screen="2560x1440x24")
        self.desktop = Desktop(self.x_server.display)
        self.tray_desktop = TrayDesktop(self.x_server.display, self.desktop)
        self.config_home = tempfile.mkdtemp(prefix="sorivane-screenshots-")
        self.program = Program(binary, self.x_server.display, self.config_home, RIG)
        self.program.wait_for("return document.querySelectorAll('article.monitor').length === 4;",
                              what="the monitor cards")

    def stop(self):
        self.program.stop()
        self.tray_desktop.stop()
        self.x_server.stop()
        shutil.rmtree(self.config_home, ignore_errors=True)

    def save(self, name):
        png = base64.b64decode(self.program.request("GET", "/screenshot"))
        path = os.path.join(self.folder, name + ".png")
        with open(path, "wb") as out:
            out.write(png)
        print(path)

    def settle(self):
        """Two frames, so what the script changed is painted."""
        self.program.request("POST", "/execute/async", {
            "script": "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));",
            "args": []})

    def switch_to_page(self, query):
        for handle in self.program.request("GET", "/window/handles"):
            try:
                self.program.switch_to(handle)
                if self.program.run("return window.location.search;") == query:
                    return True
            except E2EFailure:
                continue
        self.program.switch_to(self.program.main_handle)
        return False

    def prepare_settings(self):
        program = self.program
        for command in FILL_PANELS:
            answer = program.invoke("automation_command", {"command": command})
            if answer[0] != "ok":
                raise E2EFailure(f"{command['kind']}: {answer[1]}")
        program.run("location.reload();")
        program.wait_for("return document.querySelector('.scene-row') !== null;", what="the scene row", loading=True)
        program.run(OPEN_PANELS)

    def settings_window(self, theme, size_name):
        """The settings window scrolled through, one screenshot per screenful."""
        program = self.program
        program.switch_to(program.main_handle)
        program.run(OPEN_PANELS)
        total = program.run("return document.documentElement.scrollHeight;")
        viewport = program.run("return window.innerHeight;")
        for index, top in enumerate(range(0, max(1, total - viewport // 4), max(1, viewport - 40))):
            program.run("window.scrollTo(0, arguments[0]);", top)
            self.settle()
            self.save(f"{theme}-settings-{size_name}-{index + 1}")
        program.run("window.scrollTo(0, 0);")

    def quick_panel(self, theme):
        x, y = wait_until(lambda: self.desktop.icon_centre(SETTINGS_TITLE), "the tray icon")
        self.desktop.click(x, y, LEFT)
        wait_until(lambda: self.desktop.shown(PANEL_TITLE), "the quick panel")
        wait_until(lambda: self.switch_to_page("?quick=1"), "the quick panel's page")
        self.program.wait_for("return document.querySelectorAll('.quick-monitor').length >= 3;",
                              what="the panel's monitors")
        self.program.run("document.querySelector('.quick-content').scrollTop = 0;")
        self.settle()
        self.save(f"{theme}-quick-panel")
        self.program.run("document.querySelector('.quick-content').scrollTop = 1e6;")
        self.settle()
        self.save(f"{theme}-quick-panel-scrolled")
        # While the panel is shown the OSD stays away.
        self.program.run("document.getElementById('quick-close').click();")
        wait_until(lambda: not self.desktop.shown(PANEL_TITLE), "the quick panel to hide")
        self.program.switch_to(self.program.main_handle)

    def osd(self, theme, percent):
        # The sync group moves every member; the one whose writes fail only shortens the notice.
        self.shoot_osd(f"{theme}-osd-notice",
                       lambda: self.program.invoke("set_brightness", {"id": PRIMARY, "percent": percent}))
        self.shoot_osd(f"{theme}-osd-message", lambda: self.program.invoke("restore_color_temperatures"))

    def shoot_osd(self, name, trigger):
        """The OSD shows each notice for 2 s only: its page is found before the notice. The overlays are shot
        off the screen, where their windows show them; the driver's own shot of them never comes."""
        program = self.program
        handle = wait_until(lambda: self.switch_to_page("?osd=1") and program.request("GET", "/window"),
                            "the OSD page")
        shown = program.run("return Number(document.getElementById('app').dataset.osdSequence ?? 0);")
        program.switch_to(program.main_handle)
        trigger()
        program.switch_to(handle)
        program.wait_for("return Number(document.getElementById('app').dataset.osdSequence ?? 0) > arguments[0];",
                         shown, what="the OSD notice")
        # The notice is in the page before it is painted over the last one.
        self.settle()
        self.save_screen(name, wait_until(lambda: self.desktop.shown(OSD_TITLE), "the OSD window"))
        program.switch_to(program.main_handle)

    def save_screen(self, name, place):
        path = os.path.join(self.folder, name + ".png")
        with open(path, "wb") as out:
            out.write(self.desktop.screen_png(*place))
        print(path)

    def identify(self, theme):
        program = self.program
        program.switch_to(program.main_handle)
        program.invoke("identify_monitor", {"id": PRIMARY})
        wait_until(lambda: self.switch_to_page("?identify=1"), "the identify page")
        program.wait_for("return document.querySelector('strong')?.textContent === '1';", what="the number")
        self.settle()
        self.save_screen(f"{theme}-identify", wait_until(lambda: self.desktop.shown(IDENTIFY_TITLE), "the window"))
        program.switch_to(program.main_handle)
        # The next identify of this monitor is refused until this one has gone.
        wait_until(lambda: not self.desktop.shown(IDENTIFY_TITLE), "the identify window to go")

    def set_theme(self, theme):
        program = self.program
        program.switch_to(program.main_handle)
        if program.invoke("set_appearance", {"appearance": theme}) != ("ok", None):
            raise E2EFailure(f"set_appearance {theme} failed")
        program.wait_for("return document.documentElement.dataset.theme === arguments[0];", theme,
                         what="the theme")

    def resize(self, width, height):
        program = self.program
        program.switch_to(program.main_handle)
        program.request("POST", "/window/rect", {"width": width, "height": height})
        program.wait_for("return window.innerWidth <= arguments[0] + 16;", width, what="the new window size")


def main(binary, folder):
    os.makedirs(folder, exist_ok=True)
    shooter = Shooter(binary, folder)
    try:
        shooter.prepare_settings()
        default_size = shooter.program.run("return [window.outerWidth, window.outerHeight];")
        for theme, percent in (("dark", 0), ("light", 100)):
            shooter.set_theme(theme)
            shooter.resize(*default_size)
            shooter.settings_window(theme, "default")
            shooter.resize(*MINIMUM_SIZE)
            shooter.settings_window(theme, "minimum")
            shooter.quick_panel(theme)
            shooter.osd(theme, percent)
            shooter.identify(theme)
    finally:
        shooter.stop()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
