#!/usr/bin/env bash
# Makes the Windows Installer package from the folder of the portable zip (the two programs, the
# read-me, examples\) with Debian's own tools: the icon from the Linux package's drawing
# (rsvg-convert, ImageMagick), the package from packaging/windows/VelmoConfigurator.wxs (wixl,
# msitools). Called by scripts/build-windows.sh; scripts/test-windows-msi.sh calls it for an
# older version of the same files to try an upgrade.
#
#   scripts/build-msi.sh FILES VERSION OUTPUT.msi
#
# VERSION has four parts, as the project's (1.0.0.1); see the .wxs for what Windows Installer
# makes of them.
set -euo pipefail
cd "$(dirname "$0")/.."

[ "$#" -eq 3 ] || { echo "usage: $0 FILES VERSION OUTPUT.msi" >&2; exit 64; }
files=$(realpath "$1")
version=$2
output=$(realpath -m "$3")

# Windows Installer's limits: 255.255.65535 for the parts it compares.
if ! [[ "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] ||
  [ "${BASH_REMATCH[1]}" -gt 255 ] || [ "${BASH_REMATCH[2]}" -gt 255 ] ||
  [ "${BASH_REMATCH[3]}" -gt 65535 ] || [ "${BASH_REMATCH[4]}" -gt 65535 ]; then
  echo "$version is not a version Windows Installer takes (at most 255.255.65535.65535)" >&2
  exit 1
fi

# wixl finds the files named in the .wxs beside the .wxs only, so it works on a copy in a
# folder of its own, with the icon beside it and FILES named relative to it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp packaging/windows/VelmoConfigurator.wxs "$work/"
pictures=()
for size in 16 20 24 32 40 48 64 256; do
  rsvg-convert --width "$size" --height "$size" --output "$work/icon-$size.png" \
    packaging/linux/org.velmo.VelmoConfigurator.svg
  pictures+=("icon-$size.png")
done
(cd "$work" && convert "${pictures[@]}" VelmoConfigurator.ico)

rm -f "$output"
wixl --arch x64 --define Version="$version" --define Files="$(realpath --relative-to="$work" "$files")" \
  --output "$output" "$work/VelmoConfigurator.wxs"

# wixl 0.101 writes the older-versions row without "maximum included" (512), so a package of the
# same first three parts would install beside the installed one instead of replacing it: the
# table is written again with the flag.
msiinfo export "$output" Upgrade >"$work/Upgrade.idt"
sed -E -i 's/^(([^\t]*\t){4})256(\t[^\t]*\tOLDER\r?)$/\1768\3/' "$work/Upgrade.idt"
msibuild "$output" -i "$work/Upgrade.idt"
msiinfo export "$output" Upgrade | awk -F '\t' '$5 == 768 && $7 ~ /^OLDER\r?$/ { found = 1 } END { exit !found }' ||
  { echo "$output: the upgrade table does not take the installed version in" >&2; exit 1; }

# The .wxs names each file; a file added to the zip but not to the .wxs must not go unnoticed.
(cd "$files" && find . -type f -printf '%f\n' | sort) >"$work/zip.txt"
msiinfo export "$output" File | tail -n +4 | cut -f 3 | sed 's/.*|//' | sort >"$work/msi.txt"
diff -u --label zip "$work/zip.txt" --label msi "$work/msi.txt" >&2 ||
  { echo "$output: the package's files differ from the zip's; list them in packaging/windows/VelmoConfigurator.wxs" >&2; exit 1; }
echo "$output"
