"""The machines people have, as their drivers lay them out in sysfs, built from emulated_machine's parts. Each
builder returns a list of devices for EmulatedMachine and takes which monitor (or none) sits on which port and
the bus numbers of its I2C adapters, so that a test can put twins (one EDID) on two ports, a slow monitor or an
endless one:

    machine = EmulatedMachine([*nvidia_card([Port("DP-1", 5, monitor=desk), Port("HDMI-A-1", 6)]),
                               smbus_controller()])

Where a driver is in the kernel the file is named as in linux-source-6.1; NVIDIA's and evdi's modules are not."""

import dataclasses

from emulated_machine import Adapter, Connector, Monitor, PlatformDevice, edid, gpu, pci_bridge, smbus_controller

# How long an NVIDIA adapter of an empty port takes to give up on an acknowledge, by default.
EMPTY_PORT_NACK_MS = 30
# A laptop's internal panel: its EDID is in the eDP connector and on the panel's AUX adapter.
LAPTOP_PANEL = edid(manufacturer="BOE", product=0x095F, serial=0, name="Laptop Panel", width_cm=34, height_cm=19)


@dataclasses.dataclass
class Port:
    """One of a card's connectors and what is plugged into it."""
    connector: str  # the kernel's name: "DP-1", "HDMI-A-1", "eDP-1"
    bus: int  # the bus number of the port's I2C adapter
    monitor: Monitor | None = None  # None: nothing plugged in, the connector is disconnected
    aux_bus: int | None = None  # amdgpu: the bus number of a DisplayPort or eDP port's AUX adapter


def _connector(name, monitor, connector_ids, **adapters):
    return Connector(name, edid=monitor.edid if monitor else None, connected=monitor is not None,
                     connector_id=(connector_ids or {}).get(name), **adapters)


def _is_display_port(connector):
    return connector.startswith(("DP-", "eDP-"))


def nvidia_card(ports, card=0, empty_port_nack_ms=EMPTY_PORT_NACK_MS, connector_ids=None):
    """NVIDIA's driver with nvidia-drm's modeset: the card at 0000:01:00.0 below its root port, card<card> with
    the kernel's connector names and their edid and status files, but no ddc link and no adapter in a connector
    (nvidia-drm registers its connectors without either). Its adapters sit under the PCI device, one per port,
    named "NVIDIA i2c adapter N at 1:00.0" by the nvidia module (out of the kernel tree); those of empty ports
    give up on an acknowledge only after `empty_port_nack_ms`. The NVIDIA X driver names its outputs otherwise
    ("DP-0", "HDMI-0"); that is the X server's side."""
    address, bridge = "0000:01:00.0", "0000:00:01.0"
    if any(port.aux_bus is not None for port in ports):
        raise ValueError("nvidia_card: NVIDIA's driver gives each port one adapter and no AUX one")
    at = _nvidia_place(address)
    adapters = [Adapter(port.bus, f"NVIDIA i2c adapter {number} at {at}", monitor=port.monitor,
                        nack_ms=0 if port.monitor else empty_port_nack_ms)
                for number, port in enumerate(ports, start=1)]
    connectors = [_connector(port.connector, port.monitor, connector_ids) for port in ports]
    return [pci_bridge(bridge, 0x8086, 0x1901),
            gpu(connectors, adapters, address=address, card=card, vendor=0x10DE, device=0x2484, driver="nvidia",
                parent=bridge)]


def _nvidia_place(address):
    """The place the nvidia module writes in its adapter names: "1:00.0" for 0000:01:00.0, the bus in hex."""
    _, bus, slot_function = address.split(":")
    return f"{int(bus, 16):x}:{slot_function}"


@dataclasses.dataclass
class DualModePort(Port):
    """A DisplayPort port with a passive DP++ dongle in it: an HDMI or DVI monitor on the port's DDC lines, nothing
    on its AUX channel."""


@dataclasses.dataclass
class WakingPort(Port):
    """A DisplayPort port whose native DisplayPort monitor is waking from standby: the first `failing_transfers`
    transfers on its AUX adapter time out (amdgpu_dm_mst_types.c dm_dp_aux_transfer, AUX_RET_ERROR_TIMEOUT), then
    it answers."""
    failing_transfers: int = 3


def amdgpu_card(ports, smu_buses=(2, 3), card=0, connector_ids=None):
    """amdgpu's DC display at 0000:03:00.0 below its root port. The ports are DC's links in order: each gets
    "AMDGPU DM i2c hw bus <link>" under the PCI device, linked as its connector's ddc (amdgpu_dm.c, create_i2c
    and amdgpu_dm_connector_init with drm_connector_init_with_ddc); a DisplayPort or eDP port also "AMDGPU DM aux
    hw bus <link>" inside its connector's folder (amdgpu_dm_mst_types.c names it, amdgpu_dm.c
    amdgpu_dm_connector_late_register registers it under the connector). The monitors sit where the kernel reaches
    them: amdgpu reads a native DisplayPort monitor's EDID over the AUX adapter (amdgpu_dm_helpers.c,
    dm_helpers_read_local_edid with link->aux_mode), and that port's hw bus fails every transfer with EIO
    (amdgpu_dm_i2c_xfer); an eDP port's panel alike, and a WakingPort's once it has woken. A DualModePort's
    monitor answers on the hw bus, and its AUX adapter fails every transfer with EIO (drm_dp_helper.c). An HDMI
    port has the hw bus alone, its monitor on it.
    "AMDGPU SMU 0" and "AMDGPU SMU 1" serve the board's RAS and FRU EEPROMs, under the PCI device
    (swsmu/smu11/navi10_ppt.c, sienna_cichlid_ppt.c, smu13/smu_v13_0_0_ppt.c). radeon lays DisplayPort out alike
    (radeon_connectors.c)."""
    address, bridge = "0000:03:00.0", "0000:00:03.1"
    connectors = [_amdgpu_connector(link, port, connector_ids) for link, port in enumerate(ports)]
    board = [Adapter(bus, f"AMDGPU SMU {number}", kind="board") for number, bus in enumerate(smu_buses)]
    return [pci_bridge(bridge, 0x1022, 0x1483),
            gpu(connectors, board, address=address, card=card, vendor=0x1002, device=0x73BF, driver="amdgpu",
                parent=bridge)]


def _amdgpu_connector(link, port, connector_ids):
    if _is_display_port(port.connector) != (port.aux_bus is not None):
        raise ValueError(f"{port.connector}: amdgpu gives DisplayPort and eDP ports an AUX adapter, and only them")
    dual_mode = isinstance(port, DualModePort)
    waking = isinstance(port, WakingPort)
    if (dual_mode or waking) and not port.connector.startswith("DP-"):
        raise ValueError(f"{port.connector}: a DP++ dongle or a waking monitor sits in a DisplayPort port")
    kind = "panel" if port.connector.startswith("eDP-") else "display"
    on_aux = port.aux_bus is not None and not dual_mode
    ddc = Adapter(port.bus, f"AMDGPU DM i2c hw bus {link}", monitor=None if on_aux else port.monitor, kind=kind,
                  fails_with="EIO" if on_aux else None)
    aux = None
    if port.aux_bus is not None:
        fault = {"fails_with": "EIO"} if dual_mode else {}
        if waking:
            fault = {"fails_with": "ETIMEDOUT", "failing_transfers": port.failing_transfers}
        aux = Adapter(port.aux_bus, f"AMDGPU DM aux hw bus {link}", monitor=port.monitor if on_aux else None,
                      kind=kind, **fault)
    return _connector(port.connector, port.monitor, connector_ids, ddc=ddc, aux=aux)


def nvidia_card_unprobed(ports, **options):
    """nvidia_card before any KMS client has probed its connectors: nvidia-drm fills a connector's EDID only from
    its get-modes hook, and drm_sysfs.c's edid_show gives the blob as it stands, so every connector's edid file is
    empty while the X outputs of NVIDIA's X driver show the monitors' EDIDs."""
    devices = nvidia_card(ports, **options)
    for connector in devices[-1].connectors:
        connector.edid = None
    return devices


# The adapters of i915_lvds_laptop and their bus numbers: the GMBUS pins of intel_gmbus.c's gmbus_pins.
I915_LVDS_LAPTOP_BUSES = {"SMBus I801 adapter": 0, "i915 gmbus ssc": 1, "i915 gmbus vga": 2, "i915 gmbus panel": 3,
                          "i915 gmbus dpc": 4, "i915 gmbus dpb": 5, "i915 gmbus dpd": 6}


def i915_lvds_laptop(panel=LAPTOP_PANEL, vga=None, hdmi=None, connector_ids=None):
    """An older Intel laptop (a Sandy Bridge GPU, 8086:0126) at 0000:00:02.0, card0, beside its SMBus controller.
    i915 registers an adapter for each GMBUS pin under the PCI device, "i915 gmbus ssc" ... (intel_gmbus.c,
    gmbus_pins). LVDS-1 shows the panel's EDID (`panel`, or None) and VGA-1 the monitor's at the VGA port (`vga`),
    and neither links an adapter (intel_lvds.c, intel_crt.c: drm_connector_init): the panel's EEPROM is on
    "i915 gmbus panel" (kind panel: any open of it is a violation), the VGA monitor on "i915 gmbus vga". HDMI-A-1
    (`hdmi`) links gmbus dpb as its ddc (intel_hdmi.c)."""
    bus = I915_LVDS_LAPTOP_BUSES
    panel_monitor = Monitor(edid=panel) if panel else None
    pins = {name: Adapter(number, name) for name, number in bus.items() if name.startswith("i915 gmbus")}
    pins["i915 gmbus panel"] = Adapter(bus["i915 gmbus panel"], "i915 gmbus panel", monitor=panel_monitor,
                                       kind="panel")
    pins["i915 gmbus vga"].monitor = vga
    connectors = [_connector("LVDS-1", panel_monitor, connector_ids), _connector("VGA-1", vga, connector_ids),
                  _connector("HDMI-A-1", hdmi, connector_ids,
                             ddc=Adapter(bus["i915 gmbus dpb"], "i915 gmbus dpb", monitor=hdmi))]
    del pins["i915 gmbus dpb"]
    return [gpu(connectors, list(pins.values()), device=0x0126), smbus_controller(bus=bus["SMBus I801 adapter"])]


# The adapters of i915_laptop and their bus numbers unless a test gives others.
I915_LAPTOP_BUSES = {"SMBus I801 adapter": 0, "i915 gmbus dpb": 1, "i915 gmbus dpc": 2, "i915 gmbus misc": 3,
                     "i915 gmbus dpd": 4, "AUX A/DDI A/PHY A": 5, "AUX B/DDI B/PHY B": 6}


def i915_laptop(panel=LAPTOP_PANEL, hdmi=None, dp=None, buses=None, connector_ids=None):
    """An Intel laptop (a Comet Lake GPU on a Cannon Point PCH) at 0000:00:02.0, card0, beside its SMBus
    controller. i915 registers an adapter for each GMBUS pin of the platform under the PCI device, "i915 gmbus
    dpb" ... (intel_gmbus.c, gmbus_pins_cnp). eDP-1 shows the internal panel (`panel`, its EDID or None) with its
    AUX adapter "AUX A/DDI A/PHY A" inside the connector's folder (intel_dp_aux.c names it after the DDI
    encoder, intel_dp.c intel_dp_connector_register puts it under the connector). DDI B is a dual-mode port:
    DP-1 (`dp`) talks over "AUX B/DDI B/PHY B" inside its folder, HDMI-A-1 (`hdmi`) over gmbus dpb, linked as
    its ddc (intel_hdmi.c, cnp_port_to_ddc_pin). `buses`: adapter name -> bus number, for those that are not to
    have their I915_LAPTOP_BUSES number."""
    unknown = set(buses or {}) - set(I915_LAPTOP_BUSES)
    if unknown:
        raise ValueError(f"i915_laptop: no adapter named {', '.join(sorted(unknown))}; see I915_LAPTOP_BUSES")
    bus = {**I915_LAPTOP_BUSES, **(buses or {})}
    panel_monitor = Monitor(edid=panel) if panel else None
    connectors = [
        _connector("eDP-1", panel_monitor, connector_ids,
                   aux=Adapter(bus["AUX A/DDI A/PHY A"], "AUX A/DDI A/PHY A", monitor=panel_monitor, kind="panel")),
        _connector("DP-1", dp, connector_ids, aux=Adapter(bus["AUX B/DDI B/PHY B"], "AUX B/DDI B/PHY B", monitor=dp)),
        _connector("HDMI-A-1", hdmi, connector_ids, ddc=Adapter(bus["i915 gmbus dpb"], "i915 gmbus dpb", monitor=hdmi)),
    ]
    spare_pins = [Adapter(bus[name], name) for name in ("i915 gmbus dpc", "i915 gmbus misc", "i915 gmbus dpd")]
    return [gpu(connectors, spare_pins, device=0x9B41),
            smbus_controller(bus=bus["SMBus I801 adapter"])]


def evdi_dock(monitor_edid=None, card=1, instance=0, connector_ids=None):
    """A DisplayLink dock: the evdi module's card is a platform device, /sys/devices/platform/evdi.<instance>
    with card<card>, whose one connector is a DVI-I one ("card1-DVI-I-1") showing the EDID of the monitor at the
    dock (`monitor_edid`, None: nothing plugged in). The monitor is driven over USB, so there is no I2C adapter at
    all. evdi is out of the kernel tree (DisplayLink's evdi_platform_dev.c, evdi_connector.c)."""
    monitor = Monitor(edid=monitor_edid) if monitor_edid else None
    return [PlatformDevice(f"evdi.{instance}", driver="evdi", card=card,
                           connectors=[_connector("DVI-I-1", monitor, connector_ids)])]
