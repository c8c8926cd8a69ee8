#!/usr/bin/env bash
# Builds the benchmarks, the emulation's preload and the test build of the program (Release, in build/bench),
# runs them all and prints the tables: the user steps on the simulated rig and on the real Linux layer in the
# emulated machine under the dummy Xorg (that part needs root: a card whose connectors link their buses, NVIDIA's
# driver, amdgpu's native DisplayPort, a laptop with its panel, monitors that do not answer, an adapter another
# program holds), the core's own cost, the program under Xvfb.
# Takes a few minutes: the program is watched at rest for a minute twice. Measures only; no figure fails the
# run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh --tests

build=build/bench
results=$build/results
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORIVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target user_steps_bench core_cost_bench sorivane_automation \
  sorivane_i2c_preload
mkdir -p "$results"

echo "bench: user steps on a rig with 40 ms reads and 50 ms writes"
# The laptop's two-monitor detection runs on the laptop alone, the steps beside monitors that do not answer and
# beside a held adapter on the machines that have them.
"$build/bench/user_steps_bench" \
  --benchmark_filter='-FreshDetectionTwoMonitors|SliderAfterRefusedSetOnDeadMonitor|DetectionWithoutInputThreeMonitors|SliderBesideHeldAdapter' \
  --benchmark_out="$results/user_steps.json" --benchmark_out_format=json >/dev/null
export SORIVANE_I2C_PRELOAD
SORIVANE_I2C_PRELOAD=$(realpath "$build/tests/emulation/libsorivane_i2c_preload.so")
for layout in links nvidia amd laptop dead no_input held unheld; do
  echo "bench: user steps on the real Linux layer, emulated monitors under the dummy Xorg ($layout)"
  python3 bench/real_layer_bench.py "$layout" "$build/bench/user_steps_bench" "$results/real_steps_$layout.json"
done
echo "bench: the core's own cost"
"$build/bench/core_cost_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/core_cost.json" --benchmark_out_format=json >/dev/null
echo "bench: the program under Xvfb"
python3 bench/program_bench.py "$build/src/desktop/linux/sorivane_automation" "$results/program.json"

python3 bench/report.py "$results"
