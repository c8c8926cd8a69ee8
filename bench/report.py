"""Prints the figures of one bench run (the folder scripts/bench.sh fills) as Markdown tables.

    python3 bench/report.py <results folder>"""

import json
import os
import re
import sys

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(folder, name):
    with open(os.path.join(folder, name)) as source:
        return json.load(source)


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def machine():
    with open("/proc/cpuinfo") as cpuinfo:
        model = next((line.split(":", 1)[1].strip() for line in cpuinfo if line.startswith("model name")), "?")
    with open("/proc/meminfo") as meminfo:
        kib = int(next(line.split()[1] for line in meminfo if line.startswith("MemTotal")))
    return f"{os.cpu_count()} CPUs ({model}), {kib / 1024 / 1024:.1f} GiB RAM, load average {os.getloadavg()[0]:.1f}"


def milliseconds(entry):
    return entry["real_time"] * TO_MS[entry["time_unit"]]


# The most a step may take beside its floor.
FLOOR_MARGIN = 1.1


def step_name(entry):
    return re.sub(r"/iterations:\d+|/real_time", "", entry["name"])


def user_steps(benchmarks, edid_column=False):
    """A row a step, and under the table the steps that took more than FLOOR_MARGIN times their floor or
    made other transactions than it counts."""
    rows, off = [], []
    for entry in benchmarks:
        name, wall, floor = step_name(entry), milliseconds(entry), entry["floor_ms"]
        counts = [entry[key] for key in ("reads", "writes", "floor_reads", "floor_writes")]
        ratio = wall / floor if floor else None
        row = [name] + [f"{count:.0f}" for count in counts]
        row += [f"{entry['edid_transfers']:.0f}"] if edid_column else []
        rows.append(row + [f"{wall:.0f}", f"{floor:.0f}", f"{ratio:.2f}" if ratio else "-"])
        if counts[:2] != counts[2:] or (ratio or 1) > FLOOR_MARGIN or (floor == 0 and wall >= 1):
            off.append(name)
    header = ["step", "reads", "writes", "floor reads", "floor writes"] + (["EDID transfers"] if edid_column else [])
    text = table(header + ["wall ms", "floor ms", "wall / floor"], rows)
    verdict = (f"Over {FLOOR_MARGIN}x its floor or off its counts: " + ", ".join(off)) if off else \
        f"Every step makes its floor's transactions and stays within {FLOOR_MARGIN}x its floor."
    return text + "\n\n" + verdict


def edid_reads(run):
    """Where the run's transfers at 0x50 came from: the detections the monitors were first found with (one a
    benchmark, before its steps), and how often each adapter was read."""
    if not run["edid_transfers"]:
        return ""
    detections, reads = run["first_detections"], run["edid_reads_by_bus"]
    in_first = run["edid_transfers_in_first_detections"]
    where = "all" if in_first == run["edid_transfers"] else f"{in_first:.0f} of them"
    benchmarks = "the one benchmark" if detections == 1 else f"each of the {detections} benchmarks"
    text = f", {where} in the first detection of {benchmarks}"
    if set(reads.values()) == {detections}:
        return text + f", which read each of the {len(reads)} adapters once"
    return text + " (EDID reads by bus: " + ", ".join(f"{bus}: {count}" for bus, count in reads.items()) + ")"


def ms_range(values):
    low, high = f"{min(values):.0f}", f"{max(values):.0f}"
    return f"{low} ms" if low == high else f"{low}-{high} ms"


def wire_line(run):
    """What one run sent over the wire, in one line."""
    monitors = f"{run['monitors']} monitors" + (f" and {run['panels']:.0f} panel listed with its error"
                                                if run["panels"] else "")
    monitors += f", {run['unanswering']:.0f} of them not answering" if run.get("unanswering") else ""
    monitors += f", {run['unreached']:.0f} of them listed with why its adapters could not be read" \
        if run.get("unreached") else ""
    panel = f", {run['panel_lines']} lines on the panel's bus {run['panel_bus']}" if "panel_bus" in run else ""
    return (f"- {monitors} (load average {', '.join(f'{load:.1f}' for load in run['load_avg'])}): "
            f"{run['lines']} lines of traffic, {run['edid_transfers']} transfers at the EDID's address 0x50"
            f"{edid_reads(run)}{panel}, {len(run['violations'])} violations; each first detection took "
            f"{ms_range(run['first_detection_ms'])}")


def real_layer(data, rig_order):
    """The steps on the real layer in the rig's order, and what each run sent over the wire."""
    if "not_run" in data:
        return "Not measured: " + data["not_run"]
    order = {name: index for index, name in enumerate(rig_order)}
    benchmarks = sorted(data["benchmarks"], key=lambda entry: order.get(step_name(entry), len(order)))
    wire = [wire_line(run) for run in data["wire"]]
    return user_steps(benchmarks, edid_column=True) + "\n\n" + "\n".join(wire)


def core_cost(data):
    """Median wall time in microseconds per benchmark, one column per number of monitors."""
    grid, sizes = {}, []
    for entry in data["benchmarks"]:
        if entry.get("aggregate_name", "median") != "median":
            continue
        match = re.match(r"(\w+)/monitors:(\d+)", entry["name"])
        if not match:
            continue
        benchmark, size = match.group(1), int(match.group(2))
        if size not in sizes:
            sizes.append(size)
        grid.setdefault(benchmark, {})[size] = milliseconds(entry) * 1000
    rows = [[name] + [f"{values.get(size, float('nan')):.1f}" for size in sizes] for name, values in grid.items()]
    return table(["µs (median) by monitors"] + [str(size) for size in sizes], rows)


def per_minute(idle, key):
    scale = 60 / idle["seconds"]
    return {name: value * scale for name, value in idle[key].items()}


def program(data):
    lines = [f"- start to the settings window showing its monitors: {data['start_to_settings_shown_s']:.2f} s",
             "- get_control_state page → core → page over {calls} calls: median {median_ms:.2f} ms, "
             "99th percentile {p99_ms:.2f} ms, mean {mean_ms:.3f} ms".format(**data["round_trip"])]
    rows = [[f"{row['name']} ({row['pid']})", f"{row['pss_kib'] / 1024:.1f}", f"{row['private_kib'] / 1024:.1f}",
             ", ".join(row["gl"]) or "none"] for row in data["memory"]]
    rows.append(["all processes", f"{sum(r['pss_kib'] for r in data['memory']) / 1024:.1f}",
                 f"{sum(r['private_kib'] for r in data['memory']) / 1024:.1f}", ""])
    memory = table(["process, all windows created", "PSS MiB", "private MiB", "GL libraries mapped"], rows)
    idle_rows = []
    for label, key in (("settings window focused", "idle_focused"), ("settings window hidden", "idle_unfocused")):
        idle = data[key]
        cpu = per_minute(idle, "cpu_seconds")
        written = sum(idle["write_bytes"].values())
        detail = ", ".join(f"{name} {value:.2f}" for name, value in cpu.items())
        idle_rows.append([label, f"{sum(cpu.values()):.2f}", detail, str(written),
                          ", ".join(idle["changed_files"]) or "none"])
    idle_table = table(["at rest", "CPU s/min", "by process", "bytes written", "settings files changed"], idle_rows)
    return "\n".join(lines) + "\n\n" + memory + "\n\n" + idle_table


def main():
    folder = sys.argv[1]
    print(f"Machine: {machine()}\n")
    rig = load(folder, "user_steps.json")["benchmarks"]
    print("User steps on the simulated rig (40 ms a read, 50 ms a write)\n")
    print(user_steps(rig) + "\n")
    for layout in ("links", "nvidia", "amd", "laptop", "dead", "no_input", "held", "unheld"):
        data = load(folder, f"real_steps_{layout}.json")
        print("User steps on the real Linux layer, emulated DDC/CI monitors under the dummy Xorg (the standard's "
              f"timing), on {data['machine']}\n")
        print(real_layer(data, [step_name(entry) for entry in rig]) + "\n")
    print("The core's own cost, no latency\n")
    print(core_cost(load(folder, "core_cost.json")) + "\n")
    print("The program under Xvfb (Release test build, driven by WebKitWebDriver)\n")
    print(program(load(folder, "program.json")))


if __name__ == "__main__":
    main()
