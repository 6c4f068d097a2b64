#!/usr/bin/env bash
# Builds the Debian package of the three programs with CPack and writes it to dist/:
# dist/velmo-configurator_<version>_<arch>.deb, and prints its path on the last line.
#
#   scripts/package.sh            builds in build-deb/ (Release, without tests)
#   scripts/package.sh BUILD_DIR  packages from an existing build folder (CI passes build/, so
#                                 nothing already built is built again)
#
# Install it with `apt-get install ./dist/velmo-configurator_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$#" -gt 1 ]; then echo "usage: $0 [BUILD_DIR]" >&2; exit 64; fi
bash scripts/setup.sh

build=$(realpath -m "${1:-build-deb}")
configure=(-DVELMO_PACKAGE=ON -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON)
if [ ! -f "$build/CMakeCache.txt" ]; then
  configure+=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMO_BUILD_TESTS=OFF -DVELMO_BUILD_BENCH=OFF)
  if command -v ccache >/dev/null; then
    configure+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
fi
cmake -S . -B "$build" "${configure[@]}" >/dev/null
# Only what the package holds; CPack then installs without building everything else first.
cmake --build "$build" -j "${VELMO_JOBS:-$(nproc)}" \
  --target velmoconf velmo-meter-sim VelmoConfigurator velmo_package_files

mkdir -p dist
# Files of CPack's own staging are made with the umask; the package's are rw-r--r--.
(umask 022 && cpack --config "$build/CPackConfig.cmake" -B "$build/cpack" >/dev/null)
deb=$(ls -t "$build"/cpack/velmo-configurator_*.deb | head -n 1)
cp "$deb" dist/
echo "dist/$(basename "$deb")"
