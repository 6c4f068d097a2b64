#!/usr/bin/env bash
# Cross-builds velmoconf.exe and the operator's window VelmoConfigurator.exe for 64-bit Windows
# with MinGW-w64 and writes dist/velmoconf-<version>-win64.zip: the two programs (statically
# linked, no DLLs beside them), the example documents and the read-me for Windows operators;
# and beside it dist/velmo-configurator-<version>-x64.msi, the same files as a Windows Installer
# package (scripts/build-msi.sh).
#
#   scripts/build-windows.sh            the program and the zip
#   scripts/build-windows.sh --tests    also the test programs (run them with scripts/test-windows.sh)
#
# The build folder is build-win/ (VELMO_WIN_BUILD overrides it). Installs the packages it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

with_tests=OFF
for arg in "$@"; do
  case "$arg" in
    --tests) with_tests=ON ;;
    *) echo "usage: $0 [--tests]" >&2; exit 64 ;;
  esac
done

bash scripts/setup.sh g++-mingw-w64-x86-64-posix nlohmann-json3-dev libcli11-dev googletest cmake ninja-build \
  wixl msitools librsvg2-bin imagemagick

out=${VELMO_WIN_BUILD:-$root/build-win}
stage=$out/stage
jobs=${VELMO_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Header-only packages: their headers as they are, their CMake files copied so that the import
# prefix they compute is the staging folder.
mkdir -p "$stage/include" "$stage/share/cmake"
for inc in nlohmann CLI; do ln -sfn "/usr/include/$inc" "$stage/include/$inc"; done
for pkg in nlohmann_json CLI11; do
  rm -rf "${stage:?}/share/cmake/$pkg"
  cp -r "/usr/share/cmake/$pkg" "$stage/share/cmake/$pkg"
done

# GoogleTest from Debian's sources, once per build folder.
if [ "$with_tests" = ON ] && [ ! -f "$stage/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$out/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$stage" \
    -Dgtest_disable_pthreads=OFF "${launcher[@]}" >/dev/null
  cmake --build "$out/googletest" -j "$jobs"
  cmake --install "$out/googletest" >/dev/null
fi

# The optimisation of the Linux build (-O2), without debug information: the zip and the MSI get
# the programs stripped, and nobody reads it in the tests under Wine (it costs a third of the
# compiler's time).
cmake -S . -B "$out/velmo" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64-x86_64.cmake" -DVELMO_STAGING="$stage" \
  -DVELMO_BUILD_GUI=OFF -DVELMO_BUILD_BENCH=OFF -DVELMO_BUILD_TESTS="$with_tests" "${launcher[@]}"
if [ "$with_tests" = ON ]; then
  cmake --build "$out/velmo" -j "$jobs"
else
  cmake --build "$out/velmo" -j "$jobs" --target velmoconf VelmoConfigurator
fi

# Self-contained means: nothing but libraries every Windows has.
for exe in "$out/velmo/bin/velmoconf.exe" "$out/velmo/bin/VelmoConfigurator.exe"; do
  foreign=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|advapi32|msvcrt|user32|shell32|ole32|gdi32|comctl32|comdlg32|setupapi)\.dll$' || true)
  if [ -n "$foreign" ]; then
    echo "$(basename "$exe") needs DLLs that Windows does not have: $foreign" >&2
    exit 1
  fi
done

version=$(sed -n 's/^project(VelmoConfigurator VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=velmoconf-$version-win64
pack=$out/pack/$name
rm -rf "$out/pack"
mkdir -p "$pack/examples" dist
for program in velmoconf VelmoConfigurator; do
  x86_64-w64-mingw32-strip -o "$pack/$program.exe" "$out/velmo/bin/$program.exe"
done
cp examples/*.json "$pack/examples/"
# Notepad and every editor of today read UTF-8 with a byte order mark; CR LF as Windows expects.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' packaging/windows/README.txt; } >"$pack/README.txt"
rm -f "dist/$name.zip"
(cd "$out/pack" && cmake -E tar cf "$root/dist/$name.zip" --format=zip "$name")
echo "dist/$name.zip"
bash scripts/build-msi.sh "$pack" "$version" "dist/velmo-configurator-$version-x64.msi" >/dev/null
echo "dist/velmo-configurator-$version-x64.msi"
