"""The whole Linux program on the monitor layouts of the machines people have, as their drivers lay them out
below the kernel's interface (tests/emulation/layouts.py): a laptop with its panel and a dock, NVIDIA's driver,
amdgpu with two monitors of one model. Xorg with the dummy driver lights an output a monitor, each showing its
monitor's EDID as the X driver would."""

import unittest

from emulated_cases import (BRIGHTNESS, DDC_ADDRESS, DESK, EDID_ADDRESS, NO_CONTROL, NO_DDC, SIDE,
                            EmulatedMachineCase, desk_monitor, side_monitor)
from emulated_machine import edid, namespaces_allowed
from layouts import LAPTOP_PANEL, Port, amdgpu_card, evdi_dock, i915_laptop, nvidia_card
from layouts import I915_LVDS_LAPTOP_BUSES, DualModePort, i915_lvds_laptop, nvidia_card_unprobed
from page_scripts import RELEASE_SLIDER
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


if __name__ == "__main__":
    unittest.main()
