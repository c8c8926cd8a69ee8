"""The real program under Xvfb, driven through the end-to-end harness: start-up time, the page -> core ->
page round trip, the memory of every process with all windows created, and CPU and disk writes at rest.

    python3 bench/program_bench.py <sorivane_automation binary> <result.json> [--idle-seconds N]

Measures only; nothing here passes or fails on a figure."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "e2e")
sys.path.insert(0, E2E)

from program_under_test import (Program, XServer, _kill_group, folder_state, proc_bytes, stat_fields,  # noqa: E402
                                wait_until)
from x11_desktop import Desktop  # noqa: E402

RIG = os.path.join(E2E, "rig.json")
SETTINGS_TITLE = "Sorivane"
OSD_TITLE = "Sorivane 亮度"
ROUND_TRIPS = 1000
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
GL_LIBRARIES = ("libLLVM", "libGL", "libEGL", "libgallium", "_dri.so")

# Runs in the page: the given number of get_control_state calls one after another, each timed.
ROUND_TRIP_SCRIPT = """
const [count, done] = arguments;
const times = [];
(async () => {
  const first = performance.now();
  for (let i = 0; i < count; i += 1) {
    const started = performance.now();
    await window.__appShell.invoke('get_control_state', {});
    times.push(performance.now() - started);
  }
  done({ times, total: performance.now() - first });
})().catch((error) => done(String(error)));
"""

# The settings window once it shows the monitors it found.
MONITORS_SHOWN = "return (document.querySelector('#status')?.textContent ?? '').startsWith('偵測到');"


def children_of(pid):
    """Every process below pid, by parent links in /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        fields = stat_fields(entry) if entry.isdigit() else None
        if fields:
            parents[int(entry)] = int(fields[1])
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for child, its_parent in parents.items():
            if its_parent == parent:
                found.append(child)
                frontier.append(child)
    return found


# Each reader below gives None for a process that has gone meanwhile (a web process may end while it is
# measured); the measurements leave such a process out.


def process_name(pid):
    text = proc_bytes(f"{pid}/comm")
    return text.decode(errors="replace").strip() if text else None


def rollup(pid):
    """PSS and private memory in KiB, from smaps_rollup."""
    text = proc_bytes(f"{pid}/smaps_rollup")
    if not text:
        return None
    values = {}
    for line in text.decode(errors="replace").splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
            values[parts[0][:-1]] = int(parts[1])
    return {"pss_kib": values.get("Pss", 0),
            "private_kib": values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)}


def gl_mapped(pid):
    text = proc_bytes(f"{pid}/maps")
    return sorted({library for library in GL_LIBRARIES if library.encode() in text}) if text else None


def cpu_seconds(pid):
    fields = stat_fields(pid)
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS if fields else None  # utime, stime


def write_bytes(pid):
    text = proc_bytes(f"{pid}/io")
    if not text:
        return None
    for line in text.decode(errors="replace").splitlines():
        if line.startswith("write_bytes:"):
            return int(line.split()[1])
    return 0


class TimedProgram(Program):
    """Notes when the program is started, so that the driver's own start is not counted as the program's."""

    def _start_program(self, binary, env):
        self.started = time.monotonic()
        super()._start_program(binary, env)


class Run:
    """One program under a private X server with a window manager, as a user's desktop has."""

    def __init__(self, binary):
        self.binary = binary
        self.x_server = XServer()
        self.helpers = [subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.x_server.display),
                                         start_new_session=True, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)]
        self.desktop = Desktop(self.x_server.display)
        wait_until(lambda: self.desktop.work_area(), "the window manager")
        self.config_home = tempfile.mkdtemp(prefix="sorivane-bench-")
        self.program = None

    def start(self):
        """Seconds from starting the program to the monitors shown."""
        self.program = TimedProgram(self.binary, self.x_server.display, self.config_home, RIG)
        self.program.wait_for(MONITORS_SHOWN, what="the monitor cards")
        return time.monotonic() - self.program.started

    def processes(self):
        """The program and its web processes, by pid."""
        pid = self.program.program_pid()
        names = {found: process_name(found) for found in [pid, *children_of(pid)]}
        return {found: name for found, name in names.items() if name is not None}

    def settings_folder(self):
        return os.path.join(self.config_home, "com.sorivane.desktop")

    def stop(self):
        if self.program:
            self.program.stop()
        for helper in self.helpers:
            _kill_group(helper)
        self.x_server.stop()
        shutil.rmtree(self.config_home, ignore_errors=True)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def round_trips(program):
    answer = program.request("POST", "/execute/async", {"script": ROUND_TRIP_SCRIPT, "args": [ROUND_TRIPS]})
    if not isinstance(answer, dict):
        raise RuntimeError(f"the round trips failed: {answer}")
    times = answer["times"]
    # The page's clock may be coarse (whole milliseconds); the mean over the loop is not.
    return {"median_ms": percentile(times, 0.5), "p99_ms": percentile(times, 0.99),
            "mean_ms": answer["total"] / len(times), "calls": len(times)}


def all_windows(run):
    """The OSD shown once (the quick panel is built at start); waits until every window's page has loaded."""
    state, value = run.program.invoke("automation_command", {"command": {"kind": "preview_osd"}})
    if state != "ok":
        raise RuntimeError(f"preview_osd: {value}")
    wait_until(lambda: run.desktop.find(OSD_TITLE), "the OSD window")
    program = run.program
    for handle in program.request("GET", "/window/handles"):
        program.switch_to(handle)
        program.wait_for("return document.readyState === 'complete';", what="a window's page")
    program.switch_to(program.main_handle)
    time.sleep(2)  # the pages settle


def osd_hidden(run):
    window = run.desktop.find(OSD_TITLE)
    geometry = run.desktop.geometry(window) if window is not None else None
    return geometry is None or not geometry[1]


def memory(run):
    rows = []
    for pid, name in sorted(run.processes().items()):
        libraries, used = gl_mapped(pid), rollup(pid)
        if libraries is not None and used is not None:
            rows.append(dict(pid=pid, name=name, gl=libraries, **used))
    return rows


def idle(run, seconds):
    """CPU seconds and bytes written over `seconds` of rest, by every process, and what changed on disk."""
    pids = run.processes()
    before_cpu = {pid: cpu_seconds(pid) for pid in pids}
    before_io = {pid: write_bytes(pid) for pid in pids}
    before_files = folder_state(run.settings_folder())
    time.sleep(seconds)
    cpu, written = {}, {}
    for pid, name in pids.items():
        cpu_now, io_now = cpu_seconds(pid), write_bytes(pid)
        if None not in (cpu_now, io_now, before_cpu[pid], before_io[pid]):
            cpu[f"{name} {pid}"] = cpu_now - before_cpu[pid]
            written[f"{name} {pid}"] = io_now - before_io[pid]
    after_files = folder_state(run.settings_folder())
    changed = sorted(name for name in set(before_files) | set(after_files)
                     if before_files.get(name) != after_files.get(name))
    return {"seconds": seconds, "cpu_seconds": cpu, "write_bytes": written, "changed_files": changed}


def focused(run):
    return run.program.run("return document.hasFocus();")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("result")
    parser.add_argument("--idle-seconds", type=float, default=60)
    options = parser.parse_args()

    results = {}
    run = Run(options.binary)
    try:
        results["start_to_settings_shown_s"] = run.start()
        run.program.invoke("get_control_state")  # warm
        results["round_trip"] = round_trips(run.program)
        all_windows(run)
        results["memory"] = memory(run)
        wait_until(lambda: osd_hidden(run), "the OSD to hide")
        # Back to the settings window, focused, so its poll runs.
        window = wait_until(lambda: run.desktop.find(SETTINGS_TITLE), "the settings window")
        results["focused_before_idle"] = focused(run)
        results["idle_focused"] = idle(run, options.idle_seconds)
        run.desktop.close(window)  # hidden to the tray, as its close button does
        wait_until(lambda: not focused(run), "the settings window to lose the focus")
        results["idle_unfocused"] = idle(run, options.idle_seconds)
    finally:
        run.stop()
    with open(options.result, "w") as out:
        json.dump(results, out, indent=2, ensure_ascii=False)


if __name__ == "__main__":
    main()
