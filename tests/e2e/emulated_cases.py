"""What the end-to-end tests of the real monitor layer share: the program started in an emulated machine of the
test's under an X server whose outputs show the monitors' EDIDs, its monitor cards, and the checks of the wire."""

import os
import shutil
import tempfile
import unittest

from emulated_machine import EmulatedMachine, Monitor, edid
from program_under_test import Program, wait_until
import x11_outputs

DESK = edid(manufacturer="DEL", product=0x40F7, serial=0x2468, name="E2E Desk")
SIDE = edid(manufacturer="GSM", product=0x5B7F, serial=0x1357, name="E2E Side")
CAPABILITIES = "(prot(monitor)type(lcd)model(E2E Desk)cmds(01 02 03 0C E3 F3)vcp(10 12 14(03 04 05 08) 60(0F 11))" \
               "mccs_ver(2.2))"
NO_DDC = "無法讀取亮度。請在螢幕選單開啟 DDC/CI；筆電內建螢幕與部分轉接器不支援此控制方式。"
NO_CONTROL = "此顯示器未提供實體螢幕控制介面"
NO_COLOUR_CONTROL = "螢幕未回報硬體色溫控制能力，可改用 Windows 夜間光線"
BRIGHTNESS, COLOUR_PRESET, INPUT = 0x10, 0x14, 0x60
DDC_ADDRESS, EDID_ADDRESS = 0x37, 0x50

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


def side_monitor(**changes):
    settings = dict(edid=SIDE, vcp={BRIGHTNESS: (20, 100), INPUT: (17, 18)})
    settings.update(changes)
    return Monitor(**settings)


class EmulatedMachineCase(unittest.TestCase):
    """The program started on an emulated machine of the test's."""

    binary = os.environ["SORIVANE_E2E_BINARY"]

    def setUp(self):
        self.config_home = tempfile.mkdtemp(prefix="sorivane-e2e-real-")
        self.addCleanup(shutil.rmtree, self.config_home, ignore_errors=True)
        self.machine = None

    def tearDown(self):
        # Whatever a test did, the program never spoke to what it must leave alone.
        if self.machine:
            self.assertEqual(self.machine.violations(), [])

    def start(self, devices, display, output_edids=None, i2c_dev_loaded=True):
        """The program on the emulated machine (made once a test, from `devices`); the X outputs show the given
        EDIDs (None: the desk monitor's on the first output)."""
        if output_edids is None:
            output_edids = {x11_outputs.output_names(display)[0]: DESK}
        for output, shown in output_edids.items():
            x11_outputs.set_edid(display, output, shown)
        if self.machine is None:
            self.machine = EmulatedMachine(devices, i2c_dev_loaded=i2c_dev_loaded)
            self.addCleanup(self.machine.close)
        program = Program(self.binary, display, self.config_home, None, machine=self.machine)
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

    def settled_error(self, program, index, text):
        program.wait_for(f"const card = (() => {{ {CARDS} }})()[arguments[0]];"
                         "return card && !card.busy && card.error === arguments[1];", index, text,
                         what=f"card {index} saying {text}")

    def lines(self, **fields):
        """The traffic log's lines that have all the given fields."""
        return [line for line in self.machine.traffic() if all(line.get(k) == v for k, v in fields.items())]

    def all_closed(self):
        """Once every opened descriptor is closed again (a detection of the background ticker may be under way,
        and a bus's lock is kept for its rest after a command)."""
        wait_until(lambda: len(self.lines(op="open", result="ok")) == len(self.lines(op="close")),
                   "every opened descriptor to be closed")

    def check_the_wire(self, edid_buses=()):
        """Every descriptor opened close-on-exec and closed again; no EDID read over the bus its connector
        shows, but on `edid_buses`: a connector's own adapters, one of which reaches its monitor."""
        self.all_closed()
        opens = self.lines(op="open")
        self.assertTrue(opens)
        self.assertTrue(all(line.get("cloexec") for line in opens), opens)
        self.assertEqual([line for line in self.lines(addr=EDID_ADDRESS) if line["bus"] not in edid_buses], [],
                         "no EDID read over the bus")
