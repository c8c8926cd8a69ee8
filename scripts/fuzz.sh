#!/usr/bin/env bash
# Fuzzes every reader of outside input with AFL++ on an address and undefined-behaviour sanitizer build,
# each target for the given number of seconds (default 20), side by side. Fails when any input crashes a
# target or hangs it; those inputs are left in build/fuzz/findings/<target>/default/{crashes,hangs}.
#   bash scripts/fuzz.sh          # the bounded run CI makes
#   bash scripts/fuzz.sh 1800     # half an hour per target
#   bash scripts/fuzz.sh 600 accelerator settings_file   # only these targets
# JOBS limits the build's parallel jobs and PARALLEL the targets fuzzed at once.
set -euo pipefail
seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh --tests
build=build/fuzz
targets=(settings_file color_originals command_arguments accelerator simulated_rig asset_path monitor_replies)
[ $# -gt 1 ] && targets=("${@:2}")

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORIVANE_WERROR=ON -DSORIVANE_SANITIZE=address,undefined \
  -DSORIVANE_BUILD_DESKTOP=OFF -DSORIVANE_FUZZ_ENGINE=afl -DCMAKE_CXX_FLAGS=-O1 >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target sorivane_fuzz_targets

# A machine without the usual fuzzing set-up (CPU governor, core pattern, a free core to bind) still runs;
# a slow input counts as a hang only when it still runs after the longer second limit.
export AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 AFL_FAST_CAL=1
export AFL_HANG_TMOUT=5000
# The targets' scratch files, in memory where possible; the fuzzer kills targets before they can clean up.
TMPDIR=$(mktemp -d /dev/shm/sorivane-fuzz.XXXXXX 2>/dev/null || mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
fuzz_one() {
  local target=$1 findings="$build/findings/$1"
  rm -rf "$findings"
  timeout --kill-after=10 $((seconds + 120)) afl-fuzz -i "fuzz/corpus/$target" -o "$findings" -V "$seconds" -s 1 \
    -t 1000 -- "$build/fuzz/fuzz_$target" >"$build/findings/$target.log" 2>&1
}
mkdir -p "$build/findings"
status=0
# At most PARALLEL targets at a time (default: all of them), one core each.
parallel=${PARALLEL:-${#targets[@]}}
for ((first = 0; first < ${#targets[@]}; first += parallel)); do
  group=("${targets[@]:first:parallel}")
  pids=()
  for target in "${group[@]}"; do
    fuzz_one "$target" &
    pids+=($!)
  done
  for i in "${!group[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "fuzz: afl-fuzz failed on ${group[$i]}; see $build/findings/${group[$i]}.log"
      status=1
    fi
  done
done

found() { find "$1" -type f ! -name README.txt 2>/dev/null | wc -l; }
printf '%-18s %12s %8s %8s %8s %8s\n' target inputs seconds paths crashes hangs
for target in "${targets[@]}"; do
  out="$build/findings/$target/default"
  if [ ! -f "$out/fuzzer_stats" ]; then
    echo "fuzz: $target did not run; see $build/findings/$target.log"
    status=1
    continue
  fi
  stat_of() { sed -n "s/^$1 *: //p" "$out/fuzzer_stats"; }
  crashes=$(found "$out/crashes")
  hangs=$(found "$out/hangs")
  printf '%-18s %12s %8s %8s %8s %8s\n' "$target" "$(stat_of execs_done)" "$(stat_of run_time)" \
    "$(stat_of corpus_count)" "$crashes" "$hangs"
  if [ "$crashes" -gt 0 ] || [ "$hangs" -gt 0 ]; then
    first=$(find "$out/crashes" "$out/hangs" -type f ! -name README.txt | sort | head -1)
    echo "fuzz: $target: replay with $build/fuzz/fuzz_$target '$first'"
    timeout 10 "$build/fuzz/fuzz_$target" "$first" 2>&1 | tail -40 || true
    status=1
  fi
done
exit "$status"
