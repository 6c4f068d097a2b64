#!/usr/bin/env bash
# Checks the format, builds everything and runs every test: the normal build (with the window's tests on the
# offscreen platform), that build on the kernel's serial drivers in a small virtual machine
# (scripts/test-drivers.sh), the Debian package from it (scripts/test-package.sh), the Windows build
# under Wine (scripts/test-windows.sh), its window (scripts/test-windows-gui.sh) and its MSI
# (scripts/test-windows-msi.sh), then the core again with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), its tests, and the fuzzers (documents, meter replies) for a
# bounded time each. Any failure or finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage says when it starts, in minutes and seconds from the start, and how much processor
# time the commands before it took (those that ended), so that the time CI takes can be followed
# stage by stage, and compared between runs on a machine that others load too.
stage() {
  local ticks
  ticks=$(awk '{print $16 + $17}' "/proc/$$/stat")
  ticks=$((ticks / $(getconf CLK_TCK)))
  printf '#### %s (at %dm%02ds; processor %dm%02ds)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)) \
    $((ticks / 60)) $((ticks % 60))
}

stage "Packages"
bash scripts/setup.sh

# The C++ files as clang-format writes them with the checked-in style; a difference fails.
stage "Format"
bash scripts/check-format.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# The tests wait on the line's pauses and on other programs much more than they compute, so ctest
# runs twice as many at once as there are processors; the cases with tight real-time limits run
# alone all the same (SERIAL in tests/CMakeLists.txt).
test_jobs=$((2 * jobs))

# The optimisation of the shipped programs (-O2), without debug information: nobody reads it
# here, and it costs a third of the compiler's time (the Debian package is stripped anyway).
stage "Linux build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
cmake --build build -j "$jobs"

# The two other builds, the Windows one and then the sanitizer one, go on beside the stages that
# mostly wait (the Linux tests, the virtual machine on the serial drivers, the package, Wine, the
# window, the MSI), on the processors those leave idle: at the scheduler's idle priority (SCHED_IDLE), so that whatever a test runs takes a
# processor first and the tests' timing is not disturbed. They run one after the other, so that
# the Windows stage, which needs its build first, waits least. A stage that needs a build waits
# for it at the ordinary priority (on a machine that others load too, an idle-priority build
# would wait for them) and shows what it printed; a failed build fails there.
background=$(mktemp -d)
background_pid=
tree() {  # tree <pid>: the process and every process it started, parents first
  local pids=("$1") i=0
  while [ "$i" -lt "${#pids[@]}" ]; do
    pids+=($(pgrep -P "${pids[$i]}" || true))
    i=$((i + 1))
  done
  echo "${pids[@]}"
}
priority() {  # priority idle|other <pid>: the scheduling policy of the process and all it started
  local pid
  for pid in $(tree "$2"); do chrt "--$1" --all-tasks --pid 0 "$pid" 2>/dev/null || true; done
}
trap '[ -z "$background_pid" ] || kill $(tree "$background_pid") 2>/dev/null || true; rm -rf "$background"' EXIT
build_asan() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVELMO_SANITIZE=ON -DVELMO_FUZZ=ON -DVELMO_BUILD_GUI=OFF -DVELMO_BUILD_BENCH=OFF &&
    cmake --build build-asan -j "$jobs"
}
# background_build <name> <command...>: the command at idle priority, its output in <name>.log and
# its exit status in <name>.status when it ends.
background_build() {
  local name=$1 status=0 start=$SECONDS
  shift
  chrt --idle --pid 0 "$BASHPID" || true
  "$@" >"$background/$name.log" 2>&1 || status=$?
  echo "== the $name build took $((SECONDS - start)) s beside the other stages" >>"$background/$name.log"
  echo "$status" >"$background/$name.status"
}
(
  background_build windows timeout 2400 bash scripts/build-windows.sh --tests
  background_build sanitizer build_asan
) &
background_pid=$!
wait_build() {  # wait_build <name>
  [ -f "$background/$1.status" ] || priority other "$background_pid"
  while [ ! -f "$background/$1.status" ]; do
    kill -0 "$background_pid" 2>/dev/null || { echo "The background builds ended before the $1 build." >&2; exit 1; }
    sleep 1
  done
  cat "$background/$1.log"
  [ "$(cat "$background/$1.status")" -eq 0 ] || { echo "The $1 build failed (above)." >&2; exit 1; }
}

ctest --test-dir build --output-on-failure -j "$test_jobs"

# The same build on the kernel's own serial drivers: a small virtual machine with a 16550 UART and
# USB serial adapters against the virtual meter (about a minute; every step time-bounded).
stage "Kernel serial drivers"
bash scripts/test-drivers.sh build/bin

# The Debian package from that build: lintian, installed with apt-get, its desktop entry and
# AppStream metadata validated, the installed velmoconf run on an installed example, purged.
stage "Debian package"
bash scripts/test-package.sh build

# Windows: velmoconf.exe and the tests that need no pseudo-terminal under Wine, and a whole run
# through a Wine COM port compared with the Linux run (a few minutes; every step time-bounded).
stage "Windows"
wait_build windows
bash scripts/test-windows.sh build/bin
# The Windows window under Wine on a virtual display: its views, its notice and a whole run
# from the Start button against the virtual meter, compared with the Linux run.
stage "Windows window"
bash scripts/test-windows-gui.sh build/bin
# The MSI in a fresh Wine prefix: installed silently over an older build, checked, used (its log
# in %LOCALAPPDATA%), uninstalled silently without leaving anything of it.
stage "MSI"
bash scripts/test-windows-msi.sh build/bin

# The sanitizer build: the Qt-free core, its tests and the fuzz targets. The end-to-end cases
# (label end-to-end: whole runs over pseudo-terminals at the line's pace) run code that the
# in-process cases and the quick cases of the same programs run too, so they are left out here.
stage "Sanitizers"
wait_build sanitizer
wait "$background_pid"
background_pid=
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$test_jobs" -LE end-to-end

# Each fuzzer gets a bounded time, so the whole of CI stays short. They run side by side, one a
# processor (two fuzzers, two processors on CI), each with the whole time; what each printed is
# shown after, one fuzzer after the other, and any finding fails.
stage "Fuzzers"
fuzz_seconds=45
fuzz_work=$(mktemp -d)
fuzz_pids=() fuzz_names=()
for fuzzer in build-asan/bin/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  mkdir "$fuzz_work/$name"
  dirs=("$fuzz_work/$name")
  seeds="tests/fuzz/corpus/${name#fuzz_}"
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "== $name ($fuzz_seconds s)"
  "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "${dirs[@]}" \
    >"$fuzz_work/$name.log" 2>&1 &
  fuzz_pids+=($!)
  fuzz_names+=("$name")
done
fuzz_failed=0
for i in "${!fuzz_pids[@]}"; do
  status=0
  wait "${fuzz_pids[$i]}" || status=$?
  echo "== ${fuzz_names[$i]}: ended with $status"
  cat "$fuzz_work/${fuzz_names[$i]}.log"
  [ "$status" -eq 0 ] || fuzz_failed=1
done
rm -rf "$fuzz_work"
[ "$fuzz_failed" -eq 0 ] || { echo "A fuzzer found a fault (above)." >&2; exit 1; }
stage "End"
echo "All tests passed."
