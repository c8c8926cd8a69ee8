"""The user steps on the real Linux monitor layer: user_steps_bench --monitors=real in an emulated machine
whose DDC/CI monitors each sit on a DRM connector with its I2C bus, under Xorg with the dummy driver, an
output a monitor showing that monitor's EDID. Three monitors for every step but the scene, which has four.
The whole traffic log of each run is checked afterwards: no transfer at the EDID's address (the connectors
give every EDID) and nothing the monitor layer must never do.

    python3 bench/real_layer_bench.py <user_steps_bench> <result.json>

SORIVANE_I2C_PRELOAD names the emulation's preload library. Needs root (the dummy X server and the emulated
machine's mount namespace); without it the result says why nothing was measured. Measures only."""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "emulation"))

import x11_outputs  # noqa: E402
from emulated_machine import (Adapter, Connector, EmulatedMachine, Monitor, edid, gpu,  # noqa: E402
                              namespaces_allowed, smbus_controller)

BRIGHTNESS, COLOUR_PRESET, INPUT = 0x10, 0x14, 0x60
EDID_ADDRESS = 0x50
CAPABILITIES = "(prot(monitor)type(lcd)model(Bench)cmds(01 02 03 0C E3 F3)vcp(10 14(04 05 06 08) 60(0F 11))" \
               "mccs_ver(2.2))"
# The monitors in desktop order: the X output and where it is lit (two by two, as the dummy driver's
# 4096 x 2160 screen holds four 1920 x 1080 outputs), the DRM connector and its I2C bus.
PLACES = [("DUMMY0", None, "DP-1", 5), ("DUMMY1", {"right_of": "DUMMY0"}, "DP-2", 6),
          ("DUMMY2", {"below": "DUMMY0"}, "HDMI-A-1", 7), ("DUMMY3", {"right_of": "DUMMY2"}, "HDMI-A-2", 8)]
WIDTH, HEIGHT = 1920, 1080
# How many monitors each run has, and its steps (a Google Benchmark filter).
RUNS = [(3, "-SceneOnFourMonitors"), (4, "SceneOnFourMonitors")]
STEPS_TIMEOUT_S = 900


def monitor_edid(index):
    return edid(manufacturer="BEN", product=0x0100 + index, serial=1000 + index, name=f"Bench {index + 1}")


def machine_devices(count):
    """A graphics card with a connector and its bus for each monitor, beside an SMBus controller that must
    never be touched."""
    connectors = []
    for index, (_, _, connector, bus) in enumerate(PLACES[:count]):
        monitor = Monitor(edid=monitor_edid(index), capabilities=CAPABILITIES,
                          vcp={BRIGHTNESS: (50, 100), INPUT: (15, 18), COLOUR_PRESET: (5, 11)})
        connectors.append(Connector(connector, edid=monitor_edid(index),
                                    ddc=Adapter(bus, f"i915 gmbus {connector}", monitor=monitor)))
    return [gpu(connectors=connectors), smbus_controller()]


def light_outputs(display, lit, count):
    """Lights outputs `lit` ... `count - 1` (DUMMY0 is lit from the start) and gives each its monitor's EDID."""
    for index in range(lit, count):
        output, place, _, _ = PLACES[index]
        if place:
            x11_outputs.add_output(display, output, WIDTH, HEIGHT, **place)
        x11_outputs.set_edid(display, output, monitor_edid(index))


def wire_summary(traffic, count):
    edid = [line for line in traffic if line.get("addr") == EDID_ADDRESS and line["op"] in ("write", "read")]
    return {"monitors": count, "lines": len(traffic), "edid_transfers": len(edid),
            "violations": [line for line in traffic if line["op"] == "violation"]}


def run_steps(bench, display, count, steps, folder):
    """The steps on `count` monitors: their benchmark entries and what the run sent over the wire."""
    out = os.path.join(folder, f"steps-{count}.json")
    with EmulatedMachine(machine_devices(count)) as machine:
        run = machine.run([bench, "--monitors=real", f"--benchmark_filter={steps}", f"--benchmark_out={out}",
                           "--benchmark_out_format=json"], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=STEPS_TIMEOUT_S)
        if run.returncode != 0:
            raise RuntimeError(f"user_steps_bench on {count} real monitors failed:\n{run.stderr}")
        wire = wire_summary(machine.traffic(), count)
    with open(out, encoding="utf-8") as result:
        steps = json.load(result)
    wire["load_avg"] = steps["context"].get("load_avg", [])
    return steps["benchmarks"], wire


def measure(bench):
    server = x11_outputs.DummyXServer()
    try:
        result, lit = {"benchmarks": [], "wire": []}, 0
        with tempfile.TemporaryDirectory(prefix="sorivane-bench-real-") as folder:
            for count, steps in RUNS:
                light_outputs(server.display, lit, count)
                lit = count
                benchmarks, wire = run_steps(bench, server.display, count, steps, folder)
                result["benchmarks"] += benchmarks
                result["wire"].append(wire)
        return result
    finally:
        server.stop()


def main():
    bench, result_path = sys.argv[1:3]
    why_not = namespaces_allowed()
    result = {"not_run": why_not} if why_not else measure(bench)
    with open(result_path, "w", encoding="utf-8") as out:
        json.dump(result, out, indent=2)


if __name__ == "__main__":
    main()
