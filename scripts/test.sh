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
# Each stage says when it starts, in minutes and seconds from the start, so that the time CI
# takes can be followed stage by stage.
stage() { printf '#### %s (at %dm%02ds)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }

stage "Packages"
bash scripts/setup.sh

# The C++ files as clang-format writes them with the checked-in style; a difference fails.
stage "Format"
bash scripts/check-format.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

stage "Linux build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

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
bash scripts/test-windows.sh build/bin
# The Windows window under Wine on a virtual display: its views, its notice and a whole run
# from the Start button against the virtual meter, compared with the Linux run.
stage "Windows window"
bash scripts/test-windows-gui.sh build/bin
# The MSI in a fresh Wine prefix: installed silently over an older build, checked, used (its log
# in %LOCALAPPDATA%), uninstalled silently without leaving anything of it.
stage "MSI"
bash scripts/test-windows-msi.sh build/bin

# The sanitizer build: the Qt-free core, its tests and the fuzz targets.
stage "Sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMO_SANITIZE=ON -DVELMO_FUZZ=ON -DVELMO_BUILD_GUI=OFF -DVELMO_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Each fuzzer gets a bounded time, so the whole of CI stays short.
stage "Fuzzers"
fuzz_seconds=45
for fuzzer in build-asan/bin/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus=$(mktemp -d)
  dirs=("$corpus")
  seeds="tests/fuzz/corpus/${name#fuzz_}"
  [ -d "$seeds" ] && dirs+=("$seeds")
  echo "== $name ($fuzz_seconds s)"
  "$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "${dirs[@]}"
  rm -rf "$corpus"
done
stage "End"
echo "All tests passed."
