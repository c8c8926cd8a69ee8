"""The whole Linux program on the monitor layouts of the machines people have, as their drivers lay them out
below the kernel's interface (tests/emulation/layouts.py): a laptop with its panel and a dock, NVIDIA's driver,
amdgpu with two monitors of one model. Xorg with the dummy driver lights an output a monitor, each showing its
monitor's EDID as the X driver would."""

import unittest

from emulated_cases import (BRIGHTNESS, DDC_ADDRESS, DESK, EDID_ADDRESS, NO_CONTROL, NO_DDC, SIDE,
                            EmulatedMachineCase, desk_monitor, side_monitor)
from emulated_machine import Adapter, Connector, EmulatedMachine, edid, gpu, namespaces_allowed
from layouts import LAPTOP_PANEL, Port, amdgpu_card, evdi_dock, i915_laptop, nvidia_card
from layouts import I915_LVDS_LAPTOP_BUSES, DualModePort, WakingPort, i915_lvds_laptop, nvidia_card_unprobed
from page_scripts import RELEASE_SLIDER
from program_under_test import wait_until
import x11_outputs

TWIN = edid(manufacturer="DEL", product=0x4100, serial=0x5555, name="E2E Twin")
SAME_IDENTITY = ("無法讀取實體螢幕：{} 上的螢幕與另一台螢幕回報相同的身分，程式無法分辨要調整哪一台 (os error 76)")


class DummyOutputsCase(EmulatedMachineCase):
    """An X server with the dummy driver and `OUTPUTS` lit side by side."""

    OUTPUTS = 2

    @classmethod
    def setUpClass(cls):
        cls.server = x11_outputs.DummyXServer()
        for index in range(1, cls.OUTPUTS):
            x11_outputs.add_output(cls.server.display, f"DUMMY{index}", 1920, 1080, right_of=f"DUMMY{index - 1}")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def start_showing(self, devices, *edids):
        """The program, with output DUMMY<i> showing the i-th EDID."""
        return self.start(devices, self.server.display, {f"DUMMY{i}": shown for i, shown in enumerate(edids)})


@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class LaptopWithDockTest(DummyOutputsCase):
    OUTPUTS = 3

    def test_the_panel_is_never_a_ddc_target_and_the_docks_monitor_has_no_control_interface(self):
        # The panel (eDP-1, its AUX adapter on bus 5), a monitor on HDMI (gmbus dpb, bus 1), one at the dock.
        devices = [*i915_laptop(hdmi=desk_monitor()), *evdi_dock(monitor_edid=SIDE)]
        program = self.start_showing(devices, LAPTOP_PANEL, DESK, SIDE)
        panel, desk, dock = self.cards(program, count=3)
        self.assertEqual((panel["name"], panel["level"], panel["error"], panel["specs"]["連接方式"]),
                         ("Laptop Panel", None, NO_DDC, "內建面板"))
        self.assertEqual((desk["name"], desk["level"], desk["specs"]["連接方式"]), ("E2E Desk", "60%", "HDMI"))
        self.assertEqual((dock["name"], dock["level"], dock["error"]), ("E2E Side", None, NO_CONTROL))
        program.run(RELEASE_SLIDER, 1, 35)
        self.settled_level(program, 1, "35%")
        self.assertEqual(self.machine.vcp(1)[BRIGHTNESS], 35)
        # Nothing ever went to the panel's adapter, and every connector named its monitor's bus.
        self.assertEqual(self.lines(bus=5), [])
        self.assertEqual(self.lines(addr=EDID_ADDRESS), [])
        self.check_the_wire()


@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class NvidiaTest(DummyOutputsCase):
    def test_the_adapters_are_searched_once_and_each_card_drives_its_own_monitor(self):
        # NVIDIA's connectors link no adapter; two of the card's four ports are empty and answer late.
        devices = nvidia_card([Port("DP-1", 5, monitor=desk_monitor()), Port("DP-2", 6),
                               Port("HDMI-A-1", 7, monitor=side_monitor()), Port("DP-3", 8)])
        program = self.start_showing(devices, DESK, SIDE)
        desk, side = self.cards(program, count=2)
        self.assertEqual((desk["level"], side["level"]), ("60%", "20%"))
        searched = self.lines(addr=EDID_ADDRESS, op="write")
        self.assertEqual(sorted(line["bus"] for line in searched), [5, 6, 7, 8])

        # Later steps and detections find the monitors' buses without asking an adapter again.
        program.run(RELEASE_SLIDER, 1, 70)
        self.settled_level(program, 1, "70%")
        self.assertEqual((self.machine.vcp(5)[BRIGHTNESS], self.machine.vcp(7)[BRIGHTNESS]), (60, 70))
        self.assertEqual(program.invoke("list_monitors")[0], "ok")
        self.assertEqual(len(self.lines(addr=EDID_ADDRESS, op="write")), len(searched))
        self.assertEqual([line for line in self.lines(addr=DDC_ADDRESS) if line["bus"] in (6, 8)], [])


@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class AmdgpuTwinsTest(DummyOutputsCase):
    def test_twins_are_told_apart_only_by_connector_id(self):
        # Two monitors of one model, EDID and serial alike, on DP-1 (a native DisplayPort monitor on its AUX
        # adapter, bus 9, the hw bus 5 failing every transfer) and HDMI-A-1 (bus 6); the kernel shows each
        # connector's id.
        devices = amdgpu_card([Port("DP-1", 5, monitor=desk_monitor(edid=TWIN), aux_bus=9),
                               Port("HDMI-A-1", 6, monitor=side_monitor(edid=TWIN))],
                              connector_ids={"DP-1": 90, "HDMI-A-1": 96})
        for output in ("DUMMY0", "DUMMY1"):
            x11_outputs.set_connector_id(self.server.display, output, None)
        program = self.start_showing(devices, TWIN, TWIN)
        cards = self.cards(program, count=2)
        self.assertEqual([card["error"] for card in cards],
                         [SAME_IDENTITY.format("DUMMY0"), SAME_IDENTITY.format("DUMMY1")])
        self.assertEqual(self.lines(op="open"), [])
        program.stop()

        # An X driver that gives each output its connector's id, as the modesetting driver does.
        x11_outputs.set_connector_id(self.server.display, "DUMMY0", 96)
        x11_outputs.set_connector_id(self.server.display, "DUMMY1", 90)
        self.addCleanup(x11_outputs.set_connector_id, self.server.display, "DUMMY0", None)
        self.addCleanup(x11_outputs.set_connector_id, self.server.display, "DUMMY1", None)
        program = self.start_showing(devices, TWIN, TWIN)
        self.assertEqual([card["level"] for card in self.cards(program, count=2)], ["20%", "60%"])
        program.run(RELEASE_SLIDER, 0, 80)
        self.settled_level(program, 0, "80%")
        self.assertEqual((self.machine.vcp(9)[BRIGHTNESS], self.machine.vcp(6)[BRIGHTNESS]), (60, 80))
        # DP-1's two adapters are read once to find the one that reaches its monitor; HDMI-A-1 has one.
        self.check_the_wire(edid_buses={5, 9})


@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class AmdgpuDisplayPortTest(DummyOutputsCase):
    def test_a_native_display_port_monitor_is_reached_over_aux_and_a_dongles_over_the_hw_bus(self):
        # DP-1: a native DisplayPort monitor, on its AUX adapter (bus 9) only, the hw bus (5) failing every
        # transfer with EIO. DP-2: an HDMI monitor behind a passive DP++ dongle, on the hw bus (6) only.
        devices = amdgpu_card([Port("DP-1", 5, monitor=desk_monitor(), aux_bus=9),
                                            DualModePort("DP-2", 6, monitor=side_monitor(), aux_bus=10)])
        program = self.start_showing(devices, DESK, SIDE)
        desk, side = self.cards(program, count=2)
        self.assertEqual((desk["level"], desk["error"], side["level"], side["error"]), ("60%", None, "20%", None))
        first = self.lines(addr=EDID_ADDRESS, op="write")
        self.assertEqual(sorted(line["bus"] for line in first), [5, 6, 9])

        program.run(RELEASE_SLIDER, 0, 35)
        self.settled_level(program, 0, "35%")
        program.run(RELEASE_SLIDER, 1, 45)
        self.settled_level(program, 1, "45%")
        self.assertEqual((self.machine.vcp(9)[BRIGHTNESS], self.machine.vcp(6)[BRIGHTNESS]), (35, 45))
        self.assertEqual(program.invoke("list_monitors")[0], "ok")
        # Found once: no later step reads at 0x50, and DDC/CI never goes to the adapter that does not reach.
        self.assertEqual(len(self.lines(addr=EDID_ADDRESS, op="write")), len(first))
        self.assertEqual([line for line in self.lines(addr=DDC_ADDRESS) if line["bus"] in (5, 10)], [])
        self.check_the_wire(edid_buses={5, 6, 9})


@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class NvidiaWithoutSysfsEdidsTest(DummyOutputsCase):
    def test_the_card_is_searched_though_its_connectors_show_no_edid(self):
        # No KMS client has probed nvidia-drm's connectors: their edid files are empty; the X outputs show them.
        devices = nvidia_card_unprobed([Port("DP-1", 5, monitor=desk_monitor()), Port("DP-2", 6),
                                        Port("HDMI-A-1", 7, monitor=side_monitor())])
        program = self.start_showing(devices, DESK, SIDE)
        self.assertEqual([card["level"] for card in self.cards(program, count=2)], ["60%", "20%"])
        program.run(RELEASE_SLIDER, 1, 70)
        self.settled_level(program, 1, "70%")
        self.assertEqual((self.machine.vcp(5)[BRIGHTNESS], self.machine.vcp(7)[BRIGHTNESS]), (60, 70))
        self.assertEqual(program.invoke("list_monitors")[0], "ok")
        # Each adapter read once; the empty port's ENXIO was kept.
        self.assertEqual(sorted(line["bus"] for line in self.lines(addr=EDID_ADDRESS, op="write")), [5, 6, 7])


@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class LvdsLaptopTest(DummyOutputsCase):
    def test_the_vga_monitor_is_found_and_the_panels_pin_never_opened(self):
        # LVDS-1 and VGA-1 link no adapter; the panel's EEPROM on "i915 gmbus panel", the monitor on gmbus vga.
        devices = i915_lvds_laptop(vga=desk_monitor())
        program = self.start_showing(devices, LAPTOP_PANEL, DESK)
        panel, vga = self.cards(program, count=2)
        self.assertEqual((panel["name"], panel["level"], panel["error"], panel["specs"]["連接方式"]),
                         ("Laptop Panel", None, NO_DDC, "內建面板"))
        self.assertEqual((vga["name"], vga["level"], vga["error"]), ("E2E Desk", "60%", None))
        program.run(RELEASE_SLIDER, 1, 30)
        self.settled_level(program, 1, "30%")
        vga_bus = I915_LVDS_LAPTOP_BUSES["i915 gmbus vga"]
        self.assertEqual(self.machine.vcp(vga_bus)[BRIGHTNESS], 30)
        # Not one line on the panel's pin, not even an open (an open would be a violation too).
        self.assertEqual(self.lines(bus=I915_LVDS_LAPTOP_BUSES["i915 gmbus panel"]), [])


@unittest.skipIf(namespaces_allowed(), namespaces_allowed())
class FaultsThatPassTest(DummyOutputsCase):
    """Monitors that wake, or change modes, while the program runs: each is controllable again after the next
    detection at which it answers, with nothing unplugged or restarted."""

    WAKING = ("無法讀取實體螢幕：/dev/i2c-9 讀不到螢幕的 EDID（傳輸逾時）；螢幕可能正在喚醒，下次偵測時會再讀取 "
              "(os error 110)")
    HELD = "無法讀取實體螢幕：另一個程式正在使用 /dev/i2c-9，請稍後再試 (os error 11)"

    def edid_reads(self, bus):
        return len(self.lines(bus=bus, addr=EDID_ADDRESS, op="write"))

    def detect_until(self, program, done):
        """Presses "重新偵測" until `done()`, waiting each time for the detection's traffic."""
        for _ in range(8):
            if done():
                return
            lines = len(self.machine.traffic())
            program.run("document.getElementById('refresh').click();")
            wait_until(lambda: len(self.machine.traffic()) > lines, "the detection's traffic")
            self.cards(program, count=2)
        self.assertTrue(done(), "still not there after eight detections")

    def test_a_display_port_monitor_whose_aux_adapter_fails_its_first_reads_is_controllable_once_it_answers(self):
        # DP-1: a native DisplayPort monitor on its AUX adapter (bus 9), the hw bus (5) failing every transfer with
        # EIO, its first three AUX transfers timing out. HDMI-A-1 (bus 6): a monitor that answers throughout.
        failing = 3
        devices = amdgpu_card([WakingPort("DP-1", 5, monitor=desk_monitor(), aux_bus=9, failing_transfers=failing),
                               Port("HDMI-A-1", 6, monitor=side_monitor())])
        program = self.start_showing(devices, DESK, SIDE)
        desk, side = self.cards(program, count=2)
        self.assertEqual((desk["level"], desk["error"]), (None, self.WAKING))
        self.assertEqual((side["level"], side["error"]), ("20%", None))

        # Each detection reads the connector's two adapters again, until the AUX adapter answers.
        self.detect_until(program, lambda: self.edid_reads(9) > failing)
        self.settled_level(program, 0, "60%")
        self.assertEqual((self.edid_reads(9), self.edid_reads(5)), (failing + 1, failing + 1))
        program.run(RELEASE_SLIDER, 0, 35)
        self.settled_level(program, 0, "35%")
        self.assertEqual((self.machine.vcp(9)[BRIGHTNESS], self.machine.vcp(6)[BRIGHTNESS]), (35, 20))
        # Found: no later detection reads at 0x50.
        self.assertEqual(program.invoke("list_monitors")[0], "ok")
        self.assertEqual((self.edid_reads(9), self.edid_reads(5)), (failing + 1, failing + 1))
        self.check_the_wire(edid_buses={5, 9})

    def test_a_monitor_that_said_it_had_no_brightness_is_controllable_after_the_next_detection(self):
        # The desk monitor answers its first brightness request "unsupported", as one waking or in a picture mode
        # that locks its brightness does; the side monitor answers throughout.
        desk = desk_monitor(unsupported_first={BRIGHTNESS: 1})
        devices = [gpu(connectors=[Connector("HDMI-A-1", edid=DESK, ddc=Adapter(5, "i915 gmbus dpb", monitor=desk)),
                                   Connector("HDMI-A-2", edid=SIDE, ddc=Adapter(6, "i915 gmbus dpc",
                                                                               monitor=side_monitor()))])]
        program = self.start_showing(devices, DESK, SIDE)
        desk, side = self.cards(program, count=2)
        self.assertEqual((desk["level"], desk["error"], side["level"]), (None, NO_DDC, "20%"))

        self.detect_until(program, lambda: self.cards(program, count=2)[0]["level"] == "60%")
        program.run(RELEASE_SLIDER, 0, 45)
        self.settled_level(program, 0, "45%")
        self.assertEqual(self.machine.vcp(5)[BRIGHTNESS], 45)
        # With all its codes: its input source too.
        status, monitors = program.invoke("list_monitors")
        self.assertEqual(status, "ok", monitors)
        self.assertEqual([m["input_source"] for m in monitors], [15, 17])

    def test_a_set_on_a_monitor_whose_bus_is_known_touches_no_adapter_another_program_holds(self):
        # DP-1's AUX adapter (bus 9), not chosen yet, is held by another program from before the start.
        devices = amdgpu_card([Port("DP-1", 5, monitor=desk_monitor(), aux_bus=9),
                               Port("HDMI-A-1", 6, monitor=side_monitor())])
        self.machine = EmulatedMachine(devices)
        self.addCleanup(self.machine.close)
        with self.machine.hold_bus_lock(9):
            program = self.start_showing(devices, DESK, SIDE)
            desk, side = self.cards(program, count=2)
            self.assertEqual((desk["error"], side["level"]), (self.HELD, "20%"))
            status, monitors = program.invoke("list_monitors")
            self.assertEqual(status, "ok", monitors)
            for percent in (35, 45):
                before = len(self.machine.traffic())
                self.assertEqual(program.invoke("set_brightness", {"id": monitors[1]["id"], "percent": percent}),
                                 ("ok", percent))
                # Nothing of the set went to DP-1's adapters: no open, no lock, no transfer.
                self.assertEqual([line for line in self.machine.traffic()[before:] if line["bus"] in (5, 9)], [])
            self.assertEqual(self.machine.vcp(6)[BRIGHTNESS], 45)
        # Once the other program lets go, the next detection finds DP-1's monitor.
        self.detect_until(program, lambda: self.cards(program, count=2)[0]["level"] == "60%")


if __name__ == "__main__":
    unittest.main()
