#!/bin/sh
# Calibrations through the loop-back room of the PipeWire tests (LoopbackRoomTest), beside a
# private daemon; by default 100 (the test in `make test` runs a minute's worth):
#   docs/pipewire-room-runs.sh [RUNS]
# Needs the test build (build/test, as `make test` makes it; AMBIO_BUILD=DIR names another, such as
# the release build bench/pipewire-figures.sh makes). Every calibration's delays must be
# within one sample, and the levels of every calibration the machine ran undisturbed within
# 0.1 dB; the last line says how many there were of each.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
binary="$root/${AMBIO_BUILD:-build/test}/tests/platform/hardware/pipewire/platform_pipewire_room"
[ -x "$binary" ] || { echo "build the tests first (make test, or cmake --build build/test)" >&2; exit 2; }
export AMBIO_ROOM_RUNS="${1:-100}" QT_QPA_PLATFORM=offscreen
exec "$root/tests/pipewire-session" "$binary"
