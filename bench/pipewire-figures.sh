#!/bin/sh
# The PipeWire backend's figures of docs/pipewire.md, measured in one go with a release build:
#   bench/pipewire-figures.sh [CALIBRATIONS] [BUSY_CALIBRATIONS]     (default 20 and 10)
# 1. bench_pipewire beside a private test daemon: the node's CPU per cycle against PipeWire's own
#    filter-chain doing the same 12 × 10 bands, playing and idle, at 256, 512 and 1024 frames
#    (BM_AtQuantum); the share of cycles with errors at 128 and 256 frames beside two busy loops
#    per core, against a program playing straight to the interface (BM_ErrorsBesideBusyLoops);
# 2. CALIBRATIONS whole calibrations through the loop-back room (LoopbackRoomTest: delays to the
#    sample, levels within 0.1 dB), then BUSY_CALIBRATIONS more beside two busy loops per core.
# It builds build/release-pipewire (Release, tests and benchmarks on) first. Everything it prints
# is kept in build/release-pipewire/figures/, with the load average it ran beside. Run it on a quiet
# machine for figures of the application alone.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release-pipewire"
out="$build/figures"
calibrations=${1:-20}
busy_calibrations=${2:-10}
jobs=${JOBS:-4}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMBIO_TESTS=ON -DAMBIO_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target bench_pipewire platform_pipewire_room
mkdir -p "$out"

busy_pids=
start_busy() {
  n=$((2 * $(nproc)))
  i=0
  while [ $i -lt $n ]; do
    sh -c 'while :; do :; done' &
    busy_pids="$busy_pids $!"
    i=$((i + 1))
  done
}
stop_busy() {
  for pid in $busy_pids; do kill "$pid" 2>/dev/null || true; done
  for pid in $busy_pids; do wait "$pid" 2>/dev/null || true; done
  busy_pids=
}
trap stop_busy EXIT INT TERM

note() { echo "== $1 (load average: $(cut -d' ' -f1-3 /proc/loadavg))" | tee -a "$out/summary.txt"; }

: > "$out/summary.txt"
note "bench_pipewire"
"$root/tests/pipewire-session" "$build/bench/bench_pipewire" --benchmark_counters_tabular=true 2>&1 | tee "$out/bench_pipewire.txt"
note "bench_pipewire done"

note "$calibrations calibrations through the loop-back room"
AMBIO_BUILD=build/release-pipewire "$root/docs/pipewire-room-runs.sh" "$calibrations" > "$out/room.txt" 2>&1 || echo "room runs failed" | tee -a "$out/summary.txt"
grep -E "calibrations in|levels not judged|Failure|PASSED|FAILED" "$out/room.txt" | tee -a "$out/summary.txt"

start_busy
note "$busy_calibrations calibrations beside $(echo $busy_pids | wc -w) busy loops"
AMBIO_BUILD=build/release-pipewire "$root/docs/pipewire-room-runs.sh" "$busy_calibrations" > "$out/room-busy.txt" 2>&1 || echo "busy room runs failed" | tee -a "$out/summary.txt"
grep -E "calibrations in|levels not judged|Failure|PASSED|FAILED" "$out/room-busy.txt" | tee -a "$out/summary.txt"
note "done"
stop_busy
