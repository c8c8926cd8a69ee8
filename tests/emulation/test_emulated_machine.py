"""The emulated machine as a monitor layer sees it: the sysfs tree and /dev inside the namespace, with the
real /sys kept beside it, and the emulated monitors through the preload, driven by the C++ probe and by
Python as a second host. Needs root and unshare: exits with 77 (skipped) where they are not to be had."""

import fcntl
import json
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
import unittest.mock

from emulated_machine import (Adapter, Connector, EmulatedMachine, Monitor, edid, gpu, namespaces_allowed,
                              smbus_controller, wire_bytes)
from layouts import LAPTOP_PANEL, Port, amdgpu_card, evdi_dock, i915_laptop, nvidia_card
from layouts import I915_LVDS_LAPTOP_BUSES, DualModePort, i915_lvds_laptop, nvidia_card_unprobed

PROBE = os.environ.get("SORIVANE_DDC_PROBE")
TWO_CPUS = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "..", "shared", "tools", "two-cpus")
# A namespace start binds about seventy mounts: on a loaded two-core machine that takes a while.
SECONDS = 120

CPU_ONLINE = "/sys/devices/system/cpu/online"

LEFT = edid(name="Desk Left", serial=11)
RIGHT = edid(manufacturer="ABC", product=7, name="Desk Right", serial=12)
CAPABILITIES = "(prot(monitor)type(lcd)model(E2E)cmds(01 02 03 07 0C E3 F3)vcp(10 14(05 06 08) 60(0F 11))mccs_ver(2.1))"


def mount_points():
    """The mount points of this process's namespace."""
    with open("/proc/self/mountinfo", encoding="utf-8") as mounts:
        return {line.split()[4] for line in mounts}


def desk(**monitor_options):
    """A GPU with an HDMI monitor on bus 5, a DisplayPort one on its AUX adapter (bus 6), a second HDMI
    connector showing the same EDID without a ddc link, a disconnected DisplayPort connector, a spare adapter
    (bus 7) with nothing on it, and an SMBus controller (bus 0)."""
    left = Monitor(edid=LEFT, vcp={0x10: (60, 100), 0x14: (5, 11), 0x60: (15, 18)}, capabilities=CAPABILITIES,
                   **monitor_options)
    right = Monitor(edid=RIGHT, vcp={0x10: (20, 100)}, capabilities="(vcp(10))")
    return [gpu(connectors=[Connector("HDMI-A-1", edid=LEFT, ddc=Adapter(5, "i915 gmbus dpb", monitor=left)),
                            Connector("DP-1", edid=RIGHT, aux=Adapter(6, "DPDDC-B", monitor=right)),
                            Connector("HDMI-A-2", edid=LEFT),
                            Connector("DP-2", connected=False)],
                adapters=[Adapter(7, "i915 gmbus dpc"), Adapter(8, "i915 gmbus dpd", access="denied"),
                          Adapter(9, "i915 gmbus misc", access="absent")]),
            smbus_controller()]


# What a script inside the machine reports of /sys and /dev.
SURVEY = textwrap.dedent("""
    import json, os, stat
    def read(path):
        with open(path, "rb") as f:
            return f.read()
    def listing(path):
        return sorted(os.listdir(path)) if os.path.isdir(path) else None
    def node(path):
        s = os.stat(path)
        return [os.major(s.st_rdev), os.minor(s.st_rdev)] if stat.S_ISCHR(s.st_mode) else None
    drm = "/sys/class/drm"
    facts = {
        "drm": listing(drm),
        "connectors": {c: {"status": read(f"{drm}/{c}/status").decode(), "enabled": read(f"{drm}/{c}/enabled").decode(),
                           "edid": read(f"{drm}/{c}/edid").hex(),
                           "ddc": os.readlink(f"{drm}/{c}/ddc") if os.path.islink(f"{drm}/{c}/ddc") else None,
                           "adapters": [e for e in os.listdir(f"{drm}/{c}") if e.startswith("i2c-")]}
                       for c in (listing(drm) or []) if "-" in c},
        "card_device": os.path.realpath(f"{drm}/card0/device") if os.path.exists(f"{drm}/card0") else None,
        "gpu_class": read("/sys/devices/pci0000:00/0000:00:02.0/class").decode(),
        "bus_i2c": {b: [os.path.realpath(f"/sys/bus/i2c/devices/{b}"), read(f"/sys/bus/i2c/devices/{b}/name").decode()]
                    for b in listing("/sys/bus/i2c/devices")},
        "adapter_parent_class": {b: read(f"/sys/bus/i2c/devices/{b}/device/class").decode()
                                 for b in listing("/sys/bus/i2c/devices")
                                 if os.path.exists(f"/sys/bus/i2c/devices/{b}/device/class")},
        "i2c_dev": {b: read(f"/sys/class/i2c-dev/{b}/dev").decode() for b in (listing("/sys/class/i2c-dev") or [])},
        "nodes": {n: node(f"/dev/{n}") for n in listing("/dev") if n.startswith("i2c-")},
        "cpu_online": read("/sys/devices/system/cpu/online").decode(),
        "cgroup": listing("/sys/fs/cgroup"),
        "pci_real": os.path.exists("/sys/devices/pci0000:00/0000:00:00.0/class"),
        "kernel": os.path.isdir("/sys/kernel/mm"),
        "cpus": os.cpu_count(),
    }
    with open("/dev/null", "w") as null:
        null.write("x")
    print(json.dumps(facts))
""")


def inside(machine, script, runner=()):
    """Runs a Python script in the machine and returns what it printed; a failure fails the test."""
    done = machine.run([*runner, sys.executable, "-c", script], capture_output=True, text=True, timeout=SECONDS)
    if done.returncode != 0:
        raise AssertionError(f"the script in the machine failed ({done.returncode}):\n{done.stdout}\n{done.stderr}")
    return done.stdout


class SysfsTest(unittest.TestCase):
    def test_the_tree_shows_gpus_connectors_and_adapters_as_the_kernel_lays_them_out(self):
        with EmulatedMachine(desk()) as machine:
            facts = json.loads(inside(machine, SURVEY))
        gpu_path = "/sys/devices/pci0000:00/0000:00:02.0"
        self.assertEqual(facts["drm"], ["card0", "card0-DP-1", "card0-DP-2", "card0-HDMI-A-1", "card0-HDMI-A-2",
                                        "version"])
        self.assertEqual(facts["card_device"], gpu_path)
        self.assertEqual(facts["gpu_class"], "0x030000\n")
        connectors = facts["connectors"]
        self.assertEqual(connectors["card0-HDMI-A-1"], {"status": "connected\n", "enabled": "enabled\n",
                                                        "edid": LEFT.hex(), "ddc": "../../../i2c-5", "adapters": []})
        self.assertEqual(connectors["card0-HDMI-A-2"]["edid"], LEFT.hex())
        self.assertIsNone(connectors["card0-HDMI-A-2"]["ddc"])
        self.assertEqual(connectors["card0-DP-1"]["adapters"], ["i2c-6"])
        self.assertIsNone(connectors["card0-DP-1"]["ddc"])
        self.assertEqual(connectors["card0-DP-2"], {"status": "disconnected\n", "enabled": "disabled\n", "edid": "",
                                                    "ddc": None, "adapters": []})
        self.assertEqual(facts["bus_i2c"]["i2c-5"], [f"{gpu_path}/i2c-5", "i915 gmbus dpb\n"])
        self.assertEqual(facts["bus_i2c"]["i2c-6"], [f"{gpu_path}/drm/card0/card0-DP-1/i2c-6", "DPDDC-B\n"])
        self.assertEqual(facts["bus_i2c"]["i2c-0"], ["/sys/devices/pci0000:00/0000:00:1f.4/i2c-0",
                                                     "SMBus I801 adapter\n"])
        self.assertEqual(facts["adapter_parent_class"], {"i2c-0": "0x0c0500\n", "i2c-5": "0x030000\n",
                                                         "i2c-7": "0x030000\n", "i2c-8": "0x030000\n",
                                                         "i2c-9": "0x030000\n"})
        self.assertEqual(facts["i2c_dev"]["i2c-6"], "89:6\n")
        # udev's nodes, but none for the adapter whose node is absent.
        self.assertEqual(facts["nodes"], {f"i2c-{n}": [89, n] for n in (0, 5, 6, 7, 8)})

    def test_a_driver_without_drm_still_has_its_adapters_and_without_i2c_dev_there_are_no_nodes(self):
        devices = [gpu(card=None, adapters=[Adapter(3, "nouveau 3", monitor=Monitor(edid=LEFT))])]
        with EmulatedMachine(devices, i2c_dev_loaded=False) as machine:
            facts = json.loads(inside(machine, SURVEY))
        self.assertIsNone(facts["drm"])
        self.assertEqual(list(facts["bus_i2c"]), ["i2c-3"])
        self.assertEqual(facts["i2c_dev"], {})
        self.assertEqual(facts["nodes"], {})

    def test_the_real_sys_stays_where_programs_look_for_it(self):
        with open(CPU_ONLINE, encoding="ascii") as online:
            cpus_online = online.read()
        with EmulatedMachine(desk()) as machine:
            facts = json.loads(inside(machine, SURVEY))
            self.assertEqual(facts["cpu_online"], cpus_online)
            self.assertEqual(facts["cgroup"], sorted(os.listdir("/sys/fs/cgroup")))
            self.assertTrue(facts["pci_real"] and facts["kernel"])
            if not os.path.exists(TWO_CPUS):
                self.skipTest("no two-cpus tool beside the repository")
            # Under two-cpus already (as CI may run), the file is bound to one that is gone, and no second
            # binding can cover it; the one in force was seen through the machine above.
            if CPU_ONLINE in mount_points():
                self.skipTest("two-cpus is in force already; its cpu/online shows through the machine")
            # The outer namespace's bound cpu/online must show through the inner one.
            two = subprocess.run([TWO_CPUS, *machine.command([sys.executable, "-c", SURVEY])], capture_output=True,
                                 text=True, timeout=SECONDS)
            self.assertEqual(two.returncode, 0, two.stderr)
            self.assertEqual(json.loads(two.stdout)["cpus"], 2)


# A second host, in Python: its os and fcntl calls go through the same C library entries.
HOST = textwrap.dedent("""
    import ctypes, errno, fcntl, os, sys, time
    I2C_SLAVE, I2C_SLAVE_FORCE, I2C_RDWR = 0x0703, 0x0706, 0x0707
    def request(*data):
        message = bytes([0x51, 0x80 | len(data), *data])
        check = 0x6E
        for byte in message:
            check ^= byte
        return message + bytes([check])
    def attempt(call):
        try:
            call()
            return "ok"
        except OSError as error:
            return errno.errorcode[error.errno]
""")


class WireTest(unittest.TestCase):
    def setUp(self):
        self.machine = EmulatedMachine(desk())
        self.addCleanup(self.machine.close)

    def probe(self, value):
        done = self.machine.run([PROBE, "5", str(value)], capture_output=True, text=True, timeout=SECONDS)
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def test_the_probe_reads_the_edid_and_sets_brightness_as_a_host_would(self):
        self.assertTrue(PROBE and os.path.exists(PROBE), "SORIVANE_DDC_PROBE names no probe")
        first = self.probe(35)
        self.assertEqual(first, {"fd": "/memfd:emulated-i2c-5 (deleted)", "edid": LEFT.hex(), "before": 60,
                                 "maximum": 100, "after": 35})
        self.assertEqual(self.machine.vcp(5)[0x10], 35)
        self.machine.set_vcp(5, 0x10, 80)  # at the monitor's buttons, between two runs
        self.assertEqual(self.probe(40)["before"], 80)

        traffic = self.machine.traffic()
        self.assertEqual(self.machine.violations(), [])
        self.assertEqual({line["bus"] for line in traffic}, {5})
        opens = [line for line in traffic if line["op"] == "open"]
        self.assertEqual([(line["flags"], line["cloexec"]) for line in opens], [("O_RDWR|O_CLOEXEC", True)] * 2)
        self.assertEqual(len([line for line in traffic if line["op"] == "close"]), 2)
        self.assertEqual(wire_bytes(next(line for line in traffic if line.get("request") == "get_vcp")),
                         bytes.fromhex("51 82 01 10 ac"))
        # The host's waits show in the log: a reply read 40 ms after its request, the next request 50 ms after a set.
        exchanges = [line for line in traffic if line["addr"] == 0x37 and line["op"] in ("write", "read")]
        for earlier, later in zip(exchanges, exchanges[1:]):
            wait = {"get_vcp": 40, "set_vcp": 50}.get(earlier.get("request"), 0)
            self.assertGreaterEqual(later["t_ms"] - earlier["t_ms"], wait, (earlier, later))

    def test_a_held_bus_lock_keeps_other_processes_out_until_it_is_released(self):
        script = HOST + textwrap.dedent("""
            bus = os.open("/dev/i2c-5", os.O_RDWR | os.O_CLOEXEC)
            fcntl.flock(bus, fcntl.LOCK_EX)
            other = [sys.executable, "-c", sys.argv[1]]
            import subprocess
            print(subprocess.run(other, capture_output=True, text=True).stdout.strip())
            fcntl.flock(bus, fcntl.LOCK_UN)
            print(subprocess.run(other, capture_output=True, text=True).stdout.strip())
            os.close(bus)
        """)
        other = HOST + textwrap.dedent("""
            bus = os.open("/dev/i2c-5", os.O_RDWR | os.O_CLOEXEC)
            print(attempt(lambda: fcntl.flock(bus, fcntl.LOCK_EX | fcntl.LOCK_NB)))
        """)
        done = self.machine.run([sys.executable, "-c", script, other], capture_output=True, text=True,
                                timeout=SECONDS)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), ["EAGAIN", "ok"])  # EWOULDBLOCK is EAGAIN on Linux
        locks = [line["result"] for line in self.machine.traffic() if line["op"] == "flock"]
        self.assertIn("EAGAIN", locks)

    def test_what_the_monitor_layer_must_never_do_shows_as_violations(self):
        script = HOST + textwrap.dedent("""
            os.close(os.open("/dev/i2c-0", os.O_RDWR | os.O_CLOEXEC))
            bus = ctypes.CDLL(None).open(b"/dev/i2c-5", os.O_RDWR)  # os.open would add O_CLOEXEC
            fcntl.ioctl(bus, I2C_SLAVE_FORCE, 0x37)
            os.write(bus, request(0x03, 0x60, 0x00, 0x11))
            os.write(bus, request(0x03, 0x14, 0x00, 0x0B))
            os.write(bus, request(0x0C))
            os.close(bus)
        """)
        inside(self.machine, script)
        whats = [line["what"] for line in self.machine.violations()]
        self.assertEqual(len(whats), 5, whats)
        for expected, what in zip(["/dev/i2c-0", "I2C_SLAVE_FORCE", "VCP 0x60", "VCP 0x14", "Save Current"], whats):
            self.assertIn(expected, what)
        opens = [line for line in self.machine.traffic() if line["op"] == "open"]
        self.assertEqual([(line["bus"], line["cloexec"]) for line in opens], [(0, True), (5, False)])
        self.assertEqual(self.machine.vcp(5)[0x60], 0x11)

    def test_buses_refuse_as_the_kernel_would(self):
        script = HOST + textwrap.dedent("""
            print(attempt(lambda: os.open("/dev/i2c-8", os.O_RDWR)))   # denied
            print(attempt(lambda: os.open("/dev/i2c-9", os.O_RDWR)))   # absent
            print(attempt(lambda: os.open("/dev/i2c-4", os.O_RDWR)))   # not emulated: the real /dev has none
            print(attempt(lambda: os.open("/dev/i2c-05", os.O_RDWR)))  # no bus's name
            spare = os.open("/dev/i2c-7", os.O_RDWR | os.O_CLOEXEC)     # nothing on the bus
            fcntl.ioctl(spare, I2C_SLAVE, 0x37)
            print(attempt(lambda: os.write(spare, request(0x01, 0x10))))
            print(attempt(lambda: fcntl.ioctl(spare, I2C_SLAVE, 0x80)))
            print(attempt(lambda: fcntl.ioctl(spare, 0x5401, 0)))
            os.close(spare)
            bus = os.open("/dev/i2c-5", os.O_RDWR | os.O_CLOEXEC)
            fcntl.ioctl(bus, I2C_SLAVE, 0x37)
            print(os.read(bus, 6).hex())                                # nothing asked: a null message
            os.write(bus, request(0x01, 0x10)[:-1] + b"\\x00")          # broken checksum: no reply
            print(os.read(bus, 6).hex())
            os.close(bus)
        """)
        self.assertEqual(inside(self.machine, script).split(),
                         ["EACCES", "ENOENT", "ENOENT", "ENOENT", "ENXIO", "EINVAL", "ENOTTY", "6e80be000000", "6e80be000000"])
        bad = [line for line in self.machine.traffic() if line.get("request") == "bad"]
        self.assertEqual([line["why"] for line in bad], ["checksum"])
        self.assertEqual(self.machine.violations(), [])

    def test_i2c_rdwr_carries_the_same_exchanges(self):
        script = HOST + textwrap.dedent("""
            class Message(ctypes.Structure):
                _fields_ = [("addr", ctypes.c_uint16), ("flags", ctypes.c_uint16), ("len", ctypes.c_uint16),
                            ("buf", ctypes.c_void_p)]
            class Transfer(ctypes.Structure):
                _fields_ = [("msgs", ctypes.POINTER(Message)), ("nmsgs", ctypes.c_uint32)]
            bus = os.open("/dev/i2c-6", os.O_RDWR | os.O_CLOEXEC)
            out = ctypes.create_string_buffer(request(0x01, 0x10), 5)
            into = ctypes.create_string_buffer(11)
            messages = (Message * 2)(Message(0x37, 0, 5, ctypes.addressof(out)),
                                     Message(0x37, 1, 11, ctypes.addressof(into)))
            transfer = Transfer(messages, 2)
            libc = ctypes.CDLL(None, use_errno=True)
            libc.ioctl.argtypes = [ctypes.c_int, ctypes.c_ulong, ctypes.c_void_p]
            print(libc.ioctl(bus, I2C_RDWR, ctypes.addressof(transfer)), into.raw.hex())
            os.close(bus)
        """)
        self.assertEqual(inside(self.machine, script).split(), ["2", "6e880200100000640014d4"])
        lines = [line for line in self.machine.traffic() if line.get("via") == "I2C_RDWR"]
        self.assertEqual([line["op"] for line in lines], ["write", "read"])


def framed_reply(*data):
    """A monitor's reply to the host, as hex."""
    message = bytes([0x6E, 0x80 | len(data), *data])
    check = 0x50
    for byte in message:
        check ^= byte
    return (message + bytes([check])).hex()


class PassingFaultTest(unittest.TestCase):
    """Faults that end, counted in the process that meets them: a program started again meets them again."""

    def test_a_waking_monitor_fails_its_first_transfers_then_answers_unsupported_or_not_at_all_then_well(self):
        waking = Monitor(edid=LEFT, vcp={0x10: (60, 100), 0x14: (5, 11)}, unsupported_first={0x10: 1},
                         unanswered_first={0x14: 1})
        devices = [gpu(connectors=[Connector("DP-1", edid=LEFT, aux=Adapter(5, "DPDDC-A", monitor=waking,
                                                                            fails_with="EREMOTEIO",
                                                                            failing_transfers=1))])]
        host = HOST + textwrap.dedent("""
            bus = os.open("/dev/i2c-5", os.O_RDWR | os.O_CLOEXEC)
            fcntl.ioctl(bus, I2C_SLAVE, 0x37)
            def get(code):
                os.write(bus, request(0x01, code))
                return os.read(bus, 11).hex()
            print(attempt(lambda: os.write(bus, request(0x01, 0x10))), get(0x10), get(0x10), get(0x14), get(0x14))
        """)
        twice = textwrap.dedent("""
            import subprocess, sys
            for _ in range(2):
                subprocess.run([sys.executable, "-c", sys.argv[1]], check=True)
        """)
        with EmulatedMachine(devices) as machine:
            done = machine.run([sys.executable, "-c", twice, host], capture_output=True, text=True, timeout=SECONDS)
            self.assertEqual(done.returncode, 0, done.stderr)
            traffic = machine.traffic()
        each_run = ["EREMOTEIO", framed_reply(0x02, 0x01, 0x10, 0, 0, 0, 0, 0),
                    framed_reply(0x02, 0x00, 0x10, 0, 0, 100, 0, 60), framed_reply().ljust(22, "0"),
                    framed_reply(0x02, 0x00, 0x14, 0, 0, 11, 0, 5)]
        self.assertEqual(done.stdout.split(), each_run * 2)
        whys = [line.get("why") for line in traffic if line.get("request") == "get_vcp"]
        self.assertEqual(whys, ["unsupported for its first 1 requests", None, "unanswered for its first 1 requests",
                                None] * 2)


# What a script inside the machine reports of the DRM cards, their connectors and the I2C adapters.
TREE = textwrap.dedent("""
    import json, os
    def read(path):
        with open(path, "rb") as f:
            return f.read()
    def text(path):
        return read(path).decode() if os.path.exists(path) else None
    def real(path):
        return os.path.realpath(path) if os.path.exists(path) else None
    drm = "/sys/class/drm"
    cards, connectors = {}, {}
    for name in sorted(os.listdir(drm)):
        folder = f"{drm}/{name}"
        if name.startswith("card") and "-" not in name:
            cards[name] = {"device": real(f"{folder}/device"),
                           "subsystem": real(f"{folder}/device/subsystem"),
                           "driver": os.path.basename(real(f"{folder}/device/driver") or "")}
        elif "-" in name:
            connectors[name] = {"status": text(f"{folder}/status"), "edid": read(f"{folder}/edid").hex(),
                                "connector_id": text(f"{folder}/connector_id"), "ddc": real(f"{folder}/ddc"),
                                "adapters": {e: text(f"{folder}/{e}/name") for e in os.listdir(folder)
                                             if e.startswith("i2c-")}}
    bus = "/sys/bus/i2c/devices"
    adapters = {b: {"name": text(f"{bus}/{b}/name"), "parent": real(f"{bus}/{b}/device"),
                    "node": os.path.exists(f"/dev/{b}")} for b in os.listdir(bus)}
    bridges = {a: text(f"/sys/bus/pci/devices/{a}/class") for a in ("0000:00:01.0", "0000:00:03.1")}
    print(json.dumps({"cards": cards, "connectors": connectors, "adapters": adapters, "bridges": bridges}))
""")

TWIN = edid(name="Twin", serial=21)
NVIDIA = "/sys/devices/pci0000:00/0000:00:01.0/0000:01:00.0"
AMDGPU = "/sys/devices/pci0000:00/0000:00:03.1/0000:03:00.0"
INTEL = "/sys/devices/pci0000:00/0000:00:02.0"
# The NVIDIA card's empty port (bus 11, which only the check of the wait talks to) waits this long for an
# acknowledge: long enough that a loaded machine runs the process's other thread within it.
NACK_MS = 3000
PANEL_BUSES, BOARD_BUSES = (5, 20, 21), (25, 26)
AMD_DP, AMD_DP_AUX = 22, 23


def twin():
    return Monitor(edid=TWIN, vcp={0x10: (50, 100)}, capabilities="(vcp(10))")


def every_layout():
    """Each builder's machine in one: an i915 laptop (card0) with a monitor on HDMI, an NVIDIA card (card1)
    with twins on DP-1 and HDMI-A-1 and an empty DP-2, an amdgpu card (card2) with a panel, a DisplayPort
    monitor and an empty HDMI port, and a DisplayLink dock (card3)."""
    return [*i915_laptop(hdmi=Monitor(edid=LEFT, vcp={0x10: (60, 100)}), connector_ids={"eDP-1": 95}),
            *nvidia_card([Port("DP-1", 10, monitor=twin()), Port("DP-2", 11), Port("HDMI-A-1", 12, monitor=twin())],
                         card=1, empty_port_nack_ms=NACK_MS),
            *amdgpu_card([Port("eDP-1", 20, monitor=Monitor(edid=LAPTOP_PANEL), aux_bus=21),
                          Port("DP-1", AMD_DP, monitor=twin(), aux_bus=AMD_DP_AUX), Port("HDMI-A-1", 24)],
                         smu_buses=BOARD_BUSES, card=2, connector_ids={"DP-1": 110}),
            *evdi_dock(RIGHT, card=3)]


class LayoutTest(unittest.TestCase):
    """The builders' machines, all in one, as a monitor layer sees them."""

    @classmethod
    def setUpClass(cls):
        cls.machine = EmulatedMachine(every_layout())

    @classmethod
    def tearDownClass(cls):
        cls.machine.close()

    def lines_since(self, start):
        return self.machine.traffic()[start:]

    def test_each_card_and_its_adapters_sit_where_their_driver_puts_them(self):
        tree = json.loads(inside(self.machine, TREE))
        cards, connectors, adapters = tree["cards"], tree["connectors"], tree["adapters"]
        self.assertEqual({name: (card["device"], card["driver"]) for name, card in cards.items()},
                         {"card0": (INTEL, "i915"), "card1": (NVIDIA, "nvidia"), "card2": (AMDGPU, "amdgpu"),
                          "card3": ("/sys/devices/platform/evdi.0", "evdi")})
        self.assertEqual(cards["card3"]["subsystem"], "/sys/bus/platform")
        self.assertEqual(cards["card1"]["subsystem"], "/sys/bus/pci")
        self.assertEqual(tree["bridges"], {"0000:00:01.0": "0x060400\n", "0000:00:03.1": "0x060400\n"})

        def wiring(name):
            connector = connectors[name]
            return connector["ddc"], connector["adapters"]
        # i915: the panel's and DP-1's AUX adapters in their connectors, HDMI over a GMBUS pin of the GPU.
        self.assertEqual(wiring("card0-eDP-1"), (None, {"i2c-5": "AUX A/DDI A/PHY A\n"}))
        self.assertEqual(wiring("card0-DP-1"), (None, {"i2c-6": "AUX B/DDI B/PHY B\n"}))
        self.assertEqual(wiring("card0-HDMI-A-1"), (f"{INTEL}/i2c-1", {}))
        self.assertEqual({b: (adapters[b]["name"], adapters[b]["parent"]) for b in ("i2c-1", "i2c-2", "i2c-3", "i2c-4")},
                         {f"i2c-{bus}": (f"i915 gmbus {pin}\n", INTEL)
                          for bus, pin in ((1, "dpb"), (2, "dpc"), (3, "misc"), (4, "dpd"))})
        self.assertEqual(connectors["card0-eDP-1"]["edid"], LAPTOP_PANEL.hex())
        # NVIDIA: no ddc link and no adapter in any connector; one adapter per port under the PCI device.
        for name in ("card1-DP-1", "card1-DP-2", "card1-HDMI-A-1"):
            self.assertEqual(wiring(name), (None, {}), name)
        self.assertEqual({b: (adapters[b]["name"], adapters[b]["parent"]) for b in ("i2c-10", "i2c-11", "i2c-12")},
                         {f"i2c-{bus}": (f"NVIDIA i2c adapter {number} at 1:00.0\n", NVIDIA)
                          for number, bus in ((1, 10), (2, 11), (3, 12))})
        self.assertEqual(connectors["card1-DP-1"]["edid"], connectors["card1-HDMI-A-1"]["edid"])
        self.assertEqual((connectors["card1-DP-2"]["status"], connectors["card1-DP-2"]["edid"]), ("disconnected\n", ""))
        # amdgpu: every connector's ddc is a DM adapter of the GPU; DisplayPort and eDP have an AUX one inside.
        self.assertEqual(wiring("card2-eDP-1"), (f"{AMDGPU}/i2c-20", {"i2c-21": "AMDGPU DM aux hw bus 0\n"}))
        self.assertEqual(wiring("card2-DP-1"), (f"{AMDGPU}/i2c-22", {"i2c-23": "AMDGPU DM aux hw bus 1\n"}))
        self.assertEqual(wiring("card2-HDMI-A-1"), (f"{AMDGPU}/i2c-24", {}))
        self.assertEqual(adapters["i2c-22"]["name"], "AMDGPU DM i2c hw bus 1\n")
        self.assertEqual({b: (adapters[b]["name"], adapters[b]["parent"]) for b in ("i2c-25", "i2c-26")},
                         {"i2c-25": ("AMDGPU SMU 0\n", AMDGPU), "i2c-26": ("AMDGPU SMU 1\n", AMDGPU)})
        # evdi: a connector with its EDID and no I2C adapter anywhere on the dock.
        self.assertEqual(wiring("card3-DVI-I-1"), (None, {}))
        self.assertEqual(connectors["card3-DVI-I-1"]["edid"], RIGHT.hex())
        self.assertFalse([b for b, adapter in adapters.items() if "platform" in adapter["parent"]])
        # connector_id only where a newer kernel was asked for.
        self.assertEqual({name: c["connector_id"] for name, c in connectors.items() if c["connector_id"]},
                         {"card0-eDP-1": "95\n", "card2-DP-1": "110\n"})
        self.assertTrue(all(adapter["node"] for adapter in adapters.values()))

    def test_opens_of_panel_and_board_adapters_are_violations_and_an_empty_port_answers_late(self):
        start = len(self.machine.traffic())
        script = HOST + textwrap.dedent(f"""
            import json, threading
            for bus in {PANEL_BUSES + BOARD_BUSES}:
                os.close(os.open(f"/dev/i2c-{{bus}}", os.O_RDWR | os.O_CLOEXEC))
            board = os.open("/dev/i2c-{BOARD_BUSES[1]}", os.O_RDWR | os.O_CLOEXEC)  # its FRU EEPROM answers
            fcntl.ioctl(board, I2C_SLAVE, 0x50)
            os.write(board, bytes([0]))
            print(os.read(board, 8).hex())
            os.close(board)
            # The empty port's write waits for its acknowledge; once the log shows that wait begun, this thread
            # talks to a monitor.
            empty, live = (os.open(f"/dev/i2c-{{bus}}", os.O_RDWR | os.O_CLOEXEC) for bus in (11, 10))
            fcntl.ioctl(empty, I2C_SLAVE, 0x37)
            fcntl.ioctl(live, I2C_SLAVE, 0x37)
            def wait_began():
                with open({self.machine.log_path!r}, encoding="utf-8") as log:
                    return any(line["op"] == "nack_wait" and line["pid"] == os.getpid()
                               for line in map(json.loads, log))
            result = []
            ask_empty = lambda: result.append(attempt(lambda: os.write(empty, request(0x01, 0x10))))
            waiting = threading.Thread(target=ask_empty)
            waiting.start()
            while not wait_began() and waiting.is_alive():
                time.sleep(0.005)
            os.write(live, request(0x01, 0x10))
            waiting.join()
            print(result[0])
            # Brightness set over the DisplayPort monitor's AUX adapter.
            aux = os.open("/dev/i2c-{AMD_DP_AUX}", os.O_RDWR | os.O_CLOEXEC)
            fcntl.ioctl(aux, I2C_SLAVE, 0x37)
            os.write(aux, request(0x03, 0x10, 0x00, 0x21))
            os.close(aux)
        """)
        self.assertEqual(inside(self.machine, script).split(), ["01000001000000fe", "ENXIO"])
        lines = self.lines_since(start)
        whats = {line["bus"]: line["what"] for line in lines if line["op"] == "violation"}
        self.assertEqual(sorted(whats), sorted(PANEL_BUSES + BOARD_BUSES))
        for bus in PANEL_BUSES:
            self.assertIn("kind panel", whats[bus])
        for bus in BOARD_BUSES:
            self.assertIn("kind board", whats[bus])
        (wait, began), = [(at, line) for at, line in enumerate(lines) if line["op"] == "nack_wait"]
        (late, failed), = [(at, line) for at, line in enumerate(lines) if line["bus"] == 11 and line["op"] == "write"]
        self.assertEqual((began["bus"], began["addr"], began["transfer"], began["nack_ms"]),
                         (11, 0x37, "write", NACK_MS))
        self.assertEqual((failed["result"], failed["nack_ms"]), ("ENXIO", NACK_MS))
        # The other thread's transfer, begun once the wait had, went through before the wait was over: the wait
        # holds up no other adapter of the process.
        other = [at for at, line in enumerate(lines) if line["bus"] == 10 and line["op"] == "write"]
        self.assertTrue(other and wait < other[0] < late, f"the wait at {wait} and its end at {late}, the other "
                                                          f"thread's transfer at {other}")
        # The native DisplayPort monitor is on the AUX adapter alone.
        self.assertEqual((self.machine.vcp(AMD_DP), self.machine.vcp(AMD_DP_AUX)[0x10]), ({}, 0x21))

    def test_a_bus_lock_held_by_another_program_keeps_the_probe_out(self):
        start = len(self.machine.traffic())
        with self.machine.hold_bus_lock(10):
            with self.assertRaises(RuntimeError):
                with self.machine.hold_bus_lock(10):
                    pass
            done = self.machine.run([PROBE, "10", "30"], capture_output=True, text=True, timeout=SECONDS)
        self.assertEqual(done.returncode, 1)
        self.assertIn("flock: Resource temporarily unavailable", done.stderr)
        locks = [line for line in self.lines_since(start) if line["op"] == "flock"]
        self.assertEqual([(line["bus"], line["operation"], line["result"]) for line in locks],
                         [(10, "LOCK_EX|LOCK_NB", "EAGAIN")])
        # Released at the block's end.
        with open(f"{self.machine.state_path}.i2c-10.lock", "rb") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)


class KernelReachTest(unittest.TestCase):
    """Which adapter of a port reaches its monitor, as the kernel's drivers have it: amdgpu's native DisplayPort
    over AUX only, a DP++ dongle over the hw bus only; NVIDIA's connectors before a probe; an old Intel laptop's
    GMBUS pins."""

    # What a second host's EDID read at 0x50 gives on each bus: the EDID's first bytes, or the errno.
    READ_EDID = HOST + textwrap.dedent("""
        def edid_on(bus):
            device = os.open(f"/dev/i2c-{bus}", os.O_RDWR | os.O_CLOEXEC)
            try:
                fcntl.ioctl(device, I2C_SLAVE, 0x50)
                os.write(device, bytes([0]))
                return os.read(device, 8).hex()
            except OSError as error:
                return errno.errorcode[error.errno]
            finally:
                os.close(device)
        print(" ".join(edid_on(int(bus)) for bus in sys.argv[1:]))
    """)

    def edids(self, machine, *buses):
        done = machine.run([sys.executable, "-c", self.READ_EDID, *map(str, buses)], capture_output=True, text=True,
                           timeout=SECONDS)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.split()

    def test_each_monitor_answers_on_the_adapter_its_driver_reaches_it_by(self):
        header = LEFT[:8].hex()
        amd = amdgpu_card([Port("DP-1", 5, monitor=Monitor(edid=LEFT), aux_bus=9),
                           DualModePort("DP-2", 6, monitor=Monitor(edid=LEFT), aux_bus=10),
                           Port("HDMI-A-1", 7, monitor=Monitor(edid=LEFT))])
        with EmulatedMachine(amd) as machine:
            self.assertEqual(self.edids(machine, 5, 9, 6, 10, 7), ["EIO", header, header, "EIO", header])
            self.assertEqual(machine.violations(), [])
        with EmulatedMachine(nvidia_card_unprobed([Port("DP-1", 5, monitor=Monitor(edid=LEFT))])) as machine:
            self.assertEqual(self.edids(machine, 5), [header])
            survey = json.loads(inside(machine, TREE))
            self.assertEqual((survey["connectors"]["card0-DP-1"]["status"], survey["connectors"]["card0-DP-1"]["edid"]),
                             ("connected\n", ""))
        bus = I915_LVDS_LAPTOP_BUSES
        with EmulatedMachine(i915_lvds_laptop(vga=Monitor(edid=LEFT))) as machine:
            self.assertEqual(self.edids(machine, bus["i915 gmbus vga"], bus["i915 gmbus panel"]),
                             [header, LAPTOP_PANEL[:8].hex()])
            whats = [line["what"] for line in machine.violations()]
            self.assertEqual(len(whats), 1)
            self.assertIn("kind panel", whats[0])


class LayoutInputTest(unittest.TestCase):
    """What a layout cannot have is an error when the machine is made, and leaves no folder behind."""

    def test_what_an_adapter_cannot_have_on_it_is_refused(self):
        cases = [
            (lambda: [gpu(adapters=[Adapter(3, "AMDGPU SMU 0", kind="board", monitor=Monitor(edid=LEFT))])], "board"),
            (lambda: [gpu(adapters=[Adapter(3, "AUX A", kind="panel", monitor=twin())])], "panel"),
            (lambda: [gpu(adapters=[Adapter(3, "x", kind="gpu")])], "no kind 'gpu'"),
            (lambda: amdgpu_card([Port("DP-1", 3)]), "AUX adapter"),
            (lambda: amdgpu_card([Port("HDMI-A-1", 3, aux_bus=4)]), "AUX adapter"),
            (lambda: nvidia_card([Port("DP-1", 3, aux_bus=4)]), "no AUX one"),
            (lambda: i915_laptop(buses={"i915 gmbus dpe": 9}), "no adapter named i915 gmbus dpe"),
            (lambda: amdgpu_card([DualModePort("HDMI-A-1", 3)]), "DisplayPort port"),
            (lambda: [gpu(adapters=[Adapter(3, "x", monitor=twin(), failing_transfers=2)])], "no fails_with"),
            (lambda: [gpu(adapters=[Adapter(3, "x", monitor=Monitor(vcp={0x10: (1, 2)},
                                                                    unsupported_first={0x60: 1}))])],
             "codes not in vcp: 0x60"),
        ]
        # A folder of this test's own: other tests running beside it make and remove machines in the shared one.
        with tempfile.TemporaryDirectory() as own, unittest.mock.patch.object(tempfile, "tempdir", own):
            for devices, error in cases:
                with self.subTest(error=error), self.assertRaisesRegex(ValueError, error):
                    EmulatedMachine(devices())
            self.assertEqual(os.listdir(own), [])


if __name__ == "__main__":
    reason = namespaces_allowed()
    if reason:
        print(f"skipped: {reason}")
        sys.exit(77)
    unittest.main(verbosity=2)
