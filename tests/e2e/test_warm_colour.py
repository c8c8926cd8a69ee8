"""Warm colour mode in the whole Linux program, as the settings window's panel shows it, against the
monitors of warm_rig.json: one offering both warm presets at 6500 K, one offering neither, one silent.
With SORIVANE_E2E_SCREENSHOTS naming a folder, the panel is photographed there in both themes."""

import base64
import json
import os
import shutil
import tempfile
import unittest

from page_scripts import CHOOSE_AND_APPLY, COLOUR_STATUS_IS
from program_under_test import ModuleXServer, Program

BINARY = os.environ["SORIVANE_E2E_BINARY"]
RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "warm_rig.json")
SCREENSHOTS = os.environ.get("SORIVANE_E2E_SCREENSHOTS")
SETTINGS_FOLDER = "com.sorivane.desktop"
WARM_KEY = r"\\?\display#e2e0011#5&1a2b3c&0&uid4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"
NO_INPUT = "螢幕未回報輸入來源，無法可靠辨識切換到另一台電腦；請務必在切換前還原。"

ROWS = """
return [...document.querySelectorAll('#color-monitors article.color-monitor')].map((row) => ({
  name: row.querySelector('h3').textContent,
  notes: [...row.querySelectorAll('.info-note')].map((p) => p.textContent),
  options: [...row.querySelectorAll('option')].map((o) => o.value),
  selected: row.querySelector('select').value,
  apply: row.querySelector('[data-color-apply]').disabled,
  error: row.querySelector('p.error')?.textContent ?? null,
}));
"""



x_server = ModuleXServer()
setUpModule = x_server.start
tearDownModule = x_server.stop


class WarmColourTest(unittest.TestCase):
    def setUp(self):
        self.config_home = tempfile.mkdtemp(prefix="sorivane-e2e-warm-")
        self.program = Program(BINARY, x_server.display, self.config_home, RIG)

    def tearDown(self):
        self.program.stop()
        shutil.rmtree(self.config_home, ignore_errors=True)

    def originals(self):
        path = os.path.join(self.config_home, SETTINGS_FOLDER, "color-originals.json")
        with open(path, encoding="utf-8") as saved:
            return json.load(saved)

    def wait_status(self, text):
        self.program.wait_for(COLOUR_STATUS_IS, text, what=f"the colour status {text!r}")

    def photograph(self, name):
        if not SCREENSHOTS:
            return
        for theme in ("dark", "light"):
            self.assertEqual(self.program.invoke("set_appearance", {"appearance": theme}), ("ok", None))
            self.program.wait_for("return document.documentElement.dataset.theme === arguments[0];", theme,
                                  what="the theme")
            self.program.run("document.getElementById('warmth').scrollIntoView();")
            png = base64.b64decode(self.program.request("GET", "/screenshot"))
            os.makedirs(SCREENSHOTS, exist_ok=True)
            with open(os.path.join(SCREENSHOTS, f"warm-{name}-{theme}.png"), "wb") as shot:
                shot.write(png)

    def test_switching_a_monitor_warm_and_back(self):
        program = self.program
        program.wait_for("return /^偵測到 3 個螢幕/.test(document.getElementById('status').textContent);",
                         what="the monitor cards")
        program.run("document.querySelector('#warmth summary').click();"
                    "document.getElementById('probe-colors').click();")
        self.wait_status("已偵測 3 個螢幕；僅支援的選項可套用。")
        self.assertEqual(program.run(ROWS), [
            {"name": "E2E Warm", "notes": ["偵測時色溫：6500K"], "options": ["4000", "5000"], "selected": "5000",
             "apply": False, "error": None},
            {"name": "E2E Cool", "notes": ["偵測時色溫：6500K"], "options": [], "selected": "", "apply": True,
             "error": "未回報 4000K／5000K 暖色預設，可改用 Windows 夜間光線"},
            {"name": "E2E Silent", "notes": ["偵測時色溫：未知／自訂", NO_INPUT], "options": [], "selected": "",
             "apply": True, "error": "螢幕未回報硬體色溫控制能力，可改用 Windows 夜間光線"},
        ])
        self.assertTrue(program.run("return document.getElementById('restore-colors').disabled;"))

        program.run(CHOOSE_AND_APPLY, "E2E Warm", "4000")
        self.wait_status("螢幕已確認暖色設定。切換電腦前請先還原。")
        self.assertEqual(self.originals(), {WARM_KEY: {"name": "E2E Warm", "kelvin": 6500, "input_source": 15}})
        self.assertEqual(program.run(ROWS)[0]["notes"], ["偵測時色溫：4000K · 原始色溫 6500K 已保存"])
        self.assertEqual(program.run("return document.getElementById('last-action').textContent;"),
                         "E2E Warm 已套用暖色 4000K")
        self.assertFalse(program.run("return document.getElementById('restore-colors').disabled;"))
        self.photograph("applied")

        program.run("document.getElementById('restore-colors').click();")
        self.wait_status("已確認還原 1 台，現在可手動切換電腦。")
        self.assertEqual(self.originals(), {})
        self.assertEqual(program.run(ROWS)[0]["notes"], ["偵測時色溫：6500K"])
        self.assertEqual(program.run("return document.getElementById('last-action').textContent;"),
                         "已確認還原 1 台色溫，可手動切換電腦。")
        state, notice = program.invoke("get_osd_state")
        self.assertEqual((state, notice["title"], notice["message"]),
                         ("ok", "還原色溫", "已確認還原 1 台色溫，可手動切換電腦。"))
        self.assertTrue(program.run("return document.getElementById('restore-colors').disabled;"))

    def test_night_light_without_a_handler_says_how_to_find_it(self):
        program = self.program
        program.wait_for("return /^偵測到/.test(document.getElementById('status').textContent);",
                         what="the monitor cards")
        program.run("document.querySelector('#warmth summary').click();"
                    "document.getElementById('night-light').click();")
        program.wait_for("return document.getElementById('color-error').textContent;", what="the Night Light text")
        self.assertEqual(program.run("return document.getElementById('color-error').textContent;"),
                         "無法開啟 Windows 夜間光線設定，請從系統設定手動開啟")
        self.assertEqual(program.run("return document.getElementById('color-status').textContent;"),
                         "尚未偵測；不影響一般亮度控制。")
        self.photograph("night-light")


if __name__ == "__main__":
    unittest.main()
