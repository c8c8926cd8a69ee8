"""The whole Linux program, as a user sees it in the settings window, against the monitors of rig.json:
the second monitor refuses every brightness write."""

import datetime
import json
import os
import shutil
import tempfile
import time
import unittest
import zoneinfo

from page_scripts import CLICK_BUTTON, RELEASE_SLIDER
from program_under_test import ModuleXServer, Program, TrayDesktop, XServer, wait_until
from x11_desktop import Desktop

BINARY = os.environ["SORIVANE_E2E_BINARY"]
RIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "rig.json")
SETTINGS_FOLDER = "com.sorivane.desktop"
SETTINGS_TITLE = "Sorivane"
# Four loads of the pages and their ends, and 7 s of waits between them, on a loaded machine.
REPEATED_KILL_SECONDS = 120
FIRST_KEY = r"\\?\display#e2e0001#5&1a2b3c&0&uid4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}"

CARDS = """
return [...document.querySelectorAll('article.monitor')].map((card) => ({
  name: card.querySelector('h3').textContent,
  level: card.querySelector('output')?.textContent ?? null,
  line: card.querySelector('.slider-row + [role=status]')?.textContent ?? null,
  busy: card.querySelector('input[type=range]')?.disabled ?? null,
  summary: card.querySelector('.preset-summary')?.textContent ?? null,
}));
"""



# Names a new scene in the scenes panel and saves the current levels under it.
SAVE_SCENE = """
const name = document.querySelector('#features form.inline-form input[type=text]');
name.value = arguments[0];
name.dispatchEvent(new Event('input', { bubbles: true }));
name.form.querySelector('button[type=submit]').click();
"""

APPLY_SCENE = """
const row = [...document.querySelectorAll('section.scene-row')]
  .find((section) => section.querySelector('input[type=text]').value === arguments[0]);
[...row.querySelectorAll('button')].find((button) => button.textContent === '套用').click();
"""

# Zones far apart and without daylight saving; a session runs in the first one whose clock differs from the
# machine's, so a schedule read on the machine's clock cannot fall due in time.
SESSION_ZONES = ("Asia/Taipei", "America/Bogota")
EVERY_DAY = list(range(7))


def session_zone():
    try:
        with open("/etc/localtime", "rb") as machine_file:
            machine = zoneinfo.ZoneInfo.from_file(machine_file)
    except OSError:
        machine = datetime.timezone.utc
    now = datetime.datetime.now(datetime.timezone.utc)
    return next(name for name in SESSION_ZONES if zoneinfo.ZoneInfo(name).utcoffset(now) != machine.utcoffset(now))


def next_minute(zone, room_seconds=3):
    """The start of the zone's next minute with room to save a schedule before it."""
    now = datetime.datetime.now(zone)
    minute = now.replace(second=0, microsecond=0) + datetime.timedelta(minutes=1)
    if (minute - now).total_seconds() < room_seconds:
        minute += datetime.timedelta(minutes=1)
    return minute


x_server = ModuleXServer()
setUpModule = x_server.start
tearDownModule = x_server.stop


class ProgramTest(unittest.TestCase):
    def setUp(self):
        self.config_home = tempfile.mkdtemp(prefix="sorivane-e2e-")
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        shutil.rmtree(self.config_home, ignore_errors=True)

    def start(self, rig=RIG, environment=None):
        program = Program(BINARY, x_server.display, self.config_home, rig, environment)
        self.programs.append(program)
        return program

    def cards(self, program, count=2):
        return program.wait_for(f"const cards = (() => {{ {CARDS} }})();"
                                f"return cards.length === {count} && cards.every((c) => !c.busy) ? cards : null;",
                                what="the monitor cards")

    def settled_card(self, program, index):
        """The card once its slider is usable again after a change."""
        script = f"const card = (() => {{ {CARDS} }})()[arguments[0]];" \
                 "return card && !card.busy && card.line !== '正在調整…' ? card : null;"
        return program.wait_for(script, index, what="the card to settle")

    def listed_brightness(self, program):
        state, monitors = program.invoke("list_monitors")
        self.assertEqual(state, "ok", monitors)
        return [monitor["brightness"] for monitor in monitors]

    def settings_file(self):
        return os.path.join(self.config_home, SETTINGS_FOLDER, "profiles.json")

    def test_the_cards_match_the_rig(self):
        program = self.start()
        cards = self.cards(program)
        self.assertEqual([c["name"] for c in cards], ["E2E Left", "E2E Right"])
        self.assertEqual([c["level"] for c in cards], ["60%", "30%"])
        self.assertEqual([c["summary"] for c in cards], ["尚未儲存預設亮度"] * 2)

    def test_a_slider_release_sets_the_monitor_and_the_card_shows_it(self):
        program = self.start()
        self.cards(program)
        program.run(RELEASE_SLIDER, 0, 35)
        card = self.settled_card(program, 0)
        self.assertEqual((card["level"], card["line"]), ("35%", ""))
        self.assertEqual(self.listed_brightness(program), [35, 30])

    def test_each_arrow_press_on_a_focused_slider_makes_a_step(self):
        program = self.start()
        self.cards(program)
        program.run("document.querySelector('article.monitor input[type=range]').focus();")
        keys = Desktop(x_server.display)
        left, top, width, height = wait_until(lambda: keys.shown(SETTINGS_TITLE), "the settings window")
        keys.move_to(left + width // 2, top + height // 2)
        for level in (61, 62, 63):
            keys.key("Right")
            card = wait_until(lambda: (c := self.settled_card(program, 0))["level"] == f"{level}%" and c,
                              f"the card at {level}%")
            self.assertEqual(card["line"], "")
        self.assertEqual(self.listed_brightness(program), [63, 30])

    def test_a_settings_window_whose_page_process_ended_loads_its_page_again(self):
        program = self.start()
        self.cards(program)
        wait_until(program.kill_page_processes, "a page process to kill")
        ended = 'the page process of window "main" ended (it crashed); loading the page again'
        wait_until(lambda: ended in program.output(), "the program to say that the page ended")
        # A crashed page ends the WebDriver session, not the program: a new one finds the page loaded again.
        program.new_session()
        self.cards(program)
        # The settings window's own page: only its label may ask for the version.
        self.assertEqual(program.invoke("shell:app_version"), ("ok", "0.1.0"))
        program.run(RELEASE_SLIDER, 0, 45)
        self.assertEqual(self.settled_card(program, 0)["level"], "45%")
        self.assertEqual(self.listed_brightness(program), [45, 30])
        self.assertEqual(program.output().count(ended), 1)

    def test_pages_that_end_again_and_again_load_again_ever_more_slowly_and_come_back_once_it_stops(self):
        program = self.start()
        self.cards(program)
        kills = 0
        eight_seconds = "loading the page again in 8 s"

        def waiting_eight_seconds():
            nonlocal kills
            kills += program.kill_page_processes()
            self.assertIsNone(program.process.poll(), f"the program ended{program.report()}")
            return eight_seconds in program.output()
        wait_until(waiting_eight_seconds, "the pages to wait 8 s", seconds=REPEATED_KILL_SECONDS)
        # Soon after each load, the pages wait 1, 2, 4, 8 s... before the next: before the 8 s wait at most four
        # ends (a first one may need no wait, on a start slow enough to count as a steady run) of the one process
        # all three windows share, each reported once for each window.
        lines = program.output().splitlines()
        before = lines[:next(number for number, line in enumerate(lines) if eight_seconds in line)]
        ends = sum("the page process of window" in line for line in before)
        self.assertGreaterEqual(kills, 3)
        self.assertLessEqual(ends, 12, program.report())
        # The longest wait is a minute; this one is 8 s.
        program.new_session(seconds=75)
        self.cards(program)
        program.run(RELEASE_SLIDER, 0, 45)
        self.assertEqual(self.settled_card(program, 0)["level"], "45%")

    def test_a_failed_write_shows_the_cores_text_unchanged(self):
        program = self.start()
        self.cards(program)
        program.run(RELEASE_SLIDER, 1, 80)
        card = self.settled_card(program, 1)
        state, text = program.invoke("set_brightness", {"id": "\\\\.\\DISPLAY2:0", "percent": 80})
        self.assertEqual(state, "error")
        self.assertIn("模擬的 DDC/CI 寫入失敗", text)
        self.assertEqual(card["line"], text)
        self.assertEqual(card["level"], "30%")
        self.assertEqual(self.listed_brightness(program), [60, 30])

    def test_a_saved_default_is_written_pretty_and_restored_after_a_restart(self):
        program = self.start()
        self.cards(program)
        program.run(CLICK_BUTTON, 0, "將目前亮度存為預設")
        program.wait_for("return document.querySelector('.preset-summary')?.textContent === '預設亮度 60%';",
                         what="the saved default")
        with open(self.settings_file(), encoding="utf-8") as saved:
            text = saved.read()
        settings = json.loads(text)
        self.assertEqual(text, json.dumps(settings, indent=2, ensure_ascii=False))
        self.assertEqual(settings["profiles"][FIRST_KEY]["percent"], 60)
        program.stop()

        restarted = self.start()
        cards = self.cards(restarted)
        self.assertEqual(cards[0]["summary"], "預設亮度 60%")
        self.assertEqual(restarted.invoke("set_brightness", {"id": "\\\\.\\DISPLAY1:0", "percent": 10}), ("ok", 10))
        restarted.run(CLICK_BUTTON, 0, "恢復預設")
        restarted.wait_for("return document.querySelector('article.monitor output')?.textContent === '60%';",
                           what="the restored level")
        self.assertEqual(self.listed_brightness(restarted), [60, 30])

    def rig_with(self, change):
        """A copy of rig.json changed by `change`, written beside the settings."""
        with open(RIG, encoding="utf-8") as source:
            rig = json.load(source)
        change(rig)
        rig_file = os.path.join(self.config_home, "rig.json")
        with open(rig_file, "w", encoding="utf-8") as target:
            json.dump(rig, target)
        return rig_file

    def test_a_scene_saved_in_its_panel_brings_the_saved_levels_back(self):
        # Both monitors take writes here, so the scene applies whole.
        program = self.start(self.rig_with(lambda rig: rig["desktop_monitors"][1]["physical"][0].pop(
            "set_brightness_error")))
        self.cards(program)
        program.run(SAVE_SCENE, "工作")
        program.wait_for("return document.querySelector('section.scene-row') !== null;", what="the saved scene")
        with open(self.settings_file(), encoding="utf-8") as saved:
            scenes = json.load(saved)["scenes"]
        self.assertEqual([scene["name"] for scene in scenes], ["工作"])
        self.assertEqual(scenes[0]["targets"][FIRST_KEY]["percent"], 60)

        program.run(RELEASE_SLIDER, 0, 35)
        self.assertEqual(self.settled_card(program, 0)["level"], "35%")
        program.run(APPLY_SCENE, "工作")
        program.wait_for("return document.querySelector('article.monitor output')?.textContent === '60%';",
                         what="the scene's level on the card")
        self.assertEqual(self.listed_brightness(program), [60, 30])
        self.assertEqual(program.invoke("get_control_state")[1]["active_scene"], scenes[0]["id"])

    def test_the_ticker_puts_back_a_level_changed_on_the_monitor_itself(self):
        # Someone presses the first monitor's buttons 3 s after the start.
        rig_file = self.rig_with(lambda rig: rig["desktop_monitors"][0]["physical"][0].update(
            hand_change={"after_ms": 3000, "current": 25}))
        os.makedirs(os.path.dirname(self.settings_file()))
        profile = {"name": "E2E Left", "percent": 60, "auto_restore": True, "input_source": 15}
        with open(self.settings_file(), "w", encoding="utf-8") as settings:
            json.dump({"profiles": {FIRST_KEY: profile}}, settings)

        program = self.start(rig_file)
        self.cards(program)
        # The change, then one 5 s cycle, well inside the bound.
        deadline = time.monotonic() + 20
        last_action = None
        while time.monotonic() < deadline and last_action != "E2E Left 已自動恢復預設亮度 60%":
            state, snapshot = program.invoke("get_control_state")
            self.assertEqual(state, "ok", snapshot)
            last_action = snapshot["last_action"]
            time.sleep(0.2)
        self.assertEqual(last_action, "E2E Left 已自動恢復預設亮度 60%")
        self.assertEqual(self.listed_brightness(program), [60, 30])

    def test_a_schedule_falls_due_at_the_minute_of_the_sessions_time_zone(self):
        zone_name = session_zone()
        zone = zoneinfo.ZoneInfo(zone_name)
        program = self.start(self.rig_with(lambda rig: rig["desktop_monitors"][1]["physical"][0].pop(
            "set_brightness_error")), environment={"TZ": zone_name})
        self.cards(program)
        command = {"kind": "save_scene", "id": None, "name": "晚間"}
        self.assertEqual(program.invoke("automation_command", {"command": command}), ("ok", None))
        scene_id = program.invoke("get_control_state")[1]["settings"]["scenes"][0]["id"]
        first = "\\\\.\\DISPLAY1:0"
        self.assertEqual(program.invoke("set_brightness", {"id": first, "percent": 35}), ("ok", 35))

        # A schedule is due once its minute begins after the previous 5 s cycle: the wait is for the start of
        # the zone's next minute and one cycle more.
        due = next_minute(zone)
        schedule = {"id": "", "scene_id": scene_id, "time": due.strftime("%H:%M"), "days": EVERY_DAY,
                    "enabled": True}
        command = {"kind": "save_schedule", "schedule": schedule}
        self.assertEqual(program.invoke("automation_command", {"command": command}), ("ok", None))

        def applied():
            state, snapshot = program.invoke("get_control_state")
            self.assertEqual(state, "ok", snapshot)
            done = (snapshot["brightness"].get(first), snapshot["active_scene"],
                    snapshot["pending_scheduled_displays"]) == (60, scene_id, 0)
            return done and datetime.datetime.now(zone)
        seconds = (due - datetime.datetime.now(zone)).total_seconds() + 15
        applied_at = wait_until(applied, f"the schedule of {schedule['time']} in {zone_name}", seconds=seconds)
        self.assertGreaterEqual(applied_at, due)
        self.assertEqual(self.listed_brightness(program), [60, 30])

    def test_only_the_settings_window_may_ask_for_the_version(self):
        program = self.start()
        self.cards(program)
        self.assertEqual(program.invoke("shell:app_version"), ("ok", "0.1.0"))
        program.open_second_window()
        self.assertEqual(program.invoke("shell:app_version"),
                         ("error", "shell:app_version not allowed on window automation-1"))
        self.assertEqual(program.invoke("get_appearance"), ("ok", "dark"))
        program.switch_to(program.main_handle)
        self.assertEqual(program.invoke("shell:app_version"), ("ok", "0.1.0"))


class NoTrayHostTest(unittest.TestCase):
    """A window manager (openbox) and, at first, no tray host: nothing could bring a hidden window back."""

    def setUp(self):
        server = XServer()
        self.addCleanup(server.stop)
        self.desktop = Desktop(server.display)
        self.tray_desktop = TrayDesktop(server.display, self.desktop, tray=False)
        self.addCleanup(self.tray_desktop.stop)
        config_home = tempfile.mkdtemp(prefix="sorivane-e2e-tray-")
        self.addCleanup(shutil.rmtree, config_home, ignore_errors=True)
        self.program = Program(BINARY, server.display, config_home, RIG)
        self.addCleanup(self.program.stop)

    def test_closing_minimizes_the_settings_window_until_a_tray_host_holds_the_icon_then_hides_it(self):
        desktop, program = self.desktop, self.program
        program.wait_for("return document.querySelectorAll('article.monitor').length === 2;",
                         what="the settings window")
        settings = wait_until(lambda: desktop.shown(SETTINGS_TITLE) and desktop.find(SETTINGS_TITLE),
                              "the settings window")
        desktop.close(settings)
        wait_until(lambda: desktop.minimized(settings), "the settings window to go to the task bar on close")
        # A task bar's button asks the window manager to activate it.
        desktop.activate(settings)
        wait_until(lambda: desktop.shown(SETTINGS_TITLE), "the settings window to come back from the task bar")
        self.assertEqual(len(program.run("return document.querySelectorAll('article.monitor');")), 2,
                         "the same page, never closed")

        self.tray_desktop.start_tray()
        wait_until(lambda: desktop.icon_centre(SETTINGS_TITLE), "the icon in the tray host that came later")
        desktop.close(settings)
        wait_until(lambda: not desktop.shown(SETTINGS_TITLE), "the settings window to hide on close")
        self.assertFalse(desktop.minimized(settings), "hidden, not in the task bar")


if __name__ == "__main__":
    unittest.main()
