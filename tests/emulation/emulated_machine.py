"""An emulated desktop for tests of the real Linux monitor layer: from a description of devices (PCI GPUs with
DRM connectors, an SMBus controller, a dock's platform device) and their I2C adapters it writes the sysfs tree
the kernel would show and the config of the emulated monitors, and runs commands in a private mount namespace
where /sys and /dev show them, with the LD_PRELOAD library that answers the i2c-dev calls. Needs root and
unshare. layouts.py builds the machines people have from these parts.

    monitor = Monitor(edid=EDID, vcp={0x10: (60, 100)})
    machine = EmulatedMachine([gpu(connectors=[Connector("HDMI-A-1", edid=EDID,
                                                         ddc=Adapter(5, "i915 gmbus dpb", monitor=monitor))]),
                               smbus_controller()])
    machine.run(["program"])           # or machine.command([...]), machine.prefix()
    machine.vcp(5)[0x10]; machine.set_vcp(5, 0x10, 30); machine.traffic(); machine.violations()
    machine.close()                    # or use it as a context manager

The preload library is the one SORIVANE_I2C_PRELOAD names unless another path is given."""

import contextlib
import dataclasses
import fcntl
import json
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.realpath(__file__))
LAUNCHER = os.path.join(HERE, "enter_emulated_machine.sh")
I2C_DEV_MAJOR = 89


@dataclasses.dataclass
class Monitor:
    """What answers on a bus: the EDID EEPROM at 0x50 (none: nothing acknowledges there) and DDC/CI at 0x37."""
    edid: bytes | None = None
    # VCP code -> (current, maximum); None: nothing acknowledges at 0x37.
    vcp: dict[int, tuple[int, int]] | None = None
    capabilities: str = ""
    null_replies: int = 0  # null messages before each good reply
    bad_checksums: int = 0  # replies with a broken checksum before each good one
    reply_ms: int = 0  # a read sooner than this after its request gets a null message
    answers: bool = True  # False: writes are acknowledged, every reply is a null message
    # 1 to 32: every Capabilities Request gets a fragment of this many bytes and the string never ends.
    endless_capabilities: int | None = None
    # Get VCP Feature requests for these codes are acknowledged and never answered: every reply is a null message.
    unanswered_vcp: tuple[int, ...] = ()
    # Faults that pass, VCP code -> N, counted in the process that asks: its first N Get VCP requests of the code
    # are answered unsupported (a monitor waking, or in a picture mode that locks brightness; the code must be
    # in vcp), or get no reply at all; later ones answer from vcp. A request within both counts gets no reply.
    unsupported_first: dict[int, int] = dataclasses.field(default_factory=dict)
    unanswered_first: dict[int, int] = dataclasses.field(default_factory=dict)


# What each kind of adapter may have on it. Only a display adapter may be opened by the monitor layer; any
# open of another is a violation.
ADAPTER_KINDS = {
    "display": "a monitor",
    "smbus": "nothing (an SMBus controller's own devices)",
    "panel": "only the internal panel's EDID",  # no DDC/CI
    "board": "nothing (the card's own EEPROMs answer at 0x50)",
}


@dataclasses.dataclass
class Adapter:
    """An I2C adapter, /dev/i2c-<bus>."""
    bus: int
    name: str
    monitor: Monitor | None = None
    access: str = "ok"  # "denied": open fails with EACCES; "absent": with ENOENT (and there is no /dev node)
    kind: str = "display"  # one of ADAPTER_KINDS
    nack_ms: int = 0  # a transfer at an address where nothing acknowledges fails only after this many ms
    # "EIO", "ETIMEDOUT" or "EREMOTEIO": every transfer fails so at once, whatever its address (amdgpu's hw bus of
    # a native DisplayPort port; the AUX channel of a port with a passive DP++ dongle; a DisplayPort monitor
    # NACKing its AUX transactions, drm_dp_helper.c drm_dp_i2c_do_msg).
    fails_with: str | None = None
    # With fails_with, a fault that passes: only the first N transfers of the process fail, any address, reads
    # and writes alike (a monitor waking from standby); after them the adapter works. None: every one fails.
    failing_transfers: int | None = None
    # Addresses a kernel driver has bound, such as the ddcci module at 0x37: I2C_SLAVE at them fails with EBUSY
    # (i2c-dev.c, i2cdev_check_addr), and the adapter shows the client device, e.g. 5-0037 named "ddcci".
    bound: dict[int, str] = dataclasses.field(default_factory=dict)


@dataclasses.dataclass
class Connector:
    """A DRM connector, card<N>-<name>."""
    name: str  # "HDMI-A-1", "DP-1", ...
    edid: bytes | None = None  # the connector's edid file; empty when None
    connected: bool = True
    enabled: bool | None = None  # None: as connected
    ddc: Adapter | None = None  # an adapter of the GPU, linked as the connector's ddc
    aux: Adapter | None = None  # a DisplayPort AUX channel's adapter, inside the connector's folder, no link
    # Its connector_id file, the DRM object id, as drm_sysfs.c writes it since 2023 (not in 6.1); None: no file.
    connector_id: int | None = None


@dataclasses.dataclass
class PciDevice:
    address: str
    class_code: int
    vendor: int
    device: int
    driver: str | None = None  # the driver bound to it: bus/pci/drivers/<driver>
    card: int | None = None  # its DRM card; None: no DRM tree (a driver that gives no connectors)
    connectors: list[Connector] = dataclasses.field(default_factory=list)
    adapters: list[Adapter] = dataclasses.field(default_factory=list)  # its own, beside the connectors' ddc ones
    parent: str | None = None  # the address of the bridge it sits below (given before it); None: the root bus


@dataclasses.dataclass
class PlatformDevice:
    """A device of no bus, below /sys/devices/platform: a DisplayLink dock's evdi card."""
    name: str  # "evdi.0": the driver's name and the instance
    driver: str | None = None  # bus/platform/drivers/<driver>
    card: int | None = None
    connectors: list[Connector] = dataclasses.field(default_factory=list)
    adapters: list[Adapter] = dataclasses.field(default_factory=list)


def gpu(connectors=(), adapters=(), address="0000:00:02.0", card=0, vendor=0x8086, device=0x3E92, driver="i915",
        parent=None):
    return PciDevice(address, 0x030000, vendor, device, driver, card, list(connectors), list(adapters), parent)


def pci_bridge(address, vendor, device, parent=None):
    """A PCI-to-PCI bridge (a root port): what a card on a bus other than 00 sits below."""
    return PciDevice(address, 0x060400, vendor, device, "pcieport", parent=parent)


def smbus_controller(bus=0, address="0000:00:1f.4"):
    return PciDevice(address, 0x0C0500, 0x8086, 0xA323, "i801_smbus",
                     adapters=[Adapter(bus, "SMBus I801 adapter", kind="smbus")])


def edid(manufacturer="SRV", product=0x1234, serial=1, name="Emulated", width_cm=60, height_cm=34):
    """A valid 128-byte EDID 1.4 of a 1920x1080 digital monitor with a name descriptor."""
    letters = [ord(letter) - ord("A") + 1 for letter in manufacturer]
    block = bytearray(b"\x00\xff\xff\xff\xff\xff\xff\x00")
    block += (letters[0] << 10 | letters[1] << 5 | letters[2]).to_bytes(2, "big")
    block += product.to_bytes(2, "little") + serial.to_bytes(4, "little")
    block += bytes([1, 2024 - 1990, 1, 4, 0xA5, width_cm, height_cm, 0x78, 0x3A])
    block += bytes.fromhex("a0 55 a3 54 4c 99 26 0f 50 54")  # chromaticity
    block += bytes(3) + b"\x01\x01" * 8  # no established or standard timings
    block += bytes.fromhex("02 3a 80 18 71 38 2d 40 58 2c 45 00") + bytes([0x54, 0x4F, 0x21, 0x00, 0x00, 0x1E])
    block += bytes([0, 0, 0, 0xFC, 0]) + (name.encode("ascii")[:13] + b"\n").ljust(13, b" ")[:13]
    block += bytes([0, 0, 0, 0xFD, 0, 50, 75, 30, 83, 17, 0, 0x0A]) + b"      "
    block += bytes([0, 0, 0, 0xFF, 0]) + (str(serial).encode("ascii") + b"\n").ljust(13, b" ")
    block += bytes([0])  # no extension blocks
    block.append(-sum(block) % 256)
    assert len(block) == 128
    return bytes(block)


def namespaces_allowed():
    """Why the emulated machine cannot run here, or None when it can: it needs root and a private mount
    namespace."""
    if os.geteuid() != 0:
        return "the emulated machine needs root"
    if shutil.which("unshare") is None:
        return "unshare is missing"
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"], capture_output=True)
    if probe.returncode != 0:
        return "no private mount namespace here: " + probe.stderr.decode(errors="replace").strip()
    return None


def _link(link, target):
    os.makedirs(os.path.dirname(link), exist_ok=True)
    os.symlink(os.path.relpath(target, os.path.dirname(link)), link)


def _put(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(content if isinstance(content, bytes) else content.encode())


class _SysfsWriter:
    """Writes the tree as the kernel lays it out below /sys, links relative as sysfs has them, and collects the
    i2c-dev nodes and the buses for the config."""

    def __init__(self, root, i2c_dev_loaded):
        self.root = root
        self.i2c_dev_loaded = i2c_dev_loaded
        self.nodes = []
        self.adapters = []
        self.pci_folders = {}
        if i2c_dev_loaded:
            os.makedirs(self.path("class", "i2c-dev"))

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def device(self, device):
        folder = self.pci_device(device) if isinstance(device, PciDevice) else self.platform_device(device)
        for adapter in device.adapters + [c.ddc for c in device.connectors if c.ddc]:
            self.adapter(folder, adapter)
        if device.card is not None:
            self.card(folder, device)
        elif device.connectors:
            raise ValueError(f"{folder}: connectors need a DRM card")

    def pci_device(self, device):
        if device.parent is None:
            parent = self.path("devices", "pci" + device.address[:7])
        elif device.parent in self.pci_folders:
            parent = self.pci_folders[device.parent]
        else:
            raise ValueError(f"{device.address}: its bridge {device.parent} must come before it")
        folder = self.pci_folders[device.address] = os.path.join(parent, device.address)
        _put(os.path.join(folder, "class"), f"0x{device.class_code:06x}\n")
        _put(os.path.join(folder, "vendor"), f"0x{device.vendor:04x}\n")
        _put(os.path.join(folder, "device"), f"0x{device.device:04x}\n")
        _put(os.path.join(folder, "uevent"), f"PCI_CLASS={device.class_code:X}\n"
                                             f"PCI_ID={device.vendor:04X}:{device.device:04X}\n"
                                             f"PCI_SLOT_NAME={device.address}\n")
        self.bus_member(folder, "pci", device.address, device.driver)
        return folder

    def platform_device(self, device):
        folder = self.path("devices", "platform", device.name)
        modalias = "platform:" + device.name.split(".")[0]
        driver = f"DRIVER={device.driver}\n" if device.driver else ""
        _put(os.path.join(folder, "uevent"), f"{driver}MODALIAS={modalias}\n")
        _put(os.path.join(folder, "modalias"), modalias + "\n")
        self.bus_member(folder, "platform", device.name, device.driver)
        return folder

    def bus_member(self, folder, bus, name, driver):
        """The device's subsystem link, its entry in bus/<bus>/devices and the links to and from its driver."""
        _link(os.path.join(folder, "subsystem"), self.path("bus", bus))
        _link(self.path("bus", bus, "devices", name), folder)
        if driver:
            driver_folder = self.path("bus", bus, "drivers", driver)
            _link(os.path.join(folder, "driver"), driver_folder)
            _link(os.path.join(driver_folder, name), folder)

    def card(self, device_folder, device):
        name = f"card{device.card}"
        folder = os.path.join(device_folder, "drm", name)
        _put(os.path.join(folder, "dev"), f"226:{device.card}\n")
        _put(os.path.join(folder, "uevent"), f"MAJOR=226\nMINOR={device.card}\nDEVNAME=dri/{name}\n"
                                             "DEVTYPE=drm_minor\n")
        _link(os.path.join(folder, "device"), device_folder)
        _link(os.path.join(folder, "subsystem"), self.path("class", "drm"))
        _link(self.path("class", "drm", name), folder)
        _put(self.path("class", "drm", "version"), "drm 1.1.0 20060810\n")
        for connector in device.connectors:
            self.connector(device_folder, folder, name, connector)

    def connector(self, device_folder, card_folder, card_name, connector):
        name = f"{card_name}-{connector.name}"
        folder = os.path.join(card_folder, name)
        if os.path.exists(folder):
            raise ValueError(f"{name}: two connectors of that name")
        enabled = connector.connected if connector.enabled is None else connector.enabled
        _put(os.path.join(folder, "status"), "connected\n" if connector.connected else "disconnected\n")
        _put(os.path.join(folder, "enabled"), "enabled\n" if enabled else "disabled\n")
        _put(os.path.join(folder, "dpms"), "On\n" if enabled else "Off\n")
        _put(os.path.join(folder, "edid"), connector.edid if connector.connected and connector.edid else b"")
        _put(os.path.join(folder, "modes"), "1920x1080\n" if connector.connected else "")
        _put(os.path.join(folder, "uevent"), "DEVTYPE=drm_connector\n")
        if connector.connector_id is not None:
            _put(os.path.join(folder, "connector_id"), f"{connector.connector_id}\n")
        _link(os.path.join(folder, "device"), card_folder)
        _link(os.path.join(folder, "subsystem"), self.path("class", "drm"))
        _link(self.path("class", "drm", name), folder)
        if connector.ddc:
            _link(os.path.join(folder, "ddc"), os.path.join(device_folder, f"i2c-{connector.ddc.bus}"))
        if connector.aux:
            self.adapter(folder, connector.aux)

    def adapter(self, parent_folder, adapter):
        name = f"i2c-{adapter.bus}"
        if any(known.bus == adapter.bus for known in self.adapters):
            raise ValueError(f"{name}: two adapters with that bus number")
        self.adapters.append(adapter)
        folder = os.path.join(parent_folder, name)
        _put(os.path.join(folder, "name"), adapter.name + "\n")
        _put(os.path.join(folder, "uevent"), "")
        _link(os.path.join(folder, "device"), parent_folder)
        _link(os.path.join(folder, "subsystem"), self.path("bus", "i2c"))
        _link(self.path("bus", "i2c", "devices", name), folder)
        for address, driver in adapter.bound.items():
            client = f"{adapter.bus}-{address:04x}"
            _put(os.path.join(folder, client, "name"), driver + "\n")
            _link(self.path("bus", "i2c", "devices", client), os.path.join(folder, client))
        if not self.i2c_dev_loaded:
            return
        node = os.path.join(folder, "i2c-dev", name)
        _put(os.path.join(node, "dev"), f"{I2C_DEV_MAJOR}:{adapter.bus}\n")
        _put(os.path.join(node, "name"), adapter.name + "\n")
        _put(os.path.join(node, "uevent"), f"MAJOR={I2C_DEV_MAJOR}\nMINOR={adapter.bus}\nDEVNAME={name}\n")
        _link(os.path.join(node, "device"), folder)
        _link(os.path.join(node, "subsystem"), self.path("class", "i2c-dev"))
        _link(self.path("class", "i2c-dev", name), node)
        if adapter.access != "absent":
            self.nodes.append(f"{name} {I2C_DEV_MAJOR} {adapter.bus}\n")


def _board_eeprom():
    """What a card's own EEPROM holds at 0x50: an IPMI FRU common header (its board area at 8 bytes in, with
    its checksum), then erased bytes."""
    header = bytes([0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00])
    return header + bytes([-sum(header) % 256]) + b"\xff" * 248


def _check_adapter(adapter):
    """Raises ValueError for what the adapter's kind cannot have on it (ADAPTER_KINDS), for a count of failures
    without fails_with and for a code unsupported at first that the monitor lacks."""
    where = f"i2c-{adapter.bus}"
    if adapter.kind not in ADAPTER_KINDS:
        raise ValueError(f"{where}: no kind {adapter.kind!r}; one of {', '.join(ADAPTER_KINDS)}")
    monitor = adapter.monitor
    if monitor and (adapter.kind in ("smbus", "board") or (adapter.kind == "panel" and monitor.vcp is not None)):
        raise ValueError(f"{where}: a {adapter.kind} adapter has {ADAPTER_KINDS[adapter.kind]} on it")
    if adapter.failing_transfers is not None and not adapter.fails_with:
        raise ValueError(f"{where}: failing_transfers counts failures, but there is no fails_with")
    # One that is unsupported for good is a code the monitor lacks.
    lacking = sorted(set(monitor.unsupported_first) - set(monitor.vcp or {})) if monitor else []
    if lacking:
        raise ValueError(f"{where}: unsupported_first has codes not in vcp: {', '.join(f'0x{c:02X}' for c in lacking)}")


def _bus_config(adapter, i2c_dev_loaded):
    # Without the i2c-dev module no adapter has its /dev/i2c-N.
    bus = {"access": adapter.access if i2c_dev_loaded else "absent"}
    if adapter.kind != "display":
        bus["kind"] = adapter.kind
    if adapter.nack_ms:
        bus["nack_ms"] = adapter.nack_ms
    if adapter.fails_with:
        bus["fails_with"] = adapter.fails_with
    if adapter.failing_transfers is not None:
        bus["failing_transfers"] = adapter.failing_transfers
    if adapter.bound:
        bus["bound"] = sorted(adapter.bound)
    if adapter.kind == "board":
        bus["edid"] = _board_eeprom().hex()
    monitor = adapter.monitor
    if monitor and monitor.edid is not None:
        bus["edid"] = monitor.edid.hex()
    if monitor and monitor.vcp is not None:
        bus["ddc"] = {"vcp": {f"{code:02X}": [current, maximum] for code, (current, maximum) in monitor.vcp.items()},
                      "capabilities": monitor.capabilities, "null_replies": monitor.null_replies,
                      "bad_checksums": monitor.bad_checksums, "reply_ms": monitor.reply_ms,
                      "answers": monitor.answers}
        if monitor.unanswered_vcp:
            bus["ddc"]["unanswered_vcp"] = [f"{code:02X}" for code in monitor.unanswered_vcp]
        for key in ("unsupported_first", "unanswered_first"):
            if getattr(monitor, key):
                bus["ddc"][key] = {f"{code:02X}": count for code, count in getattr(monitor, key).items()}
        if monitor.endless_capabilities is not None:
            bus["ddc"]["endless_capabilities"] = monitor.endless_capabilities
    return bus


class EmulatedMachine:
    def __init__(self, devices, i2c_dev_loaded=True, preload=None, folder=None):
        """Writes the machine into `folder` (a new temporary one by default, removed by close())."""
        self.preload = preload or os.environ.get("SORIVANE_I2C_PRELOAD")
        if not self.preload or not os.path.isfile(self.preload):
            raise FileNotFoundError(f"no emulation preload library at {self.preload!r} (set SORIVANE_I2C_PRELOAD)")
        self._owns_folder = folder is None
        self.folder = folder or tempfile.mkdtemp(prefix="emulated-machine-")
        try:
            self._write(devices, i2c_dev_loaded)
        except BaseException:
            self.close()
            raise

    def _write(self, devices, i2c_dev_loaded):
        """The sysfs tree, the /dev nodes, the config and the monitors' first values."""
        self.config_path = os.path.join(self.folder, "emulation.json")
        self.state_path = os.path.join(self.folder, "state.json")
        self.log_path = os.path.join(self.folder, "traffic.log")
        writer = _SysfsWriter(os.path.join(self.folder, "sys"), i2c_dev_loaded)
        for device in devices:
            writer.device(device)
        _put(os.path.join(self.folder, "dev-nodes"), "".join(writer.nodes))
        self._adapters = {adapter.bus: adapter for adapter in writer.adapters}
        for adapter in writer.adapters:
            _check_adapter(adapter)
        self._monitors = {a.bus: a.monitor for a in writer.adapters if a.monitor and a.monitor.vcp is not None}
        config = {"log": self.log_path, "state": self.state_path,
                  "buses": {str(adapter.bus): _bus_config(adapter, i2c_dev_loaded) for adapter in writer.adapters}}
        _put(self.config_path, json.dumps(config, indent=2) + "\n")
        _put(self.log_path, b"")
        self._update_state(lambda state: state.update(
            {str(bus): {f"{code:02X}": current for code, (current, _) in monitor.vcp.items()}
             for bus, monitor in self._monitors.items()}))

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        if self._owns_folder:
            shutil.rmtree(self.folder, ignore_errors=True)

    def environment(self):
        """What a command in the machine finds in its environment beside the caller's."""
        return {"LD_PRELOAD": self.preload, "SORIVANE_I2C_EMULATION": self.config_path}

    def prefix(self):
        """What to put before a command line to run it in the machine."""
        settings = [f"{name}={value}" for name, value in self.environment().items()]
        return ["unshare", "--mount", "--propagation", "private", "bash", LAUNCHER, self.folder, "env", *settings]

    def command(self, argv):
        """The command line that runs `argv` in the machine."""
        return [*self.prefix(), *argv]

    def run(self, argv, **options):
        """subprocess.run of `argv` in the machine."""
        return subprocess.run(self.command(argv), **options)

    def popen(self, argv, **options):
        return subprocess.Popen(self.command(argv), **options)

    def vcp(self, bus):
        """The live VCP values of the monitor on `bus`, code -> current, as the monitor would report them."""
        with open(self.state_path, encoding="utf-8") as file:
            fcntl.flock(file, fcntl.LOCK_SH)
            text = file.read()
        state = json.loads(text) if text.strip() else {}
        return {int(code, 16): value for code, value in state.get(str(bus), {}).items()}

    def set_vcp(self, bus, code, value):
        """Changes a value as the monitor's own buttons would."""
        if bus not in self._monitors:
            raise KeyError(f"no monitor with DDC/CI on bus {bus}")
        self._update_state(lambda state: state.setdefault(str(bus), {}).__setitem__(f"{code:02X}", value))

    @contextlib.contextmanager
    def hold_bus_lock(self, bus):
        """Holds the exclusive flock of /dev/i2c-<bus> from this process, as another DDC/CI program would, until
        the block ends: meanwhile a LOCK_EX|LOCK_NB of the bus in the machine fails with EWOULDBLOCK. Raises
        RuntimeError when the lock is held already (by a program in the machine)."""
        if bus not in self._adapters:
            raise KeyError(f"no adapter with bus number {bus}")
        # The file the preload takes the bus's lock on.
        descriptor = os.open(f"{self.state_path}.i2c-{bus}.lock", os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o644)
        try:
            try:
                fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                raise RuntimeError(f"the lock of /dev/i2c-{bus} is held already") from None
            yield
        finally:
            os.close(descriptor)

    def traffic(self):
        """The traffic log's lines so far, as dicts: t_ms, pid, bus, addr, op and what the op was."""
        with open(self.log_path, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.strip()]

    def violations(self):
        """What the monitor layer must never do that it did: a traffic line each."""
        return [line for line in self.traffic() if line["op"] == "violation"]

    def _update_state(self, change):
        """Calls change(state) on the state file's contents under the lock the preload takes too, and writes
        the result back."""
        descriptor = os.open(self.state_path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o644)
        with os.fdopen(descriptor, "r+", encoding="utf-8") as file:
            fcntl.flock(file, fcntl.LOCK_EX)
            text = file.read()
            state = json.loads(text) if text.strip() else {}
            change(state)
            file.seek(0)
            file.truncate()
            file.write(json.dumps(state, indent=2) + "\n")


def wire_bytes(line):
    """The bytes of a traffic line's write or read."""
    return bytes.fromhex(line.get("bytes", ""))
