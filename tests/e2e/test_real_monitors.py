"""The whole Linux program on its real monitor layer, with no simulated rig: the X server's outputs carry the
EDID a driver would give them, and below the kernel's interface an emulated machine shows DRM connectors and
I2C adapters in sysfs, with DDC/CI monitors answering on /dev/i2c-N."""

import json
import os
import shutil
import tempfile
import unittest

from emulated_machine import (Adapter, Connector, EmulatedMachine, Monitor, edid, gpu, namespaces_allowed,
                              smbus_controller, wire_bytes)
from page_scripts import CHOOSE_AND_APPLY, CLICK_BUTTON, COLOUR_STATUS_IS, RELEASE_SLIDER
from program_under_test import ModuleXServer, Program, wait_until
from x11_desktop import Desktop
import x11_outputs

BINARY = os.environ["SORIVANE_E2E_BINARY"]
SETTINGS_FOLDER = "com.sorivane.desktop"
BUS = 5
DESK = edid(manufacturer="DEL", product=0x40F7, serial=0x2468, name="E2E Desk")
SIDE = edid(manufacturer="GSM", product=0x5B7F, serial=0x1357, name="E2E Side")
CAPABILITIES = "(prot(monitor)type(lcd)model(E2E Desk)cmds(01 02 03 0C E3 F3)vcp(10 12 14(03 04 05 08) 60(0F 11))" \
               "mccs_ver(2.2))"
NO_DDC = "無法讀取亮度。請在螢幕選單開啟 DDC/CI；筆電內建螢幕與部分轉接器不支援此控制方式。"
BRIGHTNESS, COLOUR_PRESET, INPUT = 0x10, 0x14, 0x60

CARDS = """
return [...document.querySelectorAll('article.monitor')].map((card) => ({
  name: card.querySelector('h3').textContent,
  level: card.querySelector('output')?.textContent ?? null,
  busy: card.querySelector('input[type=range]')?.disabled ?? null,
  error: [...card.querySelectorAll('p.error')].map((p) => p.textContent).filter(Boolean).join(' | ') || null,
  specs: Object.fromEntries([...card.querySelectorAll('dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent])),
}));
"""


def desk_monitor(**changes):
    settings = dict(edid=DESK, vcp={BRIGHTNESS: (60, 100), INPUT: (15, 18), COLOUR_PRESET: (5, 11)},
                    capabilities=CAPABILITIES)
    settings.update(changes)
    return Monitor(**settings)


def one_display_port_monitor(monitor=None, access="ok"):
    """A graphics card whose DisplayPort connector shows the desk monitor, with its AUX adapter, beside an
    SMBus controller that must never be touched."""
    aux = Adapter(BUS, "DPDDC-A", monitor=monitor or desk_monitor(), access=access)
    return [gpu(connectors=[Connector("DP-1", edid=DESK, aux=aux)]), smbus_controller()]


x_server = ModuleXServer()
setUpModule = x_server.start
tearDownModule = x_server.stop


class EmulatedMachineCase(unittest.TestCase):
    """The program started on an emulated machine of the test's."""

    def setUp(self):
        self.config_home = tempfile.mkdtemp(prefix="sorivane-e2e-real-")
        self.addCleanup(shutil.rmtree, self.config_home, ignore_errors=True)
        self.machine = None

    def tearDown(self):
        # Whatever a test did, the program never spoke to what it must leave alone.
        if self.machine:
            self.assertEqual(self.machine.violations(), [])

    def start(self, devices, display=None, output_edids=None, i2c_dev_loaded=True):
        """The program on the emulated machine; the X outputs show the given EDIDs (by default the desk
        monitor's on the only output)."""
        display = display or x_server.display
        for output, shown in (output_edids or {x11_outputs.output_names(display)[0]: DESK}).items():
            x11_outputs.set_edid(display, output, shown)
        if self.machine is None:
            self.machine = EmulatedMachine(devices, i2c_dev_loaded=i2c_dev_loaded)
            self.addCleanup(self.machine.close)
        program = Program(BINARY, display, self.config_home, None, machine=self.machine)
        self.addCleanup(program.stop)
        return program

    def cards(self, program, count=1):
        return program.wait_for(f"const cards = (() => {{ {CARDS} }})();"
                                f"return cards.length === {count} && cards.every((c) => !c.busy) ? cards : null;",
                                what="the monitor cards")

    def settled_level(self, program, index, level):
        program.wait_for(f"const card = (() => {{ {CARDS} }})()[arguments[0]];"
                         "return card && !card.busy && card.level === arguments[1];", index, level,
                         what=f"card {index} at {level}")

    def check_the_wire(self):
        """Every descriptor opened close-on-exec and closed again (a detection of the background ticker may be
        under way, so once it is over); no EDID read over the bus its connector shows."""
        def count(op):
            return len([line for line in self.machine.traffic() if line["op"] == op])
        wait_until(lambda: count("open") == count("close"), "every opened descriptor to be closed")
        opens = [line for line in self.machine.traffic() if line["op"] == "open"]
        self.assertTrue(opens)
        self.assertTrue(all(line.get("cloexec") for line in opens), opens)
        self.assertFalse([line for line in self.machine.traffic() if line.get("addr") == 0x50],
                         "no EDID read over the bus")


@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class RealMonitorsTest(EmulatedMachineCase):
    def test_the_card_shows_the_monitor_as_its_edid_and_connector_name_it_and_a_slider_sets_its_brightness(self):
        program = self.start(one_display_port_monitor())
        card, = self.cards(program)
        self.assertEqual((card["name"], card["level"], card["error"]), ("E2E Desk", "60%", None))
        self.assertEqual((card["specs"]["連接方式"], card["specs"]["廠商代碼"]), ("DisplayPort", "DEL"))
        status, monitors = program.invoke("list_monitors")
        self.assertEqual(status, "ok", monitors)
        self.assertEqual(monitors[0]["details"]["persistent_id"],
                         r"\\?\display#del40f7#sn00002468#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}")
        self.assertEqual(monitors[0]["input_source"], 15)

        program.run(RELEASE_SLIDER, 0, 35)
        self.settled_level(program, 0, "35%")
        self.assertEqual(self.machine.vcp(BUS)[BRIGHTNESS], 35)
        self.check_the_wire()

    def test_the_brightness_shortcut_pressed_on_the_keyboard_changes_the_monitor(self):
        program = self.start(one_display_port_monitor())
        self.cards(program)
        keys = Desktop(x_server.display)
        with keys.holding("Control_L"), keys.holding("Alt_L"):
            keys.key("Up")
        wait_until(lambda: self.machine.vcp(BUS)[BRIGHTNESS] == 65, "the monitor at 65 after one step up")

    def test_warm_mode_writes_the_warm_preset_and_puts_the_original_back(self):
        program = self.start(one_display_port_monitor())
        self.cards(program)
        program.run("document.querySelector('#warmth summary').click();"
                    "document.getElementById('probe-colors').click();")
        program.wait_for(COLOUR_STATUS_IS, "已偵測 1 個螢幕；僅支援的選項可套用。", what="the colour rows")
        program.run(CHOOSE_AND_APPLY, "E2E Desk", "4000")
        program.wait_for(COLOUR_STATUS_IS, "螢幕已確認暖色設定。切換電腦前請先還原。", what="warm mode")
        self.assertEqual(self.machine.vcp(BUS)[COLOUR_PRESET], 3)
        with open(os.path.join(self.config_home, SETTINGS_FOLDER, "color-originals.json"), encoding="utf-8") as saved:
            self.assertEqual([original["kelvin"] for original in json.load(saved).values()], [6500])
        program.run("document.getElementById('restore-colors').click();")
        program.wait_for(COLOUR_STATUS_IS, "已確認還原 1 台，現在可手動切換電腦。", what="the restore")
        self.assertEqual(self.machine.vcp(BUS)[COLOUR_PRESET], 5)
        # Only the two presets went to the monitor, each a Set VCP Feature of 0x14.
        writes = [wire_bytes(line) for line in self.machine.traffic() if line["op"] == "write" and line["addr"] == 0x37]
        sets = [(frame[3], frame[5]) for frame in writes if frame[2] == 0x03]
        self.assertEqual(sets, [(COLOUR_PRESET, 3), (COLOUR_PRESET, 5)])

    def test_a_saved_default_comes_back_after_a_restart(self):
        program = self.start(one_display_port_monitor())
        self.cards(program)
        program.run(CLICK_BUTTON, 0, "將目前亮度存為預設")
        program.wait_for("return document.querySelector('.preset-summary')?.textContent === '預設亮度 60%';",
                         what="the saved default")
        program.stop()
        # Changed at the monitor's own buttons while the program was not running.
        self.machine.set_vcp(BUS, BRIGHTNESS, 25)
        program = self.start(None)
        self.assertEqual(self.cards(program)[0]["level"], "25%")
        program.run(CLICK_BUTTON, 0, "恢復預設")
        self.settled_level(program, 0, "60%")
        self.assertEqual(self.machine.vcp(BUS)[BRIGHTNESS], 60)

    def test_a_monitor_that_does_not_answer_and_a_device_without_access_say_so_on_their_cards(self):
        cases = [
            (desk_monitor(answers=False), "ok", True, NO_DDC),
            (desk_monitor(), "denied", True,
             "無法開啟實體螢幕：沒有權限存取 /dev/i2c-5；請把使用者加入 i2c 群組，或以 udev 規則開放 /dev/i2c-* 裝置"
             " (os error 13)"),
            # No /dev/i2c-* at all: the i2c-dev module is not loaded.
            (desk_monitor(), "ok", False,
             "無法開啟實體螢幕：找不到 /dev/i2c-5；請先載入 i2c-dev 核心模組（modprobe i2c-dev） (os error 2)"),
        ]
        for monitor, access, i2c_dev_loaded, text in cases:
            with self.subTest(access=access, i2c_dev_loaded=i2c_dev_loaded):
                self.machine = None
                program = self.start(one_display_port_monitor(monitor, access), i2c_dev_loaded=i2c_dev_loaded)
                card, = self.cards(program)
                self.assertEqual((card["name"], card["level"], card["error"]), ("E2E Desk", None, text))
                self.assertEqual(self.machine.violations(), [])
                program.stop()

    def test_without_a_drm_tree_the_monitor_is_found_by_the_edid_of_a_display_adapter(self):
        # A driver that gives no connectors: the GPU's own adapters, one of them with the monitor on it.
        devices = [gpu(card=None, adapters=[Adapter(3, "NVIDIA i2c adapter 3"),
                                            Adapter(BUS, "NVIDIA i2c adapter 5", monitor=desk_monitor()),
                                            Adapter(6, "NVIDIA i2c adapter 6", monitor=Monitor(edid=SIDE))]),
                   smbus_controller()]
        program = self.start(devices)
        card, = self.cards(program)
        self.assertEqual((card["name"], card["level"]), ("E2E Desk", "60%"))
        # Xvfb's one output, "screen", names no connector.
        self.assertEqual(card["specs"]["連接方式"], "無法取得")
        program.run(RELEASE_SLIDER, 0, 40)
        self.settled_level(program, 0, "40%")
        self.assertEqual(self.machine.vcp(BUS)[BRIGHTNESS], 40)


@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class TwoMonitorsTest(EmulatedMachineCase):
    """Two monitors side by side on an X server whose dummy driver has outputs to spare."""

    @classmethod
    def setUpClass(cls):
        cls.server = x11_outputs.DummyXServer()
        x11_outputs.add_output(cls.server.display, "DUMMY1", 1280, 1024, right_of="DUMMY0")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def two_monitors(self, left=DESK, right=SIDE):
        right_monitor = Monitor(edid=right, vcp={BRIGHTNESS: (20, 100), INPUT: (17, 18)})
        return [gpu(connectors=[Connector("DP-1", edid=left, aux=Adapter(BUS, "DPDDC-A", monitor=desk_monitor(edid=left))),
                                Connector("HDMI-A-1", edid=right, ddc=Adapter(6, "i915 gmbus dpb", monitor=right_monitor))]),
                smbus_controller()]

    def test_each_card_drives_its_own_monitor(self):
        program = self.start(self.two_monitors(), display=self.server.display,
                             output_edids={"DUMMY0": DESK, "DUMMY1": SIDE})
        left, right = self.cards(program, count=2)
        self.assertEqual([(card["name"], card["level"], card["specs"]["連接方式"]) for card in (left, right)],
                         [("E2E Desk", "60%", "DisplayPort"), ("E2E Side", "20%", "HDMI")])
        self.assertEqual(right["specs"]["桌面位置"], "X 1920 · Y 0")
        program.run(RELEASE_SLIDER, 1, 70)
        self.settled_level(program, 1, "70%")
        self.assertEqual((self.machine.vcp(BUS)[BRIGHTNESS], self.machine.vcp(6)[BRIGHTNESS]), (60, 70))

    def test_two_monitors_of_one_model_that_nothing_tells_apart_are_not_written(self):
        program = self.start(self.two_monitors(left=DESK, right=DESK), display=self.server.display,
                             output_edids={"DUMMY0": DESK, "DUMMY1": DESK})
        cards = self.cards(program, count=2)
        self.assertEqual([card["error"] for card in cards], ["此顯示器未提供實體螢幕控制介面"] * 2)
        self.assertFalse([line for line in self.machine.traffic() if line["op"] == "open"])


if __name__ == "__main__":
    unittest.main()
