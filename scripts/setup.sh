#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian 12 machine, or only the packages
# named as arguments. Idempotent: packages that are already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev
  nlohmann-json3-dev libcli11-dev
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev libxkbcommon-dev libxcb1-dev
  fonts-wine qt6-translations-l10n
  socat mbpoll libmodbus-dev python3-pymodbus python3-serial python3-jsonschema
  g++-mingw-w64-x86-64-posix googletest wine wine64 libwine locales
  wixl msitools
  xvfb xdotool x11-utils imagemagick
  librsvg2-bin dpkg-dev file lintian desktop-file-utils appstream
  chromium poppler-utils fonts-dejavu-core
  qemu-system-x86 busybox-static cpio
)
if [ "$#" -gt 0 ]; then packages=("$@"); fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
