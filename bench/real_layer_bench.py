"""The user steps on the real Linux monitor layer: user_steps_bench --monitors=real in an emulated machine under
Xorg with the dummy driver, an output a monitor showing that monitor's EDID. The machines (LAYOUTS):

- links: a graphics card whose DRM connectors each link the I2C bus of one emulated DDC/CI monitor, beside an
  SMBus controller that must never be touched. Three monitors for every step but the scene, which has four.
- nvidia: the same monitors and runs on NVIDIA's driver (layouts.nvidia_card): its connectors show the EDIDs but
  link no adapter, so the layer reads each of the card's adapters at 0x50 in its first detection; the adapters of
  the empty ports answer only after NVIDIA_NACK_MS.
- amd: the same monitors and runs on amdgpu (layouts.amdgpu_card), each on a native DisplayPort port:
  each connector links its hw bus as its ddc, which fails every transfer with EIO, and the monitor answers on the
  AUX adapter in the connector's folder, so the layer finds which of the two reaches the monitor in its first
  detection.
- laptop: an Intel laptop (layouts.i915_laptop) with its panel on eDP-1 and two monitors, on HDMI-A-1 and DP-1:
  one fresh detection of the two, the panel listed beside them.
- dead: the linked card with two monitors and, on HDMI-A-1, one that never answers DDC/CI: the slider on the
  first right after a set refused on the dead one.
- no_input: the linked card with three monitors that never answer their input source (VCP 0x60): a detection
  after the first.
- held, unheld: amdgpu with a native DisplayPort monitor on DP-1 and an HDMI one on HDMI-A-1; in held another
  program holds the lock of DP-1's AUX adapter (HELD_AUX_BUS) from before the benchmark process starts to its
  end, so DP-1 is listed with why its adapters could not be read: the slider on HDMI-A-1 beside it, and in
  unheld the same with nothing held.

The whole traffic log of each run is summed up afterwards: the transfers at the EDID's address and how many of
them came in the detections the monitors were first found with, the EDID reads of each bus, the lines on the
panel's bus, and anything the monitor layer must never do.

    python3 bench/real_layer_bench.py <layout> <user_steps_bench> <result.json>

SORIVANE_I2C_PRELOAD names the emulation's preload library. Needs root (the dummy X server and the emulated
machine's mount namespace); without it the result says why nothing was measured. Measures only."""

import collections
import contextlib
import dataclasses
import json
import os
import subprocess
import sys
import tempfile
from typing import Callable

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "emulation"))

import x11_outputs  # noqa: E402
from emulated_machine import (Adapter, Connector, EmulatedMachine, Monitor, edid, gpu,  # noqa: E402
                              namespaces_allowed, smbus_controller)
from layouts import (I915_LAPTOP_BUSES, LAPTOP_PANEL, Port, amdgpu_card, i915_laptop,  # noqa: E402
                     nvidia_card)

BRIGHTNESS, COLOUR_PRESET, INPUT = 0x10, 0x14, 0x60
EDID_ADDRESS = 0x50
CAPABILITIES = "(prot(monitor)type(lcd)model(Bench)cmds(01 02 03 0C E3 F3)vcp(10 14(04 05 06 08) 60(0F 11))" \
               "mccs_ver(2.2))"
# The X outputs in desktop order and where each is lit: two by two, as the dummy driver's 4096 x 2160 screen
# holds four 1920 x 1080 outputs. DUMMY0 is lit from the start.
OUTPUTS = [("DUMMY0", None), ("DUMMY1", {"right_of": "DUMMY0"}), ("DUMMY2", {"below": "DUMMY0"}),
           ("DUMMY3", {"right_of": "DUMMY2"})]
WIDTH, HEIGHT = 1920, 1080
# The DRM connector of each monitor in desktop order, and the bus of its I2C adapter.
PORTS = [("DP-1", 5), ("DP-2", 6), ("HDMI-A-1", 7), ("HDMI-A-2", 8)]
# NVIDIA's card has ports beyond those, with nothing plugged in. A transfer on such a port's adapter fails only
# when the driver's wait for an acknowledge runs out, taken here as 50 ms: between layouts.py's 30 ms and 100 ms.
NVIDIA_EMPTY_PORTS = [("DP-3", 9), ("DP-4", 10)]
NVIDIA_NACK_MS = 50
# amdgpu's four DisplayPort ports: the hw bus each connector links as its ddc, and its AUX adapter.
AMD_PORTS = [("DP-1", 5, 9), ("DP-2", 6, 10), ("DP-3", 7, 11), ("DP-4", 8, 12)]
# The ports of held and unheld, each with the hw bus its connector links as its ddc; DP-1 also has its AUX adapter,
# whose lock held holds.
HELD_PORTS = [("DP-1", 5), ("HDMI-A-1", 6)]
HELD_AUX_BUS = 9
# The monitors of each run and its steps (a Google Benchmark filter); the laptop's detection runs on the laptop.
# The steps beside monitors that do not answer, and beside a held adapter, run only on the machines that have them.
UNANSWERING_STEPS = "SliderAfterRefusedSetOnDeadMonitor|DetectionWithoutInputThreeMonitors"
HELD_ADAPTER_STEP = "SliderBesideHeldAdapter"
DESKTOP_RUNS = [(3, f"-SceneOnFourMonitors|FreshDetectionTwoMonitors|{UNANSWERING_STEPS}|{HELD_ADAPTER_STEP}"),
                (4, "SceneOnFourMonitors")]
LAPTOP_RUNS = [(2, "FreshDetectionTwoMonitors")]
STEPS_TIMEOUT_S = 900


def monitor_edid(index):
    return edid(manufacturer="BEN", product=0x0100 + index, serial=1000 + index, name=f"Bench {index + 1}")


def bench_monitor(index, **changes):
    return Monitor(edid=monitor_edid(index), capabilities=CAPABILITIES,
                   vcp={BRIGHTNESS: (50, 100), INPUT: (15, 18), COLOUR_PRESET: (5, 11)}, **changes)


def linked_card(count, monitor=bench_monitor):
    """A graphics card with a connector and its bus for each monitor (`monitor` of its index), beside an SMBus
    controller."""
    connectors = [Connector(connector, edid=monitor_edid(index),
                            ddc=Adapter(bus, f"i915 gmbus {connector}", monitor=monitor(index)))
                  for index, (connector, bus) in enumerate(PORTS[:count])]
    return [gpu(connectors=connectors), smbus_controller()]


def dead_third(index):
    """The third monitor acknowledges every request and answers none."""
    return bench_monitor(index, answers=index != 2)


def without_input(index):
    return bench_monitor(index, unanswered_vcp=(INPUT,))


def nvidia_desktop(count):
    """NVIDIA's card with the monitors on its first ports and the others empty, beside an SMBus controller."""
    ports = [Port(connector, bus, monitor=bench_monitor(index) if index < count else None)
             for index, (connector, bus) in enumerate(PORTS + NVIDIA_EMPTY_PORTS)]
    return [*nvidia_card(ports, empty_port_nack_ms=NVIDIA_NACK_MS), smbus_controller()]


def amd_desktop(count):
    """amdgpu with a native DisplayPort monitor on each of its first ports, the others empty, beside an SMBus
    controller."""
    ports = [Port(connector, bus, monitor=bench_monitor(index) if index < count else None, aux_bus=aux)
             for index, (connector, bus, aux) in enumerate(AMD_PORTS)]
    return [*amdgpu_card(ports), smbus_controller()]


def held_desktop(count):
    """amdgpu with a native DisplayPort monitor on DP-1 and an HDMI one on HDMI-A-1, beside an SMBus controller."""
    if count != 2:
        raise ValueError(f"the machine has two monitors, not {count}")
    (dp, dp_bus), (hdmi, hdmi_bus) = HELD_PORTS
    ports = [Port(dp, dp_bus, monitor=bench_monitor(0), aux_bus=HELD_AUX_BUS),
             Port(hdmi, hdmi_bus, monitor=bench_monitor(1))]
    return [*amdgpu_card(ports), smbus_controller()]


def laptop(count):
    """The laptop's panel on eDP-1, the first monitor on HDMI-A-1 and the second on DP-1."""
    if count != 2:
        raise ValueError(f"the laptop has two ports beside its panel, not {count}")
    return i915_laptop(hdmi=bench_monitor(0), dp=bench_monitor(1))


def monitors_shown(count):
    return [monitor_edid(index) for index in range(count)]


@dataclasses.dataclass
class Layout:
    machine: str  # what the report calls it
    devices: Callable[[int], list]  # the machine for a run of that many monitors
    shown: Callable[[int], list]  # the EDID each lit output shows, in desktop order, for that many monitors
    runs: list  # how many monitors each run has, and its steps
    panel_bus: int | None = None  # the bus of a laptop panel's adapter, which must see no traffic at all
    held_bus: int | None = None  # the bus whose lock another program holds over each run


LAYOUTS = {
    "links": Layout("a card whose connectors link their monitors' buses", linked_card, monitors_shown, DESKTOP_RUNS),
    "nvidia": Layout(f"NVIDIA's driver (connectors without links, empty ports that answer after "
                     f"{NVIDIA_NACK_MS} ms)", nvidia_desktop, monitors_shown, DESKTOP_RUNS),
    "amd": Layout("amdgpu with native DisplayPort monitors (each over its AUX adapter, the linked hw bus failing "
                  "with EIO)", amd_desktop, monitors_shown, DESKTOP_RUNS),
    "dead": Layout("a linked card with two monitors beside one that never answers", lambda count: linked_card(
        count, dead_third), monitors_shown, [(3, "SliderAfterRefusedSetOnDeadMonitor")]),
    "no_input": Layout("a linked card whose three monitors never answer their input source (VCP 0x60)",
                       lambda count: linked_card(count, without_input), monitors_shown,
                       [(3, "DetectionWithoutInputThreeMonitors")]),
    "held": Layout(f"amdgpu with a DisplayPort monitor on DP-1 and an HDMI one on HDMI-A-1, another program "
                   f"holding DP-1's AUX adapter (bus {HELD_AUX_BUS})", held_desktop, monitors_shown,
                   [(2, f"{HELD_ADAPTER_STEP}/controllable:1")], held_bus=HELD_AUX_BUS),
    "unheld": Layout("the same amdgpu card with nothing held", held_desktop, monitors_shown,
                     [(2, f"{HELD_ADAPTER_STEP}/controllable:2")]),
    "laptop": Layout("a laptop (its panel on eDP-1 beside two monitors)", laptop,
                     lambda count: [LAPTOP_PANEL, *monitors_shown(count)], LAPTOP_RUNS,
                     panel_bus=I915_LAPTOP_BUSES["AUX A/DDI A/PHY A"]),
}


def light_outputs(display, lit, shown):
    """Lights outputs `lit` ... (DUMMY0 is lit from the start) so that one shows each EDID of `shown`."""
    for index in range(lit, len(shown)):
        output, place = OUTPUTS[index]
        if place:
            x11_outputs.add_output(display, output, WIDTH, HEIGHT, **place)
        x11_outputs.set_edid(display, output, shown[index])


def wire_summary(traffic, count, benchmarks, panel_bus):
    """What the run sent over the wire, beside what the detections before the steps sent. Each benchmark detects
    its monitors once before its first step."""
    edid = [line for line in traffic if line.get("addr") == EDID_ADDRESS and line["op"] in ("write", "read")]
    # Each EDID read starts with a write of its offset.
    reads_by_bus = collections.Counter(line["bus"] for line in edid if line["op"] == "write")
    summary = {"monitors": count, "lines": len(traffic), "edid_transfers": len(edid),
               "first_detections": len(benchmarks),
               "edid_transfers_in_first_detections": sum(b["first_detection_edid_transfers"] for b in benchmarks),
               "first_detection_ms": [b["first_detection_ms"] for b in benchmarks],
               "edid_reads_by_bus": {str(bus): reads for bus, reads in sorted(reads_by_bus.items())},
               "panels": min(b["panels"] for b in benchmarks),
               "unanswering": min(b.get("unanswering", 0) for b in benchmarks),
               "unreached": min(b.get("unreached", 0) for b in benchmarks),
               "violations": [line for line in traffic if line["op"] == "violation"]}
    if panel_bus is not None:
        summary["panel_bus"] = panel_bus
        summary["panel_lines"] = sum(1 for line in traffic if line.get("bus") == panel_bus)
    return summary


def held(machine, bus):
    """The lock of `bus` held as another DDC/CI program would hold it, or nothing for None."""
    return contextlib.nullcontext() if bus is None else machine.hold_bus_lock(bus)


def run_steps(bench, display, layout, count, steps, folder):
    """The steps on `count` monitors: their benchmark entries and what the run sent over the wire."""
    out = os.path.join(folder, f"steps-{count}.json")
    with EmulatedMachine(layout.devices(count)) as machine, held(machine, layout.held_bus):
        run = machine.run([bench, "--monitors=real", f"--benchmark_filter={steps}", f"--benchmark_out={out}",
                           "--benchmark_out_format=json"], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=STEPS_TIMEOUT_S)
        if run.returncode != 0:
            raise RuntimeError(f"user_steps_bench on {count} real monitors failed:\n{run.stderr}")
        traffic = machine.traffic()
    with open(out, encoding="utf-8") as result:
        steps = json.load(result)
    wire = wire_summary(traffic, count, steps["benchmarks"], layout.panel_bus)
    wire["load_avg"] = steps["context"].get("load_avg", [])
    return steps["benchmarks"], wire


def measure(bench, layout):
    server = x11_outputs.DummyXServer()
    try:
        result, lit = {"machine": layout.machine, "benchmarks": [], "wire": []}, 0
        with tempfile.TemporaryDirectory(prefix="sorivane-bench-real-") as folder:
            for count, steps in layout.runs:
                shown = layout.shown(count)
                light_outputs(server.display, lit, shown)
                lit = max(lit, len(shown))
                benchmarks, wire = run_steps(bench, server.display, layout, count, steps, folder)
                result["benchmarks"] += benchmarks
                result["wire"].append(wire)
        return result
    finally:
        server.stop()


def main():
    layout_name, bench, result_path = sys.argv[1:4]
    layout = LAYOUTS[layout_name]
    why_not = namespaces_allowed()
    result = {"machine": layout.machine, "not_run": why_not} if why_not else measure(bench, layout)
    with open(result_path, "w", encoding="utf-8") as out:
        json.dump(result, out, indent=2)


if __name__ == "__main__":
    main()
