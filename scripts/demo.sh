#!/usr/bin/env bash
# The main job on the built-in virtual meter: builds the project, starts velmo-meter-sim on a
# pseudo-terminal, configures it from examples/substation.json with `velmoconf run`, and shows
# what the virtual meter received, block by block.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

document=${1:-examples/substation.json}
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

build/bin/velmo-meter-sim --dump "$work/meter.json" >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do
  [ -s "$work/sim.out" ] && break
  sleep 0.05
done
port=$(head -n 1 "$work/sim.out")
echo "Virtual meter on $port"
echo

status=0
build/bin/velmoconf run --port "$port" --speed 19200 "$document" || status=$?

kill -TERM "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
sim_pid=
echo
echo "What the virtual meter holds now:"
build/bin/velmo-dump-summary "$work/meter.json"
echo
echo "Operation log: $(ls -1t build/bin/Protocols/*_velmoconf.log 2>/dev/null | head -n 1)"
exit "$status"
