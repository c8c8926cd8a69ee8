"""The whole Linux program on its real monitor layer, with no simulated rig: the X server's outputs carry the
EDID a driver would give them, and below the kernel's interface an emulated machine shows DRM connectors and
I2C adapters in sysfs, with DDC/CI monitors answering on /dev/i2c-N."""

import json
import os
import unittest

from emulated_cases import (BRIGHTNESS, COLOUR_PRESET, DDC_ADDRESS, DESK, INPUT, NO_COLOUR_CONTROL, NO_DDC,
                            EmulatedMachineCase, desk_monitor, side_monitor)
from emulated_machine import (Adapter, Connector, EmulatedMachine, Monitor, edid, gpu, namespaces_allowed,
                              smbus_controller, wire_bytes)
from page_scripts import CHOOSE_AND_APPLY, CLICK_BUTTON, COLOUR_STATUS_IS, RELEASE_SLIDER
from program_under_test import ModuleXServer, XServer, wait_until
from x11_desktop import Desktop
import x11_outputs

SETTINGS_FOLDER = "com.sorivane.desktop"
BUS = 5
SIDE = side_monitor().edid


def one_display_port_monitor(monitor=None, access="ok"):
    """A graphics card whose DisplayPort connector shows the desk monitor, with its AUX adapter, beside an
    SMBus controller that must never be touched."""
    aux = Adapter(BUS, "DPDDC-A", monitor=monitor or desk_monitor(), access=access)
    return [gpu(connectors=[Connector("DP-1", edid=DESK, aux=aux)]), smbus_controller()]


x_server = ModuleXServer()
setUpModule = x_server.start
tearDownModule = x_server.stop


class OneOutputCase(EmulatedMachineCase):
    """The program on the module's Xvfb, whose one output shows the desk monitor's EDID."""

    def start(self, devices, display=None, output_edids=None, i2c_dev_loaded=True):
        return super().start(devices, display or x_server.display, output_edids, i2c_dev_loaded)


@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class RealMonitorsTest(OneOutputCase):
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

    def test_an_x_server_without_randr_is_named_as_the_cause(self):
        server = XServer(options=["-extension", "RANDR"])
        self.addCleanup(server.stop)
        program = self.start(one_display_port_monitor(), display=server.display, output_edids={})
        self.assertEqual(program.invoke("list_monitors"),
                         ("error", f"螢幕偵測失敗：X 伺服器（DISPLAY={server.display}） 不支援 RandR 1.3，"
                                   "無法讀取顯示器配置 (os error 93)"))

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

    def two_monitors(self, left=None, right=None):
        left, right = left or desk_monitor(), right or side_monitor()
        return [gpu(connectors=[Connector("DP-1", edid=left.edid, aux=Adapter(BUS, "DPDDC-A", monitor=left)),
                                Connector("HDMI-A-1", edid=right.edid, ddc=Adapter(6, "i915 gmbus dpb", monitor=right))]),
                smbus_controller()]

    def start_two(self, left=None, right=None):
        devices = self.two_monitors(left, right)
        program = self.start(devices, self.server.display, {"DUMMY0": devices[0].connectors[0].edid,
                                                            "DUMMY1": devices[0].connectors[1].edid})
        return program, self.cards(program, count=2)

    def test_each_card_drives_its_own_monitor(self):
        program, (left, right) = self.start_two()
        self.assertEqual([(card["name"], card["level"], card["specs"]["連接方式"]) for card in (left, right)],
                         [("E2E Desk", "60%", "DisplayPort"), ("E2E Side", "20%", "HDMI")])
        self.assertEqual(right["specs"]["桌面位置"], "X 1920 · Y 0")
        program.run(RELEASE_SLIDER, 1, 70)
        self.settled_level(program, 1, "70%")
        self.assertEqual((self.machine.vcp(BUS)[BRIGHTNESS], self.machine.vcp(6)[BRIGHTNESS]), (60, 70))

    def test_a_slow_monitor_an_endless_capabilities_string_and_another_tool_holding_a_bus(self):
        # The desk monitor answers only 150 ms after a request; the side one never ends its capabilities string.
        program, (left, right) = self.start_two(desk_monitor(reply_ms=150), side_monitor(endless_capabilities=1))
        self.assertEqual((left["level"], right["level"]), ("60%", "20%"))
        program.run(RELEASE_SLIDER, 0, 45)
        self.settled_level(program, 0, "45%")
        self.assertEqual(self.machine.vcp(BUS)[BRIGHTNESS], 45)
        # After its first good reply, every reply is asked for once the monitor has had its time.
        waits = self.reply_waits(BUS)
        first_good = next(i for i, (_, good) in enumerate(waits) if good)
        self.assertTrue(all(ms >= 150 for ms, _ in waits[first_good:]), waits)

        # The endless string ends the read, a failure remembered: the second look asks the monitor nothing.
        status, rows = program.invoke("get_color_monitors")
        self.assertEqual(status, "ok", rows)
        self.assertEqual([row["error"] for row in rows][1], NO_COLOUR_CONTROL)
        asked = self.capabilities_requests(6)
        self.assertTrue(0 < asked <= 64, asked)
        self.assertEqual(program.invoke("get_color_monitors")[0], "ok")
        self.assertEqual(self.capabilities_requests(6), asked)

        # Another DDC/CI tool holds the side monitor's bus: the slider says so at once, and works once it is free.
        release = self.take_bus_lock(6)
        try:
            program.run(RELEASE_SLIDER, 1, 70)
            self.settled_error(program, 1, "無法開啟實體螢幕：另一個程式正在使用 /dev/i2c-6，請稍後再試 (os error 11)")
        finally:
            release()
        program.run(RELEASE_SLIDER, 1, 70)
        self.settled_level(program, 1, "70%")
        self.assertEqual(self.machine.vcp(6)[BRIGHTNESS], 70)

    def reply_waits(self, bus):
        """For each DDC/CI reply read on the bus: how long after its request it was read, and whether it came."""
        waits, requested = [], None
        for line in self.lines(bus=bus, addr=DDC_ADDRESS):
            if line["op"] == "write" and line.get("request") == "get_vcp":
                requested = line["t_ms"]
            elif line["op"] == "read" and requested is not None:
                waits.append((line["t_ms"] - requested, line.get("reply") not in (None, "null")))
                requested = None
        return waits

    def capabilities_requests(self, bus):
        return len(self.lines(bus=bus, op="write", request="capabilities"))

    def take_bus_lock(self, bus):
        """Takes the bus's lock as another tool takes it, once the program has let it go after its own rest;
        gives what lets it go again."""
        def attempt():
            held = self.machine.hold_bus_lock(bus)
            try:
                held.__enter__()
            except RuntimeError:
                return None
            return lambda: held.__exit__(None, None, None)
        return wait_until(attempt, f"the lock of /dev/i2c-{bus}")

@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class UnansweringMonitorsTest(EmulatedMachineCase):
    """Three monitors: the desk one answers everything, the side one never answers its input source (0x60) and
    the third never answers at all."""

    DEAD = edid(manufacturer="AOC", product=0x2402, serial=0x0BAD, name="E2E Dead")
    DESK_BUS, SIDE_BUS, DEAD_BUS = BUS, 6, 7
    LONGEST_REPLY_WAIT_MS = 160

    @classmethod
    def setUpClass(cls):
        cls.server = x11_outputs.DummyXServer()
        x11_outputs.add_output(cls.server.display, "DUMMY1", 1280, 1024, right_of="DUMMY0")
        x11_outputs.add_output(cls.server.display, "DUMMY2", 1280, 1024, below="DUMMY0")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def start_three(self):
        dead = Monitor(edid=self.DEAD, vcp={BRIGHTNESS: (50, 100)}, answers=False)
        side = side_monitor(unanswered_vcp=(INPUT,))
        devices = [gpu(connectors=[
            Connector("DP-1", edid=DESK, aux=Adapter(self.DESK_BUS, "DPDDC-A", monitor=desk_monitor())),
            Connector("HDMI-A-1", edid=SIDE, ddc=Adapter(self.SIDE_BUS, "i915 gmbus dpb", monitor=side)),
            Connector("DP-2", edid=self.DEAD, aux=Adapter(self.DEAD_BUS, "DPDDC-B", monitor=dead))]),
            smbus_controller()]
        program = self.start(devices, self.server.display, {"DUMMY0": DESK, "DUMMY1": SIDE, "DUMMY2": self.DEAD})
        return program, self.cards(program, count=3)

    def vcp_requests(self, bus, since=0):
        return [line for line in self.machine.traffic()[since:]
                if line.get("bus") == bus and line["op"] == "write" and line.get("addr") == DDC_ADDRESS]

    def test_a_monitor_answers_only_what_it_can_and_a_dead_one_holds_up_no_other(self):
        program, cards = self.start_three()
        self.assertEqual([(card["level"], card["error"]) for card in cards],
                         [("60%", None), ("20%", None), (None, NO_DDC)])
        # The first detection gave each unanswered read its paced attempts: three for 0x60 on the side monitor,
        # three for each code on the dead one.
        self.assertEqual(len([r for r in self.vcp_requests(self.SIDE_BUS) if r.get("vcp") == INPUT]), 3)
        first = len(self.machine.traffic())

        status, refused = program.invoke("set_brightness", {"id": program.invoke("list_monitors")[1][2]["id"],
                                                            "percent": 30})
        self.assertEqual(status, "error", refused)
        # The next step on the desk monitor detects again first, and goes through.
        program.run(RELEASE_SLIDER, 0, 45)
        self.settled_level(program, 0, "45%")
        self.assertEqual(self.machine.vcp(self.DESK_BUS)[BRIGHTNESS], 45)
        status, monitors = program.invoke("list_monitors")
        self.assertEqual(status, "ok", monitors)
        self.assertEqual([m["input_source"] for m in monitors], [15, None, None])
        self.assertEqual(monitors[2]["error"], NO_DDC)

        # Since then the side monitor was never asked its input again, and the dead one only ever its brightness,
        # once a look and at the longest wait.
        self.assertFalse([r for r in self.vcp_requests(self.SIDE_BUS, first) if r.get("vcp") == INPUT])
        dead = self.vcp_requests(self.DEAD_BUS, first)
        self.assertTrue(dead)
        self.assertEqual({(r.get("request"), r.get("vcp")) for r in dead}, {("get_vcp", BRIGHTNESS)})
        self.assertTrue(all(ms >= self.LONGEST_REPLY_WAIT_MS for ms in self.reply_waits(self.DEAD_BUS, first)),
                        self.reply_waits(self.DEAD_BUS, first))
        self.all_closed()

    def reply_waits(self, bus, since):
        """How long after its request each DDC/CI read on the bus came."""
        waits, requested = [], None
        for line in self.machine.traffic()[since:]:
            if line.get("bus") != bus or line.get("addr") != DDC_ADDRESS:
                continue
            if line["op"] == "write":
                requested = line["t_ms"]
            elif line["op"] == "read" and requested is not None:
                waits.append(line["t_ms"] - requested)
                requested = None
        return waits


@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class CausesOnTheCardTest(OneOutputCase):
    """A monitor that is there but cannot be reached says why on its card, and a call made on it says the same."""

    HELD = "無法開啟實體螢幕：另一個程式正在使用 /dev/i2c-5，請稍後再試 (os error 11)"
    BOUND = ("無法開啟實體螢幕：/dev/i2c-5 的 DDC/CI 位址已由核心驅動程式（如 ddcci 模組）佔用；請卸載該驅動程式"
             "（modprobe -r ddcci_backlight ddcci）後重新偵測 (os error 16)")

    def ddcci_bound(self):
        """The ddcci module bound at the monitor's DDC/CI address, as it binds where it found a monitor."""
        aux = Adapter(BUS, "DPDDC-A", monitor=desk_monitor(), bound={DDC_ADDRESS: "ddcci"})
        return [gpu(connectors=[Connector("DP-1", edid=DESK, aux=aux)]), smbus_controller()]

    def check_card_and_refusals(self, program, text):
        card, = self.cards(program)
        self.assertEqual((card["name"], card["level"], card["error"]), ("E2E Desk", None, text))
        status, monitors = program.invoke("list_monitors")
        self.assertEqual(status, "ok", monitors)
        listed = monitors[0]["id"]
        self.assertEqual(program.invoke("set_brightness", {"id": listed, "percent": 40}), ("error", text))
        status, rows = program.invoke("get_color_monitors")
        self.assertEqual((status, [row["error"] for row in rows]), ("ok", [text]))
        self.assertEqual(self.machine.vcp(BUS)[BRIGHTNESS], 60)

    def test_a_kernel_driver_bound_at_the_ddc_ci_address_is_named_and_never_forced(self):
        program = self.start(self.ddcci_bound())
        self.check_card_and_refusals(program, self.BOUND)
        # Nothing went to the monitor, and I2C_SLAVE_FORCE (a violation of its own) was never used.
        self.assertEqual(self.lines(addr=DDC_ADDRESS, op="write"), [])
        self.assertEqual(self.machine.violations(), [])
        refused = self.lines(op="ioctl", request="I2C_SLAVE", arg=DDC_ADDRESS)
        self.assertTrue(refused and all(line["result"] == "EBUSY" for line in refused), refused)

    def test_another_program_holding_the_device_is_named_on_the_card_and_on_a_refused_set(self):
        devices = one_display_port_monitor()
        self.machine = EmulatedMachine(devices)
        self.addCleanup(self.machine.close)
        with self.machine.hold_bus_lock(BUS):
            program = self.start(devices)
            self.check_card_and_refusals(program, self.HELD)
        # Once the other program lets go, the next detection finds the monitor controllable.
        program.run("document.getElementById('refresh').click();")
        self.settled_level(program, 0, "60%")


if __name__ == "__main__":
    unittest.main()
