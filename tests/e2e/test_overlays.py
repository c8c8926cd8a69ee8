"""The OSD and the identify windows of the whole Linux program. The X screen is as large as the rig's primary
monitor (2560x1440 at 0,0), which is the monitor the windowing system reports as primary; the rig's second
monitor (1920x1080 at 2560,0) lies beyond it, where the identify window still goes, as the rig says."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from program_under_test import E2EFailure, ModuleXServer, Program, wait_until

BINARY = os.environ["SORIVANE_E2E_BINARY"]
RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rig.json")
FIRST = "\\\\.\\DISPLAY1:0"
SECOND = "\\\\.\\DISPLAY2:0"
OSD_TITLE = "Sorivane 亮度"
IDENTIFY_TITLE = "Sorivane 識別螢幕"
# One top-level window as xwininfo lists the root's children: id, name, size and absolute position.
TOP_LEVEL = re.compile(r'^\s*(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$')

# The title and rows of the OSD page once it shows the third notice.
OSD_PAGE = """
const app = document.getElementById('app');
if (app.dataset.osdSequence !== '3') return null;
return [app.querySelector('.osd-title').textContent, [...app.querySelectorAll('.osd-row')].map((row) => row.textContent)];
"""

x_server = ModuleXServer(screen="2560x1440x24")
setUpModule = x_server.start
tearDownModule = x_server.stop


def _xwininfo(*args):
    """What xwininfo prints; nothing for a window that went away meanwhile."""
    env = dict(os.environ, DISPLAY=x_server.display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    return subprocess.run(["xwininfo", *args], env=env, capture_output=True, text=True, timeout=10).stdout


def shown_windows_by_id(title, including_hidden=False):
    """The viewable top-level windows with the title: (x, y, width, height) by X window id; with including_hidden,
    the hidden ones as well, as they were last placed."""
    found = {}
    for line in _xwininfo("-root", "-children").splitlines():
        match = TOP_LEVEL.match(line)
        if not match or match.group(2) != title:
            continue
        if including_hidden or "Map State: IsViewable" in _xwininfo("-id", match.group(1)):
            width, height, x, y = (int(match.group(i)) for i in range(3, 7))
            found[match.group(1)] = (x, y, width, height)
    return found


def shown_windows(title, including_hidden=False):
    """The viewable top-level windows with the title (with including_hidden, the hidden ones too), as (x, y,
    width, height)."""
    return list(shown_windows_by_id(title, including_hidden).values())


class OverlayTest(unittest.TestCase):
    def setUp(self):
        self.config_home = tempfile.mkdtemp(prefix="sorivane-e2e-")
        self.program = Program(BINARY, x_server.display, self.config_home, RIG)
        self.program.wait_for("return document.querySelectorAll('article.monitor').length === 2;",
                              what="the monitor cards")

    def tearDown(self):
        self.program.stop()
        shutil.rmtree(self.config_home, ignore_errors=True)

    def in_page(self, query, script):
        """Runs the script in the page of the window whose page has the query, then returns to the settings
        window; None while there is no such page (a page still loading is not one yet)."""
        program = self.program
        try:
            for handle in program.request("GET", "/window/handles"):
                try:
                    program.switch_to(handle)
                    if program.request("GET", "/url").endswith("index.html" + query):
                        return program.run(script)
                except E2EFailure:
                    continue
            return None
        finally:
            program.switch_to(program.main_handle)

    def test_a_brightness_change_shows_the_osd_near_the_bottom_of_the_primary_monitor_then_hides_it(self):
        program = self.program
        for percent in (35, 36, 37):  # as a held key repeats
            # Taken before the command: its notice comes after it, so the OSD cannot go before this plus 2 s.
            last_change = time.monotonic()
            self.assertEqual(program.invoke("set_brightness", {"id": FIRST, "percent": percent}), ("ok", percent))
        # Centred across the 2560 pixels, its bottom edge 72 pixels above the monitor's bottom edge; where it was
        # placed, as a loaded machine may list it first on its way there, or answer only once it has hidden again.
        placed = [(1100, 1440 - 72 - 96, 360, 96)]
        wait_until(lambda: shown_windows(OSD_TITLE, including_hidden=True) == placed, "the OSD where it belongs")
        visible = program.invoke("osd_visible")
        if time.monotonic() - last_change < 2.0:  # a slow machine may already be past the hiding time
            self.assertEqual(visible, ("ok", True))
        notice = wait_until(lambda: self.in_page("?osd=1", OSD_PAGE), "the last notice in the OSD page")
        self.assertEqual(notice, ["◐  亮度", ["E2E Left37%"]])
        wait_until(lambda: not shown_windows(OSD_TITLE), "the OSD to hide", seconds=10)
        self.assertGreaterEqual(time.monotonic() - last_change, 2.0)
        self.assertEqual(program.invoke("osd_visible"), ("ok", False))

    def test_each_notice_gives_the_osd_its_own_height_smaller_as_well_as_larger(self):
        program = self.program
        bottom = 1440 - 72
        # The preview lists both monitors; a change of one lists one. Each height differs from the one before,
        # so the window's place, shown or already hidden again, tells that the notice was shown: a loaded
        # machine may answer the command after the 2 s the OSD stays.
        for command, args, rows in (("automation_command", {"command": {"kind": "preview_osd"}}, 2),
                                    ("set_brightness", {"id": FIRST, "percent": 45}, 1),
                                    ("automation_command", {"command": {"kind": "preview_osd"}}, 2)):
            self.assertEqual(program.invoke(command, args)[0], "ok")
            height = 60 + 36 * rows
            placed = [(1100, bottom - height, 360, height)]
            wait_until(lambda: shown_windows(OSD_TITLE, including_hidden=True) == placed,
                       f"the OSD {height} pixels high for {rows} rows")

    def test_identify_shows_the_number_centred_on_its_monitor_for_three_seconds(self):
        program = self.program
        # Taken before the command: the window shows after it, so it cannot go before this plus 3 s.
        asked = time.monotonic()
        self.assertEqual(program.invoke("identify_monitor", {"id": SECOND}), ("ok", None))
        first = wait_until(lambda: shown_windows_by_id(IDENTIFY_TITLE), "the identify window")
        self.assertEqual(list(first.values()), [(2560 + 850, 460, 220, 160)])
        self.assertEqual(program.invoke("identify_monitor", {"id": SECOND}), ("ok", None))
        again = shown_windows_by_id(IDENTIFY_TITLE)
        # Listed within 3 s of the first command, the first window was still up all along: the very same one must
        # be the only one. Later, a slow machine may rightly be showing a new one.
        if time.monotonic() - asked < 3.0:
            self.assertEqual(again, first, "a second identify within 3 s does nothing")
        wait_until(lambda: not shown_windows(IDENTIFY_TITLE), "the identify window to go", seconds=10)
        self.assertGreaterEqual(time.monotonic() - asked, 2.9)
        self.assertEqual(program.invoke("identify_monitor", {"id": "\\\\.\\DISPLAY9:0"}),
                         ("error", "螢幕已移除，請重新偵測"))


if __name__ == "__main__":
    unittest.main()
