#!/usr/bin/env bash
# The main job on the built-in virtual meter: builds the command line, the virtual meter and its
# dump reader, starts velmo-meter-sim on a pseudo-terminal, configures it from
# examples/substation.json with `velmoconf run`, and shows what the virtual meter received,
# block by block.
#
# It installs only what those three programs need (a compiler, CMake, Ninja and two header-only
# libraries) and builds them alone, in build-demo/: the window, the tests and what they need
# (Qt, GoogleTest, Wine, MinGW, ...) are scripts/test.sh's, in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh build-essential cmake ninja-build nlohmann-json3-dev libcli11-dev
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMO_BUILD_GUI=OFF -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target velmoconf velmo-meter-sim velmo-dump-summary
bin=build-demo/bin

document=${1:-examples/substation.json}
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bin"/velmo-meter-sim --dump "$work/meter.json" >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do
  [ -s "$work/sim.out" ] && break
  sleep 0.05
done
port=$(head -n 1 "$work/sim.out")
echo "Virtual meter on $port"
echo

status=0
"$bin"/velmoconf run --port "$port" --speed 19200 "$document" || status=$?

kill -TERM "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=
echo
echo "What the virtual meter holds now:"
"$bin"/velmo-dump-summary "$work/meter.json"
echo
echo "Operation log: $(ls -1t "$bin"/Protocols/*_velmoconf.log 2>/dev/null | head -n 1)"
exit "$status"
