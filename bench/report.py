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


def user_steps(data):
    rows = []
    for entry in data["benchmarks"]:
        name = re.sub(r"/iterations:\d+|/real_time", "", entry["name"])
        rows.append([name, f"{entry['reads']:.0f}", f"{entry['writes']:.0f}", f"{entry['floor_reads']:.0f}",
                     f"{entry['floor_writes']:.0f}", f"{milliseconds(entry):.0f}", f"{entry['floor_ms']:.0f}"])
    return table(["step", "reads", "writes", "floor reads", "floor writes", "wall ms", "floor ms"], rows)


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
    print("User steps (rig latencies: 40 ms read, 50 ms write)\n")
    print(user_steps(load(folder, "user_steps.json")) + "\n")
    print("The core's own cost, no latency\n")
    print(core_cost(load(folder, "core_cost.json")) + "\n")
    print("The program under Xvfb (Release test build, driven by WebKitWebDriver)\n")
    print(program(load(folder, "program.json")))


if __name__ == "__main__":
    main()
