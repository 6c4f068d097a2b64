#!/usr/bin/env bash
# The Windows stage of the tests: cross-builds velmoconf.exe and the test programs that need no
# pseudo-terminal (scripts/build-windows.sh --tests), runs those under Wine through ctest as a
# Russian Windows (ANSI code page 1251, OEM 866, Russian system texts), and those of the parts that
# follow the system's code page and language (label system-locale) once more as Wine comes (code
# page 1252, English), then configures the virtual meter from examples/substation.json with
# velmoconf.exe through a Wine COM port and with the Linux velmoconf, and compares the two runs
# (scripts/compare-runs.py).
#
#   scripts/test-windows.sh [LINUX_BIN]   LINUX_BIN: the Linux build's bin folder (build/bin),
#                                         for velmo-meter-sim and velmoconf
# Every step is bounded in time; any failure fails the stage.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_bin=$(realpath "${1:-build/bin}")
out=${VELMO_WIN_BUILD:-$root/build-win}
jobs=${VELMO_JOBS:-$(nproc)}

for program in velmo-meter-sim velmoconf; do
  [ -x "$linux_bin/$program" ] || { echo "$linux_bin/$program is missing: build the Linux tree first" >&2; exit 1; }
done

timeout 1200 bash scripts/build-windows.sh --tests

# shellcheck source=scripts/wine-setup.sh
. scripts/wine-setup.sh
work=$(mktemp -d)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then kill -TERM "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  wine_stop
  rm -rf "$work"
}
trap cleanup EXIT
wine_start "$out/wine"

# Wine itself once dropped its processes' link to the wineserver in CI ("wine client error:
# recvmsg"), failing the tests that were running then; such a test is run once more, and a test
# that fails twice fails the stage.
wine_ctest() {
  timeout 900 ctest --test-dir "$out/velmo" --output-on-failure -j "$jobs" --timeout 180 --repeat until-pass:2 "$@"
}
echo "== Windows tests under Wine, ANSI code page 1251"
wine_russian wine_ctest
echo "== Windows tests of the system's code page and texts under Wine as it comes"
wine_ctest -L system-locale

# velmo-meter-sim keeping what it receives in $1, with the options that follow; its terminal's
# path is the first line it prints.
start_sim() {
  mkdir -p "$1"
  "$linux_bin/velmo-meter-sim" --record "$1/record.jsonl" --dump "$1/dump.json" "${@:2}" >"$1/sim.out" &
  sim_pid=$!
  for _ in $(seq 200); do
    [ -s "$1/sim.out" ] && break
    sleep 0.05
  done
  sim_port=$(head -n 1 "$1/sim.out")
  [ -n "$sim_port" ] || { echo "velmo-meter-sim did not start" >&2; exit 1; }
}
stop_sim() {
  kill -TERM "$sim_pid"
  timeout 30 tail --pid="$sim_pid" -f /dev/null
  wait "$sim_pid" || { echo "velmo-meter-sim failed" >&2; exit 1; }
  sim_pid=
}
# The names as the run logs them, and how its printed lines end.
names() {
  python3 -c 'import json, sys; print(json.dumps(dict(zip(("port", "document", "line_end"), sys.argv[1:]))))' \
    "$1" "$2" "$3"
}

echo "== End to end: examples/substation.json, Linux"
document=$root/examples/substation.json
start_sim "$work/linux"
timeout 300 "$linux_bin/velmoconf" run --port "$sim_port" --speed 19200 --log-dir "$work/linux/log" \
  "$document" </dev/null >"$work/linux/out.txt"
names "$sim_port" "$document" $'\n' >"$work/linux/names.json"
stop_sim

echo "== End to end: examples/substation.json, velmoconf.exe through COM5 under Wine"
start_sim "$work/windows"
wine_map_com 5 "$sim_port"
win_document=$(winepath -w "$document")
wine_russian timeout 300 wine "$out/velmo/bin/velmoconf.exe" run --port COM5 --speed 19200 \
  --log-dir "$(winepath -w "$work/windows/log")" "$win_document" </dev/null >"$work/windows/out.txt"
names COM5 "$win_document" $'\r\n' >"$work/windows/names.json"
stop_sim

python3 scripts/compare-runs.py "$work/linux" "$work/windows"

echo "== velmoconf.exe through COM5 under Wine: the adapter pulled out a few requests into the run"
# The meter's terminal closes after three requests and its name goes: the port is opened anew
# once, and the message says in plain words that the adapter is gone.
start_sim "$work/pull" --hangup-after 3
wine_map_com 5 "$sim_port"
status=0
wine_russian timeout 120 wine "$out/velmo/bin/velmoconf.exe" run --port COM5 --speed 19200 \
  --log-dir "$(winepath -w "$work/pull/log")" "$win_document" </dev/null >"$work/pull/out.txt" \
  2>"$work/pull/err.txt" || status=$?
timeout 30 tail --pid="$sim_pid" -f /dev/null
wait "$sim_pid" || true
sim_pid=
if [ "$status" -ne 1 ] || ! grep -q "Адаптер порта COM5 отключён или не найден" "$work/pull/err.txt"; then
  echo "velmoconf.exe with its adapter pulled out ended with $status:" >&2
  cat "$work/pull/err.txt" >&2
  exit 1
fi

echo "== velmoconf.exe find through COM5 under Wine: a meter left at 9600, address 3"
start_sim "$work/find" --speed 9600 --address 3 --serial F1234567
wine_map_com 5 "$sim_port"
status=0
wine_russian timeout 300 wine "$out/velmo/bin/velmoconf.exe" find --port COM5 --speeds 19200,9600 \
  --addresses 1-3 --wait-ms 100 --log-dir "$(winepath -w "$work/find/log")" --json </dev/null \
  >"$work/find/out.json" || status=$?
stop_sim
[ "$status" -eq 0 ] || { echo "velmoconf.exe find ended with $status" >&2; cat "$work/find/out.json" >&2; exit 1; }
python3 - "$work/find/out.json" <<'PY'
import json, sys
found = json.load(open(sys.argv[1], encoding="utf-8"))
meters = [(m["port"], m["speed"], m["address"], m["name"], m["serial"]) for m in found["meters"]]
expected = [("COM5", 9600, 3, "ВЕЛМО-307", "F1234567")]
if found["outcome"] != "found" or meters != expected or found["probes"] != 6:
    sys.exit(f"velmoconf.exe find: {found}")
PY
echo "Windows stage passed."
